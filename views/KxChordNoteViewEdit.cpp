// The editing side of the chord-note row: following chord changes, pattern
// creation and moves, the pattern clipboard, chord audition, the notes
// inspector's enabling and the row's menu commands.

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <set>

#include "midi/KxPlayer.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxChordContainer.h"
#include "model/KxChordTrackViewProtocol.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxPatternContainer.h"
#include "model/KxSentence.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "theory/KxAuditionOutput.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "views/KxChordNoteView.h"
#include "views/KxSentenceEditorInterface.h"

namespace {

// One set of passes serves all rows. The function-local static is built on first use, so
// installing passes does not depend on the order in which other statics are set up.
KxChordNoteView::Passes& passes() {
    static KxChordNoteView::Passes installed;
    return installed;
}

std::function<void(const KxChordNoteView::NoteActions&)>& noteActionsReceiver() {
    static std::function<void(const KxChordNoteView::NoteActions&)> receiver;
    return receiver;
}

// Returns a reference to the pointer, so that the setter can assign through it.
KxMidiOutput*& auditionOutput() {
    static KxMidiOutput* output = nullptr;
    return output;
}

// The output is looked up at each call, so a newly set one gets the very next message. The manager
// is asked for only when none is set.
KxMidiOutput& audition() { return auditionOutput() ? *auditionOutput() : KxMIDIManager::sharedInstance(); }

bool isPattern(const KxContainer& c) { return c.containerClass() == KxContainerClass::Pattern; }

// Containers of other classes answer with one shared empty list, so the returned reference stays
// valid and two of them count as sounding alike.
const KxPatternContainer::Notes& soundingNotes(const KxNoteContainer& c) {
    static const KxPatternContainer::Notes none;
    return isPattern(c) ? static_cast<const KxPatternContainer&>(c).notes() : none;
}

// The same number of notes sounding the same pitches, in order.
bool soundsAlike(const KxNoteContainer& a, const KxNoteContainer& b) {
    const auto& x = soundingNotes(a);
    const auto& y = soundingNotes(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A missing note counts as -1: two missing notes agree, a missing and a sounding one do
        // not. Order matters too, so 60, 64 differs from 64, 60.
        const int p = x[i] ? x[i]->realNoteNumber() : -1;
        const int q = y[i] ? y[i]->realNoteNumber() : -1;
        if (p != q) return false;
    }
    return true;
}

// Every later container of the run at another time than the first sounds
// the first one's notes.
bool runSoundsAlike(const KxTrackView::NoteList& run) {
    // An empty run must leave here, since begin() + 1 below would step past its end.
    if (run.empty()) return true;
    const auto& first = *run.front();
    // Containers at the first one's own time are skipped: they sound together with it and need not
    // repeat its notes.
    return std::all_of(run.begin() + 1, run.end(), [&first](const auto& c) {
        return c->positionCompare(&first) == 0 || soundsAlike(first, *c);
    });
}

KxTrackView::NoteList sortedByPosition(KxTrackView::NoteList list) {
    // The stable sort keeps containers at the same place in the order they came in.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
    return list;
}

// Two chords are the same chord when they are spelled and voiced alike, in
// whichever containers they stand.
bool sameChord(const KxChord& a, const KxChord& b) {
    if (&a == &b) return true;
    // Name and root are compared first, so the notes are built only for chords that agree in both.
    if (a.chordName() != b.chordName() || a.rootKey() != b.rootKey()) return false;
    std::vector<std::shared_ptr<KxNote>> x, y;
    a.componentKxNotes(x);
    b.componentKxNotes(y);
    // With both ends given, std::equal also fails when the two chords have different numbers of
    // notes.
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& p, const auto& q) {
        return (p ? p->realNoteNumber() : -1) == (q ? q->realNoteNumber() : -1);
    });
}

// A null track counts as not editable, so the result of instrument() can be passed in unchecked.
bool isEditablePianoRoll(const KxTrack* track) { return track && !track->isNoteDisp() && track->isWriteEnabled(); }

// The texts are looked up under the KxTrackView context, so a translation filed under this class's
// own name would not be found.
QString localized(const char* text) { return QCoreApplication::translate("KxTrackView", text); }

}  // namespace

void KxChordNoteView::setPasses(Passes p) { passes() = std::move(p); }

void KxChordNoteView::setNoteActionsReceiver(std::function<void(const NoteActions&)> receiver) {
    noteActionsReceiver() = std::move(receiver);
}

void KxChordNoteView::setChordAuditionOutput(KxMidiOutput* output) { auditionOutput() = output; }

// Works without an installed pass too; the row is then just redrawn.
void KxChordNoteView::runNoteImage(int bar) {
    if (passes().decideNoteImage) passes().decideNoteImage(*this, bar);
    update();
}

// ---- Chord changes ----

void KxChordNoteView::ChordChanged(const void* chordContainer) {
    KxTrack* track = heldInstrument();
    KxSentenceProtocol* s = selectedSentence();
    // The bars and chords below are read from the selected sentence, so a track that belongs to
    // another one is left alone.
    if (!track || !s || track->sentence() != s) return;
    // The sender is only compared: a chord of this sentence gives its bar,
    // anything else (or nothing) redoes every bar.
    KxChordContainer* chord = nullptr;
    if (chordContainer && s->chordTrack()) {
        for (const auto& c : s->chordTrack()->contents()) {
            if (c->containerClass() != KxContainerClass::Chord) continue;
            auto* cc = static_cast<KxChordContainer*>(c.get());
            // A sender may hand over its address as the chord container or as its KxContainer
            // base. The two can differ in value once converted to void*, so both are tried.
            if (chordContainer == static_cast<const void*>(cc) ||
                chordContainer == static_cast<const void*>(static_cast<const KxContainer*>(cc))) {
                chord = cc;
                break;
            }
        }
    }
    // A chord found in bar 3 redoes bars 3 and 4; -1 stands for all bars.
    const int bar = chord ? chord->bar() : -1;
    {
        // The braces end this command before the chord strip and the row are told to redraw.
        KxSong::Command command(commandSong());
        // The model gives the patterns of those bars the chord in force.
        auto inBars = [bar](const KxContainer& c) { return bar == -1 || c.bar() == bar || c.bar() == bar + 1; };
        auto* sentence = dynamic_cast<KxSentence*>(s);
        const bool derived = sentence && sentence->chordNotesTrack() == track;
        // The decltype is not evaluated, so a track that is not the sentence's chord-notes track
        // gets an empty map without the notes being worked out. Its patterns capture their own
        // contents in the loop instead.
        auto notes = derived ? sentence->chordNotesForPatterns() : decltype(sentence->chordNotesForPatterns()){};
        for (const auto& c : track->contents()) {
            if (!isPattern(*c) || !inBars(*c)) continue;
            auto& pattern = static_cast<KxPatternContainer&>(*c);
            if (!derived) {
                pattern.captureContents();
            } else if (auto it = notes.find(c.get()); it != notes.end()) {
                // The notes are moved out of the map, as its entry is not read again. A pattern
                // without an entry keeps the notes it has.
                pattern.setNotes(std::move(it->second));
            }
        }
        // Must follow the loop above: whether a tie is offered depends on the notes the patterns
        // sound now.
        setEnabledNoteAction();
        // Tie runs per half; a run left open in the upper half goes on into
        // the lower one.
        NoteList run;
        // Containers with a tie above 0 are gathered in track order and a 3 closes the run, so
        // ties 1, 3, 1, 2, 3 give one run of two and one of three. Clearing ties in tieCheck does
        // not disturb the loop, since it touches only containers already passed.
        for (bool upper : {true, false}) {
            for (const auto& c : track->contents()) {
                if (c->containerClass() == KxContainerClass::Chord) continue;
                if (c->kind() != KxContainer::kNote && c->kind() != KxContainer::kRest) continue;
                if (c->inGclef() != upper) continue;
                auto n = std::static_pointer_cast<KxNoteContainer>(c);
                if (n->tie() > 0) run.push_back(n);
                if (n->tie() == 3) {
                    tieCheck(run);
                    run.clear();
                }
            }
        }
        // Runs after the ties are settled, so that the pass meets the ties that are left. The last
        // argument is true only when the track shows patterns in note display.
        if (passes().chordChanged) passes().chordChanged(*this, bar, track->isPatternDisplay() && track->isNoteDisp());
    }
    // Just a single recognised chord has something to refresh in the strip. Editor and strip may
    // both be absent.
    if (chord) {
        KxSentenceEditorProtocol* editor = s->sentenceEditor();
        if (KxChordTrackViewProtocol* strip = editor ? editor->chordTrackView() : nullptr)
            strip->invalidateContainer(chord, true);
    }
    update();
}

// The run is judged as a whole: if three tied patterns sound 60, 60 and 62, all three lose their
// ties, not just the last.
void KxChordNoteView::tieCheck(const NoteList& run) {
    if (runSoundsAlike(run)) return;
    KxSong::Command command(commandSong());
    for (const auto& c : run)
        if (c->tie() != 0) c->setTie(0);
}

bool KxChordNoteView::checkTie(const NoteList& containers, bool reset) {
    // Settled before any reset, so the answer tells how the set came in: false when it held a tie,
    // even if that tie has just been removed.
    const bool tied = std::any_of(containers.begin(), containers.end(), [](const auto& c) { return c->tie() > 0; });
    if (tied && reset)
        for (const auto& c : containers)
            if (c->tie() > 0) c->setTie(0);
    return !tied;
}

// ---- The notes inspector ----

KxChordNoteView::NoteActions KxChordNoteView::noteActions(const NoteActions& previous) const {
    NoteActions a = previous;
    KxSentenceProtocol* s = selectedSentence();
    // The beat length matters only to the swing test at the end; 960 stands in when no sentence is
    // selected.
    const int ticksPerBeat = s ? s->beatDuration() : 960;
    const NoteList selection = selectedNoteContainers();
    NoteList notes;
    for (const auto& c : selection)
        if (c->kind() == KxContainer::kNote || c->kind() == KxContainer::kRest) notes.push_back(c);
    if (!notes.empty()) {
        a.normal = a.staccato = a.tenuto = a.rest = a.reverse = a.velocity = true;
        a.part = false;
        // With several patterns selected the inspector shows the value of the first.
        a.velocityValue = notes.front()->vcoeff();
        a.velocityText = std::to_string(a.velocityValue);
    } else {
        a.normal = a.staccato = a.tenuto = a.slur = a.tie = a.triplet = a.rest = a.part = a.reverse = a.swing = false;
        a.velocity = false;
        a.velocityText.clear();
    }
    // These lines replace the kept enabling once two or more consecutive patterns are selected. A
    // tie is offered only if the later ones sound the first one's notes, the same rule tieCheck
    // applies after a chord change.
    if (const auto run = continueContainers(); run && run->size() >= 2) {
        a.tie = runSoundsAlike(*run);
        a.slur = a.triplet = false;
        const auto& r = *run;
        // A triplet needs exactly three patterns in one bar, the first at position 0 or 960. Their
        // lengths must run short, short, double, as in 240 + 240 + 480 = 960, or they must already
        // carry the marks 1, 2, 3, whatever their lengths.
        if (r.size() == 3 && r[0]->bar() == r[1]->bar() && r[1]->bar() == r[2]->bar() &&
            (r[0]->position() == 0 || r[0]->position() == 960)) {
            const int d0 = r[0]->noteDuration(), d1 = r[1]->noteDuration(), d2 = r[2]->noteDuration();
            const bool lengths = (d0 == 240 && d1 == 240 && d2 == 480) || (d0 == 480 && d1 == 480 && d2 == 960) ||
                                 (d0 == 960 && d1 == 960 && d2 == 1920);
            const bool marked = r[0]->triplet() == 1 && r[1]->triplet() == 2 && r[2]->triplet() == 3;
            a.triplet = lengths || marked;
        }
    }
    static const std::set<int> swingPositions{0, 480, 640, 960, 1440, 1600};
    // The whole selection must qualify, and the emptiness test is needed because all_of is true
    // for an empty list. With a beat of 960 ticks, a 480-tick pattern at position 480 passes; with
    // a beat of 480 the same pattern fails, being a full beat long.
    a.swing = !selection.empty() && std::all_of(selection.begin(), selection.end(), [&](const auto& c) {
        const int d = c->noteDuration();
        return swingPositions.count(c->position()) && d >= 320 && d <= 640 && c->triplet() == 0 && d != ticksPerBeat;
    });
    return a;
}

KxChordNoteView::NoteActions KxChordNoteView::noteActions() const { return noteActions(NoteActions()); }

void KxChordNoteView::setEnabledNoteAction() {
    // The last result goes in as the previous one, which is how tie, slur and triplet keep their
    // state from call to call. It is stored before the receiver runs, so lastNoteActions() already
    // agrees with what the receiver is given.
    _noteActions = noteActions(_noteActions);
    if (noteActionsReceiver()) noteActionsReceiver()(_noteActions);
}

// ---- Chord audition ----

void KxChordNoteView::sendProgramAt(vd::Point point) const {
    KxTrack* track = instrument();
    if (!track) return;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    int program = 0, bank00 = 0, bank32 = 0;
    // Asks for the program at the place under the pointer, so a chord is heard with the sound that
    // applies at its bar and beat.
    track->programChangeInBar(bar, beat, position, program, bank00, bank32);
    audition().sendProgramChange(std::uint32_t(track->destId()), track->channel(), program, bank00, bank32);
}

// Keeps at most one chord sounding, in _soundingChord: a press or a later move starts it, reaching
// a different chord swaps it, and release ends it. False is answered only to a press, when there
// is no track or it shows patterns; the later phases are always taken.
bool KxChordNoteView::ownAudition(TrackingPhase phase, vd::Point point) {
    KxTrack* track = instrument();
    if (phase == TrackingPhase::Press && (!track || track->isPatternDisplay())) return false;
    const KxAuditionPart part = track ? KxAuditionPart{std::uint32_t(track->destId()), track->channel(), 100,
                                                       track->octShift()}
                                      : KxAuditionPart{};
    if (phase == TrackingPhase::Release) {
        if (_soundingChord && track) _soundingChord->soundOff(part, audition());
        _soundingChord = nullptr;
        return true;
    }
    auto chord = chordUnderPoint(point);
    // Off any chord this returns before soundOff, so the last chord goes on sounding until another
    // is reached or the button is released. Comparing by sameChord keeps a chord from being struck
    // again when the pointer crosses into another container that holds the same one.
    if (!chord || !track || (_soundingChord && sameChord(*chord, *_soundingChord))) return true;
    // The old chord must be silenced before _soundingChord is overwritten, since its notes are
    // ended through that pointer. The program goes out before the new notes start.
    if (_soundingChord) _soundingChord->soundOff(part, audition());
    sendProgramAt(point);
    _soundingChord = chord;
    _soundingChord->soundOn(part, audition());
    return true;
}

// ---- Creation and moves ----

void KxChordNoteView::createNoteWithShiftKey(bool) {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    const auto& entry = entryNoteContainer();
    if (!track || !s || !entry || !entry->note()) return;
    fitToSentence();
    auto p = std::make_shared<KxPatternContainer>();
    p->setTrack(track);
    // Only kind 2 is taken over from the track; any other setting creates a plain pattern.
    p->setKind(track->createKind() == 2 ? 2 : KxContainer::kNote);
    p->setBar_noUndo(entry->bar(), entry->beat(), entry->position(), entry->noteDuration());
    // For a plain pattern this note is replaced just below; the entry note's height then only
    // decides which half the pattern goes into.
    p->setNote_noUndo(entry->note());
    if (p->kind() == KxContainer::kNote) {
        // The placeholder of the half the entry note lies in.
        const bool upper = convertHeightFromNote(*entry->note(), entry->bar()).inGclef;
        p->setInGclef(upper);
        p->setNote_noUndo(std::make_shared<KxNote>(s->rootKey(), upper ? 5 : 2, 127, KxNote::kPlain));
    }
    p->setBar_noUndo(p->bar(), p->beat(), p->position(), p->noteDuration());
    // Refused before anything of it is recorded for undo.
    if (containerUndercontainer(p.get()) || !track->holdsPlace(*p)) return vd::Beep::beep();
    KxSong::Command command(commandSong());
    if (p->kind() == KxContainer::kNote) {
        // A pattern added at a place already in use takes the accent, slur and tie of the first
        // one found there, so the marks at that place agree. The new pattern is not in the track
        // yet and cannot find itself.
        for (const auto& other : track->contentsInBar(p->bar(), p->beat(), p->position(), p->part(), p->inGclef(), 1)) {
            const auto& n = static_cast<const KxNoteContainer&>(*other);
            p->setAccent(n.accent());
            p->setSlur(n.slur());
            p->setTie(n.tie());
            break;
        }
    }
    track->addContents(p);
    clearSelection();
    selectContainerAction(p);
    moveEntryNoteNextPosition(p.get(), true);
    // The entry note may have moved on to the next bar by now, so the bar to engrave is taken from
    // the pattern.
    runNoteImage(p->bar());
    nameUndoStep("Create Pattern");
}

void KxChordNoteView::moveContainer(const std::shared_ptr<KxNoteContainer>& container, std::shared_ptr<KxNote> note,
                                    int tick) {
    KxSentenceProtocol* s = selectedSentence();
    KxTrack* track = instrument();
    if (!s || !track || !container) return;
    const int oldBar = container->bar(), oldBeat = container->beat(), oldPosition = container->position();
    const int oldDuration = container->noteDuration();
    const auto oldNote = container->note();
    const int oldTick = s->convertFrombar(oldBar, oldBeat, oldPosition);
    // Dropped on its own tick a pattern keeps its length; moved anywhere else it becomes 240 ticks
    // long, so a pattern of 480 is shortened by the move.
    const int duration = tick == oldTick ? oldDuration : 240;
    // Kept from the base row: no pattern before the first tick or past the end.
    const int end = s->convertFrombar(s->noOfBars() + 1, 0, 0);
    if (tick < 0 || tick + duration > end) return;
    const bool takesNote = container->kind() > KxContainer::kRest && note;
    if (takesNote) container->setNote(std::move(note));
    int bar = 0, beat = 0, position = 0;
    s->convertDuration(tick, bar, beat, position);
    container->setBar(bar, beat, position, duration);
    // The search for an overlap needs the container at its new place, so it is moved first and put
    // back with note, place and length if something is in the way. The caller is not told of the
    // refusal.
    if (containerUndercontainer(container.get())) {
        if (takesNote) container->setNote(oldNote);
        container->setBar(oldBar, oldBeat, oldPosition, oldDuration);
        return;
    }
    for (const auto& other : track->contentsInBar(bar, beat, position, container->part(), container->inGclef(), 1)) {
        // The container may itself be found at the new place, and must not be taken for a
        // neighbour.
        if (other == container) continue;
        const auto& n = static_cast<const KxNoteContainer&>(*other);
        container->setAccent(n.accent());
        container->setSlur(n.slur());
        container->setTie(n.tie());
        break;
    }
}

void KxChordNoteView::moveLeft() { moveSideways(false); }
void KxChordNoteView::moveRight() { moveSideways(true); }
void KxChordNoteView::moveBackwardAndModifySelection() { moveOneStep(false); }
void KxChordNoteView::moveForwardAndModifySelection() { moveOneStep(true); }

void KxChordNoteView::movePlayBar(bool forward) {
    KxPlayer& player = KxPlayer::sharedInstance();
    const auto& list = player.playPerformances();
    if (list.empty()) return;
    // The start bar is not moved during playback.
    if (player.isPlaying()) return vd::Beep::beep();
    const int index = player.playingSentence();
    const KxSentenceProtocol* s = index >= 0 && index < int(list.size()) ? list[std::size_t(index)].get() : nullptr;
    const int bar = player.playingBar();
    // The target stays within the sentence: with 8 bars, forward from 8 stays at 8 and back from 1
    // stays at 1. When the player's index names no sentence, forward keeps the bar, as its limit
    // is unknown.
    const int target = forward ? (s && bar < s->noOfBars() ? bar + 1 : bar) : (bar > 1 ? bar - 1 : 1);
    player.setStartPosition(index, target);
    player.visibleUpdateEditorView();
}

void KxChordNoteView::scrollToBar(int bar) {
    if (sentenceEdtior()) sentenceEdtior()->playBarDidChange(bar);
    // Only the left edge of this rectangle is used below.
    const vd::Rect r = convertFrombar(bar, 0, 0, 960);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area) continue;
        QWidget* content = area->widget();
        // mapTo needs an ancestor of this row, so the search ends if the nearest scroll area does
        // not hold the row inside its content.
        if (!content || !content->isAncestorOf(this)) return;
        QScrollBar* h = area->horizontalScrollBar();
        const int x = mapTo(content, QPoint(int(r.x), 0)).x();
        const int left = h->value();
        // Scrolls only when the bar's left edge is out of view. With the view at 100 and 400 wide,
        // edges from 100 to 499 stay put and 500 scrolls.
        if (x < left || x + 1 > left + area->viewport()->width()) h->setValue(x);
        return;
    }
}

// A sideways step has three meanings. A track in note display or closed to writing moves the play
// bar; with caps lock the entry note moves; otherwise the selection goes to the next or previous
// content, or the play bar moves if nothing is selected.
void KxChordNoteView::moveSideways(bool forward) {
    KxTrack* track = instrument();
    if (!track || !selectedSentence()) return;
    if (track->isNoteDisp() || !track->isWriteEnabled()) return movePlayBar(forward);
    const auto& entry = entryNoteContainer();
    if (withCapsLockKey()) {
        if (!entry) return;
        fitToSentence();
        moveEntryNoteNextPosition(entry.get(), forward);
        scrollToBar(entry->bar());
        return;
    }
    // The list is a copy, so first stays valid after clearSelection() below.
    const NoteList selection = selectedNoteContainers();
    if (selection.empty()) return movePlayBar(forward);
    const auto& first = selection.front();
    const auto content = forward ? track->nextContent(first.get()) : track->backwardContent(first.get());
    // With nothing further in that direction the selection stays as it is.
    if (!content) return;
    {
        KxSong::Command command(commandSong());
        clearSelection();
        // Everything found at the new place in the first container's half is selected, not just
        // the one content that was reached.
        for (const auto& c : track->contentsInBar(content->bar(), content->beat(), content->position(), -1,
                                                  first->inGclef(), -1))
            selectContainer(c);
    }
    scrollToBar(content->bar());
}

void KxChordNoteView::moveOneStep(bool forward) {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    if (!track || !s) return;
    if (withCapsLockKey()) {
        if (const auto& entry = entryNoteContainer()) moveEntryNoteNextPosition(entry.get(), forward);
        return;
    }
    const NoteList selection = selectedNoteContainers();
    if (selection.size() != 1 || !holdsContainer(*selection.front())) return vd::Beep::beep();
    const auto& c = selection.front();
    // A pattern that carries a slur, tie, triplet or swing mark is not moved on its own, as the
    // mark belongs together with its neighbours.
    if (c->slur() || c->tie() || c->triplet() || c->swing()) return vd::Beep::beep();
    const int tick = tickOf(*c);
    const int end = s->convertFrombar(s->noOfBars() + 1, 0, 0);
    // With the sentence ending at tick 3840, a pattern at 3600 cannot go on, because 3600 + 240
    // reaches the end. A pattern at tick 0 cannot go back.
    if (forward ? tick + 240 >= end : tick <= 0) return vd::Beep::beep();
    KxSong::Command command(commandSong());
    // The pattern is out of the track while its place changes and is then added at the new one.
    // moveContainer may refuse and leave the place unchanged; adding it back serves that case as
    // well.
    track->removeContents(c);
    moveContainer(c, c->note(), forward ? tick + 240 : tick - 240);
    track->addContents(c);
    runNoteImage(c->bar());
    nameUndoStep("Move Note");
}

// ---- The clipboard ----

bool KxChordNoteView::firstSelectedBeat(int& bar, int& beat) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || selectedBeats().empty()) return false;
    int position = 0;
    // Selected beats are numbered through the whole sentence from 0. Counted from bar 1, beat 5 in
    // four-beat bars comes out as bar 2, beat 1.
    s->convertDuration(s->convertFrombar(1, *selectedBeats().begin(), 0), bar, beat, position);
    return true;
}

// A null result has two meanings. With *bad set, the clipboard claims to hold patterns but its
// data is refused; with *bad clear, there is nothing here for this sentence, and the caller may
// pass the command on.
std::shared_ptr<KxNoteCopyObj> KxChordNoteView::patternPayload(bool* bad) const {
    // Cleared first, so that the early return below leaves a definite answer.
    if (bad) *bad = false;
    KxSentenceProtocol* s = selectedSentence();
    const vd::Pasteboard& board = vd::Pasteboard::general();
    if (!s || !board.hasType(kPatternCopyIdentifier)) return nullptr;
    std::string error;
    auto payload = KxNoteCopyObj::readFromPasteboard(board, kPatternCopyIdentifier, &error);
    // Only patterns at places a sentence can hold are taken: anything else
    // on the clipboard under this type is refused whole.
    const int beatTicks = s->beatDuration();
    // The null tests come before the uses that rely on them. Positions must lie within one beat,
    // so 0 to 959 for a beat of 960 ticks.
    const bool sound = payload && payload->selectedBar() >= 1 && payload->selectedBeat() >= 0 &&
                       std::all_of(payload->contents().begin(), payload->contents().end(), [&](const auto& c) {
                           return c && isPattern(*c) &&
                                  (c->kind() == KxContainer::kNote || c->kind() == KxContainer::kRest ||
                                   c->kind() == 2) &&
                                  c->note() && c->bar() >= 1 && c->beat() >= 0 && c->position() >= 0 &&
                                  c->position() < beatTicks && c->noteDuration() > 0 &&
                                  c->noteDuration() <= KxSentenceProtocol::kWholeNoteTicks * 64;
                       });
    if (!sound) {
        if (bad) *bad = true;
        return nullptr;
    }
    // Another time signature is not bad data: the result is null but *bad stays false, so pasting
    // does not beep.
    if (payload->numeratorOfTimeSig() != s->numeratorOfTimeSig() ||
        payload->denominatorOfTimeSig() != s->denominatorOfTimeSig())
        return nullptr;
    return payload;
}

bool KxChordNoteView::copyPatterns() {
    KxSentenceProtocol* s = selectedSentence();
    const NoteList selection = selectedNoteContainers();
    int bar = 0, beat = 0;
    if (!s || selection.empty() || !firstSelectedBeat(bar, beat)) return false;
    KxNoteCopyObj record;
    record.setNumeratorOfTimeSig(s->numeratorOfTimeSig());
    record.setDenominatorOfTimeSig(s->denominatorOfTimeSig());
    // The first selected beat is the origin of the copied patterns; pasting shifts them by the
    // distance from it to the beat selected then.
    record.setSelectedBar(bar);
    record.setSelectedBeat(beat);
    record.setSelectedBeatCount(int(selectedBeats().size()));
    KxNoteCopyObj::Contents contents;
    for (const auto& c : selection) {
        auto copy = std::static_pointer_cast<KxNoteContainer>(c->copy());
        // The copies go to the clipboard without a track; pastePatterns gives them the one they
        // land in.
        copy->setTrack(nullptr);
        contents.push_back(std::move(copy));
    }
    record.setContents(std::move(contents));
    // A failed write beeps, yet the answer below stays true, because the command was this row's to
    // handle.
    if (!record.writeToPasteboard(vd::Pasteboard::general(), kPatternCopyIdentifier)) vd::Beep::beep();
    nameUndoStep("Copy Pattern");
    return true;
}

bool KxChordNoteView::cutPatterns() {
    if (selectedNoteContainers().empty()) return false;
    KxSong::Command command(commandSong());
    // Copying must come first, since deletePatterns clears the selection that copyPatterns reads.
    copyPatterns();
    deletePatterns();
    nameUndoStep("Cut Pattern");
    return true;
}

bool KxChordNoteView::pastePatterns() {
    KxTrack* track = instrument();
    KxSentenceProtocol* s = selectedSentence();
    int bar = 0, beat = 0;
    if (!track || !s || !firstSelectedBeat(bar, beat)) return false;
    bool bad = false;
    auto payload = patternPayload(&bad);
    // Refused data still counts as handled, so the command is not passed on to the staff commands.
    // When there is simply no payload, the false below passes it on.
    if (bad) {
        vd::Beep::beep();
        return true;
    }
    if (!payload) return false;
    // Copied from bar 1 and pasted at bar 3, both at beat 0 with four beats of 960 ticks to the
    // bar, each pattern moves by 7680 ticks.
    const int offset = s->convertFrombar(bar, beat, 0) - s->convertFrombar(payload->selectedBar(), payload->selectedBeat(), 0);
    const int end = s->convertFrombar(s->noOfBars() + 1, 0, 0);
    // Pasting at the same beat of a bar keeps positions, lengths and the marks that pass the
    // checks below. At another beat the patterns are made plain: positions 320, 640 and 1280 go to
    // 240, 480 and 960, the marks are dropped and each length becomes 240.
    const bool straighten = payload->selectedBeat() != beat;
    KxSong::Command command(commandSong());
    NoteList contents(payload->contents().begin(), payload->contents().end());
    for (const auto& c : contents) c->setTrack(track);
    // Sorting works on a copy of the list, but the containers are shared, so marks removed by the
    // checks are gone from contents too.
    NoteList sorted = sortedByPosition(contents);
    checkSlur(sorted, true);
    // With reset on, checkTie removes every tie, so pasted patterns arrive untied.
    checkTie(sorted, true);
    checkTripet(sorted, true);
    for (const auto& c : contents) {
        int position = c->position(), slur = c->slur(), tie = c->tie(), triplet = c->triplet();
        bool swing = c->swing();
        int duration = c->noteDuration();
        if (straighten) {
            if (position == 320) position = 240;
            else if (position == 640) position = 480;
            else if (position == 1280) position = 960;
            slur = tie = triplet = 0;
            swing = false;
            duration = 240;
        }
        const int tick = s->convertFrombar(c->bar(), c->beat(), position) + offset;
        // Nothing is pasted outside the sentence; a pattern reaching past its
        // end is cut there.
        if (tick < 0 || tick >= end) continue;
        // With the end at 7680, a 480-tick pattern landing on 7440 is cut to 240.
        duration = std::min(duration, end - tick);
        int b = 0, bt = 0, p = 0;
        s->convertDuration(tick, b, bt, p);
        // The place must be set before the loop below, which removes from the track whatever the
        // pattern now covers.
        c->setBar(b, bt, p, duration);
        c->setSlur(slur);
        c->setTie(tie);
        c->setTriplet(triplet);
        c->setSwing(swing);
        while (auto other = containerUndercontainer(c.get())) track->removeContents(other);
        track->addContents(c);
        runNoteImage(b);
    }
    nameUndoStep("Paste Pattern");
    return true;
}

bool KxChordNoteView::deletePatterns() {
    KxTrack* track = instrument();
    const NoteList selection = selectedNoteContainers();
    if (!track || selection.empty()) return false;
    KxSong::Command command(commandSong());
    const NoteList sorted = sortedByPosition(selection);
    // checkTripet gets its own copy, so the list the deletion loop walks stays as sorted.
    NoteList forTriplets = sorted;
    // The checks run without reset and change nothing themselves. A tied selection never counts as
    // complete, because checkTie fails on any tie.
    const bool complete = checkSlur(sorted, false) && checkTie(sorted, false) && checkTripet(forTriplets, false);
    for (const auto& c : sorted) {
        if (!complete) {
            // Marks are reset while the pattern is still in the track, so that the patterns left
            // behind do not keep part of a broken group.
            if (c->slur() > 0) resetSlur(c.get());
            if (c->tie() > 0) resetTie(c.get());
            if (c->triplet() > 0) resetTriplet(c.get());
        }
        track->removeContents(c);
    }
    clearSelection();
    nameUndoStep("Delete Pattern");
    return true;
}

void KxChordNoteView::selectAll() {
    KxTrack* track = instrument();
    if (!track) return;
    KxSong::Command command(commandSong());
    clearSelection();
    clearBeats();
    for (const auto& c : track->contents())
        if (c->containerClass() != KxContainerClass::Chord) selectContainer(c);
    // Copying needs a selected beat as its origin; the first beat of the sentence goes with a
    // selection of everything.
    selectBeat(0);
    nameUndoStep("Select Pattern");
}

bool KxChordNoteView::modeChange(bool checked) {
    KxTrack* track = instrument();
    if (!track) return checked;
    KxSong::Command command(commandSong());
    // The argument is the present check state and the display becomes its opposite: checked true
    // turns patterns off and answers false. Without a track the state comes back unchanged.
    track->setPatternDisplay(!checked);
    return !checked;
}

// ---- Menu commands ----

vd::CommandResponder::Answer KxChordNoteView::validateCommand(const vd::Command& command, std::string* title) const {
    const std::string& a = command.action;
    const KxTrack* track = instrument();
    const bool editable = isEditablePianoRoll(track);
    const bool containers = !selectedNoteContainers().empty();
    const bool beats = !selectedBeats().empty();
    // The caller may pass no title.
    auto say = [title](const char* text) {
        if (title) *title = localized(text).toStdString();
    };
    if (a == "paste:") {
        // The clipboard is read only when a beat is selected, as pasting needs one for its target.
        if (beats && patternPayload()) {
            say("Paste Pattern");
            return Answer::Enabled;
        }
        say("Paste Staff");
        return Answer::NotMine;
    }
    if (a == "cut:" || a == "copy:") {
        const bool cut = a == "cut:";
        // Both are required because copyPatterns refuses without a selected beat.
        if (containers && beats) {
            say(cut ? "Cut Pattern" : "Copy Pattern");
            return Answer::Enabled;
        }
        // In an editable piano roll the item is shown disabled, not handed on, so a staff is not
        // cut or copied when no pattern is selected.
        if (editable) {
            say(cut ? "Cut Pattern" : "Copy Pattern");
            return Answer::Disabled;
        }
        // Outside an editable piano roll the staff commands stay reachable:
        // the editor decides them.
        say(cut ? "Cut Staff" : "Copy Staff");
        return Answer::NotMine;
    }
    if (a == "delete:") {
        // Deleting needs no beat, unlike cut and copy.
        if (containers) {
            say("Delete Pattern");
            return Answer::Enabled;
        }
        if (editable) {
            say("Delete Pattern");
            return Answer::Disabled;
        }
        say("Delete Staff");
        return Answer::NotMine;
    }
    if (a == "selectAll:") {
        // Chords do not count, since selectAll passes over them; a track holding nothing else
        // leaves the item disabled.
        const bool any = track && std::any_of(track->contents().begin(), track->contents().end(), [](const auto& c) {
                             return c->containerClass() != KxContainerClass::Chord;
                         });
        return editable && any ? Answer::Enabled : Answer::Disabled;
    }
    if (a == "modeChange:") return track && track->isNoteDisp() ? Answer::Enabled : Answer::Disabled;
    return KxTrackView::validateCommand(command, title);
}

void KxChordNoteView::performCommand(const vd::Command& command) {
    const std::string& a = command.action;
    if (a == "copy:") copyPatterns();
    else if (a == "cut:") cutPatterns();
    else if (a == "paste:") pastePatterns();
    else if (a == "delete:") deletePatterns();
    else if (a == "selectAll:") selectAll();
    else if (a == "modeChange:") {
        // Passing the current display state makes each call a toggle.
        if (const KxTrack* track = instrument()) modeChange(track->isPatternDisplay());
    } else KxTrackView::performCommand(command);
}
