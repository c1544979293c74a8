#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "drawing/YUpPainter.h"

TEST(YUpPainter, CountsRowsFromTheBottomAndKeepsImagesUpright) {
    QImage canvas(40, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QImage flag(10, 10, QImage::Format_ARGB32);  // red over blue
    flag.fill(Qt::blue);
    QPainter(&flag).fillRect(0, 0, 10, 5, Qt::red);
    {
        QPainter p(&canvas);
        YUpPainter up(p, 30);
        EXPECT_EQ(up.map(QPointF(3, 0)), QPointF(3, 30));
        EXPECT_EQ(up.map(QRectF(2, 4, 10, 6)), QRectF(2, 20, 10, 6));
        up.fillRect(QRectF(0, 0, 40, 1), Qt::green);     // the bottom pixel row
        up.drawImage(QPointF(20, 0), flag, flag.size());  // standing on the bottom edge
    }
    EXPECT_EQ(canvas.pixelColor(0, 29), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(0, 28), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(25, 21), QColor(Qt::red));   // the flag's top is up
    EXPECT_EQ(canvas.pixelColor(25, 28), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(25, 19), QColor(Qt::white));

    // A pixel and the band drawn over it agree: the bottom row is y 0.
    EXPECT_EQ(YUpPainter::pointForPosition(QPointF(5, 29), 30), QPoint(5, 0));
    EXPECT_EQ(YUpPainter::pointForPosition(QPointF(5.7, 0.2), 30), QPoint(5, 29));
}

namespace {

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

}  // namespace

// Level and upright lines with their ends on whole pixels are filled rather
// than stroked on screen; whatever way they take, they cover the pixels a
// stroked line with flat ends covers, with and without antialiasing, moved
// or not, thinner than a pixel or not.
TEST(YUpPainter, LinesCoverThePixelsOfAStrokedLine) {
    struct Line {
        QPointF from, to;
        qreal width;
    };
    const Line lines[] = {
        {{2, 10.5}, {37, 10.5}, 1},  // a staff line: one pixel row
        {{37, 4.5}, {2, 4.5}, 1},    // drawn right to left
        {{5.5, 2}, {5.5, 25}, 1},    // a bar line
        {{9, 3}, {9, 20}, 2},        // a stem
        {{12.5, 1}, {12.5, 28}, 3},  // the first bar line
        {{3, 18}, {30, 18}, 4},      // a beam
        {{3, 22.25}, {30, 22.25}, 1},  // off the pixel grid: antialiased
        {{20, 2}, {20, 27}, 0.5},    // a piano roll's beat line, across two columns
        {{3, 14.5}, {30, 14.5}, 0.5},  // half a pixel row: a piano-roll bar's shadow
        {{7.25, 3}, {7.25, 26}, 0.5},  // the left half of a column
        {{4, 4}, {30, 26}, 1},       // slanted
    };
    for (bool antialiased : {true, false}) {
        for (const QPointF shift : {QPointF(0, 0), QPointF(3, -2), QPointF(0.5, 0.25)}) {
            for (const Line& line : lines) {
                QImage drawn(40, 30, QImage::Format_ARGB32_Premultiplied), stroked = drawn;
                drawn.fill(Qt::white);
                stroked.fill(Qt::white);
                {
                    QPainter p(&drawn);
                    p.setRenderHint(QPainter::Antialiasing, antialiased);
                    p.translate(shift);
                    YUpPainter(p, 30).drawLine(line.from, line.to, QColor(20, 40, 200), line.width);
                }
                {
                    QPainter p(&stroked);
                    p.setRenderHint(QPainter::Antialiasing, antialiased);
                    p.translate(shift);
                    p.setPen(QPen(QColor(20, 40, 200), line.width, Qt::SolidLine, Qt::FlatCap));
                    p.drawLine(QPointF(line.from.x(), 30 - line.from.y()), QPointF(line.to.x(), 30 - line.to.y()));
                }
                EXPECT_LE(largestDifference(drawn, stroked), 1)
                    << "line from " << line.from.x() << "," << line.from.y() << " width " << line.width
                    << (antialiased ? " antialiased" : " aliased") << " moved by " << shift.x() << "," << shift.y();
            }
        }
    }
}
