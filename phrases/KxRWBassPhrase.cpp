/*
 * Renders a walking bass window by window. Each call reads the pattern from the variation in
 * _curTop and places its items, either through fit() or, on the last beat of a bar, as a note one
 * semitone from the coming downbeat. The last note is left in the container and decides the side
 * of the next approach, so windows have to be rendered in time order.
 */
#include "phrases/KxRWBassPhrase.h"

#include <algorithm>

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseRandom.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {
// Beat 4 of the first and of the second bar of a 2-bar unit, in 4/4 with
// 960-tick beats: where the line leads into the next downbeat.
constexpr int kApproachFirstBar = 2880;
// One 3840-tick bar plus 2880.
constexpr int kApproachSecondBar = 6720;
}  // namespace

KxPhrase::Rendered KxRWBassPhrase::captureContentsAt(int bar, int beat, int duration,
                                                     KxPhraseContainer& container) {
    Rendered out;
    Window w;
    if (!openWindow(bar, beat, duration, container, w)) return out;
    const int barTicks = noOfBars() > 0 ? phraseDuration() / noOfBars() : 0;
    const int unit = 2 * barTicks;
    const int variations = unit > 0 ? phraseDuration() / unit : 0;
    // Shorter than one 2-bar variation: nothing to walk on.
    if (variations <= 0) return out;
    const int v = int(KxPhraseRandom::shared().next() % std::uint32_t(variations));
    const int rel = (w.now - w.start) % unit;
    // On the last beat of a unit the line already leads into the next one, so the new variation is
    // drawn here and this beat is read from it too. With v = 1, _curTop is 7680 and lo is 14400.
    if (rel == kApproachSecondBar || w.now == w.start) _curTop = unit * v;
    const int lo = _curTop + rel;
    appendProgramChange(w, container, out);

    const auto pattern = patternContents();
    KxSentenceProtocol& s = *w.sentence;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const KxNoteContainer& e = *pattern[i];
        int o = 0;
        auto copy = placedCopy(w, e, lo, o);
        if (!copy) continue;
        bool approached = false;
        const bool isNote = copy->containerClass() == KxContainerClass::Note && copy->kind() == KxContainer::kNote;
        if (isNote && fitsNotes(container) && (rel == kApproachFirstBar || rel == kApproachSecondBar) &&
            i + 1 < pattern.size()) {
            // The note the line walks into.
            const KxNoteContainer* next = nullptr;
            // Inside a unit the target is simply the next pattern item. At its end the target is
            // the opening note of the variation just drawn, found by its tick from _curTop on.
            if (rel == kApproachFirstBar) {
                next = pattern[i + 1].get();
            } else {
                for (const auto& n : pattern) {
                    const int t = s.convertFrombar(n->bar(), n->beat(), n->position());
                    if (n->kind() == KxContainer::kNote && t >= _curTop && t < _curTop + w.length) {
                        next = n.get();
                        break;
                    }
                }
                if (!next) next = pattern.back().get();
            }
            if (next && next->beat() == 0 && next->note()) {
                int b = 0, bt = 0, pos = 0;
                // One beat after the copy lies the downbeat; its chord, not the one sounding now,
                // decides the target's pitch.
                s.convertDuration(o + s.beatDuration(), b, bt, pos);
                auto from = chordInBar(next->bar(), 0, next->position());
                auto to = s.chordInBar(b, bt, pos);
                if (auto target = next->note()->transform(from.get(), to.get(), instrumentType() == kBass)) {
                    const auto& before = container.beforeNote();
                    // The approach comes from the side the line is on: with target 40, a last note
                    // of 43 gives 41 and one of 38 gives 39. An equal or absent last note counts
                    // as below.
                    const bool fromAbove = before && before->realNoteNumber() > target->realNoteNumber();
                    const int number = std::clamp(target->realNoteNumber() + (fromAbove ? 1 : -1), 0, 127);
                    copy->setNote_noUndo(std::make_shared<KxNote>(number, 127, KxNote::kPlain));
                    approached = true;
                }
            }
        }
        if (!approached) fit(w, container, e, *copy, o);
        if (isNote && copy->note()) container.setBeforeNote(copy->note());
        out.push_back(std::move(copy));
    }
    return out;
}
