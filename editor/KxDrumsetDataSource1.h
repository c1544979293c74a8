#pragma once
// The drum-set sheet's table of the track's own drums: a working list that
// the sheet fills when it opens (each drum a private copy, so nothing here
// touches the track before OK) and takes back when it is confirmed.
//
// Drums are renamed in place, reordered by dragging their rows, added by
// dragging rows of the General MIDI table above a row, and exchanged by
// dropping a General MIDI drum onto a row: the new drum takes over the old
// one's note count and the note number the track's notes have now, so that
// confirming the sheet moves those notes to it. A drum that notes use cannot
// be deleted. The list holds at most as many drums as the rhythm row has
// lanes.

#include <QAbstractTableModel>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "editor/KxEditorRowDrag.h"
#include "theory/KxStaff.h"

class KxPercussionInfo;
class KxSentenceEditor;
class QAbstractButton;
class QAbstractItemView;

class KxDrumsetDataSource1 : public QAbstractTableModel {
public:
    static constexpr const char* kDragType = "drumsetCopyIdentifier";
    // The rhythm row lays out this many lanes; a map never grows past it.
    static constexpr int kMaxDrums = 23;
    enum Column { NoteColumn = 0, NameColumn = 1, ColumnCount = 2 };
    // Where a drop falls: between rows, above the given row (the row count
    // below the last), or onto the row.
    enum class DropOperation { Above, On };
    using DrumMap = KxStaff::DrumMap;

    explicit KxDrumsetDataSource1(QObject* parent = nullptr);

    KxSentenceEditor* o_sentenceEditor = nullptr;
    QPointer<QAbstractButton> o_delete;

    // The working list, as the table shows it; empty while no sheet is open.
    const DrumMap& drumsetMap() const { return _drumsetMap; }
    void setDrumsetMap(DrumMap map);
    // A private copy of a track's drum for the working list: name, number,
    // note count and lane kept, no replaced note yet.
    static std::shared_ptr<KxPercussionInfo> workingCopy(const KxPercussionInfo& drum);

    // The table that shows the list (its selection is the one deleted).
    void setView(QAbstractItemView* view);

    // ---- The table's questions and edits ----
    // Column "note" the drum's note number, "name" its name.
    QVariant objectValue(int column, int row) const;
    // Renames the drum of the row when the name is new; whether it changed.
    bool setObjectValue(const QString& value, int column, int row);
    // The drag payload of the rows; null for none.
    QMimeData* writeRows(std::vector<int> rows) const;
    bool validateDrop(const QMimeData* data, int row, DropOperation operation) const;
    bool acceptDrop(const QMimeData* data, int row, DropOperation operation);
    // Enables the delete button for a selected drum that no note uses.
    void tableViewSelectionDidChange();
    bool canDeleteRow(int row) const;

    // Moves the entries, in their order, before the destination (to the end
    // for none).
    void reOrderDrumset(const DrumMap& entries, const std::shared_ptr<KxPercussionInfo>& destination);
    // Inserts the entry before the destination (at the end for none); the
    // beep and no change when the list is full.
    bool apendDrumset(const std::shared_ptr<KxPercussionInfo>& entry,
                      const std::shared_ptr<KxPercussionInfo>& destination);
    // Removes the view's selected drum when no note uses it.
    void deleteDrumset();

    // ---- QAbstractTableModel ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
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

    // A drop as the table proposes it: onto the parent row, above row, or
    // below the last row.
    std::pair<int, DropOperation> proposedDrop(int row, const QModelIndex& parent) const;

private:
    bool holdsNote(int noteNumber) const;
    void reload();
    void deselect();

    DrumMap _drumsetMap;
    QPointer<QAbstractItemView> _view;
    KxEditorRowDrag _drag;
};
