#pragma once
#include <array>
#include <cstdint>

// Note pairing of one track being read: the open note-on of each key (an
// event index, or kNone) and, per key, how often its entry was set or
// cleared, which tells the track which range it plays.
class KxNoteOnManager {
public:
    static constexpr std::int64_t kNone = -1;

    KxNoteOnManager() {
        _noteInfos.fill(kNone);
        _notesCountTbl.fill(0);
    }

    std::int64_t onNoteInfo(int key) const { return validKey(key) ? _noteInfos[key] : kNone; }
    // Stores info (kNone clears) and raises the key's counter.
    void setOnNoteInfo(std::int64_t info, int key) {
        if (!validKey(key)) return;
        _noteInfos[key] = info;
        if (_notesCountTbl[key] < UINT16_MAX) ++_notesCountTbl[key];
    }
    std::array<std::uint16_t, 128> onNotesCounter() const { return _notesCountTbl; }

private:
    static bool validKey(int key) { return key >= 0 && key < 128; }

    std::array<std::int64_t, 128> _noteInfos;
    std::array<std::uint16_t, 128> _notesCountTbl;
};
