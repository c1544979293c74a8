#pragma once
#include <QByteArray>
#include <QHash>
#include <QPainterPath>
#include <QString>
#include <optional>

// The music font the notation images are drawn from: Emmentaler, as the
// installed LilyPond fonts ship it. Its glyphs sit at private-use code points
// that may move between versions, so each glyph is found by its glyph name
// (e.g. "noteheads.s2") in the SVG copy of the font that comes with the OTF.
class NotationGlyphFont {
public:
    // The installed font, loaded once (needs a QGuiApplication). Invalid when
    // no LilyPond font is installed; a warning then says where we looked.
    static const NotationGlyphFont& shared();
    // Loads a given OTF and its SVG glyph list. Invalid when either fails.
    static NotationGlyphFont load(const QString& otfPath, const QString& svgPath);

    bool isValid() const { return !_fontData.isEmpty() && !_codes.isEmpty(); }
    // The family under which the OTF is registered with the font database.
    const QString& family() const { return _family; }
    // Where the font came from, for messages.
    QString source() const { return _otfPath; }

    std::optional<char32_t> codePoint(const QString& glyphName) const;
    // The glyph's outline for a font of pixelSize pixels to the em, y down,
    // with the glyph's reference point (its staff position) at the origin.
    // Empty when the font lacks the glyph.
    QPainterPath glyphPath(const QString& glyphName, qreal pixelSize) const;

private:
    QString _otfPath;
    QString _family;
    QByteArray _fontData;
    QHash<QString, char32_t> _codes;
};
