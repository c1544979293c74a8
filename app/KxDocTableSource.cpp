#include "app/KxDocTableSource.h"

#include "app/KxDocWindowController.h"
#include "app/KxTableRows.h"

KxDocTableSource::KxDocTableSource(KxDocWindowController* controller, QObject* parent)
    : QAbstractTableModel(parent), docWindowController(controller) {}

MyDocument* KxDocTableSource::document() const { return docWindowController->myDocument(); }

void KxDocTableSource::reloadData() {
    const int rows = rowCount();
    if (rows != _shownRows) {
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
