/*
 * Tests the key scale rows and the KxChord lookups built on them. The first tests compute the
 * pitch of each name through KxNote and compare it with the position's distance from the tonic, so
 * the table is checked by arithmetic and not against a second copy. Later tests pin single
 * lookups, answers for positions and keys outside the table, written keys for instruments and
 * enharmonic partners.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "theory/KxChord.h"
#include "theory/KxChordTables.h"
#include "theory/KxNote.h"

namespace {

// The second modulo brings negative note numbers into 0 to 11: -1 % 12 is -1 in C++, and (-1 + 12)
// % 12 is 11.
int pitchClass(const std::string& name) { return (KxNote(name, 4, 0, 0).realNoteNumber() % 12 + 12) % 12; }

}  // namespace

TEST(KxChordTables, EveryKeyScaleRowClimbsByASemitonePerPosition) {
    const auto& rows = KxChordTables::shared().rows();
    std::set<std::string> keys;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        keys.insert(row.key);
        EXPECT_EQ(row.names[0], row.key);
        EXPECT_EQ(row.names[12], row.key);
        const int tonic = pitchClass(row.key);
        for (int p = 1; p <= 24; ++p) {
            const std::string& name = row.names[std::size_t(p - 1)];
            ASSERT_EQ(name.size(), 2u);
            EXPECT_NE(name, "E#");
            EXPECT_NE(name, "B#");
            EXPECT_EQ(pitchClass(name), (tonic + p - 1) % 12) << "position " << p;
        }
    }
    // A set drops duplicates, so two rows for one key would leave the count short.
    EXPECT_EQ(keys.size(), 19u);
}

// The letter octave of each position places its name at exactly p - 1
// semitones above the tonic in octave 0.
TEST(KxChordTables, LetterOctavesPlaceEveryPositionAboveTheTonic) {
    for (const auto& row : KxChordTables::shared().rows()) {
        const int tonic = KxNote(row.key, 0, 0, 0).realNoteNumber();
        for (int p = 1; p <= 24; ++p) {
            KxNote note(row.names[std::size_t(p - 1)], KxChord::relativeOctKey(row.key, p), 0, 0);
            EXPECT_EQ(note.realNoteNumber() - tonic, p - 1) << row.key << " position " << p;
        }
    }
    auto expectRuns = [](const char* key, std::vector<std::pair<int, int>> runs) {
        int p = 1;
        for (auto [value, count] : runs)
            for (int i = 0; i < count; ++i, ++p) EXPECT_EQ(KxChord::relativeOctKey(key, p), value) << key << p;
        EXPECT_EQ(p, 25);
    };
    expectRuns("C ", {{0, 12}, {1, 12}});
    // The octave number changes at the letter C, so in B only position 1 is still in octave 0, and
    // C at position 2 begins octave 1.
    expectRuns("B ", {{0, 1}, {1, 12}, {2, 11}});
    expectRuns("Cb", {{0, 12}, {1, 12}});
    expectRuns("Fb", {{0, 8}, {1, 12}, {2, 4}});
}

TEST(KxChordTables, EverySpellingIsFoundInEveryRow) {
    for (const auto& row : KxChordTables::shared().rows())
        for (char letter : std::string("CDEFGAB"))
            for (char accidental : std::string(" #b")) {
                std::string name{letter, accidental};
                // E# and B# stand in no row, so they must be found through another spelling; that
                // is why pitches are compared, not names.
                int p = KxChord::degreeByName(name, row.key);
                EXPECT_EQ(pitchClass(KxChord::pitchNameRootKey(row.key, p)), pitchClass(name))
                    << name << " in " << row.key;
            }
}

TEST(KxChordTables, SpellingAndFindingPositions) {
    EXPECT_EQ(KxChord::pitchNameRootKey("C ", 2), "Db");
    EXPECT_EQ(KxChord::pitchNameRootKey("C ", 14), "C#");
    EXPECT_EQ(KxChord::pitchNameRootKey("C ", 12), "B ");
    EXPECT_EQ(KxChord::pitchNameRootKey("C ", 13), "C ");
    EXPECT_EQ(KxChord::pitchNameRootKey("B#", 1), "C ");
    EXPECT_EQ(KxChord::pitchNameRootKey("E#", 2), "F#");

    // C# is spelled only in the upper octave of C's row, hence 14 and not 2. An unknown name or
    // key gives 1. B# also counts as unknown here, though pitchNameRootKey reads it as C; G would
    // otherwise be 8.
    struct Case {
        const char* name;
        const char* key;
        int position;
    } cases[] = {
        {"C#", "C ", 14}, {"Db", "C ", 2}, {"Cb", "C ", 12}, {"E#", "C ", 6}, {"Gb", "D ", 17},
        {"F#", "D ", 5},  {"C ", "Xx", 1}, {"G ", "B#", 1},  {"??", "C ", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(KxChord::degreeByName(c.name, c.key), c.position) << c.name << c.key;
}

TEST(KxChordTables, PositionsOutsideARowAnswerNothing) {
    for (int p : {0, -1, 25, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(KxChord::pitchNameRootKey("C ", p), "") << p;
        // B is used because its octave is 1 or 2 from position 2 on, so a 0 stands out as the
        // fallback.
        EXPECT_EQ(KxChord::relativeOctKey("B ", p), 0) << p;
    }
    EXPECT_EQ(KxChord::pitchNameRootKey("Xx", 1), "");
    EXPECT_EQ(KxChord::relativeOctKey("Xx", 2), 0);
    EXPECT_EQ(KxChord::relativeOctKey("B ", 2), 1);
    EXPECT_EQ(KxChord::relativeOctKey("Cb", 2), 0);
}

TEST(KxChordTables, WrittenKeysOfTransposingInstruments) {
    // Bb instruments read two semitones higher, Eb nine, F seven. E for Bb comes out as Gb, not
    // F#. An unknown instrument leaves the key alone.
    struct Case {
        const char* concert;
        const char* instrument;
        const char* written;
    } cases[] = {
        {"C ", "Bb", "D "}, {"F ", "Bb", "G "}, {"Ab", "Bb", "Bb"}, {"E ", "Bb", "Gb"},
        {"C ", "Eb", "A "}, {"G ", "Eb", "E "}, {"C ", "F ", "G "}, {"C ", "Xx", "C "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxChord::transposeShiftRoot(c.concert, std::string(c.instrument)), c.written)
            << c.concert << " on " << c.instrument;
    EXPECT_EQ(KxChord::transposeShiftRoot("F#", std::nullopt), "F#");
}

TEST(KxChordTables, EnharmonicPartners) {
    const char* pairs[][2] = {{"B ", "Cb"}, {"C#", "Db"}, {"D#", "Eb"}, {"E ", "Fb"}, {"F#", "Gb"},
                              {"G#", "Ab"}, {"A#", "Bb"}, {"B#", "C "}, {"E#", "F "}};
    for (auto& pair : pairs) {
        EXPECT_EQ(KxChord::chgName(pair[0]), pair[1]);
        EXPECT_EQ(KxChord::chgName(pair[1]), pair[0]);
    }
    for (const char* none : {"G ", "D ", "A ", "", "H#"}) EXPECT_EQ(KxChord::chgName(none), "") << none;
}
