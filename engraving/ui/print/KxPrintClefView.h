#pragma once
// The header of a printed staff: the opening line, the staff lines, clefs
// and key signature, and by the page builder's flags the time signature
// (first row or system), the track's title and the link line that joins the
// headers of one system. None of the editor's buttons, texts or focus ring.

#include "views/KxClefTrackView.h"

class QPainter;

// What the page builder tells a printed header to show.
struct KxPrintHeaderFlags {
    bool needsTimeSig = false;
    bool needsTitle = false;
    bool needsLink = false;
};

class KxPrintClefView : public KxClefTrackView {
    Q_OBJECT
public:
    explicit KxPrintClefView(QWidget* parent = nullptr);

    bool needsTimeSig() const { return _flags.needsTimeSig; }
    bool needsTitle() const { return _flags.needsTitle; }
    bool needsLink() const { return _flags.needsLink; }
    void setNeedsTimeSig(bool on) { _flags.needsTimeSig = on; }
    void setNeedsTitle(bool on) { _flags.needsTitle = on; }
    void setNeedsLink(bool on) { _flags.needsLink = on; }

protected:
    void drawRect(YUpPainter& painter) override;
    void drawBackground(YUpPainter& painter) override;

private:
    KxPrintHeaderFlags _flags;
};
