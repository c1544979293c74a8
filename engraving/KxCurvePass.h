#pragma once
// Slur and tie curves of one part and staff half (the passes behind
// KxEngraver::desideSlurPart and desideTiePart), built from the slur and tie
// marks (1 start, 2 middle, 3 end) and the stem pass's directions and
// articulation heights.
//
// A slur follows the top note of each chord: it starts 8 px right of its
// first note at that note's articulation height, ends 16 px right of its
// last, and its middle point lies 20 px beyond the first note on the side
// away from the stem, moving to a later note only when that note reaches
// further out; a middle point that would leave the row is set 3 px inside.
// A tie is built per pitch, from 12 px right of the start head to 4 px right
// of the end head at the heads' own heights; a flat tie bows 8 px away from
// the stem.
//
// A middle or end mark without a start before it (of the walk for a slur, of
// its pitch for a tie) makes no curve; an end closes its start, so a second
// end needs a start of its own.

#include "engraving/KxEngraver.h"

class KxCurvePass {
public:
    explicit KxCurvePass(const KxEngraver& engraver) : _engraver(engraver), _state(engraver.state()) {}

    // Rebuilds the slur curves of a part and half; the other lists stay.
    void slurs(int part, bool inGclef);
    // Rebuilds the tie curves of a part and half; the other lists stay.
    void ties(int part, bool inGclef);
    // The curves of a part and half laid out again from the steps of the
    // last slurs() or ties() run: right while only the x positions moved.
    void laySlurs(int part, bool inGclef);
    void layTies(int part, bool inGclef);

private:
    // The notes and rests of a part and half, track order.
    std::vector<const KxNoteContainer*> walk(const KxTrack& t, int part, bool inGclef) const;

    const KxEngraver& _engraver;
    KxRowEngraving& _state;
};
