/*
 * Moves a marker to another beat; its first flag, rectangle and target stay.
 */
#include "midi/KxPlaymarker.h"

void KxPlaymarker::setPlayBar(int bar, int beat, int position, std::uint64_t startTimeStamp) {
    _bar = bar;
    _beat = beat;
    _position = position;
    _startTimeStamp = startTimeStamp;
}
