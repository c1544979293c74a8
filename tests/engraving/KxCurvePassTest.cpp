#include <gtest/gtest.h>

#include "engraving/KxCurvePass.h"
#include "tests/engraving/EngravingTestSupport.h"

using namespace engravingtest;

namespace vd {
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace vd

namespace {

using P = vd::Point;

std::vector<P> pointsOf(const KxSlurInfo& s) {
    return {s.slurStart(), s.slurStartControl(), s.slurMid(), s.slurMidControl1(),
            s.slurMidControl2(), s.slurEnd(), s.slurEndControl()};
}

int pitch(const std::string& name, int oct) { return KxNote(name, oct, 100, KxNote::kPlain).realNoteNumber(); }

// Quarter notes of bar 1 on one beat each, with slur marks, whose heights
// the test chooses; then every pass.
class SlurRow {
public:
    // heights: (y, stemDown) per note.
    SlurRow(const std::vector<std::pair<double, bool>>& heights, const std::vector<int>& slurs) {
        static const char* names[] = {"C ", "D ", "E ", "F "};
        for (std::size_t i = 0; i < heights.size(); ++i) {
            f.row.heights[pitch(names[i], 4)] = heights[i];
            notes.push_back(f.note(names[i], 4, 1, int(i), 0, 960));
            notes.back()->setSlur(slurs[i]);
        }
        f.engraver().engraveAll();
    }
    const std::vector<KxSlurInfo>& slurs() const { return f.row.engraving.slurInfos(0, true); }

    RowFixture f;
    std::vector<std::shared_ptr<KxNoteContainer>> notes;
};

}  // namespace

TEST(Slurs, TheMiddleFollowsTheNoteThatReachesFurthest) {
    // Stems up: accentY 61, 35 and 65 at x 0, 56 and 112.
    SlurRow r({{78, false}, {52, false}, {82, false}}, {1, 2, 3});
    ASSERT_EQ(r.f.of(r.notes[1]).accentY, 35);
    ASSERT_EQ(r.f.x(1, 1, 0), 56);
    ASSERT_EQ(r.slurs().size(), 1u);
    EXPECT_EQ(pointsOf(r.slurs()[0]),
              (std::vector<P>{{8, 61}, {8, 38}, {64, 15}, {8, 15}, {128, 15}, {128, 65}, {128, 40}}));

    // 45 does not lie below 41: the middle stays at y 41 and moves halfway.
    SlurRow s({{78, false}, {62, false}, {82, false}}, {1, 2, 3});
    ASSERT_EQ(s.slurs().size(), 1u);
    EXPECT_EQ(s.slurs()[0].slurMid(), (P{68, 41}));
}

TEST(Slurs, StemsDownRunAboveAndTheMiddleStaysInsideTheRow) {
    // accentY 80 and 84 (row height 144).
    SlurRow r({{72, true}, {76, true}}, {1, 3});
    ASSERT_EQ(r.slurs().size(), 1u);
    EXPECT_EQ(r.slurs()[0].slurStart(), (P{8, 80}));
    EXPECT_EQ(r.slurs()[0].slurMid(), (P{8 + (72.0 - 8) / 2, 100}));
    EXPECT_EQ(r.slurs()[0].slurEnd(), (P{72, 84}));

    SlurRow low({{20, false}, {20, false}}, {1, 3});  // accentY 3: 20 below is outside
    EXPECT_EQ(low.slurs()[0].slurMid().y, 3);
    SlurRow high({{130, true}, {130, true}}, {1, 3});  // accentY 138: 20 above is outside
    EXPECT_EQ(high.slurs()[0].slurMid().y, 141);
}

TEST(Slurs, OneCurveForAChordAndNoneWithoutAStart) {
    RowFixture f;
    auto top = f.note("G ", 5, 1, 0, 0, 960);
    f.note("E ", 5, 1, 0, 0, 960);
    f.note("C ", 5, 1, 0, 0, 960);
    auto end = f.note("A ", 5, 1, 1, 0, 960);
    top->setSlur(1);
    end->setSlur(3);
    // An end and a middle with no start before them, in part 1.
    f.note("G ", 4, 1, 0, 0, 960, 1)->setSlur(3);
    f.note("G ", 4, 1, 1, 0, 960, 1)->setSlur(2);
    f.engraver().engraveAll();
    EXPECT_EQ(f.row.engraving.slurInfos(0, true).size(), 1u);
    EXPECT_TRUE(f.row.engraving.slurInfos(1, true).empty());

    // A second end needs a start of its own.
    f.note("B ", 5, 1, 2, 0, 960)->setSlur(3);
    f.engraver().engraveAll();
    EXPECT_EQ(f.row.engraving.slurInfos(0, true).size(), 1u);

    // A start after the stray marks draws from its own points only.
    f.note("G ", 4, 2, 0, 0, 960, 1)->setSlur(1);
    f.note("G ", 4, 2, 1, 0, 960, 1)->setSlur(3);
    f.engraver().engraveAll();
    ASSERT_EQ(f.row.engraving.slurInfos(1, true).size(), 1u);
    EXPECT_EQ(f.row.engraving.slurInfos(1, true)[0].slurStart().x, f.x(2, 0, 0) + 8);

    // Each run rebuilds one list only: without its first end the slur runs
    // to the second once part 0 is done again.
    f.track->removeContents(end);
    f.engraver().desideSlurPart(1, true);
    ASSERT_EQ(f.row.engraving.slurInfos(0, true).size(), 1u);
    EXPECT_EQ(f.row.engraving.slurInfos(0, true)[0].slurEnd().x, f.x(1, 1, 0) + 16);
    f.engraver().desideSlurPart(0, true);
    ASSERT_EQ(f.row.engraving.slurInfos(0, true).size(), 1u);
    EXPECT_EQ(f.row.engraving.slurInfos(0, true)[0].slurEnd().x, f.x(1, 2, 0) + 16);
}

TEST(Ties, OnePerPitchBowedAwayFromTheStem) {
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "stems down" : "stems up");
        RowFixture f;
        auto a = f.note("C ", 4, 1, 0, 0, 960);
        auto b = f.note("C ", 4, 1, 1, 0, 960);
        a->setTie(1);
        b->setTie(3);
        a->setReverse(down);
        f.engraver().engraveAll();
        ASSERT_EQ(f.y("C ", 4), 40);
        ASSERT_EQ(f.of(b).direction, down ? 2 : 1);
        const auto& ties = f.row.engraving.tieInfos(0, true);
        ASSERT_EQ(ties.size(), 1u);
        const double sx = f.x(1, 0, 0) + 12, ex = f.x(1, 1, 0) + 4, mx = sx + (ex - sx) / 2, my = down ? 48 : 32;
        EXPECT_EQ(pointsOf(ties[0]), (std::vector<P>{{sx, 40},
                                                     {sx, (40 + my) / 2},
                                                     {mx, my},
                                                     {sx + (mx - sx) / 2, my},
                                                     {mx + (ex - mx) / 2, my},
                                                     {ex, 40},
                                                     {ex, (40 + my) / 2}}));
    }
}

TEST(Ties, ChordsTieEachPitchAndMismatchesMakeNothing) {
    RowFixture f;
    for (int beat : {0, 1}) {
        for (const char* name : {"C ", "E "}) f.note(name, 4, 1, beat, 0, 960)->setTie(beat == 0 ? 1 : 3);
    }
    // C4 tied to D4: D4 has no start.
    f.note("C ", 5, 1, 2, 0, 960)->setTie(1);
    f.note("D ", 5, 1, 3, 0, 960)->setTie(3);
    // A middle and an end before any start, and a pitch no slot holds.
    f.note("G ", 4, 2, 0, 0, 960)->setTie(2);
    f.note("G ", 4, 2, 1, 0, 960)->setTie(3);
    auto outside = std::make_shared<KxNote>("G ", 10, 100, KxNote::kPlain);
    ASSERT_GT(outside->realNoteNumber(), 127);
    auto far = f.note("A ", 4, 2, 2, 0, 960);
    far->setNote_noUndo(outside);
    far->setTie(3);
    f.engraver().engraveAll();
    const auto& ties = f.row.engraving.tieInfos(0, true);
    ASSERT_EQ(ties.size(), 2u);
    EXPECT_EQ(ties[0].slurStart().y, f.y("C ", 4));
    EXPECT_EQ(ties[1].slurStart().y, f.y("E ", 4));
}

TEST(Ties, ChordNoteRowsTieTheHeadsOfPatterns) {
    RowFixture f(4, 4, 1, kGrand);
    f.sentence->makeChordTrack({" 0-I", " 0-I"});
    auto a = f.add<KxPatternContainer>(KxContainer::kNote, "C ", 5, 1, 3, 0, 960);
    auto b = f.add<KxPatternContainer>(KxContainer::kNote, "C ", 5, 2, 0, 0, 960);
    a->setTie(1);
    b->setTie(3);
    f.engraver().engraveAll();
    const auto heads = f.row.engraving.of(a.get()).notes.size();
    ASSERT_GT(heads, 1u);
    EXPECT_EQ(f.row.engraving.tieInfos(0, true).size(), heads);
}
