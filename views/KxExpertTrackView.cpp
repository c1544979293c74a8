/*
 * Turns mouse, drag and chord events on an expert row into changes of the track's containers. A
 * new container is fully set up and tested for collisions before it joins the track, so a refused
 * action can simply drop it. Ticks, counted 3840 to a whole note, are the common measure for
 * overlap, length and sentence end. The note-end drag keeps its state between press and release in
 * two members, while the other edits finish within one call.
 */
#include "views/KxExpertTrackView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>

#include "model/KxChordContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPhraseDrag.h"
#include "model/KxPhrasePlacement.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/qt/QtMimeData.h"
#include "theory/KxNote.h"
#include "views/KxSentenceEditorInterface.h"

// Qt delivers drag and drop events only to widgets that accept drops.
KxExpertTrackView::KxExpertTrackView(QWidget* parent) : KxNoteTrackView(parent) { setAcceptDrops(true); }

KxExpertTrackView::~KxExpertTrackView() = default;

// ---- Chords ----

void KxExpertTrackView::ChordChanged(const void* chordContainer) {
    // Chord notices can arrive after the track has left the sentence, so the held track is asked
    // for, and its sentence must be the shown one.
    KxTrack* track = heldInstrument();
    KxSentenceProtocol* s = selectedSentence();
    if (!track || !s || track->sentence() != s) return;
    // The sender is only compared, never followed: a chord of this sentence
    // gives its bar, anything else re-renders every bar.
    const KxContainer* chord = nullptr;
    if (chordContainer && s->chordTrack()) {
        for (const auto& c : s->chordTrack()->contents()) {
            if (c->containerClass() != KxContainerClass::Chord) continue;
            // The sender is an untyped address, and a base part may sit at another address than
            // the whole object, so both are compared.
            const auto* cc = static_cast<const KxChordContainer*>(c.get());
            if (chordContainer == static_cast<const void*>(cc) || chordContainer == static_cast<const void*>(c.get())) {
                chord = c.get();
                break;
            }
        }
    }
    // The empty range is read only when a chord was found; without one no container is filtered
    // out.
    int from = 0, to = -1;
    if (chord) {
        from = s->convertFrombar(chord->bar(), 0, 0);
        to = s->convertFrombar(chord->bar() + 1, 0, 0);
    }
    KxSong::Command command(commandSong());
    // A copy: rendering may touch the track's list.
    const auto contents = track->contents();
    for (const auto& c : contents) {
        const auto cls = c->containerClass();
        if (cls != KxContainerClass::Phrase && cls != KxContainerClass::Pattern) continue;
        if (chord) {
            const int start = s->convertFrombar(c->bar(), c->beat(), c->position());
            // Both ranges exclude their end. For a bar from 3840 to 7680, a container at 2880 with
            // length 960 ends at 3840 and is skipped, while length 961 renders again. A container
            // of length zero counts as one tick, so one lying at the bar's start is still
            // included.
            if (start >= to || start + std::max(c->noteDuration(), 1) <= from) continue;
        }
        c->captureContents();
    }
    update();
}

// ---- Redraw ----

void KxExpertTrackView::invalidateContainer(const KxContainer* container) {
    // With an empty rectangle nothing is repainted here, but the inspector is still refreshed at
    // the end.
    const vd::Rect bars = invalidationRect(container);
    if (!bars.isEmpty()) {
        // A phrase or a long note reaches past its own bar: the whole row.
        const double left = std::min(bars.x, 0.0), right = std::max(bars.maxX(), double(width()));
        const double bottom = std::min(bars.y, 0.0), top = std::max(bars.maxY(), double(QWidget::height()));
        markNeedsDisplay({left, bottom, right - left, top - bottom});
        if (QWidget* area = sentenceEdtior() ? parentWidget() : nullptr) {
            // Shifts the row's coordinates into the parent's and rounds outward to whole pixels.
            // With left -2.5, right 300.2 and the row at x 10, the column runs from 7 to 311, so
            // no partly covered pixel is left stale.
            const int from = int(std::floor(left)) + x();
            area->update(QRect(from, 0, int(std::ceil(right)) + x() - from, area->height()));
        }
    }
    setEnabledNoteAction();
}

// ---- Chord-tone blocks ----

void KxExpertTrackView::createNoteWithShiftKey(bool shift) {
    KxTrack* track = instrument();
    const auto& entry = entryNoteContainer();
    // Without Shift, or when the track creates another kind than 0, the base row makes its usual
    // container.
    if (!shift || !track || track->createKind() != 0) return KxNoteTrackView::createNoteWithShiftKey(shift);
    // These cases end silently; the beep below is kept for a place that is taken or not allowed.
    if (!entry || !entry->note() || !selectedSentence() || track->isNoteDisp() || !track->isWriteEnabled()) return;
    fitToSentence();
    KxSong::Command command(commandSong());
    auto c = std::make_shared<KxPatternContainer>();
    // Place, track and note are set before captureContents renders the block, and the bounds are
    // computed last, from the finished block.
    c->setBar_noUndo(entry->bar(), entry->beat(), entry->position(), entry->noteDuration());
    c->setTrack(track);
    c->setNote_noUndo(entry->note());
    c->setKind(0);
    c->setAccent(2);
    c->captureContents();
    c->setBounds(convertRect(c.get()));
    // On refusal the block was never added, so it is freed on return, and the selection and the
    // entry note stay as they were.
    if (containerUndercontainer(c.get()) || !track->holdsPlace(*c)) {
        vd::Beep::beep();
        return;
    }
    track->addContents(c);
    clearSelection();
    selectContainer(c);
    // Moves the entry note on from the new block, so that a repeated key press continues after it.
    moveEntryNoteNextPosition(c.get(), true);
    if (vd::UndoManager* undo = undoManager())
        undo->setActionName(
            (QCoreApplication::translate("KxTrackView", "Create") + QStringLiteral("(Note)")).toStdString());
}

// ---- Phrase drop ----

bool KxExpertTrackView::isDragEnable(vd::Point point) const {
    // Asked only when something is dropped; the drag events below look at the data type alone.
    KxTrack* track = instrument();
    return track && selectedSentence() && !track->isNoteDisp() && track->isWriteEnabled() && !isClickInRedBelt(point);
}

bool KxExpertTrackView::performDragOperation(const vd::Pasteboard& pasteboard, vd::Point point) {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    KxPhrasePlacement* placement = KxPhrasePlacement::shared();
    // A drag of another type is refused without a beep, since it was not meant for this row; a
    // phrase dropped on a locked or barred place does beep.
    if (!track || !s || !placement || !pasteboard.hasType(KxPhraseDrag::kDragType)) return false;
    if (!isDragEnable(point)) {
        vd::Beep::beep();
        return false;
    }
    // Only this program's drags, or paths that lie in the library folder;
    // a foreign drag's path is never opened.
    const auto path = KxPhraseDrag::acceptedPath(pasteboard);
    if (!path) return false;
    // The phrase is fetched before the command opens, so an unreadable path ends here with the
    // track untouched.
    auto phrase = track->getPhrase(*path);
    if (!phrase) return false;

    KxSong::Command command(commandSong());
    const auto under = containerUnderPoint(point);
    // Dropping on a phrase keeps that container with its place and length as set; this branch sets
    // neither, and needs no collision test because no container is added.
    if (under && under->containerClass() == KxContainerClass::Phrase) {
        auto container = std::static_pointer_cast<KxPhraseContainerBase>(under);
        placement->preparePhrase(*phrase, *path, s->rootKey());
        if (!placement->setPhrase(*container, phrase)) return false;
        clearSelection();
        selectContainer(container);
        nameUndoStep("DragPhrase");
        update();
        return true;
    }

    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    auto note = convertNoteFromPoint(point);
    // A 6/8 bar gives 6 * (3840 / 8) = 2880 ticks. The max keeps a zero denominator from dividing
    // by zero.
    const int barTicks = s->numeratorOfTimeSig() * (3840 / std::max(1, s->denominatorOfTimeSig()));
    const int end = s->noOfBars() * barTicks;
    const int start = s->convertFrombar(bar, 0, 0);
    // Refuses a point before the first bar, one that gives no note, and a bar that starts at or
    // after the sentence's end.
    if (bar < 1 || !note || start < 0 || start >= end) return false;
    // Cuts the phrase at the sentence's end. With eight 4/4 bars the end is 30720; a four-bar
    // phrase starting at 23040 would reach 38400, so its length becomes 7680, two bars.
    int duration = barTicks * placement->phraseBars(*phrase);
    if (start + duration > end) duration = end - start;

    auto container = placement->makeContainer();
    if (!container) return false;
    container->setKind(0);
    container->setAccent(2);
    // Beat and position of the drop point are discarded, so the container starts on the bar line
    // wherever in the bar the mouse was.
    container->setBar_noUndo(bar, 0, 0, duration);
    container->setNote_noUndo(note);
    container->setTrack(track);
    container->setBounds(convertRect(container.get()));
    if (containerUndercontainer(container.get())) {
        vd::Beep::beep();
        return false;
    }
    // Readied only once the drop is sure: a refused drop leaves a shared
    // phrase as it was.
    placement->preparePhrase(*phrase, *path, s->rootKey());
    // The container is still outside the track here, so a failing setPhrase leaves no half-filled
    // container behind.
    if (!placement->setPhrase(*container, phrase)) return false;
    track->addContents(container);
    nameUndoStep("DragPhrase");
    update();
    return true;
}

void KxExpertTrackView::dragEnterEvent(QDragEnterEvent* event) {
    const QString mime = QString::fromStdString(vd::Pasteboard::mimeTypeForType(KxPhraseDrag::kDragType));
    if (event->mimeData() && event->mimeData()->hasFormat(mime)) {
        // A plain accept keeps the action set here, so the source is told of a copy even if it
        // proposed a move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KxExpertTrackView::dragMoveEvent(QDragMoveEvent* event) {
    const QString mime = QString::fromStdString(vd::Pasteboard::mimeTypeForType(KxPhraseDrag::kDragType));
    // Tests the type again on each move but not the place: a drag over a locked row is still
    // accepted and gets its answer at the drop.
    if (event->mimeData() && event->mimeData()->hasFormat(mime)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KxExpertTrackView::dropEvent(QDropEvent* event) {
    vd::MemoryPasteboard pasteboard;
    vd::pasteboardFromMimeData(event->mimeData(), pasteboard);
    // Qt counts y downward and the row upward: in a row 200 high, an event at y 30 becomes 170.
    const vd::Point point{event->position().x(), QWidget::height() - event->position().y()};
    if (performDragOperation(pasteboard, point)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    update();
}

// ---- Entry note ----

void KxExpertTrackView::changeEntryNoteContainerWithEvent(vd::Point point, bool command) {
    // The flag is read by the conversions inside the call and reset at once, so later conversions
    // use the normal grid again.
    setWithCommandKey(command);
    changeEntryNoteContainer(point);
    setWithCommandKey(false);
}

// ---- Note-end drag ----

void KxExpertTrackView::changeDurationContainerWithEvent(TrackingPhase phase, vd::Point point, bool command) {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    if (!track || !s) return;
    // Press only records the start tick. It stays -1 unless exactly one note container is
    // selected, and that value makes the later phases do nothing.
    if (phase == TrackingPhase::Press) {
        _durationStart = -1;
        _durationChanged = false;
        if (selectedContainers().size() != 1) return;
        auto c = std::dynamic_pointer_cast<KxNoteContainer>(selectedContainers().front());
        if (!c) return;
        _durationStart = s->convertFrombar(c->bar(), c->beat(), c->position());
        c->clickNoteOnAtBar(c->bar(), c->beat(), c->position());
        return;
    }
    if (_durationStart < 0 || selectedContainers().size() != 1) return;
    auto c = std::dynamic_pointer_cast<KxNoteContainer>(selectedContainers().front());
    if (!c) return;
    setWithCommandKey(command);
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    setWithCommandKey(false);
    const int t = s->convertFrombar(bar, beat, position);
    const int sentenceEnd = s->convertFrombar(s->noOfBars() + 1, 0, 0);
    // The end must lie after the start and no later than the sentence's end; beyond that the last
    // good length stays. From a start at 960, a pointer at 1920 gives length 960. An equal length
    // is skipped, so mouse moves within one grid step change nothing.
    if (t > _durationStart && t <= sentenceEnd && t - _durationStart != c->noteDuration()) {
        // The shared pointer keeps the container alive while it is out of the track; length and
        // bounds are both updated before it goes back in.
        track->removeContents(c);
        c->setBar(c->bar(), c->beat(), c->position(), t - _durationStart);
        c->setBounds(convertRect(c.get()));
        track->addContents(c);
        _durationChanged = true;
        update();
    }
    // Release has already passed through the length code above, so its own position counts.
    // Rendering and naming wait until now and happen only after a real change; a mere click names
    // no undo step.
    if (phase == TrackingPhase::Release) {
        if (_durationChanged) {
            c->captureContents();
            nameUndoStep("ChangeDuration");
        }
        c->clickNoteOff();
        _durationStart = -1;
        _durationChanged = false;
    }
}

// ---- Phrases to notes ----

void KxExpertTrackView::capturePhrase() {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    if (!track || !s) return;
    const int beatTicks = 3840 / std::max(1, s->denominatorOfTimeSig());
    KxSong::Command command(commandSong());
    // Results are gathered first and the track is changed afterwards, because the loop walks the
    // selection and reads phrases that are about to be removed.
    std::vector<std::shared_ptr<KxContainer>> phrases, made;
    for (const auto& sel : selectedContainers()) {
        if (!sel || sel->containerClass() != KxContainerClass::Phrase) continue;
        const auto& pc = static_cast<const KxPhraseContainerBase&>(*sel);
        phrases.push_back(sel);
        const int end = s->convertFrombar(pc.bar(), pc.beat(), pc.position()) + pc.noteDuration();
        // Walks the phrase beat by beat, starting at the head of its first beat even if the phrase
        // begins within it. A one-bar 4/4 phrase takes four passes of 960 ticks. A beat without a
        // rendering is skipped.
        for (int t = s->convertFrombar(pc.bar(), pc.beat(), 0); t < end; t += beatTicks) {
            int bar = 0, beat = 0, position = 0;
            s->convertDuration(t, bar, beat, position);
            const auto rendered = pc.contentsInBar(bar, beat, beatTicks);
            if (!rendered) continue;
            for (const auto& rc : *rendered) {
                if (rc->containerClass() == KxContainerClass::Pattern) {
                    // Each tone becomes its own note with the block's place, length and velocity
                    // coefficient, so a block of three tones yields three notes at the same tick.
                    for (const auto& tone : static_cast<const KxPatternContainer&>(*rc).notes()) {
                        auto n = std::make_shared<KxNoteContainer>();
                        n->setBar_noUndo(rc->bar(), rc->beat(), rc->position(), rc->noteDuration());
                        n->setTrack(track);
                        n->setKind(0);
                        n->setAccent(2);
                        n->setVcoeff(rc->vcoeff());
                        n->setNote_noUndo(tone);
                        n->setBounds(convertRect(n.get()));
                        made.push_back(n);
                    }
                } else if (auto copy = std::dynamic_pointer_cast<KxNoteContainer>(rc->copy())) {
                    // A copy: the rendering is shared with the player's thread.
                    copy->setTrack(track);
                    copy->setNote_noUndo(rc->note());
                    copy->setBounds(convertRect(copy.get()));
                    made.push_back(copy);
                }
            }
        }
    }
    // With no phrase selected the method stops before clearing anything, so the user's selection
    // survives.
    if (phrases.empty()) return;
    clearSelection();
    // The phrases go before their notes come in, so the two never share the same place in the
    // track.
    for (const auto& p : phrases) track->removeContents(p);
    for (const auto& c : made) track->addContents(c);
    // A drum row lays its lanes out for the drums now played: the captured
    // notes may use drums its map did not have.
    if (track->viewType() == 3) {
        track->staffOptimizeing(track->notePitchCounts());
        if (KxSentenceEditorProtocol* editor = s->sentenceEditor()) editor->setUpView(true);
    }
    update();
}

// ---- Context menu ----

void KxExpertTrackView::contextMenuEvent(QContextMenuEvent* event) {
    KxTrack* track = instrument();
    QMenu* menu = nullptr;
    // The menu is offered only for the active window. In the other cases the event is ignored,
    // which lets Qt pass it to the parent widget.
    if (sentenceEdtior() && window()->isActiveWindow() && track && !track->isNoteDisp() && track->isWriteEnabled())
        menu = sentenceEdtior()->contextMenuForExpertTrack();
    if (menu)
        menu->popup(event->globalPos());
    else
        event->ignore();
}
