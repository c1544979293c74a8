#include "theory/images/KxChordImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <cmath>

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

QImage KxChordImage::render(const KxChordNameImage& description, qreal scale) {
    if (!(scale > 0)) scale = 1.0;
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

    const QFont pitch = pitchAttribute();
    const QFont other = otherAttribute();
    for (const KxChordNameImage::Text& text : description.texts) {
        if (text.text.empty()) continue;
        const QFont& font = text.attribute == KxChordNameImage::Attribute::Pitch ? pitch : other;
        painter.setFont(font);
        // A text stands on its point with the bottom of its line, so the
        // baseline lies a descent above it.
        const QFontMetricsF metrics(font, &image);
        painter.drawText(toImagePoint(text.x, text.y + metrics.descent()), QString::fromStdString(text.text));
    }
    for (const KxChordNameImage::Line& line : description.lines) {
        painter.setPen(QPen(Qt::black, line.width));
        painter.drawLine(toImagePoint(line.x1, line.y1), toImagePoint(line.x2, line.y2));
    }
    return image;
}
