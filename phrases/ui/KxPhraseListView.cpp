/*
 * Shows phrase entries and leaves the decisions to the palette: a drag asks it for the data of the
 * selected rows, and the space key goes to its startStop(). The palette is held by reference, so
 * this table must not handle events once the palette is gone.
 */
#include "phrases/ui/KxPhraseListView.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "phrases/ui/KxPhrasePalette.h"

KxPhraseListView::KxPhraseListView(KxPhrasePalette& palette, QWidget* parent)
    : QTableWidget(0, 1, parent), o_palette(palette) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

// Painted on the first call and kept. It can't be a namespace-level constant, because a QPixmap
// needs a running QGuiApplication.
QPixmap KxPhraseListView::phraseImage() {
    static const QPixmap image = [] {
        QPixmap pixmap(40, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(120, 90, 20), 1.5));
        p.setBrush(QColor(255, 236, 170));
        p.drawRoundedRect(QRectF(1, 1, 38, 30), 5, 5);
        // Two beamed eighths: what a phrase is, at a glance.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 30, 10));
        p.drawEllipse(QRectF(8, 20, 8, 6));
        p.drawEllipse(QRectF(22, 18, 8, 6));
        p.setPen(QPen(QColor(40, 30, 10), 2));
        p.drawLine(QPointF(15.5, 23), QPointF(15.5, 8));
        p.drawLine(QPointF(29.5, 21), QPointF(29.5, 6));
        p.setPen(QPen(QColor(40, 30, 10), 3.5));
        p.drawLine(QPointF(15.5, 8), QPointF(29.5, 6));
        return pixmap;
    }();
    return image;
}

std::vector<int> KxPhraseListView::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void KxPhraseListView::startDrag(Qt::DropActions) {
    QMimeData* data = o_palette.mimeDataForRows(this, selectedRows());
    // The palette gives null unless exactly one valid row of this table is selected; then no drag
    // starts.
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    const QPixmap image = phraseImage();
    drag->setPixmap(image);
    // Half of 40 by 32 puts the pointer at (20, 16), the middle of the picture.
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void KxPhraseListView::keyPressEvent(QKeyEvent* event) {
    // Caught before the base class sees it, where space would toggle the check box of the current
    // cell or change the selection.
    if (event->text() == QStringLiteral(" ")) {
        o_palette.startStop();
        return;
    }
    QTableWidget::keyPressEvent(event);
}
