/*
 * Renders a fill window by window: at the start of a bar a random bar of the phrase is chosen, and
 * the pattern is read from there until the next bar begins.
 */
#include "phrases/KxRFillPhrase.h"

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseRandom.h"

KxPhrase::Rendered KxRFillPhrase::captureContentsAt(int bar, int beat, int duration, KxPhraseContainer& container) {
    Rendered out;
    Window w;
    if (!openWindow(bar, beat, duration, container, w)) return out;
    const int barTicks = noOfBars() > 0 ? phraseDuration() / noOfBars() : 0;
    const int variations = barTicks > 0 ? phraseDuration() / barTicks : 0;
    // A phrase without a whole bar has no variation to choose from.
    if (variations <= 0) return out;
    const int v = int(KxPhraseRandom::shared().next() % std::uint32_t(variations));
    const int rel = (w.now - w.start) % barTicks;
    // Windows inside a bar keep the variation drawn at its start. With 3840-tick bars and v = 2,
    // _curTop becomes 7680, and a window 960 ticks later reads from 8640.
    if (rel == 0) _curTop = barTicks * v;
    const int lo = _curTop + rel;
    appendProgramChange(w, container, out);
    for (const auto& e : patternContents()) {
        int o = 0;
        auto copy = placedCopy(w, *e, lo, o);
        if (!copy) continue;
        fit(w, container, *e, *copy, o);
        if (copy->kind() == KxContainer::kNote && copy->note()) container.setBeforeNote(copy->note());
        out.push_back(std::move(copy));
    }
    return out;
}
