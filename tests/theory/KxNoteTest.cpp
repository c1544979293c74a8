#include <gtest/gtest.h>

#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/TheoryArchive.h"

namespace {

struct Spelling {
    const char* name;
    int oct;
    int noteNumber;
    int accidental;
    int real;
    int height;
};

std::vector<std::uint8_t> archiveNote(const std::shared_ptr<KxNote>& note,
                                      const vd::ArchiveRegistry& registry = vd::ArchiveRegistry::shared()) {
    std::string error;
    const vd::ArchiveValue root(note);
    auto data = vd::ArchiveWriter::archivedData(root, &error, registry);
    EXPECT_TRUE(error.empty()) << error;
    return data;
}

std::shared_ptr<KxNote> decodeNote(const std::vector<std::uint8_t>& data, std::string* error = nullptr) {
    auto result = vd::ArchiveReader::unarchive(data);
    if (error) *error = result.error;
    return result.ok() ? result.root.objectAs<KxNote>() : nullptr;
}

class KxNoteArchive : public ::testing::Test {
protected:
    void SetUp() override { registerTheoryArchiveClasses(); }
};

}  // namespace

TEST(KxNote, SpellingAndNumbering) {
    const Spelling cases[] = {
        {"C ", 4, 60, 0, 60, 22}, {"E ", 4, 64, 0, 64, 24}, {"B ", 4, 71, 0, 71, 28},
        {"Cb", 4, 60, -1, 59, 22}, {"B#", 4, 71, 1, 72, 28}, {"D", 4, 62, 0, 62, 23},
        {"F#", 3, 53, 1, 54, 18},  {"C ", -1, 0, 0, 0, -13},
    };
    for (const Spelling& c : cases) {
        KxNote note(c.name, c.oct, 100, KxNote::kPlain);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(note.noteNumber(), c.noteNumber);
        EXPECT_EQ(note.accidental(), c.accidental);
        EXPECT_EQ(note.realNoteNumber(), c.real);
        EXPECT_EQ(note.noteHeight(), c.height);
    }
    KxNote unknown("X ", 4, 100, 0);
    EXPECT_EQ(unknown.noteNumber(), 0);
    EXPECT_EQ(unknown.accidental(), 0);
    EXPECT_EQ(unknown.noteHeight(), 0);
}

TEST(KxNote, SettersLeaveDerivedFieldsUntilReset) {
    KxNote note("C ", 4, 100, 0);
    note.setNoteName("Bb");
    note.setOct(3);
    EXPECT_EQ(note.realNoteNumber(), 60);
    note.reSetNoteNumber();
    EXPECT_EQ(note.realNoteNumber(), 58);
    EXPECT_EQ(note.noteHeight(), 21);
}

TEST(KxNote, FromMidiNumber) {
    struct Case {
        int number;
        const char* name;
        int oct;
    } cases[] = {{59, "B ", 3}, {60, "C ", 4}, {61, "C#", 4}, {0, "C ", -1}, {127, "G ", 9}, {-1, "B ", -2}};
    for (const Case& c : cases) {
        KxNote note(c.number, 90, KxNote::kChordVoice);
        SCOPED_TRACE(c.number);
        EXPECT_EQ(note.noteName(), c.name);
        EXPECT_EQ(note.oct(), c.oct);
        EXPECT_EQ(note.realNoteNumber(), c.number);
        EXPECT_EQ(note.velocity(), 90);
        EXPECT_EQ(note.kind(), KxNote::kChordVoice);
    }
}

TEST(KxNote, NameFromNumber) {
    struct Case {
        int number;
        const char* accidental;
        const char* name;
    } cases[] = {
        {71, "b", "Cb"}, {64, "b", "E "}, {61, "b", "Db"}, {61, " ", "C#"}, {70, "#", "A#"}, {60, "#", "C "},
        {66, "b", "Gb"}, {66, " ", "F#"},
        // A negative number still spells its pitch class.
        {-1, "b", "Cb"}, {-13, " ", "B "}, {-2, "#", "A#"}, {-12, " ", "C "},
    };
    for (const Case& c : cases) EXPECT_EQ(KxNote::nameFromNumber(c.number, c.accidental), c.name) << c.number;
}

TEST(KxNote, OctaveWalk) {
    struct Case {
        const char* newName;
        const char* oldName;
        bool up;
        int bias;
    } cases[] = {
        {"C ", "B ", true, 1},  {"Cb", "Bb", true, 1},  {"C ", "B ", false, 0}, {"B ", "C ", false, -1},
        {"Cb", "C ", false, 0}, {"Bb", "Cb", false, -1}, {"F#", "B ", true, 1},  {"D ", "C ", true, 0},
        {"C ", "C ", true, 1},  {"C ", "C ", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxNote::octaveBiasNewNote(c.newName, c.oldName, c.up), c.bias)
            << c.oldName << (c.up ? " up to " : " down to ") << c.newName;
}

TEST(KxNote, Transposition) {
    struct Case {
        const char* name;
        int oct;
        const char* from;
        const char* to;
        bool up;
        const char* newName;
        int newOct;
    } cases[] = {
        {"B ", 4, "C ", "G ", true, "F#", 5},
        {"C ", 4, "C ", "Bb", false, "Bb", 3},
        {"C ", 4, "C ", "C#", true, "C#", 4},
        {"C ", 4, "C ", "Cb", false, "Cb", 4},  // Cb4 sounds B3: a semitone down
        {"E ", 4, "C ", "B ", false, "D#", 4},
        // Names outside the walk list still land in the octave of their pitch.
        {"B#", 4, "C ", "D ", true, "D ", 5},
        {"E#", 4, "C ", "D ", true, "G ", 4},
    };
    for (const Case& c : cases) {
        KxNote note(c.name, c.oct, 77, KxNote::kChordBass);
        auto moved = KxNote::transNoteFrom(note, c.from, c.to, c.up);
        SCOPED_TRACE(std::string(c.name) + " " + c.from + " -> " + c.to);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->noteName(), c.newName);
        EXPECT_EQ(moved->oct(), c.newOct);
        EXPECT_EQ(moved->velocity(), 77);
        EXPECT_EQ(moved->kind(), KxNote::kChordBass);
    }
}

// Every spelling of every row, moved between every pair of keys in either
// direction, keeps its place in the key and moves by the interval between the
// tonics; enharmonic changes (C# to Db, B to Cb) keep every pitch.
TEST(KxNote, TranspositionMovesEveryNoteByTheKeyInterval) {
    const char* keys[] = {"C ", "C#", "Db", "D ", "D#", "Eb", "E ", "Fb", "F ", "F#",
                          "Gb", "G ", "G#", "Ab", "A ", "A#", "Bb", "B ", "Cb"};
    auto pc = [](const std::string& key) { return (KxNote(key, 4, 0, 0).realNoteNumber() % 12 + 12) % 12; };
    for (const char* from : keys)
        for (const char* to : keys)
            for (bool up : {true, false}) {
                int interval = ((pc(to) - pc(from)) % 12 + 12) % 12;
                if (!up && interval) interval -= 12;
                for (int p = 1; p <= 24; ++p) {
                    KxNote note(KxChord::pitchNameRootKey(from, p), 4, 100, 0);
                    auto moved = KxNote::transNoteFrom(note, from, to, up);
                    SCOPED_TRACE(std::string(from) + " -> " + to + " position " + std::to_string(p));
                    EXPECT_EQ(moved->realNoteNumber() - note.realNoteNumber(), interval);
                    EXPECT_EQ(moved->noteName(), KxChord::pitchNameRootKey(to, KxChord::degreeByName(note.noteName(), from)));
                }
            }
}

TEST(KxNote, TranspositionByAGivenInterval) {
    // B to Cb as a sentence computes it: an octave down, for every spelling.
    for (int p = 1; p <= 12; ++p) {
        KxNote note(KxChord::pitchNameRootKey("B ", p), 4, 100, 0);
        auto moved = KxNote::transNoteFrom(note, "B ", "Cb", -12);
        EXPECT_EQ(moved->realNoteNumber(), note.realNoteNumber() - 12) << note.noteName();
    }
    auto up = KxNote::transNoteFrom(KxNote("G ", 4, 100, 0), "C ", "C ", 12);
    EXPECT_EQ(up->noteName(), "G ");
    EXPECT_EQ(up->oct(), 5);
}

// A key change never moves a note out of the MIDI range: a note that would
// leave it is written an octave nearer instead.
TEST(KxNote, TranspositionKeepsNotesInTheMidiRange) {
    struct Case {
        const char* name;
        int oct;
        const char* from;
        const char* to;
        bool up;
        const char* newName;
        int newOct;
    } cases[] = {
        {"G ", 9, "C ", "D ", true, "A ", 8},    // 127 would become 129
        {"G ", 9, "C ", "C#", true, "G#", 8},    // 128
        {"F ", 9, "C ", "Gb", true, "Cb", 9},    // Cb in octave 10 would sound 131
        {"C ", -1, "C ", "Bb", false, "Bb", -1}, // -2
        {"F#", 9, "C ", "D ", true, "G#", 8},    // an inner note near the top moves as any other
        {"E ", 9, "C ", "D ", true, "F#", 9},    // 126 is still in range
    };
    for (const Case& c : cases) {
        KxNote note(c.name, c.oct, 90, KxNote::kChordVoice);
        SCOPED_TRACE(std::string(c.name) + std::to_string(c.oct) + " " + c.from + " -> " + c.to);
        auto moved = KxNote::transNoteFrom(note, c.from, c.to, c.up);
        EXPECT_EQ(moved->noteName(), c.newName);
        EXPECT_EQ(moved->oct(), c.newOct);
        EXPECT_EQ(moved->velocity(), 90);
        EXPECT_EQ(moved->kind(), KxNote::kChordVoice);
        EXPECT_EQ(moved->archiveFault(), "");
    }
    // Every spelling at either end of the range, between every pair of keys:
    // the note readable, moved by the key interval or an octave less.
    const char* keys[] = {"C ", "C#", "Db", "D ", "Eb", "E ", "F ", "F#", "Gb", "G ", "Ab", "A ", "Bb", "B ", "Cb"};
    for (const char* from : keys)
        for (const char* to : keys)
            for (int p = 1; p <= 24; ++p)
                for (int oct : {-1, 0, 8, 9}) {
                    KxNote note(KxChord::pitchNameRootKey(from, p), oct, 100, 0);
                    if (note.archiveFault() != "") continue;
                    for (bool up : {true, false}) {
                        auto moved = KxNote::transNoteFrom(note, from, to, up);
                        const int by = moved->realNoteNumber() - note.realNoteNumber();
                        SCOPED_TRACE(note.noteName() + std::to_string(oct) + " " + from + " -> " + to);
                        EXPECT_EQ(moved->archiveFault(), "");
                        EXPECT_TRUE(by >= -23 && by <= 23) << by;
                    }
                }
    // By a given interval too: an octave above the top stays where it is.
    auto top = KxNote::transNoteFrom(KxNote("G ", 9, 100, 0), "C ", "C ", 12);
    EXPECT_EQ(top->oct(), 9);
    EXPECT_EQ(top->realNoteNumber(), 127);
}

// A transposing part's written note follows its pitch past the MIDI range,
// where a sounding note would be folded back by an octave.
TEST(KxNote, AWrittenNoteKeepsItsOctaveBeyondTheMidiRange) {
    struct Case {
        const char* name;
        int oct;
        const char* to;
        bool up;
        const char* written;
        int writtenOct;
        int number;
    } cases[] = {
        {"G ", 9, "D ", true, "A ", 9, 129},     // a sounding G9 in B-flat
        {"F#", 9, "G ", true, "C#", 10, 133},   // a part in F
        {"C ", -1, "A ", false, "A ", -2, -3},   // in E-flat, a third below the bottom
        {"E ", 4, "D ", true, "F#", 4, 66},      // inside the range as transNoteFrom writes it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + std::to_string(c.oct) + " -> " + c.to);
        const KxNote note(c.name, c.oct, 90, KxNote::kPlain);
        auto written = KxNote::writtenNoteFrom(note, "C ", c.to, c.up);
        EXPECT_EQ(written->noteName(), c.written);
        EXPECT_EQ(written->oct(), c.writtenOct);
        EXPECT_EQ(written->realNoteNumber(), c.number);
        EXPECT_EQ(written->velocity(), 90);
        const auto sounding = KxNote::transNoteFrom(note, "C ", c.to, c.up);
        EXPECT_EQ(sounding->noteName(), written->noteName());
        EXPECT_EQ((written->realNoteNumber() - sounding->realNoteNumber()) % 12, 0);
    }
}

TEST(KxNote, Comparisons) {
    KxNote cb5("Cb", 5, 100, 0), bb4("Bb", 4, 100, 0), b4("B ", 4, 100, 0);
    EXPECT_EQ(cb5.noteNumberCompare(&bb4), 1);
    EXPECT_EQ(bb4.noteNumberCompare(&cb5), -1);
    EXPECT_EQ(cb5.noteNumberCompare(&b4), 0);
    EXPECT_EQ(cb5.noteNumberCompare(nullptr), 0);
    EXPECT_EQ(cb5.noteNumberDescendingCompare(&bb4), -1);
    EXPECT_EQ(bb4.noteNumberDescendingCompare(&cb5), 1);
    EXPECT_EQ(bb4.noteNumberDescendingCompare(nullptr), 0);

    std::vector<std::shared_ptr<KxNote>> notes = {std::make_shared<KxNote>(cb5), std::make_shared<KxNote>(bb4),
                                                  std::make_shared<KxNote>(b4)};
    sortNotesAscending(notes);
    EXPECT_EQ(notes[0]->noteName(), "Bb");
    EXPECT_EQ(notes[1]->noteName(), "Cb");  // equal pitches keep their order
    EXPECT_EQ(notes[2]->noteName(), "B ");
}

TEST(KxNote, CopyIsIndependentAndStartsUnshifted) {
    KxNote note("F#", 3, 99, KxNote::kChordBass);
    note.setDeltaVolume(5);
    note.setShift(1);
    auto copy = note.copy();
    EXPECT_EQ(copy->noteName(), "F#");
    EXPECT_EQ(copy->oct(), 3);
    EXPECT_EQ(copy->realNoteNumber(), 54);
    EXPECT_EQ(copy->velocity(), 99);
    EXPECT_EQ(copy->deltaVolume(), 5);
    EXPECT_EQ(copy->kind(), KxNote::kChordBass);
    EXPECT_EQ(copy->shift(), 0);
    copy->setVelocity(1);
    EXPECT_EQ(note.velocity(), 99);
}

TEST(KxNote, FittingOntoAnotherChord) {
    KxChord one(" 0-I", "C "), five(" 0-V", "C "), seven(" 0-I7", "C ");
    KxNote e4("E ", 4, 100, 0);

    EXPECT_EQ(e4.transform(nullptr, &five, false), nullptr);
    EXPECT_EQ(e4.transform(&one, nullptr, false), nullptr);

    // A chord tone at the pitch of the source voice becomes the target's voice.
    auto same = e4.transform(&one, &five, false);
    EXPECT_EQ(same->noteName(), "B ");
    EXPECT_EQ(same->realNoteNumber(), 71);
    EXPECT_EQ(same->kind(), KxNote::kChordVoice);
    EXPECT_EQ(same->velocity(), 127);

    struct Case {
        const char* name;
        int oct;
        const KxChord* source;
        bool bass;
        int real;
        int kind;
    } cases[] = {
        {"E ", 5, &one, false, 83, 0},    // an octave above the source voice stays an octave above
        {"D ", 4, &one, false, 69, 0},    // not a chord tone: moves with the root (+7)
        {"C ", 2, &one, true, 43, 3},     // the source bass becomes the target bass
        {"E ", 2, &one, true, 47, 0},     // a bass-line chord tone keeps its slot
        {"Bb", 4, &seven, false, 77, 0},  // the target leaves the seventh's slot empty
    };
    for (const Case& c : cases) {
        auto fitted = KxNote(c.name, c.oct, 100, 0).transform(c.source, &five, c.bass);
        SCOPED_TRACE(std::string(c.name) + std::to_string(c.oct));
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->realNoteNumber(), c.real);
        EXPECT_EQ(fitted->kind(), c.kind);
    }
}

TEST_F(KxNoteArchive, RoundTripRecomputesDerivedNumbers) {
    auto note = std::make_shared<KxNote>("Cb", 5, 88, KxNote::kChordVoice);
    note->setDeltaVolume(-3);
    note->setShift(1);
    // Derived numbers in a file are never trusted.
    note->setNoteNumber(3);
    note->setAccidental(1);
    note->setNoteHeight(99);

    auto decoded = decodeNote(archiveNote(note));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->noteName(), "Cb");
    EXPECT_EQ(decoded->oct(), 5);
    EXPECT_EQ(decoded->noteNumber(), 72);
    EXPECT_EQ(decoded->accidental(), -1);
    EXPECT_EQ(decoded->noteHeight(), 29);
    EXPECT_EQ(decoded->velocity(), 88);
    EXPECT_EQ(decoded->deltaVolume(), -3);
    EXPECT_EQ(decoded->kind(), KxNote::kChordVoice);
    EXPECT_EQ(decoded->shift(), 0);
}

TEST_F(KxNoteArchive, VersionOneNotesPlayAtFullVelocity) {
    vd::ArchiveRegistry older;
    older.registerClass<KxNote>("KxNote", 1);
    auto decoded = decodeNote(archiveNote(std::make_shared<KxNote>("G ", 4, 40, 0), older));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->velocity(), 127);
}

TEST_F(KxNoteArchive, BadNotesAreRefused) {
    auto make = [](auto change) {
        auto note = std::make_shared<KxNote>("C ", 4, 100, 0);
        change(*note);
        return note;
    };
    const std::shared_ptr<KxNote> bad[] = {
        make([](KxNote& n) { n.setNoteName("X "); }),
        make([](KxNote& n) { n.setNoteName(""); }),
        make([](KxNote& n) { n.setNoteName("C?"); }),
        make([](KxNote& n) { n.setNoteName("Cbb"); }),
        make([](KxNote& n) { n.setVelocity(128); }),
        make([](KxNote& n) { n.setVelocity(-1); }),
        make([](KxNote& n) { n.setOct(1000000); }),
        make([](KxNote& n) { n.setNoteName("Cb"), n.setOct(-1); }),  // sounds below MIDI 0
        make([](KxNote& n) { n.setNoteName("A "), n.setOct(9); }),   // above 127
    };
    for (const auto& note : bad) {
        std::string error;
        EXPECT_EQ(decodeNote(archiveNote(note), &error), nullptr) << note->noteName() << note->oct();
        EXPECT_FALSE(error.empty());
    }
}
