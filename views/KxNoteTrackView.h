#pragma once
// The row of a note track (view type 0): notes in notation or piano roll.
// Note entry and editing come with their own work; the row draws its staff,
// grid and marks through the base, and its notes in notation through the
// note painter that whoever engraves the row sets (the score drawing).

#include "views/KxTrackView.h"

class KxNoteTrackView : public KxTrackView {
    Q_OBJECT
public:
    using KxTrackView::KxTrackView;
    RowClass rowClass() const override { return RowClass::Note; }
};
