#pragma once
// The row of an expert track (view type 2): a note row whose header offers
// every content kind, MIDI messages included.

#include "views/KxNoteTrackView.h"

class KxExpertTrackView : public KxNoteTrackView {
    Q_OBJECT
public:
    using KxNoteTrackView::KxNoteTrackView;
    RowClass rowClass() const override { return RowClass::Expert; }

    // ---- Notes inspector ----
    // The place, grid, velocity, message value, SysEx data and phrase
    // options of the selection, in the inspector's controls.
    void setEnabledNoteAction() override;
    void setEnabledNoteAction_Note();
    void setEnabledNoteAction_Message();
    // ---- end ----
};
