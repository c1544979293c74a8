#include "views/KxRhythmTrackView.h"

#include "model/KxTrack.h"

double KxRhythmTrackView::height() const {
    const KxTrack* track = instrument();
    return track && !track->isExpand() ? collapsedHeight : rhythmHeight;
}
