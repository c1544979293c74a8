#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Note pairing of one track being read: the open note-on of each channel
// and key (an event index, or kNone) and, per key, how often an entry was
// set or cleared, which tells the track which range it plays. A track that
// takes several channels pairs each note-off with the note-on of its own
// channel, so notes struck in unison on two channels both keep their length.
class KxNoteOnManager {
public:
    static constexpr std::int64_t kNone = -1;

    KxNoteOnManager() {
        _noteInfos.fill(kNone);
        _notesCountTbl.fill(0);
    }

    std::int64_t onNoteInfo(int channel, int key) const {
        return valid(channel, key) ? _noteInfos[slot(channel, key)] : kNone;
    }
    // Stores info (kNone clears) and raises the key's counter.
    void setOnNoteInfo(std::int64_t info, int channel, int key) {
        if (!valid(channel, key)) return;
        _noteInfos[slot(channel, key)] = info;
        if (_notesCountTbl[key] < UINT16_MAX) ++_notesCountTbl[key];
    }
    std::array<std::uint16_t, 128> onNotesCounter() const { return _notesCountTbl; }

private:
    static bool valid(int channel, int key) { return channel >= 0 && channel < 16 && key >= 0 && key < 128; }
    static std::size_t slot(int channel, int key) { return std::size_t(channel) * 128 + std::size_t(key); }

    std::array<std::int64_t, 16 * 128> _noteInfos;
    std::array<std::uint16_t, 128> _notesCountTbl;
};
