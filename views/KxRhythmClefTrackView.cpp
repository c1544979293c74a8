/*
 * Draws the header beside a rhythm row: striped drum lanes with a name at each drum's stored
 * height, then the caution image and the focus frame on top. The names follow heights kept in the
 * drum map, which resetDrumMap writes, so drawing itself computes only the stripes.
 */
#include "views/KxRhythmClefTrackView.h"

#include "drawing/YUpPainter.h"
#include "model/KxTrack.h"
#include "theory/KxPercussionInfo.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxRhythmTrackView.h"
#include "views/KxTrackDrawing.h"

namespace {
constexpr int kLanes = KxTrackGeometry::drumLaneCount;
}

double KxRhythmClefTrackView::height() const {
    return instrument() && !instrument()->isExpand() ? KxTrackGeometry::collapsedHeight : maxHeight();
}

double KxRhythmClefTrackView::maxHeight() const { return KxRhythmTrackView::rhythmHeight; }

void KxRhythmClefTrackView::resetDrumMap() {
    if (!instrument()) return;
    const auto& map = instrument()->drumsetMap();
    for (std::size_t i = 0; i < map.size() && i < std::size_t(kLanes); ++i) {
        // Heights start two below the stripes of drawBackground: drum 0 gets 30 for the stripe at
        // 32, drum 22 gets 206 for the one at 208.
        map[i]->setNoteHeight(30 + 8 * int(i));
        map[i]->setBeforeNumber(-1);
    }
}

void KxRhythmClefTrackView::drawBackground(YUpPainter& painter) {
    // Without an instrument the empty map takes over, so the stripes are still drawn.
    static const KxTrack::DrumMap none;
    const auto& map = instrument() ? instrument()->drumsetMap() : none;
    const KxTextAttribute& a = KxStaffImages::percussionAttribute();
    for (int i = 0; i < kLanes; ++i) {
        if (i % 2 == 0) painter.fillRect(QRectF(0, 32 + 8 * i, width(), 8), KxTrackDrawing::drumLaneColor());
        if (std::size_t(i) < map.size() && map[i])
            painter.drawText(QPointF(4, map[i]->noteHeight()), QString::fromStdString(map[i]->name()), a.font, a.color);
    }
}

void KxRhythmClefTrackView::drawNormalView(YUpPainter& painter) {
    drawBackground(painter);
    const int h = frameHeight();
    if (instrument() && instrument()->isCaution()) painter.drawNotation(KxStaffImages::cautionImage(), QPointF(3, h - 54));
    if (hasFocus()) KxTrackDrawing::drawFocusFrame(painter, width(), h);
}
