/*
 * Shows the favourite progressions as a table and turns mouse and keyboard input into calls on the
 * palette and the favourites. A drag packs the selected row into mime data; while it hovers, and
 * again at the drop, that data is unpacked and checked by the favourites, which do the reordering
 * before the palette is told of it. The hover check also sets the drop line that painting reads.
 * Selection reaches the palette as a row number, or -1 for none.
 */
#include "palette/ui/KxChordPaletteTableView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "palette/ui/KxChordPalette.h"
#include "platform/Pasteboard.h"

using DropOperation = KxFavoriteProgressions::DropOperation;

KxChordPaletteTableView::KxChordPaletteTableView(KxChordPalette& palette, KxFavoriteProgressions& favorites,
                                                 QWidget* parent)
    : QTableWidget(0, 2, parent), _palette(palette), _favorites(favorites) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // step() relies on this: with at most one row selected, the first selected row is the one to
    // step from.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);  // drawn here: the line goes between rows only
}

QStringList KxChordPaletteTableView::mimeTypes() const {
    return {QString::fromStdString(vd::Pasteboard::mimeTypeForType(KxFavoriteProgressions::kDragType))};
}

QMimeData* KxChordPaletteTableView::mimeData(const QList<QTableWidgetItem*>& items) const {
    std::vector<int> rows;
    for (const QTableWidgetItem* item : items)
        if (item) rows.push_back(item->row());
    // The items are cells, so a row with both columns filled comes in twice: {2, 2} becomes {2}.
    // Sorting comes first because unique() drops only neighbouring repeats.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    vd::MemoryPasteboard pasteboard;
    // The null result tells startDrag() that there is nothing to drag.
    if (!_favorites.writeRows(rows, pasteboard)) return nullptr;
    auto* data = new QMimeData;
    for (const std::string& type : pasteboard.types()) {
        const auto bytes = pasteboard.dataForType(type);
        if (bytes)
            data->setData(QString::fromStdString(vd::Pasteboard::mimeTypeForType(type)),
                          QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
    }
    return data;
}

void KxChordPaletteTableView::pasteboardFromMimeData(const QMimeData* data, vd::MemoryPasteboard& pasteboard) {
    pasteboard.clearContents();
    if (!data) return;
    for (const QString& format : data->formats()) {
        const auto type = vd::Pasteboard::typeForMimeType(format.toStdString());
        if (!type) continue;
        const QByteArray bytes = data->data(format);
        pasteboard.setData(*type, vd::Pasteboard::Bytes(bytes.begin(), bytes.end()));
    }
}

void KxChordPaletteTableView::startDrag(Qt::DropActions) {
    // The rows move in the drop, on the favourites; the view's own removal
    // of dragged rows must not run.
    QMimeData* data = mimeData(selectedItems());
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data. exec() returns once the drag has ended, so a drop
    // on this table has been through dropEvent() by then.
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// Without a row under the point, the target is the gap below the last row. A row 30 pixels high
// with its top at 0 has a margin of 7: y 0 to 6 gives the gap above, 7 to 21 the row itself, and
// 22 to 29 the gap below, expressed as the next row's number.
void KxChordPaletteTableView::dropTarget(const QPoint& pos, int& row, DropOperation& operation) const {
    operation = DropOperation::Above;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        row = rowCount();
        return;
    }
    const QRect rect = visualRect(index);
    // The outer quarters of a row are the gaps above and below it.
    const int margin = std::max(2, rect.height() / 4);
    if (pos.y() < rect.top() + margin) {
        row = index.row();
    } else if (pos.y() >= rect.bottom() - margin) {
        row = index.row() + 1;
    } else {
        row = index.row();
        operation = DropOperation::On;
    }
}

bool KxChordPaletteTableView::acceptsDrag(QDropEvent* event) {
    vd::MemoryPasteboard pasteboard;
    pasteboardFromMimeData(event->mimeData(), pasteboard);
    int row = 0;
    DropOperation operation = DropOperation::Above;
    dropTarget(event->position().toPoint(), row, operation);
    // The payload is checked whole (row numbers inside the list, one run), so
    // only a drop of our own rows can move anything.
    const bool ok = _favorites.validateDrop(pasteboard, row, operation);
    // A refused position is kept as -1, which hides the line. The viewport is repainted only when
    // the value changes, not on every mouse move.
    const int line = ok ? row : -1;
    if (line != _dropLine) {
        _dropLine = line;
        viewport()->update();
    }
    if (ok) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    return ok;
}

void KxChordPaletteTableView::dragEnterEvent(QDragEnterEvent* event) {
    // Entered with a payload of ours; each move decides where it may land.
    if (event->mimeData() && event->mimeData()->hasFormat(mimeTypes().front()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KxChordPaletteTableView::dragMoveEvent(QDragMoveEvent* event) {
    // The view scrolls a long list near its edges; where the rows may land
    // is decided here.
    QTableWidget::dragMoveEvent(event);
    // Runs after the base class, so that this accept or ignore is the one that stands.
    acceptsDrag(event);
}

void KxChordPaletteTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    _dropLine = -1;
    viewport()->update();
    event->accept();
}

void KxChordPaletteTableView::dropEvent(QDropEvent* event) {
    const bool ok = acceptsDrag(event);
    // acceptsDrag() has just set the line for this position, so it is cleared here whether or not
    // the drop is taken.
    _dropLine = -1;
    viewport()->update();
    if (!ok) return;
    vd::MemoryPasteboard pasteboard;
    pasteboardFromMimeData(event->mimeData(), pasteboard);
    int row = 0;
    DropOperation operation = DropOperation::Above;
    dropTarget(event->position().toPoint(), row, operation);
    if (_favorites.acceptDrop(pasteboard, row, operation)) _palette.favoritesDidReorder();
    event->accept();
}

void KxChordPaletteTableView::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    if (_dropLine < 0) return;
    int y = 0;
    if (_dropLine < rowCount()) {
        y = rowViewportPosition(_dropLine);
    } else if (rowCount() > 0) {
        // A drop line equal to the row count has no row of its own, so it goes on the last pixel
        // of the last row: with three 30-pixel rows, unscrolled, 60 + 30 - 1 = 89. An empty table
        // keeps y at 0.
        y = rowViewportPosition(rowCount() - 1) + rowHeight(rowCount() - 1) - 1;
    }
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

void KxChordPaletteTableView::step(int by) {
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (selected.isEmpty() || rowCount() == 0) {
        // Nothing to step from: nothing is selected, the current chord goes.
        _palette.selectFavorite(-1);
        return;
    }
    // With five rows, stepping down from row 4 gives 5, which is clamped back to 4. The return for
    // an empty table above keeps the upper bound from falling below 0.
    const int row = std::clamp(selected.front().row() + by, 0, rowCount() - 1);
    selectRow(row);
    scrollTo(model()->index(row, 0));
    _palette.selectFavorite(row);
}

void KxChordPaletteTableView::moveUp() { step(-1); }

void KxChordPaletteTableView::moveDown() { step(1); }

void KxChordPaletteTableView::keyPressEvent(QKeyEvent* event) {
    if (state() == QAbstractItemView::EditingState) return QTableWidget::keyPressEvent(event);
    // Keys on the number pad carry this modifier; masking it out lets its Enter and arrows act
    // like the main ones. Other modifiers send the key to the base class.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: _palette.sendChordToContainer(); return;
            case Qt::Key_Space: _palette.startStop(); return;
            case Qt::Key_Left: _palette.moveLeft(); return;
            case Qt::Key_Right: _palette.moveRight(); return;
            case Qt::Key_Up: moveUp(); return;
            case Qt::Key_Down: moveDown(); return;
            default: break;
        }
    }
    QTableWidget::keyPressEvent(event);
}

void KxChordPaletteTableView::mousePressEvent(QMouseEvent* event) {
    // A click while a progression sounds ends it at once.
    if (_palette.isFavoriteAuditionRunning()) _palette.stopFavoriteAudition();
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        _palette.selectFavorite(-1);
    }
}
