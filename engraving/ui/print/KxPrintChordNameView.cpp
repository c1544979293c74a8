/*
 * Draws a strip of text above printed music: bar numbers at height 15 and chord names at height 0.
 * Both take their x from the base row's bar conversions, so they share one grid. drawRect turns
 * the dirty rectangle into a bar range, prints the numbers and hands the same rectangle to
 * drawChord, which picks chords by intersection.
 */
#include "engraving/ui/print/KxPrintChordNameView.h"

#include <QString>
#include <algorithm>

#include "drawing/YUpPainter.h"
#include "model/KxChordContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"
#include "theory/images/KxStaffImages.h"

void KxPrintChordNameView::drawRect(YUpPainter& painter, const QRectF& dirty) {
    KxSentenceProtocol* sentence = selectedSentence();
    if (!sentence) return;
    int first = 0, last = 0, beat = 0, position = 0;
    convertPoint({dirty.left(), 0}, first, beat, position);
    convertPoint({dirty.right(), 0}, last, beat, position);
    // The row ends where its last bar ends: the bar starting at the right
    // edge belongs to the next row.
    if (convertXposFrombar(last, 0, 0) >= width()) --last;
    // With 12 bars and a right edge falling in bar 14, the loop ends at 12; its start is held at 1
    // in the same way.
    last = std::min(last, sentence->noOfBars());
    const KxTextAttribute& numbers = KxStaffImages::dynamicsAttribute();
    for (int bar = std::max(first, 1); bar <= last; ++bar)
        painter.drawText(QPointF(convertXposFrombar(bar, 0, 0), 15), QString::asprintf("%2d", bar), numbers.font,
                         numbers.color);
    drawChord(painter, dirty);
}

void KxPrintChordNameView::drawChord(YUpPainter& painter, const QRectF& dirty) {
    KxSentenceProtocol* sentence = selectedSentence();
    const KxTrack* chords = sentence ? sentence->chordTrack() : nullptr;
    if (!chords) return;
    const KxTrack* track = instrument();
    const std::optional<std::string> keyShift = track ? track->keyShift() : std::nullopt;
    const KxTextAttribute& a = KxStaffImages::printChordAttribute();
    for (const auto& c : chords->contents()) {
        if (!c || c->containerClass() != KxContainerClass::Chord) continue;
        const auto& cc = static_cast<const KxChordContainer&>(*c);
        if (!cc.chord()) continue;
        const vd::Rect r = convertFrombar(cc.bar(), cc.beat(), cc.position(), cc.noteDuration());
        // QRectF::intersects is false for a rectangle of zero width, so the width is raised to at
        // least 1 and such a chord still gets its name.
        if (!QRectF(r.x, r.y, std::max(1.0, r.width), r.height).intersects(dirty)) continue;
        painter.drawText(QPointF(r.x + 4, 0), QString::fromStdString(cc.chord()->chordNameToransposeKey(keyShift)),
                         a.font, a.color);
    }
}
