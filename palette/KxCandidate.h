#pragma once
// One chord proposed for the notes under analysis: a cell of the chord matrix
// (row, column and one of the column's chord-type strings), the chord it makes
// in the key of the list, the pitch classes of its upper voices and the score
// of the last analysis.

#include <array>
#include <cstdint>
#include <memory>

class KxChord;

class KxCandidate {
public:
    static constexpr int kVoices = 6;

    KxCandidate() = default;

    // Stores the cell and takes its weight from the row and column tables;
    // a cell outside the matrix weighs 0.
    void setRow(int row, int column);
    // Keeps the chord and records the pitch classes (C 1 to B 12) of its
    // voices above the bass, lowest first.
    void setChord(std::shared_ptr<KxChord> chord);

    const std::shared_ptr<KxChord>& chord() const { return _chord; }
    int row() const { return _row; }
    int column() const { return _column; }
    int weight() const { return _weight; }
    float fitness() const { return _fitness; }
    void setFitness(float fitness) { _fitness = fitness; }
    bool isTension() const { return _isTension; }
    void setTension(bool isTension) { _isTension = isTension; }
    int noOfNotes() const { return _noOfNotes; }
    // The pitch class of an upper voice; 0 for a place without a voice or an
    // index outside 0 to 5.
    std::uint8_t notesDegree(int index) const;
    // Whether upper voice k lies b9, 9, #9, 11, #11, b13, 13 or #13 above
    // the chord's root.
    bool isTensionVoice(int index) const;

    // The place of the candidate in the list it was built into; the last key
    // of the ranking, so that equal scores always come out in one order.
    int buildIndex() const { return _buildIndex; }
    void setBuildIndex(int index) { _buildIndex = index; }

    // Negative when this candidate ranks before the other: higher fitness
    // first, then higher weight; 0 when both are equal.
    int fitnessCompareWithWeight(const KxCandidate& other) const;

    static int rowWeight(int row);
    static int columnWeight(int row, int column);

private:
    float _fitness = 0;
    int _weight = 0;
    bool _isTension = false;
    int _row = 0;
    int _column = 0;
    int _buildIndex = 0;
    std::shared_ptr<KxChord> _chord;
    std::array<std::uint8_t, kVoices> _notesDegree{};
    std::array<bool, kVoices> _tensionVoice{};
    int _noOfNotes = 0;
};
