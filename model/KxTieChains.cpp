/*
 * Follows ties through a track by matching sounding pitch. reappraise removes the ties of chains
 * that span both clefs, and realDuration adds up the lengths of tied notes. Neither stores any
 * state of its own.
 */
#include "model/KxTieChains.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "model/KxNoteContainer.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"

namespace {

constexpr int kTieStart = 1;
constexpr int kTieEnd = 3;

const KxNoteContainer* asNote(const KxContainer* c) {
    // The static cast relies on every container that isn't a chord being a KxNoteContainer.
    return c && c->containerClass() != KxContainerClass::Chord ? static_cast<const KxNoteContainer*>(c) : nullptr;
}

bool hasPitch(const KxNoteContainer& c, int pitch) { return c.note() && c.note()->realNoteNumber() == pitch; }

}  // namespace

void KxTieChains::reappraise(KxTrack& track) {
    std::vector<std::shared_ptr<KxNoteContainer>> sorted;
    for (const auto& c : track.contents())
        if (asNote(c.get())) sorted.push_back(std::static_pointer_cast<KxNoteContainer>(c));
    // The sort works on a separate list, so the track's order is untouched; containers at equal
    // positions keep their relative order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });

    for (std::size_t i = 0; i < sorted.size(); ++i) {
        KxNoteContainer& start = *sorted[i];
        if (start.tie() != kTieStart || !start.note()) continue;
        const int pitch = start.note()->realNoteNumber();
        std::vector<KxNoteContainer*> chain;
        bool crosses = false;
        for (std::size_t j = i + 1; j < sorted.size(); ++j) {
            KxNoteContainer& next = *sorted[j];
            // Other pitches and containers without a note are passed over, so a chain can run on
            // beneath them.
            if (!hasPitch(next, pitch)) continue;
            // An untied note or a new start of the same pitch ends the chain and doesn't join it.
            if (next.tie() == 0 || next.tie() == kTieStart) break;
            chain.push_back(&next);
            crosses = crosses || next.inGclef() != start.inGclef();
        }
        if (!crosses) continue;
        start.setTie(0);
        // The whole chain is cleared, including members in the start's own clef, so no half of a
        // tie remains.
        for (KxNoteContainer* c : chain) c->setTie(0);
    }
}

int KxTieChains::realDuration(const KxTrack& track, const KxNoteContainer& container) {
    if (container.tie() == 0 || !container.note()) return container.noteDuration();
    const int pitch = container.note()->realNoteNumber();
    long long sum = 0;
    std::shared_ptr<KxContainer> keep;
    const KxContainer* current = &container;
    while (current) {
        const KxNoteContainer* n = asNote(current);
        if (n && hasPitch(*n, pitch)) {
            // The first round counts the container itself, so 480 tied to a closing 960 gives
            // 1440. Starting in mid-chain counts only what follows.
            sum += n->noteDuration();
            if (n->tie() == kTieEnd) break;
        }
        // keep owns the container that current points to; the old one is released only after
        // nextContent has used it.
        keep = track.nextContent(current);
        current = keep.get();
    }
    // The wide sum is capped so that it can't overflow int.
    return int(std::min<long long>(sum, INT_MAX));
}
