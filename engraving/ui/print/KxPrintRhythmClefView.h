#pragma once
// The header of a printed drum staff: the editor's drum header (lanes and
// drum names) with the track's title when the page builder asks for it; no
// time signature and no link line.

#include "engraving/ui/print/KxPrintClefView.h"
#include "views/KxRhythmClefTrackView.h"

class KxPrintRhythmClefView : public KxRhythmClefTrackView {
    Q_OBJECT
public:
    explicit KxPrintRhythmClefView(QWidget* parent = nullptr);

    bool needsTitle() const { return _flags.needsTitle; }
    void setNeedsTimeSig(bool on) { _flags.needsTimeSig = on; }
    void setNeedsTitle(bool on) { _flags.needsTitle = on; }
    void setNeedsLink(bool on) { _flags.needsLink = on; }

protected:
    void drawRect(YUpPainter& painter) override;

private:
    KxPrintHeaderFlags _flags;
};
