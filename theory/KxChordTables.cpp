/*
 * Expands compact constant tables of note spellings and chord-matrix data into the strings and
 * octave counts that callers look up. The first call of shared() builds the single instance, whose
 * constructor fills three independent members: the key rows, the guide texts and the tension
 * lists. Matching numbers tie the tables together: a matrix row's position counts in the same
 * steps as the names of a key row, and a column's chord type heads the tension list at the same
 * index. The partner and matrix lookups are static and read the constants directly, so they need
 * no instance.
 */
#include "theory/KxChordTables.h"

#include <cstring>

namespace {

// The key-scale rows: the chromatic scale from the tonic, twice, each half
// with its own spellings. A letter alone is a natural.
struct KeyScaleText {
    const char* key;
    const char* lower;  // positions 1 to 12
    const char* upper;  // positions 13 to 24
};

// Each text must hold twelve names, because fillNames counts names and does not stop at the end of
// the text. The two halves may spell a pitch differently: in the row of C, position 2 is Db but
// position 14 is C#.
constexpr KeyScaleText kKeyScale[KxChordTables::kKeyCount] = {
    {"C ", "C Db D Eb E F Gb G Ab A Bb B", "C C# D D# E F F# G G# A A# B"},
    {"C#", "C# D D# E F F# G G# A A# B C", "C# D D# E F F# G G# A A# B C"},
    {"Db", "Db D Eb E F Gb G Ab A Bb B C", "Db D Eb E F Gb G Ab A Bb B C"},
    {"D ", "D D# E F F# G G# A A# B C C#", "D Eb E F Gb G G# A Bb B C C#"},
    {"D#", "D# E F F# G G# A A# B C C# D", "D# E F F# G G# A A# B C C# D"},
    {"Eb", "Eb E F F# G Ab A Bb B C C# D", "Eb E F F# G Ab A Bb B C C# D"},
    {"E ", "E F F# G G# A A# B C C# D D#", "E F F# G Ab A A# B C C# D D#"},
    {"Fb", "Fb F Gb G Ab A Bb B C Db D Eb", "Fb F Gb G Ab A A# B C Db D Eb"},
    {"F ", "F F# G G# A Bb B C C# D Eb E", "F Gb G G# A Bb B C Db D D# E"},
    {"F#", "F# G G# A A# B C C# D D# E F", "F# G G# A Bb B C C# D D# E F"},
    {"Gb", "Gb G Ab A Bb Cb C Db D Eb E F", "Gb G Ab A Bb Cb C Db D Eb E F"},
    {"G ", "G G# A Bb B C C# D D# E F F#", "G Ab A A# B C C# D Eb E F F#"},
    {"G#", "G# A A# B C C# D D# E F F# G", "G# A A# B C C# D D# E F F# G"},
    {"Ab", "Ab A Bb B C Db D Eb E F F# G", "Ab A Bb B C Db D Eb E F F# G"},
    {"A ", "A A# B C C# D D# E F F# G G#", "A Bb B C Db D D# E F F# G G#"},
    {"A#", "A# B C C# D D# E F F# G G# A", "A# B C C# D D# E F Gb G G# A"},
    {"Bb", "Bb B C Db D Eb E F Gb G Ab A", "Bb B C Db D Eb E F Gb G G# A"},
    {"B ", "B C C# D D# E F F# G G# A A#", "B C C# D Eb E F F# G G# A A#"},
    {"Cb", "Cb C Db D Eb Fb F Gb G Ab A Bb", "Cb C Db D Eb Fb F Gb G Ab A Bb"},
};

// Every pair is entered in both directions, since partner() compares the first name only. D, G and
// A have no entry. B# and E# appear here but head no key-scale row, so row() returns null for the
// partner of C or F.
constexpr std::pair<const char*, const char*> kPartners[] = {
    {"B ", "Cb"}, {"Cb", "B "}, {"C#", "Db"}, {"Db", "C#"}, {"D#", "Eb"}, {"Eb", "D#"},
    {"E ", "Fb"}, {"Fb", "E "}, {"F#", "Gb"}, {"Gb", "F#"}, {"G#", "Ab"}, {"Ab", "G#"},
    {"A#", "Bb"}, {"Bb", "A#"}, {"B#", "C "}, {"C ", "B#"}, {"E#", "F "}, {"F ", "E#"},
};

struct MatrixRowInfo {
    const char* roman;
    int position;
};

// From row to row the position rises by 7 semitones, folded into 1 to 12: 7, then 14 - 12 = 2,
// then 9. Positions start at 1, so V at 8 is index 7 of a key row, which is G in the row of C.
constexpr MatrixRowInfo kFifthsRows[KxChordTables::kMatrixRows] = {
    {"bV", 7}, {"bII", 2}, {"bVI", 9}, {"bIII", 4}, {"bVII", 11}, {"IV", 6},
    {"I", 1},  {"V", 8},   {"II", 3},  {"VI", 10},  {"III", 5},   {"VII", 12},
};

// The order is shared with the lists in createTensionTypes and with the column numbers in
// kGuideCells, so a type inserted here shifts both.
constexpr const char* kColumnChordTypes[KxChordTables::kMatrixColumns] = {
    "", "6", "7", "7(b5)", "M7", "add9", "dim", "aug", "aug7",
    "sus4", "7sus4", "m", "m6", "m7", "m7(b5)", "mM7", "madd9",
};

// The guide texts of the functional cells: row and column as the matrix
// numbers them (from 1), then the major and the minor text.
struct GuideCell {
    int row;
    int column;
    const char* major;
    const char* minor;
};

constexpr GuideCell kGuideCells[] = {
    {2, 3, "  substitute_Dominant", "  substitute_Dominant"},
    {2, 5, "  substitute_SubDominantMinor", ""},
    {3, 3, "  substitute_SubDominantMinor", ""},
    {3, 5, "  substitute_SubDominantMinor", "  substitute_Tonic"},
    {3, 7, "  substitute_Dominant", "  substitute_Dominant"},
    {4, 3, "", "  DominantForbVIM7"},
    {4, 12, "", "  substitute_Tonic"},
    {4, 15, "", "  substitute_Tonic"},
    {5, 3, "  substitute_SubDominantMinor", "  substitute_SubDominant"},
    {6, 1, "  SubDominant", ""},
    {6, 3, "  substitute_SubDominant", ""},
    {6, 12, "  SubDominantMinor", "  SubDominant"},
    {6, 14, "", "  substitute_SubDominant"},
    {7, 1, "  Tonic", ""},
    {7, 2, "  Tonic", ""},
    {7, 3, "  DominantForIV7", "  DominantForIV7"},
    {7, 5, "  Tonic", ""},
    {7, 12, "", "  Tonic"},
    {7, 13, "", "  Tonic"},
    {7, 16, "", "  Tonic"},
    {8, 1, "  Dominant", "  Dominant"},
    {8, 3, "  Dominant", "  Dominant"},
    {8, 4, "  substitute_Dominant", "  substitute_Dominant"},
    {8, 8, "  Dominant", "  Dominant"},
    {8, 9, "  substitute_Dominant", "  substitute_Dominant"},
    {9, 3, "  DominantForV7", "  DominantForV7"},
    {9, 12, "  substitute_SubDominant", ""},
    {9, 14, "  substitute_SubDominant", ""},
    {9, 15, "  substitute_SubDominantMinor", "  substitute_SubDominant"},
    {10, 3, "  DominantForIIm7", ""},
    {10, 12, "  substitute_Tonic", ""},
    {10, 14, "  substitute_Tonic", ""},
    {11, 3, "  DominantForVIIm7", ""},
    {11, 12, "  substitute_Tonic", ""},
    {11, 14, "  substitute_Tonic", ""},
    {12, 3, "  substitute_SubDominant (DominantForIIIm7)", ""},
    {12, 7, "", "  substitute_Tonic"},
    {12, 15, "  substitute_Tonic", ""},
};


// Splits "C Db D" into stored names ("C ", "Db", "D ").
void fillNames(const char* text, std::string* out, int count) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        while (*p == ' ') ++p;
        std::string name(1, *p++);
        // A natural gets its padding space without moving p, which leaves the separator for the
        // next round to skip. In "C Db" the first round stores "C " and stops at the space; the
        // second takes both 'D' and 'b'.
        name += (*p == '#' || *p == 'b') ? *p++ : ' ';
        out[i] = std::move(name);
    }
}

int letterIndex(char letter) {
    static constexpr char kLetters[] = "CDEFGAB";
    const char* hit = std::strchr(kLetters, letter);
    // strchr also finds the terminating zero, so a zero letter needs its own test to give -1
    // instead of 7.
    return hit && letter ? int(hit - kLetters) : -1;
}

}  // namespace

const KxChordTables& KxChordTables::shared() {
    // Never destroyed: a candidate thread of the chord palette may still be
    // reading the tables while the program's statics are torn down at exit.
    static const KxChordTables* tables = new KxChordTables;
    return *tables;
}

KxChordTables::KxChordTables() {
    createKeyScale();
    createChordMatrixInfo();
    createTensionTypes();
}

void KxChordTables::createKeyScale() {
    for (int k = 0; k < kKeyCount; ++k) {
        KeyRow& row = _keyscale[k];
        row.key = kKeyScale[k].key;
        fillNames(kKeyScale[k].lower, row.names.data(), 12);
        fillNames(kKeyScale[k].upper, row.names.data() + 12, 12);
        // Letter octaves turn between B and C: count the positions whose
        // letter comes before the letter of the position below it.
        row.relativeOct[0] = 0;
        for (int q = 1; q < kRowLength; ++q) {
            // Only letters are compared, so an accidental cannot move the turn. In the row of Gb
            // the step from Bb to Cb counts at index 5, and the step from Cb to C does not count
            // again. In the row of B the turn comes at once, at index 1.
            bool wraps = letterIndex(row.names[q][0]) < letterIndex(row.names[q - 1][0]);
            row.relativeOct[q] = row.relativeOct[q - 1] + (wraps ? 1 : 0);
        }
    }
}

void KxChordTables::createChordMatrixInfo() {
    // Guide texts are shown by their localization keys; no translation exists.
    for (const GuideCell& cell : kGuideCells) {
        // Cells count from 1 and the array from 0: row 8, column 3 lands in _guide[7][2], the V
        // row with chord type 7. Cells that are not listed keep their default empty strings.
        _guide[cell.row - 1][cell.column - 1][0] = cell.major;
        _guide[cell.row - 1][cell.column - 1][1] = cell.minor;
    }
}

void KxChordTables::createTensionTypes() {
    // One list per matrix column; each begins with the column's own chord type.
    _tensionTypes = {
        {"", "(9)"},
        {"6", "6(9)"},
        {"7", "7(b9)", "7(9)", "7(11)", "7(#11)", "7(b13)", "7(13)"},
        {"7(b5)", "7(b5.b9)", "7(b5.9)", "7(b5.11)", "7(b5.#11)", "7(b5.b13)", "7(b5.13)"},
        {"M7", "M7(9)", "M7(13)"},
        {"add9"},
        {"dim"},
        {"aug"},
        {"aug7", "aug7(b9)", "aug7(9)", "aug7(11)", "aug7(#11)", "aug7(b13)", "aug7(13)"},
        {"sus4"},
        {"7sus4"},
        {"m", "m(9)"},
        {"m6", "m6(9)"},
        {"m7", "m7(9)", "m7(11)"},
        {"m7(b5)", "m7(b5.9)", "m7(b5.11)"},
        {"mM7", "mM7(9)", "mM7(13)"},
        {"madd9"},
    };
}

// The padding space is part of the key, so "C" finds nothing while "C " does. The pointer stays
// valid, because it points into tables that are never destroyed.
const KxChordTables::KeyRow* KxChordTables::row(std::string_view key) const {
    for (const KeyRow& r : _keyscale)
        if (r.key == key) return &r;
    return nullptr;
}

std::string_view KxChordTables::partner(std::string_view name) {
    for (const auto& [from, to] : kPartners)
        if (name == from) return to;
    return {};
}

// This and the next two lookups do not check their index; the caller keeps rows within 0 to 11 and
// columns within 0 to 16.
std::string_view KxChordTables::matrixRomanName(int row0) { return kFifthsRows[row0].roman; }
int KxChordTables::matrixPosition(int row0) { return kFifthsRows[row0].position; }
std::string_view KxChordTables::matrixChordType(int column0) { return kColumnChordTypes[column0]; }
