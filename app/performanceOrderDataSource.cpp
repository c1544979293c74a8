/*
 * Shows the document's performance order as a flat table and turns drops on it into song commands.
 * Nothing is cached: each cell is read from the document's live list when the view asks. A drop
 * passes through canDropMimeData first; rows of this table are then removed and added again
 * elsewhere, while dropped sentences become new entries. Which table a drag came from is kept in
 * one variable shared by all instances, because the row numbers in the dragged data mean something
 * only for that table.
 */
#include "app/performanceOrderDataSource.h"

#include <QCoreApplication>
#include <QMimeData>

#include "app/KxDocTableView.h"
#include "app/KxDocWindowController.h"
#include "app/KxTableRows.h"
#include "app/sentenceDataSource.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "platform/UndoManager.h"

namespace {

// The order here fixes the column numbers; the titles in headerData must follow it.
const char* const kColumns[] = {"sentence", "key", "beat", "bar"};
constexpr int kColumnCount = int(std::size(kColumns));

QString localized(const char* text) { return QCoreApplication::translate("performanceOrderDataSource", text); }

// Returned by reference so that mimeData can hand over the variable itself and the destructor can
// clear it.
KxDocTableView*& lastDragView() {
    static KxDocTableView* view = nullptr;
    return view;
}

}  // namespace

performanceOrderDataSource::performanceOrderDataSource(KxDocWindowController* controller, QObject* parent)
    : KxDocTableSource(controller, parent) {}

// Clears the shared pointer only when it names this table's view, so a drag begun in another
// window is still recognised and no pointer to a view that may be gone remains.
performanceOrderDataSource::~performanceOrderDataSource() {
    if (lastDragView() == _view) lastDragView() = nullptr;
}

KxDocTableView* performanceOrderDataSource::draggingView() { return lastDragView(); }

// The static empty list gives the returned reference something to refer to when there is no
// document. Otherwise the reference is to the live list, which changes under the caller as entries
// are added or removed.
const MyDocument::PerformanceList& performanceOrderDataSource::performanceOrder() const {
    static const MyDocument::PerformanceList none;
    MyDocument* document = this->document();
    return document ? document->performanceOrder() : none;
}

// The entries must be a copy, not the document's own list, which shrinks during the first loop,
// and the destination must not be among them. For A B C D with A and B moved before D, the
// removals leave C D; adding A and then B before D gives C A B D, so the run keeps its order.
void performanceOrderDataSource::reOrderPerformanceOrder(const MyDocument::PerformanceList& entries,
                                                         const std::shared_ptr<KxPerformance>& from,
                                                         const std::shared_ptr<KxPerformance>& destination) {
    MyDocument* document = this->document();
    if (!document || entries.empty()) return;
    KxSong::Command command(document->song());
    // Each removal remembers the entry that follows it at that moment, so
    // that undoing the step puts the run back before `from`.
    (void)from;
    for (const auto& entry : entries) {
        document->removePerformanceOrder(entry, KxTableRows::follower(document->performanceOrder(), entry));
    }
    for (const auto& entry : entries) document->addPerformanceOrder(entry, destination);
    reloadData();
    document->undoManager()->setActionName(localized("ReOrder Performance").toStdString());
}

// Leaves the undo action name to the caller, which can add several entries under one name.
void performanceOrderDataSource::apendPerformance(const std::shared_ptr<KxPerformance>& entry,
                                                  const std::shared_ptr<KxPerformance>& destination) {
    if (MyDocument* document = this->document()) document->addPerformanceOrder(entry, destination);
    reloadData();
}

// A valid parent is a row, and rows have no children in a table model.
int performanceOrderDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(performanceOrder().size());
}

int performanceOrderDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant performanceOrderDataSource::data(const QModelIndex& index, int role) const {
    if (role == Qt::TextAlignmentRole && index.column() > 0) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    const auto& list = performanceOrder();
    if (!index.isValid() || index.row() >= int(list.size()) || index.column() >= kColumnCount) return {};
    // Key, beat and bars come from the sentence the entry refers to, so entries of the same
    // sentence show the same values. An entry without a sentence shows blank cells.
    const auto sentence = list[std::size_t(index.row())]->sentence();
    if (!sentence) return {};
    const std::string column = kColumns[index.column()];
    if (column == "sentence") return QString::fromStdString(sentence->sentenceName());
    if (column == "key") return QString::fromStdString(sentence->rootKey()).trimmed();
    if (column == "beat")
        return QString::asprintf("%d/%d", sentence->numeratorOfTimeSig(), sentence->denominatorOfTimeSig());
    if (column == "bar") return sentence->noOfBars();
    return {};
}

QVariant performanceOrderDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
    static const char* const titles[] = {QT_TRANSLATE_NOOP("performanceOrderDataSource", "Sentence"),
                                         QT_TRANSLATE_NOOP("performanceOrderDataSource", "Key"),
                                         QT_TRANSLATE_NOOP("performanceOrderDataSource", "Beat"),
                                         QT_TRANSLATE_NOOP("performanceOrderDataSource", "Bars")};
    return localized(titles[section]);
}

// Rows themselves take no drops, only the table's root does, so a drop lands between rows or in
// the empty area.
Qt::ItemFlags performanceOrderDataSource::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList performanceOrderDataSource::mimeTypes() const {
    return {KxTableRows::mimeType(kDragType), KxTableRows::mimeType(sentenceDataSource::kDragType)};
}

QMimeData* performanceOrderDataSource::mimeData(const QModelIndexList& indexes) const {
    return mimeDataForRows(indexes, kDragType, lastDragView());
}

// Qt gives row -1 with an invalid parent for a drop on the empty area: with 4 rows that becomes 4.
// A result of -1 means the drop is refused.
int performanceOrderDataSource::dropRow(int row, const QModelIndex& parent) const {
    if (parent.isValid()) return -1;
    return row < 0 ? rowCount() : row;
}

int performanceOrderDataSource::sentenceRowCount() const {
    MyDocument* document = this->document();
    return document ? int(document->sentences().size()) : 0;
}

bool performanceOrderDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                 const QModelIndex& parent) const {
    row = dropRow(row, parent);
    if (row < 0 || !data) return false;
    if (data->hasFormat(KxTableRows::mimeType(kDragType))) {
        // Rows of another window's table would be numbers into a different list, so the drag must
        // have begun in this very view.
        if (!_view || draggingView() != _view) return false;
        const auto run = KxTableRows::runFromMimeData(data, kDragType, rowCount());
        return run && KxTableRows::dropMovesRun(*run, row);
    }
    if (data->hasFormat(KxTableRows::mimeType(sentenceDataSource::kDragType))) {
        // Only rows of this window's own sentence table.
        return o_sentenceTable && sentenceDataSource::draggingView() == o_sentenceTable &&
               KxTableRows::runFromMimeData(data, sentenceDataSource::kDragType, sentenceRowCount());
    }
    return false;
}

bool performanceOrderDataSource::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                              const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    MyDocument* document = this->document();
    if (!document) return false;
    KxSong::Command command(document->song());
    row = dropRow(row, parent);
    const auto& list = performanceOrder();
    // Held as the entry itself, not as a row number, because rows shift once entries are removed.
    // Null stands for the end of the list.
    std::shared_ptr<KxPerformance> destination = row < int(list.size()) ? list[std::size_t(row)] : nullptr;
    if (data->hasFormat(KxTableRows::mimeType(kDragType))) {
        // Can be dereferenced unchecked because canDropMimeData has just read the same data with
        // the same row count.
        const auto run = KxTableRows::runFromMimeData(data, kDragType, rowCount());
        // Copied out before any command changes the list. A run with first 1 and count 2 takes
        // rows 1 and 2, and next is 3.
        MyDocument::PerformanceList moving(list.begin() + run->first, list.begin() + run->first + run->count);
        const int next = run->first + run->count;
        std::shared_ptr<KxPerformance> from = next < int(list.size()) ? list[std::size_t(next)] : nullptr;
        reOrderPerformanceOrder(moving, from, destination);
    } else {
        const auto run = KxTableRows::runFromMimeData(data, sentenceDataSource::kDragType, sentenceRowCount());
        const auto& sentences = document->sentences();
        const MyDocument::SentenceList adding(sentences.begin() + run->first,
                                              sentences.begin() + run->first + run->count);
        // Each sentence gets an entry of its own, so one sentence can appear many times in the
        // order. Adding them one after another before the same destination keeps their order.
        for (const auto& sentence : adding) apendPerformance(std::make_shared<KxPerformance>(sentence), destination);
        document->undoManager()->setActionName(localized("Apend Performance").toStdString());
    }
    if (_view) _view->deselectAllQuietly();
    // False even after a completed drop: Qt may answer an accepted move by having the source view
    // remove the dragged rows, and the song commands have already done all the moving.
    return false;
}
