#pragma once
// The MIDI engine's output manager and input as the application shell uses
// them: the document's resets and all-notes-off, its parts following the
// first destination, the output pop-ups, the metronome switch and the MIDI
// manager made at launch. The MIDI engine implements it and start-up
// installs it; until then the shell has no destination and sends nothing.
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/MidiBackend.h"
#include "platform/NotificationCenter.h"

class KxMidiServices {
public:
    virtual ~KxMidiServices() = default;

    // Makes the shared MIDI output manager (at launch, before the
    // controllers that send through it).
    virtual void start() = 0;
    // The destinations the shared manager reaches, and a call after each
    // change of them (while the token lives).
    virtual std::vector<vd::MidiEndpoint> destinations() const = 0;
    virtual vd::ObserverToken observeDestinations(std::function<void()> changed) = 0;

    // Immediate messages of the shared manager: a reset of a type (0 to 4),
    // all notes off and reset all controllers.
    virtual void sendGMsytemOn(std::uint32_t destId, int type) = 0;
    virtual void sendAllNoteOff(std::uint32_t destId, int channel) = 0;
    virtual void resetAllController(std::uint32_t destId, int channel) = 0;
    // Switches the metronome; answers its new state.
    virtual bool setMetronomeOnOff(bool itemIsOn) = 0;

    // The MIDI input forgets the notes it holds (nothing while the program
    // runs no input).
    virtual void resetBuffer() = 0;

    // The installed services (not owned; they must outlive every use); null
    // goes back to the silent ones.
    static void install(KxMidiServices* services);
    static KxMidiServices& shared();
};
