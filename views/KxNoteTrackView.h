#pragma once
// The row of a note track (view type 0): notes in notation or piano roll.
// Note entry, editing and the score drawing come with their own work; the
// row draws its staff, grid and marks through the base.

#include "views/KxTrackView.h"

class KxNoteTrackView : public KxTrackView {
    Q_OBJECT
public:
    using KxTrackView::KxTrackView;
    RowClass rowClass() const override { return RowClass::Note; }
};
