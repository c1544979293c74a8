/*
 * Paints a list of coloured outlines, either straight onto the painter or through a per-thread
 * store of filled pixels. Drawing tries the store first and fills the outlines directly when the
 * painter or the target does not suit it. Both ways, like the raster copies, end in the same fill,
 * which maps the natural box onto a target rectangle. The store is keyed by an id given at
 * construction, so the outlines behind an id must stay as they were built.
 */
#include "theory/images/KxNotationImage.h"

#include <QPaintEngine>
#include <QPainter>
#include <atomic>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace {

std::atomic<std::uint64_t> nextId{1};

// One filled image: which outlines, at what size, where in the pixel.
struct KeptKey {
    std::uint64_t id;
    qreal width, height, phaseX, phaseY;
    bool operator==(const KeptKey&) const = default;
};

struct KeptKeyHash {
    std::size_t operator()(const KeptKey& k) const {
        std::size_t h = std::hash<std::uint64_t>()(k.id);
        for (qreal v : {k.width, k.height, k.phaseX, k.phaseY})
            h ^= std::hash<qreal>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// A few dozen glyphs at a few sizes and places in the pixel are what a
// screen shows; should odd sizes pile up, the images are made again.
constexpr std::size_t kMostKept = 1024;

bool isWhole(qreal v) { return v == std::round(v); }

}  // namespace

// Ids start at 1; a default-made image keeps 0, but it has no layers and so never reaches the
// store. Relaxed order is enough because only uniqueness matters.
KxNotationImage::KxNotationImage(QString name, QSizeF size, std::vector<Layer> layers)
    : _id(nextId.fetch_add(1, std::memory_order_relaxed)), _name(std::move(name)), _size(size),
      _layers(std::move(layers)) {
    if (!_layers.empty()) _image = toImage(1.0);
}

void KxNotationImage::draw(QPainter& painter, const QRectF& target) const {
    if (isNull() || _size.isEmpty()) return;
    if (!drawKept(painter, target)) fill(painter, target);
}

bool KxNotationImage::drawKept(QPainter& painter, const QRectF& target) const {
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster) return false;
    const QTransform& device = painter.deviceTransform();
    // Kept pixels are copied one to one, so a scaled, rotated or fractionally moved painter has to
    // fill the outlines itself.
    if (device.type() > QTransform::TxTranslate || !isWhole(device.dx()) || !isWhole(device.dy())) return false;
    if (!(target.width() > 0 && target.height() > 0) || target.width() > 512 || target.height() > 512) return false;
    // The image's pixels are the device's: the box sits as far into its
    // first pixel as the target does.
    const QPointF corner(std::floor(target.left()), std::floor(target.top()));
    // A target at (10.25, 7.5) and 9 wide has its corner at (10, 7) and phase (0.25, 0.5). Its box
    // then ends at 9.25, so the image is 10 pixels wide.
    const KeptKey key{_id, target.width(), target.height(), target.left() - corner.x(), target.top() - corner.y()};
    thread_local std::unordered_map<KeptKey, QImage, KeptKeyHash> kept;
    auto it = kept.find(key);
    if (it == kept.end()) {
        if (kept.size() >= kMostKept) kept.clear();
        const QRectF box(QPointF(key.phaseX, key.phaseY), target.size());
        QImage image(int(std::ceil(box.right())), int(std::ceil(box.bottom())), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before its image is moved into the map.
            QPainter filling(&image);
            fill(filling, box);
        }
        it = kept.emplace(key, std::move(image)).first;
    }
    painter.drawImage(corner, it->second);
    return true;
}

// Divides by the natural size, so callers must rule out an empty one first.
void KxNotationImage::fill(QPainter& painter, const QRectF& target) const {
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
    fill(painter, QRectF(QPointF(0, 0), _size * scale));
    return out;
}
