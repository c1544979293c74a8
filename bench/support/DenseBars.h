#pragma once
// The dense bar of the engraving and editor benchmarks, 36 containers in a
// 4/4 bar: on the upper staff sixteenths in two-note chords with
// accidentals, slurs over each beat and a tie into the next bar, a second
// voice of quarters, and on the lower staff beamed eighths. `variant` shifts
// the pitches so that tracks differ.

#include <memory>

#include "model/KxNoteContainer.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"

inline void addDenseBenchNote(KxTrack& t, const char* name, int oct, int bar, int beat, int position, int duration,
                              int part, int slur = 0, int tie = 0) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setTrack(&t);
    c->setPart(part);
    c->setVcoeff(80);
    c->setBar_noUndo(bar, beat, position, duration);
    c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, 0));
    c->setSlur(slur);
    c->setTie(tie);
    t.addContents(c);
}

inline void addDenseBenchBar(KxTrack& t, int bar, int variant) {
    static const char* upper[] = {"C ", "D ", "E ", "F#", "G ", "Ab", "B ", "Db"};
    static const char* lower[] = {"C ", "Eb", "G ", "Bb", "F ", "A "};
    for (int step = 0; step < 16; ++step) {
        const int beat = step / 4, position = (step % 4) * 240;
        const int slur = step % 4 == 0 ? 1 : step % 4 == 3 ? 3 : 0;
        const int tie = step == 15 ? 1 : (step == 0 && bar > 1 ? 3 : 0);
        // A tie joins the last sixteenth to the next bar's first: one pitch.
        const char* name = tie != 0 ? upper[7] : upper[(bar + step + variant) % 8];
        addDenseBenchNote(t, name, 5, bar, beat, position, 240, 0, slur, tie);
        if (step % 2 == 0) addDenseBenchNote(t, upper[(bar + step + variant + 2) % 8], 5, bar, beat, position, 240, 0);
    }
    for (int beat = 0; beat < 4; ++beat) addDenseBenchNote(t, upper[(bar + beat) % 8], 4, bar, beat, 0, 960, 1);
    for (int step = 0; step < 8; ++step)
        addDenseBenchNote(t, lower[(bar + step + variant) % 6], 3, bar, step / 2, (step % 2) * 480, 480, 0);
}
