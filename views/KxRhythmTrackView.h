#pragma once
// The row of a rhythm track (view type 3): drum lanes instead of a staff.

#include "views/KxExpertTrackView.h"

class KxRhythmTrackView : public KxExpertTrackView {
    Q_OBJECT
public:
    static constexpr double rhythmHeight = 260;

    using KxExpertTrackView::KxExpertTrackView;
    RowClass rowClass() const override { return RowClass::Rhythm; }

    // 260 expanded, 18 collapsed.
    double height() const override;
    double maxHeight() const override { return rhythmHeight; }
};
