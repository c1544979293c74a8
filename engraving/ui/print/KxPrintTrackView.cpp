/*
 * Redirects the track row's coordinate conversions to the print grid and its drawing steps to
 * print variants. The overridden conversions hand the row itself, its beat length and its top bar
 * to KxPrintGeometry, so the grid must be set before anything is placed or painted. Staff, curves
 * and piano roll share one drawing description, made by printDrawingRow.
 */
#include "engraving/ui/print/KxPrintTrackView.h"

#include <QPainter>
#include <algorithm>

#include "drawing/YUpPainter.h"
#include "engraving/KxPrintGeometry.h"
#include "model/KxTrack.h"
#include "views/KxPianoRollDrawing.h"

KxPrintTrackView::KxPrintTrackView(QWidget* parent) : KxTrackView(parent) { setFocusPolicy(Qt::NoFocus); }

void KxPrintTrackView::convertPoint(vd::Point point, int& bar, int& beat, int& position) const {
    KxPrintGeometry::printPoint(*this, _beatLength, _topBar, point, bar, beat, position);
}

vd::Rect KxPrintTrackView::convertFrombar(int bar, int beat, int position, int duration) const {
    return KxPrintGeometry::printSpan(*this, _beatLength, _topBar, bar, beat, position, duration);
}

int KxPrintTrackView::convertXposFrombar(int bar, int beat, int position) const {
    return KxPrintGeometry::printXpos(*this, _beatLength, _topBar, bar, beat, position);
}

void KxPrintTrackView::printRow(QPainter& painter) {
    // QWidget::height() is named in full because the row has a height() of its own, the staff
    // height as a double; the flip needs the size the page gave the widget.
    YUpPainter up(painter, QWidget::height());
    drawRect(up, QRectF(0, 0, width(), QWidget::height()));
}

KxTrackDrawing::Row KxPrintTrackView::printDrawingRow() const {
    KxTrackDrawing::Row row = drawingRow();
    // At least 2, so a row whose beat length is still 0 gets a usable spacing.
    row.printBeatSpacing = std::max(2, _beatLength);
    row.isMarked = nullptr;
    row.focused = false;
    return row;
}

void KxPrintTrackView::drawBackground(YUpPainter& painter, const QRectF& dirty) {
    // Curves belong to notation only, and there only to pattern display or view type 0. They go
    // down before the staff, so the staff lines lie over them.
    if (KxTrack* track = instrument(); track && track->isNoteDisp() &&
                                        (track->isPatternDisplay() || track->viewType() == 0))
        // Every curve: a printed page is drawn whole, never in parts.
        KxTrackDrawing::drawCurves(painter, printDrawingRow(), QRectF(-1e9, -1e9, 2e9, 2e9));
    drawStaff(painter, dirty);
}

void KxPrintTrackView::drawStaff(YUpPainter& painter, const QRectF& dirty) {
    KxTrackDrawing::drawStaff(painter, printDrawingRow(), dirty);
}

void KxPrintTrackView::drawNotes(YUpPainter& painter, const QRectF& dirty) {
    KxTrack* track = instrument();
    if (!track || !selectedSentence()) return;
    QPainter& p = painter.painter();
    p.save();
    // Intersecting keeps the clip the page already set for this row; replacing it would let notes
    // spill into neighbouring rows.
    p.setClipRect(painter.map(dirty), Qt::IntersectClip);
    if (track->isNoteDisp())
        drawNote(painter, dirty);
    else
        drawPianoRoll(painter, dirty);
    p.restore();
}

void KxPrintTrackView::drawPianoRoll(YUpPainter& painter, const QRectF& dirty) {
    KxPianoRollDrawing::Roll roll;
    roll.row = printDrawingRow();
    roll.printed = true;
    roll.drumRow = rowClass() == RowClass::Rhythm;
    if (rowClass() == RowClass::ChordNote)
        KxPianoRollDrawing::drawChordNoteRoll(painter, roll, dirty);
    else
        KxPianoRollDrawing::drawNoteRoll(painter, roll, dirty);
}
