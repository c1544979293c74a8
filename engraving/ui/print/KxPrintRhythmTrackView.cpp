/*
 * Swaps the base row's staff for drum lanes: points and notes are converted through the track's
 * drum map, and the background is the drum staff alone. Both conversions cope with a row that has
 * no track.
 */
#include "engraving/ui/print/KxPrintRhythmTrackView.h"

#include "engraving/KxPrintGeometry.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxRhythmTrackView.h"
#include "views/KxTrackDrawing.h"

double KxPrintRhythmTrackView::height() const {
    const KxTrack* track = instrument();
    return track && !track->isExpand() ? collapsedHeight : maxHeight();
}

double KxPrintRhythmTrackView::maxHeight() const { return KxRhythmTrackView::rhythmHeight; }

std::shared_ptr<KxNote> KxPrintRhythmTrackView::convertNoteFromPoint(vd::Point point) const {
    const KxTrack* track = instrument();
    return track ? drumNoteAtY(track->drumsetMap(), point.y) : nullptr;
}

// The bar is ignored because the lanes come from the drum map alone. Without a track the note is
// looked up in an empty map.
KxNoteInfo KxPrintRhythmTrackView::convertHeightFromNote(const std::shared_ptr<KxNote>& note, int) const {
    static const DrumLanes none;
    const KxTrack* track = instrument();
    return KxPrintGeometry::printDrumHeight(track ? track->drumsetMap() : none, note);
}

void KxPrintRhythmTrackView::drawBackground(YUpPainter& painter, const QRectF& dirty) {
    // A printed row has no selection to shade and no curves between drums.
    drawStaff(painter, dirty);
}

void KxPrintRhythmTrackView::drawStaff(YUpPainter& painter, const QRectF& dirty) {
    KxTrackDrawing::drawDrumStaff(painter, printDrawingRow(), dirty);
}
