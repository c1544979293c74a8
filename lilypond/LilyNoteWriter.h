#pragma once
// Turns sentence entries of an export configuration into LilyPond music, one
// line kind at a time: the notes of a staff (right or left hand), the chord
// names in chord mode, the chord components as harmonic heads with their
// roman name beneath, and the dynamics on spacer rests. Every entry is
// appended to the caller's text; a repeated entry becomes a volta repeat with
// its endings, each ending a full entry of its own.
//
// The writer remembers the clef, key and time it wrote last so that they
// appear only where they change along one staff text; initClassAttribute
// starts a new staff text. Only fixed words and numbers are written, except
// the sentence names and roman chord names, which go in as LilyPond strings.

#include <string>
#include <vector>

#include "model/LilyInfo.h"

class KxChord;
class KxSentence;

class LilyNoteWriter {
public:
    // Notes at or above this velocity coefficient are marked marcato.
    explicit LilyNoteWriter(int marcatoVelocity = 90);
    // The "MarcatoVelocity" preference, 90 when none is stored.
    static int marcatoVelocityFromDefaults();

    // Forgets the clef, key and time written: the next entry writes all
    // three.
    void initClassAttribute();

    void writeSentenceMelody(LilyInfo& entry, std::string& text, const std::string& indent, bool withArticulations,
                             bool isLeft);
    void writeSentenceHarmonies(LilyInfo& entry, std::string& text, const std::string& indent);
    void writeSentenceComponent(LilyInfo& entry, std::string& text, const std::string& indent, int octShift);
    void writeSentenceDynamics(LilyInfo& entry, std::string& text, const std::string& indent);

    // ---- Tables and text helpers ----
    // The pitch of a natural note number (the MIDI number of the letter) and
    // an accidental of -1, 0 or +1: «c'» for 60, «ces'» for 60 flat.
    static std::string convertNameNumber(int noteNumber, int accidental);
    // The duration table: 3840 "1" ... 240 "16", the triplet lengths 1280,
    // 640 and 320 as "2", "4" and "8" (written inside a triplet group);
    // empty for any other length.
    static std::string convertCodeDuration(int ticks);
    // Valid LilyPond durations that add up to exactly `ticks`, for lengths
    // the table lacks: plain and dotted values to be tied, or one value with
    // a multiplier («8*2/3») where no such sum exists. Empty for 0 or less.
    static std::vector<std::string> durationPieces(int ticks);
    // The same for a length inside a triplet group, where every written
    // value lasts two thirds of its name.
    static std::vector<std::string> tripletPieces(int ticks);
    // Rests (or spacers) filling `length` ticks from the absolute tick
    // `position` of the sentence, split at the beats and bars the reader
    // expects; `letter` is " r" or " s".
    static std::string restString(const KxSentence& sentence, const std::string& letter, int length, int position);
    // The chord-mode modifier of a chord type and its tension text, from
    // fixed lists only: «m7 5- » for "m7" and "(b5)".
    static std::string convertChordType(const std::string& type, const std::string& tension);
    // The LilyPond pitch of a sentence key ("C ", "Bb", "G#" ...), "c" for
    // anything that is not a key.
    static std::string keyName(const std::string& rootKey);

private:
    void writeHead(LilyInfo& entry, std::string& text, const std::string& indent);
    void writeClef(LilyInfo& entry, std::string& text, const std::string& indent, bool isLeft);
    void writeKey(LilyInfo& entry, std::string& text, const std::string& indent);
    void writeTime(LilyInfo& entry, std::string& text, const std::string& indent);
    void writeNoteWithArticulations(LilyInfo& entry, std::string& text, const std::string& indent,
                                    bool withArticulations, bool isLeft);
    void writeChordBars(LilyInfo& entry, std::string& text, const std::string& indent, bool components, int octShift);
    void writeDynamics(LilyInfo& entry, std::string& text, const std::string& indent);
    static void writeOpeningMarks(const LilyInfo& entry, int bar, std::string& text);
    static void writeClosingMarks(const LilyInfo& entry, int bar, bool barHasEvent, std::string& text);

    int _marcatoVelocity;
    std::string _currentKey;
    int _currentMode = -1;
    int _currentNumerator = -1;
    int _currentDenominator = -1;
    int _currentClef = -1;
};
