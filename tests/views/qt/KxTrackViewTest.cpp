/*
 * Renders track rows into images and checks chosen pixels, so layout and drawing rules are pinned
 * by coordinates rather than by stored pictures. Each fixture test calls show() first, which
 * builds a fresh sentence, track and row wired to one shared editor, then changes the track or row
 * and renders again to see the effect. Heights and y coordinates count upward from the bottom
 * edge, and x runs in beats of 56 pixels for a quarter note at 1x. State set on a track or row
 * lasts only until the next show().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ViewsTestSupport.h"
#include "drawing/YUpPainter.h"
#include "views/KxChordNoteView.h"
#include "views/KxExpertTrackView.h"
#include "views/KxNoteTrackView.h"
#include "views/KxRhythmTrackView.h"
#include "views/KxTrackDrawing.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// Message kinds, passed both to addMessage and to setCreateKindStatus, which chooses the kind a
// message lane displays.
constexpr int kVolume = 13;
constexpr int kDamper = 101;
constexpr int kPitchBend = 303;

// A row of a track in a sentence the fake editor shows.
class RowTest : public ::testing::Test {
protected:
    // Can be called repeatedly within a test. The previous track lets go of its row first, because
    // assigning the new row destroys the old one while the track would still point to it. The
    // staff type is set before the resize, since row->height() depends on it: 144 for treble, 218
    // for grand. A viewType of 2 gives a message lane, other values a note row.
    void show(int numerator, int denominator, int staffType, double mag = 1.0, int bars = 4, int viewType = 0) {
        if (track) track->setNoteView(nullptr);
        sentence = std::make_unique<FakeSentence>(false, numerator, denominator, bars);
        track = sentence->addTrack(viewType);
        track->setStaffType(staffType, false);
        editor.mag = mag;
        editor.shown = sentence.get();
        row = viewType == 2 ? std::make_unique<KxExpertTrackView>() : std::make_unique<KxNoteTrackView>();
        row->setSentenceEdtior(&editor);
        row->setInstrument(track.get());
        track->setNoteView(row.get());
        row->resize(KxTrackGeometry::sentenceWidth(mag, numerator, denominator, bars), int(row->height()));
    }

    void TearDown() override {
        if (track) track->setNoteView(nullptr);
    }

    // Members are destroyed in reverse order, so the row goes first and the editor it was given
    // goes last. TearDown has by then cleared the track's pointer to the row.
    FakeSentenceEditor editor;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxTrackView> row;
};

TEST_F(RowTest, StaffLinesLieOnTheirPixelRowsCountedFromTheBottom) {
    show(4, 4, KxTrackGeometry::kTrebleStaff);
    const QImage image = renderOf(*row);
    save(image, "row_treble_4-4_1x");
    for (int y : KxTrackGeometry::lowerStaffLines) {
        // x 30 lies between the bar line at 0 and the beat at 56, so only the staff line can
        // darken it. White rows directly above and below prove the line is one pixel thick.
        EXPECT_TRUE(isDark(at(image, 30, y))) << y;
        EXPECT_TRUE(isWhite(at(image, 30, y - 1))) << y;
        EXPECT_TRUE(isWhite(at(image, 30, y + 1))) << y;
    }
    EXPECT_TRUE(isWhite(at(image, 30, 120)));  // no upper staff on a treble row
    EXPECT_EQ(image.height(), 144);
    // The brown separator along the bottom edge.
    EXPECT_EQ(at(image, 30, 0), KxTrackDrawing::brownColor());
}

TEST_F(RowTest, BarLinesFallOnTheFirstBeatOfEachBar) {
    struct Case {
        int numerator, denominator;
        double mag;
        int beat;  // pixels
    };
    // A beat is 56 pixels times 4 / denominator times the magnification: 6/8 at 2x gives 56 * 4 /
    // 8 * 2 = 56, and 3/4 at 0.5x gives 28.
    for (const Case& c : {Case{4, 4, 1, 56}, Case{3, 4, 1, 56}, Case{6, 8, 1, 28}, Case{4, 4, 2, 112},
                          Case{3, 4, 0.5, 28}, Case{6, 8, 2, 56}}) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " at " << c.mag << "x");
        show(c.numerator, c.denominator, KxTrackGeometry::kTrebleStaff, c.mag);
        const QImage image = renderOf(*row);
        save(image, QString("row_%1-%2_%3x").arg(c.numerator).arg(c.denominator).arg(c.mag));
        // For 3/4 at 0.5x this is 28 * 3 = 84, so the later bar lines are expected at 84, 168 and
        // 252.
        const int bar = c.beat * c.numerator;
        // The first bar line is 3 wide: the two columns inside the row.
        EXPECT_TRUE(isDark(at(image, 0, 60)));
        EXPECT_TRUE(isDark(at(image, 1, 60)));
        EXPECT_TRUE(isWhite(at(image, 2, 60)));
        for (int b = 1; b < 4; ++b) {
            EXPECT_TRUE(isDark(at(image, b * bar, 60))) << "bar " << b + 1;
            EXPECT_TRUE(isWhite(at(image, b * bar + 1, 60))) << "bar " << b + 1;
            // From the bottom to the top staff line, no further.
            EXPECT_TRUE(isDark(at(image, b * bar, 49)));
            EXPECT_TRUE(isWhite(at(image, b * bar, 47)));
            EXPECT_TRUE(isWhite(at(image, b * bar, 82)));
        }
        // Beats inside a bar draw nothing in notation.
        for (int k = 1; k < c.numerator; ++k) EXPECT_TRUE(isWhite(at(image, k * c.beat, 60))) << "beat " << k;
    }
}

TEST_F(RowTest, PianoRollDrawsEveryBeatLineAndTheGrandStaffsRedBelt) {
    show(3, 4, KxTrackGeometry::kGrandStaff);
    track->setNoteDisp(false);
    const QImage image = renderOf(*row);
    save(image, "row_grand_pianoroll_3-4");
    EXPECT_EQ(image.height(), 218);
    for (int y : KxTrackGeometry::upperStaffLines) EXPECT_TRUE(isDark(at(image, 30, y))) << y;
    // The bar line spans both staves; beat lines are grey over the whole row.
    EXPECT_TRUE(isDark(at(image, 168, 100)));
    // x 56 is the second beat of bar 1, and y 200 lies above both staves, so a line found here is
    // not confined to them. Grey is tested as neither white nor dark.
    const QColor beatLine = at(image, 56, 200);
    EXPECT_FALSE(isWhite(beatLine));
    EXPECT_FALSE(isDark(beatLine));
    // The split band below the split (92 by default) in every bar.
    for (int x : {30, 200, 400}) EXPECT_EQ(at(image, x, 70), QColor(255, 204, 204)) << x;
    EXPECT_TRUE(isWhite(at(image, 30, 95)));

    // Dragging the split line frames the bar under the pointer.
    row->setClickPoint(vd::Point{200, 80});
    // In 3/4 a bar is 3 * 56 = 168 pixels wide, so the click at x 200 falls in bar 2, which runs
    // from 168 to 336. The sample at x 30 checks that bar 1 gets no frame.
    const QImage dragged = renderOf(*row);
    save(dragged, "row_grand_split_drag");
    EXPECT_TRUE(isDark(at(dragged, 170, 80)));  // the frame's left edge in bar 2
    EXPECT_FALSE(isDark(at(dragged, 30, 69)));
}

TEST_F(RowTest, TrebleAndBassPianoRollsHaveNoRedBelt) {
    for (int staffType : {KxTrackGeometry::kTrebleStaff, KxTrackGeometry::kBassStaff}) {
        show(4, 4, staffType);
        // show() has just made a new track, so piano roll has to be switched on again for each
        // staff type. The sample point is one where a grand staff shows the belt.
        track->setNoteDisp(false);
        EXPECT_TRUE(isWhite(at(renderOf(*row), 30, 70))) << staffType;
    }
}

TEST_F(RowTest, ARepaintDrawsWhatTheRenderDraws) {
    show(6, 8, KxTrackGeometry::kGrandStaff, 2.0);
    row->setSelectedBeats({2});
    // The conversion gives both images the same pixel format, so raw pixel values can be compared.
    // The size check has to stop the test on a mismatch, because the loop uses the painted image's
    // bounds to read the rendered one.
    const QImage painted = row->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage rendered = renderOf(*row);
    ASSERT_EQ(painted.size(), rendered.size());
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) != rendered.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(RowTest, GrandStaffInNotationHasNoRedBelt) {
    show(4, 4, KxTrackGeometry::kGrandStaff);
    const QImage image = renderOf(*row);
    save(image, "row_grand_4-4_1x");
    EXPECT_TRUE(isWhite(at(image, 30, 70)));
    // y 100 lies in the gap between the staves, so ink here shows that one line joins them. The
    // next two checks bracket its upper end between 152 and 154.
    EXPECT_TRUE(isDark(at(image, 224, 100)));  // bar line through both staves
    EXPECT_TRUE(isDark(at(image, 224, 152)));
    EXPECT_TRUE(isWhite(at(image, 224, 154)));
}

TEST_F(RowTest, SelectedAndBandBeatsAreShaded) {
    show(4, 4, KxTrackGeometry::kTrebleStaff);
    // Beats count from 0 across the whole sentence: beat 1 covers x 56 to 112, and beat 6, in the
    // second bar, starts at 336. The unshaded sample at 130 is in beat 2.
    row->setSelectedBeats({1});
    row->setRubberbandBeats({6});
    const QImage image = renderOf(*row);
    EXPECT_EQ(at(image, 70, 100), QColor(204, 204, 204));
    EXPECT_EQ(at(image, 6 * 56 + 10, 100), QColor(204, 204, 204));
    EXPECT_TRUE(isWhite(at(image, 130, 100)));
}

TEST_F(RowTest, CurvesInNotationRubberBandInPianoRoll) {
    show(4, 4, KxTrackGeometry::kTrebleStaff);
    KxTrackCurve slur;
    slur.slurStart = {10, 100};
    slur.slurStartControl = {20, 110};
    slur.slurMidControl1 = {50, 110};
    slur.slurMid = {60, 110};
    slur.slurMidControl2 = {70, 110};
    slur.slurEndControl = {100, 110};
    slur.slurEnd = {110, 100};
    row->setSlurInfos({slur});
    row->setRubberbandRect(vd::Rect{300, 90, 50, 30});
    QImage image = renderOf(*row);
    save(image, "row_slur");
    EXPECT_FALSE(isWhite(at(image, 60, 110)));  // the arc's top
    // The chord between the slur's ends runs at this height, so white here means the arc is
    // neither closed nor filled.
    EXPECT_TRUE(isWhite(at(image, 60, 100)));
    EXPECT_TRUE(isWhite(at(image, 300, 100)));   // no rubber band in notation

    track->setNoteDisp(false);
    image = renderOf(*row);
    EXPECT_TRUE(isWhite(at(image, 60, 110)));   // no curves in piano roll
    EXPECT_FALSE(isWhite(at(image, 300, 100)));  // the band's frame
    // x 320 is inside the band, which spans 300 to 350, and clear of the beat lines at 280 and
    // 336. White means that only the frame is drawn.
    EXPECT_TRUE(isWhite(at(image, 320, 100)));
}

TEST_F(RowTest, CollapsedRowShowsOnlyItsCentreLineAndSeparator) {
    show(4, 4, KxTrackGeometry::kGrandStaff);
    track->setExpand(false);
    EXPECT_EQ(row->height(), 18);
    EXPECT_EQ(row->maxHeight(), 218);
    // Collapsing changes what height() reports; the widget is then resized to match before
    // rendering.
    row->resize(row->width(), int(row->height()));
    const QImage image = renderOf(*row);
    save(image, "row_collapsed");
    EXPECT_EQ(image.height(), 18);
    EXPECT_EQ(at(image, 30, 0), KxTrackDrawing::brownColor());
    // The middle of 18 pixels falls on the boundary between rows 8 and 9, so ink in either one is
    // accepted. The ink counts below leave out these two rows and the separator in row 0.
    EXPECT_FALSE(isWhite(at(image, 30, 8)) && isWhite(at(image, 30, 9)));  // the thin centre line
    EXPECT_EQ(inkIn(image, 0, 1, image.width(), 7), 0);                   // no staff, no bar line
    EXPECT_EQ(inkIn(image, 0, 10, image.width(), 8), 0);
}

TEST_F(RowTest, MessageLaneShowsValueBarsAndMarkersWithoutStaff) {
    show(4, 4, KxTrackGeometry::kTrebleStaff, 1.0, 4, 2);
    track->setCreateKindStatus(kVolume);
    auto zero = addMessage(*track, kVolume, 0, 1, 0);
    auto loud = addMessage(*track, kVolume, 100, 2, 0);
    // Lays out the markers once both messages exist; the samples below are placed relative to
    // their bounds.
    row->resetContainersBounds();
    const QImage image = renderOf(*row);
    save(image, "row_message_lane_volume");

    const vd::Rect r0 = zero->bounds();
    EXPECT_EQ(r0.y, 6);
    EXPECT_EQ(r0.height, 4);
    const QColor purple = KxTrackDrawing::messageMarkerColor(false);
    // Comparing rgb() values leaves alpha out of the comparison.
    EXPECT_EQ(at(image, int(r0.x) + 1, 7).rgb(), purple.rgb());   // value 0: the marker at 6 to 10
    EXPECT_TRUE(isWhite(at(image, int(r0.x) + 40, 12)));  // and an empty value bar
    // Value 100: a bar from 10 up to the marker's top at 110, to the row's end.
    const vd::Rect r1 = loud->bounds();
    // A marker's lower edge sits at 6 plus the value and the marker is 4 high, so 100 spans 106 to
    // 110. On the same scale 127 would end at 137, the upper lane limit checked below.
    EXPECT_EQ(r1.maxY(), 110);
    EXPECT_EQ(at(image, int(r1.x) + 1, 107).rgb(), purple.rgb());
    const QColor bar = at(image, int(r1.x) + 40, 50);
    EXPECT_GT(bar.red(), bar.blue());
    EXPECT_FALSE(isWhite(bar));
    EXPECT_FALSE(isWhite(at(image, row->width() - 3, 50)));  // held to the right edge
    EXPECT_TRUE(isWhite(at(image, int(r1.x) + 40, 112)));
    // Lane limits and shading; no staff lines or bar lines.
    EXPECT_TRUE(isDark(at(image, 100, 6)));
    EXPECT_TRUE(isDark(at(image, 100, 137)));
    EXPECT_FALSE(isWhite(at(image, 100, 3)));
    EXPECT_FALSE(isWhite(at(image, 100, 140)));
    EXPECT_TRUE(isWhite(at(image, 30, 64)));
    // A notation row has its first bar line at this very point.
    EXPECT_TRUE(isWhite(at(image, 1, 60)));

    // A selected marker is red.
    row->setSelectedContainers({zero});
    EXPECT_EQ(at(renderOf(*row), int(r0.x) + 1, 7), QColor(Qt::red));
}

TEST_F(RowTest, PitchBendBarsHangFromTheCentreAndSwitchesShowIt) {
    show(4, 4, KxTrackGeometry::kTrebleStaff, 1.0, 4, 2);
    track->setCreateKindStatus(kPitchBend);
    auto low = addMessage(*track, kPitchBend, 0, 1, 0);
    row->resetContainersBounds();
    QImage image = renderOf(*row);
    save(image, "row_message_lane_pitchbend");
    const int x = int(low->bounds().x) + 40;
    // With the value bar's scale of 10 plus the value, the centre at 74 corresponds to 64. A bend
    // of 0 therefore fills the space from its marker up to the centre instead of leaving an empty
    // bar.
    EXPECT_FALSE(isWhite(at(image, x, 40)));  // from the marker at 6 up to 74
    EXPECT_FALSE(isWhite(at(image, x, 73)));
    EXPECT_TRUE(isWhite(at(image, x, 76)));
    EXPECT_FALSE(isWhite(at(image, 300, 74)));  // the magenta centre line

    // The track keeps its pitch bend message throughout; only the displayed kind changes, and a
    // new render is enough to show it. The centre line appears for this kind too, but not for
    // volume.
    track->setCreateKindStatus(kDamper);
    image = renderOf(*row);
    EXPECT_FALSE(isWhite(at(image, 300, 74)));
    track->setCreateKindStatus(kVolume);
    image = renderOf(*row);
    EXPECT_TRUE(isWhite(at(image, 300, 74)));
}

TEST(TrackDrawingMarks, TextsOfTempoProgramAndDynamics) {
    EXPECT_EQ(KxTrackDrawing::tempoText(96), "BPM  96");
    // The first argument is printed last, padded to three characters.
    EXPECT_EQ(KxTrackDrawing::pchgText(5, 0, 121), "P-chg  0-121-  5");
    EXPECT_EQ(KxTrackDrawing::dynamicText(0), " ppp ");
    EXPECT_EQ(KxTrackDrawing::dynamicText(4), " mf ");
    EXPECT_EQ(KxTrackDrawing::dynamicText(9), " Decresc. ");
    // An index past the last dynamic gives an empty text.
    EXPECT_EQ(KxTrackDrawing::dynamicText(10), "");

    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // The painter takes the image height to flip y, so the rectangle's 22 counts from the
        // bottom and the text's base lands at 22 - 2 = 20. The enclosing block ends painting
        // before the image is read.
        YUpPainter up(p, 40);
        KxTrackDrawing::drawTempo(up, vd::Rect{10, 22, 4, 4}, 120);
    }
    // The text stands on a point 2 below the container's rectangle.
    EXPECT_GT(inkIn(image, 10, 20, 100, 20), 0);
    EXPECT_EQ(inkIn(image, 0, 0, 120, 19), 0);
}

TEST_F(RowTest, RowClassesAndHeights) {
    show(4, 4, KxTrackGeometry::kTrebleStaff);
    EXPECT_EQ(row->height(), 144);
    EXPECT_EQ(KxNoteTrackView().rowClass(), KxTrackView::RowClass::Note);
    EXPECT_EQ(KxExpertTrackView().rowClass(), KxTrackView::RowClass::Expert);
    EXPECT_EQ(KxChordNoteView().rowClass(), KxTrackView::RowClass::ChordNote);
    KxRhythmTrackView rhythm;
    EXPECT_EQ(rhythm.rowClass(), KxTrackView::RowClass::Rhythm);
    // Height depends on the row class as well as the track: this same treble track gives 144 in a
    // note row and 260 here, while both kinds collapse to 18.
    rhythm.setInstrument(track.get());
    EXPECT_EQ(rhythm.height(), 260);
    track->setExpand(false);
    EXPECT_EQ(rhythm.height(), 18);
    EXPECT_EQ(rhythm.maxHeight(), 260);
}

TEST_F(RowTest, ReadingTheHeightKeepsTheFocusCollapsingDropsIt) {
    show(4, 4, KxTrackGeometry::kTrebleStaff);
    QWidget window;
    window.resize(row->width(), 400);
    // Parented before the window is shown, because a child added to a visible window stays hidden
    // until it is shown itself.
    row->setParent(&window);
    row->setGeometry(0, 0, row->width(), int(row->height()));
    window.show();
    window.activateWindow();
    // hasFocus() is true only in an active window, so the test cannot go on without activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    row->setFocus();
    ASSERT_TRUE(row->hasFocus());

    const QImage focused = renderOf(*row);
    save(focused, "row_focused");
    // y 100 is above the treble staff, where the first bar line does not cover the focus colour at
    // the left edge.
    EXPECT_EQ(at(focused, 1, 100), KxTrackDrawing::focusColor());

    track->setExpand(false);
    EXPECT_EQ(row->height(), 18);
    EXPECT_TRUE(row->hasFocus());  // a query changes nothing
    // Applying the collapsed height is what drops the focus, not the change of the track's state
    // or the height query.
    row->setGeometry(0, 0, row->width(), int(row->height()));
    EXPECT_FALSE(row->hasFocus());
    // The row belongs to the fixture's unique_ptr. Left as a child, it would be deleted by the
    // window's destructor and then a second time by the fixture.
    row->setParent(nullptr);
}

}  // namespace
