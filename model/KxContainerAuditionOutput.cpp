#include "model/KxContainerAuditionOutput.h"

#include <atomic>

#include "midi/output/KxMIDIManager.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "theory/KxNote.h"

namespace {

// Click-to-hear through the shared MIDI manager. Audition lists hold single
// places that switch notes on (duration -1) or off (duration 0) now, so they
// go out as immediate messages; a note that would leave the MIDI range with
// its octave offset is not sent.
class SharedManagerAudition final : public KxContainerAuditionOutput {
public:
    void resetAllController(std::uint32_t destId, int channel) override {
        KxMIDIManager::sharedInstance().resetAllController(destId, channel);
    }
    void sendProgramChange(std::uint32_t destId, int channel, int program, int bank00, int bank32) override {
        KxMIDIManager::sharedInstance().sendProgramChange(destId, channel, program, bank00, bank32);
    }
    void sendVolumeChange(std::uint32_t destId, int channel, int volume) override {
        KxMIDIManager::sharedInstance().sendVolumeChange(destId, channel, volume);
    }
    void sendExpression(std::uint32_t destId, int channel, int value) override {
        KxMIDIManager::sharedInstance().sendExpression(destId, channel, value);
    }
    void sendNotes(std::uint32_t destId, int channel, const std::vector<std::shared_ptr<KxNoteContainer>>& notes,
                   int, std::uint64_t, int, int, int oct) override {
        auto& manager = KxMIDIManager::sharedInstance();
        for (const auto& c : notes) {
            if (!c || c->kind() != KxContainer::kNote) continue;
            const int d = c->noteDuration();
            if (d != -1 && d != 0) continue;
            auto send = [&](const KxNote& n) {
                const int number = n.realNoteNumber() + oct;
                if (number < 0 || number > 127) return;
                const int velocity = n.velocity() * c->vcoeff() / 100;
                const std::uint8_t bytes[3] = {KxMIDIManager::statusByte(d == -1 ? 0x90 : 0x80, channel),
                                               KxMIDIManager::dataByte(number),
                                               KxMIDIManager::dataByte(velocity)};
                manager.midiMessegeSend(bytes, 3, destId);
            };
            if (c->containerClass() == KxContainerClass::Pattern) {
                for (const auto& n : static_cast<const KxPatternContainer&>(*c).notes())
                    if (n) send(*n);
            } else if (c->note()) {
                send(*c->note());
            }
        }
    }
};

std::atomic<KxContainerAuditionOutput*> installed{nullptr};

}  // namespace

KxContainerAuditionOutput& KxContainerAuditionOutput::shared() {
    if (auto* out = installed.load()) return *out;
    static SharedManagerAudition fallback;
    return fallback;
}

void KxContainerAuditionOutput::setShared(KxContainerAuditionOutput* output) { installed.store(output); }
