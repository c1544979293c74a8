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
    // On screen a level or upright line whose edges fall on whole device
    // pixels covers those pixels fully and no others: it is filled as the
    // rectangle it covers, the same pixels without the antialiasing
    // rasterizer. Printed lines stay stroked.
    const bool level = a.y() == b.y(), upright = a.x() == b.x();
    if (width > 0 && level != upright && _painter.paintEngine() &&
        _painter.paintEngine()->type() == QPaintEngine::Raster &&
        _painter.deviceTransform().type() <= QTransform::TxScale) {
        const qreal half = width / 2;
        const QRectF covered =
            level ? QRectF(QPointF(std::min(a.x(), b.x()), a.y() - half), QPointF(std::max(a.x(), b.x()), a.y() + half))
                  : QRectF(QPointF(a.x() - half, std::min(a.y(), b.y())), QPointF(a.x() + half, std::max(a.y(), b.y())));
        const QRectF onDevice = _painter.deviceTransform().mapRect(covered);
        if (isWhole(onDevice.left()) && isWhole(onDevice.top()) && isWhole(onDevice.right()) &&
            isWhole(onDevice.bottom())) {
            // Antialiased, the engine would still send the rectangle through
            // its rasterizer.
            const bool antialiased = _painter.testRenderHint(QPainter::Antialiasing);
            if (antialiased) _painter.setRenderHint(QPainter::Antialiasing, false);
            _painter.fillRect(covered, color);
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
