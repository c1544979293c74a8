/*
 * Turns one event of a track into its file bytes and gives it the id that orders it among events
 * of equal time. The setters either go through setMeta or setChannelMessage, which append to
 * _eventData, or check their values and fill the bytes themselves. Because the helpers append, an
 * object is meant for one setter call: a second would add its bytes behind the first's. The ids
 * put bank select (2, 3) before program change (4), and parameter selection (15, 16) before its
 * data (17, 18).
 */
#include "midi/smf/KxSMFMIDIEvent.h"

#include <algorithm>
#include <string>

#include "midi/smf/KxSMFText.h"

namespace {
std::uint8_t dataByte(int value) {
    return static_cast<std::uint8_t>(value & 0x7F);
}
std::uint8_t channelBits(int channel) {
    return static_cast<std::uint8_t>(channel & 0x0F);
}
}  // namespace

// Splits the value into 7-bit groups, lowest first, then emits them in reverse with bit 7 set on
// all but the last. 200 gives the groups 48 and 01 (hex) and is written 81 48. The clamp limits
// the value to 28 bits, so four groups are enough, and the do-while writes 0 as one byte.
void KxSMFMIDIEvent::appendVarLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
    value = std::min(value, kMaxVarLength);
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value > 0);
    while (n > 1) out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

void KxSMFMIDIEvent::setMeta(std::uint8_t type, std::string_view text, std::uint16_t id) {
    // Convert before measuring: a bad byte becomes the three bytes of U+FFFD, so the length
    // written must be that of the converted text.
    std::string utf8 = KxSMFText::toUtf8(text);
    if (utf8.size() > kMaxVarLength) utf8.resize(kMaxVarLength);  // never half a character in practice
    _eventData.push_back(0xFF);
    _eventData.push_back(type);
    appendVarLength(_eventData, static_cast<std::uint32_t>(utf8.size()));
    _eventData.insert(_eventData.end(), utf8.begin(), utf8.end());
    _eventId = id;
}

void KxSMFMIDIEvent::setChannelMessage(std::uint16_t id, std::uint8_t status, int channel, int data1) {
    _eventData.push_back(status | channelBits(channel));
    _eventData.push_back(dataByte(data1));
    _eventId = id;
}

// The shorter overload writes status and first data byte; status 0xB0 with channel 9 becomes B9.
void KxSMFMIDIEvent::setChannelMessage(std::uint16_t id, std::uint8_t status, int channel, int data1, int data2) {
    setChannelMessage(id, status, channel, data1);
    _eventData.push_back(dataByte(data2));
}

void KxSMFMIDIEvent::setTrackName(std::string_view text) {
    setMeta(0x03, text, 0);
}
void KxSMFMIDIEvent::setMarker(std::string_view text) {
    setMeta(0x06, text, 1);
}
// A program change picks from the bank selected before it, so both bank halves carry ids below the
// program's.
void KxSMFMIDIEvent::setBank00(int value, int channel) {
    setChannelMessage(2, 0xB0, channel, 0x00, value);
}
void KxSMFMIDIEvent::setBank32(int value, int channel) {
    setChannelMessage(3, 0xB0, channel, 0x20, value);
}
void KxSMFMIDIEvent::setProgram(int program, int channel) {
    setChannelMessage(4, 0xC0, channel, program);
}
void KxSMFMIDIEvent::setVolume(int value, int channel) {
    setChannelMessage(5, 0xB0, channel, 0x07, value);
}
void KxSMFMIDIEvent::setReverb(int value, int channel) {
    setChannelMessage(6, 0xB0, channel, 0x5B, value);
}
void KxSMFMIDIEvent::setChorus(int value, int channel) {
    setChannelMessage(7, 0xB0, channel, 0x5D, value);
}
void KxSMFMIDIEvent::setPan(int value, int channel) {
    setChannelMessage(8, 0xB0, channel, 0x0A, value);
}
void KxSMFMIDIEvent::setDynamics(int value, int channel) {
    setChannelMessage(9, 0xB0, channel, 0x0B, value);
}
void KxSMFMIDIEvent::setText(std::string_view text) {
    setMeta(0x01, text, 11);
}

void KxSMFMIDIEvent::setTempo(std::uint32_t microseconds) {
    _eventId = 12;
    if (microseconds == 0) return;  // a tempo of 0 would stop every reader's clock
    // The event has three bytes for the tempo, high byte first: 500000 is written 07 A1 20.
    microseconds = std::min<std::uint32_t>(microseconds, 0xFFFFFF);
    _eventData = {0xFF,
                  0x51,
                  0x03,
                  static_cast<std::uint8_t>(microseconds >> 16),
                  static_cast<std::uint8_t>(microseconds >> 8),
                  static_cast<std::uint8_t>(microseconds)};
}

void KxSMFMIDIEvent::setTimeSignatureNumerator(int numerator, int denominator) {
    _eventId = 13;
    // Only the id is set by now, so a refused signature leaves the bytes empty.
    if (numerator < 1 || numerator > 255 || denominator < 1) return;
    // Ends as the exponent of the largest power of two not above the denominator: 6 gives 2,
    // written as a quarter. The bound of 30 keeps 2 << power within an int.
    std::uint8_t power = 0;
    while (power < 30 && (2 << power) <= denominator) ++power;
    _eventData = {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(numerator), power, 0x18, 0x08};
}

void KxSMFMIDIEvent::setKeySignature(int accidentals, int mode) {
    _eventId = 14;
    if (accidentals < -7 || accidentals > 7) return;
    // Flats are stored in two's complement, so -3 becomes FD.
    _eventData = {0xFF, 0x59, 0x02, static_cast<std::uint8_t>(static_cast<std::int8_t>(accidentals)),
                  static_cast<std::uint8_t>(mode != 0 ? 1 : 0)};
}

void KxSMFMIDIEvent::setRPNMSB(int value, int channel) {
    setChannelMessage(15, 0xB0, channel, 0x65, value);
}
void KxSMFMIDIEvent::setRPNLSB(int value, int channel) {
    setChannelMessage(16, 0xB0, channel, 0x64, value);
}
void KxSMFMIDIEvent::setDENMSB(int value, int channel) {
    setChannelMessage(17, 0xB0, channel, 0x06, value);
}
void KxSMFMIDIEvent::setDENLSB(int value, int channel) {
    setChannelMessage(18, 0xB0, channel, 0x26, value);
}

void KxSMFMIDIEvent::setPitchBend(int value, int channel) {
    // Clamped, not masked, because a value just over the top would otherwise wrap round to the
    // bottom. The centre 8192 splits into 00 and 40 (hex).
    value = std::clamp(value, 0, 16383);
    setChannelMessage(19, 0xE0, channel, value & 0x7F, value >> 7);
}

void KxSMFMIDIEvent::setSimpleMIDIMessage(std::span<const std::uint8_t> bytes, int noOfBytes) {
    _eventId = 99;
    // A negative count is raised to 0 first, since the cast to an unsigned size would make it
    // huge.
    const std::size_t given = std::min(bytes.size(), static_cast<std::size_t>(std::max(noOfBytes, 0)));
    if (given == 0) return;
    const std::uint8_t status = bytes[0];
    if (status < 0x80 || status > 0xEF) return;
    const std::size_t length = (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    if (given < length) return;
    _eventData.push_back(status);
    // Bytes beyond the message's own length are ignored, so one call yields one message at most.
    for (std::size_t i = 1; i < length; ++i) _eventData.push_back(dataByte(bytes[i]));
}

void KxSMFMIDIEvent::setSysEx(std::span<const std::uint8_t> body) {
    _eventId = 99;
    // The closing F7 counts in the stored length, so the body must stay one byte below the limit.
    if (body.empty() || body.size() >= kMaxVarLength) return;
    if (std::any_of(body.begin(), body.end(), [](std::uint8_t b) { return b > 0x7F; })) return;
    _eventData.push_back(0xF0);
    appendVarLength(_eventData, static_cast<std::uint32_t>(body.size() + 1));
    _eventData.insert(_eventData.end(), body.begin(), body.end());
    _eventData.push_back(0xF7);
}

void KxSMFMIDIEvent::setNoteOff(int key, int channel) {
    setChannelMessage(100, 0x80, channel, key, 0);
}
void KxSMFMIDIEvent::setNoteOn(int key, int velocity, int channel) {
    // Velocity 0 would turn the note-on into a note-off.
    setChannelMessage(101, 0x90, channel, key, std::clamp(velocity, 1, 127));
}

// 0 means equal rank, not equal content; a stable sort then keeps such events in the order they
// were added.
int KxSMFMIDIEvent::timeCompare(const KxSMFMIDIEvent& other) const {
    if (_absEventTime != other._absEventTime) return _absEventTime < other._absEventTime ? -1 : 1;
    if (_eventId != other._eventId) return _eventId < other._eventId ? -1 : 1;
    return 0;
}
