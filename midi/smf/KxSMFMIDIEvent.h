#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// One pending event of a track being written: its absolute time (960 ticks
// per quarter), its bytes without the delta time, and the sort id that
// orders events of equal time. Each setter fills the bytes of one kind of
// event; a setter given values the file cannot carry leaves the bytes empty,
// and an empty event is never written. Channels are masked to 0-15 and data
// bytes to 0-127.
class KxSMFMIDIEvent {
public:
    // Largest number a variable-length quantity of four bytes carries.
    static constexpr std::uint32_t kMaxVarLength = 0x0FFFFFFF;

    std::int64_t absEventTime() const { return _absEventTime; }
    void setAbsEventTime(std::int64_t ticks) { _absEventTime = ticks; }
    const std::vector<std::uint8_t>& eventData() const { return _eventData; }
    std::uint16_t eventId() const { return _eventId; }

    void setTrackName(std::string_view text);
    void setMarker(std::string_view text);
    void setText(std::string_view text);
    void setBank00(int value, int channel);
    void setBank32(int value, int channel);
    void setProgram(int program, int channel);
    void setVolume(int value, int channel);
    void setReverb(int value, int channel);
    void setChorus(int value, int channel);
    void setPan(int value, int channel);
    void setDynamics(int value, int channel);
    // Microseconds per quarter note; 0 writes nothing, above 0xFFFFFF is clamped.
    void setTempo(std::uint32_t microseconds);
    // The denominator is written as its power of two (the largest one not above
    // it); a numerator outside 1-255 or a denominator below 1 writes nothing.
    void setTimeSignatureNumerator(int numerator, int denominator);
    // accidentals -7..7 (sharps positive); mode 0 major, any other minor.
    void setKeySignature(int accidentals, int mode);
    void setRPNMSB(int value, int channel);
    void setRPNLSB(int value, int channel);
    void setDENMSB(int value, int channel);
    void setDENLSB(int value, int channel);
    // value 0-16383 (clamped), written low 7 bits first.
    void setPitchBend(int value, int channel);
    // A channel message (status 80-EF); the status decides its length, and
    // a message with fewer bytes than that writes nothing.
    void setSimpleMIDIMessage(std::span<const std::uint8_t> bytes, int noOfBytes);
    // SysEx: F0, the length, the body, F7. Only a non-empty body of 7-bit
    // bytes is written: a SysEx goes out whole or not at all.
    void setSysEx(std::span<const std::uint8_t> body);
    void setNoteOff(int key, int channel);
    // The velocity is clamped to 1-127: 0 would make it a note-off.
    void setNoteOn(int key, int velocity, int channel);

    // By time, then sort id: negative, 0 or positive.
    int timeCompare(const KxSMFMIDIEvent& other) const;

    static void appendVarLength(std::vector<std::uint8_t>& out, std::uint32_t value);

private:
    void setMeta(std::uint8_t type, std::string_view text, std::uint16_t id);
    void setChannelMessage(std::uint16_t id, std::uint8_t status, int channel, int data1);
    void setChannelMessage(std::uint16_t id, std::uint8_t status, int channel, int data1, int data2);

    std::int64_t _absEventTime = 0;
    std::vector<std::uint8_t> _eventData;
    std::uint16_t _eventId = 0;
};
