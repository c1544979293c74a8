/*
 * Converts between x and bar, beat and tick for a staff row on paper, and gives drum notes their
 * lane heights. Each x conversion first has gridOf build a grid from the row's selected sentence,
 * then leaves the arithmetic to that grid; without a sentence it gives a fixed fallback.
 */
#include "engraving/KxPrintGeometry.h"

#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"

namespace {

constexpr int kDrumViewType = 3;

}  // namespace

bool KxPrintGeometry::gridOf(const KxTrackGeometry& row, int beatLength, int topBar, KxPrintGrid& grid) {
    KxSentenceProtocol* s = row.selectedSentence();
    if (!s) return false;
    grid = KxPrintGrid(s->numeratorOfTimeSig(), s->denominatorOfTimeSig(), beatLength, topBar);
    return true;
}

void KxPrintGeometry::printPoint(const KxTrackGeometry& row, int beatLength, int topBar, vd::Point point, int& bar,
                                 int& beat, int& position) {
    // A placeholder, as the grid has no default constructor: gridOf overwrites it, or the function
    // returns before using it.
    KxPrintGrid grid(4, 4, 2, 1);
    if (!gridOf(row, beatLength, topBar, grid)) {
        bar = beat = position = -1;
        return;
    }
    // In 4/4 with a beat length of 20 and topBar 5, x 95 gives bar 6, beat 0, position 720.
    grid.place(point.x, bar, beat, position);
}

vd::Rect KxPrintGeometry::printSpan(const KxTrackGeometry& row, int beatLength, int topBar, int bar, int beat,
                                    int position, int duration) {
    KxPrintGrid grid(4, 4, 2, 1);
    if (!gridOf(row, beatLength, topBar, grid)) return {};
    // The span covers the full row height; in 4/4 with a beat length of 20, 960 ticks are 20 - 2 =
    // 18 wide.
    return {grid.spanX(bar, beat, position), 0, grid.spanWidth(duration), row.boundsHeight()};
}

int KxPrintGeometry::printXpos(const KxTrackGeometry& row, int beatLength, int topBar, int bar, int beat,
                               int position) {
    KxPrintGrid grid(4, 4, 2, 1);
    if (!gridOf(row, beatLength, topBar, grid)) return 0;
    return grid.xpos(bar, beat, position);
}

KxNoteInfo KxPrintGeometry::convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const {
    const KxTrack* track = instrument();
    if (track && track->viewType() == kDrumViewType) return printDrumHeight(track->drumsetMap(), note);
    return KxTrackGeometry::convertHeightFromNote(note, bar);
}

KxNoteInfo KxPrintGeometry::printDrumHeight(const DrumLanes& map, const std::shared_ptr<KxNote>& note) {
    KxNoteInfo info = drumHeightFromNote(map, note);
    info.middleLine = float(drumLaneBottom + drumLaneSpacing * drumLaneCount / 2);
    return info;
}
