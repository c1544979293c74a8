#pragma once
// Fits a track to a set of sounding pitches: the staff type and octave shift
// whose window of pitches holds the most of them, or, on a rhythm track, a
// drum map of exactly those pitches.

#include <array>
#include <cstdint>

class KxTrack;

struct KxStaffChoice {
    int staffType = 0;
    int octShift = 0;
    // How many of the counted notes the window holds; 0 chooses nothing.
    long score = 0;
};

class KxStaffOptimizer {
public:
    using Counts = std::array<std::uint16_t, 128>;

    // The first candidate with the highest score, trying the shifts 0, -2,
    // -1, 1, 2 and for each the bass, treble and grand staff.
    static KxStaffChoice bestStaff(const Counts& counts);
    // Applies the choice with undo; the track's notes are rewritten so that
    // they sound where they sounded before the shift.
    static void optimize(KxTrack& track, const Counts& counts);
};
