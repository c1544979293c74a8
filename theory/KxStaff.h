#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "theory/KxMidiStsInfo.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"

// The class-level tables shared by every staff, header, piano roll and the
// MIDI code: key signatures, the letters of staff heights, the content kinds
// with the MIDI status table, the General MIDI percussion map and the
// instrument ranges. Never instantiated. The tables are built once, on first
// use from any thread, and are read-only afterwards, so the main, candidate
// and playback threads read them without locks. The images, text attributes
// and cursor that go with these tables need Qt and live in KxStaffImages.
class KxStaff {
public:
    KxStaff() = delete;

    using StringList = std::vector<std::string>;
    using DrumMap = std::vector<std::shared_ptr<KxPercussionInfo>>;

    // Builds every table; each look-up does this itself when needed.
    static void initialize();

    // --- Key signatures. A key is a two-character note name ("C ", "F#",
    // "Bb"); mode 0 is major, any other value minor. Look-ups match the name
    // exactly: "Bb" and "A#" are different keys, "C" finds nothing.

    // The signature's accidentals in written order; empty for "C " major and
    // "A " minor, null for a key that the mode does not have.
    static const StringList* keyMap(std::string_view key, int mode);
    // The octave ("4" or "5") of each accidental's place on a treble staff,
    // parallel to keyMap; null for a key that the mode does not have.
    static const StringList* keyOct(std::string_view key, int mode);
    // Sharps positive, flats negative; nothing for a key the mode lacks.
    static std::optional<int> noOfAccidentalIn(std::string_view key, int mode);
    // The key of the mode with that signed count; nothing outside -7..+7.
    static std::optional<std::string> keyFromAccidental(int count, int mode);
    // "C" to "B": entry (h - 1) mod 7 is the letter of staff height h.
    static const StringList& convertTable();

    // --- Content kinds and the MIDI status table.

    // The kind's name (menu title, undo name, pasteboard type): 2
    // "Dynamics", 3 and 50 "ProgramChange", 4 "BPMChange", 6..401 the row
    // names, and "Note" for 0, 1 and every number that is no kind.
    static const std::string& createKindString(int kind);
    // The MIME type under which notes of a kind travel on the system
    // clipboard, the kind's name being its pasteboard type.
    static std::string mimeTypeForKindName(const std::string& kindName);
    // The 53 rows in table order; a row's index is its place here.
    static const std::vector<KxMidiStsInfo>& midiStatusTable();
    // The row of a kind, or null (kinds 0 to 5 included).
    static const KxMidiStsInfo* getMidiStsInfo(int kind);
    // The index 0..52 of a kind's row, or -1.
    static int getMidiStsInfoNo(int kind);
    // The row for a message: status with its channel bits cleared, and the
    // first data byte, which only control changes (0xB0) compare. Null when
    // no row matches (note on and off never do).
    static const KxMidiStsInfo* searchMidiStsInfoBy(std::uint8_t sts, std::uint8_t ctrl);

    // --- Percussion map, drum sets and instrument ranges.

    // One entry per MIDI note number. Shared: copy an entry before putting it
    // into a drum map.
    static const std::vector<std::shared_ptr<const KxPercussionInfo>>& GMPercussionMap();
    // A new drum map of fresh copies of the default drums, owned by the caller.
    static DrumMap defalutDrumSet();
    // The 24 instrument ranges in menu order, "None" first.
    static const std::vector<std::shared_ptr<const KxNoteRange>>& noteRanges();
    // The shared range whose name equals the string exactly, or null.
    static std::shared_ptr<const KxNoteRange> noteRangeByName(std::string_view name);
    // The MIDI notes a staff type shows: 1 grand staff 24..103, 2 treble
    // 50..103, 3 bass 24..64; an empty span for any other type.
    static vd::Range notesRangeOfStaffType(int staffType);

private:
    struct Tables;
    static const Tables& tables();
    static void createKey(Tables& t);
    static void createMidiStatusTable(Tables& t);
    static void createGMPercussionMap(Tables& t);
    static void createNoteRanges(Tables& t);
};
