// Note entry on a note row: the notes inspector's controls for the
// selection, notes made at the entry note from the keyboard, the mouse and
// MIDI step input, and the horizontal moves of the selection and the entry
// note. Every edit runs as one command of the song and is one undo step,
// the selection made with it included.

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/KxTransport.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "theory/KxNote.h"
#include "theory/KxNotesForAnalyze.h"
#include "views/KxNoteControls.h"
#include "views/KxNoteTrackView.h"
#include "views/KxSentenceEditorInterface.h"

namespace {

using Control = KxNoteControls::Control;

// In ticks: a quarter of the 960-tick beat that setEnabledNoteAction assumes when no sentence is
// selected.
constexpr int kSixteenth = 240;
constexpr int kTenuto = 2;

// The controls a closed edit lock or an empty note selection disables.
constexpr std::array<Control, 16> kNoteControls{
    Control::normalButton, Control::staccatoButton, Control::tenutoButton, Control::slurButton,
    Control::tieButton, Control::tripretButton, Control::restButton, Control::partButton,
    Control::reverseButton, Control::swingButton, Control::velocitySlider, Control::velocityText,
    Control::relativeVelocity, Control::pitchBendTypePop, Control::pitchBendLengthSlider,
    Control::pitchBendDepthSlider,
};

// Switches off the whole list in one go and blanks the velocity text, so no number of an earlier
// selection stays on show. The slider values are left as they are.
void disableNoteControls(KxNoteControls& inspector) {
    for (Control control : kNoteControls) inspector.setControlEnabled(control, false);
    inspector.setVelocityText("");
}

bool isNoteOrRest(const KxContainer& c) { return c.kind() == KxContainer::kNote || c.kind() == KxContainer::kRest; }

// Two equal notes and one twice as long (what a triplet is made of), or an
// existing triplet.
bool isTripletMaterial(const std::vector<std::shared_ptr<KxNoteContainer>>& run) {
    if (run.size() != 3) return false;
    const auto& first = run[0];
    // The run has to start at position 0 or 960 and, by the loop below, stay within one bar.
    if (first->position() != 0 && first->position() != 960) return false;
    for (const auto& c : run)
        if (c->bar() != first->bar()) return false;
    const std::array<int, 3> durations{run[0]->noteDuration(), run[1]->noteDuration(), run[2]->noteDuration()};
    // The long note must come last: 240, 240, 480 passes, while 480, 240, 240 does not.
    for (int unit : {240, 480, 960})
        if (durations == std::array<int, 3>{unit, unit, 2 * unit}) return true;
    // An existing triplet counts only when its members are numbered 1, 2, 3 in the order of the
    // run, whatever their durations.
    return run[0]->triplet() == 1 && run[1]->triplet() == 2 && run[2]->triplet() == 3;
}

// True for a note outside a triplet that starts at one of the listed positions and lasts 320 to
// 640 ticks, but not exactly one beat. A 480-tick note at position 480 passes with a 960-tick beat
// and fails where the beat itself is 480 ticks.
bool canSwing(const KxNoteContainer& c, int ticksPerBeat) {
    static constexpr std::array<int, 6> kSwingPositions{0, 480, 640, 960, 1440, 1600};
    const int d = c.noteDuration();
    return std::find(kSwingPositions.begin(), kSwingPositions.end(), c.position()) != kSwingPositions.end() &&
           d >= 320 && d <= 640 && d != ticksPerBeat && c.triplet() == 0;
}

}  // namespace

// ---- The notes inspector ----

void KxNoteTrackView::setEnabledNoteAction() {
    // Brings the inspector in line with the edit lock and the selection. It works in stages, each
    // later one judging its own buttons: first the velocity and pitch bend controls from one
    // leading note, then slur, tie and triplet from the continuous run, then swing and rest from
    // the whole selection.
    KxNoteControls* inspector = sentenceEdtior() ? sentenceEdtior()->noteInspector() : nullptr;
    if (!inspector) return;
    KxTrack* track = instrument();
    if (!track || !track->isWriteEnabled()) return disableNoteControls(*inspector);

    KxSentenceProtocol* sentence = selectedSentence();
    const int ticksPerBeat = sentence ? timeSig(*sentence).beatTicks : 960;
    const auto selected = selectedNoteContainers();

    std::shared_ptr<KxNoteContainer> first;
    // The first note or rest in the selection speaks for all of it: its velocity and pitch bend
    // are the values shown. Dynamics marks and other kinds are passed over.
    for (const auto& c : selected)
        if (isNoteOrRest(*c)) {
            first = c;
            break;
        }
    if (!first) {
        disableNoteControls(*inspector);
    } else {
        for (Control control : {Control::normalButton, Control::staccatoButton, Control::tenutoButton, Control::partButton,
                                Control::reverseButton, Control::velocitySlider, Control::velocityText,
                                Control::relativeVelocity})
            inspector->setControlEnabled(control, true);
        // In relative mode the slider keeps its place, while the text still shows the note's own
        // velocity.
        if (!inspector->isRelativeVelocity()) inspector->setVelocitySliderValue(first->vcoeff());
        inspector->setVelocityText(std::to_string(first->vcoeff()));
        inspector->setControlEnabled(Control::pitchBendTypePop, true);
        // The length and depth sliders are opened and filled only when choosing the note's bend
        // type yields a value above 0.
        if (inspector->selectPitchBendType(first->pitchBendType()) > 0) {
            inspector->setControlEnabled(Control::pitchBendLengthSlider, true);
            inspector->setControlEnabled(Control::pitchBendDepthSlider, true);
            inspector->setPitchBendLengthValue(first->pitchBendLength());
            inspector->setPitchBendDepthValue(first->pitchBendDepth());
        }
    }

    // Slur, tie and triplet only speak for a run of two or more onsets.
    if (const auto run = continueContainers(); run && run->size() >= 2) {
        const auto& head = run->front();
        const int tick = tickOf(*head);
        bool samePitch = true;
        for (const auto& c : *run) {
            // Containers at the head's own tick, the head included, are not compared, so the other
            // notes of a first chord do not count as a change of pitch. Containers without a note
            // are passed over too.
            if (tickOf(*c) == tick || !c->note() || !head->note()) continue;
            if (c->note()->realNoteNumber() != head->note()->realNoteNumber()) {
                samePitch = false;
                break;
            }
        }
        // Exactly one of the two is enabled: a tie joins onsets of equal pitch, and a single
        // differing pitch makes it a slur.
        inspector->setControlEnabled(Control::tieButton, samePitch);
        inspector->setControlEnabled(Control::slurButton, !samePitch);
        inspector->setControlEnabled(Control::tripretButton, isTripletMaterial(*run));
    }

    // The sizes match only when everything selected is a note container; one other container in
    // the selection turns both swing and rest off. The emptiness test is needed because all_of is
    // true for an empty range.
    const bool all = !selected.empty() && selected.size() == selectedContainers().size();
    inspector->setControlEnabled(Control::swingButton,
                                 all && std::all_of(selected.begin(), selected.end(), [&](const auto& c) {
                                     return canSwing(*c, ticksPerBeat);
                                 }));
    inspector->setControlEnabled(Control::restButton,
                                 all && std::all_of(selected.begin(), selected.end(), [](const auto& c) {
                                     // The rest button asks for members of a triplet only, those
                                     // numbered 1 to 3.
                                     return c->triplet() >= 1 && c->triplet() <= 3;
                                 }));
}

void KxNoteTrackView::invalidateContainer(const KxContainer* container) {
    KxTrackView::invalidateContainer(container);
    // Only a selected container's change can alter what the inspector shows.
    if (container && isSelectedContainer(container)) setEnabledNoteAction();
}

// ---- Notes at the entry note ----

std::shared_ptr<KxNoteContainer> KxNoteTrackView::entryNoteCopy(std::shared_ptr<KxNote> note, int vcoeff) const {
    // Builds the note to add from a copy of the entry note, leaving the entry note itself alone.
    // Callers must have checked that the track and the entry note exist. A null note keeps the
    // entry note's pitch and a negative vcoeff keeps its velocity.
    KxTrack* track = instrument();
    const auto& entry = entryNoteContainer();
    auto c = std::static_pointer_cast<KxNoteContainer>(entry->copy());
    // Filled in before it belongs to the track, so that its addition is all
    // the step has to undo.
    if (note) c->setNote_noUndo(std::move(note));
    c->setKind(track->createKind() == KxContainer::kDynamics ? KxContainer::kDynamics : KxContainer::kNote);
    if (track->viewType() == 2 || track->viewType() == 3) c->setAccent(kTenuto);
    if (vcoeff >= 0) c->setVcoeff(vcoeff);
    // Worked out after the pitch is set, since the height of the note decides the clef half, and
    // before the chord lookup below, which searches by that half.
    c->setInGclef(convertHeightFromNote(c->note(), c->bar()).inGclef);
    // A note added to a chord takes the chord's rhythm.
    if (c->kind() == KxContainer::kNote) {
        // Only the first note container found at the same bar, beat, position, part and clef half
        // is used. Its accent replaces the tenuto set above for view types 2 and 3.
        for (const auto& other : track->contentsInBar(c->bar(), c->beat(), c->position(), c->part(), c->inGclef(), 1)) {
            auto chord = std::dynamic_pointer_cast<KxNoteContainer>(other);
            if (!chord) continue;
            // Bar, beat and position are passed back unchanged; only the duration is new.
            c->setBar_noUndo(c->bar(), c->beat(), c->position(), chord->noteDuration());
            c->setAccent(chord->accent());
            c->setSwing(chord->swing());
            break;
        }
    }
    c->setTrack(track);
    // Comes last because the rectangle depends on the duration, which the chord may just have
    // changed.
    c->setBounds(convertRect(c.get()));
    return c;
}

void KxNoteTrackView::nameCreateStep() const {
    vd::UndoManager* undo = undoManager();
    // Named for notes whatever the track makes, dynamics marks included.
    if (undo)
        undo->setActionName(
            (QCoreApplication::translate("KxTrackView", "Create") + QStringLiteral("(Note)")).toStdString());
}

void KxNoteTrackView::createNoteWithShiftKey(bool /*shift*/) {
    KxTrack* track = instrument();
    const auto& entry = entryNoteContainer();
    if (!track || !entry || !entry->note() || !selectedSentence() || track->isNoteDisp() || !track->isWriteEnabled())
        return;
    // Runs before the copy is made, so that the new note takes the entry note's fitted place.
    fitToSentence();
    KxSong::Command command(commandSong());
    auto c = entryNoteCopy(nullptr, -1);
    // Refused with a beep when the copy would land on an existing container or the track has no
    // room for its place. Both tests need the finished copy, with its clef half and duration
    // settled.
    if (containerUndercontainer(c.get()) || !track->holdsPlace(*c)) {
        vd::Beep::beep();
        return;
    }
    track->addContents(c);
    clearSelection();
    selectContainer(c);
    // The step is given the new note, not the entry note, because a chord may have lent it another
    // duration.
    moveEntryNoteNextPosition(c.get(), true);
    nameCreateStep();
}

void KxNoteTrackView::createNotesFromMIDIInput(const KxNotesForAnalyze& notes) {
    KxTrack* track = instrument();
    const auto& entry = entryNoteContainer();
    // Unlike the keyboard path, this does not ask for a pitch on the entry note, since each key
    // brings its own.
    if (!track || !entry || !selectedSentence() || track->isNoteDisp() || !track->isWriteEnabled()) return;
    fitToSentence();
    KxSong::Command command(commandSong());
    // Cleared once before the loop, so that the notes made from one input end up selected
    // together.
    clearSelection();
    const int rowHeight = int(std::trunc(boundsHeight()));
    const int count = std::clamp(notes.noOfNotes(), 0, KxNotesForAnalyze::kCapacity);
    for (int i = 0; i < count; ++i) {
        // The track's octave shift is taken out of the key to get the number stored: key 60 with a
        // shift of 1 is kept as 48, and key 5 would become -7 and is dropped by the next test.
        const int number = int(notes.noteNoAtIndex(i)) - 12 * track->octShift();
        // A shift can take a key off the MIDI range: no note there.
        if (number < 0 || number > 127) continue;
        auto note = std::make_shared<KxNote>(number, 127, KxNote::kPlain);
        const double y = convertHeightFromNote(note, entry->bar()).height;
        // A pitch whose height falls outside the row is passed over without a beep, unlike a place
        // already taken.
        if (y < noteMargin || y > rowHeight - 8) continue;
        auto c = entryNoteCopy(std::move(note), notes.velocityAtIndex(i));
        if (containerUndercontainer(c.get()) || !track->holdsPlace(*c)) {
            vd::Beep::beep();
            continue;
        }
        track->addContents(c);
        selectContainer(c);
        // The entry note stays put until the last index, so that the notes of one chord share the
        // same place, and later ones pick up the rhythm of those added before them.
        if (i == count - 1) moveEntryNoteNextPosition(c.get(), true);
    }
    nameCreateStep();
}

// ---- Moving left and right ----

void KxNoteTrackView::announceBar(int bar) {
    KxSentenceEditorInterface* editor = sentenceEdtior();
    if (!editor) return;
    editor->playBarDidChange(bar);
    editor->visibleUpdate(convertFrombar(bar, 0, 0, 960));
}

void KxNoteTrackView::stepEntryNote(bool forward, bool announce) {
    // Held by value, so the container stays alive through the move and its bar can be read
    // afterwards.
    const auto entry = entryNoteContainer();
    if (!entry) return;
    fitToSentence();
    moveEntryNoteNextPosition(entry.get(), forward);
    if (announce) announceBar(entry->bar());
}

void KxNoteTrackView::moveHorizontally(bool forward) {
    KxTrack* track = instrument();
    auto movePlayer = [forward] { forward ? KxTransport::shared().moveRight() : KxTransport::shared().moveLeft(); };
    // Where notes cannot be edited the arrows move the player's bar.
    if (!track || track->isNoteDisp() || !track->isWriteEnabled()) return movePlayer();
    // With caps lock the arrows move the entry note and leave the selection alone.
    if (withCapsLockKey()) return stepEntryNote(forward, true);
    if (selectedContainers().empty()) return movePlayer();

    // A copy of the pointer, not a reference: the selection is cleared below and this container's
    // clef half is still needed after that.
    const auto first = selectedContainers().front();
    const auto target = forward ? track->nextContent(first.get()) : track->backwardContent(first.get());
    // With no neighbour on that side the selection stays, and no command has been opened yet.
    if (!target) return;
    KxSong::Command command(commandSong());
    clearSelection();
    // Kinds from kFirstMessage on are selected whatever their clef half. For lower kinds only
    // containers in the half of the one left behind are taken, so a chord is selected together
    // without the other staff's notes.
    const bool anyHalf = target->kind() >= KxContainer::kFirstMessage;
    for (const auto& c : track->contentsInBar(target->bar(), target->beat(), target->position(), -1, 0)) {
        if (c->kind() != target->kind() || (!anyHalf && c->inGclef() != first->inGclef())) continue;
        selectContainer(c);
    }
    announceBar(target->bar());
}

void KxNoteTrackView::moveLeft() { moveHorizontally(false); }

void KxNoteTrackView::moveRight() { moveHorizontally(true); }

// ---- A sixteenth earlier or later ----

void KxNoteTrackView::shiftBySixteenth(bool forward) {
    if (withCapsLockKey()) return stepEntryNote(forward, false);
    KxTrack* track = instrument();
    KxSentenceProtocol* sentence = selectedSentence();
    const auto notes = selectedNoteContainers();
    // Works on exactly one selected container, which must be a note container. Otherwise c stays
    // null, and the block below, which reads it, is skipped.
    bool ok = track && sentence && selectedContainers().size() == 1 && notes.size() == 1;
    std::shared_ptr<KxNoteContainer> c = ok ? notes.front() : nullptr;
    int tick = 0;
    if (ok) {
        // Marks bind a note to its neighbours' times.
        ok = c->slur() == 0 && c->tie() == 0 && c->triplet() == 0 && !c->swing() && holdsContainer(*c);
        tick = tickOf(*c);
        // The start of the bar after the last one, which a moved note must stay before: with an
        // end at 3840, a note at 3360 may go to 3600, but one at 3600 may not go on to 3840.
        const int end = sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0);
        ok = ok && (forward ? tick + kSixteenth < end : tick > 0);
    }
    if (!ok) {
        vd::Beep::beep();
        return;
    }
    KxSong::Command command(commandSong());
    // The note leaves the track before its time changes and returns afterwards, because the track
    // finds its contents by bar, beat and position. The local pointer keeps it alive in between.
    track->removeContents(c);
    moveContainer(c, c->note(), forward ? tick + kSixteenth : tick - kSixteenth);
    track->addContents(c);
    nameUndoStep("Move Note");
}

void KxNoteTrackView::moveBackwardAndModifySelection() { shiftBySixteenth(false); }

void KxNoteTrackView::moveForwardAndModifySelection() { shiftBySixteenth(true); }

// ---- The MIDI input's arrow keys ----

void KxNoteTrackView::moveLeftByMIDIInput() { stepEntryNote(false, true); }

// These keys step the entry note whatever the selection or the caps lock key, and the editor
// follows to its bar.
void KxNoteTrackView::moveRightByMIDIInput() { stepEntryNote(true, true); }
