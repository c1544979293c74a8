#pragma once
// The class-wide tables behind KxChord's class operations: the key-scale rows
// of the 19 keys with the letter octave of every position, and the chord
// matrix (rows in fifths order, chord-type columns, their tension variants and
// the functional-harmony guide texts). Built once on first use and read-only
// afterwards, so the main, candidate and playback threads read them without a
// lock.

#include <array>
#include <string>
#include <string_view>
#include <vector>

class KxChordTables {
public:
    static constexpr int kKeyCount = 19;
    static constexpr int kRowLength = 24;
    static constexpr int kMatrixRows = 12;
    static constexpr int kMatrixColumns = 17;

    struct KeyRow {
        std::string key;
        std::array<std::string, kRowLength> names;  // position p at index p - 1
        std::array<int, kRowLength> relativeOct;
    };

    static const KxChordTables& shared();

    // The row of a key name (exact match on the two characters), or null.
    const KeyRow* row(std::string_view key) const;
    const std::array<KeyRow, kKeyCount>& rows() const { return _keyscale; }

    // Enharmonic partner of a note name; empty when it has none.
    static std::string_view partner(std::string_view name);

    // Matrix rows and columns, 0-based here.
    static std::string_view matrixRomanName(int row0);
    static int matrixPosition(int row0);
    static std::string_view matrixChordType(int column0);
    const std::vector<std::string>& tensionTypes(int column0) const { return _tensionTypes[column0]; }
    const std::string& guide(int row0, int column0, int mode) const {
        return _guide[row0][column0][mode == 0 ? 0 : 1];
    }

private:
    KxChordTables();
    void createKeyScale();
    void createChordMatrixInfo();
    void createTensionTypes();

    std::array<KeyRow, kKeyCount> _keyscale;
    std::array<std::array<std::array<std::string, 2>, kMatrixColumns>, kMatrixRows> _guide;
    std::vector<std::vector<std::string>> _tensionTypes;
};
