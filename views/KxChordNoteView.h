#pragma once
// The row of a chord-note track (view type 1): accompaniment patterns that
// sound the chords in force.

#include "views/KxTrackView.h"

class KxChordNoteView : public KxTrackView {
    Q_OBJECT
public:
    using KxTrackView::KxTrackView;
    RowClass rowClass() const override { return RowClass::ChordNote; }

protected:
    // Pattern blocks, marks, the selected pattern's label and the entry note
    // of the bars that meet the rectangle.
    void drawPianoRoll(YUpPainter& painter, const QRectF& dirty) override;
};
