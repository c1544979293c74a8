/*
 * Checks how a track stores its containers, keeps its index of bars, answers queries by place and
 * kind, and passes changes on to undo, views and notifications. A fixture builds a fake sentence
 * holding one titled track with an empty undo history; the tests act on that track and compare its
 * contents, the index entries and the calls noted by fake views. Contents and index list the same
 * shared containers, so several tests check both after a change. Bars count from 1 and beats from
 * 0, with 960 ticks to a beat and 3840 to a bar. Undo gathers changes into a group, which tests
 * close with endUserAction before they undo it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "TrackTestSupport.h"
#include "model/KxBarInfo.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

using namespace modeltest;

namespace {

constexpr int kVolumeMessage = 13;  // MainVolume(M), a controller message kind
constexpr int kPanMessage = 15;

// GoogleTest builds a new fixture object for each test, so contents, bar count and undo history do
// not carry over from one test to the next.
class TrackTest : public ::testing::Test {
protected:
    // The history is cleared last because setting the title registers an undo step; with it left
    // in, a test that expects canUndo() to be false would fail at once.
    void SetUp() override {
        track = sentence.addTrack();
        track->setTitle("Piano");
        sentence.undo.removeAllActions();
    }

    // The bars whose index entry lists the container.
    std::vector<int> barsListing(const KxContainer* c) const {
        // Bars are numbered from 1 while the array counts from 0, so the walk runs up to and
        // including size(). The result is in rising order and can be compared with a plain list of
        // bars.
        std::vector<int> bars;
        for (int bar = 1; bar <= int(track->barInfoArray().size()); ++bar)
            if (track->barInfoAtBar(bar)->contains(c)) bars.push_back(bar);
        return bars;
    }

    // Declared ahead of the track pointer, so it is destroyed after it: members go in reverse
    // order of declaration.
    FakeSentence sentence;
    std::shared_ptr<KxTrack> track;
};

TEST_F(TrackTest, NewTrackHasTheDefaultsAndInitTrackAppendsBarRecords) {
    // Built without a sentence, so these values come from the constructor alone.
    KxTrack fresh;
    EXPECT_TRUE(fresh.isExpand());
    EXPECT_TRUE(fresh.isNoteDisp());
    EXPECT_FALSE(fresh.isWriteEnabled());
    EXPECT_FALSE(fresh.isRecordingEnabled());
    EXPECT_EQ(fresh.staffType(), 1);
    EXPECT_EQ(fresh.viewType(), 0);
    EXPECT_EQ(fresh.trackNo(), 0);
    EXPECT_EQ(fresh.octShift(), 0);
    EXPECT_EQ(fresh.createKind(), 0);
    EXPECT_FALSE(fresh.keyShift());
    ASSERT_TRUE(fresh.noteRange());
    EXPECT_EQ(fresh.noteRange()->rangeName(), "None");
    EXPECT_TRUE(fresh.contents().empty() && fresh.barInfoArray().empty() && fresh.clefDivergingArray().empty());
    ASSERT_TRUE(fresh.midiOutput());

    // The fixture's track already has eight bar records. Sixteen afterwards shows that initTrack
    // adds eight more and does not replace what is there, so calling it twice makes the array
    // grow.
    track->initTrack();
    EXPECT_EQ(track->clefDivergingArray(), std::vector<int>(8, 92));
    EXPECT_EQ(track->barInfoArray().size(), 16u);
    // Bars 0 and 9 lie on either side of the eight entries; asking for them still yields 92 and
    // must not read outside the array.
    EXPECT_EQ(track->clefDivergingAtBar(0), 92);
    EXPECT_EQ(track->clefDivergingAtBar(9), 92);
}

TEST_F(TrackTest, IndexListsEveryBarAContainerSoundsInButNotTheBarAfterItsEnd) {
    // A container is listed from its starting bar to the bar of its last tick, which is start +
    // duration - 1. Bar 1 beat 2 starts at tick 1920: with 1920 ticks the last is 3839, still bar
    // 1; with 1921 it is 3840, the first tick of bar 2. Bar 2 beat 1 starts at 4800, and 7680
    // ticks reach 12479, which is in bar 4.
    struct Case {
        int bar, beat, duration;
        std::vector<int> bars;
    } cases[] = {
        {1, 2, 1920, {1}},     // ends exactly on the bar line
        {1, 2, 1921, {1, 2}},  // one tick into bar 2
        {3, 0, 0, {3}},        // a mark
        {2, 0, 3840, {2}},     // one whole bar
        {2, 1, 7680, {2, 3, 4}},
        {8, 3, 3840, {8}},     // bar 9 lies beyond the index
    };
    for (const auto& k : cases) {
        auto c = addNote(*track, k.bar, k.beat, 0, k.duration);
        EXPECT_EQ(barsListing(c.get()), k.bars) << "bar " << k.bar << " beat " << k.beat << " duration " << k.duration;
        // Removal has to clear the container from each bar that listed it, not just the first one.
        // It also leaves the track empty for the next case.
        track->removeContents(c);
        EXPECT_TRUE(barsListing(c.get()).empty());
    }
}

TEST_F(TrackTest, ContentsKeepEachLaneInTimeOrder) {
    // Added in a mixed order on purpose, so that the final order comes from the insertion rule and
    // not from the order of the calls.
    auto n2 = addNote(*track, 2, 0, 0, 960);
    auto n1 = addNote(*track, 1, 0, 0, 960);
    auto n1b = addNote(*track, 1, 0, 0, 480);           // same place: after the first
    auto dyn = addDynamics(*track, 1, 1, 4);             // no later dynamics: appended
    auto low = makeNote(*track, 1, 0, 0, 960, 0, "C ", 2);
    low->setInGclef(false);  // the F-clef lane is empty: appended
    track->addContents(low);
    auto rest = addNote(*track, 1, 2, 0, 960, KxContainer::kRest);  // rests share the notes' lane
    auto pan2 = addNote(*track, 2, 0, 0, 0, kPanMessage);
    auto pan1 = makeNote(*track, 1, 0, 0, 0, kPanMessage);
    pan1->setInGclef(false);  // messages form one lane across both clef halves
    track->addContents(pan1);

    using L = KxTrack::ContainerList;
    // Only the order inside a lane is by time. The note in bar 2 stands ahead of the dynamics and
    // the low note of bar 1, because those found no later member of their own lane and went to the
    // end.
    EXPECT_EQ(track->contents(), (L{n1, n1b, rest, n2, dyn, low, pan1, pan2}));
    // The answer skips n1b, which starts at the same place as n1: the next one is the first of the
    // lane that starts later.
    EXPECT_EQ(track->nextContent(n1.get()), rest);
    EXPECT_EQ(track->nextContent(rest.get()), n2);
    EXPECT_EQ(track->nextContent(n2.get()), nullptr);
    // Unlike nextContent, which passes from notes to rests, the backward search stays with the
    // same kind and so steps over the rest on beat 2.
    EXPECT_EQ(track->backwardContent(n2.get()), n1b);  // the rest is another kind here
    EXPECT_EQ(track->backwardContent(pan2.get()), pan1);
    // Within a bar entry each clef half is in time order.
    EXPECT_EQ(track->barInfoAtBar(1)->barContents(), (L{n1, n1b, dyn, low, rest, pan1}));
    // Within a bar entry the successor may be of another lane: the dynamics on beat 1 come before
    // the rest on beat 2, whereas the track's own nextContent gave the rest.
    EXPECT_EQ(track->barInfoAtBar(1)->nextContent(n1.get()), dyn);

    // Sorted by tick, the larger kind first at equal ticks.
    track->reorderContents();
    // The pan message, kind 15, moves ahead of the notes at the same tick. The three notes at bar
    // 1 beat 0 keep their earlier order among themselves, and the bar entry is put into the same
    // order as the contents.
    EXPECT_EQ(track->contents(), (L{pan1, n1, n1b, low, dyn, rest, pan2, n2}));
    EXPECT_EQ(track->barInfoAtBar(1)->barContents(), (L{pan1, n1, n1b, low, dyn, rest}));
}

TEST_F(TrackTest, AddedContainersGoBeforeTheFirstOfTheirLaneThatStartsAfterThem) {
    // Containers of every lane added in a shuffled order, in runs of
    // increasing places (as recording adds them) and at random: each lands
    // where a walk from the start finds the first of its lane starting
    // after it.
    const int lanes[][2] = {{KxContainer::kNote, 1}, {KxContainer::kRest, 1}, {KxContainer::kNote, 0},
                            {KxContainer::kDynamics, 1}, {kVolumeMessage, 1}, {kPanMessage, 0}};
    // Fixed seeds make a failing order repeatable, and the message at the end names the seed and
    // the mode.
    for (const unsigned seed : {1u, 2u, 3u}) {
        for (const bool runs : {true, false}) {
            // A fresh track for each round, since the expected list starts empty too.
            const auto t = sentence.addTrack();
            std::mt19937 random(seed);
            KxTrack::ContainerList expected;
            int place = 0;
            for (int i = 0; i < 400; ++i) {
                // In runs, seven steps out of eight on average move on by 0 to 2 sixteenths and
                // the others jump anywhere; at random, each place is drawn anew. The modulo 128
                // keeps a run that passes the end of bar 8 inside the sentence.
                const auto& lane = lanes[random() % std::size(lanes)];
                // Within the sentence's eight bars of sixteenths.
                place = runs && random() % 8 ? (place + int(random() % 3)) % 128 : int(random() % 128);
                // Turns a count of sixteenths into a place. For 37: bar 1 + 37 / 16 = 3, beat 37 /
                // 4 % 4 = 1, position 37 % 4 * 240 = 240.
                auto c = makeNote(*t, 1 + place / 16, place / 4 % 4, place % 4 * 240, 240, lane[0]);
                c->setInGclef(lane[1] == 1);
                // The plain model to compare with: a search from the front for the first container
                // of the same lane that starts strictly later. One at an equal place does not
                // match, so newcomers go behind those already there, and with no match find_if
                // gives end(), which appends.
                const auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& other) {
                    return KxTrack::sameLane(*c, *other) && c->startsBefore(*other);
                });
                expected.insert(at, c);
                t->addContents(c);
            }
            // Compares pointers, so two containers with equal places that are swapped still count
            // as a failure.
            EXPECT_EQ(t->contents(), expected) << "seed " << seed << (runs ? " in runs" : " at random");
        }
    }
}

TEST_F(TrackTest, QueriesSelectByBarBeatPositionPartAndKindCode) {
    // Ends at tick 5000, which is 1160 ticks into bar 2, or beat 1 position 200. The queries at
    // positions 100 and 200 of that beat lie on either side of this end.
    auto longNote = addNote(*track, 1, 0, 0, 5000);  // sounds into bar 2, beat 1
    auto rest = addNote(*track, 2, 1, 0, 960, KxContainer::kRest);
    rest->setPart(1);
    auto dyn = addDynamics(*track, 2, 0, 5);
    auto prog = addNote(*track, 2, 2, 0, 240, KxContainer::kProgramChange);
    auto tempo = addNote(*track, 2, 3, 0, 240, KxContainer::kTempo);
    auto volume = addNote(*track, 2, 0, 0, 0, kVolumeMessage);
    auto sysEx = addNote(*track, 2, 1, 120, 0, KxContainer::kSysEx);
    auto other = addNote(*track, 4, 0, 0, 960);

    using L = KxTrack::ContainerList;
    // With beat -1 the bar's listing counts, so the long note from bar 1 appears in bar 2. Once a
    // beat is given the start decides, and the long note is absent from bar 2 beat 0 although it
    // sounds there. Kind 0 takes everything, -1 leaves out the volume and SysEx messages, -6 takes
    // just those two, and 1 takes notes with rests.
    struct Case {
        int bar, beat, position, part, kind;
        L expected;
    } cases[] = {
        {2, -1, -1, -1, 0, {longNote, dyn, volume, rest, sysEx, prog, tempo}},
        {2, 0, -1, -1, 0, {dyn, volume}},
        {2, 1, 120, -1, 0, {sysEx}},
        {2, -1, 120, -1, 0, {dyn, volume, rest, sysEx, prog, tempo}},  // a position without a beat is ignored
        {2, -1, -1, -1, -1, {longNote, dyn, rest, prog, tempo}},
        {2, -1, -1, -1, -6, {volume, sysEx}},
        {2, -1, -1, -1, 1, {longNote, rest}},
        {2, -1, -1, -1, 4, {tempo}},
        {2, -1, -1, 1, 0, {rest}},
        {-1, 5, 5, -1, 1, {longNote, rest, other}},  // bar -1: the whole track
        {0, 0, -1, -1, 0, {}},  // no container starts in bar 0
        {9, -1, -1, -1, 0, {}},
    };
    for (const auto& k : cases) {
        auto got = track->contentsInBar(k.bar, k.beat, k.position, k.part, k.kind);
        // Sets of pointers leave the order of the answer open; a container returned twice would
        // not be noticed either.
        std::set<KxContainer*> a, b;
        for (auto& c : got) a.insert(c.get());
        for (auto& c : k.expected) b.insert(c.get());
        EXPECT_EQ(a, b) << k.bar << "," << k.beat << "," << k.position << "," << k.part << "," << k.kind;
    }
    EXPECT_EQ(track->contentsInBar(2, -1, -1, -1, false, 0), L{});
    EXPECT_EQ(track->contentsInBar(2, 0, -1, -1, true, 2), L{dyn});

    // From here on the question is what sounds at a point, not what starts there, so the long note
    // is found at bar 2 beat 0.
    EXPECT_EQ(track->contentsIncludeBar(2, 0, 0, -1, -1), L{longNote});
    EXPECT_EQ(track->contentsIncludeBar(2, 1, 100, -1, 1), (L{longNote, rest}));
    EXPECT_EQ(track->contentsIncludeBar(2, 1, 100, 1, 1), L{rest});
    // Kind 0 means notes alone in this query, while in contentsInBar it means everything; with
    // kind 1 the rest comes along.
    EXPECT_EQ(track->contentsIncludeBar(2, 1, 100, -1, 0), L{longNote});
    EXPECT_EQ(track->contentsIncludeBar(2, 1, 200, -1, 1), L{rest}) << "a span ends before its end tick";
    // A place that cannot exist gives a result that tests false, while bar 20, well formed but
    // past the index, gives an empty list. Callers can tell the two apart.
    EXPECT_FALSE(track->contentsIncludeBar(0, 0, 0, -1, -1));
    EXPECT_FALSE(track->contentsIncludeBar(1, -1, 0, -1, -1));
    EXPECT_FALSE(track->contentsIncludeBar(1, 0, -1, -1, -1));
    EXPECT_EQ(track->contentsIncludeBar(20, 0, 0, -1, -1), L{});
    EXPECT_FALSE(track->chordIncludeBar(1, 0, -5));
    EXPECT_EQ(track->chordIncludeBar(2, 1, 100), (L{longNote, rest}));
}

// The expression value stored in each step of a beat.
std::vector<int> stepValues(KxTrack& t, int bar, int beat) {
    // Reads the eight steps that dynamicsInBar gives for a beat, each 120 ticks long.
    std::vector<int> values;
    for (const auto& step : t.dynamicsInBar(bar, beat)) values.push_back(step->dynamicValue());
    return values;
}

TEST_F(TrackTest, DynamicsOfEachStepFollowLevelsAndHairpins) {
    // Without any dynamics in the track the value is 88, the same level a later hairpin starts
    // from here.
    EXPECT_EQ(stepValues(*track, 1, 0), std::vector<int>(8, 88));

    // Added alone first: a hairpin needs a later level to aim at, and until there is one the steps
    // stay at 88.
    auto crescendo = addDynamics(*track, 1, 0, 8);
    EXPECT_EQ(stepValues(*track, 1, 1), std::vector<int>(8, 88)) << "a crescendo without a later level stays flat";

    auto forte = addDynamics(*track, 2, 0, 5);
    // From bar 1 beat 0 to the forte in bar 2 there are 4 beats of 8 steps, 32 in all; 32 * 0.3125
    // makes 10 notches between 88 and 101.
    EXPECT_FLOAT_EQ(track->dynamicDelta(4, 0), 0.3125f);
    auto steps = track->dynamicsInBar(1, 0);
    ASSERT_EQ(steps.size(), 8u);
    // The first step is the stored crescendo itself, not a copy, so changing it through this list
    // changes the track.
    EXPECT_EQ(steps[0], crescendo);
    // The values fit the whole part of step * 0.3125, counted in notches above 88. Steps 0 to 3
    // stay below 1 and give 88, step 4 reaches 1.25 and gives 90, step 7 reaches 2.19 and gives
    // 91.
    EXPECT_EQ(stepValues(*track, 1, 0), (std::vector<int>{88, 88, 88, 88, 90, 90, 90, 91}));
    // Beat 1 continues the same slope: steps 8 to 15 after the crescendo.
    EXPECT_EQ(stepValues(*track, 1, 1), (std::vector<int>{91, 91, 92, 92, 92, 93, 93, 93}));
    auto bar2 = track->dynamicsInBar(2, 0);
    // The forte ends the slope: its own step and those after it hold 101 without rising further.
    EXPECT_EQ(bar2[0], forte);
    EXPECT_EQ(bar2[0]->dynamicValue(), 101);
    EXPECT_EQ(bar2[5]->dynamicValue(), 101);
    // Fillers belong to the track but are not in it, and registered nothing.
    EXPECT_EQ(bar2[1]->track(), track.get());
    EXPECT_EQ(bar2[1]->position(), 120);
    // Still just the crescendo and the forte. The steps made up to fill a beat must not be stored
    // by a query.
    EXPECT_EQ(track->contents().size(), 2u);
    EXPECT_FALSE(sentence.undo.canUndo() && sentence.undo.undoCount() > 1);

    // A level holds until the next one, across bar lines: bar 3 beat 1 still has the 101 of the
    // forte, and bar 4 has the 63 set in bar 3.
    addDynamics(*track, 3, 2, 2);  // p from bar 3 beat 2 on
    EXPECT_EQ(stepValues(*track, 3, 1), std::vector<int>(8, 101));
    EXPECT_EQ(stepValues(*track, 4, 0), std::vector<int>(8, 63));
    EXPECT_EQ(KxTrack::calcDynamicValue(0), 30);
    EXPECT_EQ(KxTrack::calcDynamicValue(12), 100);
}

TEST_F(TrackTest, TranspositionSkipsTheDrumChannelAndEqualKeys) {
    auto note = addNote(*track, 1, 0, 0, 960, 0, "C ", 4);
    auto rest = addNote(*track, 1, 1, 0, 960, KxContainer::kRest, "B ", 4);
    auto mark = addDynamics(*track, 1, 0, 4);
    // Keeps the pointer, so the later check shows that the mark still has the very same note
    // object and not an equal new one.
    const auto markNote = mark->note();
    sentence.undo.removeAllActions();

    // Channels count from 0, so 9 is the MIDI drum channel. There a note number picks an
    // instrument, and shifting it by 7 would change the sound played, not the pitch.
    sentence.info->setChannel(9, track->trackNo());
    track->transpose(7, "C ", "G ");
    EXPECT_EQ(note->note()->realNoteNumber(), 60);
    sentence.info->setChannel(0, track->trackNo());
    track->transpose(0, "C ", "C ");
    EXPECT_EQ(note->note()->realNoteNumber(), 60);

    // Seven semitones up: C 4 goes from 60 to 67 and is spelled G. The rest carries a pitch as
    // well and moves from B to F#.
    track->transpose(7, "C ", "G ");
    EXPECT_EQ(note->note()->noteName(), "G ");
    EXPECT_EQ(note->note()->realNoteNumber(), 67);
    EXPECT_EQ(rest->note()->noteName(), "F#");
    EXPECT_EQ(mark->note(), markNote) << "marks do not move";
    EXPECT_FALSE(sentence.undo.canUndo()) << "transposition registers no undo of its own";
}

TEST_F(TrackTest, RepairRemovesWhatLiesBeyondTheLastBarAndLogsIt) {
    auto keep = addNote(*track, 2, 0, 0, 960);
    auto seven = addNote(*track, 7, 0, 0, 960);
    auto eight = addNote(*track, 8, 1, 0, 960);
    // Empties the entry of bar 2 while the note stays in the contents, so the two disagree. The
    // repair has to rebuild the index from the contents.
    track->barInfoAtBar(2)->setBarContents({});  // a damaged index
    sentence.undo.removeAllActions();
    // Taken after the damage, so it records the broken index; the last check of this test relies
    // on that.
    const auto before = archive(vd::ArchiveValue(track));

    // With six bars left, the notes in bars 7 and 8 lie past the end and become the ones to
    // remove.
    sentence.bars = 6;
    testing::internal::CaptureStderr();
    track->repairBarInfo_undo();
    const std::string log = testing::internal::GetCapturedStderr();
    // One line for each container removed, with the sentence title, the track title and the bar.
    // The rebuilt entry of bar 2 is not logged.
    EXPECT_EQ(log, "repair RemoveOverBar content Verse Piano 7\nrepair RemoveOverBar content Verse Piano 8\n");
    EXPECT_EQ(track->contents(), KxTrack::ContainerList{keep});
    EXPECT_TRUE(track->barInfoAtBar(2)->contains(keep.get()));
    EXPECT_TRUE(track->barInfoAtBar(7)->barContents().empty());

    // Undone together with the bar count, the track is back, index repaired.
    sentence.undo.endUserAction();
    // The bar count goes back up before the undo, so that bars 7 and 8 exist again when their
    // notes return. With six bars these would once more be containers to remove.
    sentence.bars = 8;
    testing::internal::CaptureStderr();
    sentence.undo.undo();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(track->contents(), (KxTrack::ContainerList{keep, seven, eight}));
    EXPECT_TRUE(track->barInfoAtBar(8)->contains(eight.get()));
    // Undo returns the removed notes but not the emptied entry of bar 2, so the archive must
    // differ from the one taken before the repair.
    EXPECT_NE(archive(vd::ArchiveValue(track)), before) << "the damaged index stays repaired";
}

// What a reopen would remove never gets in: a place past the last bar, or
// one no file holds.
TEST_F(TrackTest, AddingRefusesWhatAReopenWouldRemove) {
    // The index still has eight entries at this point. Bar 7 is refused because of the sentence's
    // bar count, not because the index lacks an entry for it.
    sentence.bars = 6;
    auto last = addNote(*track, 6, 3, 0, 960);
    sentence.undo.removeAllActions();
    struct Place {
        int bar, beat, position, duration;
    };
    // Each place breaks a single rule: bar past the end, bar 0, beat below 0, beat above the
    // limit, position below 0, duration below 0.
    for (const Place& p : {Place{7, 0, 0, 240}, Place{0, 0, 0, 240}, Place{6, -1, 0, 240},
                           Place{6, KxContainer::kMaxBeat + 1, 0, 240}, Place{6, 0, -240, 240},
                           Place{6, 0, 0, -1}}) {
        SCOPED_TRACE(std::to_string(p.bar) + " " + std::to_string(p.beat) + " " + std::to_string(p.position) + " " +
                     std::to_string(p.duration));
        auto c = makeNote(*track, p.bar, p.beat, p.position, p.duration);
        EXPECT_FALSE(track->holdsPlace(*c));
        // addContents applies the same test by itself and returns without adding, so a caller who
        // needs to know has to ask holdsPlace first or look at the contents afterwards.
        track->addContents(c);
        EXPECT_EQ(track->contents(), KxTrack::ContainerList{last});
    }
    EXPECT_FALSE(sentence.undo.canUndo()) << "a refusal is no step";
    // A refused container must not get into the index either: bar 6 lists just the one note added
    // at the start.
    for (int bar = 1; bar <= 6; ++bar) EXPECT_EQ(track->barInfoAtBar(bar)->barContents().size(), bar == 6 ? 1u : 0u);

    // The sentence's bar count decides, as it is when the container comes.
    sentence.bars = 8;
    auto seven = addNote(*track, 7, 0, 0, 240);
    EXPECT_EQ(track->contents(), (KxTrack::ContainerList{last, seven}));
}

// A container listed again is read once, the others keep their order.
TEST_F(TrackTest, ReadingKeepsEachContainerOnce) {
    track->initTrack();
    auto a = makeNote(*track, 1, 0, 0, 960);
    auto b = makeNote(*track, 2, 0, 0, 960);
    auto c = makeNote(*track, 3, 0, 0, 960);
    // Sets the list directly, since a list with repeats is what the reader has to cope with.
    track->setContents({a, b, a, c, b});
    const auto data = archive(vd::ArchiveValue(track));
    testing::internal::CaptureStderr();
    auto result = unarchive(data);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.ok()) << result.error;
    auto read = result.root.objectAs<KxTrack>();
    ASSERT_TRUE(read);
    std::vector<int> bars;
    for (const auto& r : read->contents()) {
        bars.push_back(r->bar());
        // Containers read back must point at the new track, not at the one that was archived.
        EXPECT_EQ(static_cast<const KxNoteContainer&>(*r).track(), read.get());
    }
    EXPECT_EQ(bars, (std::vector<int>{1, 2, 3}));
    // The second a and the second b are dropped in the order they are met, which gives one line
    // for bar 1 and one for bar 2. The first occurrence decides the place in the order: a, b, c.
    EXPECT_EQ(log, "repair RemoveTwice content Piano 1\nrepair RemoveTwice content Piano 2\n");
}

// The rebuilt index must list what entering each container on its own
// lists, in the same order: starts in and out of order, both clefs
// interleaved, two notes at one place, notes held together across bar
// lines, with and without one container listed twice.
TEST_F(TrackTest, RepairBuildsTheIndexThatEnteringEachContainerBuilds) {
    ASSERT_EQ(track->barInfoArray().size(), 8u) << "an entry per bar, so that the index is rebuilt the quick way";
    auto note = [&](int bar, int beat, int position, int duration, bool gclef) {
        auto c = makeNote(*track, bar, beat, position, duration);
        c->setInGclef(gclef);
        return std::static_pointer_cast<KxContainer>(c);
    };
    // One shared object that is put into the list twice. The separate note at the same place and
    // of the same length further down must be kept, because identity counts and not equal values.
    const auto twice = note(2, 1, 0, 480, true);
    KxTrack::ContainerList contents{
        note(1, 0, 0, 960, true),     note(1, 0, 0, 960, false),  note(1, 0, 0, 480, true),
        note(1, 1, 0, 7680, true),    note(1, 1, 0, 7680, true),  note(1, 1, 0, 7680, false),
        note(1, 3, 480, 1440, false), note(1, 2, 0, 480, true),   note(2, 0, 0, 7680, true),
        twice,                        note(2, 0, 240, 240, false), twice,
        note(2, 1, 0, 480, true),     note(3, 0, 0, 960, false),  note(2, 3, 0, 960, true),
        note(1, 0, 240, 240, true),
    };
    // Rebuilds the index from the given list, then enters the containers one by one into blank bar
    // entries and compares the two bar by bar, order included.
    auto check = [&](const KxTrack::ContainerList& list, std::size_t inBarTwo) {
        track->setContents(list);
        track->repairBarInfo();
        // 4/4: a container is in the bars from its start to the bar holding
        // its last tick.
        std::vector<KxBarInfo> expected(track->barInfoArray().size());
        for (const auto& c : list) {
            // Start and last tick count from the beginning of the sentence. For bar 1 beat 1 with
            // 7680 ticks the start is 960 and the last tick 8639; 8639 / 3840 + 1 is bar 3. The
            // max keeps the last bar from falling before the first when the duration is 0.
            const int start = (c->bar() - 1) * 3840 + c->beat() * 960 + c->position();
            const int last = std::max(c->bar(), (start + c->noteDuration() - 1) / 3840 + 1);
            for (int bar = c->bar(); bar <= std::min(last, int(expected.size())); ++bar)
                expected[std::size_t(bar - 1)].addContents(c);
        }
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(track->barInfoArray()[i]->barContents(), expected[i].barContents()) << "bar " << i + 1;
        // A fixed number besides the comparison, so that the check does not rest on KxBarInfo
        // alone. Nine reach bar 2: the three long notes from beat 1 of bar 1, the one from beat 3
        // that crosses the line, and five that start in bar 2.
        EXPECT_EQ(track->barInfoAtBar(2)->barContents().size(), inBarTwo);
    };
    check(contents, 9u);
    // Index 11 is the second mention of the repeated note. The count stays at nine, as the repeat
    // was listed once before too.
    contents.erase(contents.begin() + 11);
    check(contents, 9u);
    // In time order, as a file's import gives them.
    std::stable_sort(contents.begin(), contents.end(), [](const auto& a, const auto& b) { return a->startsBefore(*b); });
    check(contents, 9u);

    // One entry standing for two bars lists a note across them once.
    auto entries = track->barInfoArray();
    // Both slots now share one bar entry. The note from tick 2880 to 4800 touches bars 1 and 2, so
    // the rebuild meets the same entry twice and must not list the note again.
    entries[1] = entries[0];
    track->setBarInfoArray(entries);
    const auto across = note(1, 3, 0, 1920, true);
    track->setContents({across});
    track->repairBarInfo();
    EXPECT_EQ(entries[0]->barContents(), KxBarInfo::Contents{across});
}

TEST_F(TrackTest, ChordContainersAnnounceBeingAddedAndRemoved) {
    FakeEditor editor;
    sentence.editor = &editor;
    PostRecorder containerPosts(kContainerDidChangeNotification), chordPosts(kChordDidChangeNotification);
    auto c = std::make_shared<KxChordContainer>();
    // Sentence and place are set before the container joins the track, since the track checks the
    // place when adding. The variant without undo is used because this is preparation, not an
    // edit.
    c->setSentence(&sentence);
    c->setBar_noUndo(1, 0, 0, 3840);
    track->addContents(c);
    EXPECT_EQ(containerPosts.objects, std::vector<const void*>{&editor.strip});
    EXPECT_EQ(chordPosts.objects, std::vector<const void*>{c.get()});
    track->removeContents(c);
    // Removing posts the container notification a second time, while the chord notification stays
    // at the single post from adding.
    EXPECT_EQ(containerPosts.objects.size(), 2u);
    EXPECT_EQ(chordPosts.objects.size(), 1u);
}

TEST_F(TrackTest, ArmingChoosesTheRecordingChannel) {
    auto second = sentence.addTrack();
    PostRecorder through(kMidiThroughDidChangeNotification);

    // The first track armed gets 99, which stands for any channel. The second then finds nothing
    // left to claim and gets 0.
    track->setRecordingEnabled(true);
    EXPECT_EQ(track->channelForRecording(), 99);
    second->setRecordingEnabled(true);
    EXPECT_EQ(second->channelForRecording(), 0) << "another track records from any channel";

    track->setChannelForRecording(3);
    // The second track is already armed, yet setting the flag again must choose a channel anew,
    // now that the first listens to channel 3 only. Leaving early on an unchanged flag would keep
    // it at 0.
    second->setRecordingEnabled(true);
    EXPECT_EQ(second->channelForRecording(), 1);

    // Drops the posts made while arming, so that what follows counts the one from disarming; that
    // post carries no object.
    through.objects.clear();
    second->setRecordingEnabled(false);
    EXPECT_EQ(second->channelForRecording(), 0);
    EXPECT_EQ(through.objects, std::vector<const void*>{nullptr});

    // Without a sentence nothing claims a channel.
    KxTrack alone;
    alone.setRecordingEnabled(true);
    EXPECT_EQ(alone.channelForRecording(), 99);
}

TEST_F(TrackTest, NotationSwitchRunsTheEngravingPassesAndSetsTheHeader) {
    FakeEditor editor;
    FakeTrackView view;
    FakeClefView header;
    sentence.editor = &editor;
    // Two bars keep the list of expected beam passes short: four for each bar.
    sentence.bars = 2;
    track->setNoteView(&view);
    track->setClefView(&header);
    EXPECT_EQ(header.drumMapResets, 1);

    track->setNoteDisp(false);
    EXPECT_TRUE(view.calls.empty()) << "nothing while the row shows no sentence";

    view.shown = &sentence;
    // Write access and recording are turned on beforehand, so that switching to notation can be
    // seen to take recording away.
    track->setWriteEnabled(true);
    track->setRecordingEnabled(true);
    view.calls.clear();
    track->setNoteDisp(true);
    // The whole sequence is compared, so order counts: selection and beats are cleared first,
    // beams are decided bar by bar, then note images, then strokes, slurs and ties for each part
    // and clef half, and the display comes last.
    Calls expected = {"clearSelection", "clearBeats"};
    for (int bar = 1; bar <= 2; ++bar)
        for (const char* half : {" 0 G", " 0 F", " 1 G", " 1 F"})
            expected.push_back("decideBalken " + std::to_string(bar) + half);
    expected.push_back("decideNoteImage -1");
    for (const char* pass : {"decideStroke -1", "desideSlurPart 0", "desideTiePart 0"})
        for (const char* half : {" 0 G", " 0 F", " 1 G", " 1 F"}) expected.push_back(std::string(pass) + half);
    expected.push_back("display");
    EXPECT_EQ(view.calls, expected);
    using B = KxClefTrackViewProtocol::Button;
    EXPECT_TRUE(header.state[B::ViewType]);
    EXPECT_FALSE(header.enabled[B::Operation] || header.enabled[B::Kind] || header.enabled[B::Recording]);
    // Showing notation also disarms the track, in step with the disabled recording button in the
    // header.
    EXPECT_FALSE(track->isRecordingEnabled());

    track->setNoteDisp(false);
    EXPECT_FALSE(header.state[B::ViewType]);
    EXPECT_TRUE(header.enabled[B::Operation] && header.enabled[B::Kind]);
    // Leaving notation brings the buttons back, but the recording one only while writing is
    // enabled; after setWriteEnabled(false) the same switch leaves it disabled.
    EXPECT_TRUE(header.enabled[B::Recording]) << "the edit lock is open";
    track->setWriteEnabled(false);
    track->setNoteDisp(false);
    EXPECT_FALSE(header.enabled[B::Recording]);

    // A chord-notes row runs the passes too; an expert row does not.
    track->setViewType(2);
    // Changing the view type may leave calls of its own, so the list is emptied to show the switch
    // alone. For view type 2 only clearing and display remain.
    view.calls.clear();
    track->setNoteDisp(true);
    EXPECT_EQ(view.calls, (Calls{"clearSelection", "clearBeats", "display"}));
}

TEST_F(TrackTest, SettersReachTheEditorAndTheRows) {
    FakeEditor editor;
    FakeTrackView view;
    FakeClefView header;
    sentence.editor = &editor;
    track->setNoteView(&view);
    track->setClefView(&header);
    PostRecorder responder(kChangeFirstResponderNotification);

    track->setExpand(false);
    track->setTrackNo(4);
    track->setPatternDisplay(true);
    track->setStaffType(3, true);
    // Compares the calls of all four setters as one list, so an extra call or a changed order
    // fails as well.
    EXPECT_EQ(editor.calls, (Calls{"muteUpdate 0", "checkOverlap", "setUpView 0", "setUpView 1"}));
    track->setCreateKindStatus(2);
    EXPECT_EQ(responder.objects, std::vector<const void*>{&view});
    EXPECT_EQ(track->createKindString(), "Dynamics");
    view.calls.clear();
    track->setKeyShift("Bb");
    // A key shift has to reset the containers' bounds before any other call to the row, and it
    // must not start the beam passes.
    EXPECT_EQ(view.calls.front(), "resetContainersBounds");
    EXPECT_EQ(std::count_if(view.calls.begin(), view.calls.end(),
                            [](const std::string& s) { return s.rfind("decideBalken", 0) == 0; }),
              0);
}

// Everything a track holds, archived fields and the rest, for comparing states.
std::string snapshot(const KxTrack& t) {
    // shared_from_this needs a track owned by a shared_ptr; one on the stack would throw here. The
    // cast drops const only to satisfy the archive value, which takes a pointer to a non-const
    // track.
    auto bytes = archive(vd::ArchiveValue(std::const_pointer_cast<KxTrack>(t.shared_from_this())));
    std::string s(bytes.begin(), bytes.end());
    s += std::to_string(t.isWriteEnabled()) + std::to_string(t.isRecordingEnabled()) +
         std::to_string(t.channelForRecording()) + std::to_string(t.isPatternDisplay()) + t.noteRange()->rangeName();
    // Chord containers are left out because they are not KxNoteContainer objects, and the
    // static_cast on one would be undefined behaviour.
    for (const auto& c : t.contents())
        if (c->containerClass() != KxContainerClass::Chord)
            s += std::to_string(static_cast<const KxNoteContainer&>(*c).inGclef());
    return s;
}

TEST_F(TrackTest, UndoOfEverySetterRestoresAnIdenticalStateAndRedoReappliesIt) {
    FakeTrackView view;
    view.shown = &sentence;
    track->setNoteView(&view);
    auto note = addNote(*track, 1, 0, 0, 960, 0, "C ", 4);
    auto low = addNote(*track, 2, 1, 0, 480, 0, "E ", 3);
    auto chord = std::make_shared<KxChordContainer>();
    chord->setSentence(&sentence);
    chord->setChord(std::make_shared<KxChord>(" 0-I", "C "));
    chord->setBar_noUndo(3, 0, 0, 3840);
    track->addContents(chord);

    // Eight different values, so that changing, adding or removing one entry shows in the snapshot
    // and undo has to put it back at the right index.
    track->setClefDivergingArray({90, 91, 92, 93, 94, 95, 96, 97});
    // Clef halves as the row derives them.
    for (auto& n : {note, low}) n->setNote_noUndo(n->note());
    ASSERT_FALSE(low->inGclef());

    auto drums = KxStaff::defalutDrumSet();
    drums[0]->setBeforeNumber(60);  // the C 4 becomes this drum
    // Made once, outside the table, so that undo and redo deal with the same object the action
    // added.
    auto extra = makeNote(*track, 4, 0, 0, 960);

    // Each entry is one user action with a name for the messages. A new undoable setter belongs in
    // this table, with a value that differs from the current one, since an action that changes
    // nothing fails.
    std::vector<std::pair<std::string, std::function<void()>>> actions = {
        {"setExpand", [&] { track->setExpand(false); }},
        {"setNoteDisp", [&] { track->setNoteDisp(false); }},
        {"setWriteEnabled", [&] { track->setWriteEnabled(true); }},
        {"setRecordingEnabled", [&] { track->setRecordingEnabled(true); }},
        {"setChannelForRecording", [&] { track->setChannelForRecording(5); }},
        {"setCreateKindStatus", [&] { track->setCreateKindStatus(13); }},
        {"setPatternDisplay", [&] { track->setPatternDisplay(true); }},
        {"setStaffType", [&] { track->setStaffType(3, false); }},
        {"setClefDiverging", [&] { track->setClefDiverging(80, 3); }},
        {"setDrumsetMap", [&] { track->setDrumsetMap(drums); }},
        {"setTitle", [&] { track->setTitle("Bass"); }},
        {"setTrackNo", [&] { track->setTrackNo(5); }},
        {"setOctShift", [&] { track->setOctShift(-1); }},
        {"setKeyShift", [&] { track->setKeyShift("Bb"); }},
        {"setNoteRange", [&] { track->setNoteRange(KxStaff::noteRanges().at(3)); }},
        {"addClefDiverging", [&] { track->addClefDiverging(70); }},
        {"removeClefDiverging", [&] { track->removeClefDiverging(3); }},
        {"addBarInfo", [&] { track->addBarInfo(std::make_shared<KxBarInfo>()); }},
        {"removeBarInfo", [&] { track->removeBarInfo(2); }},
        {"addContents", [&] { track->addContents(extra); }},
        {"removeContents", [&] { track->removeContents(low); }},
        {"removeContents of a chord", [&] { track->removeContents(chord); }},
        {"removeContentFromBarInfo", [&] { track->removeContentFromBarInfo(low); }},
        {"move in the index", [&] {
             // The low note leaves the index, moves from bar 2 to bar 5 and enters again. One undo
             // has to take back all three steps in reverse, so that the note ends up listed in bar
             // 2 and not in bar 5.
             track->removeContentFromBarInfo(low);
             low->setBar(5, 2, 0, 1920);
             track->addContentToBarInfo(low);
         }},
        {"setKind", [&] { note->setKind(1); }},
        {"setPart", [&] { note->setPart(1); }},
        {"setTie", [&] { note->setTie(1); }},
        {"setSlur", [&] { note->setSlur(2); }},
        {"setTriplet", [&] { note->setTriplet(3); }},
        {"setReverse", [&] { note->setReverse(true); }},
        {"setAccent", [&] { note->setAccent(1); }},
        {"setSwing", [&] { note->setSwing(true); }},
        {"setDynamic", [&] { note->setDynamic(3); }},
        {"setVcoeff", [&] { note->setVcoeff(150); }},
        {"setPitchBendType", [&] { note->setPitchBendType(3); }},
        {"setPitchBendLength", [&] { note->setPitchBendLength(50); }},
        {"setPitchBendDepth", [&] { note->setPitchBendDepth(2); }},
        {"setNote", [&] { note->setNote(std::make_shared<KxNote>("A ", 2, 90, 0)); }},
        {"setSysExData", [&] { note->setSysExData(KxNoteContainer::Bytes{0x43, 0x10}); }},
        {"setBar", [&] { note->setBar(3, 1, 0, 480); }},
        {"chord setChord", [&] { chord->setChord(std::make_shared<KxChord>(" 0-V7", "C ")); }},
        {"chord setBar", [&] { chord->setBar(4, 0, 0, 1920); }},
    };
    for (const auto& [name, action] : actions) {
        // Starts each action with an empty history, so that a single undo can reach nothing but
        // this action.
        sentence.undo.removeAllActions();
        const std::string before = snapshot(*track);
        action();
        // Closes the group; everything the action registered, however many steps, then counts as
        // one undo.
        sentence.undo.endUserAction();
        const std::string after = snapshot(*track);
        // Guards against an empty proof: if the action had no effect, the comparisons after undo
        // and redo would hold without testing anything.
        EXPECT_NE(after, before) << name << " changed nothing";
        ASSERT_TRUE(sentence.undo.canUndo()) << name;
        sentence.undo.undo();
        EXPECT_EQ(snapshot(*track), before) << name << " undone";
        sentence.undo.redo();
        EXPECT_EQ(snapshot(*track), after) << name << " redone";
        // Brings the track back to its starting state after the redo, since the next action works
        // on the same objects.
        sentence.undo.undo();
    }
}

TEST_F(TrackTest, SettersRegisterNothingWithoutADocument) {
    // The false makes a sentence without a document. Setters still have to store their values, but
    // there is no history to write to, and the part values asked for below all come out as 0.
    FakeSentence phraseLike(false);
    auto t = phraseLike.addTrack();
    auto n = addNote(*t, 1, 0, 0, 960);
    t->setTitle("x");
    n->setVcoeff(50);
    t->removeContents(n);
    EXPECT_FALSE(phraseLike.undo.canUndo());
    EXPECT_EQ(t->destId(), 0);
    EXPECT_EQ(t->channel(), 0);
    EXPECT_EQ(t->prog(), 0);
    EXPECT_EQ(t->bank00(), 0);
    EXPECT_EQ(t->bank32(), 0);
    EXPECT_EQ(t->vol(), 0);
}

TEST_F(TrackTest, DrumMapRepitchesMatchingNotesAndCountsThem) {
    auto c4 = addNote(*track, 1, 0, 0, 960, 0, "C ", 4);
    auto d4 = addNote(*track, 1, 1, 0, 960, 0, "D ", 4);
    auto drums = KxStaff::defalutDrumSet();
    ASSERT_GE(drums.size(), 2u);
    // Says which old note number this drum replaces: 60 is the C 4 above, while 62, the D 4, has
    // no drum and must keep its pitch.
    drums[0]->setBeforeNumber(60);
    track->setDrumsetMap(drums);
    EXPECT_EQ(c4->note()->realNoteNumber(), drums[0]->noteNumber());
    EXPECT_EQ(c4->note()->kind(), KxNote::kChordVoice);
    EXPECT_EQ(d4->note()->realNoteNumber(), 62);
    track->setNoOfNotesToDrumsetMap();
    // The counts are read through the local list, as the track fills in the drum objects it was
    // given. The note counts under its new number, not under 60.
    EXPECT_EQ(drums[0]->noOfNotes(), 1);
    // Two drums of the default set may have the same note number, and the note then counts for
    // both.
    EXPECT_EQ(drums[1]->noOfNotes(), drums[1]->noteNumber() == drums[0]->noteNumber() ? 1 : 0);
}

TEST_F(TrackTest, ProgramInForceFollowsProgramChangesAndZerosRestoreThePart) {
    sentence.info->setProg(20, 0);
    auto change = addNote(*track, 2, 0, 0, 240, KxContainer::kProgramChange);
    change->setPrgChange(33, 1, 2);
    // Left without a program, so its values are zeros. That does not select program 0; it hands
    // the track back to the program of its part, 20.
    auto reset = addNote(*track, 4, 0, 0, 240, KxContainer::kProgramChange);
    int p = 0, b0 = 0, b32 = 0;
    // Beat 3 of bar 1 comes before the first change, so the part's program applies.
    track->programChangeInBar(1, 3, 0, p, b0, b32);
    EXPECT_EQ(p, 20);
    // A change is in force from its own place on, so asking at exactly bar 2 beat 0 already gives
    // 33 with both bank values.
    track->programChangeInBar(2, 0, 0, p, b0, b32);
    EXPECT_EQ(std::tie(p, b0, b32), std::make_tuple(33, 1, 2));
    track->programChangeInBar(5, 0, 0, p, b0, b32);
    EXPECT_EQ(std::tie(p, b0, b32), std::make_tuple(20, 0, 0));
}

}  // namespace

// A container kept alive past its track (by the palette, an undo step or a
// copy) answers as one without a track instead of reaching freed memory.
TEST(KxTrackBackReferences, ContainersThatOutliveTheirTrackNoLongerPointAtIt) {
    FakeSentence sentence;
    // Declared outside the inner block, so this pointer is the one that keeps the container alive
    // after the track has gone.
    std::shared_ptr<KxNoteContainer> kept;
    {
        auto track = sentence.addTrack();
        kept = addNote(*track, 1, 0, 0, 960);
        ASSERT_EQ(kept->track(), track.get());
        // The track has to lose its owners for this test to mean anything: undo steps may hold it,
        // the sentence's list holds it, and the local pointer goes at the end of the block.
        sentence.undo.removeAllActions();
        sentence.tracks.clear();
    }
    EXPECT_EQ(kept->track(), nullptr);
    // Lookups that lead through the track must also give null, since the container has no other
    // way to a history or a sentence.
    EXPECT_EQ(kept->undoManager(), nullptr);
    EXPECT_EQ(kept->placingSentence(), nullptr);
    kept->setBar(2, 0, 0, 480);  // a setter with no track registers nothing and still stores
    EXPECT_EQ(kept->bar(), 2);
}
