#pragma once
// Where a chord is auditioned: the MIDI output implements this, tests fake it.
// Channels and data bytes arrive as the caller computed them; the output masks
// them at the send like every other message. A host time of 0 means now.

#include <cstdint>

// The part of a track that auditions a chord: its destination and channel,
// its volume and its octave shift (a written note sounds octShift × 12
// semitones higher).
struct KxAuditionPart {
    std::uint32_t destId = 0;
    int channel = 0;
    int volume = 100;
    int octShift = 0;
};

class KxAuditionOutput {
public:
    virtual ~KxAuditionOutput() = default;
    // Controller 7.
    virtual void sendVolumeChange(std::uint32_t destId, int channel, int volume) = 0;
    // Controller 11.
    virtual void sendExpression(std::uint32_t destId, int channel, int value) = 0;
    // The velocity is the note's own; the output scales it by the velocity
    // coefficient that a new note container gets, as for any click-to-hear;
    // a note-off is scaled alike, so it carries its note-on's velocity.
    virtual void sendNoteOn(std::uint32_t destId, int channel, int noteNumber, int velocity,
                            std::uint64_t hostTime) = 0;
    virtual void sendNoteOff(std::uint32_t destId, int channel, int noteNumber, int velocity,
                             std::uint64_t hostTime) = 0;
};
