/*
 * Feeds the palette view the live current chord, or null when no palette is set.
 */
#include "palette/ui/KxCurrentChordView.h"

KxCurrentChordView::KxCurrentChordView(QWidget* parent)
    : KxChordPaletteView(QColor::fromRgbF(1.0, 0.5, 0.5, 0.5), parent) {}

std::shared_ptr<KxChord> KxCurrentChordView::paletteChord() const {
    return o_chordPalette ? o_chordPalette->curChord() : nullptr;
}
