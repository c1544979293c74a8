/*
 * Routes click-to-hear either to an installed output or to a built-in one that forwards to the
 * shared MIDI output. Callers go through shared(), which makes the choice anew on each call, so a
 * reference kept from earlier does not follow a later setShared.
 */
#include "model/KxContainerAuditionOutput.h"

#include <atomic>

#include "model/KxMidiOutput.h"
#include "model/KxNoteContainer.h"
#include "model/KxPlayContainerFactory.h"

namespace {

// Click-to-hear through the shared MIDI output, as timed note lists.
class SharedManagerAudition final : public KxContainerAuditionOutput {
public:
    void resetAllController(std::uint32_t destId, int channel) override {
        KxMidiOutput::shared().resetAllController(destId, channel);
    }
    void sendProgramChange(std::uint32_t destId, int channel, int program, int bank00, int bank32) override {
        KxMidiOutput::shared().sendProgramChange(destId, channel, program, bank00, bank32);
    }
    void sendVolumeChange(std::uint32_t destId, int channel, int volume) override {
        KxMidiOutput::shared().sendVolumeChange(destId, channel, volume);
    }
    void sendExpression(std::uint32_t destId, int channel, int value) override {
        KxMidiOutput::shared().sendExpression(destId, channel, value);
    }
    void sendNotes(std::uint32_t destId, int channel, const std::vector<std::shared_ptr<KxNoteContainer>>& notes,
                   int startPosition, std::uint64_t startTimeStamp, int beatDuration, int bpm, int oct) override {
        std::vector<KxPlayContainer> played;
        played.reserve(notes.size());
        // Null entries are skipped, so the list sent may be shorter than the one received.
        for (const auto& c : notes)
            if (c) played.push_back(KxPlayContainerFactory::make(*c));
        KxMidiOutput::shared().sendNotes(destId, channel, played, startPosition, startTimeStamp, beatDuration,
                                                  bpm, oct);
    }
};

// The atomic covers the pointer, not the object behind it: whoever installs an output must keep it
// alive until it has been replaced and no call is still using it.
std::atomic<KxContainerAuditionOutput*> installed{nullptr};

}  // namespace

KxContainerAuditionOutput& KxContainerAuditionOutput::shared() {
    // The pointer is loaded once and that value is both tested and returned, so a
    // setShared(nullptr) in between cannot lead to a null dereference.
    if (auto* out = installed.load()) return *out;
    static SharedManagerAudition fallback;
    return fallback;
}

void KxContainerAuditionOutput::setShared(KxContainerAuditionOutput* output) { installed.store(output); }
