#pragma once
// What the model asks of the sentence editor's chord strip.

#include <memory>
#include <vector>

class KxChordContainer;

class KxChordTrackViewProtocol {
public:
    virtual ~KxChordTrackViewProtocol() = default;
    // Selects, alone, the chord container after / before the given one.
    virtual void forwardSelect(KxChordContainer* container) = 0;
    virtual void backwardSelect(KxChordContainer* container) = 0;
    // Marks the container's area for redraw; allView spans the editor's height.
    virtual void invalidateContainer(KxChordContainer* container, bool allView) = 0;
    // What the chord palette follows: the selected containers in selection
    // order, the container before one (null for none), and the arrow keys.
    virtual std::vector<std::shared_ptr<KxChordContainer>> selectedContainer() const { return {}; }
    virtual std::shared_ptr<KxChordContainer> beforeContainer(const KxChordContainer* /*container*/) const {
        return nullptr;
    }
    virtual void moveLeft() {}
    virtual void moveRight() {}
};
