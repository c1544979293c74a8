#pragma once
// Drawing in the y-up coordinates in which the palette's views, the staff
// rows and their headers are laid out (origin at the lower-left corner, y
// growing upward) on a y-down QPainter, on screen or on a printed page.
// Every conversion between the two goes through here, so that texts and
// images stand upright and rows count from the bottom.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRectF>

class YUpPainter {
public:
    // height: the height of the area painted, in the painter's units.
    YUpPainter(QPainter& painter, qreal height) : _painter(painter), _height(height) {}

    QPainter& painter() { return _painter; }
    qreal height() const { return _height; }

    // A y-up point in painter coordinates.
    QPointF map(const QPointF& point) const { return {point.x(), _height - point.y()}; }
    // A y-up rectangle (its y is the bottom edge) in painter coordinates.
    QRectF map(const QRectF& rect) const {
        return {rect.x(), _height - rect.y() - rect.height(), rect.width(), rect.height()};
    }
    // The y-up point of the pixel at a widget position, so that pixel rows
    // and the bands drawn with map() agree: the bottom pixel row is y 0.
    static QPoint pointForPosition(const QPointF& position, int height);

    void fillRect(const QRectF& rect, const QColor& color);
    // The outline, centred on the rectangle's edges.
    void strokeRect(const QRectF& rect, const QColor& color, qreal width);
    void drawLine(const QPointF& from, const QPointF& to, const QColor& color, qreal width);
    // The text stands on its point with the bottom of its line: its baseline
    // lies a descent above the point.
    void drawText(const QPointF& point, const QString& text, const QFont& font, const QColor& color);
    // The text turned to read upward, its line's bottom on the x of the
    // point and its start at the point's y.
    void drawTextUpward(const QPointF& point, const QString& text, const QFont& font, const QColor& color);
    // An image with its lower-left corner at the point, drawn into size.
    void drawImage(const QPointF& lowerLeft, const QImage& image, const QSizeF& size);
    // A notation image (anything with size() and draw(QPainter&, QRectF), such
    // as the outlines of KxNotationImage) with its lower-left corner at the
    // point, at scale x its size. A template so this helper needs no
    // notation tables.
    template <class NotationImage>
    void drawNotation(const NotationImage& image, const QPointF& lowerLeft, qreal scale = 1.0) {
        image.draw(_painter, map(QRectF(lowerLeft, image.size() * scale)));
    }

private:
    void drawTextTurned(const QPointF& point, const QString& text, const QFont& font, const QColor& color, bool upward);

    QPainter& _painter;
    qreal _height;
};
