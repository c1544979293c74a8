#pragma once
// What the player asks of the open sentence editor, on the main thread only.

#include "platform/Geometry.h"

class KxSentenceProtocol;

class KxPlayerEditorProtocol {
public:
    virtual ~KxPlayerEditorProtocol() = default;
    // The sentence shown, or null.
    virtual KxSentenceProtocol* selectedSentence() const = 0;
    // The chord track view's visible area, and its area of a span.
    virtual vd::Rect visibleRect() const = 0;
    virtual vd::Rect convertFrombar(int bar, int beat, int position, int duration) const = 0;
    // Converts what the MIDI input recorded into the shown sentence's tracks.
    virtual void recordingDidFinish() = 0;
};
