#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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
