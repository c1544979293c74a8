#pragma once
// The instrument order sheet's table: the tracks of the sentence the sheet
// was opened on, in display order. Dragging a block of rows above another
// row moves those tracks there at once, each drop one undo step.

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <vector>

#include "editor/KxEditorRowDrag.h"
#include "model/KxSentence.h"

class KxSentenceEditor;
class QAbstractItemView;

class KxInstrumentDataSource : public QAbstractTableModel {
public:
    static constexpr const char* kDragType = "instrumentDragIdentifier";
    // The sentence whose tracks the table shows; null: none (the sheet is
    // closed, or the editor shows another sentence by now).
    using SentenceSource = std::function<KxSentence*()>;

    explicit KxInstrumentDataSource(SentenceSource sentence = {}, QObject* parent = nullptr);

    KxSentenceEditor* o_sentenceEditor = nullptr;
    void setSentenceSource(SentenceSource sentence) { _sentence = std::move(sentence); }
    void setView(QAbstractItemView* view) { _view = view; }

    // The sentence's tracks.
    const KxSentence::TrackList& instruments() const;
    // Column "Instruments": the track's title.
    QVariant objectValue(int column, int row) const;
    // The drag payload of the rows; null for none.
    QMimeData* writeRows(std::vector<int> rows) const;
    // Only a block of this table's rows, above a row that is neither in the
    // block nor just below it (the row count stands below the last row).
    bool validateDrop(const QMimeData* data, int row) const;
    // Moves the dragged tracks above the row as one undo step "ReOrder
    // Instrument".
    bool acceptDrop(const QMimeData* data, int row);
    // Shows the sentence's tracks afresh.
    void reload();

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    SentenceSource _sentence;
    QPointer<QAbstractItemView> _view;
    KxEditorRowDrag _drag;
};
