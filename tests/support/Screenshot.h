#pragma once
// Where picture tests write their PNGs, and the probes they assert with: a
// picture test fails when the drawing is broken, not only when no file was
// written.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <functional>

namespace vdtest {

// $VERDANTO_SCREENSHOT_DIR, else the build's test output folder (never the
// source tree), made when missing.
inline QString screenshotPath(const QString& name) {
    const char* env = std::getenv("VERDANTO_SCREENSHOT_DIR");
#ifdef VD_TEST_OUTPUT_DIR
    const QString fallback = QStringLiteral(VD_TEST_OUTPUT_DIR);
#else
    const QString fallback = QDir::tempPath();
#endif
    const QString dir = env && *env ? QString::fromLocal8Bit(env) : fallback;
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// The pixels of an area (the whole image when empty) that pass a test.
inline int countPixels(const QImage& image, const std::function<bool(QColor)>& test, QRect area = {}) {
    const QRect r = (area.isEmpty() ? image.rect() : area).intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixelColor(x, y))) ++n;
    return n;
}

// Dark enough to be text or a line on a light background.
inline bool isInk(QColor c) { return c.lightness() < 110; }

// A strong colour, as a selection highlight or a coloured mark is drawn
// (not white, grey or black).
inline bool isColoured(QColor c) { return c.hsvSaturation() > 90 && c.value() > 60; }

// The share (0 to 1) of an area's pixels that are ink.
inline double inkShare(const QImage& image, QRect area = {}) {
    const QRect r = (area.isEmpty() ? image.rect() : area).intersected(image.rect());
    if (r.isEmpty()) return 0;
    return double(countPixels(image, isInk, r)) / double(r.width() * r.height());
}

// The number of distinct colours in an area, counted up to limit: a blank or
// one-colour picture has 1.
inline int distinctColours(const QImage& image, QRect area = {}, int limit = 64) {
    const QRect r = (area.isEmpty() ? image.rect() : area).intersected(image.rect());
    QList<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb c = image.pixel(x, y);
            if (!seen.contains(c)) {
                seen.append(c);
                if (seen.size() >= limit) return limit;
            }
        }
    return int(seen.size());
}

}  // namespace vdtest
