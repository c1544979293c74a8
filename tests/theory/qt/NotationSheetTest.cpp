// Draws every notation image into one PNG sheet, each with its name beside
// it, and checks that each drew ink. Run by hand to look at the artwork:
//   VERDANTO_NOTATION_SHEET=/tmp/notation-sheet.png QT_QPA_PLATFORM=offscreen
//     ./theory_qt_tests --gtest_filter='NotationSheet.*'
// Below the images, a staff shows them at the anchor points the views use.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>

#include "theory/images/KxStaffImages.h"

namespace {

constexpr int kZoom = 3;
constexpr int kCellWidth = 330;
constexpr int kCellHeight = 150;
constexpr int kColumns = 4;

QString sheetPath() {
    if (const char* env = std::getenv("VERDANTO_NOTATION_SHEET"); env && *env) return QString::fromLocal8Bit(env);
    return QString::fromStdString(::testing::TempDir()) + "notation-sheet.png";
}

bool hasInk(const QImage& sheet, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (sheet.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
}

// A staff row in the views' y-up coordinates (lines 48 to 80, 4 units to a
// step), with images placed by their lower-left corner as the views do.
class StaffStrip {
public:
    StaffStrip(QPainter& p, QPointF origin, qreal rowHeight) : _p(p), _origin(origin), _height(rowHeight) {}

    QPointF at(qreal x, qreal y) const { return _origin + QPointF(x, _height - y) * kZoom; }
    void put(const KxNotationImage& image, qreal x, qreal y) const {
        const QSizeF size = image.size() * kZoom;
        image.draw(_p, QRectF(at(x, y) - QPointF(0, size.height()), size));
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width) const {
        _p.setPen(QPen(Qt::black, width * kZoom, Qt::SolidLine, Qt::FlatCap));
        _p.drawLine(at(x1, y1), at(x2, y2));
    }
    void staff(qreal width) const {
        for (int y = 48; y <= 80; y += 8) line(0, y, width, y, 0.5);
    }

private:
    QPainter& _p;
    QPointF _origin;
    qreal _height;
};

void drawStaffExamples(QPainter& p, QPointF origin) {
    const qreal ml = 64;
    StaffStrip treble(p, origin, 130);
    treble.staff(330);
    treble.put(KxStaffImages::gclefImage(), 5, 40);
    // Stem up with an eighth flag on the middle line, stem down with a
    // sixteenth flag on the top line, as the score drawing places them.
    auto note = [&](qreal x, qreal y, int direction, const KxNotationImage& head, const KxNotationImage* flag) {
        treble.put(head, x + 6, y - 4);
        if (direction == 1) {
            const qreal sx = x + 14, s = y + 36;
            treble.line(sx, y, sx, s, 2);
            if (flag) treble.put(*flag, sx + 1, s - 30);
        } else if (direction == 2) {
            const qreal sx = x + 6, s = y - 36;
            treble.line(sx, y, sx, s, 2);
            if (flag) treble.put(*flag, sx + 1, s);
        }
    };
    note(40, ml, 1, KxStaffImages::blacknoteImage(), &KxStaffImages::eighthflagImage_d());
    note(70, 80, 2, KxStaffImages::blacknoteImage(), &KxStaffImages::sixteenthflagImage_u());
    note(100, 52, 1, KxStaffImages::blacknoteImage(), &KxStaffImages::sixteenthflagImage_d());
    note(130, 76, 2, KxStaffImages::blacknoteImage(), &KxStaffImages::eighthflagImage_u());
    // Signs before heads at (x - 2, y - 6).
    note(165, 72, 1, KxStaffImages::halfnoteImage(), nullptr);
    treble.put(KxStaffImages::sharpImage(), 163, 66);
    note(190, 60, 2, KxStaffImages::halfdotnoteImage(), nullptr);
    treble.put(KxStaffImages::flatImge(), 188, 54);
    note(225, 56, 1, KxStaffImages::blackdotnoteImage(), nullptr);
    treble.put(KxStaffImages::naturalImage(), 223, 50);
    note(260, 88, 0, KxStaffImages::wholenoteImage(), nullptr);
    treble.line(263, 88, 276, 88, 1);
    // Rests: the quarter anchored 16 below the middle line, the others 12.
    treble.put(KxStaffImages::quadrest(), 284, ml - 16);
    treble.put(KxStaffImages::eighthrest(), 298, ml - 12);
    treble.put(KxStaffImages::sixteenthrest(), 312, ml - 12);
    treble.put(KxStaffImages::cautionImage(), 3, 130 - 54 + 40);

    StaffStrip bass(p, origin + QPointF(0, 130 * kZoom), 110);
    bass.staff(330);
    bass.put(KxStaffImages::fclefImage(), 7, 56);
    bass.put(KxStaffImages::mutenoteImage(), 46, 72 - 4);
    bass.put(KxStaffImages::wholenoteImage(), 76, 48 - 4);
    bass.put(KxStaffImages::blacknoteImage(), 106, 64 - 4);
}

TEST(NotationSheet, DrawsEveryNamedImageWithInk) {
    const QStringList& names = KxStaffImages::imageNames();
    const int cells = names.size() + 1;  // and the cursor
    const int rows = (cells + kColumns - 1) / kColumns;
    const int staffHeight = 250 * kZoom;
    QImage sheet(kColumns * kCellWidth, rows * kCellHeight + staffHeight, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont label = KxStaffImages::titleAttribute().font;
    label.setPixelSize(14);

    std::vector<std::pair<QString, QRect>> drawn;
    auto cell = [&](int index, const KxNotationImage& image, const QString& caption) {
        const QPoint corner((index % kColumns) * kCellWidth, (index / kColumns) * kCellHeight);
        const QRectF zoomed(corner + QPointF(12, 12), image.size() * kZoom);
        p.setPen(QPen(QColor(170, 200, 255), 1));
        p.drawRect(zoomed.adjusted(-0.5, -0.5, 0.5, 0.5));
        image.draw(p, zoomed);
        const QPointF natural(zoomed.right() + 14, zoomed.top());
        image.draw(p, natural);
        p.setPen(Qt::black);
        p.setFont(label);
        p.drawText(QPointF(natural.x() + image.size().width() + 14, corner.y() + 28), caption);
        drawn.emplace_back(caption, zoomed.toAlignedRect().adjusted(1, 1, -1, -1));
        return zoomed;
    };
    for (int i = 0; i < names.size(); ++i) {
        const KxNotationImage& image = KxStaffImages::imageNamed(names[i]);
        cell(i, image, QString("%1  %2x%3").arg(names[i]).arg(image.size().width()).arg(image.size().height()));
    }
    const auto& cursor = KxStaffImages::noteOnCursor();
    const QRectF where = cell(names.size(), cursor.image, "NoteOn (hot spot +)");
    p.end();

    for (const auto& [name, area] : drawn) EXPECT_TRUE(hasInk(sheet, area)) << name.toStdString() << " drew nothing";
    EXPECT_EQ(int(drawn.size()), cells);

    // Guides drawn after the ink check, so that they cannot pass for ink.
    p.begin(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF hot = where.topLeft() + QPointF(cursor.hotSpot) * kZoom;
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(hot - QPointF(6, 0), hot + QPointF(6, 0));
    p.drawLine(hot - QPointF(0, 6), hot + QPointF(0, 6));
    drawStaffExamples(p, QPointF(20, rows * kCellHeight));
    p.end();

    const QString path = sheetPath();
    ASSERT_TRUE(sheet.save(path, "PNG")) << path.toStdString();
    std::printf("notation sheet: %s\n", qPrintable(path));
}

}  // namespace
