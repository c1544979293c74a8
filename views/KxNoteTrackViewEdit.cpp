// The editing commands of a note row (and of the expert and rhythm rows that
// derive from it): pitch moves of the selection and of the entry note, the
// note clipboard, deletion, select-all, recording and voicing, and the menu
// validation that retitles the Edit items after the track's kind. Every model
// change runs as one command of the song and is one undo step.

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <set>

#include "midi/KxMIDIInput.h"
#include "midi/KxRealTimeRecording.h"
#include "model/DocumentArchive.h"
#include "model/KxNoteContainer.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "theory/KxNote.h"
#include "views/KxNoteTrackView.h"
#include "views/KxSentenceEditorInterface.h"

namespace {

// Looks texts up in the "KxTrackView" translation context, so entries for these menu words must be
// kept under that name.
QString localized(const char* text) { return QCoreApplication::translate("KxTrackView", text); }

// A track counts as piano roll whenever it is not shown in notation; a null track gives false.
// isEditable also needs the track to be write-enabled, and most commands below test it before they
// change anything.
bool isPianoRoll(const KxTrack* track) { return track && !track->isNoteDisp(); }
bool isEditable(const KxTrack* track) { return isPianoRoll(track) && track->isWriteEnabled(); }

// The sort is stable, so containers that compare equal keep the order they came in.
void sortByPosition(KxTrackView::NoteList& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
}

// Types in this family can be pasted into each other's tracks; any other type fits only a track of
// exactly its own kind.
bool isNoteFamily(const std::string& type) { return type == "Note" || type == "Dynamics"; }

// The classes copied containers can hold: the payload, note, pattern and
// phrase containers, and what those hold (notes, chords, a phrase with its
// tracks). The clipboard comes from any program: nothing else is made from
// it, whatever the shared registry knows.
const char* const kClipboardClasses[] = {
    "KxNoteCopyObj", "KxNoteContainer", "KxPatternContainer", "KxPhraseContainer", "KxNote",
    "KxChord",       "KxPhrase",        "KxRWBassPhrase",     "KxRFillPhrase",     "KxTrack",
    "KxBarInfo",     "KxChordContainer", "KxPercussionInfo",  "KxNoteRange",
};

// Turns the bytes stored under a type into a payload in three steps: fetch the data, decode it
// with a registry limited to the names above, and check that the root object really is a
// KxNoteCopyObj. A failure at any step gives null. Each call decodes afresh, so the caller gets
// containers that no track holds yet.
std::shared_ptr<KxNoteCopyObj> decodePayload(const vd::Pasteboard& pasteboard, const std::string& type) {
    const auto data = pasteboard.dataForType(type);
    if (!data) return nullptr;
    // Must run before the loop, which skips each name that has no factory in the shared registry.
    registerDocumentArchiveClasses();
    const vd::ArchiveRegistry& shared = vd::ArchiveRegistry::shared();
    // A local registry rather than the shared one: the reader sees only the classes copied into
    // it, so a class newly held by copied containers must also be added to the list above or it
    // will not decode.
    vd::ArchiveRegistry allowed;
    for (const char* name : kClipboardClasses)
        if (auto factory = shared.factory(name))
            allowed.registerClass(name, shared.version(name), factory, shared.superclass(name), shared.objectSize(name));
    auto result = vd::ArchiveReader::unarchive(*data, allowed);
    if (!result.ok()) return nullptr;
    const auto* root = result.root.object();
    if (!root || !*root || (*root)->archiveClassName() != KxNoteCopyObj::kClassName) return nullptr;
    return std::dynamic_pointer_cast<KxNoteCopyObj>(*root);
}

// Answers -1 for a container without a note, which lies outside the range 0 to 127 of real
// pitches.
int pitchOf(const KxNoteContainer& c) { return c.note() ? c.note()->realNoteNumber() : -1; }

// The plain position a triplet position stands in for.
int straightened(int position) {
    // Only these three values change, for example 320 to 240; every other position comes back as
    // it was.
    switch (position) {
    case 320: return 240;
    case 640: return 480;
    case 1280: return 960;
    default: return position;
    }
}

}  // namespace

// ---- Helpers ----

void KxNoteTrackView::handToEditor(const char* action) {
    // The editor answers commands when it is the program's editor window.
    auto* editor = dynamic_cast<vd::CommandResponder*>(sentenceEdtior());
    const vd::Command command{action, 0};
    // The null title asks for the answer alone. Only Enabled passes the command on; any other
    // answer, or an editor that is not a command responder, ends in a beep.
    if (editor && editor->validateCommand(command, nullptr) == Answer::Enabled) return editor->performCommand(command);
    vd::Beep::beep();
}

bool KxNoteTrackView::takesClipboardType(const std::string& type) const {
    const KxTrack* track = instrument();
    if (!track) return false;
    const std::string kind = track->createKindString();
    // Either family type fits either family track: a "Dynamics" payload is taken by a "Note"
    // track.
    if (isNoteFamily(type)) return isNoteFamily(kind);
    return type == kind;
}

std::optional<std::string> KxNoteTrackView::clipboardType() const {
    const KxTrack* track = instrument();
    if (!track) return std::nullopt;
    const vd::Pasteboard& pasteboard = vd::Pasteboard::general();
    // The track's own kind is tried first, so it wins when the pasteboard holds several types.
    // "Note" and "Dynamics" are tried for every track, even one that cannot take them, so callers
    // must also ask takesClipboardType.
    for (const std::string& type : {track->createKindString(), std::string("Note"), std::string("Dynamics")})
        if (pasteboard.hasType(type)) return type;
    return std::nullopt;
}

// The type is written out only on success; on a null result the caller's string is untouched. Menu
// validation passes null because it needs just the yes or no.
std::shared_ptr<KxNoteCopyObj> KxNoteTrackView::pastePayload(std::string* typeOut) const {
    KxSentenceProtocol* sentence = selectedSentence();
    const KxTrack* track = instrument();
    const auto type = clipboardType();
    if (!sentence || !track || !type || !takesClipboardType(*type)) return nullptr;
    auto payload = decodePayload(vd::Pasteboard::general(), *type);
    // Both parts of the time signature must match, because paste works out source places from bar
    // and beat numbers using this sentence's beats per bar.
    if (!payload || payload->numeratorOfTimeSig() != sentence->numeratorOfTimeSig() ||
        payload->denominatorOfTimeSig() != sentence->denominatorOfTimeSig())
        return nullptr;
    // Performance notes are not written back into notation.
    if (track->viewType() == 0 && payload->sourceViewType() != 0) return nullptr;
    if (typeOut) *typeOut = *type;
    return payload;
}

void KxNoteTrackView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Compares the typed character, not the key code, so only capital letters count, whether they
    // come from Shift or Caps Lock.
    const bool up = text == QStringLiteral("U"), down = text == QStringLiteral("D");
    // With any modifier besides Shift or the keypad flag, such as Control, the key goes to the
    // base class. A plain letter is accepted even when the row cannot be edited, so it is used up
    // there without effect.
    if ((up || down) && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        event->accept();
        if (isEditable(instrument())) up ? moveUp("U") : moveDown("D");
        return;
    }
    KxTrackView::keyPressEvent(event);
}

// ---- Pitch moves ----

void KxNoteTrackView::moveUp(const std::string& sender) {
    const KxTrack* track = instrument();
    if (!isEditable(track)) return;
    // Passing "U" gets the letter key past the Caps Lock branch. Without it, typing a capital with
    // Caps Lock on would move the entry note instead of the selection.
    if (withCapsLockKey() && sender != "U") return moveUpEntryNote(false);
    moveSelectionPitch(true, false);
}

void KxNoteTrackView::moveDown(const std::string& sender) {
    const KxTrack* track = instrument();
    if (!isEditable(track)) return;
    if (withCapsLockKey() && sender != "D") return moveDownEntryNote(false);
    moveSelectionPitch(false, false);
}

void KxNoteTrackView::moveUpAndModifySelection() {
    if (!isEditable(instrument())) return;
    if (withCapsLockKey()) return moveUpEntryNote(true);
    moveSelectionPitch(true, true);
}

void KxNoteTrackView::moveDownAndModifySelection() {
    if (!isEditable(instrument())) return;
    if (withCapsLockKey()) return moveDownEntryNote(true);
    moveSelectionPitch(false, true);
}

namespace {
// Whether a step gave a note a song holds, moved by exactly that many
// semitones: at the ends of the range a transposition keeps the note in it
// by an octave, which is no step the user asked for.
bool movedBy(const KxNote* note, const KxNote& old, int semitones) {
    // A step up from 60 must give exactly 61, and an octave up exactly 72. A null note or one that
    // rangeFault objects to also fails, and the callers then leave the old note in place.
    return note && note->realNoteNumber() == old.realNoteNumber() + semitones &&
           !KxNote::rangeFault(note->noteName(), note->oct(), note->velocity());
}
}  // namespace

// Moves each selected note on its own: it builds the new note, drops the move if pitch or row
// limits forbid it, sets the note, and puts the old one back if it landed on something. A note
// that cannot move is skipped while the others go on. Only a failed tie check stops the whole
// move.
void KxNoteTrackView::moveSelectionPitch(bool up, bool octave) {
    KxSong::Command command(commandSong());
    NoteList selection = selectedNoteContainers();
    sortByPosition(selection);
    if (!checkTie(selection, false)) return vd::Beep::beep();
    const int top = int(boundsHeight()) - 8;
    bool moved = false;
    for (const auto& c : selection) {
        const std::shared_ptr<KxNote> old = c->note();
        if (!old || !holdsContainer(*c)) continue;
        // An octave keeps the note name and changes only the octave number. A semitone is spelled
        // by direction, with C# going up and Cb going down.
        const auto note = octave ? std::make_shared<KxNote>(old->noteName(), old->oct() + (up ? 1 : -1), old->velocity(),
                                                            old->kind())
                                 : KxNote::transNoteFrom(*old, "C ", up ? "C#" : "Cb", up);
        if (!movedBy(note.get(), *old, (up ? 1 : -1) * (octave ? 12 : 1))) continue;
        const double y = convertHeightFromNote(note, c->bar()).height;
        // Only the edge being moved towards is tested, so a note already beyond the other edge can
        // still be brought back. A note below the margin may go up, for example.
        if (up ? y > top : y < noteMargin) continue;
        moved = true;
        c->setNote(note);
        // The new note has to be set before this lookup, which searches from the container's
        // present pitch. Landing on a container that is itself selected is not a collision, since
        // that one is part of the same move.
        const auto under = containerUndercontainer(c.get());
        if (under && !isSelectedContainer(under.get())) {
            c->setNote(old);
            vd::Beep::beep();
        }
    }
    // Without a moved note there is no step to name, and a name given now would go to the previous
    // edit.
    if (moved) nameUndoStep("ChangePitch");
}

void KxNoteTrackView::moveUpEntryNote(bool octave) {
    const auto& entry = entryNoteContainer();
    if (!entry || !entry->note()) return;
    // This reference points into the note the entry container holds. Replacing that note may end
    // its life, so setNote_noUndo has to stay after the last use of old.
    const KxNote& old = *entry->note();
    const auto note = octave ? std::make_shared<KxNote>(old.noteName(), old.oct() + 1, old.velocity(), old.kind())
                             : KxNote::transNoteFrom(old, "C ", "C#", true);
    if (!movedBy(note.get(), old, octave ? 12 : 1)) return;
    const double y = convertHeightFromNote(note, entry->bar()).height;
    // The margin and the height less 8 are both still allowed. Outside them the entry note keeps
    // its old pitch, but the row is redrawn all the same.
    if (y >= noteMargin && y <= int(boundsHeight()) - 8) entry->setNote_noUndo(note);
    update();
}

void KxNoteTrackView::moveDownEntryNote(bool octave) {
    const auto& entry = entryNoteContainer();
    if (!entry || !entry->note()) return;
    const KxNote& old = *entry->note();
    // "B " rather than "Cb": the entry note is spelled with sharps both ways.
    const auto note = octave ? std::make_shared<KxNote>(old.noteName(), old.oct() - 1, old.velocity(), old.kind())
                             : KxNote::transNoteFrom(old, "C ", "B ", false);
    if (!movedBy(note.get(), old, octave ? -12 : -1)) return;
    const double y = convertHeightFromNote(note, entry->bar()).height;
    if (y >= noteMargin && y <= int(boundsHeight()) - 8) entry->setNote_noUndo(note);
    update();
}

void KxNoteTrackView::moveEntryNoteByMIDIInput(unsigned char key) {
    const auto& entry = entryNoteContainer();
    const KxTrack* track = instrument();
    if (!entry || !track) return;
    // Takes the track's octave shift back out of the key: with a shift of 1, key 60 becomes 48.
    // The shift can push a key outside 0 to 127, and such a key is ignored.
    const int number = int(key) - 12 * track->octShift();
    if (number < 0 || number > 127) return;
    const auto note = std::make_shared<KxNote>(number, 127, KxNote::kPlain);
    const double y = convertHeightFromNote(note, entry->bar()).height;
    if (y >= noteMargin && y <= int(boundsHeight()) - 8) entry->setNote_noUndo(note);
    update();
}

// ---- Clipboard ----

void KxNoteTrackView::copy() {
    KxSentenceProtocol* sentence = selectedSentence();
    KxTrack* track = instrument();
    NoteList selection = selectedNoteContainers();
    if (!sentence || !track || selection.empty() || selectedBeats().empty()) return handToEditor("copy:");
    int bar = 0, beat = 0, position = 0;
    // Selected beats count from the start of the sentence, beginning at 0. Going through ticks
    // splits such a count into bar and beat: in a bar of four, beat 5 becomes bar 2, beat 1.
    sentence->convertDuration(sentence->convertFrombar(1, *selectedBeats().begin(), 0), bar, beat, position);
    KxNoteCopyObj payload;
    payload.setNumeratorOfTimeSig(sentence->numeratorOfTimeSig());
    payload.setDenominatorOfTimeSig(sentence->denominatorOfTimeSig());
    payload.setSelectedBar(bar);
    payload.setSelectedBeat(beat);
    payload.setSelectedBeatCount(int(selectedBeats().size()));
    payload.setSourceViewType(track->viewType());
    // Copies: the clipboard must not hold containers that stay in the track.
    KxNoteCopyObj::Contents contents;
    for (const auto& c : selection) contents.push_back(std::static_pointer_cast<KxNoteContainer>(c->copy()));
    payload.setContents(std::move(contents));
    if (!payload.writeToPasteboard(vd::Pasteboard::general(), track->createKindString())) vd::Beep::beep();
    // Copying changes nothing: naming a step here would rename the last edit.
}

void KxNoteTrackView::cut() {
    // Only what reached the clipboard is taken out of the track.
    if (selectedNoteContainers().empty() || selectedBeats().empty() || !isEditable(instrument()))
        return handToEditor("cut:");
    KxSong::Command command(commandSong());
    copy();
    deleteSelection();
    // Has to follow deleteSelection, which names the step "Delete"; the later name replaces it.
    nameUndoStep("Cut", true);
}

// Works in stages: find a type and payload that fit, compute the tick offset from the copied
// anchor to the first selected beat, check every container, then prepare the list and place it.
// Nothing in the song changes before the checks are through, so a refused paste leaves the track
// as it was.
void KxNoteTrackView::paste() {
    KxSentenceProtocol* sentence = selectedSentence();
    KxTrack* track = instrument();
    std::string type;
    if (!sentence || !track || selectedBeats().empty()) return handToEditor("paste:");
    const auto fitting = clipboardType();
    if (!fitting || !takesClipboardType(*fitting)) return handToEditor("paste:");
    const auto payload = pastePayload(&type);
    if (!payload) {
        // Data of our type that does not decode is refused here; a payload
        // of another time signature or source is the staff clipboard's.
        if (!decodePayload(vd::Pasteboard::general(), *fitting)) return vd::Beep::beep();
        return handToEditor("paste:");
    }

    const int numerator = sentence->numeratorOfTimeSig();
    const int beatTicks = sentence->beatDuration();
    const int target = sentence->convertFrombar(1, *selectedBeats().begin(), 0);
    int targetBar = 0, targetBeat = 0, targetPosition = 0;
    sentence->convertDuration(target, targetBar, targetBeat, targetPosition);
    // With four beats to a bar and 480 ticks to a beat, an anchor at bar 2, beat 1 lies at (1 * 4
    // + 1) * 480 = 2400. If the target is 6240, the offset is 3840. The arithmetic runs in long
    // long so that large bar numbers do not overflow an int.
    const long long offset =
        target - ((long long)(payload->selectedBar() - 1) * numerator + payload->selectedBeat()) * beatTicks;
    // Bars count from 1, so this is the first tick after the last bar; with 8 bars it is the start
    // of bar 9.
    const int end = sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0);
    const bool family = isNoteFamily(type);
    // Applies to notes and dynamics that land on another beat of the bar than they were copied
    // from, in view types below 2. They lose slur, tie, triplet and swing and get a fixed length
    // of 240.
    const bool straighten = family && payload->selectedBeat() != targetBeat && track->viewType() < 2;

    // Everything is checked before anything changes: the paste is taken
    // whole or refused whole.
    auto sourceTick = [&](const KxNoteContainer& c) {
        return ((long long)(c.bar() - 1) * numerator + c.beat()) * beatTicks + c.position();
    };
    for (const auto& c : payload->contents()) {
        const int kind = c->kind();
        // The family takes every kind below the message kinds, while other tracks take only the
        // kind they create.
        const bool kindFits = family ? kind < KxContainer::kFirstMessage : kind == track->createKind();
        // Kinds up to kRest must carry a note within 0 to 127; higher kinds need none.
        const bool noteFits = kind > KxContainer::kRest ||
                              (c->note() && c->note()->realNoteNumber() >= 0 && c->note()->realNoteNumber() <= 127);
        // Starts before the sentence cannot be placed; the decoder has kept
        // every place and length within the model's limits.
        if (!kindFits || !noteFits || sourceTick(*c) + offset < 0 || c->noteDuration() < 0) return vd::Beep::beep();
    }
    if (payload->contents().empty()) return vd::Beep::beep();

    KxSong::Command command(commandSong());
    // These containers were decoded for this paste alone, so they go into the track themselves,
    // without another copy.
    NoteList list(payload->contents().begin(), payload->contents().end());
    for (const auto& c : list) c->setTrack(track);
    // Order matters for modifyNotesForExpert, which looks only forward in the list for the rest of
    // a tied chain.
    if (list.size() > 1) sortByPosition(list);
    if (track->viewType() >= 2) {
        modifyNotesForExpert(list);
        // The conversion sets each container's track to null, so it has to be assigned again here.
        for (const auto& c : list) c->setTrack(track);
    }
    checkSlur(list, true);
    checkTie(list, true);
    checkTripet(list, true);

    auto clearUnder = [&](const std::shared_ptr<KxNoteContainer>& c) {
        // Each round takes one container out of the track: it ends.
        for (auto under = containerUndercontainer(c.get()); under; under = containerUndercontainer(c.get())) {
            auto other = std::static_pointer_cast<KxNoteContainer>(under);
            // Slur, tie and triplet are released while the container is still in the track, before
            // it is taken out.
            if (other->slur() > 0) resetSlur(other.get());
            if (other->tie() > 0) resetTie(other.get());
            if (other->triplet() > 0) resetTriplet(other.get());
            track->removeContents(other);
        }
    };
    bool placed = false;
    for (const auto& c : list) {
        // The marks are read before setBar and written again after it, so they do not depend on
        // what setBar does to them.
        const int slur = c->slur(), tie = c->tie(), triplet = c->triplet();
        const bool swing = c->swing();
        int bar = 0, beat = 0, position = 0;
        if (!family) {
            const long long tick = sourceTick(*c) + offset;
            // No bar of the sentence to live in.
            if (tick >= end) continue;
            sentence->convertDuration(int(tick), bar, beat, position);
            c->setBar(bar, beat, position, 0);
            // What already stands at this place with the track's kind gives way to the pasted
            // container, which has length 0.
            for (const auto& old : track->contentsInBar(bar, beat, position, -1, track->createKind()))
                if (old != c) track->removeContents(old);
            track->addContents(c);
            placed = true;
            continue;
        }
        int duration = c->noteDuration();
        int ownPosition = c->position();
        int newSlur = slur, newTie = tie, newTriplet = triplet;
        bool newSwing = swing;
        if (straighten) {
            ownPosition = straightened(ownPosition);
            newSlur = newTie = newTriplet = 0;
            newSwing = false;
            duration = 240;
        }
        // Swaps the original position within the beat for the straightened one: 320 turned into
        // 240 starts 80 ticks earlier. Without straightening the two positions are equal and
        // cancel out.
        const long long start = sourceTick(*c) - c->position() + ownPosition + offset;
        // A container that would start at or after the end has no bar of the
        // sentence to live in: it is left out.
        if (start >= end) continue;
        // A note reaching past the last bar is shortened to fit: with the end at 15360, a start of
        // 15120 and a length of 480 leave 240.
        if (start + duration > end) duration = int(end - start);
        sentence->convertDuration(int(start), bar, beat, position);
        c->setBar(bar, beat, position, duration);
        c->setSlur(newSlur);
        c->setTie(newTie);
        c->setTriplet(newTriplet);
        c->setSwing(newSwing);
        c->captureContents();
        // Runs after setBar, because the search goes by the container's new place, and before
        // addContents, so that the place is free when it goes in.
        clearUnder(c);
        track->addContents(c);
        placed = true;
    }
    // Everything fell past the end: no step to name (naming one would
    // rename the previous edit).
    if (!placed) return vd::Beep::beep();

    bool below = false;
    for (const auto& c : track->contents()) {
        // The cast below relies on this test: only containers of note kind that are not chords get
        // that far.
        if (c->kind() != KxContainer::kNote || c->containerClass() == KxContainerClass::Chord) continue;
        if (static_cast<const KxNoteContainer&>(*c).bounds().y < noteMargin) below = true;
    }
    // The scan covers the whole track, so an older note below the margin triggers this as well as
    // a pasted one.
    if (track->viewType() == 3 && below) {
        track->staffOptimizeing(track->notePitchCounts());
        if (KxSentenceEditorProtocol* editor = sentence->sentenceEditor()) editor->setUpView(true);
    }
    nameUndoStep("Paste", true);
}

// Expects the list sorted by position. Accent decides the final length, so slurred and tied notes
// are first given accent 2, which has no shortening branch. Every note ends with accent 2 and no
// slur, tie, triplet or swing, so a second pass leaves lengths alone. The containers come back
// without a track, and the caller must set it.
void KxNoteTrackView::modifyNotesForExpert(NoteList& containers) {
    std::set<const KxNoteContainer*> dropped;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        const auto& c = containers[i];
        if (dropped.count(c.get())) continue;
        const int bar = c->bar(), beat = c->beat(), position = c->position();
        int d = c->noteDuration();
        const int slur = c->slur(), tie = c->tie();
        c->setTrack(nullptr);
        if (slur > 0) {
            // Slur values 1 and 2 keep their full length through accent 2. Any other slur value
            // loses the slur but is still shortened as its own accent says.
            if (slur == 1 || slur == 2) c->setAccent(2);
            c->setSlur(0);
        }
        // Tie 1 opens a chain, 2 continues it and 3 closes it. Lengths of 480, 480 and 240 become
        // one note of 1200, and the two later containers are marked as dropped.
        if (tie == 1) {
            c->setTie(0);
            c->setAccent(2);
            const int pitch = pitchOf(*c);
            for (std::size_t j = i + 1; j < containers.size(); ++j) {
                const auto& next = containers[j];
                // Notes of other pitches in between are passed over, so tied chords do not break
                // each other's chains.
                if (pitchOf(*next) != pitch) continue;
                if (next->tie() == 2) {
                    d += next->noteDuration();
                    dropped.insert(next.get());
                } else if (next->tie() == 3) {
                    dropped.insert(next.get());
                    c->setBar(bar, beat, position, d + next->noteDuration());
                    break;
                }
            }
        }
        c->setTriplet(0);
        // A length of 480 becomes 432 with accent 0 and 240 with accent 1; fractions are cut off.
        if (c->accent() == 0) c->setBar(bar, beat, position, int(c->noteDuration() * 0.9));
        else if (c->accent() == 1) c->setBar(bar, beat, position, int(c->noteDuration() * 0.5));
        c->setAccent(2);
        c->setSwing(false);
    }
    // Dropped containers are erased only after the loop, so its indexes and references into the
    // list stay valid.
    containers.erase(std::remove_if(containers.begin(), containers.end(),
                                    [&dropped](const auto& c) { return dropped.count(c.get()) > 0; }),
                     containers.end());
}

// ---- Delete and select all ----

void KxNoteTrackView::deleteSelection() {
    KxTrack* track = instrument();
    // A row that cannot be edited leaves the command to the editor, while an editable row with
    // nothing selected just beeps.
    if (!isEditable(track)) return handToEditor("delete:");
    NoteList selection = selectedNoteContainers();
    if (selection.empty()) return vd::Beep::beep();
    KxSong::Command command(commandSong());
    sortByPosition(selection);
    // checkTripet gets its own list, so whatever it does to it cannot change which containers the
    // loop below removes.
    NoteList forTriplets = selection;
    // The checks stop at the first failure. One failure is enough to have the marks of every
    // selected container reset before it is removed.
    const bool complete = checkSlur(selection, false) && checkTie(selection, false) && checkTripet(forTriplets, false);
    for (const auto& c : selection) {
        if (!holdsContainer(*c)) continue;
        if (!complete) {
            if (c->slur() > 0) resetSlur(c.get());
            if (c->tie() > 0) resetTie(c.get());
            if (c->triplet() > 0) resetTriplet(c.get());
        }
        track->removeContents(c);
    }
    // Comes after the removals, because the selection still refers to the containers just taken
    // out.
    clearSelection();
    nameUndoStep("Delete", true);
}

void KxNoteTrackView::selectAll() {
    KxTrack* track = instrument();
    if (!track) return;
    KxSong::Command command(commandSong());
    const int createKind = track->createKind();
    // Gathered first and selected later, so the track's contents are not being walked while the
    // selection changes.
    std::vector<std::shared_ptr<KxContainer>> all;
    for (const auto& c : track->contents()) {
        if (c->containerClass() == KxContainerClass::Chord) continue;
        // Tracks with a create kind above 5 select only that kind; the others select everything
        // below the message kinds.
        if (createKind > 5 ? c->kind() == createKind : c->kind() < KxContainer::kFirstMessage) all.push_back(c);
    }
    // Has to be read before clearSelection, since clearing an existing selection also counts as a
    // step to name.
    const bool hadSelection = !selectedContainers().empty();
    clearSelection();
    clearBeats();
    for (const auto& c : all) selectContainer(c);
    // A following copy starts at bar 1, beat 0.
    selectBeat(0);
    // Selecting nothing over nothing opens no step to name.
    if (hadSelection || !all.empty()) nameUndoStep("Select", true);
}

// ---- Recording and voicing ----

void KxNoteTrackView::recordNotes() {
    KxTrack* track = instrument();
    if (!track) return;
    KxMIDIInput& input = KxMIDIInput::sharedInstance();
    // Works on a local copy of the recording, which the call below takes together with the overdub
    // setting.
    KxRecording recording = input.recording();
    KxRealTimeRecording::realTimeRecordingNotes(*track, recording, input.isOverdubbing());
    KxSentenceProtocol* sentence = selectedSentence();
    if (KxSentenceEditorProtocol* editor = sentence ? sentence->sentenceEditor() : nullptr) editor->setUpView(true);
}

// Does nothing when the row has no editor.
void KxNoteTrackView::voicingNotes() {
    if (sentenceEdtior()) sentenceEdtior()->showVoicingSheet(this);
}

void KxNoteTrackView::addVoicingNoteFromSource(const KxNoteContainer& source,
                                                const std::vector<std::shared_ptr<KxNote>>& voicingNotes,
                                                int voicingKind, int voicingOct) {
    KxTrack* track = instrument();
    if (!track) return;
    // Kinds 1 to 4 pick an entry of the list by position: with three notes, kind 3 takes the last
    // one, while kind 4 falls back to the source's own note, as does any kind outside 1 to 4. The
    // range test comes before the cast, so a negative kind never turns into a huge index.
    const KxNote* picked = voicingKind >= 1 && voicingKind <= 4 && std::size_t(voicingKind - 1) < voicingNotes.size()
                               ? voicingNotes[std::size_t(voicingKind - 1)].get()
                               : source.note().get();
    if (!picked) return;
    auto note = std::make_shared<KxNote>(picked->noteName(), picked->oct() + voicingOct, 127, KxNote::kPlain);
    // The octave shift can carry the pitch out of range; then nothing is added and the track stays
    // as it was.
    if (note->realNoteNumber() < 0 || note->realNoteNumber() > 127) return;
    KxSong::Command command(commandSong());
    auto copy = std::static_pointer_cast<KxNoteContainer>(source.copy());
    copy->setTrack(track);
    // Track and note are set before the search below, so that it looks for collisions at the
    // voiced pitch. The source container itself is not changed.
    copy->setNote(note);
    for (auto under = containerUndercontainer(copy.get()); under; under = containerUndercontainer(copy.get())) {
        auto other = std::static_pointer_cast<KxNoteContainer>(under);
        if (other->slur() > 0) resetSlur(other.get());
        if (other->tie() > 0) resetTie(other.get());
        if (other->triplet() > 0) resetTriplet(other.get());
        track->removeContents(other);
    }
    track->addContents(copy);
}

// ---- Voicing: the note clipboard as the sentence editor reads it ----

std::shared_ptr<KxNoteCopyObj> KxNoteTrackView::noteClipboardPayload(const std::string& type) {
    // Unlike pastePayload this compares neither time signature nor view type, so the caller has
    // to.
    return decodePayload(vd::Pasteboard::general(), type);
}

// ---- Menu commands ----

vd::CommandResponder::Answer KxNoteTrackView::validateCommand(const vd::Command& command, std::string* title) const {
    const std::string& a = command.action;
    const KxTrack* track = instrument();
    auto titled = [&](const char* verb) {
        if (title && track)
            *title = (localized(verb) + QStringLiteral("(") + QString::fromStdString(track->createKindString()) +
                      QStringLiteral(")"))
                         .toStdString();
    };
    const bool lockOpen = track && track->isWriteEnabled();
    const bool selected = !selectedNoteContainers().empty();
    const bool beat = !selectedBeats().empty();
    if (a == "paste:") {
        // Decodes the clipboard on every validation, so Enabled means that a payload was really
        // read and fits this row.
        if (beat && pastePayload(nullptr)) {
            titled("Paste");
            return Answer::Enabled;
        }
        if (title) *title = localized("Paste Staff").toStdString();
        return Answer::NotMine;
    }
    if (a == "cut:" || a == "copy:" || a == "delete:") {
        const char* verb = a == "cut:" ? "Cut" : a == "copy:" ? "Copy" : "Delete";
        // Delete needs only selected notes; cut and copy also need a selected beat, which becomes
        // the anchor of the payload.
        const bool applies = selected && lockOpen && (a == "delete:" || beat) && isPianoRoll(track);
        // An editable piano roll keeps the item even without a usable selection and answers
        // Disabled. In notation or on a locked track it answers NotMine.
        if (applies || (isPianoRoll(track) && lockOpen)) {
            titled(verb);
            return applies ? Answer::Enabled : Answer::Disabled;
        }
        return Answer::NotMine;
    }
    if (a == "selectAll:")
        return isPianoRoll(track) && lockOpen && !track->contents().empty() ? Answer::Enabled : Answer::Disabled;
    if (a == "recordNotes:") {
        if (!isPianoRoll(track) || !lockOpen) return Answer::Disabled;
        const KxRecording recording = KxMIDIInput::sharedInstance().recording();
        // A recording can be used when it has beats and at least one note or message.
        return (!recording.notes.empty() || !recording.messages.empty()) && !recording.beats.empty() ? Answer::Enabled
                                                                                                      : Answer::Disabled;
    }
    if (a == "voicingNotes:") {
        KxSentenceProtocol* sentence = selectedSentence();
        // Looks for the type first, so nothing is decoded when the clipboard holds no notes.
        if (!sentence || !vd::Pasteboard::general().hasType("Note")) return Answer::Disabled;
        const auto payload = decodePayload(vd::Pasteboard::general(), "Note");
        return payload && payload->numeratorOfTimeSig() == sentence->numeratorOfTimeSig() &&
                       payload->denominatorOfTimeSig() == sentence->denominatorOfTimeSig()
                   ? Answer::Enabled
                   : Answer::Disabled;
    }
    return KxTrackView::validateCommand(command, title);
}

// Does not validate again; the handlers make their own checks. An action added here also needs its
// answer in validateCommand.
void KxNoteTrackView::performCommand(const vd::Command& command) {
    const std::string& a = command.action;
    if (a == "paste:") paste();
    else if (a == "cut:") cut();
    else if (a == "copy:") copy();
    else if (a == "delete:") deleteSelection();
    else if (a == "selectAll:") selectAll();
    else if (a == "recordNotes:") recordNotes();
    else if (a == "voicingNotes:") voicingNotes();
    else KxTrackView::performCommand(command);
}
