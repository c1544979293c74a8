#include "model/KxTrackBarStructure.h"

#include <algorithm>

#include "model/KxBarInfo.h"
#include "model/KxChordContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxTrackViewProtocol.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

using ContainerList = KxTrack::ContainerList;

KxNoteContainer* asNote(const std::shared_ptr<KxContainer>& c) {
    return c && c->containerClass() != KxContainerClass::Chord ? static_cast<KxNoteContainer*>(c.get()) : nullptr;
}

long long startTick(const KxSentenceProtocol& s, const KxContainer& c) {
    return s.convertFrombar(c.bar(), c.beat(), c.position());
}

// A length computed across a changed bar structure can come out negative
// (a place that no longer exists in the new geometry): it is held at zero.
int lengthOf(long long ticks) { return int(std::clamp<long long>(ticks, 0, KxContainer::kMaxDuration)); }

void setDuration(const std::shared_ptr<KxContainer>& c, long long duration) {
    c->setBar(c->bar(), c->beat(), c->position(), lengthOf(duration));
}

// A change of place that keeps the index in step: out before, in after.
void moveIndexed(KxTrack& track, const std::shared_ptr<KxContainer>& c, int bar, int beat, int position,
                 long long duration) {
    track.removeContentFromBarInfo(c);
    c->setBar(bar, beat, position, lengthOf(duration));
    track.addContentToBarInfo(c);
}

// The latest sixteenth that starts inside a span: where a place the new
// bar structure no longer has moves to.
long long lastSixteenth(long long span) { return std::max<long long>(0, (span - 1) / 240 * 240); }

// A place inside a shorter beat: a triplet place takes its straight
// neighbour, one past the beat's end the beat's last sixteenth.
int positionInBeat(int position, long long beatTicks, bool remap) {
    if (remap) {
        if (position == 320) position = 240;
        else if (position == 640) position = 480;
        else if (position == 1280) position = 960;
    }
    return position < beatTicks ? position : int(lastSixteenth(beatTicks));
}

void readd(KxTrack& track, const std::shared_ptr<KxContainer>& c) {
    track.removeContents(c);
    track.addContents(c);
}

void clearTieAndSlur(KxTrack& track, const ContainerList& containers) {
    KxTrackViewProtocol* view = track.noteView();
    if (!view) return;
    for (const auto& c : containers) {
        if (KxNoteContainer* n = asNote(c)) {
            view->resetTie(n);
            view->resetSlur(n);
        }
    }
}

std::shared_ptr<KxChordContainer> newChordContainer(KxSentenceProtocol& s, long long tick, long long duration,
                                                    const std::shared_ptr<KxChord>& chord) {
    auto cc = std::make_shared<KxChordContainer>();
    int bar = 0, beat = 0, position = 0;
    s.convertDuration(int(tick), bar, beat, position);
    cc->setBar_noUndo(bar, beat, position, lengthOf(duration));
    // Given before the sentence, so that a container nothing holds yet
    // registers no undo and posts nothing.
    if (chord) cc->setChord(chord);
    cc->setSentence(&s);
    return cc;
}

}  // namespace

void KxTrackBarStructure::addRootPair(KxTrack& track, int bar, int beat, int duration) {
    KxSentenceProtocol* s = track.sentence();
    if (!s) return;
    for (const bool upper : {true, false}) {
        auto p = std::make_shared<KxPatternContainer>();
        p->setTrack(&track);
        p->setInGclef(upper);
        p->setNote_noUndo(std::make_shared<KxNote>(s->rootKey(), upper ? 5 : 2, 127, KxNote::kPlain));
        p->setBar_noUndo(bar, beat, 0, duration);
        track.addContents(p);
    }
}

void KxTrackBarStructure::updateAfter(KxTrack& track, int numerator, int denominator, int noOfBars) {
    KxSentenceProtocol* s = track.sentence();
    if (!s || !KxSentence::isValidShape(numerator, denominator, noOfBars)) return;
    const long long b = KxSentenceProtocol::kWholeNoteTicks / denominator;
    const long long barTicks = numerator * b;
    const int viewType = track.viewType();
    const bool staffLike = viewType == 0 || viewType == 1;
    const bool newBeat = denominator != s->denominatorOfTimeSig();
    const bool newSignature = newBeat || numerator != s->numeratorOfTimeSig();
    // Where a container starts in its bar once the change is done: a note
    // row's place keeps its beat, a piano roll's its ticks inside the bar.
    auto startInBar = [&](const KxContainer& c) -> long long {
        if (staffLike) return c.beat() * b + positionInBeat(c.position(), b, newBeat);
        return std::min(c.beat() * b + c.position(), lastSixteenth(barTicks));
    };

    if (numerator < s->numeratorOfTimeSig()) {
        for (const auto& c : ContainerList(track.contents()))
            if (c->beat() >= numerator) track.removeContents(c);
        const ContainerList kept = track.contents();
        if (!staffLike) {
            // Piano-roll tracks keep notes across bar lines: only the end of
            // the sentence limits them.
            const long long end = barTicks * noOfBars;
            for (const auto& c : kept) {
                const long long start = (c->bar() - 1) * barTicks + startInBar(*c);
                if (start + c->noteDuration() > end) setDuration(c, end - start);
            }
        } else {
            for (const auto& c : kept) {
                const long long inBar = startInBar(*c);
                if (inBar + c->noteDuration() > barTicks) setDuration(c, barTicks - inBar);
                if (KxNoteContainer* n = asNote(c)) {
                    n->setSlur(0);
                    n->setTie(0);
                }
            }
        }
        for (const auto& c : kept) readd(track, c);
    }

    if (newBeat && staffLike) {
        for (const auto& c : ContainerList(track.contents())) {
            const int position = positionInBeat(c->position(), b, true);
            KxNoteContainer* n = asNote(c);
            long long duration = c->noteDuration();
            if (n && n->triplet() != 0) duration = 240;
            else if (position + duration > b) duration = b - position;
            c->setBar(c->bar(), c->beat(), position, lengthOf(duration));
            if (n) {
                n->setSlur(0);
                n->setTie(0);
                n->setTriplet(0);
            }
            readd(track, c);
        }
    }

    // Whatever the steps above leave starting past its bar's new end, or
    // reaching past its bar (a note row) or the sentence (a piano roll),
    // comes inside: a container keeps a length wherever it had one.
    if (newSignature) {
        for (const auto& c : ContainerList(track.contents())) {
            if (c->bar() > noOfBars) continue;  // the new bar count drops it
            const long long inBar = c->beat() * b + c->position();
            const long long offset = std::min(inBar, lastSixteenth(barTicks));
            const long long room = staffLike ? barTicks - offset : (noOfBars - c->bar() + 1) * barTicks - offset;
            const long long duration = std::min<long long>(c->noteDuration(), room);
            // A place that still exists is kept as written.
            const int beat = offset == inBar ? c->beat() : int(offset / b);
            const int position = offset == inBar ? c->position() : int(offset % b);
            if (beat == c->beat() && position == c->position() && duration == c->noteDuration()) continue;
            track.removeContents(c);
            c->setBar(c->bar(), beat, position, lengthOf(duration));
            track.addContents(c);
        }
    }
    track.repairBarInfo_undo();
}

void KxTrackBarStructure::updateBefore(KxTrack& track, int oldNoOfBars) {
    KxSentenceProtocol* s = track.sentence();
    if (!s || oldNoOfBars < 0 || oldNoOfBars > KxContainer::kMaxBar) return;
    const int n = s->numeratorOfTimeSig();
    const int newBars = s->noOfBars();
    const int oldBars = oldNoOfBars;

    if (!track.clefDivergingArray().empty()) {
        for (int bar = oldBars + 1; bar <= newBars; ++bar) track.addClefDiverging(KxTrack::kDefaultClefDiverging);
        for (int bar = oldBars; bar > newBars; --bar) track.removeClefDiverging(bar);
    }
    if (!track.barInfoArray().empty()) {
        if (oldBars > newBars) {
            for (int bar = oldBars; bar > newBars; --bar) {
                auto entry = track.barInfoAtBar(bar);
                if (!entry) continue;
                for (const auto& c : ContainerList(entry->barContents())) track.removeContents(c);
                track.removeBarInfo(bar);
            }
            clearTieAndSlur(track, track.contentsInBar(newBars, n - 1, -1, -1, 0));
        } else {
            const int b = s->beatDuration();
            for (int bar = oldBars + 1; bar <= newBars; ++bar) {
                track.addBarInfo(std::make_shared<KxBarInfo>());
                if (track.viewType() != 1) continue;
                for (int beat = 0; beat < n; ++beat) addRootPair(track, bar, beat, b);
            }
        }
    }
    track.repairBarInfo_undo();
}

void KxTrackBarStructure::addBars(KxTrack& track, int count, int before) {
    KxSentenceProtocol* s = track.sentence();
    if (!s || count < 1 || count > KxContainer::kMaxBar || before < 1 || before > s->noOfBars()) return;
    const long long insertion = s->convertFrombar(before, 0, 0);

    if (before > 1) {
        ContainerList ending;
        for (const auto& c : track.contentsInBar(before - 1, -1, -1, -1, 0))
            if (startTick(*s, *c) + c->noteDuration() == insertion) ending.push_back(c);
        clearTieAndSlur(track, ending);
    }

    ContainerList aside;
    for (const auto& c : ContainerList(track.contents())) {
        if (c->bar() < before) continue;
        moveIndexed(track, c, c->bar() + count, c->beat(), c->position(), c->noteDuration());
        if (c->bar() > s->noOfBars()) aside.push_back(c);
    }
    for (const auto& c : aside) track.removeContents(c);

    if (!track.isChordTrack()) return;
    // The bars made free take the chord that now follows them.
    long long gapStart = 0, gapEnd = 0;
    std::shared_ptr<KxChord> chord;
    bool found = false;
    for (const auto& c : track.contents()) {
        const long long start = startTick(*s, *c);
        if (start > gapStart) {
            gapEnd = start;
            if (c->containerClass() == KxContainerClass::Chord)
                chord = static_cast<const KxChordContainer&>(*c).chord();
            found = true;
            break;
        }
        gapStart = start + c->noteDuration();
    }
    if (!found) return;
    const long long barTicks = static_cast<long long>(s->numeratorOfTimeSig()) * s->beatDuration();
    for (long long t = gapStart; t < gapEnd; t += barTicks) {
        // Each container holds its own copy: a later edit of one chord must
        // not change the others.
        track.addContents(newChordContainer(*s, t, std::min(barTicks, gapEnd - t), chord ? chord->copy() : nullptr));
    }
}

void KxTrackBarStructure::delBars(KxTrack& track, int count, int at) {
    KxSentenceProtocol* s = track.sentence();
    if (!s || count < 1 || at < 1 || at > s->noOfBars() || count > s->noOfBars() - at + 1) return;
    const long long from = s->convertFrombar(at, 0, 0);
    const long long to = s->convertFrombar(at + count, 0, 0);

    clearTieAndSlur(track, track.contentsInBar(at, -1, -1, -1, 0));
    clearTieAndSlur(track, track.contentsInBar(at + count - 1, -1, -1, -1, 0));

    for (const auto& c : ContainerList(track.contents())) {
        const long long start = startTick(*s, *c);
        const long long end = start + c->noteDuration();
        // A mark without length on the first tick of the deleted bars
        // belongs to them as well.
        const bool overlaps = (start < to && end > from) || (c->noteDuration() == 0 && start == from);
        if (!overlaps) continue;
        if (start >= from && end <= to) track.removeContents(c);
        else if (start < from) moveIndexed(track, c, c->bar(), c->beat(), c->position(), from - start);
        else moveIndexed(track, c, at + count, 0, 0, end - to);
    }
    for (const auto& c : ContainerList(track.contents()))
        if (c->bar() >= at + count) moveIndexed(track, c, c->bar() - count, c->beat(), c->position(), c->noteDuration());

    if (!track.isChordTrack()) return;
    // The chord before a gap reaches the next chord.
    long long lastEnd = 0;
    std::shared_ptr<KxContainer> previous;
    for (const auto& c : track.contents()) {
        const long long start = startTick(*s, *c);
        if (start > lastEnd) {
            if (previous)
                moveIndexed(track, previous, previous->bar(), previous->beat(), previous->position(),
                            start - startTick(*s, *previous));
            break;
        }
        lastEnd = start + c->noteDuration();
        previous = c;
    }
    // Every bar starts under some chord container.
    const long long barTicks = static_cast<long long>(s->numeratorOfTimeSig()) * s->beatDuration();
    for (int bar = 1; bar <= s->noOfBars(); ++bar) {
        auto sounding = track.chordIncludeBar(bar, 0, 0);
        if (sounding && sounding->empty())
            track.addContents(newChordContainer(*s, s->convertFrombar(bar, 0, 0), barTicks, nullptr));
    }
}
