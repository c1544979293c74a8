#pragma once
// The MIDI events of note containers, in ticks: gate, ties, velocity
// coefficient, expression, program, the status-table messages, SysEx and the
// five pitch-bend curves. Playback turns the ticks into host times; the
// Standard MIDI File writer can write them as they are.

#include <array>
#include <cstdint>
#include <vector>

#include "model/KxPlayContainer.h"

// One message at a tick offset from the list's time 0. Short messages sit in
// bytes; a SysEx (F0 ... F7) in sysEx.
struct KxMidiEvent {
    int tick = 0;
    std::uint8_t size = 0;
    std::array<std::uint8_t, 3> bytes{};
    std::vector<std::uint8_t> sysEx;

    const std::uint8_t* data() const { return sysEx.empty() ? bytes.data() : sysEx.data(); }
    std::size_t length() const { return sysEx.empty() ? size : sysEx.size(); }
};

class KxNoteEventRules {
public:
    static constexpr int kBendCentre = 8192;
    static constexpr int kBendMax = 16383;
    static constexpr int kBendStepTicks = 30;
    // Bend units of one semitone at the bend range of 12 the set-up sends.
    static constexpr int kBendUnitsPerSemitone = 683;
    static constexpr std::size_t kMaxSysExBody = 255;

    // The gated length of a note: -1 stays -1; plain notes sound 90 %,
    // staccato 50 %, slurred and tenuto notes their full length.
    static int gatedDuration(int duration, int accent, int slur);

    // Appends the events of one container, in the order they are made
    // (note-ons, note-offs, then the bend curve), at offsets counted from
    // startPosition. A note and its bend curve end within the container's
    // room. curDynamic is the sending manager's last expression
    // value; a dynamics container that repeats it sends nothing.
    //
    // A note that leaves 0-127 with the octave offset is not sent; data bytes
    // are kept to 7 bits; a SysEx body longer than 255 bytes or holding a
    // status byte is not sent (a cut-off SysEx would look complete).
    static void appendEvents(const KxPlayContainer& container, int startPosition, int channel, int oct,
                             int& curDynamic, std::vector<KxMidiEvent>& out);

    // The bend curve of a type over duration ticks from offset, ending with
    // the centre at offset + duration. length is in percent of the
    // duration, depth in semitones.
    static void appendPitchBend(int type, int length, int depth, int duration, int offset, int channel,
                                std::vector<KxMidiEvent>& out);

private:
    static void appendShort(std::vector<KxMidiEvent>& out, int tick, std::uint8_t status, int data1, int data2 = -1);
    static void appendBend(std::vector<KxMidiEvent>& out, int tick, int channel, int value);
};
