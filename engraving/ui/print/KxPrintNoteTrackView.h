#pragma once
// The printed staff of a note, expert or other plain track: its notes in
// notation through the print score drawing, set by the page builder with the
// track's engraving of the run. In piano-roll display it draws the screen
// rows' piano roll on its print grid.

#include "engraving/ui/print/KxPrintTrackView.h"

class KxPrintNoteTrackView : public KxPrintTrackView {
    Q_OBJECT
public:
    using KxPrintTrackView::KxPrintTrackView;
    RowClass rowClass() const override { return RowClass::Note; }
};
