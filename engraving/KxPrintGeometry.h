#pragma once
// A staff row's geometry on the print grid: the editor's vertical geometry
// (staff lines, heights, pitches) with every x taken from the row's own grid
// (KxPrintGrid) instead of the editor's zoom. The print job engraves each
// track once per run on one of these with bar 1 at x 0; a printed row of
// bars from topBar on shows the same engraving moved left by
// (topBar - 1) bar lengths, which is exact since the grid is linear in the
// bar. Print rows take no input: there is no snapping but to 240 ticks.

#include "engraving/KxPrintLayout.h"
#include "views/KxTrackGeometry.h"

class KxPrintGeometry : public KxTrackGeometry {
public:
    KxPrintGeometry() = default;
    KxPrintGeometry(KxTrackGeometryHost* host, KxTrack* instrument) : KxTrackGeometry(host, instrument) {}

    int topBar() const { return _topBar; }
    void setTopBar(int bar) { _topBar = bar; }
    int beatLength() const { return _beatLength; }
    void setBeatLength(int length) { _beatLength = length; }
    // The row's height in layout units: the track's staff height unless set.
    void setRowHeight(double height) { _rowHeight = height; }
    double height() const override { return _rowHeight > 0 ? _rowHeight : KxTrackGeometry::height(); }

    // The grid of a row of a shown sentence, or none.
    static bool gridOf(const KxTrackGeometry& row, int beatLength, int topBar, KxPrintGrid& grid);

    // ---- The print forms of the conversions; the print row widgets answer
    // theirs from the same functions ----
    static void printPoint(const KxTrackGeometry& row, int beatLength, int topBar, vd::Point point, int& bar,
                           int& beat, int& position);
    static vd::Rect printSpan(const KxTrackGeometry& row, int beatLength, int topBar, int bar, int beat,
                              int position, int duration);
    static int printXpos(const KxTrackGeometry& row, int beatLength, int topBar, int bar, int beat, int position);
    // Where a drum's head sits on a printed drum staff: in its lane, with the
    // rests of an empty bar in the middle of the lanes rather than under them.
    static KxNoteInfo printDrumHeight(const DrumLanes& map, const std::shared_ptr<KxNote>& note);

    using KxTrackGeometry::convertFrombar;
    void convertPoint(vd::Point point, int& bar, int& beat, int& position) const override {
        printPoint(*this, _beatLength, _topBar, point, bar, beat, position);
    }
    vd::Rect convertFrombar(int bar, int beat, int position, int duration) const override {
        return printSpan(*this, _beatLength, _topBar, bar, beat, position, duration);
    }
    int convertXposFrombar(int bar, int beat, int position) const override {
        return printXpos(*this, _beatLength, _topBar, bar, beat, position);
    }
    // A drum track's notes sit in their lanes, as on the printed drum staff.
    using KxTrackGeometry::convertHeightFromNote;
    KxNoteInfo convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const override;

private:
    int _topBar = 1;
    int _beatLength = 2;
    double _rowHeight = 0;
};
