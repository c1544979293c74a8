#include <gtest/gtest.h>

#include "SentenceTestSupport.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

using namespace modeltest;

namespace {

constexpr int kKeyPressure = 6;

KxTrack::PitchCounts countsFrom(int low, int high) {
    KxTrack::PitchCounts counts{};
    for (int p = low; p <= high; ++p) counts[std::size_t(p)] = 1;
    return counts;
}

std::vector<int> numbers(const KxTrack::NoteList& notes) {
    std::vector<int> out;
    for (const auto& n : notes) out.push_back(n->realNoteNumber());
    return out;
}

using FittingTest = SentenceFixture;

TEST_F(FittingTest, StaffOptimisationChoosesTheStaffThatHoldsMostPitches) {
    melody->setStaffType(1, false);
    auto note = addNote(*melody, 1, 0, 0, 960, 0, "C ", 7);
    auto pressure = addNote(*melody, 1, 1, 0, 0, kKeyPressure, "D ", 7);
    auto rest = addNote(*melody, 1, 2, 0, 960, KxContainer::kRest, "E ", 7);
    auto drums = addTrack(3, 9);
    const auto before = settle();

    // MIDI 60..72: the bass staff holds 5, the treble all 13.
    melody->staffOptimizeing(countsFrom(60, 72));
    EXPECT_EQ(std::make_pair(melody->staffType(), melody->octShift()), std::make_pair(2, 0));
    EXPECT_EQ(note->note()->oct(), 7);
    expectUndoRestores(before);

    // MIDI 96..108: the treble an octave up holds them all.
    melody->staffOptimizeing(countsFrom(96, 108));
    EXPECT_EQ(std::make_pair(melody->staffType(), melody->octShift()), std::make_pair(2, 1));
    EXPECT_EQ(note->note()->oct(), 6);  // written an octave lower, sounding the same
    EXPECT_EQ(note->note()->velocity(), 127);
    EXPECT_EQ(pressure->note()->oct(), 6);
    EXPECT_EQ(rest->note()->oct(), 7);
    expectUndoRestores(before);

    // Low pitches: the bass staff two octaves down.
    melody->staffOptimizeing(countsFrom(2, 20));
    EXPECT_EQ(std::make_pair(melody->staffType(), melody->octShift()), std::make_pair(3, -2));
    EXPECT_EQ(note->note()->oct(), 9);
    expectUndoRestores(before);

    // An empty table changes nothing, on any track.
    melody->staffOptimizeing({});
    drums->staffOptimizeing({});
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_EQ(state(), before);
}

TEST_F(FittingTest, RhythmTrackTakesADrumMapOfItsPitches) {
    auto drums = addTrack(3, 9);
    const auto before = settle();
    KxTrack::PitchCounts counts{};
    counts[42] = 7;
    counts[36] = 2;
    counts[38] = 1;
    drums->staffOptimizeing(counts);
    std::vector<std::string> names;
    for (const auto& lane : drums->drumsetMap()) names.push_back(lane->name());
    EXPECT_EQ(names, (std::vector<std::string>{"KickDrum1", "Aco.Snare", "ClosedHi-hat"}));
    EXPECT_EQ(drums->drumsetMap()[0]->noteNumber(), 36);
    EXPECT_EQ(std::make_pair(drums->staffType(), drums->octShift()), std::make_pair(1, 0));
    // Copies: the shared percussion table is never handed out.
    EXPECT_NE(drums->drumsetMap()[0].get(), KxStaff::GMPercussionMap()[36].get());
    expectUndoRestores(before);
}

TEST_F(FittingTest, TieChainsCrossingClefHalvesAreCleared) {
    auto tied = [&](int bar, int tie, bool upper, const std::string& name = "G ") {
        auto c = addNote(*melody, bar, 0, 0, 3840, 0, name, 4);
        c->setInGclef(upper);
        c->setTie(tie);
        return c;
    };
    auto a1 = tied(1, 1, true), a2 = tied(2, 2, false), a3 = tied(3, 3, true);  // crosses
    auto other = tied(2, 0, false, "C ");                                       // another pitch
    auto b1 = tied(5, 1, true), b2 = tied(6, 3, true);                          // one half
    auto c1 = tied(7, 1, false), c2 = tied(8, 0, true);                         // ends at a plain note
    const auto before = settle();

    melody->reappraiseTie();
    for (const auto& c : {a1, a2, a3}) EXPECT_EQ(c->tie(), 0);
    EXPECT_EQ(b1->tie(), 1);
    EXPECT_EQ(b2->tie(), 3);
    EXPECT_EQ(c1->tie(), 1);  // its chain is empty
    EXPECT_EQ(other->tie(), 0);
    expectUndoRestores(before);
}

TEST_F(FittingTest, RealDurationSumsTheChainAlongTheLane) {
    auto start = addNote(*melody, 1, 0, 0, 960, 0, "G ", 4);
    start->setTie(1);
    addNote(*melody, 1, 1, 0, 480, 0, "C ", 4);  // another pitch in the lane
    addNote(*melody, 1, 2, 0, 960, 0, "G ", 4)->setTie(2);
    auto end = addNote(*melody, 1, 3, 0, 960, 0, "G ", 4);
    end->setTie(3);
    auto after = addNote(*melody, 2, 0, 0, 960, 0, "G ", 4);
    EXPECT_EQ(melody->getRealDuration(*start), 2880);
    EXPECT_EQ(melody->getRealDuration(*after), 960);
    EXPECT_EQ(melody->getRealDuration(*end), 960);

    // Without an end mark the chain runs to the end of the lane.
    end->setTie(2);
    EXPECT_EQ(melody->getRealDuration(*start), 3840);
}

TEST_F(FittingTest, VoicingPutsTheMelodyOnTopOfTheChordInForce) {
    struct Case {
        std::string chord, melody;
        int oct;
        std::vector<int> voicing;
    } cases[] = {
        {" 0-I", "D ", 4, {62, 55, 52, 48}},   // 2 above the top voice: replaces it; E (5) adds C below
        {" 0-I", "F ", 4, {65, 60, 55, 52}},   // G (8) adds E below
        {" 0-I", "G ", 4, {67, 64, 60, 57}},   // C (1) adds A below
        {" 0-I", "B ", 4, {71, 67, 64, 60}},   // 4 above: on top, the lowest voice goes
        {" 0-V7", "E ", 4, {64, 59, 55, 53}},  // a top voice above the melody drops an octave
        {" 0-IV", "D ", 5, {74, 69, 65, 65}},  // F (6) doubles itself
    };
    for (const auto& k : cases) {
        setChords({{1, 0, 3840, k.chord}});
        auto m = makeNote(*melody, 1, 0, 0, 960, 0, k.melody, k.oct);
        auto voicing = melody->voicingNotesFromSource({m}, 0);
        EXPECT_EQ(numbers(voicing), k.voicing) << k.chord << " " << k.melody << k.oct;
        ASSERT_FALSE(voicing.empty());
        EXPECT_EQ(voicing.front(), m->note());  // the melody note itself
    }
}

TEST_F(FittingTest, VoicingOfATiedNoteFollowsTheChordUnderTheWholeChain) {
    setChords({{1, 0, 960, " 0-I"}, {1, 1, 6720, " 0-V7"}, {3, 0, 3840, ""}});
    auto start = makeNote(*melody, 1, 0, 0, 960, 0, "D ", 5);
    start->setTie(1);
    auto end = makeNote(*melody, 2, 0, 0, 3840, 0, "D ", 5);
    end->setTie(3);
    auto plain = makeNote(*melody, 2, 0, 0, 960, 0, "D ", 5);
    auto underV7 = numbers(melody->voicingNotesFromSource({plain}, 0));
    auto chain = melody->voicingNotesFromSource({start, end}, 1);
    EXPECT_EQ(numbers(chain), underV7);
    EXPECT_EQ(chain.front(), start->note());
    // The start alone lies under C.
    EXPECT_NE(numbers(melody->voicingNotesFromSource({makeNote(*melody, 1, 0, 0, 960, 0, "D ", 5)}, 0)), underV7);

    // No chord, no voicing; nor for a place outside the selection.
    EXPECT_TRUE(melody->voicingNotesFromSource({makeNote(*melody, 3, 0, 0, 960)}, 0).empty());
    EXPECT_TRUE(melody->voicingNotesFromSource({plain}, 1).empty());
    EXPECT_TRUE(melody->voicingNotesFromSource({}, 0).empty());
}

TEST_F(FittingTest, NoteOnFlagsIgnoreNumbersOutsideTheMidiRange) {
    melody->setNoteOn(60, true);
    melody->setNoteOn(200, true);
    melody->setNoteOn(-1, true);
    EXPECT_TRUE(melody->isNoteOn(60));
    EXPECT_FALSE(melody->isNoteOn(128));
    EXPECT_FALSE(melody->isNoteOn(200));
    EXPECT_FALSE(melody->isNoteOn(-1));
    melody->setNoteOn(60, false);
    EXPECT_FALSE(melody->isNoteOn(60));
}

}  // namespace
