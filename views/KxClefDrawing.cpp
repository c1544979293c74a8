/*
 * Draws the fixed parts of a track header with a painter whose y grows upwards: staff lines,
 * clefs, time signature and key signature, plus the short texts beside them. The drawing functions
 * keep no state between calls, so a caller passes everything in and can call them in any order.
 * The text functions only build strings, and an empty result means there is nothing to draw.
 */
#include "views/KxClefDrawing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QStringList>

#include "drawing/YUpPainter.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxTrackDrawing.h"
#include "views/KxTrackGeometry.h"

namespace KxClefDrawing {

namespace {

// The half unit centres the one-unit pen between y and y + 1, so the line fills one row instead of
// straddling two.
void staffLine(YUpPainter& painter, double y, double width) {
    painter.drawLine(QPointF(0, y + 0.5), QPointF(width, y + 0.5), Qt::black, 1);
}

void timeSignature(YUpPainter& painter, double numeratorY, double denominatorY, int numerator, int denominator) {
    const KxTextAttribute& a = KxStaffImages::timeSigAttribute();
    painter.drawText(QPointF(70, numeratorY), QString::asprintf("%2d", numerator), a.font, a.color);
    painter.drawText(QPointF(70, denominatorY), QString::asprintf("%2d", denominator), a.font, a.color);
}

QString localized(const char* text) { return QCoreApplication::translate("KxClefTrackView", text); }

}  // namespace

void drawStaffLines(YUpPainter& painter, double width, bool grand) {
    for (int y : KxTrackGeometry::lowerStaffLines) staffLine(painter, y, width);
    if (grand)
        for (int y : KxTrackGeometry::upperStaffLines) staffLine(painter, y, width);
}

void drawClefsAndTimeSignature(YUpPainter& painter, int staffType, int numerator, int denominator,
                               bool withTimeSignature) {
    // The upper staff of a grand staff lies 72 above the lower one, so its G clef and time
    // signature are the single treble staff's moved up by 72: 40 becomes 112, 62 becomes 134.
    if (staffType == KxTrackGeometry::kGrandStaff) {
        painter.drawNotation(KxStaffImages::gclefImage(), QPointF(5, 112));
        painter.drawNotation(KxStaffImages::fclefImage(), QPointF(7, 56));
        if (withTimeSignature) {
            timeSignature(painter, 62, 44, numerator, denominator);
            timeSignature(painter, 134, 116, numerator, denominator);
        }
    } else if (staffType == KxTrackGeometry::kTrebleStaff) {
        painter.drawNotation(KxStaffImages::gclefImage(), QPointF(5, 40));
        if (withTimeSignature) timeSignature(painter, 62, 44, numerator, denominator);
    } else {
        painter.drawNotation(KxStaffImages::fclefImage(), QPointF(7, 56));
        if (withTimeSignature) timeSignature(painter, 62, 44, numerator, denominator);
    }
}

void drawKey(YUpPainter& painter, const std::string& writtenKey, int mode, int base) {
    const KxStaff::StringList* names = KxStaff::keyMap(writtenKey, mode);
    const KxStaff::StringList* octaves = KxStaff::keyOct(writtenKey, mode);
    if (!names || !octaves) return;
    // The two tables run in parallel, and the shorter one ends the walk.
    for (std::size_t i = 0; i < names->size() && i < octaves->size(); ++i) {
        int number = 0, accidental = 0, height = 0;
        KxNote::numberFromName((*names)[i], std::atoi((*octaves)[i].c_str()), number, accidental, height);
        const double x = 25 + 5.0 * i;
        // One step of height is 4 units. On base -44 a height of 30 puts a sharp at 64 and a flat
        // at 68; the offsets differ because the two images do. Any accidental other than 1 is
        // drawn as a flat.
        if (accidental == 1)
            painter.drawNotation(KxStaffImages::sharpImage(), QPointF(x, base + 4 * height - 12));
        else
            painter.drawNotation(KxStaffImages::flatImge(), QPointF(x, base + 4 * height - 8));
    }
}

QString keyShiftText(const std::string& sentenceKey, int mode, const std::optional<std::string>& keyShift) {
    // The trailing space belongs to the key name: "C " means no transposition, and a plain "C"
    // would not match here.
    if (!keyShift || *keyShift == "C ") return {};
    const std::string written = KxChord::transposeShiftRoot(sentenceKey, keyShift);
    return QString::fromStdString(written) + localized(mode == 0 ? " major" : " minor") +
           QStringLiteral(" in %1").arg(QString::fromStdString(*keyShift));
}

void drawLines(YUpPainter& painter, double x, double y, const QString& text, const QFont& font, const QColor& color) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const double spacing = QFontMetricsF(font, painter.painter().device()).lineSpacing();
    // Since y grows upwards, the first line gets the largest offset: of three lines they stand at
    // y + 2, y + 1 and y + 0 spacings.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(x, y + spacing * (lines.size() - 1 - i)), lines[i], font, color);
}

QString octaveText(int octShift) { return octShift == 0 ? QString() : QString::asprintf("oct\n %2d", octShift); }

QString trackText(int trackNo) { return QString::asprintf(" Track-%2d", trackNo + 1); }

QString recordingText(int channel) {
    if (channel == 0) return {};
    if (channel == 99) return QStringLiteral("Rec All Ch");
    return QString::asprintf("Rec %2dCh", channel);
}

}  // namespace KxClefDrawing
