/*
 * Presents the current document's sentences as a flat table of five columns and turns name edits
 * and row drags into document commands. No rows are cached here: counts and cell texts are read
 * through sentences() at each call, so a reorder ends with reloadData(). A drop passes
 * canDropMimeData() first; dropMimeData() then turns row numbers into sentence pointers and hands
 * them to reOrderSentences(), which changes the document. One view pointer, shared by all
 * instances, tells in which table the last drag began.
 */
#include "app/sentenceDataSource.h"

#include <QCoreApplication>
#include <QMimeData>
#include "app/KxDocTableView.h"

#include "app/KxDocWindowController.h"
#include "app/KxTableRows.h"
#include "model/KxSentence.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

namespace {

// The position in this array is the column number, and the titles in headerData() follow the same
// order, so a column must be added or moved in both places.
const char* const kColumns[] = {"sentence", "key", "beat", "bar", "click"};
constexpr int kColumnCount = int(std::size(kColumns));

QString localized(const char* text) { return QCoreApplication::translate("sentenceDataSource", text); }

// Returns a reference to the static pointer, so that callers can assign through it as well as read
// it.
KxDocTableView*& lastDragView() {
    static KxDocTableView* view = nullptr;
    return view;
}

}  // namespace

sentenceDataSource::sentenceDataSource(KxDocWindowController* controller, QObject* parent)
    : KxDocTableSource(controller, parent) {}

sentenceDataSource::~sentenceDataSource() {
    // A later table could take the same address.
    if (lastDragView() == _view) lastDragView() = nullptr;
}

KxDocTableView* sentenceDataSource::draggingView() { return lastDragView(); }

// Without a document this refers to a static empty list, so the returned reference stays valid and
// the table simply has no rows.
const MyDocument::SentenceList& sentenceDataSource::sentences() const {
    static const MyDocument::SentenceList none;
    MyDocument* document = this->document();
    return document ? document->sentences() : none;
}

void sentenceDataSource::reOrderSentences(const MyDocument::SentenceList& moving,
                                          const std::shared_ptr<KxSentence>& from,
                                          const std::shared_ptr<KxSentence>& destination) {
    MyDocument* document = this->document();
    if (!document || moving.empty()) return;
    // Stays open until the function returns, so that all removals and insertions below belong to
    // one command.
    KxSong::Command command(document->song());
    // Each removal remembers the sentence that follows it at that moment, so
    // that undoing the whole step puts the run back before `from`.
    (void)from;
    // With A B C D and B C moving, B is removed with C as its follower, then C with D. Undone in
    // reverse, C returns before D and then B before C.
    for (const auto& sentence : moving) {
        document->removeSentence(sentence, KxTableRows::follower(document->sentences(), sentence));
    }
    // Inserting each sentence before the same destination keeps the run's order: B C moved before
    // A gives B A D, then B C A D. The destination must not be part of the run, as it would
    // already be removed here.
    for (const auto& sentence : moving) document->addSentence(sentence, destination);
    reloadData();
    document->undoManager()->setActionName(localized("ReOrder Sentence").toStdString());
}

void sentenceDataSource::tableViewSelectionDidChange() {
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForControllerNotification, this);
}

// A valid parent is a cell, and cells have no children in a flat table.
int sentenceDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(sentences().size());
}

int sentenceDataSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant sentenceDataSource::data(const QModelIndex& index, int role) const {
    if (role == Qt::TextAlignmentRole && index.column() > 0) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const auto& list = sentences();
    if (!index.isValid() || index.row() >= int(list.size()) || index.column() >= kColumnCount) return {};
    const KxSentence& sentence = *list[std::size_t(index.row())];
    const std::string column = kColumns[index.column()];
    if (column == "sentence") return QString::fromStdString(sentence.sentenceName());
    // The root key can carry a padding blank, as in "C "; it is trimmed and the mode word brings
    // its own blank, giving "C major". Any mode other than 0 reads as minor.
    if (column == "key")
        return QString::fromStdString(sentence.rootKey()).trimmed() + (sentence.keyMode() == 0 ? localized(" major") : localized(" minor"));
    if (column == "beat")
        return QString::asprintf("%d/%d", sentence.numeratorOfTimeSig(), sentence.denominatorOfTimeSig());
    if (column == "bar") return sentence.noOfBars();
    if (column == "click") return index.row() + 1;
    return {};
}

QVariant sentenceDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
    static const char* const titles[] = {QT_TRANSLATE_NOOP("sentenceDataSource", "Sentence"),
                                         QT_TRANSLATE_NOOP("sentenceDataSource", "Key"),
                                         QT_TRANSLATE_NOOP("sentenceDataSource", "Beat"),
                                         QT_TRANSLATE_NOOP("sentenceDataSource", "Bars"),
                                         QT_TRANSLATE_NOOP("sentenceDataSource", "No.")};
    return localized(titles[section]);
}

bool sentenceDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || std::string(kColumns[index.column()]) != "sentence") return false;
    const auto& list = sentences();
    if (index.row() >= int(list.size())) return false;
    const std::string name = value.toString().toStdString();
    KxSentence& sentence = *list[std::size_t(index.row())];
    // An unchanged name leaves before a command is opened, so it makes no undo step.
    if (name == sentence.sentenceName()) return false;
    KxSong::Command command(sentence.song());
    sentence.setSentenceName(name);
    if (MyDocument* document = this->document())
        document->undoManager()->setActionName(localized("ReName Sentence").toStdString());
    return true;
}

Qt::ItemFlags sentenceDataSource::flags(const QModelIndex& index) const {
    // Rows take no drop onto themselves, only between them.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Must agree with setData(), which refuses edits in the other columns.
    if (std::string(kColumns[index.column()]) == "sentence") flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList sentenceDataSource::mimeTypes() const { return {KxTableRows::mimeType(kDragType)}; }

QMimeData* sentenceDataSource::mimeData(const QModelIndexList& indexes) const {
    return mimeDataForRows(indexes, kDragType, lastDragView());
}

bool sentenceDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
    // The dragged run is used as row numbers into this table's own list, so rows dragged from
    // another table are refused.
    if (parent.isValid() || !_view || draggingView() != _view) return false;
    if (row < 0) row = rowCount();  // below the last row
    const auto run = KxTableRows::runFromMimeData(data, kDragType, rowCount());
    return run && KxTableRows::dropMovesRun(*run, row);
}

bool sentenceDataSource::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
    // A drop inside the dragged run itself would move the run before one of
    // its own sentences; it changes nothing instead.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    if (row < 0) row = rowCount();
    // The check above has already found a run in the same data, so it can be dereferenced below.
    const auto run = KxTableRows::runFromMimeData(data, kDragType, rowCount());
    const auto& list = sentences();
    // The row counts positions before anything is removed. Taking the sentence itself as
    // destination needs no index correction later: with rows 0 to 4, dragging rows 1 and 2 to row
    // 4 gives 0 3 1 2 4. A row equal to the list's size gives null, which means the end.
    std::shared_ptr<KxSentence> destination = row < int(list.size()) ? list[std::size_t(row)] : nullptr;
    // A copy, because reOrderSentences() removes from the document's list while it walks through
    // this one.
    MyDocument::SentenceList moving(list.begin() + run->first, list.begin() + run->first + run->count);
    const int next = run->first + run->count;
    std::shared_ptr<KxSentence> from = next < int(list.size()) ? list[std::size_t(next)] : nullptr;
    reOrderSentences(moving, from, destination);
    if (_view) _view->deselectAllQuietly();
    // The rows are moved already; the view must not remove the dragged rows.
    return false;
}
