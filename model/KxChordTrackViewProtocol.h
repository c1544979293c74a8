#pragma once
// What the model asks of the sentence editor's chord strip.

class KxChordContainer;

class KxChordTrackViewProtocol {
public:
    virtual ~KxChordTrackViewProtocol() = default;
    // Selects, alone, the chord container after / before the given one.
    virtual void forwardSelect(KxChordContainer* container) = 0;
    virtual void backwardSelect(KxChordContainer* container) = 0;
    // Marks the container's area for redraw; allView spans the editor's height.
    virtual void invalidateContainer(KxChordContainer* container, bool allView) = 0;
};
