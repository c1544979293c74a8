/*
 * Collects the events of a track in _eventsBuffer and turns them into the bytes of a format 1
 * file. The put methods add events in whatever order the caller likes, with absolute times.
 * createTrackData then sorts them, writes the deltas and empties the buffer, so one writer can
 * produce track after track. Its result is a bare body that makeTrackChunk wraps, and
 * makeHeaderData supplies the chunk that goes in front of the tracks.
 */
#include "midi/smf/KxSMFWriter.h"

#include <algorithm>
#include <cmath>

std::vector<std::uint8_t> KxSMFWriter::varLength(std::int64_t value) {
    std::vector<std::uint8_t> out;
    // Clamped while still 64 bits wide, since narrowing first would turn a negative value into a
    // huge one.
    KxSMFMIDIEvent::appendVarLength(
        out, static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, KxSMFMIDIEvent::kMaxVarLength)));
    return out;
}

// The six bytes after the length are format 1, the track count and the division, each high byte
// first.
std::vector<std::uint8_t> KxSMFWriter::makeHeaderData(int numberOfTracks) {
    const auto n = static_cast<std::uint16_t>(std::clamp(numberOfTracks, 0, 0xFFFF));
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            1,
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n),
            kDivision >> 8,
            kDivision & 0xFF};
}

// The length counts the body alone, without the 8-byte head: a body of 300 bytes is announced as
// 00 00 01 2C.
std::vector<std::uint8_t> KxSMFWriter::makeTrackChunk(std::span<const std::uint8_t> body) {
    const auto len = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> out(8 + body.size());
    const std::uint8_t head[8] = {'M',
                                  'T',
                                  'r',
                                  'k',
                                  static_cast<std::uint8_t>(len >> 24),
                                  static_cast<std::uint8_t>(len >> 16),
                                  static_cast<std::uint8_t>(len >> 8),
                                  static_cast<std::uint8_t>(len)};
    std::copy(std::begin(head), std::end(head), out.begin());
    std::copy(body.begin(), body.end(), out.begin() + 8);
    return out;
}

// The tempo counts beats of the given denominator, while the file wants quarters. 120 with
// denominator 4 gives 500000; with 8 a beat is 480 ticks, and the result doubles to 1000000.
std::optional<std::uint32_t> KxSMFWriter::microsecondsPerQuarter(float tempo, int denominator) {
    // Written as !(tempo > 0) so that NaN is refused too. A denominator above 3840 would make
    // beatTicks 0 and the division below meaningless.
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || denominator < 1 || denominator > 3840) return std::nullopt;
    const int beatTicks = 3840 / denominator;
    const double us = std::trunc(60000000.0 / static_cast<double>(tempo) * (960.0 / beatTicks));
    return static_cast<std::uint32_t>(std::clamp(us, 1.0, static_cast<double>(0xFFFFFF)));
}

// Gives nothing when no event is queued, so an empty track must be handled by the caller. The end
// is where the end-of-track event goes, unless the last event is later.
std::optional<std::vector<std::uint8_t>> KxSMFWriter::createTrackData(std::int64_t end) {
    if (_eventsBuffer.empty()) return std::nullopt;
    std::stable_sort(_eventsBuffer.begin(), _eventsBuffer.end(),
                     [](const KxSMFMIDIEvent& a, const KxSMFMIDIEvent& b) { return a.timeCompare(b) < 0; });
    // An upper bound: four bytes for a delta with each event, and seven for the last delta and the
    // end-of-track event.
    std::size_t size = 7;
    for (const auto& e : _eventsBuffer) size += e.eventData().size() + 4;
    std::vector<std::uint8_t> body;
    body.reserve(size);
    std::int64_t previous = 0;
    for (const auto& e : _eventsBuffer) {
        // The difference fits and is not negative, because put limits the times to the same range
        // and the sort has put them in order.
        KxSMFMIDIEvent::appendVarLength(body, static_cast<std::uint32_t>(e.absEventTime() - previous));
        body.insert(body.end(), e.eventData().begin(), e.eventData().end());
        previous = e.absEventTime();
    }
    const std::int64_t last = std::clamp<std::int64_t>(end, 0, KxSMFMIDIEvent::kMaxVarLength);
    // An end before the last event gives a delta of 0 instead of a negative one.
    KxSMFMIDIEvent::appendVarLength(body, static_cast<std::uint32_t>(std::max<std::int64_t>(last - previous, 0)));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    _eventsBuffer.clear();
    return body;
}

// Builds the event in place at the back of the buffer and removes it again if the setter refused
// its values, so putTempo with 0 leaves no trace. Setter is a member pointer fixed at compile
// time.
template <auto Setter, typename... Args>
void KxSMFWriter::put(std::int64_t absTime, Args&&... args) {
    auto& e = _eventsBuffer.emplace_back();
    // Limiting the absolute time also limits the deltas between events to what four bytes hold.
    e.setAbsEventTime(std::clamp<std::int64_t>(absTime, 0, KxSMFMIDIEvent::kMaxVarLength));
    (e.*Setter)(std::forward<Args>(args)...);
    // Setters leave the bytes empty for what a file cannot carry.
    if (e.eventData().empty()) _eventsBuffer.pop_back();
}

void KxSMFWriter::putTrackName(std::string_view text, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setTrackName>(absTime, text);
}
void KxSMFWriter::putMarker(std::string_view text, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setMarker>(absTime, text);
}
void KxSMFWriter::putText(std::string_view text, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setText>(absTime, text);
}
void KxSMFWriter::putBank00(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setBank00>(absTime, value, channel);
}
void KxSMFWriter::putBank32(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setBank32>(absTime, value, channel);
}
void KxSMFWriter::putProgram(int program, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setProgram>(absTime, program, channel);
}
void KxSMFWriter::putVolume(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setVolume>(absTime, value, channel);
}
void KxSMFWriter::putReverb(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setReverb>(absTime, value, channel);
}
void KxSMFWriter::putChorus(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setChorus>(absTime, value, channel);
}
void KxSMFWriter::putPan(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setPan>(absTime, value, channel);
}
void KxSMFWriter::putDynamics(int value, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setDynamics>(absTime, value, channel);
}
void KxSMFWriter::putTempo(std::uint32_t microseconds, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setTempo>(absTime, microseconds);
}
void KxSMFWriter::putTimeSignatureNumerator(int numerator, int denominator, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setTimeSignatureNumerator>(absTime, numerator, denominator);
}
void KxSMFWriter::putKeySignature(int accidentals, int mode, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setKeySignature>(absTime, accidentals, mode);
}

// Selects registered parameter 0, the pitch bend range, then sends the range as semitones with 0
// cents. All four share one time; their ids keep the selection ahead of the data.
void KxSMFWriter::putPicthBendRenge(int range, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setRPNMSB>(absTime, 0, channel);
    put<&KxSMFMIDIEvent::setRPNLSB>(absTime, 0, channel);
    put<&KxSMFMIDIEvent::setDENMSB>(absTime, range, channel);
    put<&KxSMFMIDIEvent::setDENLSB>(absTime, 0, channel);
}

// Samples a bend curve every 30 ticks and closes it with a return to the centre, 8192. length is a
// percentage of the duration and depth scales the bend by 683 per unit, so depth 2 gives D = 1366.
// Type 5 only writes the centre.
void KxSMFWriter::putPitchBend(int type, int length, int depth, std::int64_t duration, int channel,
                               std::int64_t absTime) {
    if (duration <= 0 || type < 1 || type > 5) return;
    // Nothing lies beyond the last tick a file can hold.
    duration = std::min<std::int64_t>(duration, KxSMFMIDIEvent::kMaxVarLength);
    auto bendAt = [&](int value, std::int64_t step) {
        put<&KxSMFMIDIEvent::setPitchBend>(absTime + step, value, channel);
    };
    if (type == 5) {
        bendAt(8192, 0);
        return;
    }
    const float L = static_cast<float>(length) / 100.0f;
    const float D = static_cast<float>(depth) * 683.0f;
    // 8192 plus v taken to single precision and truncated; kept finite and
    // within an int before the cast.
    auto bend = [](double v) {
        if (std::isnan(v)) v = 0.0;
        const float f = static_cast<float>(std::clamp(v, -100000.0, 100000.0));
        return 8192 + static_cast<int>(std::trunc(f));
    };
    constexpr std::int64_t kStep = 30;
    std::int64_t i = 0;
    if (type == 2) {
        // The bend fills the last part of the duration: with length 25 and duration 480 it starts
        // at 360. A negative length would start past the end; it is held to duration + 1, so the
        // loop is skipped and only the centre is written.
        const double start = std::trunc(static_cast<double>(duration) * (1.0 - L));
        i = start > 0.0 ? static_cast<std::int64_t>(std::min(start, static_cast<double>(duration + 1))) : 0;
    }
    // No bend has the value -1, so the first comparison in type 4 finds a change.
    int previous = -1;
    for (; i <= duration; i += kStep) {
        const float x = static_cast<float>(i) / static_cast<float>(duration);
        switch (type) {
            case 1: {
                // Rises from -D to the centre, reached at x = L. With L = 0.5 and D = 1366 it
                // starts at 6826 and stands at 7168 when x is 0.25. A length of 0 would divide by
                // zero, so it holds -D until the closing centre.
                int b = bend(L == 0.0f ? -D : (static_cast<double>(x) * x / (static_cast<double>(L) * L) - 1.0) * D);
                if (b > 8192) {
                    bendAt(8192, i);
                    return;  // the curve has come back to the centre
                }
                bendAt(std::max(b, 0), i);
                break;
            }
            case 2: {
                const double d = static_cast<double>(x) - (1.0 - L);
                // The reverse of type 1: leaves the centre at x = 1 - L and reaches -D at x = 1. A
                // length of 0 stays at the centre.
                bendAt(std::max(bend(L == 0.0f ? 0.0 : -(d * d) / (static_cast<double>(L) * L) * D), 0), i);
                break;
            }
            case 3: {
                // A parabola that, for a positive depth, lies below the centre only while d is
                // within 0.1 of 0, with its lowest point -D at d = 0. For length 0 that is x from
                // 0.2 to 0.4.
                const double d = static_cast<double>(x) * (1.0 - L / 2.0) - 0.3;
                int b = std::max(bend((d * d * 100.0 - 1.0) * D), 0);
                if (b > 8192) {
                    // The parts above the centre are flattened to it, and a run of them is written
                    // once.
                    if (previous == 8192) break;
                    b = 8192;
                }
                bendAt(b, i);
                previous = b;
                break;
            }
            case 4: {
                // Only the sign of the sine is used, so the bend switches between the centre and
                // 8192 + D. The squared x makes the switching faster towards the end. With length
                // 0 it is up only for x from about 0.58 to 0.82.
                const double s = std::sin((L * 20.0 + 3.0) * -3.14159 * static_cast<double>(x) * x);
                const int b =
                    static_cast<float>(s) > 0.0f
                        ? static_cast<int>(std::clamp(std::trunc(static_cast<double>(D)) + 8192.0, 0.0, 16383.0))
                        : 8192;
                if (b != previous) bendAt(b, i);
                previous = b;
                break;
            }
        }
    }
    // i is now the first step past the duration: a bend of 100 ticks is sampled at 0, 30, 60 and
    // 90 and centred at 120. Without this the channel would stay bent for later notes.
    bendAt(8192, i);
}

void KxSMFWriter::putSimpleMIDIMessage(std::span<const std::uint8_t> bytes, int noOfBytes, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setSimpleMIDIMessage>(absTime, bytes, noOfBytes);
}
// The body is what lies between F0 and F7; the setter adds both, and a body containing either is
// dropped because of its 7-bit test.
void KxSMFWriter::putSysEx(std::span<const std::uint8_t> body, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setSysEx>(absTime, body);
}
// At equal times a note-off sorts before a note-on, whatever the order of the calls, so a key
// repeated without a gap ends before it starts again.
void KxSMFWriter::putnoteOff(int key, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setNoteOff>(absTime, key, channel);
}
void KxSMFWriter::putnoteOn(int key, int velocity, int channel, std::int64_t absTime) {
    put<&KxSMFMIDIEvent::setNoteOn>(absTime, key, velocity, channel);
}
