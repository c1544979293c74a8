#include "views/KxChordNoteView.h"

#include "views/KxPianoRollDrawing.h"

void KxChordNoteView::drawPianoRoll(YUpPainter& painter, const QRectF& dirty) {
    KxPianoRollDrawing::drawChordNoteRoll(painter, pianoRoll(), dirty);
}
