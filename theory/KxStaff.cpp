/*
 * Builds the shared music tables from constant rows and answers every look-up from them. tables()
 * runs the four create functions inside a function-local static, so the first look-up builds
 * everything and later ones only read. Keys and kind names are found in sorted maps, while status
 * rows and ranges are scanned from the front, so the first match wins. Many results are pointers
 * or references into these tables, which is why nothing may change them once they are built.
 */
#include "theory/KxStaff.h"

#include <array>
#include <functional>
#include <map>

#include "platform/Pasteboard.h"

namespace {

// The transparent std::less<> lets find() take a string_view without building a std::string first.
template <class V>
using NameMap = std::map<std::string, V, std::less<>>;

// The signatures of one mode. All three maps are filled together and hold the same 15 keys.
struct KeyTable {
    NameMap<KxStaff::StringList> accidentals;
    NameMap<KxStaff::StringList> octaves;
    NameMap<int> counts;
};

// One MIDI message kind. In 0xB0 rows data1 is the controller number that searchMidiStsInfoBy
// compares; in the other rows it is one of the markers below.
struct StatusRow {
    int kind;
    const char* name;
    int status;
    int data1;
    int data2;
};

// Short aliases that keep the rows below narrow.
constexpr int N = KxMidiStsInfo::kNoteNumber;
constexpr int V = KxMidiStsInfo::kValue;
constexpr int V14 = KxMidiStsInfo::kValue14;
constexpr int SX = KxMidiStsInfo::kSysEx;
constexpr int NO = KxMidiStsInfo::kNone;

// Kinds are stored with every container, so these numbers are part of the
// document format.
constexpr std::array<StatusRow, 53> kStatusRows{{
    {6, "KeyPressure", 0xA0, N, V},
    {7, "BankSelect(M)", 0xB0, 0, V},
    {8, "ModulationW(M)", 0xB0, 1, V},
    {9, "BreathControl(M)", 0xB0, 2, V},
    {10, "FootController(M)", 0xB0, 4, V},
    {11, "PortamentoTime(M)", 0xB0, 5, V},
    {12, "DataEntry(M)", 0xB0, 6, V},
    {13, "MainVolume(M)", 0xB0, 7, V},
    {14, "Balance(M)", 0xB0, 8, V},
    {15, "Pan(M)", 0xB0, 10, V},
    {16, "Expression(M)", 0xB0, 11, V},
    {17, "Controller1(M)", 0xB0, 16, V},
    {18, "Controller2(M)", 0xB0, 17, V},
    {19, "Controller3(M)", 0xB0, 18, V},
    {20, "Controller4(M)", 0xB0, 19, V},
    {21, "BankSelect(L)", 0xB0, 32, V},
    {22, "ModulationW(L)", 0xB0, 33, V},
    {23, "BreathControl(L)", 0xB0, 34, V},
    {24, "FootController(L)", 0xB0, 36, V},
    {25, "PortamentoTime(L)", 0xB0, 37, V},
    {26, "DataEntry(L)", 0xB0, 38, V},
    {27, "MainVolume(L)", 0xB0, 39, V},
    {28, "Balance(L)", 0xB0, 40, V},
    {29, "Pan(L)", 0xB0, 42, V},
    {30, "Expression(L)", 0xB0, 43, V},
    {31, "Controller1(L)", 0xB0, 48, V},
    {32, "Controller2(L)", 0xB0, 49, V},
    {33, "Controller3(L)", 0xB0, 50, V},
    {34, "Controller4(L)", 0xB0, 51, V},
    {41, "UniversalEffect1", 0xB0, 91, V},
    {42, "UniversalEffect2", 0xB0, 92, V},
    {43, "UniversalEffect3", 0xB0, 93, V},
    {44, "UniversalEffect4", 0xB0, 94, V},
    {45, "NRPN_LSB", 0xB0, 98, V},
    {46, "NRPN_MSB", 0xB0, 99, V},
    {47, "RPN_LSB", 0xB0, 100, V},
    {48, "RPN_MSB", 0xB0, 101, V},
    {49, "PolyModeOff", 0xB0, 126, V},
    {50, "ProgramChange", 0xC0, V, NO},
    {51, "ChannelPressure", 0xD0, V, NO},
    {101, "DamperPedal", 0xB0, 64, V},
    {102, "Portamento", 0xB0, 65, V},
    {103, "Sustenuto", 0xB0, 66, V},
    {104, "SoftPedal", 0xB0, 67, V},
    {105, "LocalControl", 0xB0, 122, V},
    {201, "AllSoundsOff", 0xB0, 120, V},
    {202, "ResetController", 0xB0, 121, V},
    {203, "AllNotesOff", 0xB0, 123, V},
    {204, "OmniModeOff", 0xB0, 124, V},
    {205, "OmniModeOn", 0xB0, 125, V},
    {206, "PolyModeOn", 0xB0, 127, V},
    {303, "PitchBendChange", 0xE0, V14, V14},
    {401, "SysEx", 0xF0, SX, SX},
}};

// Notes 27..87 of the percussion map; the others are named by their number.
constexpr int kFirstNamedDrum = 27;
// Entry i names note 27 + i: "KickDrum1" at place 9 is note 36, and the last entry, place 60, is
// note 87. Adding or dropping a name in the middle would shift every later drum.
constexpr std::array<const char*, 61> kDrumNames{
    "HighQ",        "Slap",         "ScratchPush",  "ScratchPull",  "Sticks",       "SquareClick",
    "MetronClick",  "MetronBell",   "KickDrum2",    "KickDrum1",    "SideStick",    "Aco.Snare",
    "HandClap",     "Elec.Snare",   "LowTom2",      "ClosedHi-hat", "LowTom1",      "PedalHi-hat",
    "MidTom2",      "OpenHi-hat",   "MidTom1",      "HighTom2",     "CrashCymbal1", "HighTom1",
    "RideCymbal1",  "ChinaCymbal",  "RideBell",     "Tambourine",   "SplashCymbal", "Cowbell",
    "CrashCymbal2", "Vibra-slap",   "RideCymbal2",  "HighBongo",    "Low Bongo",    "MuteHiConga",
    "OpenHiConga",  "LowConga",     "HighTimbale",  "Low Timbale",  "HighAgogo",    "Low Agogo",
    "Cabasa",       "Maracas",      "ShortWhistle", "Long Whistle", "ShortGuiro",   "Long Guiro",
    "Claves",       "Hi WoodBlock", "LowWoodBlock", "MuteCuica",    "OpenCuica",    "MuteTriangle",
    "OpenTriangle", "Shaker",       "JingleBell",   "BellTree",     "Castanets",    "MuteSurdo",
    "OpenSurdo",
};

// Note numbers in the order the new drum map lists them. Each is used as an index into the
// 128-entry percussion map, so it must stay within 0..127. Notes 0 and 127 have no drum name and
// appear as "0" and "127".
constexpr std::array<int, 19> kDefaultDrums{0,  36, 38, 37, 44, 42, 46, 43, 41, 47,
                                            45, 50, 48, 49, 57, 51, 59, 55, 127};

// Top comes before bottom, matching the argument order of the KxNoteRange constructor.
struct RangeRow {
    const char* name;
    int top;
    int bottom;
};

constexpr std::array<RangeRow, 24> kRanges{{
    {"None", 0, 0},
    {"Flute", 89, 60},
    {"Bb Clarinet", 89, 52},
    {"Bass Clarinet", 67, 37},
    {"SopranoSax", 88, 56},
    {"AltoSax", 81, 49},
    {"TenorSax", 76, 44},
    {"BaritoneSax", 69, 36},
    {"Bb Trumpet", 85, 52},
    {"Bb Flugelhorn", 82, 52},
    {"French horn", 77, 34},
    {"Bb Trombone", 73, 34},
    {"Tuba", 62, 28},
    {"Guitar", 81, 40},
    {"Violin", 100, 55},
    {"Viola", 93, 48},
    {"Cello", 81, 36},
    {"Bass", 62, 28},
    {"Vibraphone", 89, 53},
    {"Voice:Soprano", 84, 55},
    {"Voice:Alto", 75, 52},
    {"Voice:Tenor", 71, 45},
    {"Voice:Baritone", 67, 40},
    {"Voice:Bass", 63, 36},
}};

// A named string rather than a literal at the return, because createKindString hands out a
// reference that must outlive the call.
const std::string kNoteKindName = "Note";

}  // namespace

struct KxStaff::Tables {
    KeyTable major;
    KeyTable minor;
    StringList letters;
    std::vector<KxMidiStsInfo> statusTable;
    // Also holds kinds 2 to 4, which have no row in statusTable.
    std::map<int, std::string> kindNames;
    std::vector<std::shared_ptr<const KxPercussionInfo>> percussionMap;
    std::vector<std::shared_ptr<const KxNoteRange>> ranges;

    const KeyTable& keys(int mode) const { return mode == 0 ? major : minor; }
};

const KxStaff::Tables& KxStaff::tables() {
    // The language runs this initializer once, and other threads arriving meanwhile wait for it.
    // The create functions must therefore fill `built` directly: calling a public look-up from one
    // of them would re-enter tables() during its own initialization.
    static const Tables t = [] {
        Tables built;
        createKey(built);
        createMidiStatusTable(built);
        createGMPercussionMap(built);
        createNoteRanges(built);
        return built;
    }();
    return t;
}

// Calling this early moves the cost of building away from the first look-up.
void KxStaff::initialize() { tables(); }

// --- Key signatures

void KxStaff::createKey(Tables& t) {
    // Keys by signed count from -7 (index 0) to +7 (index 14).
    static constexpr std::array<const char*, 15> majorKeys{"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F ", "C ",
                                                           "G ", "D ", "A ", "E ", "B ", "F#", "C#"};
    // Each entry is the relative minor of the major key at the same index, so both share a
    // signature: index 7 pairs "C " with "A ", and index 8 pairs "G " with "E ".
    static constexpr std::array<const char*, 15> minorKeys{"Ab", "Eb", "Bb", "F ", "C ", "G ", "D ", "A ",
                                                           "E ", "B ", "F#", "C#", "G#", "D#", "A#"};
    // Order matters here and in the flats: a signature of n signs is the first n entries. Each
    // octave list runs parallel to its sign list.
    static constexpr std::array<const char*, 7> sharps{"F#", "C#", "G#", "D#", "A#", "E#", "B#"};
    static constexpr std::array<const char*, 7> sharpOctaves{"5", "5", "5", "5", "4", "5", "4"};
    static constexpr std::array<const char*, 7> flats{"Bb", "Eb", "Ab", "Db", "Gb", "Cb", "Fb"};
    static constexpr std::array<const char*, 7> flatOctaves{"4", "5", "4", "5", "4", "5", "4"};

    // Fills one mode's three maps from its key list, so major and minor differ only in which key
    // name goes with which count.
    auto fill = [&](KeyTable& table, const std::array<const char*, 15>& keys) {
        for (int count = -7; count <= 7; ++count) {
            const std::string key = keys[count + 7];
            StringList names, octaves;
            // "Eb" major sits at index 4, so its count is -3 and the loop takes "Bb", "Eb", "Ab"
            // with octaves "4", "5", "4". A count of 0 picks the flats too, but the loop then runs
            // zero times and both lists stay empty.
            const auto& signs = count > 0 ? sharps : flats;
            const auto& octs = count > 0 ? sharpOctaves : flatOctaves;
            for (int i = 0; i < (count > 0 ? count : -count); ++i) {
                names.emplace_back(signs[i]);
                octaves.emplace_back(octs[i]);
            }
            table.accidentals[key] = std::move(names);
            table.octaves[key] = std::move(octaves);
            table.counts[key] = count;
        }
    };
    fill(t.major, majorKeys);
    fill(t.minor, minorKeys);
    t.letters = {"C", "D", "E", "F", "G", "A", "B"};
}

const KxStaff::StringList* KxStaff::keyMap(std::string_view key, int mode) {
    const auto& m = tables().keys(mode).accidentals;
    auto it = m.find(key);
    // The address stays valid after the call, since the map lives in the static tables and is
    // never modified again.
    return it == m.end() ? nullptr : &it->second;
}

const KxStaff::StringList* KxStaff::keyOct(std::string_view key, int mode) {
    const auto& m = tables().keys(mode).octaves;
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

std::optional<int> KxStaff::noOfAccidentalIn(std::string_view key, int mode) {
    const auto& m = tables().keys(mode).counts;
    auto it = m.find(key);
    // An unknown key must not answer 0, which is the real count of "C " major and "A " minor.
    if (it == m.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> KxStaff::keyFromAccidental(int count, int mode) {
    // Each count occurs once per mode, so the map's alphabetical order cannot affect the result:
    // count 2 gives "D " in major and "B " in minor.
    for (const auto& [key, n] : tables().keys(mode).counts)
        if (n == count) return key;
    return std::nullopt;
}

const KxStaff::StringList& KxStaff::convertTable() { return tables().letters; }

// --- Content kinds and the MIDI status table

void KxStaff::createMidiStatusTable(Tables& t) {
    // These go in first, and emplace below never replaces an entry, so a status row using kind 2,
    // 3 or 4 would not change these names.
    t.kindNames = {{2, "Dynamics"}, {3, "ProgramChange"}, {4, "BPMChange"}};
    t.statusTable.reserve(kStatusRows.size());
    for (const auto& row : kStatusRows) {
        // Rows keep the order of kStatusRows, which makes the index from getMidiStsInfoNo valid
        // for both tables.
        t.statusTable.emplace_back(row.kind, row.status, row.data1, row.data2);
        t.kindNames.emplace(row.kind, row.name);
    }
}

const std::string& KxStaff::createKindString(int kind) {
    const auto& names = tables().kindNames;
    auto it = names.find(kind);
    // Gaps in the numbering, such as 5 or 35, also end up here as "Note".
    return it == names.end() ? kNoteKindName : it->second;
}

std::string KxStaff::mimeTypeForKindName(const std::string& kindName) {
    return vd::Pasteboard::mimeTypeForType(kindName);
}

const std::vector<KxMidiStsInfo>& KxStaff::midiStatusTable() { return tables().statusTable; }

int KxStaff::getMidiStsInfoNo(int kind) {
    const auto& rows = tables().statusTable;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind() == kind) return static_cast<int>(i);
    return -1;
}

const KxMidiStsInfo* KxStaff::getMidiStsInfo(int kind) {
    const int index = getMidiStsInfoNo(kind);
    // Points into a vector that no longer grows after the build, so the address stays good.
    return index < 0 ? nullptr : &tables().statusTable[static_cast<std::size_t>(index)];
}

const KxMidiStsInfo* KxStaff::searchMidiStsInfoBy(std::uint8_t sts, std::uint8_t ctrl) {
    for (const auto& row : tables().statusTable) {
        if (row.status() != sts) continue;
        // Only control changes share one status among many rows. 0xB0 with 7 finds "MainVolume(M)"
        // and 0xB0 with 3 finds nothing, while 0xC0 matches "ProgramChange" whatever ctrl is.
        if (sts == 0xB0 && row.data1() != ctrl) continue;
        return &row;
    }
    return nullptr;
}

// --- Percussion map, drum sets and instrument ranges

void KxStaff::createGMPercussionMap(Tables& t) {
    t.percussionMap.reserve(128);
    for (int note = 0; note < 128; ++note) {
        // Note 36 gives 9, "KickDrum1". Note 26 gives -1 and note 88 gives 61, both outside the 61
        // names, so they are called "26" and "88".
        const int named = note - kFirstNamedDrum;
        std::string name = named >= 0 && named < int(kDrumNames.size()) ? kDrumNames[named] : std::to_string(note);
        // Pushed in rising order from 0, so an entry's index equals its note number;
        // defalutDrumSet relies on this.
        t.percussionMap.push_back(std::make_shared<const KxPercussionInfo>(note, std::move(name)));
    }
}

const std::vector<std::shared_ptr<const KxPercussionInfo>>& KxStaff::GMPercussionMap() {
    return tables().percussionMap;
}

KxStaff::DrumMap KxStaff::defalutDrumSet() {
    const auto& map = tables().percussionMap;
    DrumMap drums;
    drums.reserve(kDefaultDrums.size());
    // The map entries are const and shared by all callers, so each drum is copied; renaming or
    // moving one then leaves the map and other drum sets alone.
    for (int note : kDefaultDrums) drums.push_back(map[note]->copy());
    return drums;
}

void KxStaff::createNoteRanges(Tables& t) {
    t.ranges.reserve(kRanges.size());
    for (const auto& r : kRanges) t.ranges.push_back(std::make_shared<const KxNoteRange>(r.name, r.top, r.bottom));
}

const std::vector<std::shared_ptr<const KxNoteRange>>& KxStaff::noteRanges() { return tables().ranges; }

std::shared_ptr<const KxNoteRange> KxStaff::noteRangeByName(std::string_view name) {
    // The comparison is exact, case and spaces included. The result shares ownership of the
    // table's own entry and is const, so callers cannot alter the range for others.
    for (const auto& range : tables().ranges)
        if (range->rangeName() == name) return range;
    return nullptr;
}

vd::Range KxStaff::notesRangeOfStaffType(int staffType) {
    switch (staffType) {
        // The second number is a length, not an end: 24 with 80 notes reaches 103, 50 with 54 also
        // reaches 103, and 24 with 41 reaches 64.
        case 1: return {24, 80};
        case 2: return {50, 54};
        case 3: return {24, 41};
        default: return {};
    }
}
