#pragma once
// The layout passes that write beam, stem, note-head, slur and tie decisions
// into the note containers of one track, sent to the track's staff row.

class KxEngravingProtocol {
public:
    virtual ~KxEngravingProtocol() = default;
    virtual void decideBalken(int bar, int part, bool inGclef) = 0;
    // bar -1: all bars.
    virtual void decideNoteImage(int bar) = 0;
    virtual void decideStroke(int bar, int part, bool inGclef) = 0;
    virtual void desideSlurPart(int part, bool inGclef) = 0;
    virtual void desideTiePart(int part, bool inGclef) = 0;
};
