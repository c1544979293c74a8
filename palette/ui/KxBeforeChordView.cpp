/*
 * Gives the base view the palette's previous chord, or null without a palette, and sounds it on a
 * left press.
 */
#include "palette/ui/KxBeforeChordView.h"

#include <QMouseEvent>

KxBeforeChordView::KxBeforeChordView(QWidget* parent)
    : KxChordNameView(QColor::fromRgbF(1.0, 0.95, 0.7, 0.5), parent) {}

std::shared_ptr<KxChord> KxBeforeChordView::paletteChord() const {
    return o_chordPalette ? o_chordPalette->beforeChord() : nullptr;
}

void KxBeforeChordView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return KxChordNameView::mousePressEvent(event);
    // Set first, since soundOn is given no chord.
    setSoundChord(paletteChord());
    soundOn();
}
