#pragma once
// One channel message or SysEx played while recording, with its host time
// and its place in the sentence once converted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "midi/KxRecBeatInfo.h"

class KxRecMsgInfo {
public:
    using Bytes = std::vector<std::uint8_t>;

    // F0 first: a SysEx whose body runs to the first F7 (none without one);
    // 80 to EF: the status and its data bytes; anything else: three zeros.
    KxRecMsgInfo(const std::uint8_t* bytes, std::size_t size, std::uint8_t chno, std::uint64_t timeStamp);

    // Fills bar, beat and position; a message at or after the last beat
    // stamp stays unconverted (bar 0).
    void convertToTick(const std::vector<KxRecBeatInfo>& beats, int beatDuration);

    // One of the three message bytes (0 for any other index).
    std::uint8_t messageAtIndex(int index) const;
    std::uint8_t chno() const { return _chno; }
    const std::optional<Bytes>& sysExData() const { return _sysExData; }
    std::uint64_t timeStamp() const { return _timeStamp; }
    int bar() const { return _bar; }
    int beat() const { return _beat; }
    int position() const { return _position; }
    int duration() const { return _duration; }

private:
    std::uint8_t _chno;
    std::array<std::uint8_t, 3> _message{};
    std::optional<Bytes> _sysExData;
    std::uint64_t _timeStamp;
    std::int32_t _bar = 0;
    std::int32_t _beat = 0;
    std::int32_t _position = 0;
    std::int32_t _duration = 0;
};
