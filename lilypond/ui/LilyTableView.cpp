/*
 * A table that works out drags, drops and deletes but leaves the decision and the change of rows
 * to its handlers. Outgoing, startDrag collects the selected rows and mimeDataForRows packs them.
 * Incoming, the drag events turn the pointer position into an insertion row with dropRowAt and
 * pass it to dropMimeData, which asks the drop handler with perform false while the drag moves and
 * true on release.
 */
#include "lilypond/ui/LilyTableView.h"

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <set>

LilyTableView::LilyTableView(const char* dragType, std::vector<std::string> acceptedTypes, QWidget* parent)
    : QTableWidget(parent), _dragType(dragType), _accepted(std::move(acceptedTypes)) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(_dragType != nullptr);
    setAcceptDrops(!_accepted.empty());
    setDragDropMode(_accepted.empty() ? QAbstractItemView::DragOnly : QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setStretchLastSection(true);
}

QStringList LilyTableView::mimeTypes() const {
    QStringList types;
    for (const auto& t : _accepted) types << KxTableRows::mimeType(t.c_str());
    if (_dragType) types << KxTableRows::mimeType(_dragType);
    return types;
}

QMimeData* LilyTableView::mimeDataForRows(std::vector<int> rows) const {
    // Null is what prevents a drag: startDrag gives up on it, so a table without a drag type never
    // starts one.
    if (!_dragType || rows.empty()) return nullptr;
    return KxTableRows::mimeDataForRows(_dragType, std::move(rows));
}

QMimeData* LilyTableView::mimeData(const QList<QTableWidgetItem*>& items) const {
    // There is one item per cell, so the set reduces them to ascending row numbers: items in rows
    // 4, 4 and 2 give 2, 4.
    std::set<int> rows;
    for (const auto* item : items) rows.insert(item->row());
    return mimeDataForRows({rows.begin(), rows.end()});
}

// The middle of a row divides it: the upper half of row 3 gives 3, the lower half 4. A point below
// the last row gives rowCount().
int LilyTableView::dropRowAt(const QPoint& pos) const {
    const int row = rowAt(pos.y());
    if (row < 0) return rowCount();
    const QRect rect = visualRect(model()->index(row, 0));
    return pos.y() < rect.center().y() ? row : row + 1;
}

// The first accepted type present in the payload decides alone; if its run cannot be read, the
// drop is refused without trying the others.
bool LilyTableView::dropMimeData(const QMimeData* data, int row, bool perform) {
    if (!data || !_onDrop || row < 0 || row > rowCount()) return false;
    for (const auto& type : _accepted) {
        if (!data->hasFormat(KxTableRows::mimeType(type.c_str()))) continue;
        // Without a callback the rows are taken to come from this table, and its own count bounds
        // them.
        const int sourceRows = _sourceRows ? _sourceRows(type) : rowCount();
        const auto run = KxTableRows::runFromMimeData(data, type.c_str(), sourceRows);
        if (!run) return false;
        return _onDrop(type, *run, row, perform);
    }
    return false;
}

// Checks the format only, as the row is judged on each move; ignoring the event here would keep
// the move events from coming.
void LilyTableView::dragEnterEvent(QDragEnterEvent* event) {
    for (const auto& t : _accepted)
        if (event->mimeData()->hasFormat(KxTableRows::mimeType(t.c_str()))) {
            event->acceptProposedAction();
            return;
        }
    event->ignore();
}

void LilyTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (dropMimeData(event->mimeData(), dropRowAt(event->position().toPoint()), false)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void LilyTableView::dropEvent(QDropEvent* event) {
    if (dropMimeData(event->mimeData(), dropRowAt(event->position().toPoint()), true)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool LilyTableView::validateMenuItem(const std::string& action, QString*) const {
    return action == "delete:" && _onDelete && selectionModel()->hasSelection();
}

void LilyTableView::performAction(const std::string& action) {
    // The check also guards against an empty _onDelete, which would throw when called.
    if (validateMenuItem(action)) _onDelete();
}

void LilyTableView::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited these keys belong to its text. The selection is not checked
    // here, so the handler must cope with none.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && _onDelete &&
        state() != QAbstractItemView::EditingState) {
        _onDelete();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void LilyTableView::startDrag(Qt::DropActions) {
    std::set<int> rows;
    for (const auto& index : selectionModel()->selectedRows()) rows.insert(index.row());
    QMimeData* data = mimeDataForRows({rows.begin(), rows.end()});
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Returns only when the drag has ended, so the target's drop handler has already run by then.
    drag->exec(Qt::MoveAction);
}
