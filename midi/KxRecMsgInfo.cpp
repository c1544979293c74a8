/*
 * Keeps one raw MIDI message with its host time, and on conversion places it by linear
 * interpolation between the two beat stamps around that time.
 */
#include "midi/KxRecMsgInfo.h"

#include <algorithm>

KxRecMsgInfo::KxRecMsgInfo(const std::uint8_t* bytes, std::size_t size, std::uint8_t chno, std::uint64_t timeStamp)
    : _chno(chno), _timeStamp(timeStamp) {
    if (!bytes || size == 0) return;
    const std::uint8_t status = bytes[0];
    if (status == 0xF0) {
        _message[0] = 0xF0;
        const auto end = std::find(bytes + 1, bytes + size, std::uint8_t(0xF7));
        if (end != bytes + size) _sysExData = Bytes(bytes + 1, end);
    } else if (status >= 0x80 && status <= 0xEF) {
        _message[0] = status;
        if (size >= 2) _message[1] = bytes[1];
        if (size == 3) _message[2] = bytes[2];
    }
}

std::uint8_t KxRecMsgInfo::messageAtIndex(int index) const {
    return index >= 0 && index < 3 ? _message[std::size_t(index)] : 0;
}

void KxRecMsgInfo::convertToTick(const std::vector<KxRecBeatInfo>& beats, int beatDuration) {
    _bar = _beat = _position = _duration = 0;
    if (beats.empty() || beatDuration <= 0) return;
    // A message from before the first beat is pulled onto it, which also keeps the unsigned
    // subtraction below from wrapping.
    const std::uint64_t time = std::max(_timeStamp, beats.front().timeStamp());
    const std::size_t k = lastBeatAtOrBefore(beats, time);
    if (k + 1 >= beats.size()) return;
    const std::uint64_t start = beats[k].timeStamp();
    const std::uint64_t next = beats[k + 1].timeStamp();
    if (next <= start) return;
    // The stamps are subtracted as integers first, since float can't hold large host times
    // exactly. With stamps 1000 and 2000 and 480 ticks, time 1250 gives 120.
    _position = int(float(time - start) / float(next - start) * float(beatDuration));
    _bar = beats[k].bar();
    _beat = beats[k].beat();
}
