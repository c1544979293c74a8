#pragma once
// The header of a rhythm track: the drum lanes with the drum names beside
// them instead of a staff.

#include "views/KxExpertClefTrackView.h"

class KxRhythmClefTrackView : public KxExpertClefTrackView {
    Q_OBJECT
public:
    using KxExpertClefTrackView::KxExpertClefTrackView;
    HeaderClass headerClass() const override { return HeaderClass::RhythmClef; }

    double height() const override;
    double maxHeight() const override;
    // Places the first 23 drums of the track's drum map in their lanes.
    void resetDrumMap() override;

protected:
    void drawBackground(YUpPainter& painter) override;
    void drawNormalView(YUpPainter& painter) override;
};
