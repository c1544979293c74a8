#include "palette/ui/KxChordStaffView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "drawing/YUpPainter.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/images/KxStaffImages.h"

namespace {

// Staff lines, y up: the bass staff G2..A3, the treble staff E4..F5.
constexpr double kBassBottom = 30, kBassTop = 54;
constexpr double kTrebleBottom = 84, kTrebleTop = 108;
constexpr double kStep = 3;
constexpr double kSpace = 2 * kStep;
constexpr double kSecondShift = 16;
constexpr double kHeadWidth = 9;        // the whole note at this scale
constexpr double kLedgerOverhang = 2.5;
// Accidentals: their right edge 1.5 left of the heads; one more column to
// the left for each neighbour closer than this.
constexpr double kAccidentalX = -6;
constexpr double kAccidentalColumn = 5.5;
constexpr double kAccidentalClearance = 12;

// Image anchors (their lower-left corner) relative to the point they mark,
// for the images at kImageScale.
constexpr double kClefLineAbove = 16 * KxChordStaffView::kImageScale;  // G and F lines above the anchor
constexpr double kHeadBelow = 4 * KxChordStaffView::kImageScale;
constexpr double kFlatBelow = 4 * KxChordStaffView::kImageScale;
constexpr double kSharpBelow = 8 * KxChordStaffView::kImageScale;

// Heads 12 right of each bar line, so that two columns of accidentals stay
// clear of it and a head moved right for a second, with its ledger line,
// stays left of the next one.
constexpr double kPlaceBarX[2] = {40, 80};
constexpr double kPlaceNoteX[2] = {52, 92};

}  // namespace

KxChordStaffView::KxChordStaffView(QWidget* parent) : QWidget(parent) { setFixedSize(kWidth, kHeight); }

void KxChordStaffView::setSourceChordAtIndex(int place, std::shared_ptr<KxChord> chord) {
    if (place < 0 || place > 1) return;
    _sourceChord[std::size_t(place)] = std::move(chord);
    update();
}

std::shared_ptr<KxChord> KxChordStaffView::sourceChord(int place) const {
    return place == 0 || place == 1 ? _sourceChord[std::size_t(place)] : nullptr;
}

double KxChordStaffView::noteY(int staffHeight) {
    return staffHeight > 18 ? kStep * staffHeight + 12 : kStep * staffHeight - 6;
}

KxChordStaffView::Layout KxChordStaffView::layoutNotes(const std::vector<std::shared_ptr<KxNote>>& ascending,
                                                       double noteX) {
    Layout layout;
    // Heads: the upper note of a second goes to the right, the next one of a
    // cluster back to the left.
    std::optional<double> previousY;
    double previousShift = 0;
    for (const auto& note : ascending) {
        if (!note) continue;
        PlacedNote placed;
        placed.treble = note->noteHeight() > 18;
        placed.y = noteY(note->noteHeight());
        const bool second = previousY && placed.y - *previousY < kSpace;
        const double shift = second && previousShift == 0 ? kSecondShift : 0;
        placed.x = noteX + shift;
        placed.accidental = note->accidental();
        previousY = placed.y;
        previousShift = shift;
        layout.notes.push_back(placed);
    }

    // Accidentals from the top down, each in the first column clear of the
    // signs already placed there.
    std::vector<std::vector<double>> columns;
    for (auto it = layout.notes.rbegin(); it != layout.notes.rend(); ++it) {
        if (it->accidental == 0) continue;
        std::size_t column = 0;
        for (; column < columns.size(); ++column)
            if (std::none_of(columns[column].begin(), columns[column].end(),
                             [&](double y) { return std::abs(y - it->y) < kAccidentalClearance; }))
                break;
        if (column == columns.size()) columns.emplace_back();
        columns[column].push_back(it->y);
        it->accidentalX = noteX + kAccidentalX - kAccidentalColumn * double(column);
    }

    // Ledger lines from the staff out to each head outside it.
    auto ledger = [&](const PlacedNote& n, double y) {
        Ledger line{n.x - kLedgerOverhang, n.x + kHeadWidth + kLedgerOverhang, y};
        if (std::find(layout.ledgers.begin(), layout.ledgers.end(), line) == layout.ledgers.end())
            layout.ledgers.push_back(line);
    };
    for (const PlacedNote& n : layout.notes) {
        const double top = n.treble ? kTrebleTop : kBassTop;
        const double bottom = n.treble ? kTrebleBottom : kBassBottom;
        for (double y = top + kSpace; y <= n.y; y += kSpace) ledger(n, y);
        for (double y = bottom - kSpace; y >= n.y; y -= kSpace) ledger(n, y);
    }
    return layout;
}

void KxChordStaffView::drawChord(YUpPainter& painter, const KxChord& chord, double barX, double noteX) {
    painter.drawLine({barX, kBassBottom}, {barX, kTrebleTop}, Qt::black, 0.5);
    std::vector<std::shared_ptr<KxNote>> notes;
    chord.componentKxNotes(notes);
    const Layout layout = layoutNotes(notes, noteX);
    for (const Ledger& l : layout.ledgers) painter.drawLine({l.x1, l.y}, {l.x2, l.y}, Qt::black, 1);
    for (const PlacedNote& n : layout.notes) {
        painter.drawNotation(KxStaffImages::wholenoteImage(), {n.x, n.y - kHeadBelow}, kImageScale);
        if (n.accidental < 0)
            painter.drawNotation(KxStaffImages::flatImge(), {n.accidentalX, n.y - kFlatBelow}, kImageScale);
        else if (n.accidental > 0)
            painter.drawNotation(KxStaffImages::sharpImage(), {n.accidentalX, n.y - kSharpBelow}, kImageScale);
    }
}

void KxChordStaffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    YUpPainter up(painter, height());
    const double w = width();
    up.fillRect(QRectF(0, 0, w, height()), QColor::fromRgbF(0.9, 0.9, 0.9, 1.0));
    for (double y = kBassBottom; y <= kBassTop; y += kSpace) up.drawLine({0, y}, {w, y}, Qt::black, 1);
    for (double y = kTrebleBottom; y <= kTrebleTop; y += kSpace) up.drawLine({0, y}, {w, y}, Qt::black, 1);
    const QColor highlight = palette().color(QPalette::Highlight);
    up.drawLine({0, 1}, {w, 1}, highlight, 4);
    up.drawLine({0, height() - 4.0}, {w, height() - 4.0}, highlight, 4);
    // The G clef curls round the G line (the second from the bottom), the F
    // clef's dots frame the F line (the second from the top).
    up.drawNotation(KxStaffImages::gclefImage(), {5, kTrebleBottom + kSpace - kClefLineAbove}, kImageScale);
    up.drawNotation(KxStaffImages::fclefImage(), {7, kBassTop - kSpace - kClefLineAbove}, kImageScale);

    for (int place = 0; place < 2; ++place)
        if (const auto& chord = _sourceChord[std::size_t(place)])
            drawChord(up, *chord, kPlaceBarX[place], kPlaceNoteX[place]);
    up.fillRect(QRectF(40, 5, 40, height() - 10), QColor::fromRgbF(0.9, 0.9, 0.9, 0.4));
}
