/*
 * Prints single engraving rows, clef headers and a small page into white images, then samples
 * pixels or counts ink to check what reaches paper. Most tests build a fake sentence and track,
 * hand them to a view through a fake editor, fix the top bar, beat length and bar length, and
 * paint with printRow. The grid must be set before painting or converting, because each expected x
 * is derived from it. Sample heights count upward from the bottom edge, so the staff lines at 48
 * to 80 sit above y 0 and the title sits above the staff.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "engraving/ui/print/KxPrintChordNameView.h"
#include "engraving/ui/print/KxPrintClefView.h"
#include "engraving/ui/print/KxPrintNoteTrackView.h"
#include "engraving/ui/print/KxPrintRhythmTrackView.h"
#include "engraving/ui/print/KxPrintView.h"
#include "model/KxNoteContainer.h"
#include "tests/views/qt/ViewsTestSupport.h"
#include "theory/KxNote.h"
#include "theory/KxPercussionInfo.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// One printed 4/4 row from bar 5 at beat length 62, of a treble track.
class PrintRow : public ::testing::Test {
protected:
    // The row gets plain pointers to the editor and the track, and the editor one to the sentence.
    // The fixture's fields are declared in the order sentence, editor, track, row, so destruction
    // runs backwards and the row goes before anything it points to.
    void SetUp() override {
        sentence = std::make_unique<FakeSentence>(false, 4, 4, 8);
        editor.shown = sentence.get();
        track = sentence->addTrack(0);
        track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
        track->setTitle("Lead");
        row.setSentenceEdtior(&editor);
        row.setInstrument(track.get());
        row.setTopBar(5);
        row.setBeatLength(62);
        row.setBarLength(248);
        // Four bars of 248 make the row 992 wide, so it covers bars 5 to 8, and each bar holds
        // four beats of 62.
        row.resize(4 * 248, 144);
    }
    QImage paint() {
        // The qualified call takes the widget's real height as set by resize. The view has a
        // height() of its own, which an unqualified call would pick.
        QImage image(row.width(), row.QWidget::height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        row.printRow(painter);
        return image;
    }
    std::shared_ptr<KxNoteContainer> note(int bar, int vcoeff) {
        auto c = modeltest::makeNote(*track, bar, 0, 0, 960, KxContainer::kNote, "C ", 5);
        c->setVcoeff(vcoeff);
        track->addContents(c);
        return c;
    }

    std::unique_ptr<FakeSentence> sentence;
    FakeSentenceEditor editor;
    std::shared_ptr<KxTrack> track;
    KxPrintNoteTrackView row;
};

TEST_F(PrintRow, ConvertsOnItsOwnGrid) {
    int bar = 0, beat = 0, position = 0;
    // 340 is one bar (248), one beat (62) and 30 more, so it lands in bar 6, beat 1, part of the
    // way into that beat. Bars count from the row's top bar 5 and beats from 0.
    row.convertPoint({340, 0}, bar, beat, position);
    EXPECT_EQ(bar, 6);
    EXPECT_EQ(beat, 1);
    EXPECT_EQ(position, 240);
    EXPECT_EQ(row.convertXposFrombar(6, 1, 0), 248 + 62);
    const vd::Rect r = row.convertFrombar(6, 0, 0, 960);
    EXPECT_DOUBLE_EQ(r.x, 248);
    // The rectangle is 2 narrower than the 62 of a beat, while its x is the exact bar start.
    EXPECT_DOUBLE_EQ(r.width, 60);
    EXPECT_DOUBLE_EQ(r.height, 144);
}

TEST_F(PrintRow, NotationHasNoBarLineAtItsLeftEdgeAndPianoRollAThickOne) {
    // Between the two lowest staff lines (48 and 56).
    const QImage notation = paint();
    save(notation, QStringLiteral("print-row-notation"));
    // At height 52 no staff line can darken the pixel, so a dark one there can only be a bar line.
    EXPECT_TRUE(isWhite(at(notation, 0, 52)));
    EXPECT_TRUE(isDark(at(notation, 248, 52)));  // bar 6 starts here
    EXPECT_TRUE(isDark(at(notation, 100, 48)));   // a staff line
    // Turning note display off switches the same row to the piano roll, so both images share one
    // grid and can be sampled at the same points.
    track->setNoteDisp(false);
    const QImage roll = paint();
    EXPECT_TRUE(isDark(at(roll, 0, 52)));
    // Two dark neighbours at x 0 and 1 are what shows the line to be thick.
    EXPECT_TRUE(isDark(at(roll, 1, 52)));
    EXPECT_TRUE(isDark(at(roll, 248, 52)));
}

TEST_F(PrintRow, PianoRollPrintsNoteBarsWithTheirVelocityOnTheGrid) {
    track->setNoteDisp(false);
    const auto loud = note(6, 100);
    const auto soft = note(7, 20);
    const QImage image = paint();
    save(image, QStringLiteral("print-row-piano-roll"));
    const vd::Rect a = row.convertRect(loud.get());
    const vd::Rect b = row.convertRect(soft.get());
    EXPECT_DOUBLE_EQ(a.x, 248);  // bar 6 on this row's own grid
    // The colour is taken at the middle of the note bar, away from its edges and from the bar line
    // at x 248.
    const QColor full = at(image, int(a.x + a.width / 2), int(a.y + a.height / 2));
    const QColor faint = at(image, int(b.x + b.width / 2), int(b.y + b.height / 2));
    EXPECT_FALSE(isWhite(full));
    EXPECT_GT(full.saturation(), 60);
    // Velocity 20 lets most of the paper through.
    EXPECT_GT(faint.lightness(), full.lightness() + 40);
    // Nothing of editing is printed: a selected note keeps its colour.
    row.setSelectedContainers({loud});
    // The row is painted afresh after the selection, and the same pixel must match the first print
    // exactly.
    EXPECT_EQ(at(paint(), int(a.x + a.width / 2), int(a.y + a.height / 2)), full);
}

TEST_F(PrintRow, AMessageTrackStillShowsItsStaff) {
    track->setCreateKindStatus(7);
    const QImage image = paint();
    EXPECT_TRUE(isDark(at(image, 100, 48)));
    // 48 and 80 are the lowest and highest of the five staff lines, which lie 8 apart, so both
    // ends of the staff are checked.
    EXPECT_TRUE(isDark(at(image, 100, 80)));
}

TEST(PrintRows, ADrumStaffPrintsItsLanesWithEachHitInItsLane) {
    FakeSentence sentence(false, 4, 4, 8);
    FakeSentenceEditor editor;
    editor.shown = &sentence;
    auto track = sentence.addTrack(3);
    KxTrack::DrumMap map;
    for (int n : {35, 36, 38, 42}) map.push_back(std::make_shared<KxPercussionInfo>(n, "Drum"));
    // Laid out as the drum header does.
    for (std::size_t i = 0; i < map.size(); ++i) map[i]->setNoteHeight(30 + 8 * int(i));
    track->setDrumsetMap(map);
    track->setNoteDisp(false);
    KxPrintRhythmTrackView row;
    row.setSentenceEdtior(&editor);
    row.setInstrument(track.get());
    row.setTopBar(5);
    row.setBeatLength(62);
    row.setBarLength(248);
    // Here the height comes from the view itself, so the widget is sized to what the view reports
    // once its track is set.
    row.resize(4 * 248, int(row.height()));
    ASSERT_EQ(row.height(), 260);
    auto c = std::make_shared<KxNoteContainer>();
    c->setKind(KxContainer::kNote);
    c->setTrack(track.get());
    c->setBar_noUndo(6, 1, 0, 480);
    c->setNote_noUndo(std::make_shared<KxNote>(38, 127, KxNote::kChordVoice));
    track->addContents(c);
    // 50 is the middle of lane 2, that is 46 plus half of 8. The next check goes the other way:
    // height 47 lies in the same lane and gives note 38 back.
    EXPECT_EQ(row.convertHeightFromNote(c->note(), 6).height, 50);
    EXPECT_EQ(row.convertNoteFromPoint({10, 47})->realNoteNumber(), 38);

    QImage image(row.width(), row.QWidget::height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    row.printRow(painter);
    painter.end();
    save(image, QStringLiteral("print-row-drums"));
    EXPECT_EQ(at(image, 100, 35), QColor(230, 230, 230));  // lane 0 shaded
    EXPECT_TRUE(isWhite(at(image, 100, 43)));               // lane 1 not
    EXPECT_TRUE(isDark(at(image, 248, 100)));               // bar 6's line across the lanes
    EXPECT_FALSE(isDark(at(image, 248, 240)));              // not above them
    const vd::Rect r = row.convertRect(c.get());
    const QColor hit = at(image, int(r.x + r.width / 2), 50);
    EXPECT_GT(hit.green(), hit.red() + 40);  // a green note bar in lane 2
    // The same x one lane lower must stay white, which shows that the hit does not spill out of
    // its lane.
    EXPECT_TRUE(isWhite(at(image, int(r.x + r.width / 2), 43)));
}

TEST(PrintRows, MarcatoFromSeventyWhateverThePreference) {
    FakeSentence sentence(false, 4, 4, 4);
    FakeSentenceEditor editor;
    editor.shown = &sentence;
    auto track = sentence.addTrack(0);
    track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
    auto c = std::make_shared<KxNoteContainer>();
    c->setKind(KxContainer::kNote);
    c->setTrack(track.get());
    c->setBar_noUndo(1, 0, 0, 960);
    c->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
    track->addContents(c);
    KxPrintView view({600, 800}, 160);
    view.setSentenceEditor(&editor);
    // The pages and their rows are built by this call, so it has to come before pageViews() is
    // indexed. The rows belong to the view, which must outlive the staff pointer taken below.
    ASSERT_EQ(view.makePrintPageInfo(), 1);
    KxPrintPageView& page = *view.pageViews()[0];
    KxPrintNoteTrackView* staff = nullptr;
    for (std::size_t i = 0; i < page.rowCount(); ++i)
        if (auto* s = qobject_cast<KxPrintNoteTrackView*>(page.rowAt(i))) staff = s;
    ASSERT_NE(staff, nullptr);
    // Only the velocity changes between two calls. The staff is printed again without a new
    // layout, so the mark has to be decided while drawing. The counted area is 40 wide and runs
    // from 84 to 134, just above the top staff line at 80.
    auto inkAboveHead = [&](int vcoeff) {
        c->setVcoeff(vcoeff);
        QImage image(staff->width(), staff->QWidget::height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        staff->printRow(painter);
        // Above the staff, over the head (the stem goes down from C5).
        return inkIn(image, 0, 84, 40, 50);
    };
    EXPECT_GT(inkAboveHead(70), 0);
    EXPECT_EQ(inkAboveHead(69), 0);
}

TEST(PrintRows, SoundSettingsAndPitchBendsLeaveNoMarkButDynamicsDo) {
    FakeSentence sentence(false, 4, 4, 4);
    FakeSentenceEditor editor;
    editor.shown = &sentence;
    auto track = sentence.addTrack(0);
    track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
    auto add = [&](int kind, int bar) { return modeltest::addNote(*track, bar, 0, 0, 960, kind, "C ", 5); };
    auto bent = add(KxContainer::kNote, 1);
    // Each call lays out a new view, so the count reflects everything on the track at that moment.
    // It covers the first note staff found, or gives -1 without one. In that case the equalities
    // below would hold, but the last comparison would still fail, since -1 is not greater than 19.
    auto inkOfPrintedStaff = [&] {
        KxPrintView view({600, 800}, 160);
        view.setSentenceEditor(&editor);
        view.makePrintPageInfo();
        KxPrintPageView& page = *view.pageViews()[0];
        for (std::size_t i = 0; i < page.rowCount(); ++i)
            if (auto* staff = qobject_cast<KxPrintNoteTrackView*>(page.rowAt(i))) {
                QImage image(staff->width(), staff->QWidget::height(), QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                staff->printRow(painter);
                return inkIn(image, 0, 0, image.width(), image.height());
            }
        return -1;
    };
    const int plain = inkOfPrintedStaff();
    bent->setPitchBendType(1);
    EXPECT_EQ(inkOfPrintedStaff(), plain);
    add(KxContainer::kTempo, 2)->setDynamic(120);
    add(KxContainer::kProgramChange, 3)->setPrgChange(5, 0, 0);
    // The contents pile up from step to step, so this count also includes the bent note and is
    // still held against the first one.
    EXPECT_EQ(inkOfPrintedStaff(), plain);
    add(KxContainer::kDynamics, 4)->setDynamic(5);
    EXPECT_GT(inkOfPrintedStaff(), plain + 20);
}

TEST(PrintRows, HeadersShowTheTimeSignatureAndTitleOnlyWhenAsked) {
    FakeSentence sentence(false, 3, 4, 4);
    FakeSentenceEditor editor;
    editor.shown = &sentence;
    auto track = sentence.addTrack(0);
    track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
    track->setTitle("Lead");
    KxPrintClefView header;
    header.setSentenceEdtior(&editor);
    header.setInstrument(track.get());
    header.resize(160, 144);
    // Taken before any of the three switches is set, so it serves as the bare header that the
    // second rendering is compared with.
    const QImage plain = renderOf(header);
    header.setNeedsTimeSig(true);
    header.setNeedsTitle(true);
    header.setNeedsLink(true);
    const QImage first = renderOf(header);
    save(first, QStringLiteral("print-header-first"));
    // The 3/4 beside the key (the staff lines run through both).
    EXPECT_GT(inkIn(first, 68, 40, 30, 45), inkIn(plain, 68, 40, 30, 45) + 20);
    EXPECT_EQ(inkIn(plain, 4, 120, 60, 20), 0);    // no title
    EXPECT_GT(inkIn(first, 4, 120, 60, 20), 5);
    // The link line runs the full height; the opening line only the staff.
    EXPECT_FALSE(isWhite(at(first, 0, 10)));
    EXPECT_TRUE(isWhite(at(plain, 0, 10)));
    // Height 60 falls between the staff lines at 56 and 64, so the dark pixel belongs to the
    // opening line.
    EXPECT_TRUE(isDark(at(plain, 1, 60)));
}

}  // namespace
