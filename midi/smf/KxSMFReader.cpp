/*
 * Parses a MIDI file in one pass over its chunks, with a second pass over the events when the
 * division is SMPTE. read checks the header, then gives each track chunk to its own TrackParser,
 * which appends to one event table shared by all tracks. Events hold offsets into the file's own
 * copy of the bytes rather than copies of their data. The tracks get their views of the table only
 * after the last chunk is parsed, and SMPTE times are placed after that, since they need the tempo
 * changes of all tracks. Trouble in the header or chunk layout fails the read, while trouble
 * inside a track becomes a warning.
 */
#include "midi/smf/KxSMFReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Reads without a bounds check: the caller must know that four bytes exist at p. read makes sure
// of this through its minimum size and its test for a whole chunk head.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t p) {
    return (std::uint32_t(b[p]) << 24) | (std::uint32_t(b[p + 1]) << 16) | (std::uint32_t(b[p + 2]) << 8) | b[p + 3];
}
std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t p) {
    return static_cast<std::uint16_t>((b[p] << 8) | b[p + 1]);
}

// Both values travel as long long, so the format must use ll conversions such as %lld. A format
// with one conversion ignores b. Text beyond 199 characters is cut.
std::string format(const char* fmt, long long a, long long b = 0) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

// Far beyond any song; keeps sums of hostile deltas from overflowing.
constexpr std::int64_t kTickLimit = std::int64_t(1) << 60;

// Parses one track body, with begin and end as offsets into the whole file. It keeps a reference
// to the bytes, which must outlive it and stay unchanged. The read position stays at or below
// _end, so _end - _pos cannot wrap in the length checks.
class TrackParser {
public:
    TrackParser(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, int division)
        : _b(bytes), _pos(begin), _end(end), _division(division) {}

    // Appends the whole body's events to events; the text says why it stopped early.
    std::string parse(std::vector<KxSMFFile::Event>& events) {
        // 0 stands for no running status yet; a real status byte has bit 7 set.
        std::uint8_t running = 0;
        std::int64_t raw = 0, tick = 0;
        while (_pos < _end) {
            const std::size_t eventStart = _pos;
            std::uint32_t delta;
            if (!readVarLength(delta)) return _why;
            // The sum cannot overflow: the old value is at most 2^60 and a delta is below 2^28.
            raw = std::min(raw + delta, kTickLimit);
            if (_division > 0) {
                // Each delta is rounded by itself, the delta first taken to
                // single precision. Runs of equal deltas (0 in a chord, a
                // steady beat) reuse the last step.
                if (delta != _lastDelta) {
                    // With division 384 a delta of 1 scales to 2.5 and becomes 3. Two such deltas
                    // in a row therefore reach tick 6, not 5, because the rounding is done per
                    // delta and not on the sum.
                    const double scaled = static_cast<double>(static_cast<float>(delta)) * 960.0 / _division;
                    // The starting pair of 0 and 0 is already correct, since a delta of 0 rescales
                    // to 0.
                    _lastDelta = delta;
                    _lastStep = static_cast<std::int64_t>(std::trunc(scaled + 0.5));
                }
                // With a division of 0, as passed for SMPTE files, tick stays 0 here and only
                // rawTick advances; placeSmpteTimes fills in the ticks later.
                tick = std::min(tick + _lastStep, kTickLimit);
            }
            if (_pos >= _end) return stop("a delta time without an event", eventStart);

            KxSMFFile::Event e;
            e.tick = tick;
            e.rawTick = raw;
            std::uint8_t status = _b[_pos];
            if (status & 0x80) {
                // Step over the status only when it is really in the file; under running status
                // the byte at _pos is already the first data byte.
                ++_pos;
            } else if (running != 0) {
                status = running;  // the data byte stays for the event
            } else {
                return stop("a data byte before any status byte", _pos);
            }
            e.status = status;

            if (status == 0xFF) {
                if (_pos >= _end) return stop("a meta event without its type", eventStart);
                e.metaType = _b[_pos++];
                if (!readData(e)) return _why;
                // The end of track is not stored as an event, only its times are kept. The loop
                // goes on after it, and a later end-of-track event replaces the times of an
                // earlier one.
                if (e.metaType != 0x2F) {
                    events.push_back(e);
                } else {
                    _endTick = tick;
                    _endRawTick = raw;
                }
            } else if (status == 0xF0 || status == 0xF7) {
                if (!readData(e)) return _why;
                // The closing F7 is left out of the event's data, although _pos has already moved
                // past it. A SysEx without one keeps its full length, and an F7 event is left as
                // it is.
                if (status == 0xF0 && e.length > 0 && _b[e.offset + e.length - 1] == 0xF7) --e.length;
                events.push_back(e);
            } else if (status >= 0x80 && status <= 0xEF) {
                running = status;
                // The mask drops bit 4, so C0-CF and D0-DF match together: D5 & E0 is C0.
                const std::size_t n = (status & 0xE0) == 0xC0 ? 1 : 2;  // C0-DF carry one data byte
                if (n > _end - _pos) return stop("a channel event cut off by the end of the track", eventStart);
                for (std::size_t i = 0; i < n; ++i)
                    if (_b[_pos + i] & 0x80) return stop("a data byte with bit 7 set", _pos + i);
                // An offset fits in 32 bits because read refuses files above kMaxFileBytes, 64
                // MiB.
                e.offset = static_cast<std::uint32_t>(_pos);
                e.length = static_cast<std::uint32_t>(n);
                _pos += n;
                events.push_back(e);
            } else {
                return stop(format("the undefined status byte %02llX", status).c_str(), eventStart);
            }
        }
        return {};
    }

    // The end-of-track event's times; -1 when the body had none.
    std::int64_t endTick() const { return _endTick; }
    std::int64_t endRawTick() const { return _endRawTick; }

private:
    // Keeps the reason in _why, so that the helpers can return a plain false and parse can pass
    // the text on. The position is an offset in the whole file, not in the track.
    std::string stop(const char* what, std::size_t at) {
        _why = std::string(what) + format(" at byte %lld", static_cast<long long>(at));
        return _why;
    }

    // Collects seven bits per byte, high group first: 81 48 gives 1 * 128 + 72 = 200. On false the
    // reason is in _why and value must not be used.
    bool readVarLength(std::uint32_t& value) {
        const std::size_t start = _pos;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (_pos >= _end) {
                stop("a variable-length number cut off by the end of the track", start);
                return false;
            }
            const std::uint8_t byte = _b[_pos++];
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80)) return true;
        }
        stop("a variable-length number longer than four bytes", start);
        return false;
    }

    // A length, then that many bytes, all inside the track.
    bool readData(KxSMFFile::Event& e) {
        const std::size_t start = _pos;
        std::uint32_t length;
        if (!readVarLength(length)) return false;
        if (length > _end - _pos) {
            stop("an event longer than the rest of its track", start);
            return false;
        }
        e.offset = static_cast<std::uint32_t>(_pos);
        e.length = length;
        _pos += length;
        return true;
    }

    const std::vector<std::uint8_t>& _b;
    std::size_t _pos;
    const std::size_t _end;
    const int _division;
    std::uint32_t _lastDelta = 0;
    std::int64_t _lastStep = 0;  // the rescaled _lastDelta
    // -1 cannot be a real time, since times start at 0 and only grow.
    std::int64_t _endTick = -1, _endRawTick = -1;
    std::string _why;
};

// SMPTE deltas count real time. Place them in quarter notes through the
// tempo changes of all tracks, themselves placed in real time.
void placeSmpteTimes(KxSMFFile& file, double ticksPerSecond) {
    // A stretch of constant tempo: its first raw tick, the quarter notes elapsed up to there, and
    // its tempo.
    struct Segment {
        std::int64_t raw;
        double quarters;
        double microsPerQuarter;
    };
    std::vector<std::pair<std::int64_t, std::uint32_t>> changes;
    for (const auto& track : file.tracks)
        for (const auto& e : track.events)
            if (e.isMeta(KxSMFFile::kMetaTempo) && e.length >= 3) {
                const std::uint32_t us = (std::uint32_t(file.dataByte(e, 0)) << 16) |
                                         (std::uint32_t(file.dataByte(e, 1)) << 8) | file.dataByte(e, 2);
                // A tempo of 0 is skipped because quartersAt divides by it.
                if (us > 0) changes.emplace_back(e.rawTick, us);
            }
    // Stable, so of several changes at one time the last in track order stays last; place then
    // picks that one.
    std::stable_sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The segment at 0 guarantees that upper_bound finds at least one entry at or before a raw
    // time, so std::prev has something to step back to.
    std::vector<Segment> segments{{0, 0.0, 500000.0}};
    auto quartersAt = [&](const Segment& s, std::int64_t raw) {
        // Raw ticks become seconds, then microseconds, then quarters. At 1000 ticks per second and
        // 500000 microseconds per quarter, raw tick 500 is half a second, one quarter, and is
        // placed at tick 960.
        return s.quarters + static_cast<double>(raw - s.raw) / ticksPerSecond * 1e6 / s.microsPerQuarter;
    };
    // Each segment starts from the quarters reached by the one before, so the changes must be
    // taken in time order.
    for (const auto& [raw, us] : changes) segments.push_back({raw, quartersAt(segments.back(), raw), double(us)});
    auto place = [&](std::int64_t raw) {
        auto it = std::upper_bound(segments.begin(), segments.end(), raw,
                                   [](std::int64_t r, const Segment& s) { return r < s.raw; });
        const double ticks = std::round(quartersAt(*std::prev(it), raw) * 960.0);
        // Clamped while still a double, because casting a value outside the integer's range is
        // undefined.
        return static_cast<std::int64_t>(std::clamp(ticks, 0.0, static_cast<double>(kTickLimit)));
    };
    for (auto& track : file.tracks) {
        for (auto& e : track.events) e.tick = place(e.rawTick);
        // A track without an end-of-track event keeps its -1.
        if (track.endRawTick >= 0) track.endTick = place(track.endRawTick);
    }
}

}  // namespace

// The error pointer may be null, and the text is set only when the read fails. Warnings about
// single tracks go into the result instead.
std::optional<KxSMFFile> KxSMFReader::read(std::span<const std::uint8_t> bytes, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<KxSMFFile> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    if (bytes.size() > kMaxFileBytes) return fail("The file is too large to be read as a Standard MIDI File.");
    // 14 bytes are the 8-byte chunk head and the 6-byte header, so the fixed reads up to byte 13
    // stay inside.
    if (bytes.size() < 14) return fail("The file is too short to be a Standard MIDI File.");
    if (std::memcmp(bytes.data(), "MThd", 4) != 0)
        return fail("The file is not a Standard MIDI File: it does not begin with an \"MThd\" header.");

    KxSMFFile file;
    KxSMFFile::takeSpareStorage(file.allEvents, file.bytes);
    file.bytes.assign(bytes.begin(), bytes.end());
    const auto& b = file.bytes;
    const std::uint64_t size = b.size();
    const std::uint32_t headerLength = be32(b, 4);
    if (headerLength < 6) return fail(format("The file's header is too short (%lld bytes).", headerLength));
    // Added in 64 bits: a header length near 2^32 would wrap in 32 and pass the test.
    if (8 + std::uint64_t(headerLength) > size) return fail("The file's header runs past the end of the file.");
    file.format = be16(b, 8);
    file.announcedTracks = be16(b, 10);
    file.division = be16(b, 12);

    int division = 0;
    double smpteTicksPerSecond = 0;
    if (file.division == 0) return fail("The file's division is 0: its times cannot be read.");
    if (file.isSmpte()) {
        // The high byte holds the negated frame rate: E7 is -25, so division E728 means 25 frames
        // of 40 ticks, 1000 ticks per second.
        const int fps = -static_cast<std::int8_t>(file.division >> 8);
        const int ticksPerFrame = file.division & 0xFF;
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
            return fail(format("The file's SMPTE frame rate (%lld) is not 24, 25, 29 or 30.", fps));
        if (ticksPerFrame == 0) return fail("The file's SMPTE division has 0 ticks per frame.");
        // 29 stands for the 29.97 rate, 30000/1001 frames per second.
        smpteTicksPerSecond = (fps == 29 ? 30000.0 / 1001.0 : fps) * ticksPerFrame;
    } else {
        division = file.division;
    }

    // Most files use running status: a note event then takes three bytes (a
    // one-byte delta and two data bytes), and reserving for four would make
    // the table regrow part-way.
    file.allEvents.reserve(b.size() / 3 + 1);
    // The table's size after each track. Positions are kept instead of views because the table can
    // still move while it grows.
    std::vector<std::size_t> trackEnds;
    std::uint64_t p = 8 + std::uint64_t(headerLength);
    // Only track chunks count towards the announced number; other chunks are stepped over, and
    // what follows the last announced track is not looked at.
    while (static_cast<int>(file.tracks.size()) < file.announcedTracks) {
        const auto found = static_cast<long long>(file.tracks.size());
        if (p + 8 > size)
            return fail(
                format("The file announces %lld track chunks but holds only %lld.", file.announcedTracks, found));
        const bool isTrack = std::memcmp(b.data() + p, "MTrk", 4) == 0;
        const std::uint64_t length = be32(b, static_cast<std::size_t>(p + 4));
        const std::uint64_t body = p + 8;
        if (body + length > size) {
            if (isTrack) return fail(format("Track chunk %lld runs past the end of the file.", found + 1));
            return fail(
                format("The file announces %lld track chunks but holds only %lld.", file.announcedTracks, found));
        }
        if (isTrack) {
            file.tracks.emplace_back();
            TrackParser parser(b, static_cast<std::size_t>(body), static_cast<std::size_t>(body + length), division);
            std::string why = parser.parse(file.allEvents);
            // Recorded even when parsing stopped early, so the list stays in step with file.tracks
            // and the events read so far belong to the right track.
            trackEnds.push_back(file.allEvents.size());
            file.tracks.back().endTick = parser.endTick();
            file.tracks.back().endRawTick = parser.endRawTick();
            if (!why.empty())
                file.warnings.push_back(format("Track %lld: ", found + 1) + why +
                                        "; the rest of the track is skipped.");
        }
        p = body + length;
    }
    // The table has its final place only now.
    std::size_t begin = 0;
    // With ends 5 and 12, track 0 gets events 0-4 and track 1 gets events 5-11.
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        file.tracks[t].events = std::span(file.allEvents).subspan(begin, trackEnds[t] - begin);
        begin = trackEnds[t];
    }
    if (file.isSmpte()) placeSmpteTimes(file, smpteTicksPerSecond);
    return file;
}
