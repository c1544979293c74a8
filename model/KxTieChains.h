#pragma once
// Tie chains of a track: a start mark (1), middle marks (2) and an end mark
// (3) on consecutive containers of one pitch.

class KxNoteContainer;
class KxTrack;

class KxTieChains {
public:
    // Clears, with undo, every chain whose containers do not all lie in the
    // clef half of its start.
    static void reappraise(KxTrack& track);
    // The summed length of the same-pitch containers along the container's
    // lane up to the chain's end mark (or the end of the lane).
    static int realDuration(const KxTrack& track, const KxNoteContainer& container);
};
