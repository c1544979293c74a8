#pragma once
// The printed staff of a drum track (view type 3): as tall as the drum
// header, drawn as a printed note row.

#include "engraving/ui/print/KxPrintNoteTrackView.h"

class KxPrintRhythmTrackView : public KxPrintNoteTrackView {
    Q_OBJECT
public:
    using KxPrintNoteTrackView::KxPrintNoteTrackView;
    RowClass rowClass() const override { return RowClass::Rhythm; }

    // 260, or 18 when the track is collapsed.
    double height() const override;
    double maxHeight() const override;
};
