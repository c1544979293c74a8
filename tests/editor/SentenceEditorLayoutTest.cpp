/*
 * Checks how the sentence editor sizes and places its parts: beat and sentence widths, the stack
 * of track rows with their headers, scrolling, collapsing, engraving runs and the marks for
 * clashing routes. The first test calls the geometry functions directly; the others build a
 * sentence, open a document on it and read the result from the editor's views or the tracks. Rows
 * are compared as pairs of top and height, so a gap, an overlap or a wrong order shows up as a
 * plain mismatch.
 */
#include "EditorTestSupport.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxClefView.h"
#include "editor/KxSentenceEditorView.h"
#include "views/KxTrackGeometry.h"

using namespace editortest;

namespace {

using Layout = EditorTest;

TEST(EditorWidths, StaffAreaWidthAndBeatByZoomAndTimeSignature) {
    struct Case {
        double magnification;
        int n, d, bars;
        int beat, width;
    } cases[] = {
        {1.0, 4, 4, 8, 56, 8 * 4 * 56 + 2},  // 1794
        {1.0, 6, 8, 8, 28, 8 * 168 + 2},
        {1.0, 2, 2, 8, 112, 8 * 224 + 2},
        {0.25, 4, 4, 8, 14, 8 * 56 + 2},
        {0.25, 6, 8, 8, 6, 8 * 36 + 2},  // 7 rounds down to an even 6
        {4.0, 4, 4, 1, 224, 898},
        {0.5, 3, 4, 2, 28, 2 * 84 + 2},
    };
    // A beat is 56 wide at 1x in 4/4 and scales with the zoom and with 4 / denominator, cut down
    // to an even number. The sentence is bars * numerator * beat wide, plus 2: for two bars of 3/4
    // at 0.5x, 2 * 3 * 28 + 2 = 170.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magnification << "x " << c.n << "/" << c.d);
        EXPECT_EQ(KxTrackGeometry::evenBeatWidth(c.magnification, c.d), c.beat);
        EXPECT_EQ(KxTrackGeometry::sentenceWidth(c.magnification, c.n, c.d, c.bars), c.width);
    }
}

TEST_F(Layout, ZoomStepsStopAtTheLimitsAndWidenEveryArea) {
    auto s = sentence("A", 4, 4, 8);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->magnification(), 1.0);
    EXPECT_EQ(e->sentenceEditorView()->width(), 1794);
    EXPECT_EQ(e->chordStrip()->width(), 1794);
    std::vector<double> steps;
    // A step doubles the zoom up to 4, where further calls leave it alone.
    for (int i = 0; i < 4; ++i) {
        e->magniUp();
        steps.push_back(e->magnification());
    }
    EXPECT_EQ(steps, (std::vector<double>{2, 4, 4, 4}));
    EXPECT_EQ(e->sentenceEditorView()->width(), 8 * 4 * 224 + 2);
    steps.clear();
    // Five steps down from 4 halve the zoom until 0.25 and stay there, which makes a beat 14 wide.
    for (int i = 0; i < 5; ++i) {
        e->magniDown();
        steps.push_back(e->magnification());
    }
    EXPECT_EQ(steps, (std::vector<double>{2, 1, 0.5, 0.25, 0.25}));
    EXPECT_EQ(e->sentenceEditorView()->width(), 8 * 4 * 14 + 2);
    EXPECT_EQ(e->chordStrip()->width(), e->sentenceEditorView()->width());
}

TEST_F(Layout, RowsHangFromTheTopWithoutGapsAndHeadersMatch) {
    auto s = sentence("A", 4, 4, 4);  // its chord-notes track: grand staff
    addTrack(*s, 0, 2, "Melody");      // treble
    addTrack(*s, 2, 1, "Piano");       // expert, grand staff
    addTrack(*s, 3, 1, "Drums");       // rhythm
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc, {900, 500});
    ASSERT_TRUE(e);
    // The sentence brings its own chord-notes track, so three added tracks make four rows. The
    // count is asserted because the loop below indexes the rows.
    ASSERT_EQ(e->rows().size(), 4u);
    // New rows: each right below the one before.
    const std::vector<std::pair<int, int>> expected{{0, 218}, {218, 144}, {362, 218}, {580, 260}};
    EXPECT_EQ(stack(*e), expected);
    EXPECT_EQ(headerStack(*e), expected);
    const int total = 218 + 144 + 218 + 260;
    EXPECT_EQ(e->sentenceEditorView()->height(), total);  // more than the window shows
    EXPECT_EQ(e->clefView()->height(), total);
    for (std::size_t i = 0; i < s->instruments().size(); ++i) {
        // The track must point at the very view in its row; the cast gives both sides of the
        // comparison the same pointer type.
        EXPECT_EQ(s->instruments()[i]->noteView(), static_cast<KxTrackViewProtocol*>(e->rows()[i]));
        EXPECT_EQ(s->instruments()[i]->clefView(), static_cast<KxClefTrackViewProtocol*>(e->headers()[i]));
    }
    // Laying out again (reused rows) keeps the same stack.
    e->setUpView(true);
    EXPECT_EQ(stack(*e), expected);

    // A tall window: the areas keep its visible height, rows from the top.
    e->window()->resize(900, 1400);
    flush();
    e->sentenceWindow()->endLiveResize();
    const int clip = e->sentenceScrollView()->viewport()->height();
    // The case needs a viewport taller than the 840 px of rows, since in a shorter one the area is
    // as high as the rows together.
    ASSERT_GT(clip, total);
    EXPECT_EQ(e->sentenceEditorView()->height(), clip);
    EXPECT_EQ(stack(*e), expected);
}

TEST_F(Layout, ScrolledViewKeepsItsDistanceFromTheTopAcrossLayouts) {
    auto s = sentence("A", 4, 4, 4);
    for (int i = 0; i < 5; ++i) addTrack(*s, 0, 1);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc, {900, 500});
    QScrollBar* v = e->sentenceScrollView()->verticalScrollBar();
    v->setValue(300);
    // The header column is a separate scroll view and has to follow the rows.
    EXPECT_EQ(e->clefScrollView()->verticalScrollBar()->value(), 300);
    // Collapsing the last track shrinks nothing (areas stay at full height).
    s->instruments().back()->setExpand(false);
    e->setUpView(false);
    EXPECT_EQ(v->value(), 300);
    // Six grand staffs make 1308. Were the collapsed row's loss taken off, the height would be 5 *
    // 218 + 18 = 1108.
    EXPECT_EQ(e->sentenceEditorView()->height(), 6 * 218);
}

TEST_F(Layout, CollapsingMovesTheRowsBelowUpAndExpandingBack) {
    auto s = sentence("A", 4, 4, 4);
    auto melody = addTrack(*s, 0, 2, "Melody");
    addTrack(*s, 0, 3, "Bass");
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    EXPECT_EQ(stack(*e), (std::vector<std::pair<int, int>>{{0, 218}, {218, 144}, {362, 144}}));
    melody->setExpand(false);
    // The collapsed row goes from 144 to 18, so the row below moves up from 362 to 218 + 18 = 236.
    EXPECT_EQ(stack(*e), (std::vector<std::pair<int, int>>{{0, 218}, {218, 18}, {236, 144}}));
    EXPECT_EQ(headerStack(*e), stack(*e));
    // Collapsing is an undoable step, and its undo must restore the layout as well as the flag.
    doc->undoManager()->undo();
    EXPECT_TRUE(melody->isExpand());
    EXPECT_EQ(stack(*e), (std::vector<std::pair<int, int>>{{0, 218}, {218, 144}, {362, 144}}));
}

TEST_F(Layout, EngravingRunsForNotationRowsOnlyAndWithoutBeamsOnExpand) {
    std::vector<std::pair<int, bool>> runs;  // view type, beams
    // The hook records the view type and the beams flag of each row that is engraved, in call
    // order.
    KxSentenceEditor::setEngraver([&](KxTrackView& row, bool beams) { runs.push_back({row.instrument()->viewType(), beams}); });
    auto s = sentence("A", 4, 4, 4);
    auto melody = addTrack(*s, 0, 1);
    addTrack(*s, 2, 1);
    addTrack(*s, 3, 1);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    ASSERT_FALSE(runs.empty());
    // Opening the editor may engrave view types 0 and 1 only, with beams; the tracks of types 2
    // and 3 must not appear.
    for (const auto& [type, beams] : runs) {
        EXPECT_LT(type, 2);
        EXPECT_TRUE(beams);
    }
    runs.clear();
    melody->setExpand(false);
    EXPECT_TRUE(runs.empty());  // collapsing engraves nothing
    melody->setExpand(true);
    // Exactly one run: expanding engraves the expanded row and leaves the others alone.
    EXPECT_EQ(runs, (std::vector<std::pair<int, bool>>{{0, false}}));
    // The engraver is static and its lambda refers to the local `runs`, so it must be removed
    // before this test returns.
    KxSentenceEditor::setEngraver(nullptr);
}

TEST_F(Layout, RoutingCollisionsAreMarked) {
    auto s = sentence("A", 4, 4, 2);
    auto a = addTrack(*s, 0, 1);
    auto b = addTrack(*s, 0, 1);
    auto c = addTrack(*s, 0, 1);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    auto route = [&](std::vector<std::pair<int, int>> destChannel) {
        auto info = doc->midiInfo()->copy();
        // Every part is first parked on destination 7, channel 15, so nothing is left from the
        // previous call. The unused parts then share one route, which must not count as a
        // collision.
        for (int part = 0; part < 32; ++part) info->setDestId(7, part), info->setChannel(15, part);
        int part = 0;
        for (const auto& t : s->instruments()) {
            t->setTrackNo(part);
            info->setDestId(destChannel[std::size_t(part)].first, part);
            info->setChannel(destChannel[std::size_t(part)].second, part);
            ++part;
        }
        // The routing was edited on a copy, so it goes back to the document before the check runs.
        doc->setMidiInfo(info);
        e->checkOverlap();
        std::vector<bool> marks;
        for (const auto& t : s->instruments()) marks.push_back(t->isCaution());
        return marks;
    };
    (void)a, (void)b, (void)c;
    // chord notes, a, b, c
    EXPECT_EQ(route({{1, 0}, {0, 1}, {2, 2}, {2, 2}}), (std::vector<bool>{false, true, true, true}));
    // One destination with four different channels is no collision.
    EXPECT_EQ(route({{1, 0}, {1, 1}, {1, 2}, {1, 3}}), (std::vector<bool>{false, false, false, false}));
    // The chord notes and `a` share both destination and channel; `b` and `c` share only channel
    // 2.
    EXPECT_EQ(route({{1, 0}, {1, 0}, {1, 2}, {3, 2}}), (std::vector<bool>{true, true, false, false}));
}

}  // namespace
