#pragma once
// The sentence table's data source and drag source: one row per sentence of
// the document, renaming in place, and moving runs of rows by drag.

#include "app/KxDocTableSource.h"
#include <memory>
#include <vector>

#include "app/MyDocument.h"

class KxDocWindowController;
class KxDocTableView;

class sentenceDataSource : public KxDocTableSource {
public:
    static constexpr const char* kDragType = "sentenceDragIdentifier";

    explicit sentenceDataSource(KxDocWindowController* controller, QObject* parent = nullptr);
    ~sentenceDataSource() override;

    // The table view in which the last sentence-row drag began.
    static KxDocTableView* draggingView();

    const MyDocument::SentenceList& sentences() const;

    // Moves the sentences (a run, in order) directly before destination, or
    // to the end without one; from is the sentence that followed them.
    void reOrderSentences(const MyDocument::SentenceList& sentences, const std::shared_ptr<KxSentence>& from,
                          const std::shared_ptr<KxSentence>& destination);
    // Posts the selection change for the window controller and the editor.
    void tableViewSelectionDidChange();

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
};
