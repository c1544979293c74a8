/*
 * Decides where callers get their MIDI output: both factory functions ask the installed provider
 * first and otherwise fall back to an output that swallows every call. Callers can therefore send
 * without testing whether an engine is there.
 */
#include "model/KxMidiOutput.h"

#include <atomic>

namespace {

class SilentOutput final : public KxMidiOutput {
public:
    std::vector<vd::MidiEndpoint> destinations() const override { return {}; }
    void resetAllController(std::uint32_t, int) override {}
    void sendProgramChange(std::uint32_t, int, int, int, int) override {}
    void sendVolumeChange(std::uint32_t, int, int) override {}
    void sendExpression(std::uint32_t, int, int) override {}
    void sendReverbChange(std::uint32_t, int, int) override {}
    void sendChorusChange(std::uint32_t, int, int) override {}
    void sendPanChange(std::uint32_t, int, int) override {}
    void sendPicthBendRenge(std::uint32_t, int, int) override {}
    void sendAllNoteOff(std::uint32_t, int) override {}
    void sendSysEx(std::uint32_t, const std::vector<std::uint8_t>*) override {}
    void midiMessegeSend(const std::uint8_t*, std::size_t, std::uint32_t) override {}
    void sendMIDIFlushOutput(std::uint32_t) override {}
    void sendNoteOn(std::uint32_t, int, int, int, std::uint64_t) override {}
    void sendNoteOff(std::uint32_t, int, int, int, std::uint64_t) override {}
    void initDynamic() override {}
    void sendNotes(std::uint32_t, int, const std::vector<KxPlayContainer>&, int, std::uint64_t, int, int,
                   int) override {}
};

// Atomic, so that one thread can install or clear the provider while another asks for an output.
std::atomic<KxMidiOutput::Provider*> provider{nullptr};

}  // namespace

void KxMidiOutput::setProvider(Provider* p) { provider.store(p); }

KxMidiOutput& KxMidiOutput::shared() {
    // Loaded once into p, so the test and the call use the same pointer even if setProvider stores
    // null in between.
    if (Provider* p = provider.load()) return p->sharedOutput();
    // Built on the first call that finds no provider and kept until the program ends, so the
    // returned reference stays valid.
    static SilentOutput silent;
    return silent;
}

std::shared_ptr<KxMidiOutput> KxMidiOutput::makeTrackOutput() {
    if (Provider* p = provider.load()) return p->makeTrackOutput();
    return std::make_shared<SilentOutput>();
}
