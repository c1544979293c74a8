#include "engraving/ui/print/KxPrintRhythmTrackView.h"

#include "model/KxTrack.h"
#include "views/KxRhythmTrackView.h"

double KxPrintRhythmTrackView::height() const {
    const KxTrack* track = instrument();
    return track && !track->isExpand() ? collapsedHeight : maxHeight();
}

double KxPrintRhythmTrackView::maxHeight() const { return KxRhythmTrackView::rhythmHeight; }
