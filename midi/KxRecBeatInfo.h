#pragma once
// One beat the player played while recording: where it was in the sentence
// and the host time it began.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class KxRecBeatInfo {
public:
    KxRecBeatInfo(int bar, int beat, std::uint64_t timeStamp) : _bar(bar), _beat(beat), _timeStamp(timeStamp) {}

    int bar() const { return _bar; }
    int beat() const { return _beat; }
    std::uint64_t timeStamp() const { return _timeStamp; }

private:
    std::int32_t _bar;
    std::int32_t _beat;
    std::uint64_t _timeStamp;
};

// The last beat whose stamp is at or before a time (the first beat for any
// earlier time); 0 for no beats. The beats are in the order they were played.
inline std::size_t lastBeatAtOrBefore(const std::vector<KxRecBeatInfo>& beats, std::uint64_t time) {
    const auto after = std::upper_bound(beats.begin(), beats.end(), time,
                                        [](std::uint64_t t, const KxRecBeatInfo& b) { return t < b.timeStamp(); });
    return after == beats.begin() ? 0 : std::size_t(after - beats.begin()) - 1;
}
