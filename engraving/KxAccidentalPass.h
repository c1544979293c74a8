#pragma once
// Note heads and accidentals of a note or chord-note row (the pass behind
// KxEngraver::decideNoteImage). Each head gets its head (or rest) image and
// the flat, sharp or natural sign it needs against the written key's
// signature and the signs placed earlier in its bar. A sign holds for the
// rest of the bar: on a note row for that letter in that octave, on a
// chord-note row for the letter in every octave; the signs of both voices
// and both staff halves count together. Only notes place signs: a rest or a
// mark carries a note for its height but shows no sign, so it neither gets
// one nor changes what later notes need.
//
// A note row also moves the lower head of a second aside (shift 1). A
// chord-note row first derives the heads each pattern shows from the chord
// in force at its place, and keeps heads, images, signs and shifts parallel.

#include <memory>
#include <string>
#include <vector>

#include "engraving/KxEngraver.h"

class KxNote;
class KxNoteContainer;

class KxAccidentalPass {
public:
    explicit KxAccidentalPass(const KxEngraver& engraver) : _engraver(engraver), _state(engraver.state()) {}

    // bar from 1, or -1 for the whole track. keepShifts (a note row whose
    // heads stand where they stood at the last run): the signs and head
    // images only, the head shifts of seconds as they are.
    void run(int bar, bool keepShifts = false);

    // The notes a pattern sounds on its staff half, highest first: the upper
    // voices of the chord in force at its place on an upper-half container,
    // the bass on a lower-half one; none without a chord.
    std::vector<std::shared_ptr<KxNote>> chordNotes(const KxNoteContainer& c) const;

private:
    // The letters (chord-note row) or natural note numbers (note row) that
    // carry a flat, a sharp or a natural earlier in the bar.
    struct BarSigns {
        std::vector<int> flats, sharps, naturals;
        void clear() {
            flats.clear();
            sharps.clear();
            naturals.clear();
        }
    };

    // The sign a note head needs, updating the bar's signs.
    KxNotationGlyph sign(const KxNote& written, const std::vector<std::string>* keyMap, BarSigns& signs) const;
    // The head shifts of the notes and rests at c's place on its half.
    void layOutPlace(const KxNoteContainer& c);
    // Seconds: each head moves aside when the one above it stays and lies
    // within a step.
    static std::vector<int> secondShifts(const std::vector<double>& heightsFromTop);

    const KxEngraver& _engraver;
    KxRowEngraving& _state;
};
