#pragma once
// The row of a rhythm track (view type 3): drum lanes instead of a staff.
// Each entry of the track's drum map has a lane 8 px high (at most 23); a
// note sits in the lane of its drum, and the vertical moves step between
// lanes rather than semitones.

#include "views/KxExpertTrackView.h"

class KxRhythmTrackView : public KxExpertTrackView {
    Q_OBJECT
public:
    static constexpr double rhythmHeight = KxTrackGeometry::rhythmRowHeight;

    using KxExpertTrackView::KxExpertTrackView;
    RowClass rowClass() const override { return RowClass::Rhythm; }

    // 260 expanded, 18 collapsed.
    double height() const override;
    double maxHeight() const override { return rhythmHeight; }

    // No grand-staff split on drum lanes.
    bool isClickInRedBelt(vd::Point) const override { return false; }
    // The drum of the lane under the point (velocity 127); null without a
    // track or with an empty drum map.
    std::shared_ptr<KxNote> convertNoteFromPoint(vd::Point point) const override;
    using KxExpertTrackView::convertHeightFromNote;
    // The note's lane height + 4, or 4 when its drum has no lane.
    KxNoteInfo convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const override;

    // The selected drum notes one lane up or down; at the top (bottom) lane,
    // or from no lane, they go to the top (bottom) lane.
    using KxExpertTrackView::moveDown;
    using KxExpertTrackView::moveUp;
    void moveUp(const std::string& sender) override;
    void moveDown(const std::string& sender) override;
    // There is no octave between drums.
    void moveUpAndModifySelection() override;
    void moveDownAndModifySelection() override;
    // The entry note one lane; octave steps do nothing.
    void moveUpEntryNote(bool octave) override;
    void moveDownEntryNote(bool octave) override;

protected:
    void drawBackground(YUpPainter& painter, const QRectF& dirty) override;
    void drawStaff(YUpPainter& painter, const QRectF& dirty) override;

private:
    void moveLanes(bool up);
    void moveEntryLane(bool up);
    // The lane a note moves to; -1 for an empty drum map.
    int targetLane(int number, bool up) const;
};
