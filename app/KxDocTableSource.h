#pragma once
// What the data sources of the document window's two tables share: the
// window controller they reach the document through, their table, reloading
// and starting a row drag.

#include <QAbstractTableModel>

class KxDocTableView;
class KxDocWindowController;
class MyDocument;

class KxDocTableSource : public QAbstractTableModel {
public:
    KxDocTableSource(KxDocWindowController* controller, QObject* parent);

    void setTableView(KxDocTableView* view) { _view = view; }
    // Reloads the rows: a reset when their number changed.
    void reloadData();

protected:
    MyDocument* document() const;
    // The drag payload of the rows of indexes, remembering this table as the
    // drag's source in lastDrag; null without rows.
    QMimeData* mimeDataForRows(const QModelIndexList& indexes, const char* dragType,
                               KxDocTableView*& lastDrag) const;

    KxDocWindowController* docWindowController;
    KxDocTableView* _view = nullptr;

private:
    int _shownRows = -1;
};
