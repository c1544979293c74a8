/*
 * Checks the static lookup tables of KxStaff: key signatures, MIDI status rows, kind names with
 * their mime types, and note ranges. The key tests look a key up by name and mode, then go from an
 * accidental count back to a key and demand that both directions agree. The status tests compare
 * the table row by row with a list kept here, then reach the same rows by kind, by index and by
 * wire bytes. Several lookups hand out entries of shared tables, so those tests compare addresses
 * and not just contents.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"
#include "theory/KxStaff.h"

namespace {

using Names = std::vector<std::string>;

// An absent signature means there is no such key in that mode, while an empty list means a key
// without accidentals, such as "C " in major.
struct KeyCase {
    const char* key;
    int mode;
    std::optional<Names> signature;
};

TEST(KxStaffKeys, SignatureOfEachCase) {
    const std::vector<KeyCase> cases{
        {"C ", 0, Names{}},
        {"A ", 1, Names{}},
        {"F#", 1, Names{"F#", "C#", "G#"}},
        {"F#", 0, Names{"F#", "C#", "G#", "D#", "A#", "E#"}},
        {"Db", 0, Names{"Bb", "Eb", "Ab", "Db", "Gb"}},
        {"Db", 1, std::nullopt},
        {"D#", 0, std::nullopt},
        {"D#", 1, Names{"F#", "C#", "G#", "D#", "A#", "E#"}},
        {"Bb", 0, Names{"Bb", "Eb"}},
        {"A#", 0, std::nullopt},  // spelled as "Bb" in major
        {"Cb", 1, std::nullopt},
        {"Fb", 0, std::nullopt},
        {"E#", 1, std::nullopt},
        {"C", 0, std::nullopt},   // the blank is part of the name
        {"C#", 0, Names{"F#", "C#", "G#", "D#", "A#", "E#", "B#"}},
        {"Ab", 1, Names{"Bb", "Eb", "Ab", "Db", "Gb", "Cb", "Fb"}},
        // Every mode other than 0 reads as minor.
        {"A ", 2, Names{}},
        {"F#", 2, Names{"F#", "C#", "G#"}},
        {"D#", -1, Names{"F#", "C#", "G#", "D#", "A#", "E#"}},
        {"Db", 7, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key '") + c.key + "' mode " + std::to_string(c.mode));
        const Names* map = KxStaff::keyMap(c.key, c.mode);
        const Names* oct = KxStaff::keyOct(c.key, c.mode);
        // A key that does not exist has to be missing from all three lookups alike; the continue
        // also keeps the null pointers from being dereferenced below.
        if (!c.signature) {
            EXPECT_EQ(map, nullptr);
            EXPECT_EQ(oct, nullptr);
            EXPECT_FALSE(KxStaff::noOfAccidentalIn(c.key, c.mode));
            continue;
        }
        ASSERT_NE(map, nullptr);
        ASSERT_NE(oct, nullptr);
        EXPECT_EQ(*map, *c.signature);
        // The two lists run in parallel, one octave for each accidental, so their lengths must
        // match.
        EXPECT_EQ(oct->size(), map->size());
    }
}

TEST(KxStaffKeys, OctavesCountsAndKeysAgree) {
    EXPECT_EQ(*KxStaff::keyOct("Cb", 0), (Names{"4", "5", "4", "5", "4", "5", "4"}));
    // Read side by side with the signature of C# major, this gives F#5, C#5, G#5, D#5, A#4, E#5
    // and B#4.
    EXPECT_EQ(*KxStaff::keyOct("C#", 0), (Names{"5", "5", "5", "5", "4", "5", "4"}));
    // Flats count below zero and sharps above. Eb has three flats in major and six in minor, and
    // mode 2 gives the minor answer.
    EXPECT_EQ(KxStaff::noOfAccidentalIn("Eb", 0), -3);
    EXPECT_EQ(KxStaff::noOfAccidentalIn("Eb", 1), -6);
    EXPECT_EQ(KxStaff::noOfAccidentalIn("Eb", 2), -6);
    EXPECT_EQ(KxStaff::noOfAccidentalIn("A ", 1), 0);
    EXPECT_EQ(KxStaff::keyFromAccidental(-7, 0), "Cb");
    EXPECT_EQ(KxStaff::keyFromAccidental(-7, 1), "Ab");
    // Mode 3 reads as minor too, so no accidentals means "A " here and not "C ".
    EXPECT_EQ(KxStaff::keyFromAccidental(0, 3), "A ");
    // The range ends at seven accidentals on either side; beyond it there is no key to return.
    EXPECT_FALSE(KxStaff::keyFromAccidental(8, 0));
    EXPECT_FALSE(KxStaff::keyFromAccidental(-8, 1));

    // Each of the 15 counts of a mode names one key whose tables agree.
    for (int mode : {0, 1}) {
        // The set drops duplicates, so reaching 15 entries at the end proves that no two counts
        // gave the same key.
        std::set<std::string> keys;
        for (int count = -7; count <= 7; ++count) {
            auto key = KxStaff::keyFromAccidental(count, mode);
            ASSERT_TRUE(key) << count;
            keys.insert(*key);
            EXPECT_EQ(KxStaff::noOfAccidentalIn(*key, mode), count);
            // The sign tells flats from sharps, so the list length is compared with the absolute
            // value: -3 needs three names.
            EXPECT_EQ(KxStaff::keyMap(*key, mode)->size(), std::size_t(count < 0 ? -count : count));
        }
        EXPECT_EQ(keys.size(), 15u);
    }
}

TEST(KxStaffKeys, LettersOfStaffHeights) {
    EXPECT_EQ(KxStaff::convertTable(), (Names{"C", "D", "E", "F", "G", "A", "B"}));
}

// Values below zero in data1 and data2 are markers and not data bytes. MessageShapes ties
// kNoteNumber to the -1 that stands only in the row of kind 6, and kNone to the -99 of kinds 50
// and 51.
struct Row {
    int kind;
    const char* name;
    int status;
    int data1;
    int data2;
};

// The status table as the document format fixes it.
const std::vector<Row> kExpectedRows{
    {6, "KeyPressure", 0xA0, -1, -2},        {7, "BankSelect(M)", 0xB0, 0, -2},
    {8, "ModulationW(M)", 0xB0, 1, -2},      {9, "BreathControl(M)", 0xB0, 2, -2},
    {10, "FootController(M)", 0xB0, 4, -2},  {11, "PortamentoTime(M)", 0xB0, 5, -2},
    {12, "DataEntry(M)", 0xB0, 6, -2},       {13, "MainVolume(M)", 0xB0, 7, -2},
    {14, "Balance(M)", 0xB0, 8, -2},         {15, "Pan(M)", 0xB0, 10, -2},
    {16, "Expression(M)", 0xB0, 11, -2},     {17, "Controller1(M)", 0xB0, 16, -2},
    {18, "Controller2(M)", 0xB0, 17, -2},    {19, "Controller3(M)", 0xB0, 18, -2},
    {20, "Controller4(M)", 0xB0, 19, -2},    {21, "BankSelect(L)", 0xB0, 32, -2},
    {22, "ModulationW(L)", 0xB0, 33, -2},    {23, "BreathControl(L)", 0xB0, 34, -2},
    {24, "FootController(L)", 0xB0, 36, -2}, {25, "PortamentoTime(L)", 0xB0, 37, -2},
    {26, "DataEntry(L)", 0xB0, 38, -2},      {27, "MainVolume(L)", 0xB0, 39, -2},
    {28, "Balance(L)", 0xB0, 40, -2},        {29, "Pan(L)", 0xB0, 42, -2},
    {30, "Expression(L)", 0xB0, 43, -2},     {31, "Controller1(L)", 0xB0, 48, -2},
    {32, "Controller2(L)", 0xB0, 49, -2},    {33, "Controller3(L)", 0xB0, 50, -2},
    {34, "Controller4(L)", 0xB0, 51, -2},    {41, "UniversalEffect1", 0xB0, 91, -2},
    {42, "UniversalEffect2", 0xB0, 92, -2},  {43, "UniversalEffect3", 0xB0, 93, -2},
    {44, "UniversalEffect4", 0xB0, 94, -2},  {45, "NRPN_LSB", 0xB0, 98, -2},
    {46, "NRPN_MSB", 0xB0, 99, -2},          {47, "RPN_LSB", 0xB0, 100, -2},
    {48, "RPN_MSB", 0xB0, 101, -2},          {49, "PolyModeOff", 0xB0, 126, -2},
    {50, "ProgramChange", 0xC0, -2, -99},    {51, "ChannelPressure", 0xD0, -2, -99},
    {101, "DamperPedal", 0xB0, 64, -2},      {102, "Portamento", 0xB0, 65, -2},
    {103, "Sustenuto", 0xB0, 66, -2},        {104, "SoftPedal", 0xB0, 67, -2},
    {105, "LocalControl", 0xB0, 122, -2},    {201, "AllSoundsOff", 0xB0, 120, -2},
    {202, "ResetController", 0xB0, 121, -2}, {203, "AllNotesOff", 0xB0, 123, -2},
    {204, "OmniModeOff", 0xB0, 124, -2},     {205, "OmniModeOn", 0xB0, 125, -2},
    {206, "PolyModeOn", 0xB0, 127, -2},      {303, "PitchBendChange", 0xE0, -3, -3},
    {401, "SysEx", 0xF0, -4, -4},
};

TEST(KxStaffMidiStatus, TableRowsAndTheirLookups) {
    const auto& table = KxStaff::midiStatusTable();
    ASSERT_EQ(kExpectedRows.size(), 53u);
    // The sizes must match before the loop, which uses one index for both tables.
    ASSERT_EQ(table.size(), kExpectedRows.size());
    std::set<int> kinds;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& want = kExpectedRows[i];
        const KxMidiStsInfo& row = table[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + want.name);
        EXPECT_EQ(row.kind(), want.kind);
        EXPECT_EQ(row.status(), want.status);
        EXPECT_EQ(row.data1(), want.data1);
        EXPECT_EQ(row.data2(), want.data2);
        EXPECT_EQ(KxStaff::createKindString(want.kind), want.name);
        // The number answered is the position in the table, not the kind; the kinds have gaps, so
        // the two drift apart.
        EXPECT_EQ(KxStaff::getMidiStsInfoNo(want.kind), int(i));
        // The address is compared, because the lookup must point into the shared table and not at
        // an equal row elsewhere.
        EXPECT_EQ(KxStaff::getMidiStsInfo(want.kind), &row);
        // A wire message finds its own row, whatever its channel was.
        const int ctrl = want.status == 0xB0 ? want.data1 : 0x55;
        // The OR sets the lowest channel bits and the mask clears them again: 0xB0 becomes 0xBF
        // and then 0xB0, which is the form the search expects.
        EXPECT_EQ(KxStaff::searchMidiStsInfoBy(std::uint8_t((want.status | 0x0F) & 0xF0), std::uint8_t(ctrl)), &row);
        kinds.insert(want.kind);
    }

    // Every other number names no row and reads as "Note", apart from the
    // three kinds below 6 that carry their own names.
    for (int kind = -10; kind <= 450; ++kind) {
        if (kinds.count(kind)) continue;
        SCOPED_TRACE(kind);
        EXPECT_EQ(KxStaff::getMidiStsInfo(kind), nullptr);
        EXPECT_EQ(KxStaff::getMidiStsInfoNo(kind), -1);
        if (kind < 2 || kind > 4) {
            EXPECT_EQ(KxStaff::createKindString(kind), "Note");
        }
    }
    EXPECT_EQ(KxStaff::createKindString(999), "Note");
}

TEST(KxStaffMidiStatus, LookupExamples) {
    EXPECT_EQ(KxStaff::getMidiStsInfoNo(6), 0);
    // Kinds 6 to 34 fill positions 0 to 28 and kind 41 follows at 29, which puts kind 50 at 38.
    EXPECT_EQ(KxStaff::getMidiStsInfoNo(50), 38);
    EXPECT_EQ(KxStaff::getMidiStsInfoNo(401), 52);
    // Kinds 3 and 4 have names but no row, so a name from createKindString does not prove that a
    // row exists.
    EXPECT_EQ(KxStaff::getMidiStsInfoNo(3), -1);
    EXPECT_EQ(KxStaff::getMidiStsInfoNo(4), -1);

    EXPECT_EQ(KxStaff::createKindString(2), "Dynamics");
    EXPECT_EQ(KxStaff::createKindString(3), "ProgramChange");
    // Kinds 3 and 50 share this name, so a kind cannot be recovered from its name alone.
    EXPECT_EQ(KxStaff::createKindString(50), "ProgramChange");
    EXPECT_EQ(KxStaff::createKindString(4), "BPMChange");
    for (int kind : {0, 1, 5, 35}) EXPECT_EQ(KxStaff::createKindString(kind), "Note") << kind;

    EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0xB0, 7)->kind(), 13);
    // Controller 3 has no row, and the search answers null instead of a neighbour.
    EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0xB0, 3), nullptr);
    EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0xB0, 126)->kind(), 49);
    EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0xB0, 127)->kind(), 206);
    // A program change carries its program number in this byte, so its value must not affect which
    // row is found.
    for (int ctrl : {0, 7, 127}) EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0xC0, std::uint8_t(ctrl))->kind(), 50);
    // Note on and note off have no row in this table.
    EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0x90, 60), nullptr);
    EXPECT_EQ(KxStaff::searchMidiStsInfoBy(0x80, 60), nullptr);
}

TEST(KxStaffMidiStatus, MessageShapes) {
    std::set<int> controllers;
    for (const auto& row : KxStaff::midiStatusTable()) {
        SCOPED_TRACE(row.kind());
        // The low four bits are where a channel message keeps its channel, so the table leaves
        // them clear.
        EXPECT_EQ(row.status() & 0x0F, 0);
        EXPECT_EQ(row.data1() == KxMidiStsInfo::kNoteNumber, row.kind() == 6);
        const bool twoBytes = row.data2() == KxMidiStsInfo::kNone;
        EXPECT_EQ(twoBytes, row.kind() == 50 || row.kind() == 51);
        if (row.status() == 0xB0) {
            // insert reports false for a controller already seen. Two rows with the same
            // controller would leave the search by status and controller without a single answer.
            EXPECT_TRUE(controllers.insert(row.data1()).second) << "controller " << row.data1() << " twice";
            EXPECT_GE(row.data1(), 0);
            EXPECT_LE(row.data1(), 127);
        }
    }
}

TEST(KxStaffMidiStatus, KindNamesTravelAsOwnMimeTypes) {
    for (int kind : {0, 3, 13, 401}) {
        const std::string& name = KxStaff::createKindString(kind);
        const std::string mime = KxStaff::mimeTypeForKindName(name);
        // rfind with start position 0 can match only at the beginning, so this is a test for the
        // prefix.
        EXPECT_EQ(mime.rfind("application/x-verdanto-", 0), 0u) << mime;
        // The type has to turn back into the exact kind name, including the brackets of a name
        // such as "MainVolume(M)".
        EXPECT_EQ(vd::Pasteboard::typeForMimeType(mime), name);
    }
    // The two names differ in one letter inside the brackets; if that part were dropped, both
    // would share one type.
    EXPECT_NE(KxStaff::mimeTypeForKindName("BankSelect(M)"), KxStaff::mimeTypeForKindName("BankSelect(L)"));
}

TEST(KxStaffRanges, LookupByName) {
    const auto& ranges = KxStaff::noteRanges();
    ASSERT_EQ(ranges.size(), 24u);
    EXPECT_EQ(ranges.front()->rangeName(), "None");
    EXPECT_EQ(ranges.back()->rangeName(), "Voice:Bass");

    auto flute = KxStaff::noteRangeByName("Flute");
    ASSERT_TRUE(flute);
    EXPECT_EQ(flute->top(), 89);
    EXPECT_EQ(flute->bottom(), 60);
    EXPECT_EQ(flute, ranges[1]);  // the shared entry, not a copy

    auto none = KxStaff::noteRangeByName("None");
    EXPECT_EQ(none, ranges[0]);
    EXPECT_EQ(none->top(), 0);
    EXPECT_EQ(none->bottom(), 0);

    auto violin = KxStaff::noteRangeByName("Violin");
    ASSERT_TRUE(violin);
    EXPECT_EQ(violin->top(), 100);
    EXPECT_EQ(violin->bottom(), 55);
    ASSERT_TRUE(KxStaff::noteRangeByName("Bb Clarinet"));

    // Names match exactly: case counts, a trailing or missing blank counts, and "Voice: Bass" is
    // not "Voice:Bass".
    for (const char* miss : {"flute", "FLUTE", "Bb Clarinet ", "BbClarinet", "", "Voice: Bass"})
        EXPECT_EQ(KxStaff::noteRangeByName(miss), nullptr) << "'" << miss << "'";

    for (const auto& r : ranges) {
        // A name leads to one entry, so two entries with the same name could not both pass this
        // comparison.
        EXPECT_EQ(KxStaff::noteRangeByName(r->rangeName()), r) << r->rangeName();
        EXPECT_GE(r->top(), r->bottom()) << r->rangeName();
    }
}

TEST(KxStaffRanges, NoteSpanOfStaffType) {
    struct Case {
        int staffType;
        vd::Range span;
    };
    // A span is a first note and a count, not a first and last note: {24, 80} covers 24 to 103,
    // {50, 54} covers 50 to 103 and {24, 41} covers 24 to 64. Other staff types get an empty span.
    for (const Case& c : std::vector<Case>{{1, {24, 80}}, {2, {50, 54}}, {3, {24, 41}}, {0, {0, 0}}, {4, {0, 0}}, {-1, {0, 0}}}) {
        const vd::Range r = KxStaff::notesRangeOfStaffType(c.staffType);
        EXPECT_EQ(r.location, c.span.location) << c.staffType;
        EXPECT_EQ(r.length, c.span.length) << c.staffType;
    }
}

}  // namespace
