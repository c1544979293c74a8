#include "drawing/YUpPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPen>
#include <cmath>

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
    _painter.save();
    _painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    _painter.drawLine(map(from), map(to));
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
