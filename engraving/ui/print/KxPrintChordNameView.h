#pragma once
// The row of bar numbers and chord names above a printed staff or system:
// each bar's number at its start, and the chords of the sentence's chord
// track by their names transposed for the row's track (its key shift).
// Nothing else: no staff, no background.

#include "engraving/ui/print/KxPrintTrackView.h"

class KxPrintChordNameView : public KxPrintTrackView {
    Q_OBJECT
public:
    static constexpr double kHeight = 30;

    using KxPrintTrackView::KxPrintTrackView;
    double height() const override { return kHeight; }
    double maxHeight() const override { return kHeight; }

protected:
    void drawRect(YUpPainter& painter, const QRectF& dirty) override;
    void drawChord(YUpPainter& painter, const QRectF& dirty);
};
