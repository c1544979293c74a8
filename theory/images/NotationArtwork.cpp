#include "theory/images/NotationArtwork.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtDebug>
#include <array>

#include "theory/images/NotationGlyphFont.h"

namespace {

// One glyph of an image. `space` is the size of a staff space the glyph is
// drawn for, in units (the font's em holds four staff spaces); `origin` is
// where the glyph's reference point (its staff position) goes, measured from
// the box's lower-left corner with y up, as the callers anchor the box.
struct GlyphPart {
    const char* glyph;
    qreal space;
    QPointF origin;
};

struct GlyphImage {
    const char* name;
    QSizeF size;
    std::array<GlyphPart, 2> parts;  // a part with no glyph is unused
};

constexpr qreal kHead = 6.9;      // heads span x+6..x+15, meeting both stem positions
constexpr qreal kWhole = 6.1;     // a whole head no wider than its ledger lines
constexpr qreal kSign = 5.33;     // accidentals centred 8 above their anchor
constexpr qreal kFlag = 8.0;      // flags hang 30 units from the stem end
constexpr qreal kRest = 8.0;

// Dotted heads carry the dot above the head's centre, so that it stays off a
// staff line when the head sits on one.
constexpr QPointF kDotAfterBlack{11.4, 5.5};
constexpr QPointF kDotAfterHalf{11.9, 5.5};

const GlyphImage kGlyphImages[] = {
    // Clefs: the G and F lines lie 16 above the anchor.
    {"gclef", {16, 46}, {{{"clefs.G", 6.2, {0, 16}}}}},
    {"fclef", {21, 24}, {{{"clefs.F", 7.6, {0.4, 16}}}}},
    // Heads: anchored 4 below the note's centre.
    {"wholenote24", {12, 8}, {{{"noteheads.s0", kWhole, {0, 4}}}}},
    {"halfnote", {10, 8}, {{{"noteheads.s1", kHead, {0, 4}}}}},
    {"halfdotnote", {15, 8}, {{{"noteheads.s1", kHead, {0, 4}}, {"dots.dot", kHead, kDotAfterHalf}}}},
    {"blacknote", {9, 8}, {{{"noteheads.s2", kHead, {0, 4}}}}},
    {"blackdotnote", {15, 8}, {{{"noteheads.s2", kHead, {0, 4}}, {"dots.dot", kHead, kDotAfterBlack}}}},
    // Accidentals.
    {"flat30", {5, 14}, {{{"accidentals.flat", kSign, {0.6, 4}}}}},
    {"sharp30", {6, 16}, {{{"accidentals.sharp", kSign, {0, 8}}}}},
    {"natural18", {4, 16}, {{{"accidentals.natural", 5.2, {0.2, 8}}}}},
    // Flags: "_d" points down from the top of an up stem, its box hanging
    // from the stem end; "_u" rises from the bottom of a down stem.
    {"eighthflag_d", {7, 30}, {{{"flags.u3", kFlag, {0, 30}}}}},
    {"eighthflag_u", {9, 30}, {{{"flags.d3", kFlag, {0, 0}}}}},
    {"sixteenthflag_d", {7, 30}, {{{"flags.u4", kFlag, {0, 30}}}}},
    {"sixteenthflag_u", {9, 30}, {{{"flags.d4", kFlag, {0, 0}}}}},
    // Rests, their reference on the middle line: the quarter rest is anchored
    // 16 below it, the shorter rests 12 below it.
    {"quadrest", {9, 29}, {{{"rests.2", kRest, {0.8, 16}}}}},
    {"eighthrest", {9, 19}, {{{"rests.3", kRest, {0.1, 12}}}}},
    {"sixteenthrest", {10, 21}, {{{"rests.4", 7.0, {0.8, 14.5}}}}},
    // A muted note shows a cross in place of its head.
    {"mutenote", {9, 8}, {{{"noteheads.s2cross", kHead, {0, 4}}}}},
};

const char* const kCaution = "caution";

// The glyph placed in a box of the given height (y down in the result).
QPainterPath placedGlyph(const NotationGlyphFont& font, const GlyphPart& part, qreal boxHeight) {
    QPainterPath path = font.glyphPath(QString::fromLatin1(part.glyph), part.space * 4);
    if (path.isEmpty()) return path;
    path.translate(part.origin.x(), boxHeight - part.origin.y());
    return path;
}

KxNotationImage glyphImage(const NotationGlyphFont& font, const GlyphImage& spec) {
    QPainterPath ink;
    for (const GlyphPart& part : spec.parts) {
        if (!part.glyph) continue;
        QPainterPath glyph = placedGlyph(font, part, spec.size.height());
        if (glyph.isEmpty()) {
            qWarning("Notation image \"%s\" is missing: glyph %s not found in the music font (%s)", spec.name,
                     part.glyph, font.isValid() ? qPrintable(font.source()) : "no font loaded");
            return {};
        }
        ink.addPath(glyph);
    }
    ink.setFillRule(Qt::WindingFill);
    return KxNotationImage(QString::fromLatin1(spec.name), spec.size, {{ink, Qt::black}});
}

// A warning triangle: no glyph of the music font says "check this track".
KxNotationImage cautionImage() {
    const QSizeF size(16, 16);
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({QPointF(8, 1), QPointF(15.3, 14.6), QPointF(0.7, 14.6), QPointF(8, 1)}));
    triangle.closeSubpath();

    QPainterPathStroker stroker;
    stroker.setWidth(1.3);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath rim = stroker.createStroke(triangle);

    QPainterPath mark;
    mark.addRoundedRect(QRectF(7.1, 5.0, 1.8, 5.6), 0.9, 0.9);
    mark.addEllipse(QPointF(8, 12.4), 1.05, 1.05);

    return KxNotationImage(QString::fromLatin1(kCaution), size,
                           {{triangle, QColor::fromRgbF(1.0, 0.78, 0.1)},
                            {rim, QColor::fromRgbF(0.45, 0.25, 0.0)},
                            {mark, Qt::black}});
}

}  // namespace

namespace NotationArtwork {

const QStringList& notationImageNames() {
    static const QStringList names{
        "gclef",        "fclef",        "wholenote24",     "halfnote",        "halfdotnote",
        "blacknote",    "blackdotnote", "flat30",          "sharp30",         "natural18",
        "caution",      "eighthflag_d", "eighthflag_u",    "sixteenthflag_d", "sixteenthflag_u",
        "quadrest",     "eighthrest",   "sixteenthrest",   "mutenote",
    };
    return names;
}

std::vector<KxNotationImage> drawNotationImages(const NotationGlyphFont& font) {
    std::vector<KxNotationImage> images;
    for (const QString& name : notationImageNames()) {
        if (name == QLatin1String(kCaution)) {
            images.push_back(cautionImage());
            continue;
        }
        const GlyphImage* spec = nullptr;
        for (const GlyphImage& g : kGlyphImages)
            if (name == QLatin1String(g.name)) spec = &g;
        images.push_back(spec ? glyphImage(font, *spec) : KxNotationImage());
    }
    return images;
}

KxNotationImage drawNoteOnCursorImage(const NotationGlyphFont& font) {
    const QSizeF size(22, 22);
    // An arrow whose tip is the hot spot, so a click lands where it points.
    const QPointF tip(kNoteOnHotSpot);
    QPainterPath arrow;
    arrow.addPolygon(QPolygonF({tip, tip + QPointF(0, 13), tip + QPointF(3.2, 10), tip + QPointF(5.4, 14.6),
                                tip + QPointF(7.4, 13.7), tip + QPointF(5.3, 9.2), tip + QPointF(9.4, 9.2), tip}));
    arrow.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath halo = stroker.createStroke(arrow).united(arrow);

    // The note beside it: a filled head with its stem.
    QPainterPath note;
    const GlyphPart head{"noteheads.s2", 7.0, {11, 4}};
    QPainterPath glyph = placedGlyph(font, head, size.height());
    if (glyph.isEmpty()) {
        qWarning("Notation cursor \"NoteOn\" is drawn without its note head: glyph %s not found", head.glyph);
        note.addEllipse(QPointF(15.5, 18), 4.5, 3.5);
    } else {
        note.addPath(glyph);
    }
    // Its own layer: overlapping the head with opposite winding would cut a
    // hole where they meet.
    QPainterPath stem;
    stem.addRect(QRectF(note.boundingRect().right() - 1.5, 5, 1.3, 12));

    return KxNotationImage(QStringLiteral("NoteOn"), size,
                           {{halo, Qt::white}, {arrow, Qt::black}, {note, Qt::black}, {stem, Qt::black}});
}

}  // namespace NotationArtwork
