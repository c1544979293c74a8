/*
 * Converts a played note's on and off times to ticks within the beat it starts in. Without the
 * expert flag the conversion recurses at beat boundaries, building a chain of quantised pieces;
 * with it the note stays one unquantised piece, measured against its starting beat even when
 * longer. Each conversion first drops the earlier chain and place, so it can be repeated.
 */
#include "midi/KxRecNoteInfo.h"

#include <algorithm>

KxRecNoteInfo::KxRecNoteInfo(std::uint8_t noteNo, std::uint8_t chno, std::uint8_t velocity, std::uint64_t on,
                             std::uint64_t off)
    : _noteNo(noteNo), _chno(chno), _velocity(velocity), _onTimeStamp(on), _offTimeStamp(off) {}

KxRecNoteInfo::KxRecNoteInfo(const KxRecNoteInfo& other)
    : _noteNo(other._noteNo),
      _chno(other._chno),
      _velocity(other._velocity),
      _onTimeStamp(other._onTimeStamp),
      _offTimeStamp(other._offTimeStamp),
      _bar(other._bar),
      _beat(other._beat),
      _position(other._position),
      _duration(other._duration),
      _linkedInfo(other._linkedInfo ? std::make_unique<KxRecNoteInfo>(*other._linkedInfo) : nullptr) {}

int KxRecNoteInfo::totalDuration() const {
    int total = 0;
    for (const KxRecNoteInfo* piece = this; piece; piece = piece->_linkedInfo.get()) total += piece->_duration;
    return total;
}

void KxRecNoteInfo::convertToTick(const std::vector<KxRecBeatInfo>& beats, int beatDuration, bool isExpert) {
    _linkedInfo.reset();
    _bar = _beat = _position = _duration = 0;
    if (beats.empty() || beatDuration <= 0) return;
    const std::uint64_t t0 = beats.front().timeStamp();
    const std::uint64_t on = std::max(_onTimeStamp, t0);
    std::uint64_t off = std::max(_offTimeStamp, t0);
    const std::size_t k = lastBeatAtOrBefore(beats, on);
    if (k + 1 >= beats.size()) return;  // at or after the last stamp: no span to measure against
    const std::uint64_t next = beats[k + 1].timeStamp();

    if (!isExpert && lastBeatAtOrBefore(beats, off) > k) {
        // The rest starts on the next stamp and is cut again there; a piece starting on the last
        // stamp stays at bar 0 and ends the chain.
        _linkedInfo = std::make_unique<KxRecNoteInfo>(_noteNo, _chno, _velocity, next, off);
        _linkedInfo->convertToTick(beats, beatDuration, false);
        off = next;
    }

    const std::uint64_t start = beats[k].timeStamp();
    if (next <= start) return;  // two beats stamped alike have no length to divide
    const float span = float(next - start);
    const float b = float(beatDuration);
    int p = int(float(on - start) / span * b);
    int d = off >= on ? int(float(off - start) / span * b - float(p)) : 0;
    d = std::max(d, 0);

    if (!isExpert) {
        const int grid = beatDuration > 960 ? 480 : 240;
        const int half = grid / 2;
        for (int g = 0; g <= 4 * grid; g += grid) {
            // The lower bound is open, so 0 matches no window and stays 0. With 480 ticks, 120
            // goes to 0, 121 to 240 and 361 to 480.
            if (std::max(g - half, 0) < p && p <= std::min(g + half, beatDuration)) {
                p = g;
                break;
            }
        }
        // A remainder of 30 ticks or more earns a whole grid step: on 240, 269 becomes 240 but 270
        // becomes 480.
        d = (d / grid) * grid + (d % grid >= 30 ? grid : 0);
        // Rounding up must not run past the beat; a start snapped to the beat's end keeps a
        // duration of 0.
        if (p + d > beatDuration) d = std::max(beatDuration - p, 0);
    }
    _bar = beats[k].bar();
    _beat = beats[k].beat();
    _position = p;
    _duration = d;
}
