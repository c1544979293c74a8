#pragma once
// Up to 12 notes handed to the chord analysis, in the order they were stored:
// the keys held in step input, or the notes written over a span of a
// sentence. Places outside 0 to 11 answer the all-ones value (255 or -1) and
// false.

#include <array>
#include <cstdint>

class KxNotesForAnalyze {
public:
    static constexpr int kCapacity = 12;

    KxNotesForAnalyze() = default;

    // Stores a note at a place 0 to 11 and counts it; any other place changes
    // nothing. Lengths beyond the 16-bit range are held at its limits, and
    // velocities (0 to 127) are kept as 0 to 100.
    void setNotesInf(std::uint8_t noteNo, std::int32_t velocity, std::int32_t length, bool isDouble,
                     std::int32_t index);

    std::int32_t noOfNotes() const { return _noOfNotes; }
    std::uint8_t noteNoAtIndex(std::int32_t index) const;
    // Pitch class from 1 (C) to 12 (B).
    std::uint8_t degreeAtIndex(std::int32_t index) const;
    std::int16_t noteLenghAtIndex(std::int32_t index) const;
    std::int32_t velocityAtIndex(std::int32_t index) const;
    bool isDoubleAtIndex(std::int32_t index) const;

private:
    static bool inRange(std::int32_t index) { return index >= 0 && index < kCapacity; }

    std::int32_t _noOfNotes = 0;
    std::array<std::uint8_t, kCapacity> _noteNo{};
    std::array<std::uint8_t, kCapacity> _degree{};
    std::array<std::int16_t, kCapacity> _noteLengh{};
    std::array<std::int32_t, kCapacity> _velocity{};
    std::array<bool, kCapacity> _isDouble{};
};
