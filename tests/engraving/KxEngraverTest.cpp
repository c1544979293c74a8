/*
 * Checks how the engraver beams notes, directs and measures stems, picks glyphs, and in which
 * order the passes run. The beam pass marks each container, and the stem pass reads those marks to
 * treat a beamed group as one, so beams have to be decided first. The results live in the row's
 * engraving state and not in the containers, and the tests look them up there by container.
 * Helpers repeat the needed order for beams and stems, while the driver tests run the whole
 * sequence and check what it leaves behind.
 */
#include <gtest/gtest.h>

#include "engraving/KxEngraver.h"
#include "tests/engraving/EngravingTestSupport.h"

using namespace engravingtest;

namespace {

using B = std::vector<int>;

// Reads the beam marks in the order of cs: 0 for no beam, 1 where a group opens, 2 inside it and 3
// where it closes.
B balken(const RowFixture& f, const std::vector<std::shared_ptr<KxNoteContainer>>& cs) {
    B out;
    for (const auto& c : cs) out.push_back(f.of(c).balken);
    return out;
}

// One call covers one bar, one voice and one staff half, so a two-bar sentence takes 2 * 2 * 2 = 8
// calls. Leaving out a combination would keep its old marks.
void beamAll(RowFixture& f) {
    for (int bar = 1; bar <= f.sentence->noOfBars(); ++bar)
        for (int part : {0, 1})
            for (bool g : {true, false}) f.engraver().decideBalken(bar, part, g);
}

}  // namespace

// ---- Beams ----

TEST(Beams, GroupsPerBeatHalfBeatAndThreeEighths) {
    // The position counts ticks from the start of the beat, not of the bar. A quarter is 960
    // ticks, so in 2/2 a position can pass 960 within one beat.
    struct Note {
        int beat, position, duration, kind = KxContainer::kNote;
    };
    struct Case {
        const char* what;
        int numerator, denominator;
        std::vector<Note> notes;
        B expected;
    };
    const int R = KxContainer::kRest;
    // In 4/4 a group has to fit its beat: 720 + 240 = 960 is beamed, while 720 + 480 = 1200 is too
    // long and leaves both notes unmarked. In 2/2 each half of the beat groups alone, so eighths
    // at 480 and 960 stay apart. In 6/8 three eighth beats form a group, and in 5/8 the groups are
    // beats 0 to 2 and 3 to 4. A rest can open, continue or close a group.
    const std::vector<Case> cases = {
        {"4/4 two eighths", 4, 4, {{0, 0, 480}, {0, 480, 480}}, {1, 3}},
        {"4/4 a quarter alone", 4, 4, {{1, 0, 960}}, {0}},
        {"4/4 dotted eighth and sixteenth", 4, 4, {{0, 0, 720}, {0, 720, 240}}, {1, 3}},
        {"4/4 four sixteenths", 4, 4, {{2, 0, 240}, {2, 240, 240}, {2, 480, 240}, {2, 720, 240}}, {1, 2, 2, 3}},
        {"4/4 a rest opens the group", 4, 4, {{0, 0, 480, R}, {0, 480, 480}}, {1, 3}},
        {"4/4 a rest closes the group", 4, 4, {{0, 0, 480}, {0, 480, 480, R}}, {1, 3}},
        {"4/4 a rest inside the group", 4, 4, {{3, 0, 240}, {3, 240, 240, R}, {3, 480, 480}}, {1, 2, 3}},
        {"4/4 eighths of two beats", 4, 4, {{0, 480, 480}, {1, 0, 480}}, {0, 0}},
        {"4/4 past the beat's length", 4, 4, {{0, 0, 720}, {0, 720, 480}}, {0, 0}},
        {"2/2 eighths in one half", 2, 2, {{0, 0, 480}, {0, 480, 480}}, {1, 3}},
        {"2/2 eighths across the half", 2, 2, {{0, 480, 480}, {0, 960, 480}}, {0, 0}},
        {"2/2 eighths in the second half", 2, 2, {{1, 960, 480}, {1, 1440, 480}}, {1, 3}},
        {"6/8 three eighths", 6, 8, {{0, 0, 480}, {1, 0, 480}, {2, 0, 480}}, {1, 2, 3}},
        {"6/8 an eighth alone", 6, 8, {{3, 0, 480}}, {0}},
        {"6/8 a quarter then an eighth", 6, 8, {{0, 0, 960}, {2, 0, 480}}, {0, 0}},
        {"6/8 an eighth, a quarter, an eighth", 6, 8, {{3, 0, 480}, {4, 0, 960}, {5, 0, 480}}, {1, 0, 3}},
        {"6/8 sixteenths", 6, 8, {{0, 0, 240}, {0, 240, 240}, {1, 0, 480}}, {1, 2, 3}},
        {"5/8 second group spans beats 3 and 4", 5, 8, {{3, 0, 480}, {4, 0, 480}}, {1, 3}},
        {"5/8 beats 2 and 3 lie in two groups", 5, 8, {{2, 0, 480}, {3, 0, 480}}, {0, 0}},
        {"x/16 has no beams", 4, 16, {{0, 0, 120}, {1, 0, 120}}, {0, 0}},
        {"3/4 two eighths", 3, 4, {{2, 0, 480}, {2, 480, 480}}, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowFixture f(c.numerator, c.denominator);
        std::vector<std::shared_ptr<KxNoteContainer>> made;
        for (const auto& n : c.notes)
            made.push_back(f.add(n.kind, "G ", 4, 1, n.beat, n.position, n.duration));
        // Running both voices and both staff halves spares a case from knowing where its notes
        // belong.
        beamAll(f);
        EXPECT_EQ(balken(f, made), c.expected);
    }
}

// The two heads on the first half-beat add 480 once, so the chord and G4 fill 480 + 480 = 960 and
// are beamed. Counted per head they would reach 1440 and lose the beam. Both heads carry the
// opening mark.
TEST(Beams, ChordHeadsOfOneLengthCountOnce) {
    RowFixture f;
    auto c5 = f.note("C ", 5, 1, 0, 0, 480);
    auto e5 = f.note("E ", 5, 1, 0, 0, 480);
    auto g4 = f.note("G ", 4, 1, 0, 480, 480);
    beamAll(f);
    EXPECT_EQ(balken(f, {c5, e5, g4}), (B{1, 1, 3}));

    // Heads of different lengths both count: 720 + 480 passes the beat.
    RowFixture g;
    auto a = g.note("C ", 5, 1, 0, 0, 480);
    auto b = g.note("E ", 5, 1, 0, 0, 720);
    auto d = g.note("G ", 4, 1, 0, 720, 240);
    beamAll(g);
    EXPECT_EQ(balken(g, {a, b, d}), (B{0, 0, 0}));
}

TEST(Beams, VoicesAndStaffHalvesAreSeparateAndMarksAreRedone) {
    RowFixture f(4, 4, 0, kGrand);
    auto upper = f.note("G ", 5, 1, 0, 0, 480);
    // This note and the one below stand exactly where a partner for the first eighth would. One
    // fails by voice and the other by staff half, so none of the three gets a beam.
    auto otherVoice = f.note("A ", 5, 1, 0, 480, 480, 1);
    auto lower = f.note("C ", 3, 1, 0, 480, 480);
    ASSERT_TRUE(upper->inGclef());
    ASSERT_FALSE(lower->inGclef());
    beamAll(f);
    EXPECT_EQ(balken(f, {upper, otherVoice, lower}), (B{0, 0, 0}));

    auto partner = f.note("B ", 5, 1, 0, 480, 480);
    beamAll(f);
    EXPECT_EQ(balken(f, {upper, partner}), (B{1, 3}));
    f.track->removeContents(partner);
    // Removing a note does not by itself redo the beams. The new run has to clear the opening mark
    // of the note left behind, or it would keep a beam with no end.
    beamAll(f);
    EXPECT_EQ(f.of(upper).balken, 0) << "the beam goes with its partner";
}

TEST(Beams, NothingWithoutASentenceButTheMarksAreCleared) {
    RowFixture f;
    auto a = f.note("G ", 4, 1, 0, 0, 480);
    auto b = f.note("G ", 4, 1, 0, 480, 480);
    beamAll(f);
    ASSERT_EQ(f.of(a).balken, 1);
    // Takes the sentence away after marks 1 and 3 have been set, which shows that the pass clears
    // old marks even when it has nothing to group.
    f.host.shown = nullptr;
    f.engraver().decideBalken(1, 0, true);
    EXPECT_EQ(balken(f, {a, b}), (B{0, 0}));
}

// ---- Stems ----

namespace {

// Beams come first because stems are grouped by their marks. Unlike the beam pass, which takes one
// bar at a time, the image and stem passes accept -1 for the whole row.
void stemAll(RowFixture& f) {
    beamAll(f);
    f.engraver().decideNoteImage(-1);
    for (int part : {0, 1})
        for (bool g : {true, false}) f.engraver().decideStroke(-1, part, g);
}

// Bundles the three stem results so that one comparison checks them all. Direction is 0 while
// undecided, 1 for up and 2 for down.
KxStrokeInfo strokeOf(const RowFixture& f, const std::shared_ptr<KxNoteContainer>& c) {
    const auto& e = f.of(c);
    return {e.direction, e.stroke, e.accentY};
}

}  // namespace

TEST(Stems, SingleNotesAndChordsOnATrebleStaff) {
    RowFixture f;
    // Heights grow upward. The numbers expected below are worked out from these two, so a
    // different staff layout stops the test here.
    ASSERT_EQ(f.y("G ", 4), 56);
    ASSERT_EQ(f.y("C ", 5), 68);
    auto g4 = f.note("G ", 4, 1, 0, 0, 960);
    auto c5 = f.note("C ", 5, 1, 1, 0, 960);
    auto chordC = f.note("C ", 5, 1, 2, 0, 960);
    auto chordE = f.note("E ", 5, 1, 2, 0, 960);
    auto chordG = f.note("G ", 5, 1, 2, 0, 960);
    stemAll(f);
    // An upward stem ends 36 above the head and its accent lies 17 below: 56 + 36 = 92 and 56 - 17
    // = 39. A downward stem ends 36 below with the accent 8 above, so C5 gives 68 - 36 = 32 and 68
    // + 8 = 76.
    EXPECT_EQ(strokeOf(f, g4), (KxStrokeInfo{1, 92, 39}));
    EXPECT_EQ(strokeOf(f, c5), (KxStrokeInfo{2, 32, 76}));
    // A downward chord stem is measured from the lowest head and the accent from the highest.
    // Every head of the chord stores the same values.
    const KxStrokeInfo chord{2, 68 - 36, int(f.y("G ", 5)) + 8};
    for (const auto& c : {chordC, chordE, chordG}) EXPECT_EQ(strokeOf(f, c), chord);
}

TEST(Stems, TiedVotesGoDownAndReverseFlips) {
    RowFixture f;
    // G4 and A4 vote up, C5 and D5 down.
    const std::vector<std::shared_ptr<KxNoteContainer>> chord = {
        f.note("G ", 4, 1, 0, 0, 960), f.note("A ", 4, 1, 0, 0, 960), f.note("C ", 5, 1, 0, 0, 960),
        f.note("D ", 5, 1, 0, 0, 960)};
    stemAll(f);
    for (const auto& c : chord) EXPECT_EQ(f.of(c).direction, 2);

    // Reversing a single head turns the whole chord. The stem now runs up from the top head, and
    // the accent moves below the bottom one.
    chord[1]->setReverse(true);
    stemAll(f);
    const int top = int(f.y("D ", 5)), bottom = int(f.y("G ", 4));
    for (const auto& c : chord) EXPECT_EQ(strokeOf(f, c), (KxStrokeInfo{1, top + 36, bottom - 17}));
}

TEST(Stems, StemEndsStayInsideTheRow) {
    RowFixture f;
    auto high = f.note("A ", 6, 1, 0, 0, 960);   // far above the staff
    auto low = f.note("G ", 3, 1, 1, 0, 960);    // below it
    // Without the reversal these stems would point towards the staff and end well inside the row.
    // Reversed, they point outward, and the two asserts below make sure that the plain length of
    // 36 would cross the edge.
    high->setReverse(true);
    low->setReverse(true);
    ASSERT_GT(f.y("A ", 6) + 36, 144);
    ASSERT_LT(f.y("G ", 3) - 36, 0);
    stemAll(f);
    EXPECT_EQ(strokeOf(f, high).direction, 1);
    EXPECT_EQ(strokeOf(f, high).stroke, 144) << "the row's top";
    EXPECT_EQ(strokeOf(f, low).direction, 2);
    EXPECT_EQ(strokeOf(f, low).stroke, 0);
}

TEST(Stems, ABeamedGroupSharesOneDirectionAndOneStemEnd) {
    RowFixture f;
    std::vector<std::shared_ptr<KxNoteContainer>> group;
    const std::pair<const char*, int> pitches[] = {{"E ", 4}, {"G ", 4}, {"C ", 5}, {"E ", 5}};
    // Steps of 240 put four sixteenths into one beat, which makes them a single beamed group.
    for (int i = 0; i < 4; ++i) group.push_back(f.note(pitches[i].first, pitches[i].second, 1, 0, 240 * i, 240));
    // This quarter would go down if the group's direction were carried on. It has to vote for
    // itself and go up.
    auto after = f.note("G ", 4, 1, 1, 0, 960);
    stemAll(f);
    ASSERT_EQ(balken(f, group), (B{1, 2, 2, 3}));
    // Two up and two down: down, reaching 36 below the lowest head.
    const int stroke = int(f.y("E ", 4)) - 36;
    // The beam needs a common stem end, so all four share 48 - 36 = 12, measured from E4. The
    // accent still follows each note's own head.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.of(group[i]).direction, 2);
        EXPECT_EQ(f.of(group[i]).stroke, stroke);
        EXPECT_EQ(f.of(group[i]).accentY, int(f.y(pitches[i].first, pitches[i].second)) + 8);
    }
    EXPECT_EQ(strokeOf(f, after), (KxStrokeInfo{1, 92, 39})) << "the next chord stands alone";
}

TEST(Stems, ATiedPairSharesTheDirectionWithItsOwnStems) {
    RowFixture f;
    auto a = f.note("G ", 4, 1, 0, 0, 960);
    auto b = f.note("B ", 4, 1, 1, 0, 960);
    a->setTie(1);
    b->setTie(3);
    stemAll(f);
    // G4 up, B4 (on the middle line) down: a tie in the votes goes down.
    EXPECT_EQ(strokeOf(f, a), (KxStrokeInfo{2, 56 - 36, 56 + 8}));
    // Unlike a beamed group, a tied pair shares only its direction. The stems end at 56 - 36 = 20
    // and 64 - 36 = 28, each measured from its own head.
    EXPECT_EQ(strokeOf(f, b), (KxStrokeInfo{2, 64 - 36, 64 + 8}));
}

TEST(Stems, AnOpenSlurLeavesMarkedChordsUnstemmed) {
    RowFixture f;
    auto start = f.note("G ", 4, 1, 0, 0, 960);
    auto marked1 = f.note("A ", 4, 1, 1, 0, 480);
    auto marked2 = f.note("A ", 4, 1, 1, 480, 480);
    auto plain = f.note("C ", 5, 1, 2, 0, 960);
    // The slur opens and no end mark follows, so its group never closes. The two beamed eighths
    // are drawn into it and stay undecided with it, while the plain quarter after them gets its
    // stem as usual.
    start->setSlur(1);
    stemAll(f);
    // The accent height is compared with itself, so this line checks only that direction and stem
    // end are still 0.
    for (const auto& c : {start, marked1, marked2}) EXPECT_EQ(strokeOf(f, c), (KxStrokeInfo{0, 0, f.of(c).accentY}));
    EXPECT_EQ(strokeOf(f, plain), (KxStrokeInfo{2, 32, 76}));

    // A chord with only a middle mark, outside any group, closes at once.
    RowFixture g;
    auto middle = g.note("G ", 4, 1, 0, 0, 960);
    middle->setSlur(2);
    stemAll(g);
    EXPECT_EQ(strokeOf(g, middle), (KxStrokeInfo{1, 92, 39}));
}

TEST(Stems, ASingleBarRunTouchesOnlyItsNeighbours) {
    RowFixture f;
    auto one = f.note("G ", 4, 1, 0, 0, 960);
    auto four = f.note("G ", 4, 4, 0, 0, 960);
    // A run for bar 2 also redoes bar 1, but bar 4 is out of its reach and keeps direction 0. No
    // beam pass has run, so the notes count as unbeamed.
    f.engraver().decideStroke(2, 0, true);
    EXPECT_EQ(f.of(one).direction, 1);
    EXPECT_EQ(f.of(four).direction, 0);
}

// No pass runs here: the answer comes from the notes themselves. Any head of the chord may be
// asked, and of two heads at the same height the one added first wins, even when the other is the
// one asked.
TEST(Stems, TheTopNoteOfAChord) {
    RowFixture f;
    auto low = f.note("C ", 5, 1, 0, 0, 960);
    auto high = f.note("G ", 5, 1, 0, 0, 960);
    auto same = f.note("G ", 5, 1, 0, 0, 960);
    auto e = f.engraver();
    EXPECT_EQ(e.topNoteContainer(*low), high.get()) << "the first of equal heights";
    EXPECT_EQ(e.topNoteContainer(*same), high.get());
    // On a plain row chords are not searched, and the container passed in comes back.
    EXPECT_EQ(KxEngraver(f.row, f.row.engraving, KxEngravingRowKind::Plain).topNoteContainer(*low), low.get());
}

// ---- Images ----

TEST(Images, HeadsFlagsAndRests) {
    using G = KxNotationGlyph;
    struct Head {
        int duration;
        bool rest;
        int vcoeff;
        G image;
    };
    // Triplet lengths are two thirds of the plain ones, so 1280 looks like a half and 640 like a
    // quarter. A length that fits no note value, such as 1000, gives None. A vcoeff of 40 or less
    // gives the mute head even for such a length, with 41 the first normal value, and a rest
    // ignores it altogether.
    for (const Head& h : {Head{3840, false, 80, G::WholeNote}, Head{2880, false, 80, G::HalfDotNote},
                          Head{1920, false, 80, G::HalfNote}, Head{1280, false, 80, G::HalfNote},
                          Head{1440, false, 80, G::BlackDotNote}, Head{720, false, 80, G::BlackDotNote},
                          Head{960, false, 80, G::BlackNote}, Head{640, false, 80, G::BlackNote},
                          Head{480, false, 80, G::BlackNote}, Head{320, false, 80, G::BlackNote},
                          Head{240, false, 80, G::BlackNote}, Head{1000, false, 80, G::None},
                          Head{960, false, 40, G::MuteNote}, Head{960, false, 41, G::BlackNote},
                          Head{1000, false, 20, G::MuteNote}, Head{960, true, 20, G::QuarterRest}}) {
        SCOPED_TRACE(testing::Message() << h.duration << (h.rest ? " rest" : "") << " v" << h.vcoeff);
        EXPECT_EQ(KxEngraver::noteHeadImage(h.duration, h.rest, h.vcoeff), h.image);
    }
    struct Flag {
        int duration, direction;
        bool rest;
        G image;
    };
    // Upward stems, direction 1, take the _d glyphs and downward stems the _u glyphs. Any other
    // direction, a quarter, or a rest has no flag.
    for (const Flag& f : {Flag{720, 1, false, G::EighthFlag_d}, Flag{640, 2, false, G::EighthFlag_u},
                          Flag{480, 1, false, G::EighthFlag_d}, Flag{320, 2, false, G::EighthFlag_u},
                          Flag{240, 1, false, G::SixteenthFlag_d}, Flag{240, 2, false, G::SixteenthFlag_u},
                          Flag{480, 0, false, G::None}, Flag{480, 3, false, G::None}, Flag{960, 1, false, G::None},
                          Flag{480, 1, true, G::None}}) {
        SCOPED_TRACE(testing::Message() << f.duration << " d" << f.direction);
        EXPECT_EQ(KxEngraver::noteflagImage(f.duration, f.direction, f.rest), f.image);
    }
    // A length without a rest glyph gives None and is not rounded to the nearest one.
    for (auto [duration, image] : std::vector<std::pair<int, G>>{{1280, G::QuarterRest}, {960, G::QuarterRest},
                                                                  {640, G::QuarterRest}, {480, G::EighthRest},
                                                                  {320, G::EighthRest}, {240, G::SixteenthRest},
                                                                  {1920, G::None}, {0, G::None}}) {
        SCOPED_TRACE(duration);
        EXPECT_EQ(KxEngraver::restImage(duration), image);
    }
    EXPECT_STREQ(KxNotationGlyphName(G::EighthFlag_d), "eighthflag_d");
    EXPECT_STREQ(KxNotationGlyphName(G::Flat), "flat30");
    EXPECT_STREQ(KxNotationGlyphName(G::None), "");
}

// ---- Drivers and the state ----

TEST(Drivers, TheModelRunsThePassesInOrder) {
    RowFixture f(4, 4, 0, kTreble, 2);
    auto a = f.note("G ", 4, 1, 0, 0, 480);
    auto b = f.note("G ", 4, 1, 0, 480, 480);
    // Adding notes may already have logged calls, and the comparison below needs the log of this
    // one run alone.
    f.row.calls.clear();
    f.track->setNoteDisp(true);
    // Two bars with two voices and two staff halves make 8 beam calls. One image call follows,
    // then stems, slurs and ties with 4 calls each, as those passes take the whole row per voice
    // and half: 21 calls in all.
    std::vector<std::string> expected(2 * 4, "balken");
    expected.push_back("images");
    for (const char* step : {"stroke", "slur", "tie"}) expected.insert(expected.end(), 4, step);
    EXPECT_EQ(f.row.calls, expected);
    EXPECT_EQ(f.of(a).balken, 1);
    EXPECT_EQ(f.of(a).direction, 1);
    EXPECT_EQ(f.of(a).headImage, KxNotationGlyph::BlackNote);

    // A key shift keeps the beam marks: the bar changes, the marks do not.
    b->setBar_noUndo(1, 1, 0, 480);
    f.row.calls.clear();
    f.track->setKeyShift(std::string("Bb"));
    ASSERT_FALSE(f.row.calls.empty());
    EXPECT_EQ(f.row.calls.front(), "bounds");
    EXPECT_EQ(std::count(f.row.calls.begin(), f.row.calls.end(), "balken"), 0);
    EXPECT_EQ(f.of(a).balken, 1);
    // The second eighth now stands on beat 1, so the first is alone in its beat. Only this full
    // run notices, and its mark falls from 1 to 0.
    f.engraver().engraveAll();
    EXPECT_EQ(f.of(a).balken, 0);
}

TEST(Drivers, OtherRowsGetBeamsAndUndecidedStems) {
    RowFixture f(4, 4, 2);
    auto a = f.note("G ", 4, 1, 0, 0, 480);
    auto b = f.note("G ", 4, 1, 0, 480, 480);
    a->setSlur(1);
    b->setSlur(3);
    // Built without a row kind, the engraver takes it from the row. On this plain row beams and
    // slurs are still made, while stems and head images keep their defaults.
    KxEngraver e(f.row, f.row.engraving);
    ASSERT_EQ(e.rowKind(), KxEngravingRowKind::Plain);
    e.engraveAll();
    EXPECT_EQ(balken(f, {a, b}), (B{1, 3}));
    EXPECT_EQ(strokeOf(f, a), (KxStrokeInfo{}));
    EXPECT_EQ(f.of(a).headImage, KxNotationGlyph::None);
    EXPECT_EQ(f.row.engraving.slurInfos(0, true).size(), 1u);
    EXPECT_TRUE(f.row.engraving.tieInfos(0, true).empty());
}

TEST(Drivers, TheStateForgetsContainersThatHaveGone) {
    RowFixture f;
    auto a = f.note("G ", 4, 1, 0, 0, 480);
    auto b = f.note("G ", 4, 1, 0, 480, 480);
    f.engraver().engraveAll();
    EXPECT_EQ(f.row.engraving.entryCount(), 2u);
    // Only the address is kept. The container is gone by the time of the lookups, so they have to
    // answer without touching the object.
    const KxContainer* gone = b.get();
    f.track->removeContents(b);
    b.reset();
    EXPECT_EQ(f.row.engraving.balken(gone), 0) << "reads as the defaults";
    // The default shift is -1, which differs from 0, the value of a head that was checked and
    // stays in place.
    EXPECT_EQ(f.row.engraving.shift(gone), -1);
    f.engraver().engraveAll();
    // The full run also drops the entry of the removed note, so the state does not grow with every
    // deletion.
    EXPECT_EQ(f.row.engraving.entryCount(), 1u);
    EXPECT_EQ(f.row.engraving.balken(nullptr), 0);

    // The caches are not the container's: a copy starts without them.
    auto copy = std::static_pointer_cast<KxNoteContainer>(a->copy());
    // Results belong to the container's identity, so an equal copy reads direction 0 until a pass
    // has seen it.
    EXPECT_EQ(f.row.engraving.of(copy.get()).direction, 0);
    EXPECT_EQ(f.row.engraving.of(a.get()).direction, 1);
}
