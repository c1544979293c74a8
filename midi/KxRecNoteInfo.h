#pragma once
// One note played while recording, with host times of its note-on and
// note-off, and its place in the sentence once converted. Converting a note
// that crosses beats cuts it into one piece per beat, chained through
// linkedInfo.

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/KxRecBeatInfo.h"

class KxRecNoteInfo {
public:
    KxRecNoteInfo(std::uint8_t noteNo, std::uint8_t chno, std::uint8_t velocity, std::uint64_t on, std::uint64_t off);
    // A deep copy (continuations included), so a recording can be converted
    // again without touching the buffers it came from.
    KxRecNoteInfo(const KxRecNoteInfo& other);
    KxRecNoteInfo& operator=(const KxRecNoteInfo&) = delete;
    KxRecNoteInfo(KxRecNoteInfo&&) noexcept = default;
    KxRecNoteInfo& operator=(KxRecNoteInfo&&) noexcept = default;

    // Fills bar, beat, position and duration from the beat stamps and the
    // ticks of one beat; without the expert flag, quantises and cuts the note
    // at beat boundaries.
    void convertToTick(const std::vector<KxRecBeatInfo>& beats, int beatDuration, bool isExpert);

    std::uint8_t noteNo() const { return _noteNo; }
    std::uint8_t chno() const { return _chno; }
    std::uint8_t velocity() const { return _velocity; }
    std::uint64_t onTimeStamp() const { return _onTimeStamp; }
    std::uint64_t offTimeStamp() const { return _offTimeStamp; }
    int bar() const { return _bar; }
    int beat() const { return _beat; }
    int position() const { return _position; }
    int noteDuration() const { return _duration; }
    const KxRecNoteInfo* linkedInfo() const { return _linkedInfo.get(); }
    // This piece's duration plus that of every continuation.
    int totalDuration() const;

private:
    std::uint8_t _noteNo;
    std::uint8_t _chno;
    std::uint8_t _velocity;
    std::uint64_t _onTimeStamp;
    std::uint64_t _offTimeStamp;
    std::int32_t _bar = 0;
    std::int32_t _beat = 0;
    std::int32_t _position = 0;
    std::int32_t _duration = 0;
    std::unique_ptr<KxRecNoteInfo> _linkedInfo;
};
