#pragma once
// The drum-set sheet's table of the General MIDI percussion sounds: read
// only, a drag source of drums to add to a track's map or to exchange one of
// its drums for.

#include <QAbstractTableModel>
#include <QPointer>
#include <optional>
#include <vector>

#include "app/KxTableRows.h"

class KxPercussionInfo;
class KxSentenceEditor;
class QAbstractButton;

class KxDrumsetDataSource2 : public QAbstractTableModel {
public:
    static constexpr const char* kDragType = "defaultDrumsetCopyIdentifier";

    explicit KxDrumsetDataSource2(QObject* parent = nullptr);

    KxSentenceEditor* o_sentenceEditor = nullptr;
    QPointer<QAbstractButton> o_delete;

    // The General MIDI drum of a row, or null.
    static const KxPercussionInfo* entry(int row);
    // The drag payload of the rows; null for none.
    QMimeData* writeRows(std::vector<int> rows) const;
    // The block of General MIDI rows a payload drags, when it was written by
    // a table of this program run.
    static std::optional<KxTableRows::Run> readRows(const QMimeData* data);

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
};
