#include "views/KxRhythmClefTrackView.h"

#include "model/KxTrack.h"
#include "views/KxRhythmTrackView.h"

double KxRhythmClefTrackView::height() const {
    return instrument() && !instrument()->isExpand() ? KxTrackGeometry::collapsedHeight : maxHeight();
}

double KxRhythmClefTrackView::maxHeight() const { return KxRhythmTrackView::rhythmHeight; }

void KxRhythmClefTrackView::resetDrumMap() {}

void KxRhythmClefTrackView::drawBackground(YUpPainter&) {}

void KxRhythmClefTrackView::drawNormalView(YUpPainter&) {}
