#pragma once
// The performance-order table's data source: one row per entry, built by
// dragging sentence rows in and reordered by dragging its own rows.

#include "app/KxDocTableSource.h"
#include <memory>

#include "app/MyDocument.h"

class KxDocWindowController;
class KxDocTableView;

class performanceOrderDataSource : public KxDocTableSource {
public:
    static constexpr const char* kDragType = "performanceDragIdentifier";

    performanceOrderDataSource(KxDocWindowController* controller, QObject* parent = nullptr);
    ~performanceOrderDataSource() override;

    void setSentenceTable(KxDocTableView* table) { o_sentenceTable = table; }
    // The table view in which the last performance-row drag began.
    static KxDocTableView* draggingView();

    const MyDocument::PerformanceList& performanceOrder() const;

    void reOrderPerformanceOrder(const MyDocument::PerformanceList& entries, const std::shared_ptr<KxPerformance>& from,
                                 const std::shared_ptr<KxPerformance>& destination);
    void apendPerformance(const std::shared_ptr<KxPerformance>& entry, const std::shared_ptr<KxPerformance>& destination);

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    // Where a drop lands: a row between rows, the row count below the last
    // row; nothing for a drop onto a row.
    int dropRow(int row, const QModelIndex& parent) const;
    int sentenceRowCount() const;

    KxDocTableView* o_sentenceTable = nullptr;
};
