// The row's selection (containers and whole beats) and its mouse tracking:
// selecting, rubber and beat bands, dragging notes, message values and the
// grand staff's split line, and auditioning.
//
// A press, its drags and its release are one undo step: the row holds the
// undo grouping open from the press to the release, while each event's
// change of the model runs as a command of its own (the model lock is never
// held between events, the playback thread needs it).

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"
#include "views/KxSentenceEditorInterface.h"
#include "views/KxTrackView.h"

namespace {

QString localized(const char* text) { return QCoreApplication::translate("KxTrackView", text); }

constexpr const char* kSelectionChange = "Selection Change";
// Split positions a drag may store: the candidates strictly between these.
constexpr int kLowestSplit = 81;
// moveRedBeltStep() rounds to multiples of 4, so with these two bounds the values that can be
// stored run from 84 to 116.
constexpr int kHighestSplit = 119;
// Switch controllers read on above this height, off below.
constexpr int kSwitchOnY = 74;

// Edges that merely touch do not overlap: a rect ending at x 10 and one starting at x 10 are
// apart. An empty rect overlaps nothing.
bool overlaps(const vd::Rect& a, const vd::Rect& b) {
    return !a.isEmpty() && !b.isEmpty() && a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// An empty rect is skipped rather than joined, since its origin would otherwise stretch the result
// towards 0, 0.
vd::Rect unionOf(const vd::Rect& a, const vd::Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

// Grows every side, so an outset of 2 adds 4 to the width and to the height. Empty stays empty, so
// no stray area is repainted for a band that is not there.
vd::Rect outset(const vd::Rect& r, double by) {
    if (r.isEmpty()) return r;
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The class test makes the unchecked cast valid. Callers get null for a chord as well as for a
// null container, and skip both.
std::shared_ptr<KxNoteContainer> asNote(const std::shared_ptr<KxContainer>& c) {
    if (!c || c->containerClass() == KxContainerClass::Chord) return nullptr;
    return std::static_pointer_cast<KxNoteContainer>(c);
}

// The value a message of a kind takes at a height of its lane.
int messageValueAt(int kind, double y) {
    switch (kind / 100) {
        case 1: return y >= kSwitchOnY ? 127 : 0;
        case 2: return 0;
        case 3: return int(std::trunc((y - KxTrackGeometry::messageLaneBottom) * 128));
        default: return int(std::trunc(y - KxTrackGeometry::messageLaneBottom));
    }
}

}  // namespace

// What one press carries through its drag to the release.
struct KxTrackView::MouseTracking {
    // Consume is a press that has nothing to drag. It still differs from None: it keeps a second
    // button out and makes the release run endMouseTracking(), which closes the undo group.
    enum Mode { None, Consume, Audition, Rubberband, BeatBand, MoveNotes, MoveMessages, RedBelt, Duration };
    Mode mode = None;
    Qt::MouseButton button = Qt::NoButton;
    vd::Point press;
    // Kept up to date so that hideEvent() can end a drag without a mouse event of its own.
    vd::Point latest;
    // The manager whose group this press opened. It is compared with the current one at the
    // release, and only a match is closed.
    vd::UndoManager* grouped = nullptr;
    // Set only by a step that got as far as changing the model, so a plain click does not name its
    // undo step "Move".
    bool moved = false;
    // Note and message drags.
    double dx = 0;
    // The lead's tick at the press. Triplet and swung notes are put back on it at each step.
    int t0 = 0;
    // The lead's tick after the latest step; the others are shifted by the difference from it.
    int last = 0;
    // The first tick after the last bar, so a valid tick is below it.
    int end = 0;
    // The pitch of the latest step, against which the next one decides whether the note has to
    // sound again.
    std::shared_ptr<KxNote> note;
    // The staff half at the press. It is not updated during the drag, so each step compares with
    // where the note began.
    bool upperHalf = false;
    std::string kindName;
    // The split line.
    int offset = 0;
    // Tells the release whether any step stored a split, and so whether ties need another look.
    bool splitStored = false;
    // Audition.
    std::vector<std::shared_ptr<KxNoteContainer>> sounding;
    // The row's own audition (ownAudition) took the press.
    bool ownAudition = false;
};

// Defined here because delete needs the complete type, which only this file has.
void KxTrackView::MouseTrackingDeleter::operator()(MouseTracking* tracking) const { delete tracking; }

KxTrackView::MouseTracking* KxTrackView::newMouseTracking(KxTrackView* row) {
    // Hovering shows what a press would do.
    row->setMouseTracking(true);
    // The caller becomes the owner; MouseTrackingDeleter is the matching way to free it.
    return new MouseTracking;
}

KxSong* KxTrackView::trackingSong() const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->song() : nullptr;
}

// ---- Selection of containers ----

namespace {

// The inverse of a selection change, found again through the track's row
// when it runs: the row that registered it may be pooled or gone by then.
void registerSelectionInverse(const KxTrackView& row, const std::shared_ptr<KxContainer>& container, bool select) {
    vd::UndoManager* undo = row.undoManager();
    KxTrack* track = row.instrument();
    if (!undo || !track || !container) return;
    // Both captures are weak, so a waiting undo step keeps neither the track nor the container
    // alive. If either has gone by then, the undo does nothing.
    undo->registerSelectionUndo(track, [track = track->weak_from_this(), container = std::weak_ptr(container), select] {
        auto t = track.lock();
        auto c = container.lock();
        if (!t || !c) return;
        auto* view = dynamic_cast<KxTrackView*>(t->noteView());
        // The view found may by now show another track; changing its selection would then hit the
        // wrong row.
        if (!view || view->instrument() != t.get()) return;
        // The action called here registers its own inverse in turn, which is what makes the change
        // repeatable in the other direction.
        if (select)
            view->selectContainerAction(c);
        else
            view->deselectContainerAction(c);
    });
}

void nameStep(const KxTrackView& row, const QString& name) {
    if (vd::UndoManager* undo = row.undoManager()) undo->setActionName(name.toStdString());
}

}  // namespace

// Selecting what is already selected returns before anything is registered or named, so it leaves
// no trace in the undo step.
void KxTrackView::selectContainer(const std::shared_ptr<KxContainer>& container) {
    if (!container || isSelectedContainer(container.get())) return;
    selectContainerAction(container);
    nameStep(*this, localized(kSelectionChange));
}

void KxTrackView::deselectContainer(const std::shared_ptr<KxContainer>& container) {
    if (!container) return;
    deselectContainerAction(container);
    nameStep(*this, localized(kSelectionChange));
}

// Registers and selects without naming the step, so undo and creating commands can use it. The
// order of the list matters: its front becomes the lead of a drag in beginTracking().
void KxTrackView::selectContainerAction(const std::shared_ptr<KxContainer>& container) {
    if (!container) return;
    registerSelectionInverse(*this, container, false);
    if (!isSelectedContainer(container.get())) _selectedContainer.push_back(container);
    setEnabledNoteAction();
    invalidateContainer(container.get());
}

// The inverse is registered first and selects the container again. Undoing therefore appends it at
// the end of the selection, not at its former index.
void KxTrackView::deselectContainerAction(const std::shared_ptr<KxContainer>& container) {
    if (!container) return;
    registerSelectionInverse(*this, container, true);
    std::erase(_selectedContainer, container);
    setEnabledNoteAction();
    invalidateContainer(container.get());
}

void KxTrackView::clearSelection() {
    const bool hadSelection = !_selectedContainer.empty();
    // The list is moved out before the loop, so the selection is already empty while the
    // containers are invalidated. The clear() after it is needed because a moved-from vector has
    // no guaranteed content.
    const auto was = std::move(_selectedContainer);
    _selectedContainer.clear();
    for (const auto& c : was) {
        registerSelectionInverse(*this, c, true);
        invalidateContainer(c.get());
    }
    setEnabledNoteAction();
    // Clearing an empty selection does not rename the step; otherwise every plain press on empty
    // space would do so.
    if (hadSelection) nameStep(*this, localized(kSelectionChange));
}

// ---- Selection of beats ----

void KxTrackView::selectBeat(int beat) {
    // Repaints only if the beat is new. Unlike containers, selected beats are not registered for
    // undo.
    if (_selectedBeats.insert(beat).second) update();
}

void KxTrackView::deselectBeat(int beat) {
    if (_selectedBeats.erase(beat) > 0) update();
}

void KxTrackView::clearBeats() {
    _selectedBeats.clear();
    update();
}

// Bars count from 1 and beats from 0, and so does the result: in four-beat bars, bar 3 beat 1 is 4
// * 2 + 1 = 9. Nothing is returned without a sentence, as 0 is a valid beat.
std::optional<int> KxTrackView::convertAbsBeat(int bar, int beat) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return std::nullopt;
    return timeSig(*s).numerator * (bar - 1) + beat;
}

// Answers only when exactly one beat is selected and that beat opens a bar. With four beats to the
// bar, beat 8 gives bar 3 while beat 9 gives 0, meaning none.
int KxTrackView::selectedBar() const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || _selectedBeats.size() != 1) return 0;
    const int numerator = timeSig(*s).numerator;
    const int beat = *_selectedBeats.begin();
    return beat % numerator == 0 ? beat / numerator + 1 : 0;
}

// Returns first bar and count if the selection starts on the first beat of a bar and ends on the
// last beat of one. In four-beat bars, beats 4 to 11 give {2, 2} and beats 4 to 10 give {0, 0}.
// Only the two ends are tested, not the beats between.
vd::Range KxTrackView::selectedBars() const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || _selectedBeats.empty()) return {0, 0};
    const int numerator = timeSig(*s).numerator;
    const int first = *_selectedBeats.begin();
    const int last = *_selectedBeats.rbegin();
    if (first % numerator != 0 || last % numerator != numerator - 1) return {0, 0};
    return {first / numerator + 1, last / numerator - first / numerator + 1};
}

// -1 stands for no single beat, because 0 is the position of the very first beat.
int KxTrackView::selectedBeatPosition() const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || _selectedBeats.size() != 1) return -1;
    return *_selectedBeats.begin() * timeSig(*s).beatTicks;
}

// Both edge beats are included, so a band that just enters a beat takes it whole. Beats starting
// at or after the sentence's end are left out.
std::set<int> KxTrackView::beatIntersectingRect(vd::Rect rect) const {
    std::set<int> beats;
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return beats;
    const TimeSig t = timeSig(*s);
    // Computed in long long so that bars times beats times ticks cannot overflow int.
    const long long end = (long long)std::max(0, s->noOfBars()) * t.numerator * t.beatTicks;
    for (int n = beatAtX(rect.x); n <= beatAtX(rect.maxX()); ++n)
        if ((long long)n * t.beatTicks < end) beats.insert(n);
    return beats;
}

// Collects candidates bar by bar and then tests their drawn bounds. Chords are skipped, and an
// empty rect finds nothing.
std::vector<std::shared_ptr<KxContainer>> KxTrackView::containersIntersectingRect(vd::Rect rect) const {
    std::vector<std::shared_ptr<KxContainer>> found;
    KxTrack* track = instrument();
    if (!track || !selectedSentence() || rect.isEmpty()) return found;
    int bar1 = 0, bar2 = 0, beat = 0, position = 0;
    convertPoint({rect.x, rect.y}, bar1, beat, position);
    convertPoint({rect.maxX(), rect.maxY()}, bar2, beat, position);
    // When both corners fall in one bar, the bar before is searched too: snapping can carry a
    // point at a bar's end into the next bar, and its containers would be missed.
    if (bar1 == bar2 && bar1 > 1) --bar1;
    // While notes are entered, -1 leaves the kind open; in a message lane only the lane's own kind
    // is found.
    const int kind = track->createKind() < KxContainer::kFirstMessage ? -1 : track->createKind();
    // A strip 2 high is a question about time only.
    const bool byTime = rect.height == 2;
    for (int bar = bar1; bar <= bar2; ++bar) {
        for (const auto& c : track->contentsInBar(bar, -1, -1, -1, kind)) {
            auto note = asNote(c);
            if (!note) continue;
            vd::Rect bounds = note->bounds();
            // Flattened to the height from 0 to 1, the bounds lie within the strip's 0 to 2, so
            // only x decides. The beat band asks this way at its release.
            if (byTime) bounds = {bounds.x, 0, bounds.width, 1};
            // The search keeps a container that turns up for more than one bar from being listed
            // twice.
            if (overlaps(bounds, rect) && std::find(found.begin(), found.end(), c) == found.end())
                found.push_back(c);
        }
    }
    return found;
}

// ---- Hit tests and the entry note ----

bool KxTrackView::isClickInRedBelt(vd::Point point) const {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    // Only a grand staff has a split line to take hold of.
    if (!track || !s || track->staffType() != kGrandStaff) return false;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    const TimeSig t = timeSig(*s);
    // Snapping may carry a point at a bar's very end into the next bar.
    for (int b : {bar, bar - 1}) {
        if (b < 1) continue;
        const vd::Rect whole = convertFrombar(b, 0, 0, t.numerator * t.beatTicks);
        // The belt reaches from the split down by redBeltHeight, across the whole width of the
        // bar. Each bar has its own split, so it is looked up per bar.
        const int split = track->clefDivergingAtBar(b);
        if (vd::Rect{whole.x, double(split - redBeltHeight), whole.width, double(redBeltHeight)}.contains(point))
            return true;
    }
    return false;
}

void KxTrackView::changeEntryNoteContainer(vd::Point point) {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return;
    // The entry note is made on first use, so everything below can rely on it.
    if (!entryNoteContainer()) initEntryContainer();
    const auto& entry = entryNoteContainer();
    auto note = convertNoteFromPoint(point);
    if (!note) return;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    // Compares drawn heights rather than pitches: the entry note moves only if it would appear
    // somewhere else, which spares a repaint on each small mouse move.
    const bool sameHeight = entry->note() && convertHeightFromNote(note, bar).height ==
                                                 convertHeightFromNote(entry->note(), entry->bar()).height;
    if (sameHeight && bar == entry->bar() && beat == entry->beat() && position == entry->position()) return;
    // Places outside the sentence are refused, and the entry note stays at its last valid place.
    if (beat < 0 || position < 0 || bar < 1 || bar > s->noOfBars()) return;
    invalidateContainer(entry.get());
    entry->setNote_noUndo(note);
    entry->setBar_noUndo(bar, beat, position, entry->noteDuration());
    invalidateContainer(entry.get());
    update();
}

// For example, a point snapped to the first tick of bar 3 answers bar 2, while the first tick of
// bar 1 stays bar 1.
int KxTrackView::playBarAtPoint(vd::Point point) const {
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    // A click near a bar's end snaps to the next bar's first tick.
    if (bar > 1 && beat == 0 && position == 0) --bar;
    return bar;
}

// ---- Moving one container ----

void KxTrackView::moveContainer(const std::shared_ptr<KxNoteContainer>& container, std::shared_ptr<KxNote> note,
                                int tick) {
    // The drag steps call this between removeContents() and addContents(). On any refusal the
    // container keeps its old pitch, place and length, so the caller can add it back without
    // asking what happened.
    KxSentenceProtocol* s = selectedSentence();
    KxTrack* track = instrument();
    if (!s || !track || !container || !note) return;
    const int end = s->convertFrombar(s->noOfBars() + 1, 0, 0);
    const int oldTick = s->convertFrombar(container->bar(), container->beat(), container->position());
    const int oldDuration = container->noteDuration();
    // With a view type of 1 or less, a note moved in time gets the length 240; a change of pitch
    // alone keeps its length, and so do the other view types.
    const int duration = track->viewType() <= 1 && tick != oldTick ? 240 : oldDuration;
    // The new length must fit as well: a short note moved to the last tick
    // before the end would otherwise reach past it.
    if (tick < 0 || tick >= end || tick + oldDuration > end || tick + duration > end) return;

    // The old state is kept because a collision can be tested only once the container stands at
    // its new place.
    const auto oldNote = container->note();
    const int oldBar = container->bar(), oldBeat = container->beat(), oldPosition = container->position();
    int bar = 0, beat = 0, position = 0;
    s->convertDuration(tick, bar, beat, position);
    container->setNote(std::move(note));
    container->setBar(bar, beat, position, duration);
    // A collision puts back pitch, place and length together.
    if (containerUndercontainer(container.get())) {
        container->setNote(oldNote);
        container->setBar(oldBar, oldBeat, oldPosition, oldDuration);
        return;
    }
    if (container->kind() == KxContainer::kNote) {
        // A note that joins others at the same place, voice and staff half takes over the accent
        // of the first one found, so that the stack carries one accent.
        for (const auto& other : track->contentsInBar(bar, beat, position, container->part(), container->inGclef(), 1)) {
            if (other == container) continue;
            if (auto n = asNote(other)) {
                container->setAccent(n->accent());
                break;
            }
        }
    }
}

// ---- Mouse events ----

vd::Point KxTrackView::mouseRowPoint(const QMouseEvent* event) const {
    // Qt counts y from the top, the row from its bottom edge: in a row 200 high, an event at y 30
    // becomes 170.
    return {event->position().x(), QWidget::height() - event->position().y()};
}

void KxTrackView::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::MiddleButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (_mouse->mode != MouseTracking::None) return;  // a second button during a drag
    const auto mods = event->modifiers();
    // Noted before mouseDown(), because moves and the release are accepted only for the button
    // that began the press.
    _mouse->button = button;
    // The middle button auditions as Alt does: many window managers take
    // Alt with the left button for themselves.
    mouseDown({mouseRowPoint(event), 1, mods.testFlag(Qt::AltModifier) || button == Qt::MiddleButton,
               mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier)});
}

// Qt sends this event in place of the second press, so the first click has already run as a
// complete press of its own, with its own undo group, when the count of 2 arrives here.
void KxTrackView::mouseDoubleClickEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::MiddleButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (_mouse->mode != MouseTracking::None) return;
    const auto mods = event->modifiers();
    _mouse->button = button;
    mouseDown({mouseRowPoint(event), 2, mods.testFlag(Qt::AltModifier) || button == Qt::MiddleButton,
               mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier)});
}

void KxTrackView::mouseMoveEvent(QMouseEvent* event) {
    const vd::Point point = mouseRowPoint(event);
    if (_mouse->mode == MouseTracking::None) {
        // With no press under way a move only updates the cursor, to show what a press would do.
        resetCursorRects(point);
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Moves without the button that began the drag are ignored.
    if (!(event->buttons() & _mouse->button)) return;
    const auto mods = event->modifiers();
    trackMouse(point, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
}

void KxTrackView::mouseReleaseEvent(QMouseEvent* event) {
    // The release of another button must not end the drag.
    if (_mouse->mode == MouseTracking::None || event->button() != _mouse->button) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const auto mods = event->modifiers();
    endMouseTracking(mouseRowPoint(event), mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
}

void KxTrackView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    vd::NotificationCenter::defaultCenter().post(kChangeFirstResponderNotification,
                                                 static_cast<KxTrackViewProtocol*>(this));
}

void KxTrackView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Another window or a menu taking the keyboard leaves the row what it
    // was; only another view becoming the focus ends the selection.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        // Deselecting registers undo, so it runs inside a command like the other changes. The
        // beats go as well but register nothing.
        KxSong::Command command(trackingSong());
        clearSelection();
        clearBeats();
    }
    update();
}

void KxTrackView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden row cannot count on the release, so the drag is ended here at its last known point.
    // Otherwise the undo group would stay open and auditioned notes would keep sounding.
    if (_mouse->mode != MouseTracking::None) endMouseTracking(_mouse->latest, false, false);
}

// ---- Dispatch ----

void KxTrackView::mouseDown(const MousePress& press) {
    KxTrack* track = instrument();
    KxSentenceProtocol* sentence = selectedSentence();
    // Set before anything can return, so a press that starts no drag is still ended by its
    // release.
    _mouse->mode = MouseTracking::Consume;
    _mouse->press = _mouse->latest = press.point;
    _mouse->moved = false;
    if (!track || !sentence) {
        resetCursorRects(press.point);
        return;
    }
    // Focus is taken before the undo group opens. The row losing focus clears its selection in its
    // own focusOutEvent(), and that change thus stays outside this press's group.
    if (track->isExpand())
        setFocus(Qt::MouseFocusReason);
    else
        resignFocusIfCollapsed();
    if (_sentenceEdtior) _sentenceEdtior->playBarDidChange(playBarAtPoint(press.point));
    if (vd::UndoManager* undo = undoManager()) {
        // Stays open after this method returns; endMouseTracking() is its counterpart.
        undo->beginUndoGrouping();
        _mouse->grouped = undo;
    }

    // A row that only displays, a row that is locked and a press with the audition modifier all
    // lead to listening instead of editing.
    if (track->isNoteDisp() || !track->isWriteEnabled() || press.audition) {
        soundAndTrackMouse(press);
    } else {
        KxSong::Command command(trackingSong());
        if (track->createKind() < KxContainer::kFirstMessage) {
            if (press.clickCount >= 2) {
                // A double click on the split line drags it; elsewhere it creates a note. The
                // split can therefore not be moved by a single click and drag.
                if (isClickInRedBelt(press.point)) {
                    beginTracking(MouseTracking::RedBelt, press);
                } else {
                    // The entry note is moved to the click first, because createNoteWithShiftKey()
                    // is given no place of its own.
                    changeEntryNoteContainerWithEvent(press.point, press.command);
                    createNoteWithShiftKey(press.shift);
                }
            } else {
                selectAndTrackMouse(press);
            }
        } else if (press.clickCount >= 2) {
            // The mode stays Consume here, so moving on after the double click does not drag the
            // new message.
            createMIDImessage(press.point, press.command);
        } else {
            selectAndTrackMouse(press);
        }
    }
    resetCursorRects(press.point);
}

void KxTrackView::selectAndTrackMouse(const MousePress& press) {
    KxTrack* track = instrument();
    const auto hit = containerUnderPoint(press.point);
    const bool wasSelected = hit && isSelectedContainer(hit.get());
    // Without Shift the press reduces the selection to the container hit, even if it was one of
    // several. To drag a group, the last press must add a container with Shift.
    if (!press.shift) clearSelection();
    if (!hit) {
        clearBeats();
        // On empty space Shift decides between the two bands: beats with it, containers without
        // it.
        beginTracking(press.shift ? MouseTracking::BeatBand : MouseTracking::Rubberband, press);
        return;
    }
    if (press.shift && wasSelected) {
        deselectContainer(hit);
        return;  // the rest of the press is consumed
    }
    selectContainer(hit);
    auto note = asNote(hit);
    // The length handle comes before moving, and only view types above 1 have it.
    if (note && track->viewType() > 1 && note->draggingRect().contains(press.point)) {
        beginTracking(MouseTracking::Duration, press);
        changeDurationContainerWithEvent(TrackingPhase::Press, press.point, press.command);
    } else if (track->createKind() < KxContainer::kFirstMessage) {
        beginTracking(MouseTracking::MoveNotes, press);
    } else {
        beginTracking(MouseTracking::MoveMessages, press);
    }
}

void KxTrackView::soundAndTrackMouse(const MousePress& press) {
    // ---- A row that auditions by its own tracking ----
    _mouse->ownAudition = ownAudition(TrackingPhase::Press, press.point);
    if (_mouse->ownAudition) {
        _mouse->mode = MouseTracking::Audition;
        // Leaves before beginTracking(), so the list of sounding notes stays empty and the row's
        // own audition alone handles the drag and the release.
        return;
    }
    // ---- end ----
    {
        // The command ends with this block, so it is no longer held when beginTracking() starts
        // the notes.
        KxSong::Command command(trackingSong());
        clearSelection();
        if (auto hit = containerUnderPoint(press.point)) selectContainer(hit);
    }
    beginTracking(MouseTracking::Audition, press);
}

void KxTrackView::beginTracking(int mode, const MousePress& press) {
    MouseTracking& m = *_mouse;
    m.mode = MouseTracking::Mode(mode);
    m.press = press.point;
    m.moved = false;
    KxSentenceProtocol* s = selectedSentence();
    KxTrack* track = instrument();
    if (!s || !track) return;
    switch (m.mode) {
        case MouseTracking::MoveNotes:
        case MouseTracking::MoveMessages: {
            // The lead is the container selected first, not necessarily the one under the mouse.
            // If it is no note container there is nothing to drag, and the press is consumed.
            auto lead = _selectedContainer.empty() ? nullptr : asNote(_selectedContainer.front());
            if (!lead) {
                m.mode = MouseTracking::Consume;
                return;
            }
            m.t0 = m.last = s->convertFrombar(lead->bar(), lead->beat(), lead->position());
            m.end = s->convertFrombar(s->noOfBars() + 1, 0, 0);
            // The distance from the lead's drawn x to the mouse is taken off again at each step,
            // so the note does not jump. Lead at 100 and press at 106 give 6; with the mouse at
            // 150 the note is placed by 144.
            m.dx = press.point.x - convertXposFrombar(lead->bar(), lead->beat(), lead->position());
            // Held separately from the selection, which may change during the drag when marks are
            // reset.
            _moveingContainer = lead;
            if (m.mode == MouseTracking::MoveNotes) {
                m.note = lead->note();
                m.upperHalf = convertHeightFromNote(lead->note(), lead->bar()).inGclef;
                m.kindName = KxStaff::createKindString(lead->kind());
                // The note sounds as soon as it is pressed. The release ends it, whether or not it
                // was moved.
                lead->clickNoteOnAtBar(lead->bar(), lead->beat(), lead->position());
            } else {
                m.kindName = track->createKindString();
            }
            setCursor(Qt::ClosedHandCursor);
            break;
        }
        case MouseTracking::RedBelt: {
            int bar = 0, beat = 0, position = 0;
            convertPoint(press.point, bar, beat, position);
            // Split minus mouse height: a split at 100 pressed at 94 gives 6, so dragging to 98
            // asks for 104. The line keeps its distance from the mouse.
            m.offset = int(std::trunc(track->clefDivergingAtBar(bar) - press.point.y));
            m.splitStored = false;
            setClickPoint(press.point);
            break;
        }
        case MouseTracking::Audition: {
            int bar = 0, beat = 0, position = 0;
            convertPoint(press.point, bar, beat, position);
            m.sounding.clear();
            // Shift auditions all expanded rows at this x, not just the one pressed.
            if (press.shift) {
                for (const auto& t : s->instruments()) {
                    if (!t->isExpand() || !t->noteView()) continue;
                    auto under = t->noteView()->containersUnderPointX(press.point);
                    m.sounding.insert(m.sounding.end(), under.begin(), under.end());
                }
            } else {
                m.sounding = containersUnderPointX(press.point);
            }
            for (const auto& c : m.sounding) c->clickNoteOnAtBar(bar, beat, position);
            break;
        }
        default: break;
    }
}

void KxTrackView::trackMouse(vd::Point point, bool shift, bool command) {
    MouseTracking& m = *_mouse;
    // Recorded for a consumed press too, before the early return.
    m.latest = point;
    if (m.mode == MouseTracking::None || m.mode == MouseTracking::Consume) return;
    autoscroll(point);
    // Listening does not change the model, so this branch returns before a command is opened.
    if (m.mode == MouseTracking::Audition) {
        if (m.ownAudition) ownAudition(TrackingPhase::Drag, point);
        else auditionStep(point, shift);
        return;
    }
    // One command for each mouse event: it ends with this call, and the open undo group joins the
    // steps.
    KxSong::Command scope(trackingSong());
    switch (m.mode) {
        case MouseTracking::Rubberband: rubberbandStep(point, false, command); break;
        case MouseTracking::BeatBand: rubberbandStep(point, true, command); break;
        case MouseTracking::MoveNotes:
            // The flag stays set between steps; endMouseTracking() clears it.
            setWithCommandKey(command);
            moveNotesStep(point);
            break;
        case MouseTracking::MoveMessages:
            setWithCommandKey(command);
            moveMessagesStep(point);
            break;
        case MouseTracking::RedBelt: moveRedBeltStep(point); break;
        case MouseTracking::Duration: changeDurationContainerWithEvent(TrackingPhase::Drag, point, command); break;
        default: break;
    }
}

void KxTrackView::endMouseTracking(vd::Point point, bool shift, bool command) {
    MouseTracking& m = *_mouse;
    // The release is the drag's last step.
    trackMouse(point, shift, command);
    {
        KxSong::Command scope(trackingSong());
        KxTrack* track = instrument();
        switch (m.mode) {
            case MouseTracking::Rubberband: {
                // Only now do the containers in the band become selected; during the drag they
                // were merely marked, without undo.
                for (const auto& c : _rubberbandContainers) selectContainer(c);
                _rubberbandContainers.clear();
                // Must precede the reset of the rect, as the area to repaint is taken from it.
                markNeedsDisplay(outset(_rubberbandRect, 2));
                setRubberbandRect({});
                changeEntryNoteContainerWithEvent(point, command);
                break;
            }
            case MouseTracking::BeatBand: {
                for (int beat : rubberbandBeats()) selectBeat(beat);
                // The earlier containers go first, then those over the chosen beats are selected,
                // so the selection matches the beats of this band.
                clearSelection();
                if (!_rubberBeatRect.isEmpty()) {
                    // The band is widened to whole beats, so a container counts even if the mouse
                    // covered only part of its beat.
                    const vd::Rect beats = convertBeatRect(_rubberBeatRect);
                    for (const auto& c : containersIntersectingRect({beats.x, 0, beats.width, 2})) selectContainer(c);
                }
                _rubberBeatRect = {};
                setRubberbandBeats({});
                break;
            }
            case MouseTracking::MoveNotes: {
                // The contents are captured once, after the last step, and not at all for a click
                // that moved nothing.
                if (m.moved && _moveingContainer) {
                    _moveingContainer->captureContents();
                    setMoveActionName(m.kindName);
                }
                if (_moveingContainer) _moveingContainer->clickNoteOff();
                _moveingContainer = nullptr;
                break;
            }
            case MouseTracking::MoveMessages: {
                if (m.moved) setMoveActionName(m.kindName);
                _moveingContainer = nullptr;
                break;
            }
            case MouseTracking::RedBelt: {
                setClickPoint(std::nullopt);
                // Ties are looked at once, after the drag, and only if a split was really stored.
                if (m.splitStored && track) {
                    track->reappraiseTie();
                    nameStep(*this, localized("move ClefDiverg"));
                }
                update();
                break;
            }
            case MouseTracking::Duration:
                changeDurationContainerWithEvent(TrackingPhase::Release, point, command);
                break;
            default: break;
        }
    }
    // Outside the command above, as starting the audition was. An own audition gets its release
    // here and has an empty list to stop.
    if (m.mode == MouseTracking::Audition) {
        for (const auto& c : m.sounding) c->clickNoteOff();
        m.sounding.clear();
        if (m.ownAudition) ownAudition(TrackingPhase::Release, point);
        m.ownAudition = false;
    }
    setWithCommandKey(false);
    // Reset only after the last step and the cleanup, since both read the mode.
    m.mode = MouseTracking::None;
    m.note = nullptr;
    // The press, its drag and its release make one undo step. A document
    // that went away meanwhile has taken its undo manager with it.
    if (m.grouped && m.grouped == undoManager()) m.grouped->endUndoGrouping();
    m.grouped = nullptr;
    // Comes after the mode is None, so the cursor returns to what hovering at this point calls
    // for.
    resetCursorRects(point);
}

void KxTrackView::setMoveActionName(const std::string& kindName) {
    // The pattern itself goes through translation, so a language may place the word and the kind
    // differently. Untranslated, a kind X gives "Move(X)".
    nameStep(*this, localized("%1(%2)").arg(localized("Move"), QString::fromStdString(kindName)));
}

// ---- Bands ----

void KxTrackView::rubberbandStep(vd::Point point, bool beats, bool command) {
    const vd::Point p0 = _mouse->press;
    const vd::Rect old = beats ? _rubberBeatRect : _rubberbandRect;
    // Dragging back to the press point gives an empty band, which also empties what was caught.
    vd::Rect band = point == p0 ? vd::Rect{} : KxRectFromPoints(p0, point);
    // Beats are chosen by the x the drag spans alone: a level drag spans
    // beats as well as a slanted one.
    if (beats)
        band = point.x == p0.x ? vd::Rect{}
                               : vd::Rect{band.x, 0, band.width, std::max(1.0, double(QWidget::height()))};
    // An unchanged band skips the search and the repaint.
    if (band != old) {
        if (beats) {
            // Old and new area are repainted together, both widened to whole beats because that is
            // how the beat band is worked out.
            markNeedsDisplay(unionOf(convertBeatRect(old), convertBeatRect(band)));
            _rubberBeatRect = band;
            setRubberbandBeats(band.isEmpty() ? std::set<int>{} : beatIntersectingRect(band));
        } else {
            // The containers caught before are invalidated here and those caught now further down,
            // so a container that drops out of the band loses its mark.
            for (const auto& c : _rubberbandContainers) c->invalidate();
            // The margin of 2 takes in the border around the band.
            markNeedsDisplay(outset(unionOf(old, band), 2));
            _rubberbandContainers = band.isEmpty() ? decltype(_rubberbandContainers){} : containersIntersectingRect(band);
            setRubberbandRect(band);
            for (const auto& c : _rubberbandContainers) c->invalidate();
        }
    }
    // The entry note follows the mouse during a rubber band, but not while beats are chosen.
    if (!beats) changeEntryNoteContainerWithEvent(point, command);
}

// ---- Dragging notes ----

void KxTrackView::moveNotesStep(vd::Point point) {
    MouseTracking& m = *_mouse;
    KxSentenceProtocol* s = selectedSentence();
    KxTrack* track = instrument();
    // A copy of the pointer, so the lead stays alive while it is out of the track.
    const auto lead = _moveingContainer;
    if (!s || !track || !lead) return;
    // Points outside the row are skipped. So is the press point itself, which keeps a click
    // without movement from changing anything, although the release also runs a step.
    if (!vd::Rect{0, 0, double(width()), double(QWidget::height())}.contains(point) || point == m.press) return;
    const vd::Point at{point.x - m.dx, point.y};
    int bar = 0, beat = 0, position = 0;
    convertPoint(at, bar, beat, position);
    const int t = s->convertFrombar(bar, beat, position);
    const bool alone = _selectedContainer.size() == 1;
    // A note dragged alone takes its pitch from the mouse. In a group the lead keeps its pitch,
    // and the drag shifts time only.
    auto note = alone ? convertNoteFromPoint(at) : lead->note();
    if (!note) return;  // the red belt, or off the staff
    if (alone && lead->note()) {
        // A new pitch, not a new touch: the note keeps how loud it was.
        note->setVelocity(lead->note()->velocity());
        note->setDeltaVolume(lead->note()->deltaVolume());
    }

    const bool timeChanged = t != m.last;
    const bool pitchChanged = !m.note || note->realNoteNumber() != m.note->realNoteNumber();
    const bool upperHalf = convertHeightFromNote(note, bar).inGclef;
    // A tie joins equal pitches at fixed times, so a change of either breaks it. A slur survives a
    // new pitch and is reset only when the time or the staff half changes.
    if (lead->tie() && (timeChanged || pitchChanged)) resetTie(lead.get());
    if (lead->slur() && (timeChanged || upperHalf != m.upperHalf)) resetSlur(lead.get());
    // The old pitch is silenced before the note is altered; the new one starts at the end of the
    // step.
    if (timeChanged || pitchChanged) lead->clickNoteOff();

    if (!lead->triplet() && !lead->swing()) {
        track->removeContents(lead);
        // May refuse and leave the note as it was; it is added back either way, so the track does
        // not lose it.
        moveContainer(lead, note, t);
        track->addContents(lead);
    } else {
        // A note of a triplet or a swung pair keeps its time.
        if (upperHalf != m.upperHalf) resetTriplet(lead.get());
        track->removeContents(lead);
        // Given the tick of the press, so only the pitch can change.
        moveContainer(lead, note, m.t0);
        track->addContents(lead);
    }

    if (timeChanged) {
        // A copy: resetting a mark may change the selection.
        const auto others = _selectedContainer;
        for (const auto& c : others) {
            auto other = asNote(c);
            if (!other || other == lead) continue;
            if (other->tie()) resetTie(other.get());
            if (other->slur()) resetSlur(other.get());
            if (other->triplet() || other->swing()) continue;
            const int tick = s->convertFrombar(other->bar(), other->beat(), other->position());
            track->removeContents(other);
            // The others move by the lead's step: from 960 to 1440 is 480, which takes a note at
            // 2400 to 2880. Each keeps its own pitch, and moveContainer() leaves one in place that
            // would not fit.
            moveContainer(other, other->note(), tick + t - m.last);
            track->addContents(other);
        }
    }

    m.note = note;
    m.moved = true;
    // Without a new time or pitch the sounding note is left alone, so a small movement does not
    // strike it again.
    if (!timeChanged && !pitchChanged) return;
    lead->clickNoteOnAtBar(lead->bar(), lead->beat(), lead->position());
    m.last = t;
}

// ---- Dragging MIDI messages ----

void KxTrackView::moveMessagesStep(vd::Point point) {
    MouseTracking& m = *_mouse;
    KxSentenceProtocol* s = selectedSentence();
    KxTrack* track = instrument();
    const auto lead = _moveingContainer;
    if (!s || !track || !lead) return;
    if (!vd::Rect{0, 0, double(width()), double(QWidget::height())}.contains(point) || point == m.press) return;
    const int kind = track->createKind();
    int bar = 0, beat = 0, position = 0;
    convertPoint({point.x - m.dx, point.y}, bar, beat, position);
    const int t = s->convertFrombar(bar, beat, position);
    // The whole step is dropped when the mouse leaves the lane, so neither value nor time changes
    // out there.
    if (point.y < messageLaneBottom || point.y > messageLaneTop) return;
    for (const auto& other : track->contentsInBar(bar, beat, position, -1, kind))
        if (other != lead) return;  // the place holds another message of the kind
    // A place outside the sentence moves nothing, the lead nor the others.
    if (t < 0 || t >= m.end) return;

    track->removeContents(lead);
    // A message dragged alone also takes its value from the height. In a group the values stay and
    // only the times change.
    if (_selectedContainer.size() == 1) lead->setDynamic(messageValueAt(kind, point.y));
    lead->setBar(bar, beat, position, 0);
    track->addContents(lead);

    const auto others = _selectedContainer;
    for (const auto& c : others) {
        auto other = asNote(c);
        if (!other || other == lead) continue;
        // Each message is shifted by as much as the lead moved since the last step. One that would
        // leave the sentence stays put while the others go on.
        const int tick = s->convertFrombar(other->bar(), other->beat(), other->position()) + t - m.last;
        if (tick < 0 || tick >= m.end) continue;
        int b = 0, bt = 0, p = 0;
        s->convertDuration(tick, b, bt, p);
        track->removeContents(other);
        other->setBar(b, bt, p, 0);
        track->addContents(other);
    }
    // Updated only at the end, because the loop above still needs the previous tick.
    m.last = t;
    m.moved = true;
}

// ---- Dragging the split line ----

void KxTrackView::moveRedBeltStep(vd::Point point) {
    MouseTracking& m = *_mouse;
    KxTrack* track = instrument();
    if (!track || point == m.press) return;
    // Set before the range checks, so the click point follows the mouse even where no split can be
    // stored.
    setClickPoint(point);
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    const int raw = int(std::trunc(m.offset + point.y));
    // Rounds down to a multiple of 4 on both sides of zero: 103 gives 100, and -5 gives -8, where
    // plain integer division would give -4.
    const int split = raw >= 0 ? raw / 4 * 4 : -((-raw + 3) / 4 * 4);
    if (split < kLowestSplit || split > kHighestSplit) return;
    // Bars count from 1, so the size of the array is itself the last valid bar.
    if (bar < 1 || bar > int(track->clefDivergingArray().size())) return;
    track->setClefDiverging(split, bar);
    m.splitStored = true;
    // Visits both voices in both staff halves of this bar and picks the notes whose stored half no
    // longer agrees with the half their height now gives.
    for (int part : {0, 1}) {
        for (bool upper : {true, false}) {
            for (const auto& c : track->contentsInBar(bar, -1, -1, part, upper, -1)) {
                auto note = asNote(c);
                if (!note || !note->note()) continue;
                if (convertHeightFromNote(note->note(), bar).inGclef == note->inGclef()) continue;
                // Slurs and triplets are reset while the note still counts to its old half; the
                // note is set again after that.
                if (note->slur()) resetSlur(note.get());
                if (note->triplet()) resetTriplet(note.get());
                note->setNote(note->note());
            }
        }
    }
    // Runs once, when all notes of the bar have been dealt with.
    track->reorderContents();
}

// ---- Audition ----

void KxTrackView::auditionStep(vd::Point point, bool shift) {
    MouseTracking& m = *_mouse;
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return;
    std::vector<std::shared_ptr<KxNoteContainer>> under;
    if (shift) {
        for (const auto& t : s->instruments()) {
            if (!t->isExpand() || !t->noteView()) continue;
            auto found = t->noteView()->containersUnderPointX(point);
            under.insert(under.end(), found.begin(), found.end());
        }
    } else {
        under = containersUnderPointX(point);
    }
    if (under.empty()) {
        for (const auto& c : m.sounding) c->clickNoteOff();
        return;
    }
    // Only notes the mouse has left are stopped; those still under it are not cut off between two
    // moves.
    for (const auto& c : m.sounding)
        if (std::find(under.begin(), under.end(), c) == under.end()) c->clickNoteOff();
    m.sounding = std::move(under);
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    for (const auto& c : m.sounding) c->clickNoteOnAtBar(bar, beat, position);
}

// ---- Scrolling and cursors ----

void KxTrackView::autoscroll(vd::Point point) {
    // Climbs the parents to the nearest scroll area and stops there, so areas further out are not
    // moved.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area) continue;
        QWidget* content = area->widget();
        if (!content || !content->isAncestorOf(this)) return;
        // Turns the row's upward y back into Qt's downward one: in a row 200 high, 170 becomes 30
        // again.
        const QPoint at = mapTo(content, QPoint(int(point.x), int(QWidget::height() - point.y)));
        // With margins of 0 the view scrolls just far enough to show the point, and not at all if
        // it is already visible.
        area->ensureVisible(at.x(), at.y(), 0, 0);
        return;
    }
}

void KxTrackView::resetCursorRects(vd::Point point) {
    KxTrack* track = instrument();
    Qt::CursorShape shape = Qt::ArrowCursor;
    // During a drag the mode decides the shape, whatever lies under the mouse.
    if (_mouse->mode == MouseTracking::MoveNotes || _mouse->mode == MouseTracking::MoveMessages) {
        shape = Qt::ClosedHandCursor;
    } else if (_mouse->mode == MouseTracking::RedBelt) {
        shape = Qt::SplitVCursor;
    } else if (track && selectedSentence() && track->isExpand() && !track->isNoteDisp() && track->isWriteEnabled()) {
        // The split line is tested before the containers, so its cursor wins where both lie under
        // the mouse.
        if (track->createKind() < KxContainer::kFirstMessage && isClickInRedBelt(point)) {
            shape = Qt::SplitVCursor;
        } else if (auto hit = asNote(containerUnderPoint(point))) {
            shape = track->viewType() > 1 && hit->draggingRect().contains(point) ? Qt::SizeHorCursor
                                                                                  : Qt::OpenHandCursor;
        }
    }
    // Called on every hover move, so the cursor is set only when its shape really changes.
    if (cursor().shape() != shape) setCursor(shape);
}
