/*
 * Finds the Emmentaler music font in the installed LilyPond data folders and turns glyph names
 * into outlines. The SVG edition serves only as a table from glyph names to characters; the
 * outlines come from the bytes of the OTF edition. The shared font is searched for once, and the
 * first usable pair of files is kept. Fetching an outline goes from name to code point to glyph
 * index to path, and gives an empty path if a step fails.
 */
#include "theory/images/NotationGlyphFont.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QStandardPaths>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <QtDebug>
#include <algorithm>

namespace {

// The 20-point design is LilyPond's default staff size; the optical sizes
// differ only in stroke weight.
const QString kOtfName = QStringLiteral("fonts/otf/emmentaler-20.otf");
const QString kSvgName = QStringLiteral("fonts/svg/emmentaler-20.svg");

QHash<QString, char32_t> readGlyphNames(const QString& svgPath) {
    QHash<QString, char32_t> codes;
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly)) return codes;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("glyph")) continue;
        const auto attrs = xml.attributes();
        const QString name = attrs.value(QLatin1String("glyph-name")).toString();
        // Counted in whole code points, so a character that takes two UTF-16 units still passes as
        // one.
        const QList<uint> text = attrs.value(QLatin1String("unicode")).toString().toUcs4();
        // Ligatures (several characters) cannot be drawn from one code point.
        if (!name.isEmpty() && text.size() == 1) codes.insert(name, char32_t(text.front()));
    }
    // A list broken off halfway is dropped whole, so a damaged file gives no names instead of some
    // of them.
    if (xml.hasError()) {
        qWarning("Notation font glyph list %s is unreadable: %s", qPrintable(svgPath), qPrintable(xml.errorString()));
        codes.clear();
    }
    return codes;
}

// lilypond/<version>/ under the data folders, newest version first.
QStringList installedFontFolders() {
    QStringList folders;
    for (const QString& base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QDir dir(base + QStringLiteral("/lilypond"));
        if (!dir.exists()) continue;
        QStringList versions = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
            // Compared as numbers: 2.24.10 comes before 2.24.9, which a text sort would reverse.
            // Only versions under the same base are sorted; the bases keep the order Qt gives
            // them.
            return QVersionNumber::fromString(b) < QVersionNumber::fromString(a);
        });
        for (const QString& v : versions) folders << dir.filePath(v);
    }
    return folders;
}

}  // namespace

// Reports failure through the returned font: an unreadable OTF file leaves it without data, an
// unreadable SVG file without names, and either way glyphPath() finds nothing.
NotationGlyphFont NotationGlyphFont::load(const QString& otfPath, const QString& svgPath) {
    NotationGlyphFont font;
    font._otfPath = otfPath;
    QFile file(otfPath);
    if (!file.open(QIODevice::ReadOnly)) return font;
    font._fontData = file.readAll();
    font._codes = readGlyphNames(svgPath);
    const int id = QFontDatabase::addApplicationFontFromData(font._fontData);
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) font._family = families.front();
    }
    // Bytes that Qt could not register under a family name are dropped, which makes glyphPath()
    // stop early.
    if (font._family.isEmpty()) font._fontData.clear();
    return font;
}

const NotationGlyphFont& NotationGlyphFont::shared() {
    static const NotationGlyphFont font = [] {
        // The static keeps whatever is returned here, so a first call before the application
        // object exists leaves the font empty for the whole run.
        if (!QGuiApplication::instance()) {
            qWarning("Notation font not loaded: no QGuiApplication yet");
            return NotationGlyphFont();
        }
        const QStringList folders = installedFontFolders();
        for (const QString& folder : folders) {
            const QString otf = folder + QLatin1Char('/') + kOtfName;
            const QString svg = folder + QLatin1Char('/') + kSvgName;
            if (!QFile::exists(otf) || !QFile::exists(svg)) continue;
            NotationGlyphFont found = load(otf, svg);
            if (found.isValid()) return found;
        }
        qWarning("Notation font Emmentaler not found (looked in %s); install lilypond-fonts",
                 qPrintable(folders.isEmpty() ? QStringLiteral("no lilypond data folder") : folders.join(QStringLiteral(", "))));
        return NotationGlyphFont();
    }();
    return font;
}

std::optional<char32_t> NotationGlyphFont::codePoint(const QString& glyphName) const {
    auto it = _codes.constFind(glyphName);
    if (it == _codes.constEnd()) return std::nullopt;
    return *it;
}

QPainterPath NotationGlyphFont::glyphPath(const QString& glyphName, qreal pixelSize) const {
    const auto code = codePoint(glyphName);
    if (!code || _fontData.isEmpty()) return {};
    // A raw font of our own per call: QRawFont objects are not shared across
    // threads, and glyphs are only fetched while images are built.
    QRawFont raw(_fontData, pixelSize);
    if (!raw.isValid()) return {};
    const char32_t ch = *code;
    const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&ch, 1));
    // Index 0 is the font's entry for a missing character; its outline would put a placeholder in
    // the image, so it counts as not found.
    if (indexes.size() != 1 || indexes.front() == 0) return {};
    return raw.pathForGlyph(indexes.front());
}
