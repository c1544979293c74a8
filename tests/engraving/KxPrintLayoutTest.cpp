#include <gtest/gtest.h>

#include <cmath>

#include "engraving/KxPrintGeometry.h"
#include "engraving/KxPrintLayout.h"

namespace {

using Kind = KxPrintRowPlacement::Kind;

// The imageable width that leaves `avail` for the staves beside a header
// column of 160.
constexpr double kHeader = 160;
double widthFor(double avail) { return (avail + 20 + kHeader) / 2; }

TEST(KxPrintRowGridTest, FillsTheRowWithWholeGroupsOfFourBars) {
    EXPECT_EQ(KxPrintRowGrid::availableWidth(widthFor(1000), kHeader), 1000);

    const KxPrintRowGrid common = KxPrintRowGrid::forWidth(1000, 4, 4);
    EXPECT_EQ(KxPrintRowGrid::nominalBarWidth(4, 4), 224);
    EXPECT_EQ(common.barsPerRow, 4);
    EXPECT_EQ(common.beatLength, 62);
    EXPECT_EQ(common.barLength, 248);

    const KxPrintRowGrid compound = KxPrintRowGrid::forWidth(1000, 12, 8);
    EXPECT_EQ(KxPrintRowGrid::nominalBarWidth(12, 8), 336);
    EXPECT_EQ(compound.barsPerRow, 2);
    EXPECT_EQ(compound.beatLength, 40);  // 500 div 12 = 41, made even
    EXPECT_EQ(compound.barLength, 480);
}

TEST(KxPrintRowGridTest, BarsThatFitAreCutToAMultipleOfFour) {
    // Bars of nominal width that fit the row -> bars a row.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4},
                                         {7, 4}, {8, 8}, {9, 8}, {11, 8}, {12, 12}};
    for (auto [fit, bars] : cases) {
        // Halfway between fit and fit + 1 nominal bar widths (a bar wider
        // than the row for fit 0).
        const double avail = fit == 0 ? 100 : (fit + 0.5) * 224;
        const KxPrintRowGrid g = KxPrintRowGrid::forWidth(avail, 4, 4);
        EXPECT_EQ(g.barsPerRow, bars) << fit;
        EXPECT_EQ(g.beatLength % 2, 0) << fit;
        EXPECT_LE(g.barsPerRow * g.barLength, std::max(avail, 8.0)) << fit;
    }
}

TEST(KxPrintRowGridTest, DegenerateWidthsAndMetresKeepAVisibleGrid) {
    for (double avail : {-500.0, 0.0, 3.0, 1e9, std::nan("")}) {
        for (auto [n, d] : {std::pair{4, 4}, {99, 1}, {1000, 64}, {0, 0}, {-3, 7}, {7, 5000}}) {
            const KxPrintRowGrid g = KxPrintRowGrid::forWidth(avail, n, d);
            EXPECT_GE(g.barsPerRow, 1);
            EXPECT_GE(g.beatLength, 2);
            EXPECT_EQ(g.beatLength % 2, 0);
            EXPECT_EQ(g.barLength, g.numerator * g.beatLength);
        }
    }
}

TEST(KxPrintGridTest, PlacesBarsFromTheRowsFirstBar) {
    // A 4/4 row from bar 9 at beat length 62.
    const KxPrintGrid g(4, 4, 62, 9);
    EXPECT_EQ(g.xpos(9, 0, 0), 0);
    EXPECT_EQ(g.xpos(10, 1, 0), 4 * 62 + 62);
    EXPECT_DOUBLE_EQ(g.spanX(10, 1, 0), 4 * 62 + 62);
    int bar = 0, beat = 0, position = 0;
    g.place(g.xpos(10, 1, 0), bar, beat, position);
    EXPECT_EQ(bar, 10);
    EXPECT_EQ(beat, 1);
    EXPECT_EQ(position, 0);
    // A sixteenth is a quarter of a beat wide, less the gap of 2.
    EXPECT_DOUBLE_EQ(g.spanWidth(240), 62.0 / 4 - 2);
}

TEST(KxPrintGridTest, PointsReadBackCutDownTo240Ticks) {
    const KxPrintGrid g(4, 4, 62, 5);
    struct Case {
        double x;
        int bar, beat, position;
    };
    // 320 is 154 ticks into the beat, 340 is 464: both cut down.
    for (const Case& c : {Case{310, 6, 1, 0}, Case{320, 6, 1, 0}, Case{340, 6, 1, 240}, Case{0, 5, 0, 0}}) {
        int bar = 0, beat = 0, position = 0;
        g.place(c.x, bar, beat, position);
        EXPECT_EQ(bar, c.bar) << c.x;
        EXPECT_EQ(beat, c.beat) << c.x;
        EXPECT_EQ(position, c.position) << c.x;
    }
}

TEST(KxPrintGridTest, ABeatOfNoWholeSixteenthsKeepsItsShare) {
    // x/12: a beat of 320 ticks. The width of a beat is the beat length.
    const KxPrintGrid g(6, 12, 40, 1);
    EXPECT_DOUBLE_EQ(g.spanX(1, 1, 0), 40);
    EXPECT_DOUBLE_EQ(g.spanWidth(320), 38);
    // x/32: beats of 120 ticks, shorter than the 240-tick step.
    const KxPrintGrid short32(4, 32, 10, 1);
    EXPECT_DOUBLE_EQ(short32.spanX(1, 2, 0), 20);
    EXPECT_EQ(short32.xpos(1, 2, 0), 20);
}

TEST(KxPrintGeometryTest, WithoutASentenceTheGridAnswersNothing) {
    KxPrintGeometry row;
    row.setBeatLength(62);
    int bar = 0, beat = 0, position = 0;
    row.convertPoint({310, 0}, bar, beat, position);
    EXPECT_EQ(bar, -1);
    EXPECT_EQ(beat, -1);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(row.convertXposFrombar(2, 0, 0), 0);
    EXPECT_TRUE(row.convertFrombar(2, 0, 0, 960).isEmpty());
}

// ---- One track ----

TEST(KxPrintLayoutTest, TenBarsOfOneTrackGiveRowsOfFourFourAndTwo) {
    const KxPrintRowGrid grid = KxPrintRowGrid::forWidth(1000, 4, 4);
    const KxPrintLayout layout({widthFor(1000), 842}, kHeader, grid, 10);
    const auto pages = layout.singleTrack({144, 144});
    ASSERT_EQ(pages.size(), 1u);
    const auto staves = pages[0].rowsOf(Kind::Staff);
    const auto headers = pages[0].rowsOf(Kind::Header);
    const auto chords = pages[0].rowsOf(Kind::ChordName);
    ASSERT_EQ(staves.size(), 3u);
    ASSERT_EQ(chords.size(), 3u);
    const int bars[] = {4, 4, 2};
    const int topBars[] = {1, 5, 9};
    double y = 2 * 842 - 60;
    for (int r = 0; r < 3; ++r) {
        y -= 144 + 30;
        EXPECT_EQ(staves[r].bars, bars[r]);
        EXPECT_EQ(staves[r].topBar, topBars[r]);
        EXPECT_EQ(chords[r].topBar, topBars[r]);
        EXPECT_DOUBLE_EQ(staves[r].frame.width, bars[r] * 248.0);
        EXPECT_DOUBLE_EQ(staves[r].frame.x, kHeader);
        EXPECT_DOUBLE_EQ(staves[r].frame.y, y);
        EXPECT_DOUBLE_EQ(chords[r].frame.y, y + 144);
        EXPECT_DOUBLE_EQ(headers[r].frame.width, kHeader);
        // Only the first row shows the time signature and the title.
        EXPECT_EQ(headers[r].needsTimeSig, r == 0);
        EXPECT_EQ(headers[r].needsTitle, r == 0);
        EXPECT_FALSE(headers[r].needsLink);
    }
}

TEST(KxPrintLayoutTest, OneTrackPagesWhenTheRowsRunOut) {
    const KxPrintRowGrid grid = KxPrintRowGrid::forWidth(1000, 4, 4);
    // Two grand-staff rows of 218 + 30 fit under the title strip of 60.
    const KxPrintLayout layout({widthFor(1000), (60 + 2 * 248 + 10) / 2.0}, kHeader, grid, 20);
    const auto pages = layout.singleTrack({218, 218});
    ASSERT_EQ(pages.size(), 3u);  // 5 rows: 2, 2, 1
    EXPECT_EQ(pages[0].rowsOf(Kind::Staff).size(), 2u);
    EXPECT_EQ(pages[2].rowsOf(Kind::Staff).size(), 1u);
    EXPECT_EQ(pages[1].rowsOf(Kind::Staff).front().topBar, 9);
    EXPECT_FALSE(pages[1].rowsOf(Kind::Header).front().needsTitle);
}

TEST(KxPrintLayoutTest, DegenerateSheetsStillEnd) {
    const KxPrintRowGrid grid = KxPrintRowGrid::forWidth(1000, 4, 4);
    // No bars: one page with its title strip.
    EXPECT_EQ(KxPrintLayout({600, 800}, kHeader, grid, 0).singleTrack({144, 144}).size(), 1u);
    EXPECT_TRUE(KxPrintLayout({600, 800}, kHeader, grid, 0).singleTrack({144, 144})[0].rows.empty());
    // A page lower than one row: each page holds one row, cut.
    const auto low = KxPrintLayout({600, 10}, kHeader, grid, 10).singleTrack({144, 144});
    EXPECT_EQ(low.size(), 3u);
    // A page narrower than its header: one bar a row.
    const KxPrintRowGrid narrow =
        KxPrintRowGrid::forWidth(KxPrintRowGrid::availableWidth(1, kHeader), 4, 4);
    EXPECT_EQ(narrow.barsPerRow, 1);
    EXPECT_EQ(KxPrintLayout({1, 1}, kHeader, narrow, 7).singleTrack({144, 144}).size(), 7u);
    EXPECT_EQ(KxPrintLayout({1, 1}, kHeader, narrow, 7).multiTrack({{144, 144}, {260, 260}}).size(), 14u);
}

// ---- Several tracks ----

TEST(KxPrintLayoutTest, SystemsArePackedWhileTheyFit) {
    const KxPrintRowGrid grid = KxPrintRowGrid::forWidth(1000, 4, 4);
    const std::vector<KxPrintTrackHeights> four(4, {144, 144});
    // 2H - 60 = 1400: a first system takes 30 + 4 x 144 = 606, the second
    // 656 more; a third would not pass the room-left test.
    const auto pages = KxPrintLayout({widthFor(1000), 730}, kHeader, grid, 32).multiTrack(four);
    ASSERT_EQ(pages.size(), 4u);
    for (const auto& page : pages) {
        const auto chords = page.rowsOf(Kind::ChordName);
        ASSERT_EQ(chords.size(), 2u);
        EXPECT_EQ(page.rowsOf(Kind::Staff).size(), 8u);
        EXPECT_EQ(chords[0].track, 0);
        // The gap of 50 above the second system's chords.
        EXPECT_DOUBLE_EQ(chords[1].frame.y, 1400 - 606 - 80);
    }
    const auto headers = pages[0].rowsOf(Kind::Header);
    for (std::size_t h = 0; h < headers.size(); ++h) {
        EXPECT_TRUE(headers[h].needsTitle);
        EXPECT_TRUE(headers[h].needsLink);
        EXPECT_EQ(headers[h].needsTimeSig, h < 4) << h;  // the first system only
        EXPECT_EQ(headers[h].track, int(h % 4));
    }
    const auto staff = pages[0].rowsOf(Kind::Staff)[0];
    EXPECT_DOUBLE_EQ(staff.frame.x, kHeader - 1);
    EXPECT_DOUBLE_EQ(staff.frame.y, 1400 - 30 - 144);
    EXPECT_EQ(pages[3].rowsOf(Kind::Staff).back().topBar, 29);
}

TEST(KxPrintLayoutTest, ASplitSystemEndsThePacking) {
    const KxPrintRowGrid grid = KxPrintRowGrid::forWidth(1000, 4, 4);
    const std::vector<KxPrintTrackHeights> four(4, {144, 144});
    // 2H - 60 = 500: three staves of a system fit, the fourth goes over.
    const auto pages = KxPrintLayout({widthFor(1000), 280}, kHeader, grid, 8).multiTrack(four);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].rowsOf(Kind::Staff).size(), 3u);
    // The rest of the system, under a chord-name row of its own; the next
    // system would fit below but starts a new page.
    const auto rest = pages[1].rowsOf(Kind::Staff);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].track, 3);
    EXPECT_EQ(rest[0].topBar, 1);
    EXPECT_EQ(pages[1].rowsOf(Kind::ChordName).size(), 1u);
    EXPECT_EQ(pages[2].rowsOf(Kind::ChordName).front().topBar, 5);
}

TEST(KxPrintLayoutTest, NoTracksOrNoBarsPrintNothing) {
    const KxPrintRowGrid grid = KxPrintRowGrid::forWidth(1000, 4, 4);
    EXPECT_TRUE(KxPrintLayout({600, 800}, kHeader, grid, 8).multiTrack({}).empty());
    EXPECT_TRUE(KxPrintLayout({600, 800}, kHeader, grid, 0).multiTrack({{144, 144}, {144, 144}}).empty());
}

TEST(KxPrintLayoutTest, LabelsTitleAndScaling) {
    EXPECT_EQ(KxPrintLayout::pageLabel(7), "page- 7");
    EXPECT_EQ(KxPrintLayout::pageLabel(12), "page-12");
    EXPECT_EQ(KxPrintLayout::title("Song", "Verse"), "Song : Verse");
    EXPECT_DOUBLE_EQ(KxPrintLayout::validScalingFactor(0.8), 0.8);
    for (double bad : {0.0, -1.0, 0.05, 4.5, std::nan(""), HUGE_VAL}) EXPECT_DOUBLE_EQ(KxPrintLayout::validScalingFactor(bad), 1.0);
    EXPECT_DOUBLE_EQ(KxPrintLayout::pageOriginY(800, 0.8, false), 160);
    EXPECT_DOUBLE_EQ(KxPrintLayout::pageOriginY(800, 1, false), 0);
    EXPECT_DOUBLE_EQ(KxPrintLayout::pageOriginY(800, 0.8, true), 0);
}

}  // namespace
