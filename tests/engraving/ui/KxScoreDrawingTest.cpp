#include <gtest/gtest.h>

#include <QApplication>

#include "drawing/YUpPainter.h"
#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "tests/engraving/ui/ScoreRowFixture.h"
#include "tests/views/qt/ViewsTestSupport.h"
#include "model/KxPatternContainer.h"
#include "views/KxChordNoteView.h"
#include "views/KxNoteTrackView.h"

using namespace modeltest;
using namespace viewstest;
using namespace scoretest;

namespace {


TEST_F(ScoreRow, NotesBeamsAndRestsOfAFourFourRow) {
    show(4, 4);
    // Bar 1: a quarter, two beamed eighths, four beamed sixteenths, a gap.
    auto q = note("C ", 5, 1, 0, 0, 960);
    auto e1 = note("D ", 5, 1, 1, 0, 480);
    auto e2 = note("Eb", 5, 1, 1, 480, 480);
    auto s1 = note("F#", 4, 1, 2, 0, 240);
    note("G ", 4, 1, 2, 240, 240);
    note("A ", 4, 1, 2, 480, 240);
    auto s4 = note("B ", 4, 1, 2, 720, 240);
    // Bar 2: a triplet of eighths, a dotted quarter, an eighth.
    std::vector<std::shared_ptr<KxNoteContainer>> triplet;
    for (int i = 0; i < 3; ++i) {
        triplet.push_back(note(i == 1 ? "B " : "A ", 4, 2, 0, 320 * i, 320));
        triplet.back()->setTriplet(i + 1);
    }
    auto dotted = note("G ", 4, 2, 1, 0, 1440);
    note("F ", 4, 2, 2, 480, 480);
    // Bar 3: ledger lines below and above, staccato, tenuto, marcato.
    auto low = note("A ", 3, 3, 0, 0, 960);
    low->setAccent(1);
    auto high = note("C ", 6, 3, 1, 0, 960);
    high->setAccent(2);
    auto loud = note("E ", 5, 3, 2, 0, 960, 100);
    // Bar 4 stays empty.
    const QImage image = engraveAndRender("score_4-4");

    // Heads stand on their notes.
    for (const auto& c : {q, e1, s1, low, high, dotted})
        EXPECT_TRUE(isDark(at(image, x(c->bar(), c->beat(), c->position()) + 10, int(y(c))))) << c->note()->realNoteNumber();
    // The eighths' beam runs dark from the first stem to the second.
    ASSERT_EQ(of(e1).balken, KxContainerEngraving::kBeamStart);
    ASSERT_EQ(of(e2).balken, KxContainerEngraving::kBeamEnd);
    const int beamY = of(e1).direction == KxContainerEngraving::kStemUp ? of(e1).stroke - 2 : of(e1).stroke + 2;
    for (int xx = stemX(e1) + 1; xx < stemX(e2); ++xx) EXPECT_TRUE(isDark(at(image, xx, beamY))) << xx;
    // The sixteenths have a second beam across the group.
    const int s = of(s1).stroke;
    const int second = of(s1).direction == KxContainerEngraving::kStemUp ? s - 8 : s + 8;
    for (int xx = stemX(s1) + 1; xx < stemX(s4); ++xx) EXPECT_TRUE(isDark(at(image, xx, second))) << xx;
    // The quarter's stem, no flag on beamed notes, a flag-free quarter.
    EXPECT_TRUE(isDark(at(image, stemX(q), (int(y(q)) + of(q).stroke) / 2)));
    // Sharp before F#, flat before Eb.
    EXPECT_GT(inkIn(image, x(1, 2, 0) - 2, int(y(s1)) - 6, 7, 16), 10);
    EXPECT_GT(inkIn(image, x(1, 1, 480) - 2, int(y(e2)) - 6, 6, 14), 10);
    // The ledger lines of A3 (40) and C6 (88, 96) span the head.
    for (int ly : {40}) EXPECT_TRUE(isDark(at(image, x(3, 0, 0) + 4, ly)));
    for (int ly : {88, 96}) EXPECT_TRUE(isDark(at(image, x(3, 1, 0) + 4, ly)));
    // The triplet's "3" and its bracket.
    const auto& t = of(triplet[0]);
    ASSERT_GT(t.direction, 0);
    EXPECT_GT(inkIn(image, stemX(triplet[0]), t.direction == 1 ? t.stroke : t.stroke - 14, stemX(triplet[2]) - stemX(triplet[0]), 14), 20);
    // Marks: staccato and tenuto at the note's articulation height, marcato.
    EXPECT_GT(inkIn(image, x(3, 0, 0) + 6, of(low).accentY - 4, 12, 20), 3);
    EXPECT_GT(inkIn(image, x(3, 1, 0) + 6, of(high).accentY - 4, 12, 20), 3);
    // The quarter rest in the gap at bar 1, beat 3 (quarter form at ml - 16).
    EXPECT_GT(inkOffStaff(image, x(1, 3, 0) + 8, 48, 12, 30), 20);
    // Bar 2's gap on beat 3 likewise, bar 3's on beat 3.
    EXPECT_GT(inkOffStaff(image, x(2, 3, 0) + 8, 48, 12, 30), 20);
    EXPECT_GT(inkOffStaff(image, x(3, 3, 0) + 8, 48, 12, 30), 20);
    // The empty bar: a whole rest hanging from the fourth line, 4 px thick.
    for (int yy = 68; yy < 72; ++yy) EXPECT_TRUE(isDark(at(image, x(4, 0, 0) + 12, yy))) << yy;
}

TEST_F(ScoreRow, SixEightGroupsByThreeEighthsAndFillsWithEighthRests) {
    show(6, 8);
    auto a = note("C ", 5, 1, 0, 0, 480);
    note("D ", 5, 1, 1, 0, 480);
    auto c3 = note("E ", 5, 1, 2, 0, 480);
    auto dq = note("G ", 4, 1, 3, 0, 1440);
    dq->setAccent(1);
    note("A ", 4, 2, 0, 0, 960);
    note("B ", 4, 2, 2, 0, 480);
    const QImage image = engraveAndRender("score_6-8");
    ASSERT_EQ(of(a).balken, KxContainerEngraving::kBeamStart);
    ASSERT_EQ(of(c3).balken, KxContainerEngraving::kBeamEnd);
    const int beamY = of(a).direction == KxContainerEngraving::kStemUp ? of(a).stroke - 2 : of(a).stroke + 2;
    for (int xx = stemX(a) + 1; xx < stemX(c3); ++xx) EXPECT_TRUE(isDark(at(image, xx, beamY))) << xx;
    EXPECT_TRUE(isDark(at(image, x(1, 3, 0) + 10, int(y(dq)))));
    // Bar 2 beats 3 to 5: three eighth rests, one per beat; bars 3 and 4: whole rests.
    for (int beat = 3; beat < 6; ++beat) EXPECT_GT(inkOffStaff(image, x(2, beat, 0) + 8, 50, 10, 24), 10) << beat;
    EXPECT_TRUE(isDark(at(image, x(3, 0, 0) + 12, 70)));
}

// The rests that fill gaps, by time signature and gap.
TEST_F(ScoreRow, GapsFillWithTheRestsOfTheirPlace) {
    // A single quarter on beat 2 of 4/4: a half rest from the bar start, a
    // quarter rest on beat 3.
    show(4, 4);
    note("C ", 5, 1, 2, 0, 960);
    QImage image = engraveAndRender("score_rests_4-4");
    for (int yy = 64; yy < 68; ++yy) EXPECT_TRUE(isDark(at(image, x(1, 0, 0) + 12, yy))) << yy;
    EXPECT_TRUE(isWhite(at(image, x(1, 0, 0) + 12, 70)));
    EXPECT_GT(inkOffStaff(image, x(1, 3, 0) + 8, 48, 12, 30), 20);
    EXPECT_EQ(inkOffStaff(image, x(1, 1, 0) + 8, 40, 40, 50), 0);  // nothing more under the half rest

    // An empty bar of 3/8 has no rest that fills it: nothing is drawn.
    show(3, 8);
    image = engraveAndRender("score_rests_3-8");
    EXPECT_EQ(inkOffStaff(image, x(1, 0, 0) + 4, 30, x(2, 0, 0) - x(1, 0, 0) - 8, 70), 0);

    // An empty bar of 1/4: one quarter rest in quarter form.
    show(1, 4);
    image = engraveAndRender("score_rests_1-4");
    EXPECT_GT(inkOffStaff(image, x(1, 0, 0) + 8, 48, 12, 30), 20);

    // A grand staff: a whole rest on each staff of an empty bar.
    show(4, 4, KxTrackGeometry::kGrandStaff);
    image = engraveAndRender("score_rests_grand");
    EXPECT_TRUE(isDark(at(image, x(1, 0, 0) + 12, 70)));
    EXPECT_TRUE(isDark(at(image, x(1, 0, 0) + 12, 142)));
}

TEST_F(ScoreRow, DrawRestTableCases) {
    struct Case {
        int numerator, denominator, length, startBeat;
        int images;  // rest glyph boxes with ink, counted per sixteenth slot
    };
    // 200 ticks: one sixteenth rest; 300 ticks: one, the 60 left dropped.
    show(4, 4);
    for (int length : {200, 300}) {
        QImage image(row->width(), row->QWidget::height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter qp(&image);
        YUpPainter up(qp, image.height());
        KxScoreDrawing::drawRest(up, *row, length, sentence->convertFrombar(1, 1, 0), true);
        qp.end();
        EXPECT_GT(inkIn(image, x(1, 1, 0) + 8, 40, 12, 40), 10) << length;
        EXPECT_EQ(inkIn(image, x(1, 1, 240) + 8, 0, 60, 144), 0) << length;
    }
    // Nothing for a length of 0 or less.
    QImage image(row->width(), row->QWidget::height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter qp(&image);
        YUpPainter up(qp, image.height());
        KxScoreDrawing::drawRest(up, *row, 0, 0, true);
        KxScoreDrawing::drawRest(up, *row, -480, 0, true);
    }
    EXPECT_EQ(inkIn(image, 0, 0, image.width(), image.height()), 0);
}

// The chord-note row without pattern display: each chord as a whole-note
// chord under its roman name, signs from the key only.
TEST_F(ScoreRow, ChordNoteRowShowsTheChordsAsWholeNotes) {
    show(4, 4, KxTrackGeometry::kGrandStaff, 4, 1);
    sentence->makeChordTrack({" 0-I", " 0-II", " 0-V", ""});
    const QImage image = engraveAndRender("score_chords");
    const int h = image.height();
    for (int bar = 1; bar <= 3; ++bar) {
        SCOPED_TRACE(bar);
        const auto* cc = static_cast<const KxChordContainer*>(sentence->chords->contents()[bar - 1].get());
        const vd::Rect r = row->convertFrombar(bar, 0, 0, 3840);
        const int x0 = int(r.x + r.width / 2);
        EXPECT_GT(inkIn(image, x0, h - 16, 40, 14), 10);  // the name
        std::vector<std::shared_ptr<KxNote>> voicing;
        cc->chord()->componentKxNotes(voicing);
        ASSERT_FALSE(voicing.empty());
        // The lowest head stands at its height (never moved aside).
        const double y0 = row->convertHeightFromNote(voicing.front(), bar).height;
        EXPECT_GT(inkIn(image, x0, int(y0) - 4, 12, 9), 12) << y0;
        // II in C is D major: its F# gets a sharp, drawn 9 px before the head.
        bool sharp = false;
        for (const auto& n : voicing) sharp = sharp || n->noteName() == "F#";
        if (sharp) {
            int ink = 0;
            for (const auto& n : voicing)
                if (n->noteName() == "F#")
                    ink += inkIn(image, x0 - 9, int(row->convertHeightFromNote(n, bar).height) - 8, 7, 20);
            EXPECT_GT(ink, 10);
        }
    }
    // A chord container without a chord draws nothing between the staves.
    const vd::Rect r4 = row->convertFrombar(4, 0, 0, 3840);
    EXPECT_EQ(inkIn(image, int(r4.x) + 4, 88, int(r4.width) - 8, 24), 0);
    EXPECT_EQ(inkIn(image, int(r4.x) + 4, h - 20, int(r4.width) - 8, 20), 0);
}

// Pattern display: each pattern shows the chord notes of its half as heads
// on one stem, with a marcato from a velocity coefficient of 70.
TEST_F(ScoreRow, PatternDisplayDrawsTheHeadsOfEachPattern) {
    show(4, 4, KxTrackGeometry::kGrandStaff, 4, 1);
    sentence->makeChordTrack({" 0-I", " 0-II", " 0-V", " 0-I"});
    track->setPatternDisplay(true);
    auto upper = add<KxPatternContainer>(KxContainer::kNote, "C ", 5, 1, 0, 0, 960, 75);
    auto lower = add<KxPatternContainer>(KxContainer::kNote, "C ", 2, 1, 1, 0, 960);
    auto eighth1 = add<KxPatternContainer>(KxContainer::kNote, "C ", 5, 2, 0, 0, 480);
    auto eighth2 = add<KxPatternContainer>(KxContainer::kNote, "C ", 5, 2, 0, 480, 480);
    const QImage image = engraveAndRender("score_patterns");
    for (const auto& p : {upper, lower, eighth1}) {
        const auto& e = engraving->of(p.get());
        ASSERT_FALSE(e.notes.empty());
        for (std::size_t i = 0; i < e.notes.size(); ++i) {
            const double hy = row->convertHeightFromNote(e.notes[i], p->bar()).height;
            const int hx = x(p->bar(), p->beat(), p->position()) + (i < e.shifts.size() && e.shifts[i] == 1 ? 18 : 10);
            EXPECT_TRUE(isDark(at(image, hx, int(hy)))) << i << " at " << hy;
        }
    }
    // The eighths' beam.
    const auto& e1 = engraving->of(eighth1.get());
    ASSERT_EQ(e1.balken, KxContainerEngraving::kBeamStart);
    const int sx1 = x(2, 0, 0) + (e1.direction == 1 ? 14 : 6), sx2 = x(2, 0, 480) + (e1.direction == 1 ? 14 : 6);
    const int beamY = e1.direction == 1 ? e1.stroke - 2 : e1.stroke + 2;
    for (int xx = sx1 + 1; xx < sx2; ++xx) EXPECT_TRUE(isDark(at(image, xx, beamY))) << xx;
    // The marcato of the pattern at 75, none at 80's threshold on the lower one... both above 69.
    const auto& u = engraving->of(upper.get());
    const int my = u.direction == 1 ? u.accentY - 8 : u.accentY + 8;
    EXPECT_GT(inkIn(image, x(1, 0, 0) + 8, my, 10, 14), 3);
}

// Single containers: what each draws beside its head.
TEST_F(ScoreRow, ContainerElementsByDurationVelocityAndKind) {
    show(4, 4);
    auto whole = note("G ", 4, 1, 0, 0, 3840);
    auto dottedHalf = note("G ", 4, 2, 0, 0, 2880);
    auto soft = note("G ", 4, 3, 0, 0, 960, 89);   // below the default of 90: no marcato
    auto loud = note("G ", 4, 3, 2, 0, 960, 90);   // at it: ">"
    auto restQ = add(KxContainer::kRest, "B ", 4, 4, 0, 0, 960);
    auto rest640 = add(KxContainer::kRest, "B ", 4, 4, 1, 0, 640);
    auto bend = note("G ", 4, 4, 2, 0, 960);
    bend->setPitchBendType(1);
    const QImage image = engraveAndRender("score_elements");

    // No stem on a whole note: nothing above or below its head; a stem on a dotted half.
    const int gy = int(y(whole));
    EXPECT_EQ(inkOffStaff(image, x(1, 0, 0) + 4, gy + 7, 14, 30), 0);
    EXPECT_EQ(inkOffStaff(image, x(1, 0, 0) + 4, gy - 36, 14, 30), 0);
    EXPECT_GT(of(dottedHalf).direction, 0);
    EXPECT_TRUE(isDark(at(image, stemX(dottedHalf), (gy + of(dottedHalf).stroke) / 2)));
    // Marcato at the preference's default: over the loud note, none over the soft one.
    auto marcatoInk = [&](const std::shared_ptr<KxNoteContainer>& c) {
        const auto& e = of(c);
        const int my = e.direction == KxContainerEngraving::kStemUp ? e.accentY - 8 : e.accentY + 8;
        return inkIn(image, x(c->bar(), c->beat(), 0) + 7, my, 10, 12);
    };
    EXPECT_EQ(marcatoInk(soft), 0);
    EXPECT_GT(marcatoInk(loud), 3);
    // Rest containers: a quarter 12 below the middle line (64), one of 640 ticks 16 below.
    const int top960 = [&] {
        for (int yy = 90; yy > 30; --yy)
            if (inkOffStaff(image, x(4, 0, 0) + 6, yy, 12, 1) > 0) return yy;
        return 0;
    }();
    const int top640 = [&] {
        for (int yy = 90; yy > 30; --yy)
            if (inkOffStaff(image, x(4, 1, 0) + 6, yy, 12, 1) > 0) return yy;
        return 0;
    }();
    EXPECT_NEAR(top960 - top640, 4, 1);  // staff-line rows are not counted
    // Pitch bend: "~" above the articulation height.
    EXPECT_GT(inkIn(image, x(4, 2, 0) + 7, of(bend).accentY - 6, 14, 16), 3);
}

// 3/2: a gap of a half note from beat 2 draws two quarter rests in quarter form.
TEST_F(ScoreRow, ThreeTwoHalfGapOnTheThirdHalfIsTwoQuarterRests) {
    show(3, 2);
    note("C ", 5, 1, 0, 0, 3840);
    const QImage image = engraveAndRender("score_rests_3-2");
    // Quarter-form rests at the third half and a quarter after it, nothing between.
    EXPECT_GT(inkOffStaff(image, x(1, 2, 0) + 8, 48, 10, 30), 20);
    EXPECT_GT(inkOffStaff(image, x(1, 2, 960) + 8, 48, 10, 30), 20);
    EXPECT_EQ(inkOffStaff(image, x(1, 2, 480) + 8, 40, 10, 50), 0);
}

// A repaint of a strip draws there what a full repaint draws, whichever bar
// the strip's edges fall in.
TEST_F(ScoreRow, AStripRepaintMatchesTheFullRepaint) {
    show(4, 4);
    note("C ", 5, 1, 3, 720, 240);
    note("F#", 4, 2, 0, 0, 240);
    note("G ", 4, 2, 0, 240, 720);
    engraveAndRender("score_strip");
    auto notesOnly = [&](const QRectF& dirty) {
        QImage image(row->width(), row->QWidget::height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter qp(&image);
        qp.setRenderHint(QPainter::Antialiasing);
        qp.setClipRect(QRectF(dirty.x(), 0, dirty.width(), image.height()));
        YUpPainter up(qp, image.height());
        KxScoreDrawing::drawNote(up, *row, *engraving, dirty, 90);
        return image;
    };
    const QImage full = notesOnly(QRectF(0, 0, row->width(), row->QWidget::height()));
    for (int x0 : {x(2, 0, 0) - 9, x(2, 0, 0) - 3, x(2, 0, 0) + 5}) {
        SCOPED_TRACE(x0);
        const QImage strip = notesOnly(QRectF(x0, 0, 12, row->QWidget::height()));
        EXPECT_GT(inkIn(full, x0, 0, 12, full.height()), 0);
        int differing = 0;
        for (int xx = x0; xx < x0 + 12; ++xx)
            for (int yy = 0; yy < full.height(); ++yy) differing += at(full, xx, yy) != at(strip, xx, yy);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace

namespace {

// The editor's engraving hook: a bare row gets its drawing and keeps one
// state however often it is engraved; its slurs reach the row's curves.
TEST_F(ScoreRow, EngravingARowAttachesItOnceAndHandsItsCurves) {
    show(4, 4);
    row->setNotePainter(nullptr);
    auto a = note("C ", 5, 1, 0, 0, 960);
    auto b = note("D ", 5, 1, 1, 0, 960);
    auto c = note("E ", 5, 1, 2, 0, 960);
    a->setSlur(1);
    b->setSlur(2);
    c->setSlur(3);
    row->resetContainersBounds();
    KxScoreDrawing::engraveRow(*row, true);
    ASSERT_TRUE(row->hasNotePainter());
    EXPECT_EQ(row->slurInfos().size(), 1u);
    const QImage first = renderOf(*row);
    EXPECT_TRUE(isDark(at(first, x(1, 0, 0) + 10, int(y(a)))));
    KxScoreDrawing::engraveRow(*row, false);
    EXPECT_EQ(row->slurInfos().size(), 1u);
    EXPECT_EQ(renderOf(*row), first);
}

}  // namespace

// A chord change on a chord-note row redoes the heads of its bar and the
// next only, in the state the row draws from.
TEST_F(ScoreRow, AChordChangeRedoesTheHeadsOfItsBarAndTheNext) {
    show(4, 4, KxTrackGeometry::kGrandStaff, 4, 1);
    sentence->makeChordTrack({" 0-I", " 0-I", " 0-I", " 0-I"});
    track->setPatternDisplay(true);
    std::vector<std::shared_ptr<KxPatternContainer>> bars;
    for (int bar = 1; bar <= 4; ++bar) bars.push_back(add<KxPatternContainer>(KxContainer::kNote, "C ", 5, bar, 0, 0, 960));
    row->resetContainersBounds();
    KxEngraver(*row, *engraving).engraveAll();
    auto heads = [&](int bar) {
        std::vector<int> out;
        for (const auto& n : engraving->of(bars[std::size_t(bar - 1)].get()).notes) out.push_back(n->realNoteNumber());
        return out;
    };
    const auto tonic = heads(1);
    ASSERT_FALSE(tonic.empty());
    for (int bar = 2; bar <= 4; ++bar)
        static_cast<KxChordContainer&>(*sentence->chords->contents()[std::size_t(bar - 1)])
            .setChord(std::make_shared<KxChord>(" 0-V", "C "));
    KxScoreDrawing::chordChangedRow(*row, 2, true);
    EXPECT_EQ(heads(1), tonic);
    EXPECT_NE(heads(2), tonic);
    EXPECT_EQ(heads(3), heads(2));
    EXPECT_EQ(heads(4), tonic) << "two bars on is left alone";
}
