#pragma once
#include <cstdint>

// One row of the MIDI status table: the content kind it stands for, the
// status byte without a channel and the templates of its two data bytes.
// Immutable once made; the table owns its rows.
class KxMidiStsInfo {
public:
    // Data-byte placeholders (0..127 stand for the byte itself).
    static constexpr std::int16_t kNoteNumber = -1;  // the container's note number
    static constexpr std::int16_t kValue = -2;       // the container's value, one data byte
    static constexpr std::int16_t kValue14 = -3;     // low 7 bits first, then high 7 bits
    static constexpr std::int16_t kSysEx = -4;       // the container's bytes between F0 and F7
    static constexpr std::int16_t kNone = -99;       // the message has one data byte only

    // Keeps the low 8 bits of the status and the data as 16-bit values.
    KxMidiStsInfo(int kind, int status, int data1, int data2)
        : _kind(kind),
          _sts(static_cast<std::uint8_t>(status)),
          _data1(static_cast<std::int16_t>(data1)),
          _data2(static_cast<std::int16_t>(data2)) {}

    int kind() const { return _kind; }
    std::uint8_t status() const { return _sts; }
    std::int16_t data1() const { return _data1; }
    std::int16_t data2() const { return _data2; }

private:
    std::int32_t _kind;
    std::uint8_t _sts;
    std::int16_t _data1;
    std::int16_t _data2;
};
