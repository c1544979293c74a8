/*
 * Hands the row's piano-roll painting on to KxPianoRollDrawing, with the row's own roll and dirty
 * rectangle.
 */
#include "views/KxChordNoteView.h"

#include "views/KxPianoRollDrawing.h"

KxChordNoteView::KxChordNoteView(QWidget* parent) : KxTrackView(parent) {}

KxChordNoteView::~KxChordNoteView() = default;

void KxChordNoteView::drawPianoRoll(YUpPainter& painter, const QRectF& dirty) {
    KxPianoRollDrawing::drawChordNoteRoll(painter, pianoRoll(), dirty);
}

