#include "palette/KxCandidate.h"

#include <vector>

#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

constexpr int kRows = 12;
constexpr int kColumns = 17;

// Rows in fifths order: bV bII bVI bIII bVII IV I V II VI III VII.
constexpr int kRowWeights[kRows] = {20, 60, 80, 40, 100, 200, 240, 220, 140, 180, 160, 120};

// Columns: "" 6 7 7(b5) M7 add9 dim aug aug7 sus4 7sus4 m m6 m7 m7(b5) mM7 madd9.
// Each row gives its columns the weights 1 to 17 once each.
constexpr int kColumnWeights[kRows][kColumns] = {
    {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // bV
    {15, 14, 17, 13, 16, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // bII
    {14, 13, 16, 12, 15, 11, 17, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // bVI
    {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // bIII
    {16, 15, 17, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // bVII
    {16, 14, 17, 13, 12, 11, 10, 9, 8, 7, 6, 15, 5, 4, 3, 2, 1},   // IV
    {17, 16, 14, 13, 15, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},   // I
    {16, 12, 17, 14, 11, 10, 9, 15, 13, 8, 7, 6, 5, 4, 3, 2, 1},   // V
    {14, 12, 15, 11, 10, 9, 8, 7, 6, 5, 4, 16, 3, 17, 13, 2, 1},   // II
    {14, 13, 15, 12, 11, 10, 9, 8, 7, 6, 5, 16, 4, 17, 3, 2, 1},   // VI
    {14, 13, 15, 12, 11, 10, 9, 8, 7, 6, 5, 16, 4, 17, 3, 2, 1},   // III
    {15, 14, 16, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 17, 2, 1},   // VII
};

constexpr bool validCell(int row, int column) {
    return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
}

int pitchClass(int noteNumber) { return ((noteNumber % 12) + 12) % 12; }

// Interval codes above the root, 1 (the root) to 12 (a major seventh), that
// are tensions: b9 9 #9, 11 #11, b13 13 #13.
bool isTensionInterval(int code) {
    switch (code) {
    case 2: case 3: case 4: case 6: case 7: case 9: case 10: case 11:
        return true;
    default:
        return false;
    }
}

}  // namespace

int KxCandidate::rowWeight(int row) { return row >= 1 && row <= kRows ? kRowWeights[row - 1] : 0; }

int KxCandidate::columnWeight(int row, int column) {
    return validCell(row, column) ? kColumnWeights[row - 1][column - 1] : 0;
}

void KxCandidate::setRow(int row, int column) {
    _row = row;
    _column = column;
    _weight = validCell(row, column) ? rowWeight(row) + columnWeight(row, column) : 0;
}

void KxCandidate::setChord(std::shared_ptr<KxChord> chord) {
    _chord = std::move(chord);
    _notesDegree.fill(0);
    _tensionVoice.fill(false);
    _noOfNotes = 0;
    if (!_chord) return;

    std::vector<std::shared_ptr<KxNote>> notes;
    _chord->componentKxNotes(notes);
    const int root = pitchClass(_chord->rootKxNote()->realNoteNumber());
    // Element 0 is the bass; the upper voices follow, lowest first.
    for (std::size_t i = 1; i < notes.size() && _noOfNotes < kVoices; ++i) {
        const int pc = pitchClass(notes[i]->realNoteNumber());
        const auto k = std::size_t(_noOfNotes++);
        _notesDegree[k] = std::uint8_t(pc + 1);
        _tensionVoice[k] = isTensionInterval((pc - root + 12) % 12 + 1);
    }
}

std::uint8_t KxCandidate::notesDegree(int index) const {
    return index >= 0 && index < kVoices ? _notesDegree[std::size_t(index)] : 0;
}

bool KxCandidate::isTensionVoice(int index) const {
    return index >= 0 && index < kVoices && _tensionVoice[std::size_t(index)];
}

int KxCandidate::fitnessCompareWithWeight(const KxCandidate& other) const {
    if (_fitness != other._fitness) return _fitness > other._fitness ? -1 : 1;
    if (_weight != other._weight) return _weight > other._weight ? -1 : 1;
    return 0;
}
