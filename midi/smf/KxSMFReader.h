#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "midi/smf/KxSMFFile.h"

// Reads the bytes of a Standard MIDI File from anywhere into a KxSMFFile.
//
// Every length is checked against the end of its chunk or of the file in
// 64-bit arithmetic; variable-length quantities have at most four bytes.
// Tolerant where the standard allows: a longer header and chunks of unknown
// type are skipped, running status continues across meta and SysEx events
// (they neither set nor clear it), an F7 escape is an event like any other,
// events after the end of track are still read. Bad data inside a track
// (an undefined status byte, a data byte with no status, a data byte with
// bit 7 set, an event running past the chunk, a five-byte quantity) ends
// that track's reading with a warning; what was read before stays. A file
// whose outline cannot be read gives no result and an error message.
//
// Times: with a division of ticks per quarter note each delta is rescaled
// by itself, trunc(delta x 960 / division + 0.5). With an SMPTE division the
// deltas count real time; it is placed on the 960-per-quarter grid through
// the file's tempo changes (500000 microseconds per quarter until the first).
class KxSMFReader {
public:
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    static std::optional<KxSMFFile> read(std::span<const std::uint8_t> bytes, std::string* error);
};
