/*
 * Answers chord questions by searching the contents of the chord track, either by place or by a
 * span of absolute ticks. Both searches check the container class before the cast to a chord
 * container, and give null without a chord track.
 */
#include "model/KxSentenceProtocol.h"

#include "model/KxChordContainer.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"

std::shared_ptr<KxChord> KxSentenceProtocol::chordInBar(int bar, int beat, int position) const {
    KxTrack* chords = chordTrack();
    if (!chords) return nullptr;
    auto sounding = chords->chordIncludeBar(bar, beat, position);
    if (!sounding || sounding->empty()) return nullptr;
    const auto& first = sounding->front();
    if (first->containerClass() != KxContainerClass::Chord) return nullptr;
    return static_cast<const KxChordContainer&>(*first).chord();
}

std::shared_ptr<KxChord> KxSentenceProtocol::mostImportantChordfrom(int from, int to) const {
    KxTrack* chords = chordTrack();
    if (!chords || to <= from) return nullptr;
    const KxChordContainer* best = nullptr;
    long long bestCover = 0;
    for (const auto& c : chords->contents()) {
        if (c->containerClass() != KxContainerClass::Chord) continue;
        const long long s = convertFrombar(c->bar(), c->beat(), c->position());
        const long long d = c->noteDuration();
        const long long e = s + d;
        long long cover = 0;
        // Cover is the overlap with [from, to). For the span 0 to 3840, a chord at 0 lasting 960
        // covers 960; one at 960 lasting 4000 is cut to 3840 - 960 = 2880 and wins.
        if (s <= from) {
            if (e <= from) continue;
            cover = e < to ? e - from : to - from;
        } else {
            if (s >= to) continue;
            cover = e < to ? d : to - s;
        }
        if (!best || cover > bestCover) {
            best = static_cast<const KxChordContainer*>(c.get());
            bestCover = cover;
        }
    }
    return best ? best->chord() : nullptr;
}
