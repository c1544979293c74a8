#pragma once
// The staff of a printed row: a track row that places everything on the
// row's own print grid (bar topBar at x 0, beats beatLength apart) and draws
// only what a lead sheet shows: no selection, no rubber band, no red belts,
// no message lane; staff lines on every track, in notation no bar line at
// the left edge (the header's opening line stands there), and the bar line
// that closes the row where the next bar would start, in the column just
// right of its bars (the page leaves it to the row). The page builder sets
// the grid once; the row never takes input.

#include "views/KxTrackView.h"

class QPainter;

class KxPrintTrackView : public KxTrackView {
    Q_OBJECT
public:
    explicit KxPrintTrackView(QWidget* parent = nullptr);

    int topBar() const { return _topBar; }
    void setTopBar(int bar) { _topBar = bar; }
    int barLength() const { return _barLength; }
    void setBarLength(int length) { _barLength = length; }
    int beatLength() const { return _beatLength; }
    void setBeatLength(int length) { _beatLength = length; }

    // ---- The print grid ----
    using KxTrackGeometry::convertFrombar;
    void convertPoint(vd::Point point, int& bar, int& beat, int& position) const override;
    vd::Rect convertFrombar(int bar, int beat, int position, int duration) const override;
    int convertXposFrombar(int bar, int beat, int position) const override;

    // Paints the row at its size into a painter placed at its top-left, on
    // whatever is there already (a page).
    void printRow(QPainter& painter);

protected:
    void drawBackground(YUpPainter& painter, const QRectF& dirty) override;
    void drawStaff(YUpPainter& painter, const QRectF& dirty) override;
    void drawNotes(YUpPainter& painter, const QRectF& dirty) override;
    void drawMIDImessage(YUpPainter&, const QRectF&) override {}
    // The screen rows' piano roll on the print grid, coloured by harmony.
    void drawPianoRoll(YUpPainter& painter, const QRectF& dirty) override;
    KxTrackDrawing::Row printDrawingRow() const;

private:
    int _topBar = 1;
    int _barLength = 0;
    int _beatLength = 0;
};
