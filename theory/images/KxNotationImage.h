#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

// A notation image: outlines with their colours inside a box of a natural
// size, in drawing units (y down, origin at the box's top-left corner). Kept
// as outlines so that print stays sharp; screen code may use the raster copy.
// A null image (no outlines) draws nothing. On screen (a raster painter
// moved by whole pixels) the outlines are filled once per size and place in
// the pixel, into an image kept for the thread, and drawn from there.
class KxNotationImage {
public:
    struct Layer {
        QPainterPath path;
        QColor color;
    };

    KxNotationImage() = default;
    KxNotationImage(QString name, QSizeF size, std::vector<Layer> layers);

    const QString& name() const { return _name; }
    bool isNull() const { return _layers.empty(); }
    QSizeF size() const { return _size; }
    const std::vector<Layer>& layers() const { return _layers; }

    // Draws at natural size with the box's top-left corner at topLeft, in the
    // painter's current (y-down) coordinates; ink outside the box is clipped.
    void draw(QPainter& painter, const QPointF& topLeft) const;
    // Draws the box scaled into target.
    void draw(QPainter& painter, const QRectF& target) const;

    // The raster copy at natural size (transparent background), made once.
    const QImage& image() const { return _image; }
    // A raster copy at another scale, e.g. for high-density screens.
    QImage toImage(qreal scale) const;

private:
    // The outlines filled into target on any painter.
    void fill(QPainter& painter, const QRectF& target) const;
    // On a raster painter moved by whole pixels: the kept image drawn; false
    // on any other painter.
    bool drawKept(QPainter& painter, const QRectF& target) const;

    // Names the outlines: copies share it, other images never do.
    std::uint64_t _id = 0;
    QString _name;
    QSizeF _size;
    std::vector<Layer> _layers;
    QImage _image;
};
