#pragma once
// A note container as the note-list builder reads it: the values of one
// container, or of a copy moved to another place, taken while the document's
// model lock is held. Building and sending the events afterwards never
// touches the model, so the main thread may edit or delete the container
// meanwhile.

#include <cstdint>
#include <optional>
#include <vector>

// One pitch that a container sounds: the note's MIDI number (natural number
// plus accidental, before the track's octave shift) and its velocity.
struct KxPlayNote {
    int noteNumber = 0;
    int velocity = 0;
};

struct KxPlayContainer {
    int kind = 0;
    // Absolute start tick in the sentence.
    int tick = 0;
    // -1: no end (switched on, never off here).
    int duration = 0;
    // The ticks from tick to the end of the sentence that plays it: a note
    // sounds no longer, as the Standard MIDI File ends it with its sentence.
    // -1: no sentence bounds it.
    int room = -1;
    int accent = 0;
    int slur = 0;
    int tie = 0;
    int vcoeff = 100;
    std::uint8_t pitchBendType = 0;
    std::uint8_t pitchBendLength = 0;
    std::uint8_t pitchBendDepth = 0;
    // The sounding length of the tied chain a start tie (tie 1) begins; the
    // bend curve of a chain spans it. 0: the container's own duration.
    int chainDuration = 0;
    int dynamic = 0;
    int dynamicValue = 0;
    std::uint8_t prgChange = 0;
    std::uint8_t bank00 = 0;
    std::uint8_t bank32 = 0;
    // The note of a plain container, the captured notes of a pattern slot.
    std::vector<KxPlayNote> notes;
    std::optional<std::vector<std::uint8_t>> sysExData;
};
