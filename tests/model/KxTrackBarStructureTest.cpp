/*
 * Checks what a change of bar structure does to a sentence's tracks: a new time signature, more or
 * fewer bars, bars inserted or deleted, and marks or playback that depend on a bar. Most tests
 * fill the fixture's sentence, keep the state settle() returns, make one change, check the result
 * and hand the kept state to expectUndoRestores, so it must be taken right before the change. Bars
 * count from 1 and beats from 0. Lengths are in ticks, 960 to a quarter, so a beat is 3840 divided
 * by the denominator. Staff rows keep notes inside their bar, while piano rolls limit them only by
 * the sentence's end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SentenceTestSupport.h"
#include "SongRoundTrip.h"
#include "model/KxBarInfo.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"
#include "midi/output/KxMIDIManager.h"

using namespace modeltest;

namespace {

using Places = std::vector<std::vector<int>>;
constexpr int kControllerMessage = 13;  // a MIDI message kind (main volume)

// Asks the track's bar index and not the note's own fields, so it shows whether the index was
// rebuilt after a change.
std::vector<int> barsListing(const KxTrack& t, const KxContainer* c) {
    std::vector<int> bars;
    for (int bar = 1; bar <= int(t.barInfoArray().size()); ++bar)
        if (t.barInfoAtBar(bar)->contains(c)) bars.push_back(bar);
    return bars;
}

// Looks for the same object, not an equal one. The tests keep their own shared_ptr, so a note can
// still be asked about after its track has dropped it.
bool holds(const KxTrack& t, const std::shared_ptr<KxContainer>& c) {
    return std::find(t.contents().begin(), t.contents().end(), c) != t.contents().end();
}

// The order is bar, beat, position, length, the same four numbers that each entry of Places holds.
std::vector<int> place(const KxContainer& c) { return {c.bar(), c.beat(), c.position(), c.noteDuration()}; }

int countIn(const std::vector<std::string>& calls, const std::string& what) {
    return int(std::count(calls.begin(), calls.end(), what));
}

class BarStructureTest : public SentenceFixture {
protected:
    // One whole-bar chord per bar, each a different degree.
    void chordPerBar() {
        // One entry for each of the eight 4/4 bars. Read back through chordNames() they are C, Dm,
        // Em, F, G, Am, C, G, so a moved chord can be told from its neighbours.
        const char* degrees[] = {" 0-I", " 0-IIm", " 0-IIIm", " 0-IV", " 0-V", " 0-VIm", " 0-I", " 0-V"};
        std::vector<ChordAt> chords;
        for (int bar = 1; bar <= 8; ++bar) chords.push_back({bar, 0, 3840, degrees[bar - 1]});
        setChords(chords);
    }
    std::vector<std::string> chordNames() const {
        std::vector<std::string> out;
        for (const auto& c : sentence->chordTrack()->contents()) out.push_back(chordName(c));
        return out;
    }
};

TEST_F(BarStructureTest, FourFourToThreeFourTrimsNoteTracksToTheBarAndExpertTracksToTheEnd) {
    setChords({{1, 0, 1920, " 0-I"}, {1, 2, 1920, " 0-IV"}, {2, 0, 960, " 0-V"}, {2, 3, 960, " 0-VIm"},
               {3, 0, 3840, ""}, {4, 0, 3840, ""}, {5, 0, 3840, ""}, {6, 0, 3840, ""}, {7, 0, 3840, ""},
               {8, 0, 3840, ""}});
    // Beat 3 starts at 3 * 960 = 2880, which is where a 3/4 bar ends, so this note has no place
    // left.
    auto onBeat3 = addNote(*melody, 1, 3, 0, 960);
    auto crossing = addNote(*melody, 2, 2, 0, 1920);  // 1920 + 1920 > 2880
    auto fitting = addNote(*melody, 3, 1, 0, 1920);   // 960 + 1920 = 2880
    auto marked = addNote(*melody, 4, 0, 0, 960);
    marked->setTie(1);
    marked->setSlur(1);
    auto dynamics = addDynamics(*melody, 5, 3, 4);
    auto expert = addTrack(2, 2);
    auto longNote = addNote(*expert, 1, 1, 0, 7680);
    // Starts in the last bar and is two 4/4 bars long, so it overruns the sentence even before the
    // change.
    auto pastTheEnd = addNote(*expert, 8, 0, 0, 7680);
    auto expertBeat3 = addNote(*expert, 5, 3, 0, 240);
    const auto before = settle();

    changeShape(*sentence, 3, 4, 8);

    EXPECT_EQ(sentence->numeratorOfTimeSig(), 3);
    EXPECT_FALSE(holds(*melody, onBeat3));
    EXPECT_FALSE(holds(*melody, dynamics));
    EXPECT_EQ(place(*crossing), (std::vector<int>{2, 2, 0, 960}));
    EXPECT_EQ(place(*fitting), (std::vector<int>{3, 1, 0, 1920}));
    // The note's place and length fit the new bar, yet the change still clears its tie and slur.
    EXPECT_EQ(std::make_pair(marked->tie(), marked->slur()), std::make_pair(0, 0));
    EXPECT_EQ(longNote->noteDuration(), 7680);           // bar lines do not cut it
    // 23040 ticks for the sentence less 20160 for the seven bars before it leaves 2880, one bar.
    EXPECT_EQ(pastTheEnd->noteDuration(), 3 * 960 * 8 - 7 * 2880);  // the sentence's end does
    // A long note may cross bar lines on this track, but one that starts on a beat the new bar
    // lacks is dropped here as well.
    EXPECT_FALSE(holds(*expert, expertBeat3));
    // The note runs from tick 960 to 8640, which is exactly three bars of 2880. Its end is
    // exclusive, so bar 4 is not listed.
    EXPECT_EQ(barsListing(*expert, longNote.get()), (std::vector<int>{1, 2, 3}));  // indexed in 3/4
    // Eight bars of three beats with two notes to a beat; 4/4 has eight to a bar.
    EXPECT_EQ(chordNotes->contents().size(), 48u);
    for (const auto& c : chordNotes->contents()) EXPECT_LT(c->beat(), 3);

    // Chords: the one on beat 4 goes, one crossing the new bar end is cut,
    // and each remaining chord reaches the next.
    EXPECT_EQ(places(*sentence->chordTrack()),
              (Places{{1, 0, 0, 1920}, {1, 2, 0, 960}, {2, 0, 0, 2880}, {3, 0, 0, 2880}, {4, 0, 0, 2880},
                      {5, 0, 0, 2880}, {6, 0, 0, 2880}, {7, 0, 0, 2880}, {8, 0, 0, 2880}}));
    EXPECT_EQ(chordNames().front(), "C");
    expectUndoRestores(before);
}

TEST_F(BarStructureTest, ThreeFourToFourFourStretchesTheLastChordOfEachBar) {
    // Only sets the stage. `before` is taken after it, so the undo check compares against the 3/4
    // state.
    changeShape(*sentence, 3, 4, 8);
    setChords({{1, 0, 1920, " 0-I"}, {1, 2, 960, " 0-IV"}, {2, 0, 2880, " 0-V"}, {3, 0, 2880, ""},
               {4, 0, 2880, ""}, {5, 0, 2880, ""}, {6, 0, 2880, ""}, {7, 0, 2880, ""}, {8, 0, 2880, ""}});
    const auto before = settle();
    changeShape(*sentence, 4, 4, 8);
    // In bar 1 the second chord starts at 1920 and used to end at 2880. It now reaches 3840 and
    // doubles from 960 to 1920, while the first chord, which has a follower, keeps its length.
    EXPECT_EQ(places(*sentence->chordTrack()),
              (Places{{1, 0, 0, 1920}, {1, 2, 0, 1920}, {2, 0, 0, 3840}, {3, 0, 0, 3840}, {4, 0, 0, 3840},
                      {5, 0, 0, 3840}, {6, 0, 0, 3840}, {7, 0, 0, 3840}, {8, 0, 0, 3840}}));
    expectUndoRestores(before);
}

TEST_F(BarStructureTest, FourFourToFourEightRemapsPositionsOnNoteTracks) {
    auto at640 = addNote(*melody, 1, 1, 640, 320);
    auto triplet = addNote(*melody, 2, 0, 320, 320);
    triplet->setTriplet(1);
    triplet->setSlur(2);
    auto quarter = addNote(*melody, 3, 0, 0, 960);
    quarter->setTie(1);
    auto odd = addNote(*melody, 4, 0, 700, 100);  // beyond the new beat's end
    auto expert = addTrack(2, 2);
    auto roll = addNote(*expert, 1, 1, 640, 320);
    const auto before = settle();

    changeShape(*sentence, 4, 8, 8);

    EXPECT_EQ(sentence->beatDuration(), 480);
    // 640 would become 480, which the 480-tick beat does not have: the note
    // takes the beat's last sixteenth and keeps a length that fits there.
    EXPECT_EQ(place(*at640), (std::vector<int>{1, 1, 240, 240}));
    // Position and length both go from 320 to 240, since the shorter beat gets a sixteenth in
    // place of the triplet.
    EXPECT_EQ(place(*triplet), (std::vector<int>{2, 0, 240, 240}));
    EXPECT_EQ(place(*quarter), (std::vector<int>{3, 0, 0, 480}));
    EXPECT_EQ(place(*odd), (std::vector<int>{4, 0, 240, 100}));  // past the beat's end: its last sixteenth
    for (const auto& n : {at640, triplet, quarter})
        EXPECT_EQ(std::make_tuple(n->slur(), n->tie(), n->triplet()), std::make_tuple(0, 0, 0));
    // Position 640 is longer than the new beat of 480, which is allowed on a roll. The start is
    // still counted from the beat, so it moves from tick 1600 of the bar to 1120.
    EXPECT_EQ(place(*roll), (std::vector<int>{1, 1, 640, 320}));  // piano rolls keep ticks
    // A full bar of 4/8 is 4 * 480 ticks.
    for (const auto& c : sentence->chordTrack()->contents()) EXPECT_EQ(c->noteDuration(), 1920);
    expectUndoRestores(before);
}

// Every change of time signature, from each to each, on a note row and a
// piano roll holding notes at every sixteenth of both bars, short ones and
// ones reaching to the bar's end (the row) or the sentence's (the roll).
TEST_F(BarStructureTest, EveryTimeSignatureChangeKeepsEachNoteWholeInsideItsBar) {
    // Each of the eight is paired with each, itself included, which gives 64 runs.
    const std::pair<int, int> signatures[] = {{2, 2}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {5, 8}, {6, 8}, {12, 8}};
    constexpr int kBars = 2;
    for (const auto& [n0, d0] : signatures) {
        for (const auto& [n, d] : signatures) {
            SCOPED_TRACE(std::to_string(n0) + "/" + std::to_string(d0) + " to " + std::to_string(n) + "/" +
                         std::to_string(d));
            // Helpers such as addTrack take no sentence, so the fixture's members are replaced for
            // each pair. The document is set before the tracks and notes are added.
            sentence = std::make_shared<KxSentence>("C ", 0, n0, d0, kBars);
            sentence->setDocument(&doc);
            melody = addTrack(0, 1);
            auto roll = addTrack(2, 2);
            // For 5/8 a beat is 480 ticks and a bar 2400, which gives ten starting points a
            // sixteenth apart.
            const int b0 = 3840 / d0, barTicks0 = n0 * b0;
            for (int bar = 1; bar <= kBars; ++bar) {
                for (int tick = 0; tick < barTicks0; tick += 240) {
                    // In 3/4, tick 1200 becomes beat 1, position 240.
                    const int beat = tick / b0, position = tick % b0;
                    addNote(*melody, bar, beat, position, 240, 0, "C ", 5);
                    // `barTicks0 - tick` is never under 240, since the last start is one sixteenth
                    // before the bar's end.
                    addNote(*melody, bar, beat, position, barTicks0 - tick, 0, "E ", 5);
                    // In 4/4 the first note of bar 1 is 7680 long and the last of bar 2 is 240;
                    // both end with the sentence.
                    addNote(*roll, bar, beat, position, (kBars - bar + 1) * barTicks0 - tick, 0, "G ", 5);
                }
            }
            const auto before = settle();

            changeShape(*sentence, n, d, kBars);

            const int b = 3840 / d, barTicks = n * b, end = kBars * barTicks;
            for (const auto& t : sentence->instruments()) {
                const bool staff = t->viewType() < 2;
                for (const auto& c : t->contents()) {
                    const int offset = c->beat() * b + c->position();
                    // Bars count from 1, so the first one adds nothing to the tick from the
                    // sentence's start.
                    const int start = (c->bar() - 1) * barTicks + offset;
                    EXPECT_GT(c->noteDuration(), 0) << t->title() << " " << place(*c)[1] << "." << place(*c)[2];
                    EXPECT_LT(offset, barTicks) << t->title();
                    // Rolls are left out because they keep their ticks, so a position there may
                    // exceed a shorter beat.
                    if (staff) {
                        EXPECT_LT(c->position(), b) << t->title();
                    }
                    EXPECT_LE(start + c->noteDuration(), staff ? c->bar() * barTicks : end) << t->title();
                }
            }
            for (const auto& c : sentence->chordTrack()->contents()) {
                EXPECT_GT(c->noteDuration(), 0);
                EXPECT_LE((c->bar() - 1) * barTicks + c->beat() * b + c->position() + c->noteDuration(), end);
            }
            expectUndoRestores(before);
            // The undo check is done with, so the change is put back: the archive test is meant to
            // see the changed sentence.
            doc.undo.redo();
            KxDocumentArchive::Contents song;
            song.sentences = {sentence};
            expectSavesAndOpensAsItWas(song);
            // Drops this pair's steps so that the next pair starts with an empty undo list.
            doc.undo.removeAllActions();
            // One broken rule would tend to fail for many pairs, so the run stops at the first;
            // the trace names it.
            if (HasFailure()) return;
        }
    }
}

TEST_F(BarStructureTest, GrowingToTenBarsAndShrinkingToSix) {
    FakeTrackView view;
    melody->setNoteView(&view);
    // Starts at tick 2880 of bar 6 and runs 960 into bar 7. The next note starts at the same place
    // but ends right on the bar line, so only the first is lost in the shrink to six bars.
    auto intoBar7 = addNote(*melody, 6, 3, 0, 1920);
    auto tiedAtEnd = addNote(*melody, 6, 3, 0, 960, 0, "E ", 4);
    tiedAtEnd->setTie(1);
    auto inBar6 = addNote(*melody, 6, 0, 0, 960);
    auto unsized = std::make_shared<KxTrack>();  // never sized: stays so
    unsized->setSentence(sentence.get());
    sentence->addInstrument(unsized, melody);
    const auto eightBars = settle();

    changeShape(*sentence, 4, 4, 10);
    EXPECT_TRUE(unsized->clefDivergingArray().empty() && unsized->barInfoArray().empty());
    EXPECT_EQ(melody->clefDivergingArray(), std::vector<int>(10, 92));
    EXPECT_EQ(melody->barInfoArray().size(), 10u);
    // Eight notes for each 4/4 bar, so the two new bars were filled as well.
    EXPECT_EQ(chordNotes->contents().size(), 80u);
    EXPECT_EQ(chordNotes->contentsInBar(10, 3, 0, -1, false, 0).size(), 1u);
    EXPECT_EQ(static_cast<const KxNoteContainer&>(*chordNotes->contentsInBar(9, 0, 0, -1, true, 0).at(0)).note()->oct(),
              5);
    auto chords = places(*sentence->chordTrack());
    EXPECT_EQ(chords.size(), 10u);
    EXPECT_EQ(chords.back(), (std::vector<int>{10, 0, 0, 3840}));
    expectUndoRestores(eightBars);

    changeShape(*sentence, 4, 4, 10);
    // Closes the growth as a step of its own. The shrink can then be undone back to ten bars, and
    // one further undo leads back to eight.
    doc.undo.endUserAction();
    const auto tenBars = state();
    // Forgets the view calls made while growing, so the counts below belong to the shrink alone.
    view.calls.clear();
    changeShape(*sentence, 4, 4, 6);
    EXPECT_EQ(melody->clefDivergingArray(), std::vector<int>(6, 92));
    EXPECT_EQ(melody->barInfoArray().size(), 6u);
    // Intended as stated: a note reaching into a removed bar goes with it.
    EXPECT_FALSE(holds(*melody, intoBar7));
    EXPECT_TRUE(holds(*melody, tiedAtEnd) && holds(*melody, inBar6));
    EXPECT_EQ(countIn(view.calls, "resetTie"), 1);  // the last beat of bar 6
    EXPECT_EQ(countIn(view.calls, "resetSlur"), 1);
    EXPECT_EQ(chordNotes->contents().size(), 48u);
    EXPECT_EQ(places(*sentence->chordTrack()).size(), 6u);
    expectUndoRestores(tenBars);
    doc.undo.undo();
    EXPECT_EQ(state(), eightBars);
}

TEST_F(BarStructureTest, InsertingTwoBarsAtBarThreeMovesContentsAndRepeatsTheNextChord) {
    chordPerBar();
    FakeTrackView view;
    melody->setNoteView(&view);
    auto inBar2 = addNote(*melody, 2, 0, 0, 960);
    // Starts at 1920 and lasts 1920, so it ends exactly where the new bars go in. Its tie would
    // otherwise point to a note that has moved away.
    auto endingOnBar3 = addNote(*melody, 2, 2, 0, 1920);
    endingOnBar3->setTie(1);
    auto inBar3 = addNote(*melody, 3, 1, 0, 960);
    auto inBar8 = addNote(*melody, 8, 0, 0, 960);
    const auto before = settle();
    view.calls.clear();

    // Two bars go in before bar 3: old bar 3 becomes 5 and old bar 8 becomes 10, while bars 1 and
    // 2 stay put.
    insertBars(*sentence, 2, 3);

    EXPECT_EQ(sentence->noOfBars(), 10);
    EXPECT_EQ(place(*inBar2), (std::vector<int>{2, 0, 0, 960}));
    EXPECT_EQ(place(*inBar3), (std::vector<int>{5, 1, 0, 960}));
    EXPECT_EQ(place(*inBar8), (std::vector<int>{10, 0, 0, 960}));
    EXPECT_EQ(barsListing(*melody, inBar3.get()), std::vector<int>{5});
    EXPECT_EQ(countIn(view.calls, "resetTie"), 1);  // the note ending at the insertion
    // Em was in bar 3. It now fills the two new bars and still stands in bar 5, where its old bar
    // went.
    EXPECT_EQ(chordNames(), (std::vector<std::string>{"C", "Dm", "Em", "Em", "Em", "F", "G", "Am", "C", "G"}));
    EXPECT_EQ(places(*sentence->chordTrack())[2], (std::vector<int>{3, 0, 0, 3840}));
    // The repeated chords are copies, one per container.
    const auto& cs = sentence->chordTrack()->contents();
    auto chordOf = [&](std::size_t i) { return static_cast<const KxChordContainer&>(*cs[i]).chord(); };
    EXPECT_NE(chordOf(2), chordOf(3));
    EXPECT_NE(chordOf(2), chordOf(4));
    EXPECT_EQ(static_cast<const KxChordContainer&>(*cs[2]).sentence(), sentence.get());
    // The chord-notes track keeps bars 1, 2 and 5..10.
    EXPECT_EQ(chordNotes->contents().size(), 64u);
    EXPECT_TRUE(chordNotes->contentsInBar(3, -1, -1, -1, 0).empty());
    expectUndoRestores(before);
}

TEST_F(BarStructureTest, DeletingTwoBarsAtBarThreeCutsMovesAndRefillsTheChordTrack) {
    chordPerBar();
    FakeTrackView view;
    melody->setNoteView(&view);
    auto fromBar2 = addNote(*melody, 2, 2, 0, 3840);  // into bar 4
    auto fromBar4 = addNote(*melody, 4, 2, 0, 3840);  // into bar 5
    // These two have no length, so a test for overlap alone could miss them. One lies inside the
    // removed range and the other on its very first tick.
    auto message = addNote(*melody, 3, 1, 0, 0, kControllerMessage);
    auto firstTick = addNote(*melody, 3, 0, 0, 0, kControllerMessage);
    auto inBar6 = addNote(*melody, 6, 0, 0, 960);
    const auto before = settle();
    view.calls.clear();

    deleteBars(*sentence, 2, 3);

    // The count stays at eight: the later bars move up two places and two empty ones take their
    // place at the end.
    EXPECT_EQ(sentence->noOfBars(), 8);
    // Bar 3 starts 1920 ticks after this note does, so 1920 of its 3840 remain.
    EXPECT_EQ(place(*fromBar2), (std::vector<int>{2, 2, 0, 1920}));
    // The other case: the first 1920 ticks lay in removed bar 4. The rest begins at the start of
    // old bar 5, which is now bar 3.
    EXPECT_EQ(place(*fromBar4), (std::vector<int>{3, 0, 0, 1920}));
    EXPECT_FALSE(holds(*melody, message));
    EXPECT_FALSE(holds(*melody, firstTick));
    EXPECT_EQ(place(*inBar6), (std::vector<int>{4, 0, 0, 960}));
    EXPECT_EQ(barsListing(*melody, fromBar4.get()), std::vector<int>{3});
    EXPECT_TRUE(melody->contentsInBar(7, -1, -1, -1, 0).empty());
    EXPECT_GE(countIn(view.calls, "resetTie"), 2);
    EXPECT_EQ(chordNames(), (std::vector<std::string>{"C", "Dm", "G", "Am", "C", "G", "-", "-"}));
    EXPECT_EQ(places(*sentence->chordTrack())[6], (std::vector<int>{7, 0, 0, 3840}));
    // Six filled bars of eight notes; the two bars added at the end hold none.
    EXPECT_EQ(chordNotes->contents().size(), 48u);
    expectUndoRestores(before);
}

TEST_F(BarStructureTest, DeletingBarsStretchesTheChordBeforeAGap) {
    // Bar 2 is left without a chord on purpose, and so are bars 6 to 8.
    setChords({{1, 0, 3840, " 0-I"}, {3, 0, 3840, " 0-IV"}, {4, 0, 3840, " 0-V"}, {5, 0, 3840, " 0-I"}});
    const auto before = settle();
    // The first chord grows to 7680 to cover bar 2. Once bar 5 is gone, the places from there to
    // bar 8 each get a whole-bar chord.
    sentence->chordTrack()->delBars(1, 5);
    EXPECT_EQ(places(*sentence->chordTrack()),
              (Places{{1, 0, 0, 7680}, {3, 0, 0, 3840}, {4, 0, 0, 3840}, {5, 0, 0, 3840}, {6, 0, 0, 3840},
                      {7, 0, 0, 3840}, {8, 0, 0, 3840}}));
    expectUndoRestores(before);
}

TEST_F(BarStructureTest, BadRequestsChangeNothing) {
    addNote(*melody, 2, 0, 0, 960);
    const auto before = settle();
    // The bad values are a zero count, bar 0, bar 9 of eight, a range that runs past the end, and
    // a negative count.
    melody->addBars(0, 2);
    melody->addBars(2, 0);
    melody->addBars(2, 9);
    melody->delBars(2, 8);
    melody->delBars(-1, 3);
    melody->updateAfterNumerator(4, 0, 8);
    melody->updateAfterNumerator(0, 4, 8);
    sentence->chordTrackUpdatebforeNumerator(4, 3, 8);
    melody->insertProgChange(128, 0, 0, 0);
    melody->insertTempo(0, 0);
    melody->insertTempo(120, -5);
    // A refused call must not leave even an empty undo step. This also relies on settle() leaving
    // none behind.
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_EQ(state(), before);
}

// A staff row whose top note is a marker of its own.
struct MarkerView : FakeTrackView {
    std::shared_ptr<KxNote> convertNoteFromPoint(vd::Point p) const override {
        // The override is const, so `asked` has to be mutable to note the point that was asked
        // for.
        asked = p;
        return std::make_shared<KxNote>("A ", 6, 127, 0);
    }
    mutable vd::Point asked;
};

TEST_F(BarStructureTest, ProgramAndTempoMarksArePlacedAtATickAtTheTopOfTheStaff) {
    MarkerView view;
    melody->setNoteView(&view);
    const auto before = settle();
    // Tick 4920 is one whole bar, one beat and 120 ticks, which gives bar 2, beat 1, position 120.
    melody->insertProgChange(40, 1, 2, 3840 + 960 + 120);
    ASSERT_EQ(melody->contents().size(), 1u);
    auto& prog = static_cast<const KxNoteContainer&>(*melody->contents()[0]);
    EXPECT_EQ(place(prog), (std::vector<int>{2, 1, 120, 240}));
    EXPECT_EQ(prog.kind(), KxContainer::kProgramChange);
    EXPECT_EQ(std::make_tuple(prog.prgChange(), prog.bank00(), prog.bank32()), std::make_tuple(40, 1, 2));
    EXPECT_EQ(prog.note()->noteName(), "A ");
    EXPECT_EQ(view.asked.y, 144 - 8);
    EXPECT_EQ(prog.containerClass(), KxContainerClass::Note);
    int p = 0, b0 = 0, b32 = 0;
    // The mark is in bar 2 and the question is about bar 3, so the lookup has to reach back. `p`
    // starts at 0, so the 40 can only come from the call.
    melody->programChangeInBar(3, 0, 0, p, b0, b32);
    EXPECT_EQ(p, 40);
    expectUndoRestores(before);

    // On a chord-notes track the mark is a pattern slot; without a view it
    // has no note.
    chordNotes->insertTempo(132, 0);
    auto tempo = chordNotes->contentsInBar(1, 0, 0, -1, KxContainer::kTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0]->containerClass(), KxContainerClass::Pattern);
    EXPECT_EQ(static_cast<const KxNoteContainer&>(*tempo[0]).dynamic(), 132);
    EXPECT_EQ(static_cast<const KxNoteContainer&>(*tempo[0]).note(), nullptr);
    expectUndoRestores(before);
}

TEST_F(BarStructureTest, PlaybackFromABarTakesTheLastTempoAndSendsEarlierSysEx) {
    auto fake = std::make_unique<vd::FakeMidiBackend>();
    // useBackend takes over the unique_ptr, so the plain pointer is fetched first. Its last use
    // comes before the backend is replaced at the end.
    vd::FakeMidiBackend* backend = fake.get();
    const std::uint32_t dest = backend->addDestination("Synth");
    KxMIDIManager::useBackend(std::move(fake));
    vd::MainThread::defaultQueue().drain();
    doc.info->setDestId(std::int32_t(dest), melody->trackNo());
    // Removes whatever the setup sent, so that only the SysEx messages are compared.
    backend->clearEvents();

    // The tempos are 101, 103 and 105, so the value found tells which bar it came from.
    for (int bar : {1, 3, 5}) addNote(*melody, bar, 0, 0, 240, KxContainer::kTempo)->setDynamic(100 + bar);
    for (int bar : {1, 2, 4, 5}) {
        auto sysEx = addNote(*melody, bar, 1, 0, 0, KxContainer::kSysEx);
        sysEx->setSysExData(KxNoteContainer::Bytes{0x43, std::uint8_t(bar)});
    }
    melody->setCurrentTempoAtBar(5);
    // Bar 5 has a tempo of its own, 105, but only marks before the starting bar count, so bar 3's
    // is taken.
    EXPECT_EQ(sentence->curTempo(), 103);
    melody->setCurrentSysExAtBar(5);
    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto& e : backend->eventsTo(dest)) sent.push_back(e.data);
    // The stored bytes lack the framing F0 and F7, which are added on sending. The messages go out
    // in bar order, and bar 5's own is not among them.
    EXPECT_EQ(sent, (std::vector<std::vector<std::uint8_t>>{
                        {0xF0, 0x43, 1, 0xF7}, {0xF0, 0x43, 2, 0xF7}, {0xF0, 0x43, 4, 0xF7}}));

    // A collapsed track sends and sets nothing.
    backend->clearEvents();
    // A value none of the marks has, so any tempo set by the collapsed track would show.
    sentence->setCurTempo(0);
    melody->setExpand(false);
    melody->setCurrentTempoAtBar(5);
    melody->setCurrentSysExAtBar(5);
    EXPECT_EQ(sentence->curTempo(), 0);
    EXPECT_TRUE(backend->eventsTo(dest).empty());

    // The backend is set through a static call and would outlast this test, so the fake is taken
    // out again and the main queue emptied before other tests run.
    KxMIDIManager::useBackend(nullptr);
    vd::MainThread::defaultQueue().drain();
}

}  // namespace
