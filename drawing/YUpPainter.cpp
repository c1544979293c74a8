#include "drawing/YUpPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

bool isWhole(qreal v) { return v == std::round(v); }

}  // namespace

QPoint YUpPainter::pointForPosition(const QPointF& position, int height) {
    return {int(std::floor(position.x())), height - 1 - int(std::floor(position.y()))};
}

void YUpPainter::fillRect(const QRectF& rect, const QColor& color) { _painter.fillRect(map(rect), color); }

void YUpPainter::strokeRect(const QRectF& rect, const QColor& color, qreal width) {
    _painter.save();
    _painter.setBrush(Qt::NoBrush);
    _painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    _painter.drawRect(map(rect));
    _painter.restore();
}

void YUpPainter::drawLine(const QPointF& from, const QPointF& to, const QColor& color, qreal width) {
    const QPointF a = map(from), b = map(to);
    // On screen a level or upright line whose ends fall on whole device
    // pixels is filled as the pixels it covers, without the antialiasing
    // rasterizer: fully where its edges fall on whole pixels too, and by its
    // width where it is a level line thinner than the one pixel row it lies
    // in. Printed lines stay stroked.
    const bool level = a.y() == b.y(), upright = a.x() == b.x();
    if (width > 0 && level != upright && _painter.paintEngine() &&
        _painter.paintEngine()->type() == QPaintEngine::Raster &&
        _painter.deviceTransform().type() <= QTransform::TxScale) {
        const qreal half = width / 2;
        const QRectF covered =
            level ? QRectF(QPointF(std::min(a.x(), b.x()), a.y() - half), QPointF(std::max(a.x(), b.x()), a.y() + half))
                  : QRectF(QPointF(a.x() - half, std::min(a.y(), b.y())), QPointF(a.x() + half, std::max(a.y(), b.y())));
        const QTransform& device = _painter.deviceTransform();
        const QRectF onDevice = device.mapRect(covered);
        const qreal across0 = level ? onDevice.top() : onDevice.left();
        const qreal across1 = level ? onDevice.bottom() : onDevice.right();
        QRectF fill;
        QColor shade = color;
        if (isWhole(level ? onDevice.left() : onDevice.top()) && isWhole(level ? onDevice.right() : onDevice.bottom())) {
            if (isWhole(across0) && isWhole(across1)) {
                fill = covered;
            } else if (level && device.type() <= QTransform::TxTranslate &&
                       std::floor(across0) == std::ceil(across1) - 1) {
                // (The engine's antialiasing spreads an upright line thinner
                // than a pixel differently: those stay stroked.)
                shade.setAlphaF(color.alphaF() * float(across1 - across0));
                fill = QRectF(onDevice.left(), std::floor(across0), onDevice.width(), 1)
                           .translated(-device.dx(), -device.dy());
            }
        }
        if (!fill.isNull()) {
            // Antialiased, the engine would still send the rectangle through
            // its rasterizer.
            const bool antialiased = _painter.testRenderHint(QPainter::Antialiasing);
            if (antialiased) _painter.setRenderHint(QPainter::Antialiasing, false);
            _painter.fillRect(fill, shade);
            if (antialiased) _painter.setRenderHint(QPainter::Antialiasing, true);
            return;
        }
    }
    _painter.save();
    _painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    _painter.drawLine(a, b);
    _painter.restore();
}

void YUpPainter::drawText(const QPointF& point, const QString& text, const QFont& font, const QColor& color) {
    drawTextTurned(point, text, font, color, false);
}

void YUpPainter::drawTextUpward(const QPointF& point, const QString& text, const QFont& font, const QColor& color) {
    drawTextTurned(point, text, font, color, true);
}

void YUpPainter::drawTextTurned(const QPointF& point, const QString& text, const QFont& font, const QColor& color,
                                bool upward) {
    _painter.save();
    _painter.setFont(font);
    _painter.setPen(color);
    const qreal descent = QFontMetricsF(font, _painter.device()).descent();
    if (upward) {
        // Turned a quarter to the left, the line's bottom faces right.
        _painter.translate(map(QPointF(point.x() - descent, point.y())));
        _painter.rotate(-90);
        _painter.drawText(QPointF(0, 0), text);
    } else {
        _painter.drawText(map(QPointF(point.x(), point.y() + descent)), text);
    }
    _painter.restore();
}

void YUpPainter::drawImage(const QPointF& lowerLeft, const QImage& image, const QSizeF& size) {
    _painter.drawImage(map(QRectF(lowerLeft, size)), image);
}
