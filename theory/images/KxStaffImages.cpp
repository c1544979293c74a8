/*
 * Builds the staff's drawing resources in one function-local static and hands out references into
 * it. The first access, or initialize(), creates the images, then the text attributes, then the
 * cursor; later calls only read. Image accessors go through a lookup by resource name, while text
 * attributes and the cursor are read straight from their fields. Fonts are asked for by a
 * PostScript-style name but all land on one installed serif family.
 */
#include "theory/images/KxStaffImages.h"

#include <QFontDatabase>
#include <QtDebug>
#include <map>

#include "theory/images/NotationArtwork.h"
#include "theory/images/NotationGlyphFont.h"

struct KxStaffImages::Resources {
    std::map<QString, KxNotationImage> images;
    KxTextAttribute timeSig, title, info, dynamics, accidental, printChord, printTitle, percussion, phrase;
    Cursor noteOn;
};

const KxStaffImages::Resources& KxStaffImages::resources() {
    // The language runs this initializer once and makes other threads wait for it. The build steps
    // get the half-built object as a parameter because calling resources() from inside them would
    // re-enter the initialization, which is undefined.
    static const Resources r = [] {
        Resources built;
        createImage(built);
        setFontAttribute(built);
        setNoteOnCursor(built);
        return built;
    }();
    return r;
}

void KxStaffImages::initialize() { resources(); }

void KxStaffImages::createImage(Resources& r) {
    const auto& names = NotationArtwork::notationImageNames();
    std::vector<KxNotationImage> drawn = NotationArtwork::drawNotationImages(NotationGlyphFont::shared());
    // Names and images are paired by position alone, so the artwork must return one image per name
    // in the same order. An image that could not be drawn still holds its place as a null image.
    for (std::size_t i = 0; i < drawn.size(); ++i) r.images[names[int(i)]] = std::move(drawn[i]);
}

void KxStaffImages::setNoteOnCursor(Resources& r) {
    r.noteOn = Cursor{NotationArtwork::drawNoteOnCursorImage(NotationGlyphFont::shared()), NotationArtwork::kNoteOnHotSpot};
}

namespace {

// "Times" is not a Linux font; these share its metrics.
QString serifFamily() {
    // The first candidate installed wins and is kept for the rest of the run, so the font list is
    // searched, and the warning given, at most once.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* candidate : {"Nimbus Roman", "Liberation Serif", "Nimbus Roman No9 L", "Times New Roman"})
            if (installed.contains(QLatin1String(candidate), Qt::CaseInsensitive)) return QString::fromLatin1(candidate);
        qWarning("No Times-compatible font installed (Nimbus Roman or Liberation Serif); texts fall back to the default serif font");
        return QString();
    }();
    return family;
}

}  // namespace

// Only the style is read from the name: "Times-BoldItalic" sets both bold and italic, and the part
// before the dash has no effect. With no known family installed, the serif hint alone steers Qt's
// choice.
QFont KxStaffImages::fontNamed(const QString& name, int size) {
    QFont font;
    const QString family = serifFamily();
    if (!family.isEmpty()) font.setFamily(family);
    font.setStyleHint(QFont::Serif);
    // Pixels rather than points, so the size stays in drawing units whatever the resolution of the
    // device.
    font.setPixelSize(size);
    font.setBold(name.contains(QLatin1String("Bold")));
    font.setItalic(name.contains(QLatin1String("Italic")) || name.contains(QLatin1String("Oblique")));
    return font;
}

void KxStaffImages::setFontAttribute(Resources& r) {
    const QColor brown = QColor::fromRgbF(0.6, 0.4, 0.2);
    const QColor white = Qt::white;
    auto attr = [](const char* font, int size, QColor color = Qt::black) {
        return KxTextAttribute{fontNamed(QString::fromLatin1(font), size), color};
    };
    r.timeSig = attr("Times-Bold", 20);
    r.title = attr("Times-Bold", 10);
    r.info = attr("Times-Bold", 9, brown);
    r.dynamics = attr("Times-Italic", 12);
    r.accidental = attr("Times-Bold", 12, white);
    r.printChord = attr("Times", 15);
    r.printTitle = attr("Times-Italic", 24);
    r.percussion = attr("Times-Bold", 9);
    r.phrase = attr("Times-Bold", 10, white);
}

// The returned reference stays good for the rest of the run, since the map is not changed after it
// is built and the null image is static too.
const KxNotationImage& KxStaffImages::imageNamed(const QString& name) {
    static const KxNotationImage none;
    const auto& images = resources().images;
    auto it = images.find(name);
    return it == images.end() ? none : it->second;
}

const QStringList& KxStaffImages::imageNames() { return NotationArtwork::notationImageNames(); }

// Defines one accessor per use: the first entry below becomes gclefImage(), returning
// imageNamed("gclef"). The text must match a name in the artwork's list; a misspelt one still
// compiles and yields the null image.
#define KX_STAFF_IMAGE(op, resource) \
    const KxNotationImage& KxStaffImages::op() { return imageNamed(QStringLiteral(resource)); }
KX_STAFF_IMAGE(gclefImage, "gclef")
KX_STAFF_IMAGE(fclefImage, "fclef")
KX_STAFF_IMAGE(wholenoteImage, "wholenote24")
KX_STAFF_IMAGE(halfnoteImage, "halfnote")
KX_STAFF_IMAGE(halfdotnoteImage, "halfdotnote")
KX_STAFF_IMAGE(blacknoteImage, "blacknote")
KX_STAFF_IMAGE(blackdotnoteImage, "blackdotnote")
KX_STAFF_IMAGE(flatImge, "flat30")
KX_STAFF_IMAGE(sharpImage, "sharp30")
KX_STAFF_IMAGE(naturalImage, "natural18")
KX_STAFF_IMAGE(cautionImage, "caution")
KX_STAFF_IMAGE(eighthflagImage_d, "eighthflag_d")
KX_STAFF_IMAGE(eighthflagImage_u, "eighthflag_u")
KX_STAFF_IMAGE(sixteenthflagImage_d, "sixteenthflag_d")
KX_STAFF_IMAGE(sixteenthflagImage_u, "sixteenthflag_u")
KX_STAFF_IMAGE(quadrest, "quadrest")
KX_STAFF_IMAGE(eighthrest, "eighthrest")
KX_STAFF_IMAGE(sixteenthrest, "sixteenthrest")
KX_STAFF_IMAGE(mutenoteImage, "mutenote")
#undef KX_STAFF_IMAGE

const KxTextAttribute& KxStaffImages::timeSigAttribute() { return resources().timeSig; }
const KxTextAttribute& KxStaffImages::titleAttribute() { return resources().title; }
const KxTextAttribute& KxStaffImages::infoAttribute() { return resources().info; }
const KxTextAttribute& KxStaffImages::dynamicsAttribute() { return resources().dynamics; }
const KxTextAttribute& KxStaffImages::accidentalAttribute() { return resources().accidental; }
const KxTextAttribute& KxStaffImages::printChordAttribute() { return resources().printChord; }
const KxTextAttribute& KxStaffImages::printTitleAttribute() { return resources().printTitle; }
const KxTextAttribute& KxStaffImages::percussionAttribute() { return resources().percussion; }
const KxTextAttribute& KxStaffImages::phraseAttribute() { return resources().phrase; }

// The cursor's image is held apart from the name map, so imageNamed("NoteOn") does not find it.
const KxStaffImages::Cursor& KxStaffImages::noteOnCursor() { return resources().noteOn; }
