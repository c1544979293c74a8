#pragma once
// The printed staff of a drum track (view type 3): the drum lanes of the
// editor's rhythm row on the print grid, as tall as the drum header.

#include "engraving/ui/print/KxPrintNoteTrackView.h"

class KxPrintRhythmTrackView : public KxPrintNoteTrackView {
    Q_OBJECT
public:
    using KxPrintNoteTrackView::KxPrintNoteTrackView;
    RowClass rowClass() const override { return RowClass::Rhythm; }

    // 260, or 18 when the track is collapsed.
    double height() const override;
    double maxHeight() const override;

    // The lanes of the track's drum map, as in the editor's rhythm row.
    std::shared_ptr<KxNote> convertNoteFromPoint(vd::Point point) const override;
    using KxPrintNoteTrackView::convertHeightFromNote;
    KxNoteInfo convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const override;
    bool isClickInRedBelt(vd::Point) const override { return false; }

protected:
    void drawBackground(YUpPainter& painter, const QRectF& dirty) override;
    void drawStaff(YUpPainter& painter, const QRectF& dirty) override;
};
