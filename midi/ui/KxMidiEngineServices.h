#pragma once
// The shared MIDI output manager and MIDI input as the application shell's
// MIDI services.

#include "app/KxMidiServices.h"

class KxMidiEngineServices final : public KxMidiServices {
public:
    static KxMidiEngineServices& sharedInstance();

    void start() override;
    std::vector<vd::MidiEndpoint> destinations() const override;
    vd::ObserverToken observeDestinations(std::function<void()> changed) override;
    void sendGMsytemOn(std::uint32_t destId, int type) override;
    void sendAllNoteOff(std::uint32_t destId, int channel) override;
    void resetAllController(std::uint32_t destId, int channel) override;
    bool setMetronomeOnOff(bool itemIsOn) override;
    void resetBuffer() override;
};
