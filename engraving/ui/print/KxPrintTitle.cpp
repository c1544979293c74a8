/*
 * Writes the title at the left and the page label at the right of the strip. The sentence name is
 * read from the editor at paint time; without an editor or a selected sentence it is empty.
 */
#include "engraving/ui/print/KxPrintTitle.h"

#include <QString>

#include "drawing/YUpPainter.h"
#include "engraving/KxPrintLayout.h"
#include "model/KxSentenceProtocol.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxSentenceEditorInterface.h"

void KxPrintTitle::drawRect(YUpPainter& painter, const QRectF& r, int page) const {
    KxSentenceProtocol* sentence = _sentenceEditor ? _sentenceEditor->selectedSentence() : nullptr;
    const std::string name = sentence ? sentence->sentenceName() : std::string();
    const KxTextAttribute& title = KxStaffImages::printTitleAttribute();
    painter.drawText(QPointF(r.x() + 50, 20), QString::fromStdString(KxPrintLayout::title(_documentName, name)),
                     title.font, title.color);
    const KxTextAttribute& label = KxStaffImages::timeSigAttribute();
    // The label starts 100 units in from the right edge: at x 900 on a strip 1000 wide.
    painter.drawText(QPointF(r.x() + r.width() - 100, 0), QString::fromStdString(KxPrintLayout::pageLabel(page)),
                     label.font, label.color);
}
