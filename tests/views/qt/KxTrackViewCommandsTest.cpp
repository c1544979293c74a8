/*
 * Runs a row's editing commands on notes and messages placed on a track, then checks marks, places
 * and lengths, the number of beeps and the undo stack. The usual order is to place the material,
 * call settle(), select() it, call the command and compare. CommandTest supplies the building and
 * reading helpers, and case tables feed one command with many inputs. Loops that change the track
 * call make() in each pass, so that marks, undo steps and beeps do not reach the next one. A
 * quarter is 960 ticks; bars count from 1 and beats from 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "RowEditTestSupport.h"
#include "model/KxPhraseContainerBase.h"

using namespace modeltest;
using namespace viewstest;

namespace {

using Notes = std::vector<std::shared_ptr<KxNoteContainer>>;

// The marks come in the order of the list, not of time, so an expected vector lines up with the
// test's own list. A mark of 0 is none, 1 opens a run, 2 continues it and 3 closes it.
std::vector<int> slurs(const Notes& notes) {
    std::vector<int> out;
    for (const auto& n : notes) out.push_back(n->slur());
    return out;
}
std::vector<int> ties(const Notes& notes) {
    std::vector<int> out;
    for (const auto& n : notes) out.push_back(n->tie());
    return out;
}
// Triplet marks count the onsets 1, 2, 3, so notes sounding together share a number.
std::vector<int> triplets(const Notes& notes) {
    std::vector<int> out;
    for (const auto& n : notes) out.push_back(n->triplet());
    return out;
}

class CommandTest : public EditRowTest {
public:
    // Quarter notes (or the lengths given) end to end from bar 1.
    Notes run(const std::vector<int>& lengths, int part = 0) {
        Notes notes;
        int t = 0;
        for (int length : lengths) {
            int bar = 0, beat = 0, position = 0;
            // The running tick becomes a place through the three out parameters: for lengths 960,
            // 960 the second note has t = 960, which is bar 1, beat 1, position 0.
            sentence->convertDuration(t, bar, beat, position);
            auto n = note(bar, beat, position, length);
            n->setPart(part);
            notes.push_back(n);
            // The next note starts where this one ends, which is what lets the commands see one
            // unbroken run.
            t += length;
        }
        // A test that adds notes to the run afterwards calls settle() again before it selects.
        settle();
        return notes;
    }
    std::vector<int> ticks(const Notes& notes) const {
        std::vector<int> out;
        for (const auto& n : notes) out.push_back(tick(*n));
        return out;
    }
    std::vector<int> lengths(const Notes& notes) const {
        std::vector<int> out;
        for (const auto& n : notes) out.push_back(n->noteDuration());
        return out;
    }
};

// Both commands number a run alike, so one body serves them, with the flag choosing the command
// and the reader.
TEST_F(CommandTest, SlurAndTieMarkTheRunAndToggle) {
    for (bool slur : {true, false}) {
        SCOPED_TRACE(slur ? "slur" : "tie");
        make();
        auto notes = run({960, 960, 960});
        auto marks = [&] { return slur ? slurs(notes) : ties(notes); };
        auto command = [&] { slur ? row->slurNotes() : row->tieNotes(); };
        select({notes[2], notes[0], notes[1]});  // the selection order does not matter
        command();
        EXPECT_EQ(marks(), (std::vector<int>{1, 2, 3}));
        // The run already carries the full 1 2 3, so the same command takes it off.
        command();
        EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0}));
        // A single note gets the closing mark 3 and no opening one. Over the whole run that leaves
        // 0 3 0, which is neither blank nor complete.
        select({notes[1]});
        command();
        EXPECT_EQ(marks(), (std::vector<int>{0, 3, 0}));
        // Marks that disagree with the run: the beep, nothing changes.
        select(notes);
        command();
        EXPECT_EQ(marks(), (std::vector<int>{0, 3, 0}));
        // One beep in both passes, as make() starts the count anew.
        EXPECT_EQ(vd::Beep::count(), 1);
    }
}

// After slurNotes() the chord's second note carries the same mark as the note it sounds with;
// after tieNotes() it stays at 0 although it is selected too.
TEST_F(CommandTest, ASlurCoversTheChordATieOnlyTheEntry) {
    auto notes = run({960, 960});
    // Same onset and length as notes[0] but another pitch, so the two form a chord.
    auto upper = note(1, 0, 0, 960, 0, "E ");
    settle();
    select({notes[0], upper, notes[1]});
    row->slurNotes();
    EXPECT_EQ(upper->slur(), 1);
    // The second call clears the slur, so the tie is tried on unmarked notes.
    row->slurNotes();
    row->tieNotes();
    // A run of two has no middle: 1 is followed directly by 3.
    EXPECT_EQ(ties(notes), (std::vector<int>{1, 3}));
    EXPECT_EQ(upper->tie(), 0);
}

// A run needs notes that follow without a hole and belong to one part. Otherwise the three mark
// commands must change nothing and register nothing.
TEST_F(CommandTest, GapsAndTwoVoicesMakeNoRun) {
    struct Case {
        const char* what;
        std::function<Notes(CommandTest&)> build;
    };
    const Case cases[] = {
        {"a gap", [](CommandTest& t) {
             // b ends at 480 + 240 = 720 while c starts at 960, which leaves a hole of 240 ticks.
             auto a = t.note(1, 0, 0, 480), b = t.note(1, 0, 480, 240), c = t.note(1, 1, 0, 480);
             return Notes{a, b, c};
         }},
        {"two voices", [](CommandTest& t) {
             // In time these three are seamless, at 0, 960 and 1920; it is the part of b that
             // breaks the run.
             auto a = t.note(1, 0, 0, 960), b = t.note(1, 1, 0, 960), c = t.note(1, 2, 0, 960);
             b->setPart(1);
             return Notes{a, b, c};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        Notes notes = c.build(*this);
        settle();
        select(notes);
        EXPECT_FALSE(row->continueContainers());
        row->slurNotes();
        row->tieNotes();
        row->tripletNotes();
        EXPECT_EQ(slurs(notes), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(ties(notes), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(triplets(notes), (std::vector<int>{0, 0, 0}));
        // The user action is closed first, so that anything a refused command had registered would
        // count as a step here.
        sentence->undo.endUserAction();
        EXPECT_FALSE(sentence->undo.canUndo());
    }
}

// Going in, three notes get equal lengths of 4/3 of the first: 240 gives 320 and 480 gives 640.
// Coming back, the whole time is split into a quarter, a quarter and a half of it: 3 * 640 = 1920
// returns as 480, 480, 960, so the last note need not get back the length it began with.
TEST_F(CommandTest, TripletsGoBothWays) {
    struct Case {
        std::vector<int> plain;
        int triplet;
        std::vector<int> back;
    };
    for (const Case& c : {Case{{240, 240, 480}, 320, {240, 240, 480}}, Case{{480, 480, 480}, 640, {480, 480, 960}},
                          Case{{960, 960, 960}, 1280, {960, 960, 1920}}}) {
        SCOPED_TRACE(c.triplet);
        make();
        // From the second beat, so that the way back starts at a beat.
        Notes notes;
        int t = 960;
        for (int length : c.plain) {
            int bar = 0, beat = 0, position = 0;
            sentence->convertDuration(t, bar, beat, position);
            notes.push_back(note(bar, beat, position, length));
            t += length;
        }
        auto rest = note(1, 1, 0, 240, KxContainer::kRest, "C ", 5);  // at the first onset: it goes along
        settle();
        select(notes);
        row->tripletNotes();
        // For lengths of 640 the onsets are 960, 1600 and 2240.
        EXPECT_EQ(ticks(notes), (std::vector<int>{960, 960 + c.triplet, 960 + 2 * c.triplet}));
        EXPECT_EQ(lengths(notes), (std::vector<int>(3, c.triplet)));
        EXPECT_EQ(triplets(notes), (std::vector<int>{1, 2, 3}));
        // The rest was not selected; it takes the mark of the onset it shares.
        EXPECT_EQ(rest->triplet(), 1);
        row->tripletNotes();
        EXPECT_EQ(lengths(notes), c.back);
        // Both distances equal the first length, since it is the third note that is longer: 960,
        // 1440, 1920 for the middle case.
        EXPECT_EQ(ticks(notes), (std::vector<int>{960, 960 + c.back[0], 960 + 2 * c.back[0]}));
        EXPECT_EQ(triplets(notes), (std::vector<int>{0, 0, 0}));
    }
}

// The first note starts at tick 3 * 3840 + 960 = 12480. Three lengths of 1280 from there end at
// 16320, past the end of the sentence at 15360.
TEST_F(CommandTest, ATripletThatWouldPassTheEndIsRefused) {
    // Three quarters on the last three beats would need four beats as a triplet.
    Notes notes{note(4, 1, 0, 960), note(4, 2, 0, 960), note(4, 3, 0, 960)};
    settle();
    select(notes);
    // Taken before the command, so that even a half-made change would show in the comparison.
    const auto before = state();
    row->tripletNotes();
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(state(), before);
}

// Swing splits a beat of 960 into 640 and 320. A note on the beat keeps its start and grows from
// 480 to 640; a note at 480 keeps its end, as 480 + 480 and 640 + 320 both give 960. Swung notes
// go back the same way.
TEST_F(CommandTest, SwingFollowsItsTable) {
    struct Case {
        int position, duration;
        bool swung;
        int newPosition, newDuration;
    };
    for (const Case& c : {Case{480, 480, false, 640, 320}, Case{0, 480, false, 0, 640}, Case{640, 320, true, 480, 480},
                          Case{0, 640, true, 0, 480}}) {
        SCOPED_TRACE(c.position);
        make();
        auto n = note(1, 1, c.position, c.duration);
        // The flag is set by hand, because the swung cases are placed at their swung position and
        // length from the start.
        if (c.swung) n->setSwing(true);
        settle();
        select({n});
        expectOneUndoStep("ChangeSwing", [&] { row->swingNotes(); });
        // The undo check leaves the change undone, so the command runs once more for its values.
        row->swingNotes();
        EXPECT_EQ(n->position(), c.newPosition);
        EXPECT_EQ(n->noteDuration(), c.newDuration);
        EXPECT_EQ(n->swing(), !c.swung);
    }
}

// An accent set on one note of a chord reaches the other too, though n alone is selected.
TEST_F(CommandTest, ArticulationAndNormalTakingOffAMark) {
    auto n = note(1, 0, 0, 960);
    auto chordNote = note(1, 0, 0, 960, 0, "E ");
    settle();
    select({n});
    row->noteAccentChange(2);
    EXPECT_EQ(n->accent(), 2);
    EXPECT_EQ(chordNote->accent(), 2);
    row->noteAccentChange(0);
    EXPECT_EQ(n->accent(), 0);
    // Normal on a normal swung note removes its swing instead.
    auto swung = note(1, 1, 480, 320);
    swung->setSwing(true);
    // The note must lie where swing puts it, at 640 with length 320, for the way back to give 480
    // with 480.
    swung->setBar(1, 1, 640, 320);
    settle();
    select({swung});
    row->noteAccentChange(0);
    EXPECT_FALSE(swung->swing());
    EXPECT_EQ(swung->position(), 480);
    EXPECT_EQ(swung->noteDuration(), 480);
}

// Selecting one note is enough to dissolve the triplet it belongs to. The step is named after the
// accent command, so the reset it causes must join that step and not open its own.
TEST_F(CommandTest, NormalOnATripletUndoesItInOneStep) {
    auto notes = run({240, 240, 480});
    select(notes);
    row->tripletNotes();
    // Separates the triplet's own change from the single step measured below.
    settle();
    select({notes[1]});
    expectOneUndoStep("ChangeAccent", [&] { row->noteAccentChange(0); });
    row->noteAccentChange(0);
    EXPECT_EQ(ticks(notes), (std::vector<int>{0, 240, 480}));
    EXPECT_EQ(lengths(notes), (std::vector<int>{240, 240, 480}));
    EXPECT_EQ(triplets(notes), (std::vector<int>{0, 0, 0}));
}

// A reset takes one note and finds the rest of its run from there, whichever place the note has:
// the slur is removed from the middle, the tie and the triplet from the end.
TEST_F(CommandTest, ResetsRemoveTheWholeMark) {
    auto notes = run({960, 960, 960});
    select(notes);
    row->slurNotes();
    row->tieNotes();
    row->resetSlur(notes[1].get());
    EXPECT_EQ(slurs(notes), (std::vector<int>{0, 0, 0}));
    row->resetTie(notes[2].get());
    EXPECT_EQ(ties(notes), (std::vector<int>{0, 0, 0}));

    make();
    Notes triplet;
    for (int i = 0; i < 3; ++i) {
        // The triplet is built by hand, with onsets at 0, 320 and 640 and marks 1 to 3.
        auto n = note(1, 0, 320 * i, 320);
        n->setTriplet(i + 1);
        triplet.push_back(n);
    }
    // A rest inside the triplet has to come back as a note when the triplet is dissolved.
    triplet[1]->setKind(KxContainer::kRest);
    settle();
    row->resetTriplet(triplet[2].get());
    EXPECT_EQ(ticks(triplet), (std::vector<int>{0, 240, 480}));
    EXPECT_EQ(lengths(triplet), (std::vector<int>{240, 240, 480}));
    EXPECT_EQ(triplets(triplet), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(triplet[1]->kind(), KxContainer::kNote);
}

// A list passes when it has no marks or when its marks form closed runs, 1 3 or 1 2 3. An open
// start, an end without a start and a second start before an end fail.
TEST_F(CommandTest, ChecksReadCompleteRuns) {
    struct Case {
        const char* what;
        std::vector<int> marks;
        bool complete;
    };
    const Case cases[] = {
        {"1 2 3", {1, 2, 3}, true},
        {"1 3", {1, 3, 0}, true},
        {"none", {0, 0, 0}, true},
        {"1 2 open", {1, 2, 0}, false},
        {"3 alone", {0, 0, 3}, false},
        {"1 then 1", {1, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0 stands for slurs, 1 for ties and 2 for triplets. Each gets fresh notes, since a failed
        // check may clear marks.
        for (int kind = 0; kind < 3; ++kind) {
            make();
            auto notes = run({960, 960, 960});
            for (std::size_t i = 0; i < 3; ++i) {
                if (kind == 0) notes[i]->setSlur(c.marks[i]);
                if (kind == 1) notes[i]->setTie(c.marks[i]);
                if (kind == 2) notes[i]->setTriplet(c.marks[i]);
            }
            // The check may shorten the list it is given, so it gets a copy and notes still holds
            // the full run.
            Notes list = notes;
            const bool answer = kind == 0 ? row->checkSlur(list, true)
                                : kind == 1 ? row->checkTie(list, true)
                                            : row->checkTripet(list, true);
            EXPECT_EQ(answer, c.complete) << kind;
            if (c.complete) continue;
            // For slurs and ties the argument true makes a failed check wipe the marks.
            if (kind == 0) {
                EXPECT_EQ(slurs(notes), (std::vector<int>{0, 0, 0}));
            } else if (kind == 1) {
                EXPECT_EQ(ties(notes), (std::vector<int>{0, 0, 0}));
            } else {
                EXPECT_EQ(triplets(notes), c.marks);  // the marks stay
                // For triplets the list shrinks to as many entries as there are unmarked notes: 1
                // 2 0 leaves one and 0 0 3 leaves two.
                EXPECT_EQ(list.size(), std::size_t(std::count(c.marks.begin(), c.marks.end(), 0)));
            }
        }
    }
}

// Read as one line, the marks 1 1 3 3 would be a start followed by a start. Taken per pitch they
// are two closed ties, 1 3 and 1 3.
TEST_F(CommandTest, TiesAreCheckedPitchByPitch) {
    auto c1 = note(1, 0, 0, 960), c2 = note(1, 1, 0, 960);
    auto e1 = note(1, 0, 0, 960, 0, "E "), e2 = note(1, 1, 0, 960, 0, "E ");
    c1->setTie(1), c2->setTie(3), e1->setTie(1);
    settle();
    Notes all{c1, e1, c2, e2};
    // With false the check answers without clearing; the marks already set must survive for the
    // next call to succeed.
    EXPECT_FALSE(row->checkTie(all, false));
    e2->setTie(3);
    EXPECT_TRUE(row->checkTie(all, false));
    e2->setTie(0);
    // With true a single open pitch clears the whole set, so the closed tie of c1 and c2 goes as
    // well.
    EXPECT_FALSE(row->checkTie(all, true));
    EXPECT_EQ(ties(all), (std::vector<int>{0, 0, 0, 0}));  // every tie of the set goes
}

// The toggles treat marks differently: changeRest() passes over a slurred note and beeps if
// nothing else is selected, while changePart() refuses the whole selection when a mark is open.
TEST_F(CommandTest, RestVoiceAndStemToggles) {
    auto notes = run({960, 960});
    auto rest = note(1, 2, 0, 960, KxContainer::kRest);
    // A closing mark without a start: enough to protect the note from changeRest(), and an open
    // slur for changePart() further down.
    notes[1]->setSlur(3);
    settle();
    select({notes[0], notes[1], rest});
    row->changeRest();
    EXPECT_EQ(notes[0]->kind(), KxContainer::kRest);
    EXPECT_EQ(notes[1]->kind(), KxContainer::kNote);  // a slurred note keeps its kind
    EXPECT_EQ(rest->kind(), KxContainer::kNote);
    select({notes[1]});
    row->changeRest();
    // A count of 1 also shows that the mixed selection above made no beep.
    EXPECT_EQ(vd::Beep::count(), 1);
    // A voice change needs complete marks.
    select({notes[0], notes[1]});
    row->changePart();
    EXPECT_EQ(vd::Beep::count(), 2);
    EXPECT_EQ(notes[0]->part(), 0);
    // With this start the pair reads 1 3 and may change its part.
    notes[0]->setSlur(1);
    row->changePart();
    EXPECT_EQ(notes[0]->part(), 1);
    EXPECT_EQ(notes[1]->part(), 1);
    // Nothing selected is answered with a beep as well, not passed over in silence.
    select({});
    row->changePart();
    EXPECT_EQ(vd::Beep::count(), 3);
}

// The tag chooses the value: 0 is the position inside the beat, from 0 to 960, and 1 is the
// length, which must be above 0 for a note.
TEST_F(CommandTest, PositionAndDurationFromTheInspector) {
    auto n = note(1, 1, 0, 480);
    auto last = note(4, 3, 0, 480);
    settle();
    select({n});
    row->changePositionDuration(0, 240);
    // Beat 1 starts at 960, so position 240 gives 1200.
    EXPECT_EQ(tick(*n), 1200);
    // A whole beat is the start of the next beat.
    row->changePositionDuration(0, 960);
    EXPECT_EQ(n->bar(), 1);
    EXPECT_EQ(n->beat(), 2);
    EXPECT_EQ(n->position(), 0);
    row->changePositionDuration(1, 720);
    EXPECT_EQ(n->noteDuration(), 720);
    EXPECT_EQ(vd::Beep::count(), 0);
    // Invalid values, no change, past the end: the beep.
    for (auto [tag, value] : {std::pair{0, 961}, std::pair{0, -1}, std::pair{1, 0}, std::pair{1, 720}}) {
        // The four are a position one too large, a negative one, a length of nothing and the
        // length the note already has.
        row->changePositionDuration(tag, value);
    }
    EXPECT_EQ(vd::Beep::count(), 4);
    select({last});
    // The note starts at 14400: a length of 961 would end at 15361, and position 600 with its
    // length of 480 at 15480, both past 15360.
    row->changePositionDuration(1, 961);
    row->changePositionDuration(0, 600);
    EXPECT_EQ(vd::Beep::count(), 6);
    EXPECT_EQ(last->noteDuration(), 480);
    EXPECT_EQ(last->position(), 0);
    // A message on the last beat cannot move to the end of the sentence.
    track->setCreateKindStatus(13);
    auto message = addMessage(*track, 13, 64, 4, 3);
    select({message});
    row->changePositionDuration(0, 960);
    EXPECT_EQ(vd::Beep::count(), 7);
    EXPECT_EQ(tick(*message), 15360 - 960);
    row->changePositionDuration(1, 0);  // a message keeps no length but 0
    EXPECT_EQ(vd::Beep::count(), 8);
}

// The nearest grid line wins and an exact half goes up: 119 falls to 0, 120 and 130 rise to 240. A
// note that would then run over the end is cut, so 15000 moves to 15120 and its 480 becomes 240.
// One that would land on the end itself takes the line before: 15300 rounds to 15360 and is set
// back to 15120.
TEST_F(CommandTest, QuantiseRoundsToTheGridAndStaysInsideTheSentence) {
    struct Case {
        int tick, duration, grid;
        int newTick, newDuration;
    };
    // Four bars of 4/4 end at tick 15360.
    for (const Case& c : {Case{130, 240, 240, 240, 240}, Case{119, 240, 240, 0, 240}, Case{120, 100, 240, 240, 100},
                          Case{15000, 480, 240, 15120, 240}, Case{15300, 60, 240, 15120, 60},
                          Case{1000, 100, 320, 960, 100}}) {
        SCOPED_TRACE(c.tick);
        make();
        int bar = 0, beat = 0, position = 0;
        sentence->convertDuration(c.tick, bar, beat, position);
        auto n = note(bar, beat, position, c.duration);
        settle();
        select({n});
        row->quantise(c.grid);
        EXPECT_EQ(tick(*n), c.newTick);
        EXPECT_EQ(n->noteDuration(), c.newDuration);
    }
}

// The bounds depend on the kind: 127 is the last value for kind 13 and 16256 for kind 303. A value
// outside is refused with a beep and not clamped, so the message keeps its 5.
TEST_F(CommandTest, ValuesStayInTheirRange) {
    struct Case {
        int kind, value;
        bool accepted;
    };
    for (const Case& c : {Case{13, 127, true}, Case{13, 128, false}, Case{13, -1, false}, Case{303, 16256, true},
                          Case{303, 16257, false}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.value);
        make();
        track->setCreateKindStatus(c.kind);
        auto m = addMessage(*track, c.kind, 5, 1, 0);
        settle();
        select({m});
        // The undo check is for accepted values. A refused one runs just once, below, which gives
        // the single beep.
        if (c.accepted) expectOneUndoStep("Move(" + track->createKindString() + ")", [&] { row->changeValue(c.value); });
        row->changeValue(c.value);
        EXPECT_EQ(m->dynamic(), c.accepted ? c.value : 5);
        EXPECT_EQ(vd::Beep::count(), c.accepted ? 0 : 1);
    }
}

// Unlike message values, velocities are clamped. A relative change adds to the present value, 50 +
// 25 = 75.
TEST_F(CommandTest, VelocityStaysInItsRange) {
    auto n = note(1, 0, 0, 960);
    settle();
    select({n});
    row->changeVelocity(50);
    row->relativeChangeVelocity(25);
    EXPECT_EQ(n->vcoeff(), 75);
    // 75 plus the largest int does not fit an int, so the sum has to be limited without wrapping
    // round to a negative value.
    row->relativeChangeVelocity(std::numeric_limits<int>::max());
    EXPECT_EQ(n->vcoeff(), KxNoteContainer::kMaxVcoeff);
    row->relativeChangeVelocity(std::numeric_limits<int>::min());
    EXPECT_EQ(n->vcoeff(), KxNoteContainer::kMinVcoeff);
}

// Texts are hex digits with blanks allowed between bytes, and the bytes inside the framing must
// stay below 0x80. The result has either bytes or an error text, not both.
TEST_F(CommandTest, SysExTextsParseOrAreRefused) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"7E7F00", Bytes{0x7E, 0x7F, 0x00}},
        {"F0 7E 7F F7", Bytes{0x7E, 0x7F}},  // the framing the user typed is dropped
        {"F07E7", Bytes{0x7E, 0x70}},        // an unpaired digit is a high half
        {"7e 7f", Bytes{0x7E, 0x7F}},
        {"7E G1", std::nullopt},
        {"7E,7F", std::nullopt},
        {"7E 90 01", std::nullopt},  // a status byte inside
        {"F0 F0 01", std::nullopt},
        {"F0F7", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(KxTrackView::parseSysEx(c.text, &error), c.bytes);
        EXPECT_EQ(error.empty(), c.bytes.has_value()) << error;
    }
    track->setCreateKindStatus(KxContainer::kSysEx);
    auto m = addMessage(*track, KxContainer::kSysEx, 0, 1, 0);
    m->setSysExData(Bytes{0x01});
    settle();
    select({m});
    std::string error;
    // A refused text must leave no trace on the message: the old byte stays and there is no step
    // to undo.
    EXPECT_FALSE(row->setSysEx("7E 90", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(m->sysExString(), "01");
    EXPECT_EQ(vd::Beep::count(), 1);
    sentence->undo.endUserAction();
    EXPECT_FALSE(sentence->undo.canUndo());
    // The error pointer may be left out, and the framing is dropped before the bytes are stored.
    EXPECT_TRUE(row->setSysEx("F07E7FF7"));
    EXPECT_EQ(m->sysExString(), "7E7F");
}

// Every command of the selection is one undo step that restores the track.
TEST_F(CommandTest, EachCommandIsOneUndoStep) {
    // name is the undo action name expected, so it occurs twice where two commands share one.
    struct Case {
        const char* name;
        int createKind;
        std::function<void(CommandTest&, const Notes&)> command;
    };
    const Case cases[] = {
        {"ChangeSlur", 0, [](CommandTest& t, const Notes&) { t.row->slurNotes(); }},
        {"ChangeTie", 0, [](CommandTest& t, const Notes&) { t.row->tieNotes(); }},
        {"ChangeTriplet", 0, [](CommandTest& t, const Notes&) { t.row->tripletNotes(); }},
        {"ChangeAccent", 0, [](CommandTest& t, const Notes&) { t.row->noteAccentChange(1); }},
        {"ChangeRest", 0, [](CommandTest& t, const Notes&) { t.row->changeRest(); }},
        {"ChangePart", 0, [](CommandTest& t, const Notes&) { t.row->changePart(); }},
        {"ChangeReverse", 0, [](CommandTest& t, const Notes&) { t.row->reverseStroke(); }},
        {"ChangeVelocity", 0, [](CommandTest& t, const Notes&) { t.row->changeVelocity(40); }},
        {"ChangeVelocity", 0, [](CommandTest& t, const Notes&) { t.row->relativeChangeVelocity(-30); }},
        {"changePitchBendType", 0, [](CommandTest& t, const Notes&) { t.row->changePitchBendType(2); }},
        {"changePitchBendLength", 0, [](CommandTest& t, const Notes&) { t.row->changePitchBendLength(7); }},
        {"changePitchBendDepth", 0, [](CommandTest& t, const Notes&) { t.row->changePitchBendDepth(3); }},
        {"ChangeDuration", 0, [](CommandTest& t, const Notes&) { t.row->changeDuration(true); }},
        {"ChangeDuration(Note)", 0, [](CommandTest& t, const Notes&) { t.row->changePositionDuration(1, 100); }},
        {"Move(Note)", 0, [](CommandTest& t, const Notes&) { t.row->changePositionDuration(0, 100); }},
        {"Move(Note)", 0, [](CommandTest& t, const Notes&) { t.row->quantise(1920); }},
        {"SetNote(Note)", 0,
         [](CommandTest& t, const Notes&) { t.row->setKeyPressureNote(KxNote("G ", 5, 100, KxNote::kPlain)); }},
        {"SetSysEx(Note)", 0, [](CommandTest& t, const Notes&) { t.row->setSysEx("7F"); }},
        {"ChangeSwing", 0, [](CommandTest& t, const Notes&) { t.row->swingNotes(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        track->setCreateKindStatus(c.createKind);
        auto notes = run({240, 240, 480});
        // It starts at 960, where the run ends. On the grid of 1920 this note is exactly halfway
        // and rises to 1920, while those at 240 and 480 fall to 0, so the quantise case has a
        // change to undo.
        auto other = note(1, 1, 0, 240, 0, "E ");  // after the run
        settle();
        select({notes[0], notes[1], notes[2], other});
        // The names are compared as std::string, since two const char pointers would compare by
        // address. These two commands run on the first note alone.
        if (std::string(c.name) == "ChangeRest" || std::string(c.name) == "ChangeSwing") select({notes[0]});
        expectOneUndoStep(c.name, [&] { c.command(*this, notes); });
    }
}

// The observer is called for a hold of the song's lock, so four commands must give four calls. A
// command that uses another one inside must not count twice.
TEST_F(CommandTest, EachCommandHoldsTheSongsLockOnce) {
    KxSong song;
    // A plain pointer to a local, cleared below before song goes out of scope.
    sentence->commandSong = &song;
    auto notes = run({960, 960, 960});
    select(notes);
    int holds = 0;
    KxSong::setHoldObserver([&holds](std::chrono::nanoseconds) { ++holds; });
    row->slurNotes();
    row->noteAccentChange(0);  // the resets inside run in the same command
    // The notes already lie on the grid, and the command still counts as one hold.
    row->quantise(240);
    row->changeDuration(false);
    // The observer refers to the local counter and is set for the class as a whole, so it must be
    // gone before the test ends.
    KxSong::setHoldObserver(nullptr);
    sentence->commandSong = nullptr;
    EXPECT_EQ(holds, 4);
    EXPECT_EQ(slurs(notes), (std::vector<int>{0, 0, 0}));  // normal on normal notes took the slur off
}

// A menu item is a command name with a number. The router asks the row whether it may run, and the
// number goes on as the accent or the velocity.
TEST_F(CommandTest, MenuCommandsReachTheFocusedRow) {
    auto notes = run({960, 960, 960});
    vd::CommandRouter router({row.get()});
    EXPECT_FALSE(router.validate({"slurNotes:", 0}).enabled);  // nothing selected
    EXPECT_FALSE(router.handles({"magniUp:", 0}));  // not the row's
    select(notes);
    EXPECT_TRUE(router.validate({"tripretNotes:", 0}).enabled);
    // The selection is there and the command is known, so it is the number 3 that is refused.
    EXPECT_FALSE(router.validate({"noteAccentChange:", 3}).enabled);
    EXPECT_TRUE(router.perform({"slurNotes:", 0}));
    EXPECT_EQ(slurs(notes), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(router.perform({"noteAccentChange:", 1}));
    EXPECT_EQ(notes[2]->accent(), 1);
    EXPECT_TRUE(router.perform({"changeVelocityMenu:", 70}));
    EXPECT_EQ(notes[0]->vcoeff(), 70);
    // On the score perform() itself refuses, so a command sent without asking validate() first
    // changes nothing.
    track->setNoteDisp(true);  // no mark commands on the score
    EXPECT_FALSE(router.perform({"reverseStroke:", 0}));
    EXPECT_FALSE(notes[0]->reverse());
}

// A phrase block that records its options like the library's does.
class FakePhraseBlock : public KxPhraseContainerBase {
public:
    // The content functions return empty results, as this test looks at the two flags alone.
    std::shared_ptr<KxPhraseProtocol> phrase() const override { return nullptr; }
    const Rendered& capturedContents() const override { return _rendered; }
    std::optional<Rendered> contentsInBar(int, int, int) const override { return std::nullopt; }
    void setNeedsTransform(bool flag) override {
        // The old value is captured before the assignment. Undo goes through the same setter,
        // which registers the step back in turn.
        registerUndo([this, old = transform] { setNeedsTransform(old); });
        transform = flag;
    }
    void setNeedsProgChange(bool flag) override {
        registerUndo([this, old = progChange] { setNeedsProgChange(old); });
        progChange = flag;
    }
    // The start values are the opposite of what the test sets, so both changes are visible.
    bool transform = true, progChange = false;

private:
    Rendered _rendered;
};

// The plain note in the selection must not disturb commands that are meant for the block beside
// it.
TEST_F(CommandTest, PhraseFlagsGoOnlyToPhraseBlocks) {
    auto block = std::make_shared<FakePhraseBlock>();
    // The block is built without the note() helper, so its track, its place and its length of one
    // full 4/4 bar are given by hand before it joins the track.
    block->setTrack(track.get());
    block->setBar_noUndo(1, 0, 0, 3840);
    track->addContents(block);
    auto plain = note(2, 0, 0, 960);
    settle();
    select({block, plain});
    row->setPhraseSensitiveChord(0);
    // Closing the action after each command keeps the two flags in separate steps.
    sentence->undo.endUserAction();
    EXPECT_EQ(sentence->undo.undoActionName(), "SetSensitiveChord");
    row->setPhraseNeedsProgChange(1);
    sentence->undo.endUserAction();
    EXPECT_EQ(sentence->undo.undoActionName(), "setNeedsProgChange");
    EXPECT_FALSE(block->transform);
    EXPECT_TRUE(block->progChange);
    // Undo takes back the later step alone: progChange returns to false, transform stays changed
    // and one step remains.
    sentence->undo.undo();
    EXPECT_FALSE(block->progChange);
    EXPECT_FALSE(block->transform);
    EXPECT_EQ(sentence->undo.undoCount(), 1u);
}

}  // namespace
