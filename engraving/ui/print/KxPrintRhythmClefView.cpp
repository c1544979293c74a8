#include "engraving/ui/print/KxPrintRhythmClefView.h"

#include "drawing/YUpPainter.h"
#include "model/KxTrack.h"
#include "theory/images/KxStaffImages.h"

KxPrintRhythmClefView::KxPrintRhythmClefView(QWidget* parent) : KxRhythmClefTrackView(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void KxPrintRhythmClefView::drawRect(YUpPainter& painter) {
    KxTrack* track = instrument();
    if (!selectedSentence() || !track) return;
    // The drum header's own drawing: its lanes and names (and its caution
    // sign); a printed header never has the focus.
    if (track->isExpand()) drawNormalView(painter);
    if (_flags.needsTitle) {
        const KxTextAttribute& title = KxStaffImages::titleAttribute();
        painter.drawText(QPointF(4, frameHeight() - 14), QString::fromStdString(track->title()), title.font,
                         title.color);
    }
}
