#include "app/KxDocTableSource.h"

#include <QHeaderView>

#include "app/KxDocTableView.h"
#include "app/KxDocWindowController.h"
#include "app/KxTableRows.h"

KxDocTableSource::KxDocTableSource(KxDocWindowController* controller, QObject* parent)
    : QAbstractTableModel(parent), docWindowController(controller) {}

MyDocument* KxDocTableSource::document() const { return docWindowController->myDocument(); }

void KxDocTableSource::reloadData() {
    const int rows = rowCount();
    // Against the rows the table has: it counted them itself when it took
    // the model. A reset makes it forget a press that waits for its double
    // click, so the first selection of an opened song must not cause one.
    const int shown = _view ? _view->verticalHeader()->count() : _shownRows;
    if (rows != shown) {
        beginResetModel();
        _shownRows = rows;
        endResetModel();
    } else if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    }
}

QMimeData* KxDocTableSource::mimeDataForRows(const QModelIndexList& indexes, const char* dragType,
                                             KxDocTableView*& lastDrag) const {
    std::vector<int> rows = KxTableRows::rowsOf(indexes);
    if (rows.empty()) return nullptr;
    lastDrag = _view;
    return KxTableRows::mimeDataForRows(dragType, std::move(rows));
}
