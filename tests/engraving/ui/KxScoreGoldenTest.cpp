// Whole score rows as a musician reads them, kept as golden images: a
// lead-sheet melody in B-flat major, a 6/8 row, a chord-note row in pattern
// display and the chord track as whole-note chords. A render is compared with
// its golden image under a small tolerance (antialiasing differs a little
// between machines); a few pixel probes per image name what broke.
//
// VERDANTO_UPDATE_GOLDEN=1 rewrites the golden images (the test then skips);
// a missing golden image is written and the test fails, asking for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegion>
#include <cstdlib>

#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxPatternContainer.h"
#include "tests/engraving/ui/ScoreRowFixture.h"
#include "tests/views/qt/ViewsTestSupport.h"
#include "views/KxChordNoteView.h"
#include "views/KxNoteTrackView.h"

using namespace modeltest;
using namespace viewstest;
using namespace scoretest;

namespace {

constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.005;

// Compares a render with its golden image; writes the golden image when it
// is missing or an update is asked for.
void expectMatchesGolden(const QImage& render, const QString& name) {
    const QString path = QStringLiteral(VD_GOLDEN_DIR "/") + name + QStringLiteral(".png");
    const char* update = std::getenv("VERDANTO_UPDATE_GOLDEN");
    const bool updating = update && QByteArray(update) == "1";
    if (updating || !QFileInfo::exists(path)) {
        QDir().mkpath(QStringLiteral(VD_GOLDEN_DIR));
        ASSERT_TRUE(render.save(path)) << "cannot write " << path.toStdString();
        if (updating) GTEST_SKIP() << "golden image rewritten: " << path.toStdString();
        FAIL() << "golden image was missing and has been written: " << path.toStdString()
               << " (look at it, commit it, run again)";
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QImage image = render.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), golden.size()) << name.toStdString() << ": the render's size changed";
    QImage diff(image.size(), QImage::Format_ARGB32);
    diff.fill(Qt::white);
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = golden.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (d > kChannelTolerance) {
                ++differing;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    const int allowed = int(kDifferingShare * image.width() * image.height());
    if (differing > allowed) save(diff, name + QStringLiteral("_diff"));
    EXPECT_LE(differing, allowed) << name.toStdString() << ": " << differing
                                  << " pixels differ from the golden image (the differing pixels are in "
                                  << VD_RENDER_DIR << "/" << name.toStdString() << "_diff.png)";
}

class GoldenScore : public ScoreRow {
protected:
    void show(int numerator, int denominator, const std::string& key, int bars, int staffType, int viewType = 0) {
        ScoreRow::show(numerator, denominator, staffType, bars, viewType);
        sentence->key = key;
    }
    // Notes (or patterns) of kind note.
    template <class C = KxNoteContainer>
    std::shared_ptr<C> add(const std::string& name, int oct, int bar, int beat, int pos, int duration,
                           int vcoeff = 80) {
        return ScoreRow::add<C>(KxContainer::kNote, name, oct, bar, beat, pos, duration, vcoeff);
    }

    // The editor's engraving (curves handed to the row), then the row's paint.
    QImage engraveAndRender(const QString& name) {
        row->resetContainersBounds();
        KxScoreDrawing::engraveRow(*row, true);
        QImage image = renderOf(*row);
        save(image, name);
        return image;
    }

    int headY(const std::shared_ptr<KxNoteContainer>& c) const {
        return int(row->convertHeightFromNote(c->note(), c->bar()).height);
    }
    // The y-up row of the first beam, just inside it from the stem end.
    int beamY(const std::shared_ptr<KxNoteContainer>& c) const {
        return of(c).direction == KxContainerEngraving::kStemUp ? of(c).stroke - 2 : of(c).stroke + 2;
    }
    bool headDrawn(const QImage& image, const std::shared_ptr<KxNoteContainer>& c) const {
        return isDark(at(image, x(c->bar(), c->beat(), c->position()) + 10, headY(c)));
    }
};

// Four bars of a melody in B-flat major, 4/4.
TEST_F(GoldenScore, LeadSheetMelodyInBFlatMajor) {
    show(4, 4, "Bb", 4, KxTrackGeometry::kTrebleStaff);
    // Bar 1: a dotted quarter and an eighth, two beamed eighths (Eb in the
    // key, no sign), four beamed sixteenths.
    auto dottedQ = add("F ", 5, 1, 0, 0, 1440);
    add("D ", 5, 1, 1, 480, 480);
    auto e1 = add("Eb", 5, 1, 2, 0, 480);
    auto e2 = add("C ", 5, 1, 2, 480, 480);
    auto s1 = add("Bb", 4, 1, 3, 0, 240);
    add("C ", 5, 1, 3, 240, 240);
    add("D ", 5, 1, 3, 480, 240);
    auto s4 = add("Eb", 5, 1, 3, 720, 240);
    // Bar 2: a triplet of eighths with an E natural, a quarter, a rest to
    // fill on beat 3, a quarter tied over the bar line.
    std::vector<std::shared_ptr<KxNoteContainer>> triplet;
    const char* tripletNames[] = {"D ", "Eb", "E "};
    for (int i = 0; i < 3; ++i) {
        triplet.push_back(add(tripletNames[i], 5, 2, 0, 320 * i, 320));
        triplet.back()->setTriplet(i + 1);
    }
    add("F ", 5, 2, 1, 0, 960);
    auto tieStart = add("Bb", 4, 2, 3, 0, 960);
    tieStart->setTie(1);
    // Bar 3: the tied half, a sharp and its resolution, a rest on beat 4.
    auto tieEnd = add("Bb", 4, 3, 0, 0, 1920);
    tieEnd->setTie(3);
    auto sharp = add("C#", 5, 3, 2, 0, 480);
    add("D ", 5, 3, 2, 480, 480);
    // Bar 4: a dotted eighth and a sixteenth, an A flat, a half rest to fill.
    auto dottedE = add("Bb", 4, 4, 0, 0, 720);
    auto sixteenth = add("C ", 5, 4, 0, 720, 240);
    auto flat = add("Ab", 4, 4, 1, 0, 960);

    const QImage image = engraveAndRender("golden_leadsheet_bb");

    // Heads stand on their notes.
    for (const auto& c : {dottedQ, e1, s1, triplet[2], tieEnd, sharp, dottedE, flat})
        EXPECT_TRUE(headDrawn(image, c)) << c->bar() << ":" << c->beat() << ":" << c->position();
    // The eighths' and the sixteenths' beams; the second beam of the sixteenths.
    ASSERT_EQ(of(e1).balken, KxContainerEngraving::kBeamStart);
    for (int xx = stemX(e1) + 1; xx < stemX(e2); ++xx) EXPECT_TRUE(isDark(at(image, xx, beamY(e1)))) << xx;
    const int second = of(s1).direction == KxContainerEngraving::kStemUp ? of(s1).stroke - 8 : of(s1).stroke + 8;
    for (int xx = stemX(s1) + 1; xx < stemX(s4); ++xx) EXPECT_TRUE(isDark(at(image, xx, second))) << xx;
    // The dotted eighth and the sixteenth share a beam.
    EXPECT_EQ(of(dottedE).balken, KxContainerEngraving::kBeamStart);
    EXPECT_EQ(of(sixteenth).balken, KxContainerEngraving::kBeamEnd);
    // The tie runs from bar 2 into bar 3.
    ASSERT_EQ(row->tieInfos().size(), 1u);
    // Signs: a natural before E, a sharp before C#, a flat before Ab; none before Eb.
    EXPECT_GT(inkIn(image, x(2, 0, 640) - 2, headY(triplet[2]) - 8, 7, 16), 10);
    EXPECT_GT(inkIn(image, x(3, 2, 0) - 2, headY(sharp) - 8, 7, 16), 10);
    EXPECT_GT(inkIn(image, x(4, 1, 0) - 2, headY(flat) - 6, 7, 14), 10);
    EXPECT_EQ(inkOffStaff(image, x(1, 2, 0) - 2, headY(e1) - 6, 6, 14), 0);
    // Filled rests: a quarter on bar 2's beat 3, a quarter on bar 3's beat 4,
    // a half from bar 4's beat 3 (on the middle line, 4 px thick).
    EXPECT_GT(inkOffStaff(image, x(2, 2, 0) + 8, 48, 12, 30), 20);
    EXPECT_GT(inkOffStaff(image, x(3, 3, 0) + 8, 48, 12, 30), 20);
    for (int yy = 65; yy < 68; ++yy) EXPECT_TRUE(isDark(at(image, x(4, 2, 0) + 12, yy))) << yy;

    expectMatchesGolden(image, QStringLiteral("leadsheet_bb_4-4"));
}

// Two bars of 6/8: eighths beamed by three, a dotted quarter, and a dotted
// quarter's worth of eighth rests.
TEST_F(GoldenScore, SixEightBar) {
    show(6, 8, "C ", 2, KxTrackGeometry::kTrebleStaff);
    auto a = add("C ", 5, 1, 0, 0, 480);
    add("D ", 5, 1, 1, 0, 480);
    auto c = add("E ", 5, 1, 2, 0, 480);
    auto dq = add("G ", 4, 1, 3, 0, 1440);
    add("A ", 4, 2, 0, 0, 960);
    add("B ", 4, 2, 2, 0, 480);
    const QImage image = engraveAndRender("golden_6-8");

    ASSERT_EQ(of(a).balken, KxContainerEngraving::kBeamStart);
    ASSERT_EQ(of(c).balken, KxContainerEngraving::kBeamEnd);
    for (int xx = stemX(a) + 1; xx < stemX(c); ++xx) EXPECT_TRUE(isDark(at(image, xx, beamY(a)))) << xx;
    EXPECT_TRUE(headDrawn(image, dq));
    for (int beat = 3; beat < 6; ++beat) EXPECT_GT(inkOffStaff(image, x(2, beat, 0) + 8, 50, 10, 24), 10) << beat;

    expectMatchesGolden(image, QStringLiteral("six_eight"));
}

// The chord-note row in pattern display under I-vi-IV-V in C: quarters on
// the upper staff, halves on the lower, each sounding the chord in force.
TEST_F(GoldenScore, PatternsUnderAOneSixFourFiveProgression) {
    show(4, 4, "C ", 4, KxTrackGeometry::kGrandStaff, 1);
    sentence->makeChordTrack({" 0-I", " 0-VIm", " 0-IV", " 0-V"});
    track->setPatternDisplay(true);
    std::vector<std::shared_ptr<KxPatternContainer>> upper, lower;
    for (int bar = 1; bar <= 4; ++bar) {
        for (int beat = 0; beat < 4; ++beat)
            upper.push_back(add<KxPatternContainer>("C ", 5, bar, beat, 0, 960, beat == 0 ? 100 : 64));
        for (int beat : {0, 2}) lower.push_back(add<KxPatternContainer>("C ", 2, bar, beat, 0, 1920));
    }
    const QImage image = engraveAndRender("golden_patterns_1-6-4-5");

    // Every pattern's heads stand on the chord's notes; the bars differ.
    std::vector<std::vector<int>> sounding;
    for (const auto& p : upper) {
        const auto& e = engraving->of(p.get());
        ASSERT_FALSE(e.notes.empty());
        if (p->beat() == 0) {
            sounding.emplace_back();
            for (const auto& n : e.notes) sounding.back().push_back(n->realNoteNumber() % 12);
        }
        for (std::size_t i = 0; i < e.notes.size(); ++i) {
            const int hy = int(row->convertHeightFromNote(e.notes[i], p->bar()).height);
            const int hx = x(p->bar(), p->beat(), 0) + (i < e.shifts.size() && e.shifts[i] == 1 ? 18 : 10);
            EXPECT_TRUE(isDark(at(image, hx, hy))) << p->bar() << ":" << p->beat() << " head " << i;
        }
    }
    ASSERT_EQ(sounding.size(), 4u);
    // A minor sounds A (9), F major F (5), G major B (11).
    EXPECT_NE(std::find(sounding[1].begin(), sounding[1].end(), 9), sounding[1].end());
    EXPECT_NE(std::find(sounding[2].begin(), sounding[2].end(), 5), sounding[2].end());
    EXPECT_NE(std::find(sounding[3].begin(), sounding[3].end(), 11), sounding[3].end());
    // The lower staff's halves have heads too.
    for (const auto& p : lower) EXPECT_FALSE(engraving->of(p.get()).notes.empty());

    expectMatchesGolden(image, QStringLiteral("patterns_1-6-4-5"));
}

// The chord track as whole-note chords with roman names, I-vi-IV-V in C.
TEST_F(GoldenScore, ChordTrackAsWholeNoteChords) {
    show(4, 4, "C ", 4, KxTrackGeometry::kGrandStaff, 1);
    sentence->makeChordTrack({" 0-I", " 0-VIm", " 0-IV", " 0-V"});
    const QImage image = engraveAndRender("golden_chords_1-6-4-5");
    const int h = image.height();
    for (int bar = 1; bar <= 4; ++bar) {
        SCOPED_TRACE(bar);
        const auto* cc = static_cast<const KxChordContainer*>(sentence->chords->contents()[bar - 1].get());
        const vd::Rect r = row->convertFrombar(bar, 0, 0, 3840);
        const int x0 = int(r.x + r.width / 2);
        EXPECT_GT(inkIn(image, x0, h - 16, 40, 14), 10);  // the roman name
        std::vector<std::shared_ptr<KxNote>> voicing;
        cc->chord()->componentKxNotes(voicing);
        ASSERT_FALSE(voicing.empty());
        const int y0 = int(row->convertHeightFromNote(voicing.front(), bar).height);
        EXPECT_GT(inkIn(image, x0, y0 - 4, 12, 9), 12) << y0;
    }
    expectMatchesGolden(image, QStringLiteral("chords_1-6-4-5"));
}

// A row is repainted in pieces as it scrolls and as marks change; each piece
// draws only what meets it. Painted in narrow strips at odd places, a grand
// staff of slurred and tied sixteenths, a second voice and beamed eighths
// shows, pixel for pixel, what one paint of the whole row shows.
TEST_F(GoldenScore, ARowPaintedInStripsShowsWhatOneWholePaintShows) {
    show(4, 4, "Eb", 4, KxTrackGeometry::kGrandStaff);
    static const char* upper[] = {"C ", "D ", "E ", "F#", "G ", "Ab", "B ", "Db"};
    for (int bar = 1; bar <= 4; ++bar) {
        for (int step = 0; step < 16; ++step) {
            auto c = add(step == 15 || (step == 0 && bar > 1) ? "Db" : upper[(bar + step) % 8], 5, bar, step / 4,
                         (step % 4) * 240, 240);
            c->setSlur(step % 4 == 0 ? 1 : step % 4 == 3 ? 3 : 0);
            c->setTie(step == 15 && bar < 4 ? 1 : step == 0 && bar > 1 ? 3 : 0);
        }
        for (int beat = 0; beat < 4; ++beat) add(upper[(bar + beat) % 8], 4, bar, beat, 0, 960)->setPart(1);
        for (int step = 0; step < 8; ++step) add(upper[(bar + 3 * step) % 8], 3, bar, step / 2, (step % 2) * 480, 480);
    }
    const QImage whole = engraveAndRender("strips_whole");
    ASSERT_FALSE(row->slurInfos().empty());
    ASSERT_FALSE(row->tieInfos().empty());

    QImage strips(whole.size(), whole.format());
    strips.fill(Qt::red);
    {
        QPainter painter(&strips);
        for (int x = 0; x < strips.width(); x += 37) {
            const QRect strip(x, 0, std::min(37, strips.width() - x), strips.height());
            row->QWidget::render(&painter, strip.topLeft(), QRegion(strip));
        }
    }
    save(strips, QStringLiteral("strips_pieces"));
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if (whole.pixel(x, y) != strips.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

}  // namespace
