#pragma once
// A play position: the argument of the tracks' playback operations and what
// the position notifications ("beatChange", "NeedsScroll") carry.

#include <cstdint>

#include "platform/Geometry.h"

class KxSentenceProtocol;

class KxPlaymarker {
public:
    int playBar() const { return _bar; }
    int playBeat() const { return _beat; }
    // -1 while the tracks gather a beat's events, 0 while they send them.
    int playPosition() const { return _position; }
    // Host time at which the beat starts.
    std::uint64_t startTimeStamp() const { return _startTimeStamp; }
    // The first sounding beat of a performance.
    bool isFirst() const { return _isFirst; }
    void setFirst(bool first) { _isFirst = first; }
    void setPlayBar(int bar, int beat, int position, std::uint64_t startTimeStamp);
    // The area of the editor's chord track to redraw or scroll to.
    vd::Rect needsDisplayRect() const { return _needsDisplayRect; }
    void setNeedsDisplayRect(vd::Rect rect) { _needsDisplayRect = rect; }
    // The sentence the position belongs to; not owned.
    KxSentenceProtocol* targetSentence() const { return _targetSentence; }
    void setTarget(KxSentenceProtocol* sentence) { _targetSentence = sentence; }

private:
    int _bar = 0;
    int _beat = 0;
    int _position = 0;
    std::uint64_t _startTimeStamp = 0;
    bool _isFirst = false;
    vd::Rect _needsDisplayRect;
    KxSentenceProtocol* _targetSentence = nullptr;
};
