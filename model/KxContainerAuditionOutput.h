#pragma once
// Where click-to-hear of note and pattern containers goes: the shared MIDI
// manager, unless a test (or a later output) installs another.

#include <cstdint>
#include <memory>
#include <vector>

class KxNoteContainer;

class KxContainerAuditionOutput {
public:
    virtual ~KxContainerAuditionOutput() = default;

    virtual void resetAllController(std::uint32_t destId, int channel) = 0;
    virtual void sendProgramChange(std::uint32_t destId, int channel, int program, int bank00, int bank32) = 0;
    virtual void sendVolumeChange(std::uint32_t destId, int channel, int volume) = 0;
    virtual void sendExpression(std::uint32_t destId, int channel, int value) = 0;
    // A list of containers as timed events from startPosition on. Click-to-hear
    // sends single places: a duration of -1 switches notes on only, 0 off only.
    virtual void sendNotes(std::uint32_t destId, int channel,
                           const std::vector<std::shared_ptr<KxNoteContainer>>& notes, int startPosition,
                           std::uint64_t startTimeStamp, int beatDuration, int bpm, int oct) = 0;

    static KxContainerAuditionOutput& shared();
    // Installs an output (not owned); null restores the shared MIDI manager.
    static void setShared(KxContainerAuditionOutput* output);
};
