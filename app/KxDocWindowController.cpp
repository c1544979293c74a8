/*
 * Builds and runs a document's main window: a table of sentences beside a table of the performance
 * order, with the commands that open the sentence editor and the player. makeWindow creates the
 * tables and their data sources, then windowDidLoad connects the double click and starts listening
 * for sentence changes. Each such change reloads both tables and is passed on to the editor. Menu
 * commands arrive by name through handlesAction, validateMenuItem and performAction. Closing stops
 * the listening first, and the destructor detaches the tables from a window that outlives it.
 */
#include "app/KxDocWindowController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/KxDocumentController.h"
#include "app/KxPerformanceOrderTableView.h"
#include "app/KxTransport.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "app/performanceOrderDataSource.h"
#include "app/sentenceDataSource.h"
#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/ModelNotifications.h"
#include "platform/Beep.h"
#include "platform/UndoManager.h"
#include "platform/qt/WindowPlacement.h"

namespace {

// Empty until setSentenceEditorOpener is called; until then the editor command can only beep or
// raise an editor already open.
KxDocWindowController::SentenceEditorOpener& editorOpener() {
    static KxDocWindowController::SentenceEditorOpener opener;
    return opener;
}

std::function<void()>& viewPoolCleaner() {
    static std::function<void()> cleaner;
    return cleaner;
}

QWidget* titledTable(const QString& title, QTableView* table, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(title, box);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    // The layout makes the box the table's parent. windowDidLoad relies on this when it asks for
    // parentWidget() to show the title and table together.
    layout->addWidget(table);
    return box;
}

}  // namespace

KxDocWindowController::KxDocWindowController() { setShouldCloseDocument(true); }

KxDocWindowController::~KxDocWindowController() {
    // The window is deleted a turn of the event loop later and may still be
    // activated or focused meanwhile: its tables must not reach back here.
    if (!isWindowLoaded()) return;
    // The data sources belong to the tables and keep a plain pointer to this controller. Without a
    // model, a late repaint or focus change asks them nothing.
    o_sentenceTable->setModel(nullptr);
    o_performanceOrderTable->setModel(nullptr);
    // The double click connection lasts as long as the table and captures this; a disabled window
    // takes no more clicks that could fire it.
    window()->setEnabled(false);
}

// The cast is unchecked, so this controller may only be given a MyDocument. A null document stays
// null, and callers test for it.
MyDocument* KxDocWindowController::myDocument() const { return static_cast<MyDocument*>(document()); }

void KxDocWindowController::setSentenceEditorOpener(SentenceEditorOpener opener) {
    editorOpener() = std::move(opener);
}

void KxDocWindowController::setViewPoolCleaner(std::function<void()> cleaner) {
    viewPoolCleaner() = std::move(cleaner);
}

QMainWindow* KxDocWindowController::makeWindow() {
    auto* window = new QMainWindow;
    auto* content = new QWidget(window);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.75f, 0.75f, 0.75f));
    content->setPalette(palette);
    // A child widget does not paint its own palette background unless this is set, so the grey
    // would not show.
    content->setAutoFillBackground(true);

    o_sentenceTable = new KxSentenceTableView(this);
    o_sentenceDataSource = new sentenceDataSource(this, o_sentenceTable);
    o_sentenceTable->setDataSource(o_sentenceDataSource);
    o_performanceOrderTable = new KxPerformanceOrderTableView(this);
    o_performanceOrderDataSource = new performanceOrderDataSource(this, o_performanceOrderTable);
    o_performanceOrderTable->setDataSource(o_performanceOrderDataSource);
    // Needs the sentence table, so it comes after both tables are made.
    o_performanceOrderDataSource->setSentenceTable(o_sentenceTable);

    auto* splitter = new QSplitter(Qt::Horizontal, content);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(titledTable(QObject::tr("Sentences"), o_sentenceTable, splitter));
    splitter->addWidget(titledTable(QObject::tr("Performance Order"), o_performanceOrderTable, splitter));
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(splitter);
    window->setCentralWidget(content);
    window->resize(760, 420);

    // Sections exist in a header only once its table has a model, so the columns are sized after
    // the data sources are set. Column 0 takes the width the fixed columns leave.
    QHeaderView* header = o_sentenceTable->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    o_sentenceTable->setColumnWidth(1, 90);
    o_sentenceTable->setColumnWidth(2, 50);
    o_sentenceTable->setColumnWidth(3, 45);
    o_sentenceTable->setColumnWidth(4, 40);
    o_performanceOrderTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    o_performanceOrderTable->setColumnWidth(1, 45);
    o_performanceOrderTable->setColumnWidth(2, 50);
    o_performanceOrderTable->setColumnWidth(3, 45);
    return window;
}

void KxDocWindowController::windowDidLoad() {
    o_sentenceTable->setFocus();
    // Opened where the palettes leave no room, the window still shows the
    // sentences it was opened for.
    vd::setPartToShow(window(), o_sentenceTable->parentWidget());
    QObject::connect(o_sentenceTable, &QAbstractItemView::doubleClicked, o_sentenceTable,
                     [this](const QModelIndex&) { sentenceDoubleAction(); });
    // Whatever was registered before the window finished loading cannot be undone from it.
    if (MyDocument* document = myDocument()) document->undoManager()->removeAllActions();
    _observer = vd::ObserverToken(
        vd::NotificationCenter::defaultCenter(),
        vd::NotificationCenter::defaultCenter().addObserver(
            kSentenceDidChangeForControllerNotification, nullptr,
            [this](const vd::Notification& notification) { sentenceDidChange(notification); }));
}

void KxDocWindowController::reloadTables() {
    // The tables go with the window.
    if (!isWindowLoaded()) return;
    if (o_sentenceTable) o_sentenceTable->reloadData();
    if (o_performanceOrderTable) o_performanceOrderTable->reloadData();
}

// The tables reload before the editor hears of the change. A notification without an object names
// no sentence, so it only reloads.
void KxDocWindowController::sentenceDidChange(const vd::Notification& notification) {
    reloadTables();
    if (notification.object)
        vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification, notification.object);
}

void KxDocWindowController::showSentenceEditorAction() {
    MyDocument* document = myDocument();
    if (!document) return;
    // The open editor follows the table's selection by itself; the command
    // brings it to the front, where the user looks for the sentence.
    if (document->sentenceEditor()) {
        if (KxWindowController* editor = document->sentenceEditorController(); editor && editor->isWindowLoaded())
            editor->showWindow();
        // Returns even when the editor's window is not loaded yet, so a second editor is never
        // opened for the same document.
        return;
    }
    // The editor shows the selected sentence: with none there is nothing to open.
    if (!editorOpener() || !o_sentenceTable || o_sentenceTable->selectedRow() < 0) {
        vd::Beep::beep();
        return;
    }
    editorOpener()(*this);
}

// Runs before the order is handed to the player. An entry without a sentence is skipped, and a
// sentence listed twice, as in A, B, A, is initialised twice.
void KxDocWindowController::preparePerformances() const {
    if (MyDocument* document = myDocument())
        for (const auto& entry : document->performanceOrder())
            if (auto sentence = entry->sentence()) sentence->initChordNotesTrack();
}

// Turns the plain pointer into shared ownership, which the player's hand-over takes. Callers stop
// when the result is empty.
static std::shared_ptr<MyDocument> sharedMyDocument(MyDocument* document) {
    return std::static_pointer_cast<MyDocument>(KxDocumentController::sharedDocumentController().sharedDocument(document));
}

// Works as a toggle: a visible player is hidden and nothing else happens. Otherwise the window
// appears first, even if there turns out to be no document to load into it.
void KxDocWindowController::showPlayer() {
    KxTransport& transport = KxTransport::shared();
    if (transport.isWindowVisible()) {
        transport.hideWindow();
        return;
    }
    transport.showWindow();
    // A running playback keeps its list.
    if (transport.isPlaying()) return;
    auto document = sharedMyDocument(myDocument());
    if (!document) return;
    preparePerformances();
    // The document's open editor follows the play position.
    transport.setPlayPerformances(document, document->performanceOrder(),
                                  KxEditorSession::shared().editorOf(document.get()), false);
}

// Unlike showPlayer, this does not ask whether something is playing, so it replaces the current
// list. It also finds the document first, so without one no window appears. The last argument is
// true here and false there.
void KxDocWindowController::performancPlay() {
    auto document = sharedMyDocument(myDocument());
    if (!document) return;
    preparePerformances();
    KxTransport& transport = KxTransport::shared();
    transport.showWindow();
    transport.setPlayPerformances(document, document->performanceOrder(),
                                  KxEditorSession::shared().editorOf(document.get()), true);
}

// These strings must match those in performAction exactly, odd spelling included; a name that
// differs is silently ignored there.
bool KxDocWindowController::handlesAction(const std::string& action) const {
    return action == "showSentenceEditorAction:" || action == "showPlayer:" || action == "performancPlay:";
}

bool KxDocWindowController::validateMenuItem(const std::string& action, QString* title) const {
    if (action == "showSentenceEditorAction:") {
        const MyDocument* document = myDocument();
        // An open editor keeps the command enabled with no row selected, since it can still be
        // brought forward. Otherwise a row is needed: selectedRow 0 enables it, -1 does not.
        return (document && document->sentenceEditor()) || (o_sentenceTable && o_sentenceTable->selectedRow() >= 0);
    }
    if (title && action == "showPlayer:") {
        const bool shown = KxTransport::shared().isWindowVisible();
        *title = QCoreApplication::translate("KxDocWindowController", shown ? "Hide Player" : "Show Player");
    }
    // Also the answer for names this controller does not handle, so handlesAction has to be asked
    // first.
    return true;
}

void KxDocWindowController::performAction(const std::string& action) {
    if (action == "showSentenceEditorAction:") showSentenceEditorAction();
    else if (action == "showPlayer:") showPlayer();
    else if (action == "performancPlay:") performancPlay();
}

void KxDocWindowController::documentDidRevert() {
    // The player lets go of this document's old order, not another's.
    KxTransport& transport = KxTransport::shared();
    if (transport.curDocument() == myDocument()) transport.closeWindow();
    if (!isWindowLoaded()) return;
    // Cleared before the reload, because the tables select the same row numbers again. Row 2 of
    // the old contents would otherwise come back as row 2 of the reverted ones.
    o_sentenceTable->deselectAllQuietly();
    o_performanceOrderTable->deselectAllQuietly();
    reloadTables();
}

// The window stays open while the document has a sentence editor; the user must close that first.
bool KxDocWindowController::windowShouldClose() {
    MyDocument* document = myDocument();
    if (document && document->sentenceEditor()) {
        vd::Beep::beep();
        return false;
    }
    return true;
}

void KxDocWindowController::windowWillClose() {
    // Stops listening before the rest is taken down, so a sentence change during closing no longer
    // reloads the tables.
    _observer.reset();
    // Even while another document's editor is open: it keeps the views it
    // holds. Closing the player window stops any playback.
    if (viewPoolCleaner()) viewPoolCleaner()();
    // Closes the player whichever document it holds, whereas documentDidRevert closes it only for
    // its own.
    KxTransport::shared().closeWindow();
}
