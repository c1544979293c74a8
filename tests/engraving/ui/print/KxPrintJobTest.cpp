#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>

#include "drawing/YUpPainter.h"
#include "engraving/KxEngraver.h"
#include "engraving/KxPrintGeometry.h"
#include "engraving/KxPrintLayout.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "engraving/ui/print/KxPrintChordNameView.h"
#include "engraving/ui/print/KxPrintClefView.h"
#include "engraving/ui/print/KxPrintJob.h"
#include "engraving/ui/print/KxPrintNoteTrackView.h"
#include "engraving/ui/print/KxPrintView.h"
#include "model/KxNoteContainer.h"
#include "model/KxPrintInfo.h"
#include "tests/views/qt/ViewsTestSupport.h"
#include "theory/KxNote.h"
#include "theory/KxPercussionInfo.h"

using namespace modeltest;
using namespace viewstest;

namespace {

constexpr double kHeader = 160;

// The poppler tools that read what we print, when they are installed.
QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf) {
    const QString info = run(tool("pdfinfo"), {pdf});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

QString pdfText(const QString& pdf) { return run(tool("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

// The pages as PNG images, kept in the render folder to be looked at.
std::vector<QImage> pdfImages(const QString& pdf, const QString& name, int dpi = 100) {
    QDir().mkpath(QStringLiteral(VD_RENDER_DIR));
    const QString prefix = QStringLiteral(VD_RENDER_DIR "/") + name;
    run(tool("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), pdf, prefix});
    std::vector<QImage> pages;
    for (int p = 1; p < 100; ++p) {
        QImage image;
        // pdftoppm pads the page number to the width of the last one.
        for (int width = 1; width <= 3 && image.isNull(); ++width)
            image.load(QStringLiteral("%1-%2.png").arg(prefix).arg(p, width, 10, QLatin1Char('0')));
        if (image.isNull()) break;
        pages.push_back(image);
    }
    return pages;
}

bool toolsPresent() { return !tool("pdfinfo").isEmpty() && !tool("pdftotext").isEmpty() && !tool("pdftoppm").isEmpty(); }

// A song shown by a fake editor: tracks with notes and a chord per bar.
class PrintSong : public ::testing::Test {
protected:
    void make(int bars, int numerator = 4, int denominator = 4) {
        sentence = std::make_unique<FakeSentence>(false, numerator, denominator, bars);
        editor.shown = sentence.get();
        static const char* chords[] = {" 0-I", " 0-VIm", " 0-IV", " 0-V7", " 0-IIm7", " 0-V", " 0-IIIm", " 0-VI7"};
        std::vector<std::string> perBar;
        for (int b = 0; b < bars; ++b) perBar.push_back(chords[b % 8]);
        sentence->makeChordTrack(perBar);
    }
    std::shared_ptr<KxTrack> addTrack(int viewType, int staffType, const std::string& title) {
        auto t = sentence->addTrack(viewType);
        t->setStaffType(staffType, false);
        t->setTitle(title);
        return t;
    }
    void melody(KxTrack& track, int oct = 5) {
        static const char* names[] = {"E ", "G ", "A ", "C ", "D ", "F#", "B ", "Bb"};
        const int n = sentence->numeratorOfTimeSig();
        for (int bar = 1; bar <= sentence->noOfBars(); ++bar) {
            for (int beat = 0; beat < std::min(n, 4); ++beat) {
                const int d = beat == 3 ? 480 : 960;
                note(track, names[(bar + beat) % 8], oct, bar, beat, 0, d, 60 + 5 * beat);
                if (d == 480) note(track, names[(bar + 2) % 8], oct, bar, beat, 480, 480);
            }
        }
    }
    std::shared_ptr<KxNoteContainer> note(KxTrack& track, const std::string& name, int oct, int bar, int beat, int pos,
                                          int duration, int vcoeff = 80) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setKind(KxContainer::kNote);
        c->setVcoeff(vcoeff);
        c->setTrack(&track);
        c->setBar_noUndo(bar, beat, pos, duration);
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
        track.addContents(c);
        return c;
    }
    // Prints into a PDF file of the temporary folder.
    KxPrintJob::Result printPdf(KxPrintInfo& info, const QString& name) {
        pdf = dir.filePath(name + QStringLiteral(".pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return KxPrintJob::print(printer, &editor, "Song", kHeader, info);
    }

    std::unique_ptr<FakeSentence> sentence;
    FakeSentenceEditor editor;
    QTemporaryDir dir;
    QString pdf;
};

// Paper on which the staves get 1000 layout units beside the header.
KxPrintInfo paperForAvail1000() {
    KxPrintInfo info;
    info.setPaperSize({(1000 + 20 + kHeader) / 2 + 72, 842});
    for (auto set : {&KxPrintInfo::setLeftMargin, &KxPrintInfo::setRightMargin, &KxPrintInfo::setTopMargin,
                     &KxPrintInfo::setBottomMargin})
        (info.*set)(36);
    return info;
}

// The staff rows of a run's pages.
std::vector<KxPrintTrackView*> staves(const KxPrintPageView& page) {
    std::vector<KxPrintTrackView*> out;
    for (std::size_t i = 0; i < page.rowCount(); ++i)
        if (auto* s = qobject_cast<KxPrintTrackView*>(page.rowAt(i)); s && !qobject_cast<KxPrintChordNameView*>(s))
            out.push_back(s);
    return out;
}

int darkIn(const QImage& image, QRect box) {
    int dark = 0;
    box = box.intersected(image.rect());
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    return dark;
}

// Where a point of a row (y-up, in layout units) lands on a printed page of
// that many dots per inch, the imageable area's corner at `margin` points.
QPoint pagePixel(const KxPrintView& view, const QWidget* row, vd::Point p, vd::Point margin, int dpi) {
    const KxPrintPageView& page = *view.pageViews()[0];
    for (std::size_t i = 0; i < page.rowCount(); ++i) {
        if (page.rowAt(i) != row) continue;
        const vd::Rect f = page.frameAt(i);
        const double x = margin.x + 0.5 * (f.x + p.x);
        const double y = margin.y + 0.5 * (page.layoutSize().height - f.y - p.y);
        return QPoint(int(std::lround(x * dpi / 72)), int(std::lround(y * dpi / 72)));
    }
    ADD_FAILURE() << "the row is not on the first page";
    return {};
}

// The pixel rows of a box that hold ink: a stem inks every one of them, a
// staff line crossing the box only one or two.
int inkedLines(const QImage& image, QRect box) {
    int lines = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        if (darkIn(image, QRect(box.left(), y, box.width(), 1)) > 0) ++lines;
    return lines;
}

TEST_F(PrintSong, ExpertAndDrumStavesPrintHeadsAndStemsInNotation) {
    make(2);
    auto expert = addTrack(2, KxTrackGeometry::kTrebleStaff, "Sax");
    // A4 in a space below the middle line (stem up), C5 in the space above
    // it (stem down), two beamed eighths on beat 3.
    note(*expert, "A ", 4, 1, 0, 0, 960);
    note(*expert, "C ", 5, 1, 1, 0, 960);
    note(*expert, "A ", 4, 1, 2, 0, 480);
    note(*expert, "A ", 4, 1, 2, 480, 480);
    note(*expert, "C#", 5, 1, 3, 0, 960);
    auto drums = addTrack(3, KxTrackGeometry::kTrebleStaff, "Drums");
    KxTrack::DrumMap map;
    for (int n : {35, 36, 38, 42}) map.push_back(std::make_shared<KxPercussionInfo>(n, "Drum"));
    drums->setDrumsetMap(map);
    for (int beat = 0; beat < 4; ++beat) {
        auto hit = note(*drums, "C ", 3, 1, beat, 0, 960);
        hit->setNote_noUndo(std::make_shared<KxNote>(38, 100, KxNote::kChordVoice));  // the third lane
    }
    // A closed hi-hat is F#2: its head takes a lane, never a sharp. Bar 2 of
    // the drums stays empty for its filler rest.
    auto hiHat = note(*drums, "C ", 3, 1, 1, 0, 960);
    hiHat->setNote_noUndo(std::make_shared<KxNote>(42, 100, KxNote::kChordVoice));
    KxPrintInfo info = paperForAvail1000();
    KxPrintView view(KxPrintJob::imageableSize(info), kHeader);
    view.setSentenceEditor(&editor);
    int first = 0, count = 0;
    view.knowsPageRange(first, count);
    ASSERT_EQ(count, 1);
    const auto rows = staves(*view.pageViews()[0]);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1]->rowClass(), KxTrackView::RowClass::Rhythm);

    const KxPrintJob::Result result = printPdf(info, QStringLiteral("expert-and-drums"));
    ASSERT_EQ(result.pages, 1);
    if (!toolsPresent()) GTEST_SKIP() << "poppler-utils are not installed";
    constexpr int dpi = 200;
    const auto images = pdfImages(pdf, QStringLiteral("print-expert-and-drums"), dpi);
    ASSERT_EQ(images.size(), 1u);
    const QImage& page = images[0];
    const vd::Point margin{info.leftMargin(), info.topMargin()};
    // A box of a row, from two of its corners in row units.
    auto box = [&](const KxPrintTrackView* row, double x0, double y0, double x1, double y1) {
        return QRect(pagePixel(view, row, {x0, y1}, margin, dpi), pagePixel(view, row, {x1, y0}, margin, dpi));
    };

    struct Probe {
        const char* what;
        int row, beat, position;
        double y;      // the head's height on the row
        int stem;      // 1 up, 2 down
    };
    const Probe probes[] = {{"A4 quarter", 0, 0, 0, 60, 1},   {"C5 quarter", 0, 1, 0, 68, 2},
                            {"first eighth", 0, 2, 0, 60, 1}, {"second eighth", 0, 2, 480, 60, 1},
                            {"C#5 quarter", 0, 3, 0, 68, 2},  {"drum on beat 1", 1, 0, 0, 50, 1},
                            {"drum on beat 3", 1, 2, 0, 50, 1}};
    for (const Probe& p : probes) {
        const KxPrintTrackView* row = rows[std::size_t(p.row)];
        const double x = row->convertXposFrombar(1, p.beat, p.position);
        EXPECT_GE(darkIn(page, box(row, x + 8, p.y - 2, x + 14, p.y + 2)), 8) << p.what << ": its head";
        const QRect stem = p.stem == 1 ? box(row, x + 13, p.y + 8, x + 15, p.y + 30)
                                       : box(row, x + 5, p.y - 30, x + 7, p.y - 8);
        EXPECT_GE(inkedLines(page, stem), stem.height() * 9 / 10) << p.what << ": its stem";
    }
    // The sharp before the C#5, and the beam over the eighths at the stems' end.
    const double sharpX = rows[0]->convertXposFrombar(1, 3, 0);
    EXPECT_GE(darkIn(page, box(rows[0], sharpX - 2, 64, sharpX + 4, 72)), 8) << "the sharp";
    const double e1 = rows[0]->convertXposFrombar(1, 2, 0), e2 = rows[0]->convertXposFrombar(1, 2, 480);
    EXPECT_GE(darkIn(page, box(rows[0], e1 + 16, 93, e2 + 12, 97)), 8) << "the beam";
    // Between the drum hits the lane stays clear.
    const double gap = rows[1]->convertXposFrombar(1, 0, 480);
    EXPECT_EQ(darkIn(page, box(rows[1], gap, 46, gap + 8, 54)), 0);
    // No sign before the hi-hat's head.
    const double hat = rows[1]->convertXposFrombar(1, 1, 0);
    EXPECT_EQ(darkIn(page, box(rows[1], hat - 4, 52, hat + 5, 72)), 0) << "a sign before the hi-hat";
    // The empty second bar's rest stands among the lanes, not under them.
    const double bar2 = rows[1]->convertXposFrombar(2, 0, 0), bar3 = rows[1]->convertXposFrombar(2, 3, 959);
    EXPECT_GE(darkIn(page, box(rows[1], bar2 + 2, 40, bar3, 210)), 8) << "the rest among the lanes";
    EXPECT_EQ(darkIn(page, box(rows[1], bar2 + 2, 2, bar3, 30)), 0) << "a rest below the lanes";
}

TEST_F(PrintSong, TenBarsOfOneTrackPrintRowsOfFourFourAndTwo) {
    make(10);
    auto track = addTrack(0, KxTrackGeometry::kTrebleStaff, "Lead");
    melody(*track);
    KxPrintInfo info = paperForAvail1000();

    KxPrintView view(KxPrintJob::imageableSize(info), kHeader);
    view.setSentenceEditor(&editor);
    int first = 0, count = 0;
    ASSERT_TRUE(view.knowsPageRange(first, count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(view.grid().beatLength, 62);
    const auto rows = staves(*view.pageViews()[0]);
    ASSERT_EQ(rows.size(), 3u);
    const int bars[] = {4, 4, 2}, tops[] = {1, 5, 9};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rows[r]->topBar(), tops[r]);
        EXPECT_EQ(rows[r]->width(), bars[r] * 248);
    }
    // The first header alone shows the time signature and the title.
    int headers = 0;
    for (std::size_t i = 0; i < view.pageViews()[0]->rowCount(); ++i)
        if (auto* h = qobject_cast<KxPrintClefView*>(view.pageViews()[0]->rowAt(i))) {
            EXPECT_EQ(h->needsTimeSig(), headers == 0);
            EXPECT_EQ(h->needsTitle(), headers == 0);
            ++headers;
        }
    EXPECT_EQ(headers, 3);

    const KxPrintJob::Result result = printPdf(info, QStringLiteral("ten-bars"));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.pages, 1);
    // The run centres the imageable area and keeps those margins.
    EXPECT_DOUBLE_EQ(info.leftMargin(), info.rightMargin());
    EXPECT_DOUBLE_EQ(info.topMargin(), 36);
    if (!toolsPresent()) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Song : Verse"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("page- 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lead")));
    for (const char* chord : {"Am", "G7", "Dm7"}) EXPECT_TRUE(text.contains(QLatin1String(chord))) << chord;
    const auto images = pdfImages(pdf, QStringLiteral("print-ten-bars"));
    ASSERT_EQ(images.size(), 1u);
    // Ink in the top rows (title, the three rows), white far below them.
    const QImage& page = images[0];
    EXPECT_GT(darkIn(page, QRect(0, 0, page.width(), page.height() / 2)), 2000);
    EXPECT_EQ(darkIn(page, QRect(0, page.height() * 3 / 4, page.width(), page.height() / 4 - 10)), 0);
}

// Every printed row ends with a bar line at its right edge, a system on
// each of its staves, drum staves included; the left edge of a staff in
// notation keeps none (the header's opening line stands there).
TEST_F(PrintSong, EveryRowAndSystemEndsWithABarLine) {
    struct Case {
        const char* name;
        bool system;
    };
    for (const Case c : {Case{"rows", false}, Case{"system", true}}) {
        SCOPED_TRACE(c.name);
        make(6);
        melody(*addTrack(0, KxTrackGeometry::kTrebleStaff, "Lead"));
        if (c.system) {
            melody(*addTrack(0, KxTrackGeometry::kGrandStaff, "Piano"), 4);
            auto drums = addTrack(3, KxTrackGeometry::kTrebleStaff, "Drums");
            for (int bar = 1; bar <= 6; ++bar)
                for (int beat = 0; beat < 4; ++beat) note(*drums, "C ", 3, bar, beat, 0, 480);
        }
        KxPrintInfo info = paperForAvail1000();
        KxPrintView view(KxPrintJob::imageableSize(info), kHeader);
        view.setSentenceEditor(&editor);
        int first = 0, count = 0;
        view.knowsPageRange(first, count);
        ASSERT_EQ(count, 1);
        const auto rows = staves(*view.pageViews()[0]);
        ASSERT_EQ(rows.size(), c.system ? 6u : 2u);  // 4 bars and 2 bars
        ASSERT_EQ(printPdf(info, QString::fromLatin1(c.name)).pages, 1);
        if (!toolsPresent()) GTEST_SKIP() << "poppler-utils are not installed";
        constexpr int dpi = 200;
        const auto images = pdfImages(pdf, QStringLiteral("print-closing-bar-lines-%1").arg(QLatin1String(c.name)), dpi);
        ASSERT_EQ(images.size(), 1u);
        const QImage& page = images[0];
        const vd::Point margin{info.leftMargin(), info.topMargin()};
        auto box = [&](const KxPrintTrackView* row, double x0, double y0, double x1, double y1) {
            return QRect(pagePixel(view, row, {x0, y1}, margin, dpi), pagePixel(view, row, {x1, y0}, margin, dpi));
        };
        for (const KxPrintTrackView* row : rows) {
            SCOPED_TRACE(row->instrument()->title());
            const double w = row->width();
            const bool drums = row->rowClass() == KxTrackView::RowClass::Rhythm;
            // Probes 4 high where only a bar line inks: the middle of the
            // staff's lowest space and of its highest one, or a lane above the
            // drum lanes' bottom and one below their top.
            using Geometry = KxTrackGeometry;
            const bool grand = row->instrument()->staffType() == Geometry::kGrandStaff;
            const auto& lower = Geometry::lowerStaffLines;
            const auto& upper = grand ? Geometry::upperStaffLines : Geometry::lowerStaffLines;
            const double lanesTop = Geometry::drumLaneBottom + Geometry::drumLaneSpacing * Geometry::drumLaneCount;
            const double low =
                drums ? Geometry::drumLaneBottom + Geometry::drumLaneSpacing : (lower[0] + lower[1]) / 2.0 - 2;
            const double high = drums ? lanesTop - Geometry::drumLaneSpacing - 4 : (upper[3] + upper[4]) / 2.0 - 2;
            // Where the next bar would start, as at every bar line inside it.
            for (double y : {low, high})
                EXPECT_GT(darkIn(page, box(row, w - 0.5, y, w + 1.5, y + 4)), 0) << "no bar line closes the row at y " << y;
            // Low in the staff, clear of the signs before the first notes.
            EXPECT_EQ(darkIn(page, box(row, 0, low, 1.5, low + 4)), 0) << "a bar line at the left edge";
        }
    }
}

// The last note of a system keeps the white from its closing bar line that
// every last note keeps from the bar line after it: the bar line stands where
// the next bar would start, not a unit inside the row.
TEST_F(PrintSong, TheLastStemOfASystemKeepsClearOfItsClosingBarLine) {
    make(4);
    auto lead = addTrack(0, KxTrackGeometry::kTrebleStaff, "Lead");
    for (int bar = 1; bar <= 4; ++bar)
        for (int beat = 0; beat < 3; ++beat) note(*lead, "E ", 4, bar, beat, 0, 960);
    // Stems up at the end of every bar.
    for (int bar = 1; bar <= 4; ++bar)
        for (int pos = 0; pos < 960; pos += 240) note(*lead, "E ", 4, bar, 3, pos, 240);
    KxPrintInfo info = paperForAvail1000();
    KxPrintView view(KxPrintJob::imageableSize(info), kHeader);
    view.setSentenceEditor(&editor);
    int first = 0, count = 0;
    ASSERT_TRUE(view.knowsPageRange(first, count));
    const KxPrintPageView& page = *view.pageViews()[0];
    std::size_t index = 0;
    while (index < page.rowCount() && !qobject_cast<KxPrintNoteTrackView*>(page.rowAt(index))) ++index;
    ASSERT_LT(index, page.rowCount());
    const vd::Rect frame = page.frameAt(index);
    const int barLength = view.grid().barLength;
    ASSERT_EQ(int(frame.width), 4 * barLength);

    // The page, 4 pixels a unit, along the middle of the staff's second
    // space, from a bar's last stem to the bar line after it: inside the row
    // (bar 3 to 4) and at its end.
    constexpr int scale = 4;
    const double space = (KxTrackGeometry::lowerStaffLines[1] + KxTrackGeometry::lowerStaffLines[2]) / 2.0;
    for (int bar : {3, 4}) {
        SCOPED_TRACE(bar == 4 ? "the closing bar line" : "a bar line inside the row");
        const double barLine = bar * barLength;
        QImage image(12 * scale, 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            const double top = page.layoutSize().height - frame.y - space;
            painter.translate(-(frame.x + barLine - 8), -top);
            page.draw(painter, 1);
        }
        // Ink (the stem), then white, then ink (the bar line).
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(image.pixel(x, 0));
            row += g < 128 ? '#' : g > 250 ? '.' : '+';
        }
        const std::size_t stem = row.find('#'), white = row.find('.', stem), line = row.find('#', white);
        ASSERT_NE(line, std::string::npos) << row;
        EXPECT_GE(line - white, std::size_t(scale / 2)) << "the stem touches the bar line: " << row;
        EXPECT_EQ(int(line), 8 * scale) << "the bar line stands off the next bar's start: " << row;
    }
    // The printed page, to be looked at.
    ASSERT_EQ(printPdf(info, QStringLiteral("last-stem")).pages, 1);
    if (toolsPresent()) pdfImages(pdf, QStringLiteral("print-last-stem"), 150);
}

// A system is read on its own: the ink of the bars on the systems before
// and after it (the flag of the last note before it, the sign of the first
// note after it) never shows at its ends.
TEST_F(PrintSong, ASystemDrawsOnlyItsOwnBars) {
    make(12);
    auto lead = addTrack(0, KxTrackGeometry::kTrebleStaff, "Lead");
    // A sharp before bar 9's first note, right of the second row's end, and
    // the last sixteenth of bar 4, flagged, its stem up at its left edge.
    for (int bar = 1; bar <= 12; ++bar) note(*lead, bar == 9 ? "F#" : "C ", 5, bar, 0, 0, 960);
    note(*lead, "E ", 4, 4, 3, 720, 240);
    KxPrintInfo info = paperForAvail1000();
    KxPrintView view(KxPrintJob::imageableSize(info), kHeader);
    view.setSentenceEditor(&editor);
    int first = 0, count = 0;
    ASSERT_TRUE(view.knowsPageRange(first, count));
    const auto rows = staves(*view.pageViews()[0]);
    ASSERT_EQ(rows.size(), 3u);
    KxRowEngraving state;
    KxPrintGeometry geometry(&editor, lead.get());
    geometry.setBeatLength(view.grid().beatLength);
    geometry.setTopBar(1);
    geometry.setRowHeight(rows[1]->height());
    KxEngraver(geometry, state, KxEngraver::printRowKindOfViewType(0)).engraveAll();

    const KxPrintTrackView& row = *rows[1];
    ASSERT_EQ(row.topBar(), 5);
    QImage notes(row.width(), row.QWidget::height(), QImage::Format_ARGB32);
    notes.fill(Qt::white);
    {
        QPainter painter(&notes);
        painter.setRenderHint(QPainter::Antialiasing);
        YUpPainter up(painter, notes.height());
        KxScoreDrawing::drawPrintNote(up, row, state, QRectF(0, 0, notes.width(), notes.height()));
    }
    save(notes, QStringLiteral("print-system-own-bars"));
    // The row's own first head stands 6 in, its last mark far from the end.
    auto inked = [&](int x0, int x1) {
        int ink = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < notes.height(); ++y) ink += qGray(notes.pixel(x, y)) < 250;
        return ink;
    };
    const int w = notes.width();
    EXPECT_EQ(inked(0, 3), 0) << "the flag of the row before";
    EXPECT_EQ(inked(w - 3, w), 0) << "the sign of the row after";
    EXPECT_GT(inked(6, 16), 20) << "the row's first head";
}

TEST_F(PrintSong, AFourTrackSongPaginatesAndEngravesEachTrackOnce) {
    make(32);
    melody(*addTrack(0, KxTrackGeometry::kTrebleStaff, "Melody"));
    addTrack(1, KxTrackGeometry::kGrandStaff, "Piano");  // the chords as whole notes
    melody(*addTrack(0, KxTrackGeometry::kBassStaff, "Bass"), 3);
    auto drums = addTrack(3, KxTrackGeometry::kTrebleStaff, "Drums");
    for (int bar = 1; bar <= 32; ++bar)
        for (int beat = 0; beat < 4; ++beat) note(*drums, beat % 2 ? "D " : "C ", 3, bar, beat, 0, 480);
    KxPrintInfo info;  // A4 portrait, margins of 72

    KxPrintView view(KxPrintJob::imageableSize(info), kHeader);
    view.setSentenceEditor(&editor);
    int first = 0, count = 0;
    view.knowsPageRange(first, count);
    EXPECT_GT(count, 1);
    EXPECT_EQ(view.engravingRuns(), 4);
    // Counting again starts the run afresh.
    view.knowsPageRange(first, count);
    EXPECT_EQ(int(view.pageViews().size()), count);
    EXPECT_EQ(view.engravingRuns(), 8);
    QImage scratch(10, 10, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    EXPECT_FALSE(view.drawRect(painter, count + 1));  // past the end: refused
    for (int p = 1; p <= count; ++p) EXPECT_TRUE(view.drawRect(painter, p));
    EXPECT_TRUE(view.pageViews().empty());  // dropped after the last page

    const KxPrintJob::Result result = printPdf(info, QStringLiteral("four-tracks"));
    EXPECT_EQ(result.pages, count);
    if (!toolsPresent()) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(pdfPages(pdf), count);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("page- 2")));
    EXPECT_EQ(int(pdfImages(pdf, QStringLiteral("print-four-tracks")).size()), count);
}

TEST_F(PrintSong, DegeneratePapersAndHugeMetresEnd) {
    struct Case {
        const char* name;
        vd::Size paper;
        double margin;
        int numerator, denominator, bars;
        double scale;
    };
    const Case cases[] = {{"tiny", {20, 20}, 0, 4, 4, 12, 1},
                          {"strip", {10000, 50}, 0, 4, 4, 40, 1},
                          {"margins-over-paper", {100, 100}, 80, 4, 4, 6, 1},
                          {"metre-99-1", {595, 842}, 72, 99, 1, 5, 1},
                          {"metre-64-64", {595, 842}, 72, 64, 64, 5, std::nan("")},
                          {"scale-0", {595, 842}, 72, 3, 4, 5, 0}};
    for (const Case& c : cases) {
        make(c.bars, c.numerator, c.denominator);
        melody(*addTrack(0, KxTrackGeometry::kGrandStaff, "One"));
        melody(*addTrack(3, KxTrackGeometry::kTrebleStaff, "Drums"));
        KxPrintInfo info;
        info.setPaperSize(c.paper);
        for (auto set : {&KxPrintInfo::setLeftMargin, &KxPrintInfo::setRightMargin, &KxPrintInfo::setTopMargin,
                         &KxPrintInfo::setBottomMargin})
            (info.*set)(c.margin);
        info.setScalingFactor(c.scale);
        const auto start = std::chrono::steady_clock::now();
        const KxPrintJob::Result result = printPdf(info, QString::fromLatin1(c.name));
        EXPECT_TRUE(result.error.isEmpty()) << c.name;
        EXPECT_GE(result.pages, 1) << c.name;
        EXPECT_LE(result.pages, 2 * c.bars) << c.name;  // at least one staff a page
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
        if (toolsPresent()) {
            EXPECT_EQ(pdfPages(pdf), result.pages) << c.name;
        }
    }
}

TEST_F(PrintSong, ASmallerScaleKeepsThePageAtTheTopInPortrait) {
    make(10);
    melody(*addTrack(0, KxTrackGeometry::kTrebleStaff, "Lead"));
    const vd::Size page{600, 800};
    // The first and last rows and the rightmost column that hold ink.
    struct Extent {
        int top = -1, bottom = -1, right = -1;
    };
    auto extentAt = [&](double scale, bool landscape) {
        KxPrintView view(page, kHeader, scale, landscape);
        view.setSentenceEditor(&editor);
        int first = 0, count = 0;
        view.knowsPageRange(first, count);
        QImage image(int(page.width), int(page.height), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.drawRect(painter, 1);
        painter.end();
        Extent e;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) {
                    if (e.top < 0) e.top = y;
                    e.bottom = y;
                    e.right = std::max(e.right, x);
                }
        return e;
    };
    const Extent full = extentAt(1, false);
    const Extent small = extentAt(0.8, false);
    ASSERT_GE(full.top, 0);
    // Drawn at 0.4 instead of 0.5, from the same top.
    EXPECT_NEAR(small.top, full.top * 0.8, 3);
    EXPECT_NEAR(small.right, full.right * 0.8, 3);
    EXPECT_NEAR(small.bottom, full.bottom * 0.8, 3);
    // In landscape the smaller page stays at the bottom of the area.
    const Extent turned = extentAt(0.8, true);
    EXPECT_NEAR(turned.top, small.top + 0.2 * page.height, 3);
    // A factor that cannot be used prints at 1.
    const Extent zero = extentAt(0, false);
    EXPECT_EQ(zero.top, full.top);
    EXPECT_EQ(zero.right, full.right);
}

TEST_F(PrintSong, NothingExpandedPrintsNoPage) {
    make(8);
    addTrack(0, KxTrackGeometry::kTrebleStaff, "Hidden")->setExpand(false);
    KxPrintInfo info;
    const KxPrintJob::Result result = printPdf(info, QStringLiteral("nothing"));
    EXPECT_EQ(result.pages, 0);
    EXPECT_TRUE(result.error.isEmpty());
}

}  // namespace
