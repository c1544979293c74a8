/*
 * Serves a track's drum list as an editable table model: drums are renamed in place, reordered,
 * inserted or exchanged by drag and drop, and deleted when no notes use them. Qt's drop callbacks
 * go through proposedDrop, which turns Qt's row and parent into a row and an operation;
 * validateDrop judges that pair, and acceptDrop asks it again before changing _drumsetMap. Rows
 * dragged from this table mean a move, rows from KxDrumsetDataSource2 an insertion or an exchange.
 * Changes to the list's make-up end in a model reset, after which the delete button is matched to
 * the selection again.
 */
#include "editor/KxDrumsetDataSource1.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <algorithm>

#include "editor/KxDrumsetDataSource2.h"
#include "platform/Beep.h"
#include "theory/KxPercussionInfo.h"
#include "views/KxTrackGeometry.h"

static_assert(KxDrumsetDataSource1::kMaxDrums == KxTrackGeometry::drumLaneCount,
              "a drum map holds no more drums than the rhythm row has lanes");

namespace {

// The strings are looked up under the KxSentenceEditor translation context; without a translation
// Qt hands back the English text.
QString localized(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

}  // namespace

KxDrumsetDataSource1::KxDrumsetDataSource1(QObject* parent) : QAbstractTableModel(parent) {}

// Null entries are dropped first because the other methods dereference the drums unchecked. The
// drums themselves stay shared with the caller, so a rename here changes the caller's objects too.
void KxDrumsetDataSource1::setDrumsetMap(DrumMap map) {
    std::erase(map, nullptr);
    beginResetModel();
    _drumsetMap = std::move(map);
    endResetModel();
    tableViewSelectionDidChange();
}

// The note count is carried over by hand because canDeleteRow decides by it: a count lost here
// could let a drum in use be deleted.
std::shared_ptr<KxPercussionInfo> KxDrumsetDataSource1::workingCopy(const KxPercussionInfo& drum) {
    auto c = drum.copy();
    c->setNoOfNotes(drum.noOfNotes());
    c->setNoteHeight(drum.noteHeight());
    return c;
}

// Call this after the view has been given its model, since QAbstractItemView::setModel installs a
// new selection model and the connection made here belongs to the one present now.
void KxDrumsetDataSource1::setView(QAbstractItemView* view) {
    _view = view;
    if (!view || !view->selectionModel()) return;
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
}

// ---- The table's questions and edits ----

QVariant KxDrumsetDataSource1::objectValue(int column, int row) const {
    if (row < 0 || row >= int(_drumsetMap.size())) return {};
    const KxPercussionInfo& drum = *_drumsetMap[std::size_t(row)];
    if (column == NoteColumn) return int(drum.noteNumber());
    if (column == NameColumn) return QString::fromStdString(drum.name());
    return {};
}

// False means nothing changed: another column, a row out of range or the same name, and then no
// dataChanged goes out.
bool KxDrumsetDataSource1::setObjectValue(const QString& value, int column, int row) {
    if (column != NameColumn || row < 0 || row >= int(_drumsetMap.size())) return false;
    KxPercussionInfo& drum = *_drumsetMap[std::size_t(row)];
    const std::string name = value.toStdString();
    if (name == drum.name()) return false;
    // In place: a fresh copy would forget how many notes use the drum and
    // which drum it replaced.
    drum.setName(name);
    emit dataChanged(index(row, NameColumn), index(row, NameColumn));
    return true;
}

QMimeData* KxDrumsetDataSource1::writeRows(std::vector<int> rows) const { return _drag.write(kDragType, rows); }

bool KxDrumsetDataSource1::holdsNote(int noteNumber) const {
    return std::any_of(_drumsetMap.begin(), _drumsetMap.end(),
                       [&](const auto& d) { return d->noteNumber() == noteNumber; });
}

// Above takes a gap, so row may equal the drum count and then means the end; On needs an existing
// drum. With 5 drums, row 5 is accepted for Above and refused for On.
bool KxDrumsetDataSource1::validateDrop(const QMimeData* data, int row, DropOperation operation) const {
    const int count = int(_drumsetMap.size());
    if (!data || row < 0) return false;
    if (operation == DropOperation::Above ? row > count : row >= count) return false;
    if (data->hasFormat(KxTableRows::mimeType(kDragType))) {
        if (operation != DropOperation::Above) return false;
        const auto run = _drag.read(data, kDragType, count);
        return run && KxTableRows::dropMovesRun(*run, row);
    }
    // The duplicate check covers exchanges as well, so a drum dropped on a row that already has
    // its note number is refused.
    if (data->hasFormat(KxTableRows::mimeType(KxDrumsetDataSource2::kDragType))) {
        const auto run = KxDrumsetDataSource2::readRows(data);
        if (!run) return false;
        // Every drum dragged, not only the first: a second drum of one note
        // number would leave the track's notes of it in two lanes.
        for (int r = run->first; r < run->first + run->count; ++r)
            if (holdsNote(KxDrumsetDataSource2::entry(r)->noteNumber())) return false;
        return true;
    }
    return false;
}

bool KxDrumsetDataSource1::acceptDrop(const QMimeData* data, int row, DropOperation operation) {
    if (!validateDrop(data, row, operation)) return false;
    // The target is kept as a drum, not as a row number, because rows shift while the list is
    // edited. The row past the last one gives null, which the insertions take as the end.
    const auto at = [this](int r) {
        return r < int(_drumsetMap.size()) ? _drumsetMap[std::size_t(r)] : nullptr;
    };
    if (data->hasFormat(KxTableRows::mimeType(kDragType))) {
        const auto run = _drag.read(data, kDragType, int(_drumsetMap.size()));
        const DrumMap moving(_drumsetMap.begin() + run->first, _drumsetMap.begin() + run->first + run->count);
        reOrderDrumset(moving, at(row));
        deselect();
        return true;
    }
    const auto run = KxDrumsetDataSource2::readRows(data);
    if (operation == DropOperation::Above) {
        // The whole run is measured before the first insertion, so a run that doesn't fit adds
        // nothing instead of stopping halfway.
        if (int(_drumsetMap.size()) + run->count > kMaxDrums) {
            vd::Beep::beep();
            return false;
        }
        // Inserting one drum after another before the same destination keeps the dragged order: X
        // and Y dropped above C end as X, Y, C.
        const auto destination = at(row);
        for (int r = run->first; r < run->first + run->count; ++r)
            apendDrumset(KxDrumsetDataSource2::entry(r)->copy(), destination);
    } else {
        for (int r = run->first; r < run->first + run->count; ++r) {
            const KxPercussionInfo& old = *_drumsetMap[std::size_t(row)];
            auto drum = KxDrumsetDataSource2::entry(r)->copy();
            // The notes still sound the drum the track had when the sheet
            // opened: a drum exchanged twice passes that one on.
            drum->setBeforeNumber(old.beforeNumber() >= 0 ? old.beforeNumber() : std::int16_t(old.noteNumber()));
            // The replacement inherits the note count, so it can't be deleted while the track's
            // notes depend on this row.
            drum->setNoOfNotes(old.noOfNotes());
            _drumsetMap[std::size_t(row)] = std::move(drum);
        }
        reload();
    }
    deselect();
    return true;
}

void KxDrumsetDataSource1::tableViewSelectionDidChange() {
    if (!o_delete) return;
    int row = -1;
    if (_view && _view->selectionModel()) {
        const QModelIndexList rows = _view->selectionModel()->selectedRows();
        // With no row or several rows selected, row stays -1 and the button is disabled.
        if (rows.size() == 1) row = rows.front().row();
    }
    o_delete->setEnabled(canDeleteRow(row));
}

bool KxDrumsetDataSource1::canDeleteRow(int row) const {
    return row >= 0 && row < int(_drumsetMap.size()) && _drumsetMap[std::size_t(row)]->noOfNotes() == 0;
}

// Moves the entries before destination, or to the end when it is null. A destination among the
// moved entries is refused, because it would be erased before it could be found. Moving A and B
// above D in A, B, C, D first leaves C, D and then gives C, A, B, D.
void KxDrumsetDataSource1::reOrderDrumset(const DrumMap& entries, const std::shared_ptr<KxPercussionInfo>& destination) {
    if (entries.empty() || std::find(entries.begin(), entries.end(), destination) != entries.end()) return;
    std::erase_if(_drumsetMap,
                  [&](const auto& d) { return std::find(entries.begin(), entries.end(), d) != entries.end(); });
    // Searched after the erase, which would have invalidated an earlier iterator.
    auto at = destination ? std::find(_drumsetMap.begin(), _drumsetMap.end(), destination) : _drumsetMap.end();
    _drumsetMap.insert(at, entries.begin(), entries.end());
    reload();
}

// Beeps and returns false for a null entry or a full list. A destination that isn't in the list
// puts the drum at the end.
bool KxDrumsetDataSource1::apendDrumset(const std::shared_ptr<KxPercussionInfo>& entry,
                                        const std::shared_ptr<KxPercussionInfo>& destination) {
    if (!entry || int(_drumsetMap.size()) >= kMaxDrums) {
        vd::Beep::beep();
        return false;
    }
    auto at = destination ? std::find(_drumsetMap.begin(), _drumsetMap.end(), destination) : _drumsetMap.end();
    _drumsetMap.insert(at, entry);
    reload();
    return true;
}

void KxDrumsetDataSource1::deleteDrumset() {
    if (!_view || !_view->selectionModel()) return;
    const QModelIndexList rows = _view->selectionModel()->selectedRows();
    if (rows.size() != 1) return;
    const int row = rows.front().row();
    // A selected drum that notes still use gets a beep, while a selection of none or several rows
    // is ignored silently.
    if (!canDeleteRow(row)) return vd::Beep::beep();
    _drumsetMap.erase(_drumsetMap.begin() + row);
    deselect();
    reload();
}

void KxDrumsetDataSource1::reload() {
    beginResetModel();
    endResetModel();
    // A model reset clears the view's selection without emitting selectionChanged, so the button
    // has to be updated here.
    tableViewSelectionDidChange();
}

void KxDrumsetDataSource1::deselect() {
    if (_view) _view->clearSelection();
    // Called directly because clearing an already empty selection emits no signal.
    tableViewSelectionDidChange();
}

// ---- QAbstractTableModel ----

int KxDrumsetDataSource1::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_drumsetMap.size());
}

int KxDrumsetDataSource1::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant KxDrumsetDataSource1::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole && index.column() == NoteColumn) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return objectValue(index.column(), index.row());
}

bool KxDrumsetDataSource1::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    setObjectValue(value.toString(), index.column(), index.row());
    return true;
}

QVariant KxDrumsetDataSource1::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == NoteColumn) return localized("Note");
    if (section == NameColumn) return localized("Drum");
    return {};
}

Qt::ItemFlags KxDrumsetDataSource1::flags(const QModelIndex& index) const {
    // The invalid index stands for the area outside the rows; without its drop flag Qt would
    // refuse drops between rows and below the last one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() == NameColumn) f |= Qt::ItemIsEditable;
    return f;
}

QStringList KxDrumsetDataSource1::mimeTypes() const {
    return {KxTableRows::mimeType(kDragType), KxTableRows::mimeType(KxDrumsetDataSource2::kDragType)};
}

QMimeData* KxDrumsetDataSource1::mimeData(const QModelIndexList& indexes) const {
    return writeRows(KxTableRows::rowsOf(indexes));
}

// Qt passes a valid parent for a drop on a row, and row -1 without a parent for a drop on the
// empty area. The latter becomes an append: with 5 drums, row 5 and Above.
std::pair<int, KxDrumsetDataSource1::DropOperation> KxDrumsetDataSource1::proposedDrop(int row,
                                                                                       const QModelIndex& parent) const {
    if (parent.isValid()) return {parent.row(), DropOperation::On};
    return {row < 0 ? rowCount() : row, DropOperation::Above};
}

bool KxDrumsetDataSource1::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                           const QModelIndex& parent) const {
    const auto [r, operation] = proposedDrop(row, parent);
    return validateDrop(data, r, operation);
}

bool KxDrumsetDataSource1::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) {
    const auto [r, operation] = proposedDrop(row, parent);
    acceptDrop(data, r, operation);
    // The rows are moved here: the dragging table must not remove any.
    return false;
}
