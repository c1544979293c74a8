/*
 * Tests the chord matrix that KxChord offers through static functions: twelve rows of degrees in
 * order of fifths by seventeen columns of chord types. Rows and columns are checked on their own
 * first, then the chords built from cells, then the guide text and functional flag of each cell.
 * The sweep over the cells checks rules and totals, while the last test pins exact lines. Rows and
 * columns outside the matrix must give empty answers.
 */
#include <gtest/gtest.h>

#include <set>

#include "theory/KxChord.h"

namespace {

const char* const kKeys[] = {"C ", "C#", "Db", "D ", "D#", "Eb", "E ", "Fb", "F ", "F#",
                             "Gb", "G ", "G#", "Ab", "A ", "A#", "Bb", "B ", "Cb"};

}  // namespace

TEST(ChordMatrix, RowsRunThroughTheFifths) {
    const char* names[] = {"bV", "bII", "bVI", "bIII", "bVII", "IV", "I", "V", "II", "VI", "III", "VII"};
    // Positions count semitones above the tonic from 1, so V, seven semitones up, is 8.
    const int positions[] = {7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 12};
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(KxChord::degreeNameOfFifthsCycle(row), names[row - 1]);
        EXPECT_EQ(KxChord::degreeOfFifthsCycle(row), positions[row - 1]);
        // Each row lies a fifth above the one before it.
        if (row > 1) {
            // From bV to bII: (7 - 1 + 7) % 12 = 1, which is position 2 less 1.
            EXPECT_EQ((positions[row - 2] - 1 + 7) % 12, positions[row - 1] - 1) << row;
        }
        // The parser reads each row's name back to its position.
        EXPECT_EQ(KxChord::createChordFromMatrixRow(row, 1, "C ")->chordDegree(), positions[row - 1]);
    }
    // 0 and 13 are the nearest rows outside 1 to 12. Both overloads, by column number and by
    // variant text, must refuse them.
    for (int row : {0, 13, -1}) {
        EXPECT_EQ(KxChord::degreeOfFifthsCycle(row), -1);
        EXPECT_EQ(KxChord::degreeNameOfFifthsCycle(row), std::nullopt);
        EXPECT_EQ(KxChord::createChordFromMatrixRow(row, 1, "C "), nullptr);
        EXPECT_EQ(KxChord::createChordFromMatrixRow(row, "7", "C "), nullptr);
        EXPECT_EQ(KxChord::guideOfChordMatorixRow(row, 3, 0, "C "), "");
        EXPECT_FALSE(KxChord::isFunctionalFromMatorixRow(row, 3, 0, "C "));
    }
}

TEST(ChordMatrix, ColumnsAndTheirVariants) {
    const char* types[] = {"", "6", "7", "7(b5)", "M7", "add9", "dim", "aug", "aug7",
                           "sus4", "7sus4", "m", "m6", "m7", "m7(b5)", "mM7", "madd9"};
    std::size_t variants = 0;
    for (int column = 1; column <= 17; ++column) {
        EXPECT_EQ(KxChord::chordTypeOfMatrxColumn(column), types[column - 1]);
        const auto& list = KxChord::tensionTypesOfMatrxColumn(column);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), types[column - 1]);
        // Variants add tensions to the column's chord type.
        const std::string type = types[column - 1];
        // Only the part before the parenthesis is compared, so the type 7(b5) counts as 7. Without
        // a parenthesis find() gives npos and substr() keeps the whole text.
        for (const std::string& v : list) EXPECT_EQ(v.substr(0, v.find('(')), type.substr(0, type.find('('))) << v;
        variants += list.size();
    }
    // The checks on single variants would miss one that was dropped; the total catches it.
    EXPECT_EQ(variants, 47u);
    EXPECT_EQ(&KxChord::tensionTypesOfMatrxColumn(3), &KxChord::tensionTypesOfMatrxColumn(3));
    for (int column : {0, 18}) {
        EXPECT_EQ(KxChord::chordTypeOfMatrxColumn(column), std::nullopt);
        EXPECT_TRUE(KxChord::tensionTypesOfMatrxColumn(column).empty());
        EXPECT_EQ(KxChord::createChordFromMatrixRow(7, column, "C "), nullptr);
        EXPECT_EQ(KxChord::guideOfChordMatorixRow(7, column, 0, "C "), "");
        EXPECT_FALSE(KxChord::isFunctionalFromMatorixRow(7, column, 0, "C "));
    }
}

TEST(ChordMatrix, ChordsOfCells) {
    auto v7 = KxChord::createChordFromMatrixRow(8, 3, "C ");
    EXPECT_EQ(v7->chordName(), "V7");
    EXPECT_EQ(v7->chordNameInKey(), "G7");
    // Tones count semitones from the chord's root, starting at 1, and 0 is an empty slot: 1, 5, 8,
    // 11 over G are G, B, D, F.
    EXPECT_EQ(v7->notes(), (KxChord::Slots{1, 5, 8, 11, 0, 0}));

    auto sharpEleven = KxChord::createChordFromMatrixRow(5, "7(#11)", "C ");
    EXPECT_EQ(sharpEleven->chordName(), "bVII7(#11)");
    EXPECT_EQ(sharpEleven->chordNameInKey(), "Bb7(#11)");

    auto tonic = KxChord::createChordFromMatrixRow(7, 1, "Eb");
    EXPECT_EQ(tonic->chordName(), "I");
    EXPECT_EQ(tonic->chordNameInKey(), "Eb");

    // Row 12 is VII, position 12: eleven semitones above A is G#. The flat fifth, 7, replaces the
    // 8 in the third slot rather than filling a tension slot.
    auto halfDiminished = KxChord::createChordFromMatrixRow(12, 15, "A ");
    EXPECT_EQ(halfDiminished->chordNameInKey(), "G#m7(b5)");
    EXPECT_EQ(halfDiminished->notes(), (KxChord::Slots{1, 4, 7, 11, 0, 0}));

    // Every variant is read back as its column's type with its tensions.
    for (int column = 1; column <= 17; ++column)
        for (const std::string& variant : KxChord::tensionTypesOfMatrxColumn(column)) {
            auto chord = KxChord::createChordFromMatrixRow(8, variant, "C ");
            EXPECT_EQ(chord->chordName(), "V" + variant);
            EXPECT_EQ(chord->chordType() + chord->tension(), variant);
        }
}

TEST(ChordMatrix, FunctionalCellsAndGuideTexts) {
    int major = 0, minor = 0;
    std::set<std::string> texts;
    for (int row = 1; row <= 12; ++row)
        for (int column = 1; column <= 17; ++column) {
            const bool inMajor = KxChord::isFunctionalFromMatorixRow(row, column, 0, "C ");
            const bool inMinor = KxChord::isFunctionalFromMatorixRow(row, column, 1, "C ");
            major += inMajor;
            minor += inMinor;
            if (row == 1) {
                EXPECT_FALSE(inMajor || inMinor) << column;
            }
            // The key changes nothing; any non-zero mode is minor.
            for (const char* key : kKeys) {
                EXPECT_EQ(KxChord::isFunctionalFromMatorixRow(row, column, 0, key), inMajor);
                EXPECT_EQ(KxChord::isFunctionalFromMatorixRow(row, column, 2, key), inMinor);
                EXPECT_EQ(KxChord::isFunctionalFromMatorixRow(row, column, -1, key), inMinor);
            }
            // A guide line is the root name, the type and the text of the mode.
            for (int mode : {0, 1}) {
                // Row 8, column 3 in C gives "G " plus "7", so the line must start with "G 7"; the
                // padding space stays.
                std::string prefix = KxChord::pitchNameRootKey("C ", KxChord::degreeOfFifthsCycle(row)) +
                                     *KxChord::chordTypeOfMatrxColumn(column);
                std::string line = KxChord::guideOfChordMatorixRow(row, column, mode, "C ");
                // Must stop the test on failure, since substr() throws when the line is shorter
                // than the prefix.
                ASSERT_EQ(line.rfind(prefix, 0), 0u);
                std::string text = line.substr(prefix.size());
                // The guide text and the flag have to agree in both directions: text exactly for
                // functional cells.
                EXPECT_EQ(text.empty(), !KxChord::isFunctionalFromMatorixRow(row, column, mode, "C "));
                if (!text.empty()) {
                    EXPECT_EQ(text.rfind("  ", 0), 0u) << text;
                    texts.insert(text);
                }
            }
        }
    EXPECT_EQ(major, 30);
    EXPECT_EQ(minor, 21);
    EXPECT_EQ(texts.size(), 14u);
}

TEST(ChordMatrix, GuideLines) {
    // With an empty type the padding and the two leading spaces of the text meet: "C " and "
    // Tonic" give three spaces. A cell without a function keeps the trailing space, as in "C ".
    struct Case {
        int row;
        int column;
        int mode;
        const char* key;
        const char* line;
    } cases[] = {
        {8, 3, 0, "C ", "G 7  Dominant"},
        {8, 2, 0, "C ", "G 6"},
        {7, 1, 0, "C ", "C   Tonic"},
        {7, 1, 1, "C ", "C "},
        {7, 12, 1, "A ", "A m  Tonic"},
        {12, 3, 0, "C ", "B 7  substitute_SubDominant (DominantForIIIm7)"},
        {12, 3, 1, "C ", "B 7"},
        {4, 3, 1, "C ", "Eb7  DominantForbVIM7"},
        {3, 5, 1, "C ", "AbM7  substitute_Tonic"},
        {3, 5, 0, "C ", "AbM7  substitute_SubDominantMinor"},
        {2, 3, 0, "F#", "G 7  substitute_Dominant"},
        {6, 12, 0, "Bb", "Ebm  SubDominantMinor"},
        {9, 15, 1, "D ", "E m7(b5)  substitute_SubDominant"},
        {12, 7, 1, "C ", "B dim  substitute_Tonic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxChord::guideOfChordMatorixRow(c.row, c.column, c.mode, c.key), c.line)
            << c.row << "," << c.column << " mode " << c.mode << " in " << c.key;
}
