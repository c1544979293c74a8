#pragma once
// The printed staff of a note, expert or other plain track: its notes in
// notation through the print score drawing, set by the page builder with the
// track's engraving of the run. In piano-roll display it shows the beat
// grid; the note bars come with the piano roll's drawing.

#include "engraving/ui/print/KxPrintTrackView.h"

class KxPrintNoteTrackView : public KxPrintTrackView {
    Q_OBJECT
public:
    using KxPrintTrackView::KxPrintTrackView;
    RowClass rowClass() const override { return RowClass::Note; }
};
