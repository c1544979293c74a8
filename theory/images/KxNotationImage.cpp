#include "theory/images/KxNotationImage.h"

#include <QPainter>
#include <cmath>

KxNotationImage::KxNotationImage(QString name, QSizeF size, std::vector<Layer> layers)
    : _name(std::move(name)), _size(size), _layers(std::move(layers)) {
    if (!_layers.empty()) _image = toImage(1.0);
}

void KxNotationImage::draw(QPainter& painter, const QRectF& target) const {
    if (isNull() || _size.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / _size.width(), target.height() / _size.height());
    painter.setClipRect(QRectF(QPointF(0, 0), _size), Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Layer& layer : _layers) painter.fillPath(layer.path, layer.color);
    painter.restore();
}

void KxNotationImage::draw(QPainter& painter, const QPointF& topLeft) const {
    draw(painter, QRectF(topLeft, _size));
}

QImage KxNotationImage::toImage(qreal scale) const {
    if (isNull() || _size.isEmpty() || scale <= 0) return {};
    const QSize pixels(int(std::ceil(_size.width() * scale)), int(std::ceil(_size.height() * scale)));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QRectF(QPointF(0, 0), _size * scale));
    return out;
}
