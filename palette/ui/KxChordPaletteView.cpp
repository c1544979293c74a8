/*
 * A left click makes this view the palette's selected one, then sounds the chord the palette
 * reports and hands it back as the target.
 */
#include "palette/ui/KxChordPaletteView.h"

#include <QMouseEvent>

KxChordPaletteView::KxChordPaletteView(QWidget* parent)
    : KxChordPaletteView(QColor::fromRgbF(0.5, 1.0, 0.7, 0.5), parent) {}

KxChordPaletteView::KxChordPaletteView(QColor background, QWidget* parent) : KxChordNameView(background, parent) {}

std::shared_ptr<KxChord> KxChordPaletteView::paletteChord() const {
    return o_chordPalette ? o_chordPalette->selectedChord() : nullptr;
}

bool KxChordPaletteView::isSelectedChordView() const {
    return o_chordPalette && o_chordPalette->selectedChordView() == role();
}

void KxChordPaletteView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !o_chordPalette) return KxChordNameView::mousePressEvent(event);
    // The role is set first because paletteChord() asks the palette for its selected chord.
    // Clearing the target next means a click that finds no chord passes on only null.
    o_chordPalette->setSelectedChordView(role());
    o_chordPalette->setTargetChord(nullptr);
    setSoundChord(paletteChord());
    if (soundChord()) {
        soundOn();
        o_chordPalette->setTargetChord(soundChord());
    }
    update();
}
