/*
 * Orders containers by place, turns a place into a tick, and checks kinds and places against fixed
 * limits.
 */
#include "model/KxContainer.h"

#include "model/KxSentenceProtocol.h"
#include "theory/KxStaff.h"

int KxContainer::startTick() const {
    if (auto* s = placingSentence()) return s->convertFrombar(bar(), beat(), position());
    // Bars count from 1, beats from 0: bar 2, beat 1, position 10 gives 3840 + 960 + 10 = 4810.
    return (bar() - 1) * 3840 + beat() * 960 + position();
}

bool KxContainer::startsBefore(const KxContainer& other) const {
    if (bar() != other.bar()) return bar() < other.bar();
    if (beat() != other.beat()) return beat() < other.beat();
    return position() < other.position();
}

bool KxContainer::isKnownKind(int kind) {
    if (kind >= kNote && kind <= kTempo) return true;
    // Kind 5 lies between the two ranges and is refused.
    return kind >= kFirstMessage && KxStaff::getMidiStsInfo(kind) != nullptr;
}

bool KxContainer::isValidPlace(int bar, int beat, int position, int duration) {
    return bar >= 1 && bar <= kMaxBar && beat >= 0 && beat <= kMaxBeat && position >= 0 &&
           position <= kMaxPosition && duration >= 0 && duration <= kMaxDuration;
}
