// The part of the row that hands its state to the piano-roll drawing core.
#include "views/KxPianoRollDrawing.h"
#include "views/KxTrackView.h"

KxPianoRollDrawing::Roll KxTrackView::pianoRoll() const {
    KxPianoRollDrawing::Roll roll;
    roll.row = drawingRow();
    roll.drumRow = rowClass() == RowClass::Rhythm;
    roll.movingContainer = pianoRollMovingContainer();
    roll.entryNote = pianoRollEntryNote();
    roll.selected = &selectedContainers();
    return roll;
}
