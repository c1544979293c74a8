// The commands a staff row applies to its selected containers: slur, tie,
// triplet and swing marks, articulation, rests and voices, and the values
// the notes inspector sets. Each is one user command (the song's model lock
// held) and one undo step, named only when it changed something: naming a
// step when none is open would rename the previous one.

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <set>

#include "model/KxNoteContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "theory/KxNote.h"
#include "views/KxTrackView.h"

namespace {

using NoteList = KxTrackView::NoteList;

// Requires the kinds from the lowest up to kRest to be the notes and rests. It guards the static
// casts in notesAt and notesInHalf, so a kind added below kRest would reach them as a
// KxNoteContainer.
bool isNoteOrRest(const KxContainer& c) {
    return c.containerClass() != KxContainerClass::Chord && c.kind() <= KxContainer::kRest;
}

// The -1 stands for a container without a note, so in the tie code all such containers count as
// one pitch.
int pitchOf(const KxNoteContainer& c) { return c.note() ? c.note()->realNoteNumber() : -1; }

// The plain length a triplet length came from.
int plainOfTriplet(int duration) { return duration == 320 ? 240 : duration == 640 ? 480 : 960; }

}  // namespace

// ---- Look-ups ----

NoteList KxTrackView::notesAt(int tick, int part, bool inGclef) const {
    // Matches the start tick exactly: a note still sounding from an earlier tick is left out. The
    // list holds shared pointers copied from the contents, so callers may move the notes while
    // they walk it. Without an instrument it is empty.
    NoteList out;
    if (!instrument()) return out;
    for (const auto& c : instrument()->contents())
        if (isNoteOrRest(*c) && c->part() == part && c->inGclef() == inGclef && tickOf(*c) == tick)
            out.push_back(std::static_pointer_cast<KxNoteContainer>(c));
    return out;
}

// Keeps the order of the track's contents and mixes the parts. The reset methods walk this list
// backwards and forwards as if it were time order, and pick the part out again through notesAt.
NoteList KxTrackView::notesInHalf(bool inGclef) const {
    NoteList out;
    if (!instrument()) return out;
    for (const auto& c : instrument()->contents())
        if (isNoteOrRest(*c) && c->inGclef() == inGclef) out.push_back(std::static_pointer_cast<KxNoteContainer>(c));
    return out;
}

// Reduces the selection to one note per onset, in time order. No value means the notes have a gap
// or spread over several parts or halves; an empty list means no notes were selected. Callers have
// to test for both.
std::optional<NoteList> KxTrackView::continueContainers() const {
    NoteList notes;
    for (const auto& c : selectedNoteContainers())
        if (c->kind() == KxContainer::kNote) notes.push_back(c);
    // The gap test below compares neighbours, so it needs time order. The stable sort keeps notes
    // that compare equal in selection order, and the first of them stands for its chord.
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
    NoteList run;
    std::set<int> parts;
    std::set<bool> halves;
    std::optional<int> previousEnd, lastTick;
    for (const auto& c : notes) {
        parts.insert(c->part());
        halves.insert(c->inGclef());
        const int tick = tickOf(*c);
        // Overlaps pass and gaps do not: after a note at 0 with length 480, one at 480 continues
        // the run, but one at 960 ends the search with no value. Rests were filtered out above, so
        // a rest between two notes counts as a gap.
        if (previousEnd && tick > *previousEnd) return std::nullopt;
        if (!lastTick || *lastTick != tick) run.push_back(c);
        lastTick = tick;
        // Taken from each chord member in turn, so the last one handled at an onset sets where the
        // next onset may start.
        previousEnd = tick + c->noteDuration();
    }
    // Tested after the loop, once all notes are in the sets. An empty selection leaves both sets
    // empty and passes as an empty run.
    if (parts.size() > 1 || halves.size() > 1) return std::nullopt;
    return run;
}

// ---- Slurs and ties ----

void KxTrackView::markRun(bool slur) {
    // Marks are 1 for the first note, 2 for the middle ones and 3 for the last. Applying the
    // command to a run that carries exactly these marks takes them off again, which makes the
    // command a toggle.
    KxSong::Command command(commandSong());
    const auto run = continueContainers();
    if (!run || run->empty()) return;
    const std::size_t n = run->size();
    // Four onsets get 1, 2, 2, 3 and two get 1, 3. A single onset gets 3, and the test for n == 1
    // has to come first because its index is 0 as well.
    auto expected = [n](std::size_t i) { return n == 1 || i == n - 1 ? 3 : i == 0 ? 1 : 2; };
    for (std::size_t i = 0; i < n; ++i) {
        const int mark = slur ? (*run)[i]->slur() : (*run)[i]->tie();
        // A mark that differs from the expected one belongs to a run with other bounds. With the
        // first two notes of a marked run of three selected, the second holds 2 where 3 is
        // expected, and the command is refused. This loop is separate from the next so that a
        // refusal leaves every note as it was.
        if (mark >= 1 && mark != expected(i)) {
            vd::Beep::beep();
            return;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& entry = (*run)[i];
        const int value = (slur ? entry->slur() : entry->tie()) == 0 ? expected(i) : 0;
        if (slur) {
            // A slur spans the whole chord, so every note at the onset in this part and half gets
            // the mark, selected or not. A tie belongs to one pitch and goes on the run's own
            // note.
            for (const auto& c : notesAt(tickOf(*entry), entry->part(), entry->inGclef())) c->setSlur(value);
        } else {
            entry->setTie(value);
        }
    }
    nameUndoStep(slur ? "ChangeSlur" : "ChangeTie");
}

void KxTrackView::slurNotes() { markRun(true); }

void KxTrackView::tieNotes() { markRun(false); }

// ---- Triplets and swing ----

void KxTrackView::tripletNotes() {
    // Turns three onsets into a triplet, or a triplet back into plain notes, depending on the
    // first note's mark. Both ways fill the same room: 240, 240, 480 and three times 320 are both
    // 960 ticks.
    KxSentenceProtocol* sentence = selectedSentence();
    if (!sentence) return;
    KxSong::Command command(commandSong());
    const auto run = continueContainers();
    // A longer run is accepted, but its first three onsets are the ones used. The menu is stricter
    // and offers the command for exactly three.
    if (!run || run->size() < 3) return;
    const auto& first = (*run)[0];
    const int part = first->part();
    const bool half = first->inGclef();
    // Every onset's notes are gathered before any of them moves.
    std::vector<NoteList> onsets;
    // The whole chord at each onset moves together, including members outside the selection.
    for (std::size_t i = 0; i < 3; ++i) onsets.push_back(notesAt(tickOf(*(*run)[i]), part, half));

    std::array<int, 3> starts{}, lengths{}, marks{};
    // Going back, the notes are laid from the start of the first note's beat, whatever its
    // position in the beat. A length of 320 gives d = 240: starts at 0, 240 and 480 from there,
    // with the last note twice as long to fill the 960 ticks.
    if (first->triplet() > 0) {
        const int d = plainOfTriplet(first->noteDuration());
        const int start = sentence->convertFrombar(first->bar(), first->beat(), 0);
        starts = {start, start + d, start + 2 * d};
        lengths = {d, d, 2 * d};
        marks = {0, 0, 0};
    } else {
        // The new length is four thirds of the plain one for 240, 480 and 960; any other length is
        // treated as 960. Three notes of 240 from tick 0 become 320 long at 0, 320 and 640. This
        // direction keeps the first note's own tick as the start.
        const int d = first->noteDuration() == 240 ? 320 : first->noteDuration() == 480 ? 640 : 1280;
        const int start = tickOf(*first);
        starts = {start, start + d, start + 2 * d};
        lengths = {d, d, d};
        marks = {1, 2, 3};
        // Longer triplets take more room than the notes they replace: they
        // must still end inside the sentence.
        if (start + 3 * d > sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0)) return vd::Beep::beep();
    }
    for (std::size_t i = 0; i < 3; ++i) {
        int bar = 0, beat = 0, position = 0;
        // Start ticks count from the sentence's start, while a container is placed by bar, beat
        // and position, so each start is converted. A triplet may cross a bar line this way.
        sentence->convertDuration(starts[i], bar, beat, position);
        for (const auto& c : onsets[i]) {
            placeContainer(c, bar, beat, position, lengths[i]);
            c->setTriplet(marks[i]);
        }
    }
    nameUndoStep("ChangeTriplet");
}

void KxTrackView::swingNotes() {
    KxSong::Command command(commandSong());
    // A selected chord comes up once per note. Without this set its second note would toggle the
    // whole chord straight back.
    std::set<const KxNoteContainer*> handled;
    bool changed = false;
    for (const auto& note : selectedNoteContainers()) {
        if (note->kind() != KxContainer::kNote || handled.count(note.get())) continue;
        // Read before anything moves, since the lookup and the new place both depend on the old
        // one.
        const int p = note->position();
        int position = p, duration = note->noteDuration();
        const bool swung = note->swing();
        // A straight pair of 480 + 480 becomes 640 + 320, which still makes 960. The on-beat note
        // at 0 or 960 stays and is lengthened; the off-beat one moves from 480 to 640 and is
        // shortened. The swung branches undo this. The length is set outright, so a shorter note
        // at 0 also becomes 640.
        if (!swung && (p == 0 || p == 960)) duration = 640;
        else if (!swung && (p == 480 || p == 1440)) position = p + 160, duration = 320;
        else if (swung && (p == 0 || p == 960)) duration = 480;
        else if (swung && (p == 640 || p == 1600)) position = p - 160, duration = 480;
        // Elsewhere only the flag changes: there is no swung place to go to.
        for (const auto& c : notesAt(tickOf(*note), note->part(), note->inGclef())) {
            handled.insert(c.get());
            if (position != c->position() || duration != c->noteDuration())
                placeContainer(c, c->bar(), c->beat(), position, duration);
            // The direction comes from the selected note that led here, so a chord with mixed
            // flags ends up uniform.
            c->setSwing(!swung);
            changed = true;
        }
    }
    if (changed) nameUndoStep("ChangeSwing");
}

// ---- Articulation ----

void KxTrackView::noteAccentChange(int accent) {
    KxSong::Command command(commandSong());
    bool changed = false;
    for (const auto& note : selectedNoteContainers()) {
        if (note->kind() != KxContainer::kNote) continue;
        changed = true;
        // One mark goes per note and call, in the order swing, tie, slur, triplet, so repeating
        // the command peels off the next. The resets open no command and name no step; they rely
        // on the ones of this method.
        if (note->accent() == 0 && accent == 0) {
            // Normal on a normal note takes off its first mark instead.
            if (note->swing()) resetSwing(note.get());
            else if (note->tie() > 0) resetTie(note.get());
            else if (note->slur() > 0) resetSlur(note.get());
            else if (note->triplet() > 0) resetTriplet(note.get());
            continue;
        }
        // The accent is shared by the chord: notes at the same onset, part and half get it even
        // when they are not selected.
        for (const auto& c : notesAt(tickOf(*note), note->part(), note->inGclef())) c->setAccent(accent);
    }
    if (changed) nameUndoStep("ChangeAccent");
}

// ---- Removing a whole mark ----

void KxTrackView::resetSlur(KxNoteContainer* container) {
    // Takes the mark off the whole run from any note in it: step back to the note with mark 1,
    // then clear forward up to mark 3.
    if (!container || container->slur() == 0) return;
    const NoteList list = notesInHalf(container->inGclef());
    auto at = std::find_if(list.begin(), list.end(), [container](const auto& c) { return c.get() == container; });
    if (at == list.end()) return;
    if (container->slur() != 1) {
        while (at != list.begin() && (*at)->slur() != 1) --at;
        // The walk stopped at the front of the list without meeting a first mark, so nothing is
        // changed.
        if ((*at)->slur() != 1) return;
    }
    const int part = (*at)->part();
    // The break waits until the whole onset has been cleared, so no chord member keeps its mark
    // after the closing 3. A run without a 3 is cleared up to the end of the list.
    for (auto it = at; it != list.end(); ++it) {
        bool closed = false;
        for (const auto& c : notesAt(tickOf(**it), part, (*it)->inGclef())) {
            if (c->slur() == 3) closed = true;
            c->setSlur(0);
        }
        if (closed) break;
    }
}

void KxTrackView::resetTie(KxNoteContainer* container) {
    // Works as resetSlur does, but follows one pitch, so ties on other notes of the same chords
    // stay.
    if (!container || container->tie() == 0) return;
    const int pitch = pitchOf(*container);
    const NoteList list = notesInHalf(container->inGclef());
    auto at = std::find_if(list.begin(), list.end(), [container](const auto& c) { return c.get() == container; });
    if (at == list.end()) return;
    int part = container->part();
    if (container->tie() != 1) {
        bool found = false;
        while (at != list.begin() && !found) {
            --at;
            // The start is searched in the whole onset of each earlier note. The iterator may then
            // rest on a chord mate of the start rather than on the start itself, which is enough
            // because the clearing loop looks up the onset again by tick.
            for (const auto& c : notesAt(tickOf(**at), container->part(), container->inGclef()))
                if (pitchOf(*c) == pitch && c->tie() == 1) found = true;
        }
        // Without a first mark of this pitch before it, the tie is left as it is.
        if (!found) return;
    }
    for (auto it = at; it != list.end(); ++it) {
        bool closed = false;
        for (const auto& c : notesAt(tickOf(**it), part, (*it)->inGclef())) {
            if (pitchOf(*c) != pitch) continue;
            if (c->tie() == 3) closed = true;
            c->setTie(0);
        }
        if (closed) break;
    }
}

void KxTrackView::resetTriplet(KxNoteContainer* container) {
    KxSentenceProtocol* sentence = selectedSentence();
    // Needs the sentence for its tick conversions, unlike the other resets, and does nothing
    // without one.
    if (!container || !sentence || container->triplet() == 0) return;
    const NoteList list = notesInHalf(container->inGclef());
    auto at = std::find_if(list.begin(), list.end(), [container](const auto& c) { return c.get() == container; });
    if (at == list.end()) return;
    // The search starts with the container itself, which is kept when it already has mark 1.
    // Otherwise the walk back looks for mark 1 in each earlier onset of the same part.
    std::shared_ptr<KxNoteContainer> start = *at;
    if (container->triplet() != 1) {
        start = nullptr;
        while (at != list.begin() && !start) {
            --at;
            for (const auto& c : notesAt(tickOf(**at), container->part(), container->inGclef()))
                if (c->triplet() == 1) start = c;
        }
        if (!start) return;
    }
    const int part = start->part();
    // The plain notes are laid from the start's beat on, in the start's bar:
    // a triplet that reaches into the next bar stays in one piece.
    const int origin = sentence->convertFrombar(start->bar(), start->beat(), 0);
    const int end = sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0);
    // Taken from the start before it is moved, since placing it changes its length. For 320 it is
    // 240, and the loop lays the notes at offsets 0, 240 and 480 with lengths 240, 240 and 480.
    int d = plainOfTriplet(start->noteDuration());
    int offset = 0;
    bool doubled = false;
    for (auto it = at; it != list.end(); ++it) {
        NoteList marked;
        for (const auto& c : notesAt(tickOf(**it), part, (*it)->inGclef()))
            if (c->triplet() > 0) marked.push_back(c);
        // The list has one entry per note, so a chord comes round again after its marks were
        // cleared. Skipping it here keeps the offset from advancing twice for one onset.
        if (marked.empty()) continue;
        bool closed = false;
        for (const auto& c : marked) {
            if (c->triplet() == 3) {
                closed = true;
                // The closing note takes double length to fill the room of the triplet. The flag
                // keeps a chord with several closing notes from doubling d more than once.
                if (!doubled) d *= 2, doubled = true;
            }
        }
        int bar = 0, beat = 0, position = 0;
        sentence->convertDuration(origin + offset, bar, beat, position);
        // Marks run together by a damaged file could lay the notes past the
        // end: those keep their place and only lose the mark.
        const bool fits = origin + offset + d <= end;
        for (const auto& c : marked) {
            if (fits) placeContainer(c, bar, beat, position, d);
            c->setTriplet(0);
            if (c->kind() == KxContainer::kRest) c->setKind(KxContainer::kNote);
        }
        // Advances even when the notes did not fit, so the following ones are measured from the
        // same layout and not pulled into the gap.
        offset += d;
        if (closed) break;
    }
}

void KxTrackView::resetSwing(KxNoteContainer* container) {
    // The one-way counterpart of swingNotes: 640 + 320 goes back to 480 + 480. Away from the four
    // swung places the position and length are taken over from the given container.
    if (!container || !container->swing()) return;
    const int p = container->position();
    int position = p, duration = container->noteDuration();
    if (p == 0 || p == 960) duration = 480;
    else if (p == 640 || p == 1600) position = p - 160, duration = 480;
    for (const auto& c : notesAt(tickOf(*container), container->part(), container->inGclef())) {
        if (position != c->position() || duration != c->noteDuration())
            placeContainer(c, c->bar(), c->beat(), position, duration);
        c->setSwing(false);
    }
}

// ---- Checking the marks of a set ----

bool KxTrackView::checkMarks(const NoteList& containers, int (KxNoteContainer::*mark)() const) const {
    // Expects the containers in time order and follows the chain of ends: each next mark has to
    // start where the previous one ended. Marks 1, 2, 3 at 0, 480 and 960 with length 480 move the
    // expected tick to 480, 960 and 1440, and the 3 closes the run. A lone 1 or a lone 3 fails.
    bool any = false, started = false, continued = false, closed = false, failed = false;
    int expected = 0, lastTick = 0, startEnd = 0;
    for (const auto& c : containers) {
        const int m = ((*c).*mark)();
        if (m <= 0) continue;
        const int tick = tickOf(*c);
        if (m == 1) {
            const int end = tick + c->noteDuration();
            if (any && started && !closed) {
                // A chord's first marks end together; any other opens a
                // second run inside the first.
                if (end != startEnd) {
                    failed = true;
                    break;
                }
            } else {
                started = true, continued = false, closed = false;
                expected = end;
                startEnd = end;
            }
        } else if (any && tick == lastTick) {
            continue;
        } else if (started && tick == expected) {
            expected += c->noteDuration();
            continued = true;
            if (m == 3) closed = true;
        } else {
            continued = false, closed = false;
        }
        any = true;
        lastTick = tick;
    }
    // A set without marks has nothing to break and passes.
    if (!any) return true;
    return !failed && started && continued && closed;
}

bool KxTrackView::checkSlur(const NoteList& containers, bool reset) {
    // With reset, a broken set loses all its slur marks, yet the result is still false: it tells
    // what was found, not what is left.
    if (checkMarks(containers, &KxNoteContainer::slur)) return true;
    if (reset)
        for (const auto& c : containers)
            if (c->slur() != 0) c->setSlur(0);
    return false;
}

bool KxTrackView::checkTie(const NoteList& containers, bool reset) {
    // A chord may hold several ties at once, each with its own run, so every pitch that carries a
    // tie is checked alone.
    std::map<int, NoteList> byPitch;
    for (const auto& c : containers)
        if (c->tie() > 0) byPitch[pitchOf(*c)];
    for (const auto& c : containers)
        if (auto it = byPitch.find(pitchOf(*c)); it != byPitch.end()) it->second.push_back(c);
    bool ok = true;
    for (const auto& [pitch, list] : byPitch) {
        // One broken pitch is enough to clear the ties of all containers when reset is set.
        // Pitches checked after that have no marks left and pass, while ok stays false.
        if (checkMarks(list, &KxNoteContainer::tie)) continue;
        ok = false;
        if (reset)
            for (const auto& c : containers)
                if (c->tie() != 0) c->setTie(0);
    }
    return ok;
}

bool KxTrackView::checkTripet(NoteList& containers, bool reset) {
    // Here reset does not clear marks but drops the marked containers from the caller's list. That
    // is why the list is taken by non-const reference and changePart hands over a copy.
    if (checkMarks(containers, &KxNoteContainer::triplet)) return true;
    if (reset)
        containers.erase(std::remove_if(containers.begin(), containers.end(), [](const auto& c) { return c->triplet() > 0; }),
                         containers.end());
    return false;
}

// ---- Rests, voices, stems ----

void KxTrackView::changeRest() {
    KxSong::Command command(commandSong());
    bool any = false;
    for (const auto& c : selectedNoteContainers()) {
        // Notes in a slur or tie keep their kind, since a rest in the middle would break the run.
        // If that leaves no container at all, the command beeps and names no step.
        if (c->slur() != 0 || c->tie() != 0) continue;
        any = true;
        if (c->kind() == KxContainer::kNote) c->setKind(KxContainer::kRest);
        else if (c->kind() == KxContainer::kRest) c->setKind(KxContainer::kNote);
    }
    if (!any) return vd::Beep::beep();
    nameUndoStep("ChangeRest");
}

void KxTrackView::changePart() {
    KxSong::Command command(commandSong());
    NoteList selection = selectedNoteContainers();
    // The mark checks below follow the notes from end to start and need them in time order.
    if (selection.size() >= 2)
        std::stable_sort(selection.begin(), selection.end(),
                         [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
    NoteList forTriplets = selection;
    // A run that is only partly selected fails its check, which keeps a slur, tie or triplet from
    // being split between two parts. The checks are asked not to reset, so a refusal changes
    // nothing.
    if (selection.empty() || !checkSlur(selection, false) || !checkTie(selection, false) ||
        !checkTripet(forTriplets, false))
        return vd::Beep::beep();
    for (const auto& c : selection) {
        // Parts 0 and 1 change places; a container in any other part keeps it.
        if (c->part() == 0) c->setPart(1);
        else if (c->part() == 1) c->setPart(0);
    }
    nameUndoStep("ChangePart");
}

void KxTrackView::reverseStroke() {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    for (const auto& c : selection) c->setReverse(!c->reverse());
    if (!selection.empty()) nameUndoStep("ChangeReverse");
}

// ---- Values ----

void KxTrackView::changeVelocity(int percentage) {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    for (const auto& c : selection) c->setVcoeff(percentage);
    if (!selection.empty()) nameUndoStep("ChangeVelocity");
}

void KxTrackView::relativeChangeVelocity(int difference) {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    // Past the whole range the difference means no more than the range.
    const int step = std::clamp(difference, -KxNoteContainer::kMaxVcoeff, KxNoteContainer::kMaxVcoeff);
    // Each container starts from its own value, where changeVelocity gives the same one to all.
    for (const auto& c : selection) c->setVcoeff(c->vcoeff() + step);
    if (!selection.empty()) nameUndoStep("ChangeVelocity");
}

void KxTrackView::changePitchBendType(std::uint8_t type) {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    for (const auto& c : selection) c->setPitchBendType(type);
    if (!selection.empty()) nameUndoStep("changePitchBendType");
}

void KxTrackView::changePitchBendLength(std::uint8_t length) {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    for (const auto& c : selection) c->setPitchBendLength(length);
    if (!selection.empty()) nameUndoStep("changePitchBendLength");
}

void KxTrackView::changePitchBendDepth(std::uint8_t depth) {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    for (const auto& c : selection) c->setPitchBendDepth(depth);
    if (!selection.empty()) nameUndoStep("changePitchBendDepth");
}

void KxTrackView::changePositionDuration(int tag, int value) {
    KxSentenceProtocol* sentence = selectedSentence();
    KxTrack* track = instrument();
    if (!sentence || !track) return;
    KxSong::Command command(commandSong());
    // The tick where the bar after the last would begin, which is the first tick outside the
    // sentence.
    const int end = sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0);
    // Tag 0 sets the position inside the beat, any other tag the length. A position may equal the
    // full beat; a length has to be at least 1 for notes and exactly 0 for message kinds.
    const bool valid = tag == 0 ? value >= 0 && value <= sentence->beatDuration()
                                : (track->createKind() < KxContainer::kFirstMessage ? value >= 1 : value == 0);
    bool changed = false;
    for (const auto& c : selectedNoteContainers()) {
        if (valid && tag == 0) {
            const int start = sentence->convertFrombar(c->bar(), c->beat(), value);
            // A position of a whole beat is the start of the next beat.
            int bar = 0, beat = 0, position = 0;
            // With a beat of 960, the value 960 in beat 1 comes out as position 0 of beat 2.
            sentence->convertDuration(start, bar, beat, position);
            // A message has no length: its start alone must stay before the end.
            if (start < end && start + c->noteDuration() <= end && c->position() != value &&
                placeContainer(c, bar, beat, position, c->noteDuration())) {
                changed = true;
                continue;
            }
        } else if (valid) {
            if (tickOf(*c) + value <= end && c->noteDuration() != value &&
                placeContainer(c, c->bar(), c->beat(), c->position(), value)) {
                changed = true;
                continue;
            }
        }
        // Reached by every container that kept its old value, whether the input was invalid,
        // unchanged, too long or refused by placeContainer.
        invalidateContainer(c.get());
    }
    // The beep means that no container took the value. If some did, the step is named and the rest
    // stay silently as they were.
    if (!changed) return vd::Beep::beep();
    nameUndoStep(tag == 0 ? "Move" : "ChangeDuration", true);
}

void KxTrackView::quantise(int grid) {
    KxSentenceProtocol* sentence = selectedSentence();
    if (!sentence || grid <= 0) return;
    KxSong::Command command(commandSong());
    const int end = sentence->convertFrombar(sentence->noOfBars() + 1, 0, 0);
    bool changed = false;
    for (const auto& c : selectedNoteContainers()) {
        // Rounds to the nearest grid point counted from tick 0 of the sentence, halves upwards.
        // With a grid of 240, tick 350 goes to 240 and tick 360 to 480.
        int tick = grid * ((tickOf(*c) + grid / 2) / grid);
        // Rounding up may reach the end of the sentence, where no bar is:
        // the last grid point before it holds the container then.
        if (tick >= end) tick = (end - 1) / grid * grid;
        int duration = c->noteDuration();
        // The length gives way, not the start: a note of 960 at 3360 in a sentence ending at 3840
        // is cut to 480.
        if (tick + duration > end) duration = end - tick;
        int bar = 0, beat = 0, position = 0;
        sentence->convertDuration(tick, bar, beat, position);
        // Containers already on the grid are left out, so quantising twice adds no second undo
        // step.
        if (bar == c->bar() && beat == c->beat() && position == c->position() && duration == c->noteDuration())
            continue;
        if (placeContainer(c, bar, beat, position, duration)) changed = true;
    }
    if (changed) nameUndoStep("Move", true);
}

void KxTrackView::changeValue(int value) {
    KxTrack* track = instrument();
    if (!track) return;
    KxSong::Command command(commandSong());
    // The integer division picks the kinds 300 to 399, which accept values up to 16256; the other
    // kinds stop at 127.
    const int top = track->createKind() / 100 == 3 ? 127 * 128 : 127;
    const bool valid = value >= 0 && value <= top;
    bool changed = false;
    for (const auto& c : selectedNoteContainers()) {
        if (valid && c->dynamic() != value && holdsContainer(*c)) {
            // The container is out of the track while its value changes and goes back with its
            // bar, beat, position and length as before. The steps belong together: leaving between
            // removal and adding would lose it from the track.
            track->removeContents(c);
            c->setDynamic(value);
            c->setBar(c->bar(), c->beat(), c->position(), c->noteDuration());
            track->addContents(c);
            changed = true;
        } else {
            invalidateContainer(c.get());
        }
    }
    if (!changed) return vd::Beep::beep();
    nameUndoStep("Move", true);
}

void KxTrackView::setKeyPressureNote(const KxNote& note) {
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    // Each container keeps a note of its own.
    for (const auto& c : selection) c->setNote(std::make_shared<KxNote>(note));
    if (!selection.empty()) nameUndoStep("SetNote", true);
}

std::optional<std::vector<std::uint8_t>> KxTrackView::parseSysEx(const std::string& text, std::string* error) {
    // Every failure goes through here, so a caller that passes no error string is served as well.
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    std::vector<std::uint8_t> bytes;
    // Holds the high digit until the low one arrives, with -1 for none. Whitespace does not reset
    // it, so "4 3" reads as the single byte 43.
    int pending = -1;
    for (char ch : text) {
        int digit = -1;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
        else return fail(std::string("\"") + ch + "\" is not a hexadecimal digit.");
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(std::uint8_t(pending << 4 | digit));
            pending = -1;
        }
    }
    // A last unpaired digit is the high half of a byte.
    if (pending >= 0) bytes.push_back(std::uint8_t(pending << 4));
    // The framing is added when the message is sent.
    if (!bytes.empty() && bytes.front() == 0xF0) bytes.erase(bytes.begin());
    // Taking off the framing lets "F0 43 10 F7" and "43 10" give the same two bytes. One F0 and
    // one F7 are removed at the ends; any others fail the range check below.
    if (!bytes.empty() && bytes.back() == 0xF7) bytes.pop_back();
    // Empty text, blanks alone and a bare "F0 F7" all end here.
    if (bytes.empty()) return fail("The SysEx message holds no data bytes.");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] >= 0x80) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            return fail(std::string("Byte ") + kHex[bytes[i] >> 4] + kHex[bytes[i] & 15] +
                        " is a status byte: a SysEx message carries only bytes 00 to 7F between F0 and F7.");
        }
    // Clears the text of an earlier failure, so an empty error string goes with success.
    if (error) error->clear();
    return bytes;
}

bool KxTrackView::setSysEx(const std::string& text, std::string* error) {
    // Parsed before the command begins, so faulty text neither takes the model lock nor touches a
    // container.
    const auto bytes = parseSysEx(text, error);
    if (!bytes) {
        vd::Beep::beep();
        return false;
    }
    KxSong::Command command(commandSong());
    const NoteList selection = selectedNoteContainers();
    for (const auto& c : selection) c->setSysExData(*bytes);
    if (!selection.empty()) nameUndoStep("SetSysEx", true);
    // True means that the text was valid, even when nothing was selected to receive it.
    return true;
}

void KxTrackView::setPhraseSensitiveChord(int flag) {
    KxSong::Command command(commandSong());
    bool any = false;
    for (const auto& c : selectedNoteContainers())
        if (c->containerClass() == KxContainerClass::Phrase) {
            // The class test above is what permits this cast. A flag of 1 turns the setting on,
            // and every other value turns it off.
            static_cast<KxPhraseContainerBase&>(*c).setNeedsTransform(flag == 1);
            any = true;
        }
    if (any) nameUndoStep("SetSensitiveChord");
}

void KxTrackView::setPhraseNeedsProgChange(int flag) {
    KxSong::Command command(commandSong());
    bool any = false;
    for (const auto& c : selectedNoteContainers())
        if (c->containerClass() == KxContainerClass::Phrase) {
            static_cast<KxPhraseContainerBase&>(*c).setNeedsProgChange(flag == 1);
            any = true;
        }
    if (any) nameUndoStep("setNeedsProgChange");
}

// ---- Menu commands ----

vd::CommandResponder::Answer KxTrackView::validateCommand(const vd::Command& command, std::string*) const {
    const std::string& a = command.action;
    // Answered before the editable test, so the lock item stays enabled on a row that is not
    // write-enabled.
    if (a == "lockOperation:") return instrument() ? Answer::Enabled : Answer::Disabled;
    // The pitch-bend curve items are not the row's: the sentence editor
    // decides them by the notes inspector's curve pop-up, which each row
    // enables for what it can bend, with or without a focused row.
    static const std::set<std::string> marks{"noteAccentChange:", "slurNotes:",  "tieNotes:",   "tripretNotes:",
                                             "swingNotes:",       "changeRest:", "changePart:", "reverseStroke:",
                                             "changeVelocityMenu:"};
    // NotMine leaves the decision to others, while Disabled below settles it. The action names
    // here have to match those in performCommand letter for letter, including "tripretNotes:".
    if (!marks.count(a)) return Answer::NotMine;
    const KxTrack* track = instrument();
    const bool editable = selectedSentence() && track && !track->isNoteDisp() && track->isWriteEnabled() &&
                          !selectedNoteContainers().empty();
    if (!editable) return Answer::Disabled;
    // The menu offers accents 0 to 2, where 0 is the normal one that noteAccentChange treats
    // specially.
    if (a == "noteAccentChange:" && (command.tag < 0 || command.tag > 2)) return Answer::Disabled;
    if (a == "tripretNotes:") {
        const auto run = continueContainers();
        // The run counts onsets, not notes, so three chords qualify.
        return run && run->size() == 3 ? Answer::Enabled : Answer::Disabled;
    }
    return Answer::Enabled;
}

// Does not repeat the checks of validateCommand, such as the write permission or the accent range,
// and ignores an unknown action. The tag serves as the accent or as the velocity percentage.
void KxTrackView::performCommand(const vd::Command& command) {
    const std::string& a = command.action;
    if (a == "lockOperation:") lockOperation();
    else if (a == "noteAccentChange:") noteAccentChange(command.tag);
    else if (a == "slurNotes:") slurNotes();
    else if (a == "tieNotes:") tieNotes();
    else if (a == "tripretNotes:") tripletNotes();
    else if (a == "swingNotes:") swingNotes();
    else if (a == "changeRest:") changeRest();
    else if (a == "changePart:") changePart();
    else if (a == "reverseStroke:") reverseStroke();
    else if (a == "changeVelocityMenu:") changeVelocity(command.tag);
}
