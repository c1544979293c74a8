/*
 * Gives callers the installed MIDI services, or a silent object while none is installed, so
 * shared() can be used at any time without a null test.
 */
#include "app/KxMidiServices.h"

namespace {

class SilentServices final : public KxMidiServices {
public:
    void start() override {}
    std::vector<vd::MidiEndpoint> destinations() const override { return {}; }
    vd::ObserverToken observeDestinations(std::function<void()>) override { return {}; }
    void sendGMsytemOn(std::uint32_t, int) override {}
    void sendAllNoteOff(std::uint32_t, int) override {}
    void resetAllController(std::uint32_t, int) override {}
    // The metronome stays off whatever is asked for.
    bool setMetronomeOnOff(bool) override { return false; }
    void resetBuffer() override {}
};

KxMidiServices* g_installed = nullptr;

}  // namespace

void KxMidiServices::install(KxMidiServices* services) { g_installed = services; }

KxMidiServices& KxMidiServices::shared() {
    if (g_installed) return *g_installed;
    // A reference taken before install() goes on naming this silent object, so callers should ask
    // shared() again rather than keep it.
    static SilentServices silent;
    return silent;
}
