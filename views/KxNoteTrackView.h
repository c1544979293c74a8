#pragma once
// The row of a note track (view type 0): notes in notation or piano roll.
// Note entry and editing come with their own work; the row draws its staff,
// grid and marks through the base, its notes in notation through the note
// painter that whoever engraves the row sets (the score drawing), and its
// piano roll through the shared piano-roll core.

#include "views/KxTrackView.h"

class KxPhraseContainerBase;

class KxNoteTrackView : public KxTrackView {
    Q_OBJECT
public:
    using KxTrackView::KxTrackView;
    RowClass rowClass() const override { return RowClass::Note; }

protected:
    // Note bars, marks, phrase blocks, the selected note's label and the
    // entry note of the bars that meet the rectangle.
    void drawPianoRoll(YUpPainter& painter, const QRectF& dirty) override;
    // One phrase container as a labelled block.
    void drawPhraseContainer(YUpPainter& painter, const KxPhraseContainerBase& phrase);
};
