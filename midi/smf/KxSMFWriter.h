#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "midi/smf/KxSMFMIDIEvent.h"

// The byte layer of Standard MIDI File writing: a pending list of events
// that becomes one track body (sorted by time and sort id, equal events in
// the order they were put, delta times as variable-length quantities, no
// running status, end of track appended), and the header and track chunks.
// Times are absolute ticks at 960 per quarter note; a time below 0 is written
// at 0 and one beyond 0x0FFFFFFF at that tick, so every delta fits in four
// bytes.
class KxSMFWriter {
public:
    static constexpr int kDivision = 960;

    // Discards the pending list.
    void initBuffer() { _eventsBuffer.clear(); }
    // The track body of the pending list, or nothing when it is empty; the
    // list is emptied when a body is returned. The end of track falls at
    // end when that lies after the last event (the song's last bar line, so
    // that a silent last bar is still part of the file), else right after
    // the last event.
    std::optional<std::vector<std::uint8_t>> createTrackData(std::int64_t end = 0);
    std::size_t pendingCount() const { return _eventsBuffer.size(); }

    // value as a variable-length quantity (below 0 as 0, above 0x0FFFFFFF as that).
    static std::vector<std::uint8_t> varLength(std::int64_t value);
    // "MThd", length 6, format 1, the track count, division 960.
    static std::vector<std::uint8_t> makeHeaderData(int numberOfTracks);
    // "MTrk", the body's length, the body.
    static std::vector<std::uint8_t> makeTrackChunk(std::span<const std::uint8_t> body);
    // Microseconds per quarter note of a tempo counted in beats of the
    // denominator's note value: 60000000 / tempo x (960 / beat ticks),
    // truncated and kept within 1-0xFFFFFF; nothing for a tempo that is not
    // above 0 or a denominator outside 1-3840.
    static std::optional<std::uint32_t> microsecondsPerQuarter(float tempo, int denominator);

    void putTrackName(std::string_view text, std::int64_t absTime);
    void putMarker(std::string_view text, std::int64_t absTime);
    void putText(std::string_view text, std::int64_t absTime);
    void putBank00(int value, int channel, std::int64_t absTime);
    void putBank32(int value, int channel, std::int64_t absTime);
    void putProgram(int program, int channel, std::int64_t absTime);
    void putVolume(int value, int channel, std::int64_t absTime);
    void putReverb(int value, int channel, std::int64_t absTime);
    void putChorus(int value, int channel, std::int64_t absTime);
    void putPan(int value, int channel, std::int64_t absTime);
    void putDynamics(int value, int channel, std::int64_t absTime);
    void putTempo(std::uint32_t microseconds, std::int64_t absTime);
    void putTimeSignatureNumerator(int numerator, int denominator, std::int64_t absTime);
    void putKeySignature(int accidentals, int mode, std::int64_t absTime);
    // RPN 0 (bend range) set to range semitones: four controller events.
    void putPicthBendRenge(int range, int channel, std::int64_t absTime);
    // The bend curve of one note: type 1-5, length in percent, depth in
    // semitones, over duration ticks from absTime. Nothing for a duration
    // not above 0 or another type.
    void putPitchBend(int type, int length, int depth, std::int64_t duration, int channel, std::int64_t absTime);
    void putSimpleMIDIMessage(std::span<const std::uint8_t> bytes, int noOfBytes, std::int64_t absTime);
    // A SysEx event from its body (the bytes between F0 and F7).
    void putSysEx(std::span<const std::uint8_t> body, std::int64_t absTime);
    void putnoteOff(int key, int channel, std::int64_t absTime);
    void putnoteOn(int key, int velocity, int channel, std::int64_t absTime);

private:
    // Appends one event filled by Setter, unless it is left empty.
    template <auto Setter, typename... Args>
    void put(std::int64_t absTime, Args&&... args);

    std::vector<KxSMFMIDIEvent> _eventsBuffer;
};
