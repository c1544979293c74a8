#pragma once
// The printed staff of a chord-note track (view type 1): its patterns in the
// chords in force at their places, or the chords as whole notes, on the
// row's print grid.

#include "engraving/ui/print/KxPrintTrackView.h"

class KxPrintChordNoteView : public KxPrintTrackView {
    Q_OBJECT
public:
    using KxPrintTrackView::KxPrintTrackView;
    RowClass rowClass() const override { return RowClass::ChordNote; }
};
