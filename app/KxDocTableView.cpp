/*
 * Table view base that keeps program-made selection changes apart from the user's. The constructor
 * sets up row selection and row dragging; a subclass supplies reloadModel for the actual reload.
 * Both reloadData and selectRowQuietly raise _quiet around their work, so a subclass can ask
 * isChangingSelection while selection signals arrive.
 */
#include "app/KxDocTableView.h"

#include <QHeaderView>
#include <algorithm>

KxDocTableView::KxDocTableView(KxDocWindowController* controller, QWidget* parent)
    : QTableView(parent), docWindowController(controller) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row drags move runs of rows that follow one another.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
}

std::vector<int> KxDocTableView::selectedRowNumbers() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const auto& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // selectedRows promises no order, and selectedRow relies on the smallest row coming first.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int KxDocTableView::selectedRow() const {
    const auto rows = selectedRowNumbers();
    return rows.empty() ? -1 : rows.front();
}

void KxDocTableView::reloadData() {
    // Taken before the reload, because a model reset clears the selection. With rows 2, 3 and 4
    // selected and 4 rows left, 2 and 3 are selected again.
    const auto rows = selectedRowNumbers();
    ++_quiet;
    reloadModel();
    if (model() && selectionModel()) {
        const int count = model()->rowCount();
        QItemSelection selection;
        for (int row : rows)
            if (row < count) selection.select(model()->index(row, 0), model()->index(row, model()->columnCount() - 1));
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    --_quiet;
}

void KxDocTableView::selectRowQuietly(int row, bool extend) {
    if (!model() || !selectionModel()) return;
    // A counter, not a flag, so one quiet change can run inside another without ending the quiet
    // early.
    ++_quiet;
    if (row < 0 || row >= model()->rowCount()) {
        clearSelection();
    } else {
        const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                           QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(model()->index(row, 0), flags);
    }
    --_quiet;
}

void KxDocTableView::deselectAllQuietly() { selectRowQuietly(-1, false); }
