/*
 * Keeps each row's widget together with the callback that paints it, and replays the rows in the
 * order they were added, each under its own shifted origin and clip. The title strip is painted
 * last.
 */
#include "engraving/ui/print/KxPrintPageView.h"

#include <QPainter>

#include "drawing/YUpPainter.h"

void KxPrintPageView::addRow(std::unique_ptr<QWidget> view, vd::Rect frame, std::function<void(QPainter&)> paint,
                             double overhang) {
    view->resize(std::max(1, int(frame.width)), std::max(1, int(frame.height)));
    _rows.push_back({std::move(view), frame, std::move(paint), std::max(0.0, overhang)});
}

void KxPrintPageView::draw(QPainter& painter, int page) const {
    for (const Row& row : _rows) {
        painter.save();
        // Turns the y-up frame into a y-down top edge: on a page 1400 high, a frame at y 1000 and
        // 200 high starts at 200.
        painter.translate(row.frame.x, _size.height - row.frame.y - row.frame.height);
        painter.setClipRect(QRectF(0, 0, row.frame.width + row.overhang, row.frame.height), Qt::IntersectClip);
        row.paint(painter);
        painter.restore();
    }
    painter.save();
    const QRectF strip(0, 0, _size.width, KxPrintTitle::kHeight);
    painter.setClipRect(strip, Qt::IntersectClip);
    YUpPainter up(painter, KxPrintTitle::kHeight);
    _title.drawRect(up, strip, page);
    painter.restore();
}
