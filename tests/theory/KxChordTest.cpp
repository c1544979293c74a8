/*
 * Tests KxChord from chord text to symbol, through edits, to the archive. A text such as "
 * 1-V7(9)" holds the inversion digit at index 1 and the name from index 3; parsing turns it into a
 * degree, a type, a tension and six slots of tones, and the key then gives the symbol. The edit
 * tests change key, tones, omissions or inversion and check what follows. The archive tests use
 * RawChord, which writes under KxChord's class name, to feed the decoder values it must refuse.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/TheoryArchive.h"

namespace {

using Slots = KxChord::Slots;

// One text and key with the expected parse. Notes count semitones above the chord's root from 1,
// with 0 for an empty slot; a 1 in omits leaves out the tone in the same slot.
struct Parsed {
    const char* chordString;
    const char* key;
    int degree;
    const char* kind;
    const char* tension;
    Slots notes;
    Slots omits;
    const char* symbol;
};

// Writes the chord layout with whatever values a test gives it, so that damaged
// chords can be put into an archive.
struct RawChord : vd::Archivable {
    std::string function = " ", chordName = "I", kind, tension, rootKey = "C ";
    int degree = 1, inversion = 0, upperinvers = 0, bassOct = 0;
    Slots notes{1, 5, 8, 0, 0, 0}, omits{}, octs{};

    std::string archiveClassName() const override { return "KxChord"; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override {
        // The order has to match what KxChord reads: all six notes, then all omits, then all
        // octaves, not slot by slot.
        coder.encodeObject(function);
        coder.encodeObject(chordName);
        coder.encodeInt32(degree);
        coder.encodeObject(kind);
        coder.encodeObject(tension);
        coder.encodeObject(rootKey);
        coder.encodeInt32(inversion);
        coder.encodeInt32(upperinvers);
        for (int v : notes) coder.encodeInt32(v);
        for (int v : omits) coder.encodeInt32(v);
        for (int v : octs) coder.encodeInt32(v);
        coder.encodeInt32(bassOct);
    }
    void initWithCoder(vd::ArchiveReader&) override {}
};

// Only the writing registry is a parameter; reading uses the default one, where the name KxChord
// stands for the real class. A writing error is recorded, and the read goes on regardless.
vd::ArchiveReader::Result roundTrip(const vd::ArchiveValue& value, const vd::ArchiveRegistry& writing) {
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(value, &error, writing);
    EXPECT_TRUE(error.empty()) << error;
    return vd::ArchiveReader::unarchive(data);
}

}  // namespace

TEST(KxChord, ParsesChordStrings) {
    // For V7(9) in C: V is position 8, which is G; the type 7 fills 1, 5, 8, 11; the 9 adds 3 in
    // the fifth slot and omits the root. A dot separates tensions that become tones: (9.13) adds 3
    // and 10, while (9,13) stays mere text. In (b5.9) the b5 changes the third slot and the 9,
    // second in the text, lands in the sixth. #IV is 19, in the upper octave, which spells F#.
    const Parsed cases[] = {
        {" 0-V7(9)", "C ", 8, "7", "(9)", {1, 5, 8, 11, 3, 0}, {1, 0, 0, 0, 0, 0}, "G7(9)"},
        {" 0-IIm7(b5)", "C ", 3, "m7", "(b5)", {1, 4, 7, 11, 0, 0}, {}, "Dm7(b5)"},
        {" 0-V7(b5.9)", "C ", 8, "7", "(b5.9)", {1, 5, 7, 11, 0, 3}, {1, 0, 0, 0, 0, 0}, "G7(b5.9)"},
        {" 0-bVIIM7", "C ", 11, "M7", "", {1, 5, 8, 12, 0, 0}, {}, "BbM7"},
        {" 0-#IVm7(b5)", "C ", 19, "m7", "(b5)", {1, 4, 7, 11, 0, 0}, {}, "F#m7(b5)"},
        {" 0-Idim", "C ", 1, "dim", "", {1, 4, 7, 10, 0, 0}, {}, "Cdim"},
        {" 0-Iaug", "C ", 1, "aug", "", {1, 5, 9, 0, 0, 0}, {}, "Caug"},
        {" 0-I(9,13)", "C ", 1, "", "(9,13)", {1, 5, 8, 0, 0, 0}, {}, "C(9,13)"},
        {" 0-I(9.13)", "C ", 1, "", "(9.13)", {1, 5, 8, 0, 3, 10}, {1, 0, 1, 0, 0, 0}, "C(9.13)"},
        {" 0-IV7(#11.b13)", "C ", 6, "7", "(#11.b13)", {1, 5, 8, 11, 7, 9}, {0, 1, 1, 0, 0, 0}, "F7(#11.b13)"},
        {" 0-VII7sus4", "C ", 12, "7sus4", "", {1, 6, 8, 11, 0, 0}, {}, "B7sus4"},
        {" 0-bIM7", "C ", 12, "M7", "", {1, 5, 8, 12, 0, 0}, {}, "BM7"},
        {" 0-V7", "Eb", 8, "7", "", {1, 5, 8, 11, 0, 0}, {}, "Bb7"},
        {" 0-VImadd9", "F#", 10, "madd9", "", {1, 4, 8, 3, 0, 0}, {}, "D#madd9"},
        {" 1-I", "C ", 1, "", "", {1, 5, 8, 0, 0, 0}, {}, "C/E"},
        {" 2-I", "C ", 1, "", "", {1, 5, 8, 0, 0, 0}, {}, "C/G"},
        {" 3-VIm7", "C ", 10, "m7", "", {1, 4, 8, 11, 0, 0}, {}, "Am7/G"},
        {" 2-#IVm7(b5)", "C ", 19, "m7", "(b5)", {1, 4, 7, 11, 0, 0}, {}, "F#m7(b5)/C"},
        // Unknown degrees read as I, unknown types as the major triad.
        {" 0-XVm", "C ", 1, "XVm", "", {1, 5, 8, 0, 0, 0}, {}, "CXVm"},
        {" 0-IIIIfoo(x)", "D ", 1, "foo", "(x)", {1, 5, 8, 0, 0, 0}, {}, "Dfoo(x)"},
    };
    for (const Parsed& c : cases) {
        KxChord chord(c.chordString, c.key);
        SCOPED_TRACE(c.chordString);
        EXPECT_EQ(chord.chordName(), std::string(c.chordString).substr(3));
        EXPECT_EQ(chord.chordDegree(), c.degree);
        EXPECT_EQ(chord.chordType(), c.kind);
        EXPECT_EQ(chord.tension(), c.tension);
        EXPECT_EQ(chord.notes(), c.notes);
        EXPECT_EQ(chord.omits(), c.omits);
        EXPECT_EQ(chord.chordNameInKey(), c.symbol);
        EXPECT_EQ(chord.rootKey(), c.key);
        EXPECT_EQ(chord.noteOcts(), Slots{});
        EXPECT_EQ(chord.bassOct(), 0);
        EXPECT_EQ(chord.upperinvers(), 0);
    }
}

TEST(KxChord, ShortOrOddTextsAreReadSafely) {
    // The digits 6 and 9 name no slot and read as 0. 3 is kept for a triad, but the fourth slot is
    // empty, so no bass is written.
    struct Case {
        const char* text;
        int inversion;
        const char* symbol;
    } cases[] = {{"", 0, "C"}, {" ", 0, "C"}, {" 1", 1, "C/E"}, {" 1-", 1, "C/E"}, {" 9-V", 0, "G"},
                 {" 6-V", 0, "G"}, {" x-V", 0, "G"}, {" 3-I", 3, "C"}};
    for (const Case& c : cases) {
        KxChord chord(c.text, "C ");
        EXPECT_EQ(chord.inversion(), c.inversion) << '"' << c.text << '"';
        EXPECT_EQ(chord.chordNameInKey(), c.symbol) << '"' << c.text << '"';
    }
    EXPECT_EQ(KxChord(" 0-I", "").rootKey(), "C ");
}

TEST(KxChord, NamesForTransposingInstruments) {
    // Root and bass move together. V7(9) in E for an Eb instrument: B goes up nine semitones to
    // Ab, giving Ab7(9).
    struct Case {
        const char* chordString;
        const char* key;
        const char* instrument;
        const char* name;
    } cases[] = {
        {" 0-I7", "C ", "Bb", "D7"},          {" 0-I7", "C ", "Eb", "A7"},
        {" 0-IV", "F ", "Bb", "C"},           {" 1-I", "C ", "Bb", "D/F#"},
        {" 0-IIm7(b5)", "Ab", "Bb", "Cm7(b5)"}, {" 0-V7(9)", "E ", "Eb", "Ab7(9)"},
    };
    for (const Case& c : cases) {
        KxChord chord(c.chordString, c.key);
        EXPECT_EQ(chord.chordNameToransposeKey(std::string(c.instrument)), c.name) << c.chordString << c.instrument;
        EXPECT_EQ(chord.chordNameToransposeKey(std::nullopt), chord.chordNameInKey());
    }
}

TEST(KxChord, KeyChanges) {
    // setRootKey keeps the degree and lets the sounding chord move: V7 is G7 in C and A7 in D.
    KxChord chord(" 0-V7", "C ");
    chord.setRootKey("D ");
    EXPECT_EQ(chord.chordName(), "V7");
    EXPECT_EQ(chord.chordNameInKey(), "A7");
    chord.setRootKey("");
    EXPECT_EQ(chord.rootKey(), "C ");

    // updateChordNameByNewRoot does the reverse: the chord stays G and its degree is renamed. G
    // lies eleven semitones above Ab, so position 12, written bI.
    KxChord five(" 0-V", "C ");
    five.updateChordNameByNewRoot("Ab");
    EXPECT_EQ(five.chordName(), "bI");
    EXPECT_EQ(five.chordDegree(), 12);
    EXPECT_EQ(five.chordNameInKey(), "G");

    KxChord flatFive(" 0-bVm7", "C ");
    flatFive.updateChordNameByNewRoot("D ");
    EXPECT_EQ(flatFive.chordName(), "??m7");
    EXPECT_EQ(flatFive.chordDegree(), 17);
    EXPECT_EQ(flatFive.chordNameInKey(), "Gbm7");

    // The spelling chooses between two names for one pitch, as C# or Db for 1. Shifts wrap in both
    // directions: -13 lands on the same key as -1, and 600 is fifty whole octaves.
    struct Case {
        int semitones;
        const char* spelling;
        const char* key;
    } cases[] = {{3, "Eb", "Eb"}, {1, "C#", "C#"}, {1, "Db", "Db"}, {-1, "B ", "B "},
                 {11, "Cb", "Cb"}, {-13, "B ", "B "}, {-600, "C ", "C "}, {600, "C ", "C "}};
    for (const Case& c : cases) {
        KxChord one(" 0-IVM7", "C ");
        one.transpose(c.semitones, c.spelling);
        EXPECT_EQ(one.rootKey(), c.key) << c.semitones << c.spelling;
        EXPECT_EQ(one.chordName(), "IVM7");
    }
}

TEST(KxChord, RebuildsTheTensionText) {
    struct Case {
        const char* chordString;
        Slots omits;
        int inversion;
        const char* tension;
    } cases[] = {
        {" 0-I(9.13)", {1, 0, 1, 0, 0, 0}, 0, "(9,13)"},
        {" 0-I(9.13)", {1, 0, 1, 0, 1, 0}, 0, "(13)"},
        {" 0-I(9.13)", {1, 0, 1, 0, 0, 1}, 0, "(9)"},
        {" 0-I(9.13)", {1, 0, 1, 0, 1, 1}, 0, ""},
        // An altered fifth that still sounds stays in the text.
        {" 0-IIm7(b5)", {}, 0, "(b5)"},
        {" 0-V7(b5.9)", {1, 0, 0, 0, 0, 0}, 0, "(b5,9)"},
        {" 0-I7(#5)", {}, 0, "(#5)"},
        {" 0-IIm7(b5)", {0, 0, 1, 0, 0, 0}, 0, ""},
        {" 0-IIm7(b5)", {0, 0, 1, 0, 0, 0}, 2, "(b5)"},  // as the bass
        {" 0-V7(b5.13)", {0, 0, 1, 0, 0, 0}, 0, "(13)"},
        // Types whose own fifth is altered add nothing.
        {" 0-VIIdim", {}, 0, ""},
        {" 0-Iaug7", {}, 0, ""},
        {" 0-Iaug7(9)", {1, 0, 0, 0, 0, 0}, 0, "(9)"},
    };
    // The text is rebuilt from the tones that sound: (9.13) with the fifth slot omitted leaves
    // (13). Tensions come back joined by commas, even when they were read with dots.
    for (const Case& c : cases) {
        KxChord chord(c.chordString, "C ");
        chord.setOmits(c.omits);
        if (c.inversion) chord.setInversion(c.inversion);
        chord.resetTensionString();
        EXPECT_EQ(chord.tension(), c.tension) << c.chordString;
        EXPECT_EQ(chord.chordName(), std::string(c.chordString).substr(3));
    }
    KxChord edited(" 0-V7", "C ");
    // The arguments are tone, then slot: 2 is one semitone above the root, a b9, and 10 is nine
    // above, a 13.
    edited.setComponentNote(2, 4);
    edited.setComponentNote(10, 5);
    edited.resetTensionString();
    EXPECT_EQ(edited.tension(), "(b9,13)");
    EXPECT_EQ(edited.chordNameInKey(), "G7(b9,13)");
}

TEST(KxChord, SlotAccessIgnoresBadIndexes) {
    KxChord chord(" 0-V7", "C ");
    // Here the tone is valid and the slot is not; further down the slot is valid and the tones 13
    // and -2 are outside 0 to 12. Both kinds must leave the chord as parsed.
    for (int slot : {-1, 6, 100}) {
        EXPECT_EQ(chord.componentNote(slot), 0);
        EXPECT_EQ(chord.chordNoteName(slot), "");
        chord.setComponentNote(3, slot);
        chord.setInversion(slot);
    }
    chord.setComponentNote(13, 4);
    chord.setComponentNote(-2, 4);
    EXPECT_EQ(chord.notes(), (Slots{1, 5, 8, 11, 0, 0}));
    EXPECT_EQ(chord.inversion(), 0);
    EXPECT_EQ(chord.chordNoteName(3), "F ");
    EXPECT_EQ(chord.chordNoteName(4), "");
}

TEST(KxChord, NameImageLayout) {
    using Attribute = KxChordNameImage::Attribute;
    KxChord slash(" 1-I", "C ");
    const KxChordNameImage& image = slash.chordNameImage();
    // The order is root letter, its accidental, type, tension, bass letter, bass accidental. The
    // last two exist only with a bass, and a natural root still has a text for its accidental, a
    // space.
    ASSERT_EQ(image.texts.size(), 6u);
    EXPECT_EQ(image.texts[0], (KxChordNameImage::Text{"C", 10, 19, Attribute::Pitch}));
    EXPECT_EQ(image.texts[1], (KxChordNameImage::Text{" ", 20, 27, Attribute::Other}));
    EXPECT_EQ(image.texts[4], (KxChordNameImage::Text{"E", 30, 5, Attribute::Pitch}));
    ASSERT_EQ(image.lines.size(), 1u);
    EXPECT_EQ(image.lines[0], (KxChordNameImage::Line{21, 10, 35, 29, 2}));

    KxChord longType(" 3-IIm7(9)", "C ");
    EXPECT_EQ(longType.chordNameImage().texts[2].text, "m7");
    EXPECT_EQ(longType.chordNameImage().texts[3].text, "(9)");
    // The longer type and tension shift the bass letter and the slash by 16 against the first
    // case: 30 to 46, 21 to 37 and 35 to 51.
    EXPECT_EQ(longType.chordNameImage().texts[4], (KxChordNameImage::Text{"C", 46, 5, Attribute::Pitch}));
    EXPECT_EQ(longType.chordNameImage().lines[0], (KxChordNameImage::Line{37, 10, 51, 29, 2}));

    KxChord plain(" 0-bVII", "C ");
    EXPECT_EQ(plain.chordNameImage().texts.size(), 4u);
    EXPECT_TRUE(plain.chordNameImage().lines.empty());
    EXPECT_EQ(plain.chordNameImage().texts[1].text, "b");

    // Redrawn for an instrument key, and back; the operations that change what
    // it shows redraw it.
    slash.createImageToransposeKey("Bb");
    EXPECT_EQ(slash.chordNameImage().texts[0].text, "D");
    EXPECT_EQ(slash.chordNameImage().texts[5].text, "#");
    slash.createImage();
    EXPECT_EQ(slash.chordNameImage().texts[0].text, "C");
    slash.setRootKey("Eb");
    EXPECT_EQ(slash.chordNameImage().texts[0].text, "E");
    EXPECT_EQ(slash.chordNameImage().texts[1].text, "b");
    slash.setInversion(0);
    EXPECT_TRUE(slash.chordNameImage().lines.empty());
}

TEST(KxChord, CopyIsIndependent) {
    KxChord chord(" 1-V7(9)", "D ");
    chord.setNoteOcts({1, 0, -1, 0, 0, 1});
    chord.setBassOct(-1);
    // The text already asks for inversion 1, but parsing leaves upperinvers at 0; this call sets
    // the 1 that the copy is checked for.
    chord.setInversion(1);
    auto copy = chord.copy();
    EXPECT_EQ(copy->chordNameInKey(), "A7(9)/C#");
    EXPECT_EQ(copy->noteOcts(), chord.noteOcts());
    EXPECT_EQ(copy->upperinvers(), 1);
    EXPECT_EQ(copy->bassOct(), -1);
    EXPECT_EQ(copy->chordNameImage(), chord.chordNameImage());
    copy->setNoteOcts({});
    copy->setRootKey("C ");
    EXPECT_EQ(chord.noteOcts(), (Slots{1, 0, -1, 0, 0, 1}));
    EXPECT_EQ(chord.rootKey(), "D ");
}

class KxChordArchive : public ::testing::Test {
protected:
    // The shared registry has to know KxChord before anything is read. The private one ties
    // RawChord to the same name for writing only, so the shared entry stays as it is.
    void SetUp() override {
        registerTheoryArchiveClasses();
        _raw.registerClass<RawChord>("KxChord", 1);
    }
    vd::ArchiveRegistry _raw;
};

TEST_F(KxChordArchive, RoundTrip) {
    auto chord = std::make_shared<KxChord>(" 2-bVIIM7(9)", "Eb");
    chord->setOmits({0, 1, 0, 0, 0, 0});
    chord->setNoteOcts({0, -1, 1, 0, 2, 0});
    chord->setBassOct(1);
    chord->setInversion(2);
    chord->resetTensionString();

    auto result = roundTrip(vd::ArchiveValue(chord), vd::ArchiveRegistry::shared());
    ASSERT_TRUE(result.ok()) << result.error;
    auto decoded = result.root.objectAs<KxChord>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->function(), " ");
    EXPECT_EQ(decoded->chordName(), chord->chordName());
    EXPECT_EQ(decoded->chordNameInKey(), chord->chordNameInKey());
    EXPECT_EQ(decoded->rootKey(), "Eb");
    EXPECT_EQ(decoded->chordDegree(), 11);
    EXPECT_EQ(decoded->chordType(), "M7");
    EXPECT_EQ(decoded->tension(), chord->tension());
    EXPECT_EQ(decoded->notes(), chord->notes());
    EXPECT_EQ(decoded->omits(), chord->omits());
    EXPECT_EQ(decoded->noteOcts(), chord->noteOcts());
    EXPECT_EQ(decoded->bassOct(), 1);
    EXPECT_EQ(decoded->inversion(), 2);
    // upperinvers is 1 at inversion 2, so it is no copy of the inversion and must be stored
    // itself.
    EXPECT_EQ(decoded->upperinvers(), 1);
    // The image is not in the archived layout, so equality shows that decoding draws it again.
    EXPECT_EQ(decoded->chordNameImage(), chord->chordNameImage());
}

TEST_F(KxChordArchive, DamagedChordsAreRefused) {
    // Each entry breaks one field, often by the nearest value outside its range: 0 and 25 around
    // the degrees 1 to 24, 6 after the last slot index 5, 13 after the highest tone 12.
    std::vector<std::function<void(RawChord&)>> damage = {
        [](RawChord& c) { c.degree = 0; },
        [](RawChord& c) { c.degree = 25; },
        [](RawChord& c) { c.rootKey = "H "; },
        [](RawChord& c) { c.rootKey = ""; },
        [](RawChord& c) { c.inversion = 6; },
        [](RawChord& c) { c.inversion = -1; },
        [](RawChord& c) { c.upperinvers = 9; },
        [](RawChord& c) { c.notes[2] = 13; },
        [](RawChord& c) { c.notes[5] = -1; },
        [](RawChord& c) { c.omits[0] = 2; },
        [](RawChord& c) { c.octs[3] = 1000; },
        [](RawChord& c) { c.bassOct = -1000; },
        // The smallest int has no magnitude of its own.
        [](RawChord& c) { c.octs[0] = std::numeric_limits<int>::min(); },
        [](RawChord& c) { c.bassOct = std::numeric_limits<int>::min(); },
    };
    // The untouched layout decodes, so each refusal is the damage's doing.
    auto sound = roundTrip(vd::ArchiveValue(std::make_shared<RawChord>()), _raw);
    ASSERT_TRUE(sound.ok()) << sound.error;
    EXPECT_EQ(sound.root.objectAs<KxChord>()->chordNameInKey(), "C");

    for (std::size_t i = 0; i < damage.size(); ++i) {
        auto raw = std::make_shared<RawChord>();
        damage[i](*raw);
        auto result = roundTrip(vd::ArchiveValue(raw), _raw);
        EXPECT_FALSE(result.ok()) << "damage " << i;
        EXPECT_TRUE(result.root.isNil()) << "damage " << i;
    }
    // A key read through its partner's row is a key.
    auto partnerKey = std::make_shared<RawChord>();
    // E# has no row of its own; its partner is F, whose row exists. H is no note name and is
    // refused above.
    partnerKey->rootKey = "E#";
    EXPECT_TRUE(roundTrip(vd::ArchiveValue(partnerKey), _raw).ok());
}
