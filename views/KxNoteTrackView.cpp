/*
 * Draws a note track's piano roll and its phrase blocks by passing the row's roll to shared
 * drawing functions.
 */
#include "views/KxNoteTrackView.h"

#include "views/KxPianoRollDrawing.h"

void KxNoteTrackView::drawPianoRoll(YUpPainter& painter, const QRectF& dirty) {
    KxPianoRollDrawing::drawNoteRoll(painter, pianoRoll(), dirty);
}

void KxNoteTrackView::drawPhraseContainer(YUpPainter& painter, const KxPhraseContainerBase& phrase) {
    KxPianoRollDrawing::drawPhraseContainer(painter, pianoRoll(), phrase);
}
