/*
 * Shows the track titles of a sentence and reorders its tracks by drag and drop. The list is not
 * kept here: each question asks the sentence source again. A drag leaves through mimeData and
 * writeRows; while it hovers, canDropMimeData asks validateDrop, and the drop itself goes through
 * acceptDrop, which checks again, reorders the sentence inside a song command and then resets the
 * table.
 */
#include "editor/KxInstrumentDataSource.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMimeData>

#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/UndoManager.h"

namespace {

QString localized(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

}  // namespace

KxInstrumentDataSource::KxInstrumentDataSource(SentenceSource sentence, QObject* parent)
    : QAbstractTableModel(parent), _sentence(std::move(sentence)) {}

const KxSentence::TrackList& KxInstrumentDataSource::instruments() const {
    // Gives the returned reference something lasting to refer to when there is no sentence; the
    // table then has no rows.
    static const KxSentence::TrackList none;
    KxSentence* s = _sentence ? _sentence() : nullptr;
    return s ? s->instruments() : none;
}

QVariant KxInstrumentDataSource::objectValue(int column, int row) const {
    const auto& tracks = instruments();
    if (column != 0 || row < 0 || row >= int(tracks.size())) return {};
    return QString::fromStdString(tracks[std::size_t(row)]->title());
}

QMimeData* KxInstrumentDataSource::writeRows(std::vector<int> rows) const { return _drag.write(kDragType, rows); }

bool KxInstrumentDataSource::validateDrop(const QMimeData* data, int row) const {
    const int count = int(instruments().size());
    // A row equal to the count is allowed and means below the last track.
    if (row < 0 || row > count) return false;
    const auto run = _drag.read(data, kDragType, count);
    // With five tracks and rows 1 and 2 dragged, dropping above row 1, 2 or 3 would leave the
    // order as it is; 0, 4 and 5 are real moves.
    return run && KxTableRows::dropMovesRun(*run, row);
}

bool KxInstrumentDataSource::acceptDrop(const QMimeData* data, int row) {
    // The steps below use the sentence and the run without testing them, so this check has to come
    // first.
    if (!validateDrop(data, row)) return false;
    KxSentence* s = _sentence();
    const auto run = _drag.read(data, kDragType, int(s->instruments().size()));
    // A copy, so that the block and its neighbours are all picked from the order before the move.
    const KxSentence::TrackList tracks = s->instruments();
    // Null stands for the end of the list. With five tracks and rows 1 and 2 dropped at 5, the
    // moving tracks are 1 and 2, the one after the block is track 3, and the destination is null.
    const auto at = [&](int r) { return r < int(tracks.size()) ? tracks[std::size_t(r)] : nullptr; };
    const KxSentence::TrackList moving(tracks.begin() + run->first, tracks.begin() + run->first + run->count);
    {
        // Lives only to the end of this block, so the command is over before the table reloads;
        // the undo step is named while it is still open.
        KxSong::Command command(s->song());
        s->reOrderInstruments(moving, at(run->first + run->count), at(row));
        if (vd::UndoManager* undo = s->undoManager())
            undo->setActionName(localized("ReOrder Instrument").toStdString());
    }
    reload();
    // The old row numbers may now stand for other tracks.
    if (_view) _view->clearSelection();
    return true;
}

// Nothing is stored between the two calls; the reset alone makes the views ask for the rows again.
void KxInstrumentDataSource::reload() {
    beginResetModel();
    endResetModel();
}

// ---- QAbstractTableModel ----

int KxInstrumentDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(instruments().size());
}

int KxInstrumentDataSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant KxInstrumentDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return objectValue(index.column(), index.row());
}

QVariant KxInstrumentDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0) return {};
    return localized("Instruments");
}

Qt::ItemFlags KxInstrumentDataSource::flags(const QModelIndex& index) const {
    // Rows take no drop onto themselves: a drop falls between rows.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList KxInstrumentDataSource::mimeTypes() const { return {KxTableRows::mimeType(kDragType)}; }

QMimeData* KxInstrumentDataSource::mimeData(const QModelIndexList& indexes) const {
    return writeRows(KxTableRows::rowsOf(indexes));
}

bool KxInstrumentDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                             const QModelIndex& parent) const {
    if (parent.isValid()) return false;
    // Qt passes row -1 for a drop in the empty area, which counts as below the last row: 5 with
    // five tracks. dropMimeData must map it the same way, or a drop could land elsewhere than was
    // proposed.
    return validateDrop(data, row < 0 ? rowCount() : row);
}

bool KxInstrumentDataSource::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                          const QModelIndex& parent) {
    if (parent.isValid()) return false;
    acceptDrop(data, row < 0 ? rowCount() : row);
    // The tracks are moved here: the dragging table must not remove rows.
    return false;
}
