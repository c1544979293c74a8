#include "theory/images/KxChordImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

namespace {

// "Times-Bold": the metric-compatible serif faces installed here stand in for
// Times, in order of preference.
QFont timesBold(qreal points) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Nimbus Roman"),
                      QStringLiteral("Times New Roman"), QStringLiteral("Times")});
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPointSizeF(points);
    return font;
}

}  // namespace

QFont KxChordImage::pitchAttribute() {
    static const QFont font = timesBold(14);
    return font;
}

QFont KxChordImage::otherAttribute() {
    static const QFont font = timesBold(10);
    return font;
}

namespace {

// The images drawn lately on this thread, by description and scale: the
// editor's chord strip shows the same few names on every repaint, and drawing
// their texts costs far more than finding them again.
struct Drawn {
    KxChordNameImage description;
    qreal scale;
    QImage image;
};
constexpr std::size_t kMostDrawn = 256;

std::size_t hashOf(const KxChordNameImage& description, qreal scale) {
    std::size_t h = std::hash<qreal>()(scale);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto& text : description.texts) {
        mix(std::hash<std::string>()(text.text));
        mix(std::hash<double>()(text.x));
        mix(std::hash<double>()(text.y));
        mix(std::size_t(text.attribute));
    }
    for (const auto& line : description.lines)
        for (double v : {line.x1, line.y1, line.x2, line.y2, line.width}) mix(std::hash<double>()(v));
    return h;
}

QImage drawImage(const KxChordNameImage& description, qreal scale);

}  // namespace

QImage KxChordImage::render(const KxChordNameImage& description, qreal scale) {
    if (!(scale > 0)) scale = 1.0;
    thread_local std::unordered_multimap<std::size_t, Drawn> drawn;
    const std::size_t key = hashOf(description, scale);
    const auto [from, to] = drawn.equal_range(key);
    for (auto it = from; it != to; ++it)
        if (it->second.scale == scale && it->second.description == description) return it->second.image;
    if (drawn.size() >= kMostDrawn) drawn.clear();
    QImage image = drawImage(description, scale);
    drawn.emplace(key, Drawn{description, scale, image});
    return image;
}

namespace {

QImage drawImage(const KxChordNameImage& description, qreal scale) {
    QImage image(int(std::ceil(KxChordNameImage::kWidth * scale)), int(std::ceil(KxChordNameImage::kHeight * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // One point to the pixel before scaling, so font sizes stay in points.
    const int dotsPerMeter = int(std::lround(72.0 / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::black);

    const QFont pitch = KxChordImage::pitchAttribute();
    const QFont other = KxChordImage::otherAttribute();
    for (const KxChordNameImage::Text& text : description.texts) {
        if (text.text.empty()) continue;
        const QFont& font = text.attribute == KxChordNameImage::Attribute::Pitch ? pitch : other;
        painter.setFont(font);
        // A text stands on its point with the bottom of its line, so the
        // baseline lies a descent above it.
        const QFontMetricsF metrics(font, &image);
        painter.drawText(KxChordImage::toImagePoint(text.x, text.y + metrics.descent()),
                         QString::fromStdString(text.text));
    }
    for (const KxChordNameImage::Line& line : description.lines) {
        painter.setPen(QPen(Qt::black, line.width));
        painter.drawLine(KxChordImage::toImagePoint(line.x1, line.y1),
                         KxChordImage::toImagePoint(line.x2, line.y2));
    }
    return image;
}

}  // namespace
