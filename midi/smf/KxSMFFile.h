#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A Standard MIDI File as read: the header's numbers and every track chunk's
// events in file order, with absolute times rescaled to 960 ticks per
// quarter note. Event data stays in the file's bytes, which the file keeps.
//
// A file lets go of its tables for the next read to fill: pages new to the
// process cost more to fault in than a hundred events take to read, so a
// read takes what an earlier file freed before asking the system for more.
class KxSMFFile {
public:
    struct Event {
        std::int64_t tick = 0;     // 960 per quarter note
        std::int64_t rawTick = 0;  // sum of the file's own deltas
        std::uint32_t offset = 0;  // where the event's data lies in bytes()
        std::uint32_t length = 0;
        // 80-EF with the channel; F0 SysEx (data: body without a closing F7);
        // F7 escape (data: the bytes as they stand); FF meta (data: the meta data).
        std::uint8_t status = 0;
        std::uint8_t metaType = 0;  // for FF only

        bool isChannelEvent() const { return status >= 0x80 && status <= 0xEF; }
        bool isMeta(std::uint8_t type) const { return status == 0xFF && metaType == type; }
        int channel() const { return status & 0x0F; }
        std::uint8_t kind() const { return status & 0xF0; }  // for channel events
    };

    struct Track {
        std::span<Event> events;  // this track's part of allEvents
        // Where its (last) end-of-track event stands, which a writer may
        // place after the last event to end the song on a bar line; -1
        // without one.
        std::int64_t endTick = -1;
        std::int64_t endRawTick = -1;
    };

    static constexpr std::uint8_t kMetaText = 0x01;
    static constexpr std::uint8_t kMetaTrackName = 0x03;
    static constexpr std::uint8_t kMetaTempo = 0x51;
    static constexpr std::uint8_t kMetaTimeSignature = 0x58;
    static constexpr std::uint8_t kMetaKeySignature = 0x59;

    KxSMFFile() = default;
    ~KxSMFFile();
    // The tracks' spans point into allEvents, whose storage a move carries along.
    KxSMFFile(KxSMFFile&&) noexcept = default;
    KxSMFFile& operator=(KxSMFFile&&) noexcept = default;
    KxSMFFile(const KxSMFFile&) = delete;
    KxSMFFile& operator=(const KxSMFFile&) = delete;

    // Storage that an earlier file let go of, emptied, for a read to fill
    // (or empty vectors when none is kept).
    static void takeSpareStorage(std::vector<Event>& events, std::vector<std::uint8_t>& bytes);

    int format = 0;
    int announcedTracks = 0;
    std::uint16_t division = 0;  // as in the header, SMPTE bit included
    std::vector<Track> tracks;
    // Tracks cut short at bad data: what was read before it stays, and this
    // says where and why.
    std::vector<std::string> warnings;
    std::vector<std::uint8_t> bytes;
    // Every track's events, one track after the other.
    std::vector<Event> allEvents;

    bool isSmpte() const { return (division & 0x8000) != 0; }
    std::span<const std::uint8_t> data(const Event& e) const {
        return std::span<const std::uint8_t>(bytes).subspan(e.offset, e.length);
    }
    // Data byte i of the event, 0 when it has none there.
    std::uint8_t dataByte(const Event& e, std::uint32_t i) const { return i < e.length ? bytes[e.offset + i] : 0; }
};
