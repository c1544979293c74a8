/*
 * Paints the matrix background for each mode and keeps the two images. For every cell draw fetches
 * the guide text from the chord tables, markOfGuide reduces it to a function and a substitute
 * flag, and cellColor and functionLetter turn that mark into a fill and a letter. Rows and columns
 * count from 1 and y grows upward, so row 1 lies at the bottom. The grid lines come after the
 * cells so that no fill covers them.
 */
#include "palette/ui/KxChordMatrixGuide.h"

#include <QPainter>
#include <string_view>

#include "drawing/YUpPainter.h"
#include "theory/KxChord.h"
#include "theory/KxChordTables.h"
#include "theory/images/KxStaffImages.h"

// Leading spaces go first, then all from the next space on, then the prefix. "
// substitute_Dominant" becomes "Dominant" with the flag set; "  DominantForIIm7" fails the exact
// comparisons and is caught by its beginning as a secondary dominant. A text that names no known
// function loses the flag again, so None never comes with substitute.
KxChordMatrixGuide::Mark KxChordMatrixGuide::markOfGuide(const std::string& guideText) {
    std::string_view text = guideText;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // "substitute_SubDominant (DominantForIIIm7)": the first function names it.
    text = text.substr(0, text.find(' '));
    Mark mark;
    constexpr std::string_view kSubstitute = "substitute_";
    if (text.starts_with(kSubstitute)) {
        mark.substitute = true;
        text.remove_prefix(kSubstitute.size());
    }
    if (text == "Tonic")
        mark.function = Function::Tonic;
    else if (text == "SubDominant")
        mark.function = Function::SubDominant;
    else if (text == "SubDominantMinor")
        mark.function = Function::SubDominantMinor;
    else if (text == "Dominant")
        mark.function = Function::Dominant;
    else if (text.starts_with("DominantFor"))
        mark.function = Function::SecondaryDominant;
    else
        mark.substitute = false;
    return mark;
}

QColor KxChordMatrixGuide::cellColor(const Mark& mark) {
    QColor color;
    switch (mark.function) {
    // Returned at once, so an unmarked cell is never lightened.
    case Function::None: return QColor(252, 252, 250);
    case Function::Tonic: color = QColor(112, 190, 110); break;
    case Function::SubDominant: color = QColor(110, 160, 225); break;
    case Function::SubDominantMinor: color = QColor(150, 130, 215); break;
    case Function::Dominant: color = QColor(235, 120, 100); break;
    case Function::SecondaryDominant: color = QColor(240, 185, 80); break;
    }
    // Substitutes in a paler shade of their function.
    return mark.substitute ? color.lighter(140) : color;
}

namespace {

QString functionLetter(KxChordMatrixGuide::Function f) {
    using F = KxChordMatrixGuide::Function;
    switch (f) {
    case F::Tonic: return QStringLiteral("T");
    case F::SubDominant: return QStringLiteral("S");
    case F::SubDominantMinor: return QStringLiteral("Sm");
    case F::Dominant: return QStringLiteral("D");
    case F::SecondaryDominant: return QStringLiteral("(D)");
    case F::None: break;
    }
    return {};
}

}  // namespace

QString KxChordMatrixGuide::columnHeading(int column) {
    const auto type = KxChord::chordTypeOfMatrxColumn(column);
    // No value means no such column, hence no heading; an empty string is a real type, the plain
    // triad, and needs a visible word.
    if (!type) return {};
    return type->empty() ? QStringLiteral("maj") : QString::fromStdString(*type);
}

QImage KxChordMatrixGuide::draw(int mode) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before parts of it are left
    // unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    YUpPainter up(painter, kHeight);

    QFont letters = KxStaffImages::fontNamed(QStringLiteral("Times-Bold"), 9);
    QFont headings = KxStaffImages::fontNamed(QStringLiteral("Times-Bold"), 10);
    QFont degrees = KxStaffImages::fontNamed(QStringLiteral("Times-Bold"), 10);
    // Measured against the image, so that the widths match its resolution and not the screen's.
    const QFontMetricsF letterMetrics(letters, &image);

    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            // Row 1, column 1 starts at (40, 0); row 12, column 17 starts at (360, 220) and ends
            // at the grid's corner (380, 240).
            const QRectF cell(kGridLeft + kCell * (column - 1), kCell * (row - 1), kCell, kCell);
            // The tables count from 0, the grid from 1.
            const Mark mark = markOfGuide(KxChordTables::shared().guide(row - 1, column - 1, mode));
            up.fillRect(cell, cellColor(mark));
            const QString letter = functionLetter(mark.function);
            if (!letter.isEmpty()) {
                // Centres the letter: one 8 wide starts 6 into the 20 wide cell.
                const qreal x = cell.x() + (kCell - letterMetrics.horizontalAdvance(letter)) / 2;
                up.drawText(QPointF(x, cell.y() + 4), letter, letters,
                            mark.substitute ? QColor(70, 70, 70) : QColor(20, 20, 20));
            }
        }

    // Grid lines; heavier ones part the major and the minor chord types, and
    // frame the tonic's row.
    const QColor line(150, 150, 150);
    for (int column = 0; column <= kColumns; ++column) {
        const qreal x = kGridLeft + kCell * column;
        up.drawLine({x, 0}, {x, kGridTop}, line, column == 11 ? 1.6 : 0.5);
    }
    for (int row = 0; row <= kRows; ++row) {
        const qreal y = kCell * row;
        up.drawLine({kGridLeft, y}, {kGridRight, y}, line, row == 6 || row == 7 ? 1.6 : 0.5);
    }

    // Column headings, reading upward, and the roman degrees at the right.
    for (int column = 1; column <= kColumns; ++column) {
        const qreal x = kGridLeft + kCell * (column - 1);
        const QFontMetricsF metrics(headings, &image);
        // The text is turned, so its ascent lies left of the baseline and its descent right. With
        // ascent 9 and descent 3 the baseline falls at x + 13 and the text covers x + 4 to x + 16,
        // centred in the cell.
        const qreal baseline = x + (kCell + metrics.ascent() - metrics.descent()) / 2;
        up.drawTextUpward(QPointF(baseline + metrics.descent(), kGridTop + 3), columnHeading(column), headings,
                          Qt::black);
    }
    for (int row = 1; row <= kRows; ++row)
        up.drawText(QPointF(kGridRight + 4, kCell * (row - 1) + 5),
                    QString::fromStdString(KxChord::degreeNameOfFifthsCycle(row).value_or("")), degrees,
                    QColor(60, 60, 60));
    return image;
}

// The first call draws both images, whichever name it asks for, and needs a running
// QGuiApplication because draw uses fonts. The references stay valid until the program exits.
const QImage& KxChordMatrixGuide::imageNamed(const QString& name) {
    static const QImage major = draw(0);
    static const QImage minor = draw(1);
    static const QImage none;
    if (name == QLatin1String("majorguide")) return major;
    if (name == QLatin1String("minorguide")) return minor;
    return none;
}

const QImage& KxChordMatrixGuide::guideForMode(int mode) {
    return imageNamed(mode == 0 ? QStringLiteral("majorguide") : QStringLiteral("minorguide"));
}
