/*
 * Checks the notation images from the glyph font up to the finished pictures, cursor and text
 * attributes. Glyphs are found by name in an installed music font, their outlines become the
 * layers of named images, and KxStaffImages hands these out as shared objects. The tests look at
 * both forms of an image, its outlines and its pixels, and compare what draw puts on a painter
 * with the same outlines filled directly. The last test runs the artwork with a font that could
 * not be loaded and reads the warnings through WarningLog.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <QStringList>
#include <map>
#include <vector>

#include "theory/images/KxStaffImages.h"
#include "theory/images/NotationArtwork.h"
#include "theory/images/NotationGlyphFont.h"

namespace {

// Any alpha above zero counts, so the faint pixels of a smoothed edge are included.
int inkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++ink;
    return ink;
}

// Collects the warnings logged while it lives.
class WarningLog {
public:
    WarningLog() {
        // Set before the handler is installed, so that the first message already finds its log.
        _current = this;
        // Qt takes a plain function pointer here, so the lambda cannot capture this and reaches
        // the log through the static pointer. While it is installed, nothing is passed on to the
        // previous handler, and messages other than warnings are dropped.
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && _current) _current->lines << text;
        });
    }
    ~WarningLog() {
        // The old handler goes back first; after that no new message should come looking for the
        // pointer that is cleared next.
        qInstallMessageHandler(_previous);
        _current = nullptr;
    }
    // Counts lines and not occurrences: a line that holds the fragment twice adds one.
    int count(const QString& fragment) const {
        int n = 0;
        for (const QString& line : lines) n += line.contains(fragment) ? 1 : 0;
        return n;
    }
    QStringList lines;

private:
    // There is one slot for the whole program, so two logs must not live at the same time; the
    // second would take over the messages of the first.
    static inline WarningLog* _current = nullptr;
    QtMessageHandler _previous = nullptr;
};

TEST(NotationGlyphFont, FindsGlyphsByNameInTheInstalledFont) {
    const NotationGlyphFont& font = NotationGlyphFont::shared();
    // Without the font the checks below would fail one by one, so the test stops here and names
    // the package to install.
    ASSERT_TRUE(font.isValid()) << "lilypond-fonts not installed";
    for (const char* name : {"noteheads.s2", "clefs.G", "accidentals.flat", "rests.4"}) {
        auto code = font.codePoint(name);
        ASSERT_TRUE(code) << name;
        EXPECT_GE(*code, 0xE000u) << name;  // the font's private-use area
        EXPECT_LE(*code, 0xF8FFu) << name;
        EXPECT_FALSE(font.glyphPath(name, 32).isEmpty()) << name;
    }
    // Two names that fell back to the same glyph would pass the loop above, so two note heads are
    // compared directly.
    EXPECT_NE(font.codePoint("noteheads.s2"), font.codePoint("noteheads.s1"));
    EXPECT_FALSE(font.codePoint("noteheads.nonesuch"));
    // An unknown name gives an empty path, so a caller can fill it and simply draw nothing.
    EXPECT_TRUE(font.glyphPath("noteheads.nonesuch", 32).isEmpty());
}

TEST(KxStaffImages, EveryNamedImageHasInkInsideItsBox) {
    const QStringList& names = KxStaffImages::imageNames();
    ASSERT_EQ(names.size(), 19);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const KxNotationImage& image = KxStaffImages::imageNamed(name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.name(), name);
        // A few stray pixels are not enough to count as a drawn image, so the limit is above 10
        // and not above 0.
        EXPECT_GT(inkPixels(image.image()), 10);
        // Ink outside the box would be cut off where the image is drawn; a
        // sliver of a flag's stem piece left of the box is expected.
        const QRectF box(QPointF(-0.6, -0.35), image.size() + QSizeF(1.2, 0.7));
        // The box is widened by 0.6 at the left and right and by 0.35 at the top and bottom; the
        // size grows by 1.2 and 0.7 because its origin has moved out by one margin already.
        for (const auto& layer : image.layers())
            EXPECT_TRUE(box.contains(layer.path.boundingRect())) << "ink " << layer.path.boundingRect().top() << ".."
                                                                 << layer.path.boundingRect().bottom();
    }
    // An unknown name answers a null image that can still be asked for its state.
    EXPECT_TRUE(KxStaffImages::imageNamed("no such image").isNull());
}

TEST(KxStaffImages, OperationsAnswerTheSharedImageOfTheirResource) {
    // The pairs hold references, so the loop below sees the addresses of the shared images; pairs
    // of values would hold copies and never match.
    const std::vector<std::pair<const KxNotationImage&, const char*>> ops{
        {KxStaffImages::gclefImage(), "gclef"},
        {KxStaffImages::fclefImage(), "fclef"},
        {KxStaffImages::wholenoteImage(), "wholenote24"},
        {KxStaffImages::halfnoteImage(), "halfnote"},
        {KxStaffImages::halfdotnoteImage(), "halfdotnote"},
        {KxStaffImages::blacknoteImage(), "blacknote"},
        {KxStaffImages::blackdotnoteImage(), "blackdotnote"},
        {KxStaffImages::flatImge(), "flat30"},
        {KxStaffImages::sharpImage(), "sharp30"},
        {KxStaffImages::naturalImage(), "natural18"},
        {KxStaffImages::cautionImage(), "caution"},
        {KxStaffImages::eighthflagImage_d(), "eighthflag_d"},
        {KxStaffImages::eighthflagImage_u(), "eighthflag_u"},
        {KxStaffImages::sixteenthflagImage_d(), "sixteenthflag_d"},
        {KxStaffImages::sixteenthflagImage_u(), "sixteenthflag_u"},
        {KxStaffImages::quadrest(), "quadrest"},
        {KxStaffImages::eighthrest(), "eighthrest"},
        {KxStaffImages::sixteenthrest(), "sixteenthrest"},
        {KxStaffImages::mutenoteImage(), "mutenote"},
    };
    for (const auto& [image, name] : ops) EXPECT_EQ(&image, &KxStaffImages::imageNamed(name)) << name;
}

TEST(KxStaffImages, HeadsAndSignsSitWhereTheirCallersAnchorThem) {
    // Heads are anchored 4 below the note's centre, sharps and naturals 8.
    auto inkCentreAboveBottom = [](const KxNotationImage& image) {
        // y grows downward in an image, so the height minus the centre's y gives the distance from
        // the bottom edge. In a box 10 high, ink centred at y 6 lies 4 above the bottom. Only the
        // first layer is measured.
        const QRectF ink = image.layers().front().path.boundingRect();
        return image.size().height() - ink.center().y();
    };
    for (const auto* head : {&KxStaffImages::blacknoteImage(), &KxStaffImages::halfnoteImage(),
                             &KxStaffImages::wholenoteImage(), &KxStaffImages::mutenoteImage()})
        EXPECT_NEAR(inkCentreAboveBottom(*head), 4.0, 0.3) << head->name().toStdString();
    // These signs are held to 8 above the bottom edge, twice the distance of the heads; a changed
    // box height would shift them against the note even if the outline stayed the same.
    EXPECT_NEAR(inkCentreAboveBottom(KxStaffImages::sharpImage()), 8.0, 0.3);
    EXPECT_NEAR(inkCentreAboveBottom(KxStaffImages::naturalImage()), 8.0, 0.3);
    // A flag for an up stem starts at the box's top, where the stem ends.
    EXPECT_NEAR(KxStaffImages::eighthflagImage_d().layers().front().path.boundingRect().top(), 0.0, 0.3);
    // For this flag the lower edge is fixed instead: its ink has to end at y 30.
    EXPECT_NEAR(KxStaffImages::eighthflagImage_u().layers().front().path.boundingRect().bottom(), 30.0, 0.3);
}

// On screen a glyph is drawn from an image filled once for its size and its
// place in the pixel; it shows the pixels its outlines filled in place show,
// wherever in the pixel it stands, on a painter moved by whole pixels or by
// less and on a scaled one.
TEST(KxStaffImages, GlyphsDrawnOnScreenShowTheirOutlinesPixels) {
    struct Place {
        QTransform painter;
        QRectF box;  // in the painter's units; empty: the glyph's own size
    };
    // The places cover whole and fractional positions, fractions that come from the box or from
    // the painter, a doubled painter scale and a box larger than the glyph. Each can change how
    // the outlines fall on the pixels.
    const Place places[] = {
        {QTransform(), QRectF(10, 12, 0, 0)},
        {QTransform(), QRectF(10.5, 12.25, 0, 0)},
        {QTransform::fromTranslate(3, -2), QRectF(7.75, 20.5, 0, 0)},
        {QTransform::fromTranslate(0.5, 0), QRectF(10, 12, 0, 0)},
        {QTransform::fromScale(2, 2), QRectF(4, 5, 0, 0)},
        {QTransform(), QRectF(10, 12, 30, 40)},  // drawn larger
    };
    for (const QString& name : KxStaffImages::imageNames()) {
        const KxNotationImage& image = KxStaffImages::imageNamed(name);
        for (const Place& place : places) {
            // A box without width or height counts as empty, so the places with 0, 0 take the
            // image's own size.
            const QRectF box(place.box.topLeft(), place.box.isEmpty() ? image.size() : place.box.size());
            // Both images start with undefined pixels, possibly shared, until a fill gives each
            // its own; neither may be read or painted before that.
            QImage drawn(120, 140, QImage::Format_ARGB32_Premultiplied), filled = drawn;
            // Twice: the second time from the kept image.
            for (int time = 0; time < 2; ++time) {
                // The second pass starts from white again, so what is compared later comes from
                // that pass alone.
                drawn.fill(Qt::white);
                QPainter p(&drawn);
                p.setTransform(place.painter);
                image.draw(p, box);
            }
            filled.fill(Qt::white);
            {
                // The inner block ends this painter before the pixels are read.
                QPainter p(&filled);
                p.setTransform(place.painter);
                // Moving comes before scaling, so the corner of the box is not scaled along with
                // the glyph. At the image's own size both factors are 1; in the last place they
                // stretch it to 30 by 40.
                p.translate(box.topLeft());
                p.scale(box.width() / image.size().width(), box.height() / image.size().height());
                // The clip is given in the image's own units, after the scaling, and so matches
                // the box on the painter. It cuts off the slight overhang that the ink test above
                // allows.
                p.setClipRect(QRectF(QPointF(0, 0), image.size()));
                p.setRenderHint(QPainter::Antialiasing);
                for (const auto& layer : image.layers()) p.fillPath(layer.path, layer.color);
            }
            int largest = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    // Alpha need not be compared: both images start as opaque white, and painting
                    // over that leaves them opaque.
                    const QRgb a = drawn.pixel(x, y), b = filled.pixel(x, y);
                    largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                }
            // The largest difference of any colour channel may be 2 out of 255, which leaves room
            // for rounding but not for an edge that has moved.
            EXPECT_LE(largest, 2) << name.toStdString() << " at " << box.x() << "," << box.y() << " size "
                                  << box.width() << "x" << box.height() << " painter moved "
                                  << place.painter.dx() << "," << place.painter.dy() << " scaled "
                                  << place.painter.m11();
        }
    }
}

TEST(KxStaffImages, CursorKeepsItsHotSpotAtTheArrowTip) {
    const auto& cursor = KxStaffImages::noteOnCursor();
    // The hot spot is the pixel that does the pointing, so it must stay with the tip if the arrow
    // is redrawn.
    EXPECT_EQ(cursor.hotSpot, QPoint(2, 1));
    ASSERT_FALSE(cursor.image.isNull());
    EXPECT_EQ(cursor.image.name(), "NoteOn");
    const QImage& pixels = cursor.image.image();
    // This pixel lies directly below the hot spot and must be covered by the arrow.
    EXPECT_GT(qAlpha(pixels.pixel(2, 2)), 0);
    // Nothing reaches further up or left than the tip's outline.
    for (int y = 0; y < pixels.height(); ++y)
        EXPECT_EQ(qAlpha(pixels.pixel(0, y)), 0) << y;
}

TEST(KxStaffImages, TextAttributes) {
    struct Case {
        const KxTextAttribute& attr;
        int size;
        bool bold;
        bool italic;
        QColor color;
    };
    const QColor black = Qt::black, white = Qt::white, brown = QColor::fromRgbF(0.6, 0.4, 0.2);
    const std::vector<Case> cases{
        {KxStaffImages::timeSigAttribute(), 20, true, false, black},
        {KxStaffImages::titleAttribute(), 10, true, false, black},
        {KxStaffImages::infoAttribute(), 9, true, false, brown},
        {KxStaffImages::dynamicsAttribute(), 12, false, true, black},
        {KxStaffImages::accidentalAttribute(), 12, true, false, white},
        {KxStaffImages::printChordAttribute(), 15, false, false, black},
        {KxStaffImages::printTitleAttribute(), 24, false, true, black},
        {KxStaffImages::percussionAttribute(), 9, true, false, black},
        {KxStaffImages::phraseAttribute(), 10, true, false, white},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // pixelSize answers -1 for a font whose size was set in points, so this also checks that
        // the sizes are given in pixels.
        EXPECT_EQ(c.attr.font.pixelSize(), c.size);
        EXPECT_EQ(c.attr.font.bold(), c.bold);
        EXPECT_EQ(c.attr.font.italic(), c.italic);
        EXPECT_EQ(c.attr.color, c.color);
        // "Times" resolves to an installed family of the same metrics.
        const QString family = QFontInfo(c.attr.font).family();
        // QFontInfo names the family that was really matched, while the font itself would only
        // repeat the one asked for.
        EXPECT_TRUE(family == "Nimbus Roman" || family == "Liberation Serif") << family.toStdString();
    }
}

TEST(NotationArtwork, MissingGlyphsAreReportedOnceAndLeaveImagesEmpty) {
    // Neither path exists, so loading has to return an invalid font instead of failing outright.
    const NotationGlyphFont none = NotationGlyphFont::load("/nonexistent/emmentaler.otf", "/nonexistent/emmentaler.svg");
    EXPECT_FALSE(none.isValid());
    // The log must exist before the drawing starts, because the warnings are raised during it.
    WarningLog log;
    const auto images = NotationArtwork::drawNotationImages(none);
    const QStringList& names = NotationArtwork::notationImageNames();
    // Images and names are paired by index below, so a length mismatch has to stop the test here.
    ASSERT_EQ(images.size(), std::size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        if (names[i] == "caution") {
            // Drawn without the music font.
            EXPECT_FALSE(images[i].isNull());
            EXPECT_EQ(log.count("\"caution\""), 0);
        } else {
            EXPECT_TRUE(images[i].isNull());
            EXPECT_TRUE(images[i].image().isNull());
            // The quotes are part of the fragment, so only a warning that names exactly this image
            // is counted. One is expected: none would hide the gap, and more would repeat it.
            EXPECT_EQ(log.count("\"" + names[i] + "\""), 1);
        }
    }
    const KxNotationImage cursor = NotationArtwork::drawNoteOnCursorImage(none);
    EXPECT_FALSE(cursor.isNull());  // the arrow alone still points
    // The cursor also uses the music font, so its missing part is reported once although the image
    // itself is not null.
    EXPECT_EQ(log.count("NoteOn"), 1);
}

}  // namespace
