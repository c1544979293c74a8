/*
 * Answers the table's questions straight from the shared percussion map and packs dragged rows for
 * a drop elsewhere. A row number is an index into that map, and the model keeps no copy, so count
 * and entries are read afresh at each question. A payload carries row numbers and a marker, not
 * drums: readRows turns it back into a block of rows, whose drums entry then looks up.
 */
#include "editor/KxDrumsetDataSource2.h"

#include <QCoreApplication>
#include <QMimeData>

#include "editor/KxEditorRowDrag.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

namespace {

QString localized(const char* text) { return QCoreApplication::translate("KxSentenceEditor", text); }

// Every General MIDI table of the run shows the same rows, so one marker
// serves them all.
const KxEditorRowDrag& drag() {
    // Built at the first call and kept for the rest of the run. Writing and reading must go
    // through this one object, since a second one would draw another marker and readRows would
    // refuse the payload.
    static const KxEditorRowDrag d;
    return d;
}

int gmCount() { return int(KxStaff::GMPercussionMap().size()); }

}  // namespace

KxDrumsetDataSource2::KxDrumsetDataSource2(QObject* parent) : QAbstractTableModel(parent) {}

// The range is tested before the cast to an unsigned index, where a row of -1 would become a huge
// number.
const KxPercussionInfo* KxDrumsetDataSource2::entry(int row) {
    const auto& map = KxStaff::GMPercussionMap();
    return row >= 0 && row < int(map.size()) ? map[std::size_t(row)].get() : nullptr;
}

QMimeData* KxDrumsetDataSource2::writeRows(std::vector<int> rows) const { return drag().write(kDragType, rows); }

std::optional<KxTableRows::Run> KxDrumsetDataSource2::readRows(const QMimeData* data) {
    return drag().read(data, kDragType, gmCount());
}

// A valid parent asks for the children of a cell, and a flat table has none.
int KxDrumsetDataSource2::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : gmCount(); }

int KxDrumsetDataSource2::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant KxDrumsetDataSource2::data(const QModelIndex& index, int role) const {
    const KxPercussionInfo* drum = index.isValid() ? entry(index.row()) : nullptr;
    if (!drum) return {};
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    if (index.column() == 0) return int(drum->noteNumber());
    if (index.column() == 1) return QString::fromStdString(drum->name());
    return {};
}

QVariant KxDrumsetDataSource2::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return localized("Note");
    if (section == 1) return localized("General MIDI");
    return {};
}

// No drop flag is given, so the rows can be dragged out but take nothing in.
Qt::ItemFlags KxDrumsetDataSource2::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList KxDrumsetDataSource2::mimeTypes() const { return {KxTableRows::mimeType(kDragType)}; }

QMimeData* KxDrumsetDataSource2::mimeData(const QModelIndexList& indexes) const {
    return writeRows(KxTableRows::rowsOf(indexes));
}
