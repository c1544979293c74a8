// The keyboard side of a staff row: the key map, the entry note, the
// duration ladder, the dynamics cycle, messages made in the value lane, the
// context menu and the edit-lock toggle.

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "midi/KxPlayer.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/CapsLock.h"
#include "theory/KxNote.h"
#include "views/KxClefTrackView.h"
#include "views/KxSentenceEditorInterface.h"
#include "views/KxTrackView.h"

namespace {

QString localized(const char* text) { return QCoreApplication::translate("KxTrackView", text); }

// A null track counts as not editable, so callers can pass instrument() unchecked.
bool isEditablePianoRoll(const KxTrack* track) { return track && !track->isNoteDisp() && track->isWriteEnabled(); }

}  // namespace

// ---- Helpers shared with the mark and value commands ----

KxSong* KxTrackView::commandSong() const {
    // Null when no sentence is selected; changeDuration() and createMIDImessage() pass the result
    // straight on to KxSong::Command.
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->song() : nullptr;
}

// The kind is appended after translation, so only the fixed name is looked up: "Create" becomes
// the translated word followed by the kind in brackets. Without an undo manager nothing happens.
void KxTrackView::nameUndoStep(const char* name, bool withKind) const {
    vd::UndoManager* undo = undoManager();
    if (!undo) return;
    QString title = localized(name);
    if (withKind && instrument())
        title += QStringLiteral("(") + QString::fromStdString(instrument()->createKindString()) + QStringLiteral(")");
    undo->setActionName(title.toStdString());
}

// Goes through the sentence's own conversion so that the result can be compared with the other
// ticks computed here; startTick() serves only when no sentence is selected.
int KxTrackView::tickOf(const KxContainer& container) const {
    KxSentenceProtocol* sentence = selectedSentence();
    return sentence ? sentence->convertFrombar(container.bar(), container.beat(), container.position())
                    : container.startTick();
}

// Returns a copy in selection order, so a caller may change the selection while it walks the list.
// Chords are filtered out because the cast to KxNoteContainer is unchecked.
std::vector<std::shared_ptr<KxNoteContainer>> KxTrackView::selectedNoteContainers() const {
    std::vector<std::shared_ptr<KxNoteContainer>> notes;
    for (const auto& c : selectedContainers())
        if (c && c->containerClass() != KxContainerClass::Chord)
            notes.push_back(std::static_pointer_cast<KxNoteContainer>(c));
    return notes;
}

bool KxTrackView::placeContainer(const std::shared_ptr<KxNoteContainer>& container, int bar, int beat, int position,
                                 int duration) {
    KxTrack* track = instrument();
    // A container that left the track (a stale selection) is not brought back.
    if (!track || !container || !holdsContainer(*container)) return false;
    // The container is taken out before its place changes and added afterwards, so addContents()
    // sees the new bar, beat and position.
    track->removeContents(container);
    container->setBar(bar, beat, position, duration);
    track->addContents(container);
    return true;
}

// Compares addresses, not contents: an equal container that is another object does not count.
// False without a track.
bool KxTrackView::holdsContainer(const KxContainer& container) const {
    const KxTrack* track = instrument();
    return track && std::any_of(track->contents().begin(), track->contents().end(),
                                [&container](const auto& c) { return c.get() == &container; });
}

// Goes to selectContainerAction() rather than selectContainer(), because the latter would name the
// step "Selection Change"; the creating command sets its own name.
void KxTrackView::selectCreatedContainer(const std::shared_ptr<KxNoteContainer>& container) {
    // Part of the creating step, so its undo also takes the selection back.
    selectContainerAction(container);
}

// ---- Keys ----

void KxTrackView::keyPressEvent(QKeyEvent* event) { keyDown(event); }

// The event is accepted up front and handed back only at the end, when no branch took the key. The
// order is the lock shortcut, the letter map matched by text, the space bar, then the keys matched
// by code.
void KxTrackView::keyDown(QKeyEvent* event) {
    // The keypad bit is dropped because an arrow pressed on the keypad would otherwise count as
    // modified and miss the switch below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods & Qt::ShiftModifier;
    _withCapsLockKey = vd::CapsLock::isOn();
    event->accept();

    // The edit lock's key equivalent.
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_L) return lockOperation();

    // The map compares text in both cases, since Shift or Caps Lock may deliver the capital.
    // Whether a key extends is read from the Shift modifier and not from the letter's case.
    const QString text = event->text();
    const bool editable = isEditablePianoRoll(instrument());
    // The keys of the map are swallowed when their condition fails.
    if (text == QStringLiteral("\r")) {
        // Return enters a note only while Caps Lock is on; otherwise the key is swallowed without
        // effect.
        if (editable && _withCapsLockKey) createNoteWithShiftKey(shift);
        return;
    }
    if (text == QStringLiteral("c") || text == QStringLiteral("C")) {
        if (editable) changeDuration(shift);
        return;
    }
    if (text == QStringLiteral("u") || text == QStringLiteral("U")) {
        if (editable) moveUp();
        return;
    }
    if (text == QStringLiteral("d") || text == QStringLiteral("D")) {
        if (editable) moveDown();
        return;
    }
    if (text == QStringLiteral(",") || text == QStringLiteral("<")) {
        // Shift picks the variant here as well; "<" is matched because that is what Shift with the
        // comma yields on many layouts.
        if (editable) shift ? moveBackwardAndModifySelection() : moveLeft();
        return;
    }
    if (text == QStringLiteral(".") || text == QStringLiteral(">")) {
        if (editable) shift ? moveForwardAndModifySelection() : moveRight();
        return;
    }
    // Not tied to editable, so playback can be started and stopped from a locked row too.
    if (text == QStringLiteral(" ")) return toggleTransport();

    // The standard editing keys, mapped here rather than left to the
    // platform: Shift extends the selection.
    if (!(mods & ~Qt::ShiftModifier)) {
        switch (event->key()) {
        case Qt::Key_Up: return shift ? moveUpAndModifySelection() : moveUp();
        case Qt::Key_Down: return shift ? moveDownAndModifySelection() : moveDown();
        case Qt::Key_Left: return shift ? moveLeftAndModifySelection() : moveLeft();
        case Qt::Key_Right: return shift ? moveRightAndModifySelection() : moveRight();
        case Qt::Key_Backspace:
        case Qt::Key_Delete: return deleteBackward();
        default: break;
        }
    }
    // Takes back the accept() from the top so that Qt can offer the key to the parent widget.
    event->ignore();
    QWidget::keyPressEvent(event);
}

void KxTrackView::toggleTransport() {
    KxPlayer& player = KxPlayer::sharedInstance();
    player.changeStartStopState();
    player.startStop();
}

// ---- The entry note ----

void KxTrackView::moveEntryNoteNextPosition(const KxContainer* container, bool forward) {
    KxSentenceProtocol* sentence = selectedSentence();
    const auto& entry = entryNoteContainer();
    if (!container || !sentence || !entry) return;
    const int t = tickOf(*container);
    // Forward goes to the container's end, backward one sixteenth before its start. For a
    // container at tick 960 with length 480 the targets are 1440 and 720.
    const int target = forward ? t + container->noteDuration() : t - 240;
    if (target < 0) return;
    int bar = 0, beat = 0, position = 0;
    sentence->convertDuration(target, bar, beat, position);
    // A target past the last bar leaves the entry note where it is.
    if (position < 0 || bar > sentence->noOfBars()) return;
    // Invalidated before and after the move: the first call repaints the old place, the second the
    // new one.
    invalidateContainer(entry.get());
    entry->setBar_noUndo(bar, beat, position, entry->noteDuration());
    invalidateContainer(entry.get());
}

// Brings the row back in line with its track and sentence: selected containers the track no longer
// holds are dropped, and the entry note is clamped into the sentence.
void KxTrackView::fitToSentence() {
    const std::size_t selected = _selectedContainer.size();
    // Erased directly and not through deselectContainerAction(), so no undo is registered for
    // containers that have left the track.
    std::erase_if(_selectedContainer, [this](const auto& c) { return !c || !holdsContainer(*c); });
    if (_selectedContainer.size() != selected) update();

    KxSentenceProtocol* sentence = selectedSentence();
    const auto& entry = entryNoteContainer();
    if (!sentence || !entry) return;
    // The floors of 1 keep each upper bound at or above its lower one, as std::clamp requires.
    // Bars count from 1, beats from 0.
    const int bars = std::max(1, sentence->noOfBars());
    const int beats = std::max(1, sentence->numeratorOfTimeSig());
    // With 960 ticks to the beat the last position below comes out as 959 / 240 * 240 = 720; with
    // 240 ticks it is 0.
    const int beatTicks = std::max(1, sentence->beatDuration());
    // The last sixteenth of a beat is the latest place a step can start.
    const int lastPosition = std::max(0, (beatTicks - 1) / 240 * 240);
    const int bar = std::clamp(entry->bar(), 1, bars);
    const int beat = std::clamp(entry->beat(), 0, beats - 1);
    const int position = std::clamp(entry->position(), 0, lastPosition);
    if (bar == entry->bar() && beat == entry->beat() && position == entry->position()) return;
    invalidateContainer(entry.get());
    entry->setBar_noUndo(bar, beat, position, entry->noteDuration());
    invalidateContainer(entry.get());
}

// ---- Durations and dynamics ----

bool KxTrackView::changeDurationOneNote(const std::shared_ptr<KxNoteContainer>& c, bool extending) {
    // Moves one note or rest a step up the duration ladder, back to the shortest step when the
    // next does not fit. False means refused and unchanged, which changeDuration() answers with a
    // beep.
    KxSentenceProtocol* sentence = selectedSentence();
    KxTrack* track = instrument();
    if (!c || !sentence || !track) return false;
    // Inside a slur or tie chain, a triplet or a swung pair the length is
    // tied to its neighbours; the end of a slur or tie may change.
    if (c->slur() == 1 || c->slur() == 2 || c->tie() == 1 || c->tie() == 2 || c->triplet() > 0 || c->swing())
        return false;

    const int n = std::max(1, sentence->numeratorOfTimeSig());
    const int d = sentence->denominatorOfTimeSig();
    const int t = sentence->beatDuration();
    // The position is rounded to the nearest 240: 350 becomes 240, 360 becomes 480. Converting the
    // tick back below yields a proper bar and beat even if the rounding ran into the next beat.
    const int start = sentence->convertFrombar(c->bar(), c->beat(), (c->position() + 120) / 240 * 240);
    int bar = 0, beat = 0, p = 0;
    sentence->convertDuration(start, bar, beat, p);

    // The next onset in the same voice and staff half.
    std::optional<int> next;
    const auto& contents = track->contents();
    auto it = std::find(contents.begin(), contents.end(), std::static_pointer_cast<KxContainer>(c));
    if (it == contents.end()) return false;
    {
        // The first match later than start ends the scan, which takes the contents to be in time
        // order. Notes on the same tick do not count, so the members of a stack do not limit each
        // other.
        for (++it; it != contents.end(); ++it) {
            const auto& other = *it;
            if (other->containerClass() == KxContainerClass::Chord || other->kind() > KxContainer::kRest) continue;
            if (other->part() != c->part() || other->inGclef() != c->inGclef()) continue;
            const int tick = tickOf(*other);
            if (tick > start) {
                next = tick;
                break;
            }
        }
    }
    // The last beat plus one whole beat is the first tick after the bar. With four beats of 960
    // that is 3840 ticks past the bar's start.
    const int barEnd = sentence->convertFrombar(bar, n - 1, t);
    int limit = barEnd;
    // Normally the note stops at the next onset; extending lets it run over that onset, but still
    // not over the bar line.
    if (next && *next > start && *next < barEnd && !extending) limit = *next;
    int maxDur = limit - start;

    // The denominator selects a second cap that depends on where in the bar the note starts, so
    // that an off-beat start gets a shorter longest value than a start on the beat.
    switch (d) {
    case 2:
        maxDur = std::min(maxDur, t);
        if (p == 0 || p == 960) maxDur = std::min(maxDur, t);
        else if (p == 480) maxDur = std::min(maxDur, 960);
        else maxDur = std::min(maxDur, 480);
        break;
    // For example, a note on beat 1 may last up to 2880, one at position 480 up to 1440, and one
    // at 720 only 240. The smaller of this and the limit above wins.
    case 4:
        if (p == 0 && beat == 0) maxDur = std::min(maxDur, 3840);
        else if (p == 0 && beat == 1) maxDur = std::min(maxDur, 2880);
        else if (p == 0) maxDur = std::min(maxDur, 1920);
        else if (p == 480) maxDur = std::min(maxDur, 1440);
        else if (p == 240) maxDur = std::min(maxDur, 720);
        else maxDur = std::min(maxDur, 240);
        break;
    // Beats go in threes: the first of a group may fill three beats, the second two, the third
    // one. With t at 480, beat 3 gets up to 1440, beat 4 up to 960 and beat 5 up to 480.
    case 8:
        if (beat % 3 == 0 && beat <= 9) maxDur = std::min(maxDur, 3 * t);
        else if (beat % 3 == 1 && beat <= 10) maxDur = std::min(maxDur, 2 * t);
        else maxDur = std::min(maxDur, t);
        if (p > 0) maxDur = 240;
        break;
    default: break;
    }

    // Only the first step longer than the present length is tried, so the ladder must ascend. If
    // that step exceeds maxDur, or there is none, the front stays and the cycle starts over.
    int duration = durationLadder.front();
    for (int step : durationLadder) {
        if (step <= c->noteDuration()) continue;
        if (step <= maxDur) duration = step;
        break;
    }

    track->removeContents(c);
    c->setBar(c->bar(), c->beat(), c->position(), duration);
    // If the new length collides with another container, the shortest step is used instead.
    if (containerUndercontainer(c.get())) c->setBar(c->bar(), c->beat(), c->position(), durationLadder.front());
    track->addContents(c);
    // Puts the entry note at the end of the changed note, ready for the next one. With several
    // notes selected it ends up behind the last one changed.
    moveEntryNoteNextPosition(c.get(), true);
    return true;
}

// Cycles through 0 to 9: 8 becomes 9, and 9 goes back to 0.
void KxTrackView::changeDynamic(KxNoteContainer* container) {
    if (!container) return;
    container->setDynamic(container->dynamic() >= 9 ? 0 : container->dynamic() + 1);
}

// The whole selection is changed in one command, with at most one beep however many notes refuse.
// If lengths and dynamics both change, the step is named after the lengths. Other kinds are passed
// over.
void KxTrackView::changeDuration(bool extending) {
    KxSong::Command command(commandSong());
    bool refused = false, durations = false, marks = false;
    for (const auto& c : selectedNoteContainers()) {
        if (c->kind() == KxContainer::kNote || c->kind() == KxContainer::kRest) {
            if (changeDurationOneNote(c, extending)) durations = true;
            else refused = true;
        } else if (c->kind() == KxContainer::kDynamics) {
            changeDynamic(c.get());
            marks = true;
        }
    }
    if (refused) vd::Beep::beep();
    if (durations) nameUndoStep("ChangeDuration");
    else if (marks) nameUndoStep("ChangeDynamic");
}

// ---- Messages ----

std::shared_ptr<KxNoteContainer> KxTrackView::createMIDImessage(vd::Point point, bool commandKey) {
    KxTrack* track = instrument();
    KxSentenceProtocol* sentence = selectedSentence();
    if (!track || !sentence) return nullptr;
    // A point outside the lane returns null silently; the beep further down is for a point in the
    // lane whose place cannot take the message.
    if (point.y < messageLaneBottom || point.y > messageLaneTop) return nullptr;
    const int kind = track->createKind();
    int value = 0;
    // The hundreds of the kind choose the scale. At 64 above the lane's bottom, groups 0 and 4
    // give 64 and group 3 gives 64 * 128 = 8192; group 1 is a switch and knows only 0 and 127.
    switch (kind / 100) {
    case 0:
    case 4: value = int(point.y - messageLaneBottom); break;
    case 1: value = point.y >= 74 ? 127 : 0; break;
    case 3: value = int((point.y - messageLaneBottom) * 128); break;
    default: value = 0; break;
    }
    // convertPoint() has no argument for the modifier, so the key is handed over as a flag and
    // cleared straight after the call, lest it affect later conversions.
    setWithCommandKey(commandKey);
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    setWithCommandKey(false);
    // The snap may round up past the last bar: there is no place there.
    const int end = sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0);
    const int tick = sentence->convertFrombar(bar, beat, position);
    // Only the same kind on the same tick blocks the place; messages of different kinds may share
    // it.
    const bool taken = std::any_of(track->contents().begin(), track->contents().end(), [&](const auto& c) {
        return c->containerClass() != KxContainerClass::Chord && c->kind() == kind && tickOf(*c) == tick;
    });
    if (bar < 1 || tick < 0 || tick >= end || taken) {
        vd::Beep::beep();
        return nullptr;
    }
    // Filled in before it belongs to the track, so that nothing of it is undone
    // but its addition.
    auto message = std::make_shared<KxNoteContainer>();
    message->setKind(kind);
    message->setDynamic(value);
    message->setNote_noUndo(std::make_shared<KxNote>("C ", 4, 127, KxNote::kPlain));
    message->setTrack(track);
    // Length 0: a message has a place in time but no extent, and moveMessagesStep() keeps it so.
    message->setBar_noUndo(bar, beat, position, 0);
    // Opened after the refusals, so a rejected click opens no command here. On a double click
    // mouseDown() already holds a command, and this one nests in it.
    KxSong::Command command(commandSong());
    track->addContents(message);
    selectCreatedContainer(message);
    nameUndoStep("Create", true);
    return message;
}

// ---- Context menu and the edit lock ----

QMenu* KxTrackView::menuForEvent(QContextMenuEvent*) {
    // No menu without an editor, in an inactive window or on a row that cannot be edited;
    // contextMenuEvent() then passes the event on.
    if (!sentenceEdtior() || !window()->isActiveWindow() || !isEditablePianoRoll(instrument())) return nullptr;
    return sentenceEdtior()->contextMenuForNoteTrack();
}

void KxTrackView::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so the event is finished before the user chooses anything.
    if (QMenu* menu = menuForEvent(event)) menu->popup(event->globalPos());
    else event->ignore();
}

void KxTrackView::lockOperation() {
    KxTrack* track = instrument();
    auto* header = track ? dynamic_cast<KxClefTrackView*>(track->clefView()) : nullptr;
    if (!header || !header->operationButton()) return;
    QToolButton* button = header->operationButton();
    // The button holds the lock state and is flipped here. setChecked() does not emit clicked(),
    // so opechange() is called directly to carry the change out.
    const bool on = !button->isChecked();
    button->setChecked(on);
    header->opechange(on);
}
