/*
 * Paints the header of a printed staff from back to front: link line, staff lines and opening
 * line, then clefs, key signature and texts. drawRect makes the null checks and calls
 * drawBackground itself, so the lines lie under the signs. A track whose isExpand() is false gets
 * no staff, and at most its title. The flags are read at each draw, so they have to be set before
 * painting.
 */
#include "engraving/ui/print/KxPrintClefView.h"

#include "drawing/YUpPainter.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxClefDrawing.h"
#include "views/KxTrackGeometry.h"

KxPrintClefView::KxPrintClefView(QWidget* parent) : KxClefTrackView(parent) { setFocusPolicy(Qt::NoFocus); }

// Needs a track: instrument() is used unchecked here, and drawRect has tested it before the call.
void KxPrintClefView::drawBackground(YUpPainter& painter) {
    const double h = frameHeight();
    const bool grand = instrument()->staffType() == KxTrackGeometry::kGrandStaff;
    // The headers of a system stand one on another: their link lines join.
    if (_flags.needsLink) painter.drawLine(QPointF(0, 0), QPointF(0, h), Qt::black, 0.8);
    KxClefDrawing::drawStaffLines(painter, width(), grand);
    // The opening line ends just past the last line in use: the upper set's on a grand staff,
    // otherwise the lower set's, which a lone treble staff uses too.
    const double top = grand ? KxTrackGeometry::upperStaffLines.back() : KxTrackGeometry::lowerStaffLines.back();
    painter.drawLine(QPointF(0, KxTrackGeometry::lowerStaffLines.front()), QPointF(0, top + 1), Qt::black, 5);
}

void KxPrintClefView::drawRect(YUpPainter& painter) {
    KxSentenceProtocol* sentence = selectedSentence();
    KxTrack* track = instrument();
    if (!sentence || !track) return;
    const double h = frameHeight();
    const KxTextAttribute& title = KxStaffImages::titleAttribute();
    if (track->isExpand()) {
        drawBackground(painter);
        const int staffType = track->staffType();
        KxClefDrawing::drawClefsAndTimeSignature(painter, staffType, sentence->numeratorOfTimeSig(),
                                                 sentence->denominatorOfTimeSig(), _flags.needsTimeSig);
        if (staffType == KxTrackGeometry::kGrandStaff) {
            drawKey(painter, KxClefDrawing::kUpperKeyBase);
            drawKey(painter, KxClefDrawing::kBassKeyBase);
        } else {
            drawKey(painter, staffType == KxTrackGeometry::kTrebleStaff ? KxClefDrawing::kTrebleKeyBase
                                                                        : KxClefDrawing::kBassKeyBase);
        }
        const auto& shift = track->keyShift();
        // The name is compared with its trailing blank: "C " or no shift at all prints nothing.
        if (_flags.needsTimeSig && shift && *shift != "C ")
            painter.drawText(QPointF(4, h - 30), QStringLiteral(" in %1").arg(QString::fromStdString(*shift)),
                             title.font, title.color);
    }
    if (_flags.needsTitle)
        painter.drawText(QPointF(4, h - 14), QString::fromStdString(track->title()), title.font, title.color);
}
