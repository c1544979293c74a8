// Draws the palette's views as the palette window arranges them, in C major
// and in A minor, each with a previous, a container and a current chord and
// the mouse over the picked cell, and writes them as PNG files to look at:
//   VERDANTO_PALETTE_SHOTS=/tmp QT_QPA_PLATFORM=offscreen
//     ./palette_qt_tests --gtest_filter='PaletteScreenshot.*'
#include <gtest/gtest.h>

#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "FakeChordPalette.h"
#include "palette/ui/KxBeforeChordView.h"
#include "palette/ui/KxChordMatrixView.h"
#include "palette/ui/KxChordPaletteView.h"
#include "palette/ui/KxChordStaffView.h"
#include "palette/ui/KxCurrentChordView.h"
#include "palette/ui/MyPanel.h"
#include "tests/support/Screenshot.h"

namespace {

QString shotPath(const QString& name) {
    if (const char* env = std::getenv("VERDANTO_PALETTE_SHOTS"); env && *env)
        return QDir(QString::fromLocal8Bit(env)).filePath(name);
    return vdtest::screenshotPath(name);
}

struct Sheet {
    explicit Sheet(FakeChordPalette& palette) {
        auto* grid = new QGridLayout(&panel);
        auto caption = [&](const char* text, int row, int column) {
            auto* label = new QLabel(QString::fromLatin1(text), &panel);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            grid->addWidget(label, row, column);
        };
        matrix = new KxChordMatrixView(&panel);
        guide = new QLabel(&panel);
        guide->setMinimumHeight(20);
        container = new KxChordPaletteView(&panel);
        current = new KxCurrentChordView(&panel);
        before = new KxBeforeChordView(&panel);
        containerStaff = new KxChordStaffView(&panel);
        currentStaff = new KxChordStaffView(&panel);
        for (KxChordNameView* v : std::initializer_list<KxChordNameView*>{container, current, before}) {
            v->setChordPalette(&palette);
            v->setFixedSize(96, 66);
        }
        matrix->setChordPalette(&palette);
        matrix->setGuideField(guide);

        grid->addWidget(matrix, 0, 0, 4, 1);
        grid->addWidget(guide, 4, 0);
        caption("Previous", 0, 1);
        caption("Container", 0, 2);
        caption("Current", 0, 3);
        grid->addWidget(before, 1, 1);
        grid->addWidget(container, 1, 2);
        grid->addWidget(current, 1, 3);
        grid->addWidget(containerStaff, 2, 2, Qt::AlignHCenter | Qt::AlignTop);
        grid->addWidget(currentStaff, 2, 3, Qt::AlignHCenter | Qt::AlignTop);
    }

    // A child's area in a picture made by shoot() (twice the size).
    QRect areaOf(QWidget* child) const {
        const QRect r(child->mapTo(&panel, QPoint(0, 0)), child->size());
        return QRect(r.topLeft() * 2, r.size() * 2);
    }

    QImage shoot() {
        QImage image(panel.size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        image.fill(panel.palette().color(QPalette::Window));
        panel.render(&image);
        return image;
    }

    MyPanel panel;
    KxChordMatrixView* matrix;
    QLabel* guide;
    KxChordPaletteView* container;
    KxCurrentChordView* current;
    KxBeforeChordView* before;
    KxChordStaffView* containerStaff;
    KxChordStaffView* currentStaff;
};

struct Scene {
    const char* file;
    const char* key;
    int mode;
    const char* previous;
    const char* containerChord;
    int pickRow, pickColumn;
    const char* expectedCurrent;
};

}  // namespace

TEST(PaletteScreenshot, MatrixWithPreviousContainerAndCurrentChord) {
    const Scene scenes[] = {
        {"palette-c-major.png", "C ", 0, " 0-IIm7", " 0-I", 8, 3, "G7"},
        {"palette-a-minor.png", "A ", 1, " 0-IIm7(b5)", " 0-Im", 8, 3, "E7"},
    };
    for (const Scene& s : scenes) {
        FakeChordPalette palette;
        palette.sentence = KxSentenceKey{s.key, s.mode};
        palette.smoothing = true;
        palette.cur = std::make_shared<KxChord>(s.previous, s.key);
        palette.containerChord = std::make_shared<KxChord>(s.containerChord, s.key);
        Sheet sheet(palette);
        sheet.panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.panel));

        // Pick the cell: the old current chord becomes the previous one and
        // the new one is led toward it.
        const QPoint cell(40 + 20 * (s.pickColumn - 1) + 10,
                          KxChordMatrixView::kHeight - 1 - (20 * (s.pickRow - 1) + 10));
        QTest::mouseClick(sheet.matrix, Qt::LeftButton, {}, cell);
        QTest::mouseMove(sheet.matrix, cell + QPoint(1, 1));  // the pointer may already stand there
        QTest::mouseMove(sheet.matrix, cell);
        ASSERT_TRUE(palette.cur);
        EXPECT_EQ(palette.cur->chordNameInKey(), s.expectedCurrent);
        sheet.containerStaff->setSourceChordAtIndex(0, palette.before);
        sheet.containerStaff->setSourceChordAtIndex(1, palette.selectedChord());
        sheet.currentStaff->setSourceChordAtIndex(0, palette.before);
        sheet.currentStaff->setSourceChordAtIndex(1, palette.cur);
        EXPECT_FALSE(sheet.guide->text().isEmpty());

        const QImage shot = sheet.shoot();
        const QString path = shotPath(QString::fromLatin1(s.file));
        ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
        // Every view drew: the matrix its grid and names, the three chord
        // views their names, the staves their lines and notes (both chords,
        // left and right half), on more than one colour.
        EXPECT_GT(vdtest::inkShare(shot, sheet.areaOf(sheet.matrix)), 0.01) << s.file;
        EXPECT_GT(vdtest::countPixels(shot, vdtest::isColoured, sheet.areaOf(sheet.matrix)), 2000)
            << s.file << ": the functions are coloured";
        EXPECT_GT(vdtest::distinctColours(shot, sheet.areaOf(sheet.matrix)), 3) << s.file;
        for (QWidget* v : std::initializer_list<QWidget*>{sheet.before, sheet.container, sheet.current})
            EXPECT_GT(vdtest::inkShare(shot, sheet.areaOf(v)), 0.003) << s.file << ": a chord name";
        for (KxChordStaffView* staff : {sheet.containerStaff, sheet.currentStaff}) {
            const QRect r = sheet.areaOf(staff);
            const QRect left(r.left(), r.top(), r.width() / 2, r.height());
            const QRect right(r.left() + r.width() / 2, r.top(), r.width() - r.width() / 2, r.height());
            EXPECT_GT(vdtest::inkShare(shot, left), 0.03) << s.file;
            EXPECT_GT(vdtest::inkShare(shot, right), 0.03) << s.file;
        }
        std::printf("palette screenshot: %s\n", qPrintable(path));
    }
}

// Staves of chords that test the engraving: ledger lines both ways, sharps
// and flats close together, seconds, an inversion.
TEST(PaletteScreenshot, ChordStavesCloseUp) {
    struct Pair {
        const char* previous;
        const char* current;
        const char* key;
    } pairs[] = {
        {" 0-I", " 0-V7", "C "},         {" 0-VII7", " 0-III7", "C "}, {" 0-bVIadd9", " 0-bIIM7(9)", "C "},
        {" 0-IV7(9)", " 0-V7(13)", "C "}, {" 2-I", " 1-VIm7", "C "},   {" 0-Im", " 0-V7(b9)", "F#"},
    };
    QWidget strip;
    strip.setFixedSize(int(std::size(pairs)) * (KxChordStaffView::kWidth + 6), KxChordStaffView::kHeight);
    int x = 0;
    for (const Pair& p : pairs) {
        auto* staff = new KxChordStaffView(&strip);
        staff->move(x, 0);
        x += KxChordStaffView::kWidth + 6;
        staff->setSourceChordAtIndex(0, std::make_shared<KxChord>(p.previous, p.key));
        staff->setSourceChordAtIndex(1, std::make_shared<KxChord>(p.current, p.key));
    }
    QImage image(strip.size() * 4, QImage::Format_ARGB32);
    image.setDevicePixelRatio(4);
    image.fill(Qt::white);
    strip.render(&image);
    const QString path = shotPath(QStringLiteral("palette-staves.png"));
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
    // Each staff holds its five lines and two chords: more ink than an
    // empty staff, in both halves.
    const int w = (KxChordStaffView::kWidth + 6) * 4, h = KxChordStaffView::kHeight * 4;
    for (int i = 0; i < int(std::size(pairs)); ++i) {
        const QRect left(i * w, 0, KxChordStaffView::kWidth * 2, h);
        const QRect right(i * w + KxChordStaffView::kWidth * 2, 0, KxChordStaffView::kWidth * 2, h);
        EXPECT_GT(vdtest::inkShare(image, left), 0.03) << pairs[i].previous;
        EXPECT_GT(vdtest::inkShare(image, right), 0.03) << pairs[i].current;
    }
    std::printf("staff close-up: %s\n", qPrintable(path));
}
