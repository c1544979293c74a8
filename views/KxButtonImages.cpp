/*
 * Paints the button pictures with QPainter code and hands them out by name. The first lookup runs
 * the painting lambdas, each on a fresh canvas from one helper, and keeps the results in a
 * function-local static table; later lookups just read it. Callers get a reference into that
 * table, or to one shared null image, so it stays valid after the call and costs no copy. Since
 * one picture draws text, the first lookup needs a running QGuiApplication.
 */
#include "views/KxButtonImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

constexpr int kSize = 16;

QImage draw(const std::function<void(QPainter&)>& paint) {
    // 32 x 32 real pixels with a ratio of 2 let the lambdas paint in coordinates from 0 to 16.
    QImage image(kSize * 2, kSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return image;
}

void triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, QColor(60, 60, 60));
}

QHash<QString, QImage> makeImages() {
    QHash<QString, QImage> images;
    // Collapsed: pointing right; expanded: pointing down.
    images["expand1"] = draw([](QPainter& p) { triangle(p, {5, 3}, {12, 8}, {5, 13}); });
    images["expand2"] = draw([](QPainter& p) { triangle(p, {3, 5}, {13, 5}, {8, 12}); });
    images["pianorollview"] = draw([](QPainter& p) {
        p.fillRect(QRectF(2, 3, 6, 2.5), QColor(70, 110, 200));
        p.fillRect(QRectF(6, 7, 7, 2.5), QColor(70, 110, 200));
        p.fillRect(QRectF(3, 11, 5, 2.5), QColor(70, 110, 200));
    });
    images["noteview"] = draw([](QPainter& p) {
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        // The tilt is for the head; restore brings back upright axes for stem and flag.
        p.save();
        p.translate(6, 12);
        p.rotate(-20);
        p.drawEllipse(QRectF(-3, -2, 6, 4));
        p.restore();
        p.setPen(QPen(Qt::black, 1.2));
        p.drawLine(QPointF(8.6, 11), QPointF(8.6, 2));
        p.drawLine(QPointF(8.6, 2), QPointF(12, 5));
    });
    images["lock"] = draw([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1.6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree: this is the upper half of the ellipse, ending
        // at x 5 and 11, where the two lines below take over.
        p.drawArc(QRectF(5, 2, 6, 8), 0, 180 * 16);
        p.drawLine(QPointF(5, 6), QPointF(5, 8));
        p.drawLine(QPointF(11, 6), QPointF(11, 8));
        p.fillRect(QRectF(3.5, 7.5, 9, 7), QColor(60, 60, 60));
    });
    images["pen"] = draw([](QPainter& p) {
        // The pen is drawn upright around the centre and turned 45 degrees clockwise, which puts
        // its tip (0, 7) at about (3, 13).
        p.translate(8, 8);
        p.rotate(45);
        p.fillRect(QRectF(-1.8, -7, 3.6, 10), QColor(200, 140, 40));
        triangle(p, {-1.8, 3}, {1.8, 3}, {0, 7});
    });
    images["invalid"] = draw([](QPainter& p) {
        p.setPen(QPen(QColor(120, 120, 120), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    });
    images["record"] = draw([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QRectF(3, 3, 10, 10));
    });
    images["dynamic"] = draw([](QPainter& p) {
        QFont font("Times");
        font.setItalic(true);
        font.setBold(true);
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("f"));
    });
    images["controlchange"] = draw([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        for (int x : {4, 8, 12}) p.drawLine(QPointF(x, 2), QPointF(x, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 80, 40));
        p.drawRect(QRectF(2.5, 9, 3, 2.5));
        p.drawRect(QRectF(6.5, 4, 3, 2.5));
        p.drawRect(QRectF(10.5, 7, 3, 2.5));
    });
    return images;
}

}  // namespace

const QImage& KxButtonImages::imageNamed(const QString& name) {
    static const QHash<QString, QImage> images = makeImages();
    static const QImage none;
    auto it = images.constFind(name);
    return it == images.constEnd() ? none : *it;
}
