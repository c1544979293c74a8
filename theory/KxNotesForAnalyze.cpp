#include "theory/KxNotesForAnalyze.h"

#include <algorithm>
#include <limits>

void KxNotesForAnalyze::setNotesInf(std::uint8_t noteNo, std::int32_t velocity, std::int32_t length, bool isDouble,
                                    std::int32_t index) {
    if (!inRange(index)) return;
    const auto i = std::size_t(index);
    _noteNo[i] = noteNo;
    _degree[i] = std::uint8_t(noteNo % 12 + 1);
    // A sentence's notes can sound far longer than 32,767 ticks: hold the
    // length at the limit rather than let it wrap negative.
    _noteLengh[i] = std::int16_t(std::clamp<std::int32_t>(length, std::numeric_limits<std::int16_t>::min(),
                                                           std::numeric_limits<std::int16_t>::max()));
    _velocity[i] = std::clamp<std::int32_t>(velocity, 0, 127) * 100 / 127;
    _isDouble[i] = isDouble;
    // Storing at a place already counted must not push the count past the
    // places there are.
    _noOfNotes = std::min(_noOfNotes + 1, kCapacity);
}

std::uint8_t KxNotesForAnalyze::noteNoAtIndex(std::int32_t index) const {
    return inRange(index) ? _noteNo[std::size_t(index)] : 255;
}

std::uint8_t KxNotesForAnalyze::degreeAtIndex(std::int32_t index) const {
    return inRange(index) ? _degree[std::size_t(index)] : 255;
}

std::int16_t KxNotesForAnalyze::noteLenghAtIndex(std::int32_t index) const {
    return inRange(index) ? _noteLengh[std::size_t(index)] : std::int16_t(-1);
}

std::int32_t KxNotesForAnalyze::velocityAtIndex(std::int32_t index) const {
    return inRange(index) ? _velocity[std::size_t(index)] : -1;
}

bool KxNotesForAnalyze::isDoubleAtIndex(std::int32_t index) const {
    return inRange(index) && _isDouble[std::size_t(index)];
}
