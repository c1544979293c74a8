/*
 * Drives the document window with synthetic mouse, keyboard and drag events, then checks the
 * document's lists, the table models and the undo stack. A test gets its document from open(),
 * which leaves it saved and with nothing to undo, and acts through click, key, dragRows and drop.
 * Their events are followed by flush(), which runs the queued work and ends the user action, so
 * that separate gestures become separate undo steps. The document controller, pasteboard,
 * transport and MIDI services are shared by the whole process: SetUp installs them, and TearDown
 * closes the documents before it takes the services away.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "ShellTestSupport.h"
#include "app/KxDocWindowController.h"
#include "midi/ui/KxMidiEngineServices.h"
#include "midi/ui/KxPlayerTransport.h"
#include "midi/ui/KxPlayerWindow.h"
#include "app/MyAppDelegate.h"
#include "midi/KxPlayer.h"
#include "app/KxPerformanceOrderTableView.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "app/performanceOrderDataSource.h"
#include "app/sentenceDataSource.h"
#include "app/KxDocumentTypes.h"
#include "model/KxChordContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "platform/Beep.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "platform/qt/QtPasteboard.h"
#include "tests/support/Screenshot.h"

namespace {

using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

KxDocumentController& dc() { return KxDocumentController::sharedDocumentController(); }


// The tests work on real windows that must become active, because focus, shortcuts and in-place
// editing depend on it. The helpers are mostly static, since the state they act on lives in the
// document passed in or in the shared controller.
class DocWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The pasteboard object is new for each test, but tests that need it empty still call
        // clearContents() themselves.
        vd::Pasteboard::setGeneral(std::make_unique<vd::QtPasteboard>());
        // newDocument() returns what this factory makes, which is what allows open() to cast its
        // result to MyDocument.
        dc().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
        // The count is shared by the process. The double-click test expects exactly 1, counted
        // from here.
        vd::Beep::resetCount();
        // The shell wired to the MIDI engine as the program wires it.
        KxMidiServices::install(&KxMidiEngineServices::sharedInstance());
        KxTransport::install(&KxPlayerTransport::sharedInstance());
    }
    void TearDown() override {
        // Closing an edited document asks whether to save it, so all are marked saved before they
        // are closed.
        for (const auto& d : dc().documents()) d->markSaved();
        dc().closeAllDocuments();
        // Flushed while the services are still installed, so that work queued by the closing
        // windows runs before both pointers become null.
        flush();
        KxTransport::install(nullptr);
        KxMidiServices::install(nullptr);
    }
    // As the event loop does between two user actions.
    static void flush() {
        // The order matters: the queued blocks run first because they may post Qt events, then
        // those events are handled, and the user actions end last so that changes made by either
        // still belong to the gesture that caused them.
        vd::MainThread::defaultQueue().drain();
        QCoreApplication::processEvents();
        vd::UndoManager::endUserActionOfAll();
    }

    // A new document window with sentences of these names and the
    // performance order of these sentence rows.
    MyDocument* open(const Names& names, const std::vector<int>& order = {}) {
        // The cast holds because SetUp made MyDocument the product of the factory. The controller
        // keeps the document, so the tests pass plain pointers around until it is closed.
        auto* doc = static_cast<MyDocument*>(dc().newDocument());
        for (const auto& name : names) {
            auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
            s->setDocument(doc);
            s->setSentenceName(name);
            doc->addSentence(s, nullptr);
        }
        // The numbers are positions in sentences(), so the sentences have to be added first, and
        // each number must be below names.size(). A row may repeat: {0, 1, 1, 2} with A, B, C
        // gives the entries A, B, B, C.
        for (int row : order) doc->addPerformanceOrder(std::make_shared<KxPerformance>(doc->sentences()[row]), nullptr);
        // The additions above are undo steps and edits themselves. Both traces are removed so that
        // a test sees only what it does on its own.
        doc->undoManager()->removeAllActions();
        doc->markSaved();
        QMainWindow* w = controller(doc)->window();
        w->show();
        w->activateWindow();
        // Key events and focus checks need an active window. This is an EXPECT because the ASSERT
        // macros return without a value and cannot be used in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        flush();
        return doc;
    }
    static KxDocWindowController* controller(MyDocument* doc) {
        return static_cast<KxDocWindowController*>(doc->docWindowController());
    }
    static KxSentenceTableView* sentences(MyDocument* doc) { return controller(doc)->sentenceTable(); }
    static KxPerformanceOrderTableView* order(MyDocument* doc) { return controller(doc)->performanceOrderTable(); }

    static Names names(MyDocument* doc) {
        Names out;
        for (const auto& s : doc->sentences()) out.push_back(s->sentenceName());
        return out;
    }
    static Names orderNames(MyDocument* doc) {
        Names out;
        // An entry without a sentence shows as "?", so it fails the comparison of names instead of
        // being followed through a null pointer.
        for (const auto& e : doc->performanceOrder()) out.push_back(e->sentence() ? e->sentence()->sentenceName() : "?");
        return out;
    }
    // Reads the display text through the model, so a stale model is noticed even when the
    // document's own list is right.
    static QString cell(QTableView* table, int row, int column) {
        return table->model()->index(row, column).data().toString();
    }

    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the table. Column 0 stands for the whole row, and mods allows a Shift click to extend the
    // selection.
    static void click(QTableView* table, int row, Qt::KeyboardModifiers mods = {}) {
        const QRect r = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, mods, r.center());
        flush();
    }
    // The drag payload as the table would start it from its selected rows.
    static std::unique_ptr<QMimeData> dragRows(QTableView* table, int first, int last) {
        // Starts from no selection, so that the payload holds exactly the rows first to last. The
        // clicks are undoable selections and stay in force afterwards, so callers read undo counts
        // only after this call.
        table->selectionModel()->clearSelection();
        click(table, first);
        if (last != first) click(table, last, Qt::ShiftModifier);
        // selectedRows() gives one index for a row, not one for each cell. The model hands over a
        // new object that the caller owns, and it must live until the last drop that uses it.
        return std::unique_ptr<QMimeData>(table->model()->mimeData(table->selectionModel()->selectedRows()));
    }
    // Drags the payload over the table to just above row (past the last row:
    // below it) and drops it; answers whether the table offered the drop.
    static bool drop(QTableView* table, QMimeData* data, int row) {
        QPoint pos;
        const int count = table->model()->rowCount();
        if (row < count) {
            // One pixel below the row's top edge is still in the strip that Qt counts as above the
            // row, so the drop lands between two rows and not on one.
            pos = table->visualRect(table->model()->index(row, 0)).topLeft() + QPoint(5, 1);
        } else {
            // Past the end there is no row to aim at, so the point lies 20 pixels below the last
            // one. In an empty table the null rectangle has bottom -1, which gives y = 19.
            const QRect last = count ? table->visualRect(table->model()->index(count - 1, 0)) : QRect();
            pos = QPoint(5, last.bottom() + 20);
        }
        QWidget* vp = table->viewport();
        // A drag reaches a widget as enter, move and drop. They are sent straight to the viewport,
        // because a real drag would start a nested loop and wait for the mouse.
        QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &move);
        // The answer is taken from the move event, which is where a table shows the user whether
        // it would accept the payload at this place.
        const bool offered = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
        QDropEvent dropEvent(pos, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
        // The drop is sent even after a refused move. Tests of refusals therefore also prove that
        // the drop itself changes nothing.
        QCoreApplication::sendEvent(vp, &dropEvent);
        flush();
        return offered;
    }
    static void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(w, Qt::Key(k), mods);
        flush();
    }
    static void undo(MyDocument* doc) {
        // Closes the step still being recorded, so that undo() takes back the whole last gesture
        // and not a group that is still open.
        doc->undoManager()->endUserAction();
        doc->undoManager()->undo();
        flush();
    }
    static void redo(MyDocument* doc) {
        doc->undoManager()->redo();
        flush();
    }

    // Told beforehand which button to press, because the call that raises a message box does not
    // return until the box is answered. Boxes that no test announced are listed by unexpected().
    ModalDriver _modal;
};

// ---- The window ----

TEST_F(DocWindow, OpensWithBothTablesAndNothingToUndo) {
    // Row 1 is B. Its key and time columns come from the arguments "C ", 4 and 4 that open() gives
    // to each sentence.
    MyDocument* doc = open({"A", "B"});
    auto* table = sentences(doc);
    ASSERT_TRUE(table && order(doc));
    EXPECT_FALSE(doc->undoManager()->canUndo());
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(cell(table, 1, 0), "B");
    EXPECT_EQ(cell(table, 1, 1), "C major");
    EXPECT_EQ(cell(table, 1, 2), "4/4");
    EXPECT_EQ(cell(table, 1, 3), "4");
    EXPECT_EQ(cell(table, 1, 4), "2");
    // The sentence table has the focus from the start, so its keys work before any click.
    EXPECT_EQ(QApplication::focusWidget(), table);
}

TEST_F(DocWindow, ChangesReachTheEditorWithTheirObject) {
    MyDocument* doc = open({"A", "B"});
    std::vector<const void*> seen;
    auto& center = vd::NotificationCenter::defaultCenter();
    // The null object lets notifications from any sender through. The token is declared after seen
    // and so is destroyed first, which ends the observation before the vector captured by
    // reference is gone.
    vd::ObserverToken token(center, center.addObserver(kSentenceDidChangeForEditorNotification, nullptr,
                                                       [&](const vd::Notification& n) { seen.push_back(n.object); }));
    click(sentences(doc), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), controller(doc)->sentenceSource()) << "a selection change names the data source";
    seen.clear();
    doc->addSentence(std::make_shared<KxSentence>(), nullptr);
    EXPECT_TRUE(seen.empty()) << "an addition only reloads the tables";
    EXPECT_EQ(sentences(doc)->model()->rowCount(), 3);
    // No flush follows, so this also checks that a rename is announced at once. The object is now
    // the sentence itself, where a selection named the data source.
    doc->sentences()[0]->setSentenceName("Intro");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), doc->sentences()[0].get());
    EXPECT_EQ(cell(sentences(doc), 0, 0), "Intro");
}

TEST_F(DocWindow, DoubleClickOpensTheEditorThroughItsHook) {
    MyDocument* doc = open({"A"});
    auto* table = sentences(doc);
    const QRect r = table->visualRect(table->model()->index(0, 0));
    // A real double click begins with a single click that selects the row, and both events are
    // needed to imitate it. One beep, or one call of the opener, shows that the pair runs the
    // command just once.
    auto doubleClick = [&] {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, r.center());
        flush();
    };
    doubleClick();
    EXPECT_EQ(vd::Beep::count(), 1) << "no editor yet: the command beeps";
    int opened = 0;
    KxDocWindowController::setSentenceEditorOpener([&](KxDocWindowController& c) {
        ++opened;
        EXPECT_EQ(&c, controller(doc));
    });
    doubleClick();
    // The opener is static and its lambda refers to locals of this test, so it must be removed
    // before they go out of scope.
    KxDocWindowController::setSentenceEditorOpener(nullptr);
    EXPECT_EQ(opened, 1);
}

// ---- Renaming and selecting ----

TEST_F(DocWindow, RenameInPlaceIsOneUndoStep) {
    MyDocument* doc = open({"A", "B"});
    auto* table = sentences(doc);
    click(table, 1);
    // The click on row 1 is an undo step of its own. Without this line the list would hold more
    // than the rename.
    doc->undoManager()->removeAllActions();
    key(table, Qt::Key_F2);
    // The name is edited in a widget of its own that takes the focus, so the typing must go there
    // and not to the table.
    auto* editor = QApplication::focusWidget();
    ASSERT_NE(editor, table) << "F2 opens the name for editing";
    // Selects the old name, so that the typed text replaces it. Otherwise the result could be a
    // mix of B and Chorus.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Chorus");
    key(editor, Qt::Key_Return);
    EXPECT_EQ(names(doc), (Names{"A", "Chorus"}));
    // Action names are compared to the letter, with their unusual capitals, because they become
    // part of the Undo menu text.
    EXPECT_EQ(doc->undoManager()->undoActionName(), "ReName Sentence");
    undo(doc);
    EXPECT_EQ(names(doc), (Names{"A", "B"}));

    doc->undoManager()->removeAllActions();
    table->model()->setData(table->model()->index(0, 0), "A");
    EXPECT_FALSE(doc->undoManager()->canUndo()) << "the same name again is no step";
    // The name in column 0 can be edited in place, but the key in column 1 cannot.
    EXPECT_FALSE(table->model()->flags(table->model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(DocWindow, SelectingIsUndoable) {
    MyDocument* doc = open({"A", "B", "C"});
    auto* table = sentences(doc);
    click(table, 0);
    // Makes sure the first selection is a closed step, so that the second click cannot be merged
    // with it.
    doc->undoManager()->endUserAction();
    click(table, 2);
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Select Sentence");
    undo(doc);
    EXPECT_EQ(table->selectedRow(), 0);
    // The selection went from none to 0 and then to 2. The first undo gave 0, this one gives none,
    // which selectedRow() reports as -1, and the redo gives 0 again.
    undo(doc);
    EXPECT_EQ(table->selectedRow(), -1);
    redo(doc);
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(DocWindow, SelectingLeavesTheSongUnedited) {
    MyDocument* doc = open({"A", "B", "C"});
    auto* table = sentences(doc);
    QMainWindow* window = controller(doc)->window();
    click(table, 0);
    click(table, 2);
    key(table, Qt::Key_Up);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(window->isWindowModified());
    // The selection went from none to 0, 2 and 1. Two undos lead back through 2 to 0, and the redo
    // selects 2, which is the row C deleted below.
    undo(doc);
    undo(doc);
    EXPECT_EQ(table->selectedRow(), 0);
    redo(doc);
    EXPECT_FALSE(doc->isDocumentEdited()) << "undoing and redoing a selection edits nothing";
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Select Sentence");

    // A real edit still counts, and undoing it is clean again.
    EXPECT_EQ(table->selectedRow(), 2);
    key(table, Qt::Key_Delete);
    EXPECT_EQ(names(doc), (Names{"A", "B"}));
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());
    // One undo takes back only the deletion. The selection steps beneath it stay on the stack, yet
    // the document counts as unedited, since they never counted as edits.
    undo(doc);
    EXPECT_EQ(names(doc), (Names{"A", "B", "C"}));
    EXPECT_FALSE(doc->isDocumentEdited());
}

// ---- Reordering sentences by drag ----

struct ReorderCase {
    // The rows first to last, both included, are dragged together. dropAbove is the row the drop
    // aims just above, and 5 means below the last of the five rows.
    int first, last, dropAbove;
    // What drop() should return. A refused case leaves the names as they were, so after then
    // equals the start.
    bool offered;
    Names after;
};

// Adds the parameter to the window fixture, so each case runs with a fresh window and its own
// SetUp and TearDown.
class SentenceReorder : public DocWindow, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(SentenceReorder, MovesTheRunOrNothing) {
    const ReorderCase c = GetParam();
    const Names start{"A", "B", "C", "D", "E"};
    MyDocument* doc = open(start);
    auto* table = sentences(doc);
    auto data = dragRows(table, c.first, c.last);
    doc->undoManager()->endUserAction();
    // Taken after dragRows, whose clicks are steps themselves. A refused drop must leave exactly
    // this number.
    const auto steps = doc->undoManager()->undoCount();
    EXPECT_EQ(drop(table, data.get(), c.dropAbove), c.offered);
    EXPECT_EQ(names(doc), c.after);
    if (c.after == start) {
        EXPECT_EQ(doc->undoManager()->undoCount(), steps) << "nothing moved, nothing to undo";
        return;
    }
    // A move clears the selection, because the old row numbers would now point at other sentences.
    EXPECT_EQ(table->selectedRow(), -1);
    EXPECT_EQ(doc->undoManager()->undoActionName(), "ReOrder Sentence");
    undo(doc);
    EXPECT_EQ(names(doc), start);
    redo(doc);
    EXPECT_EQ(names(doc), c.after);
}

// A drop changes nothing when dropAbove lies from first to last + 1, since the run would stay in
// place: row 2 dropped above 2 or 3 is refused. Otherwise the run is taken out and put back in one
// piece. Rows 0 to 2 dropped above 4 leave D, E and go in at 4 - 3 = 1, which gives D, A, B, C, E.
INSTANTIATE_TEST_SUITE_P(
    Drops, SentenceReorder,
    ::testing::Values(ReorderCase{2, 2, 0, true, {"C", "A", "B", "D", "E"}},
                      ReorderCase{2, 2, 2, false, {"A", "B", "C", "D", "E"}},
                      ReorderCase{2, 2, 3, false, {"A", "B", "C", "D", "E"}},
                      ReorderCase{0, 0, 5, true, {"B", "C", "D", "E", "A"}},
                      ReorderCase{4, 4, 5, false, {"A", "B", "C", "D", "E"}},
                      ReorderCase{1, 2, 5, true, {"A", "D", "E", "B", "C"}},
                      // Three rows dropped inside their own run.
                      ReorderCase{1, 3, 2, false, {"A", "B", "C", "D", "E"}},
                      ReorderCase{1, 3, 3, false, {"A", "B", "C", "D", "E"}},
                      ReorderCase{0, 2, 4, true, {"D", "A", "B", "C", "E"}}),
    // "Rows1to2AboveRow5Moved": which rows, where they were dropped, and
    // whether they moved.
    [](const ::testing::TestParamInfo<ReorderCase>& info) {
        const ReorderCase& c = info.param;
        // gtest allows only letters, digits and underscores here, and the names must differ from
        // each other. The case {2, 2, 0, true} becomes Row2AboveRow0Moved.
        std::string name = c.first == c.last ? "Row" + std::to_string(c.first)
                                             : "Rows" + std::to_string(c.first) + "to" + std::to_string(c.last);
        name += "AboveRow" + std::to_string(c.dropAbove);
        name += c.offered ? "Moved" : "Refused";
        return name;
    });

TEST_F(DocWindow, SentenceTableRefusesOtherDrags) {
    MyDocument* doc = open({"A", "B", "C"}, {0, 1});
    // Performance entries come from the same window, but they are no sentence rows, so the
    // sentence table must turn them down by their kind.
    auto entries = dragRows(order(doc), 0, 0);
    EXPECT_FALSE(drop(sentences(doc), entries.get(), 0));
    MyDocument* other = open({"X", "Y"});
    auto foreign = dragRows(sentences(other), 1, 1);
    EXPECT_FALSE(drop(sentences(doc), foreign.get(), 0)) << "rows of another window";
    // A payload that is not a run of rows of this table.
    auto bogus = dragRows(sentences(doc), 0, 0);
    // The payload keeps the format the table itself produced and only its bytes are replaced. The
    // refusal must therefore come from reading the content, not from the type.
    bogus->setData(bogus->formats().first(), "not an archive");
    EXPECT_FALSE(drop(sentences(doc), bogus.get(), 2));
    // Both documents are compared, since a wrongly accepted foreign row could change the source as
    // well as the target.
    EXPECT_EQ(names(doc), (Names{"A", "B", "C"}));
    EXPECT_EQ(names(other), (Names{"X", "Y"}));
}

// ---- Copy, cut, paste and delete ----

TEST_F(DocWindow, CopyAndPasteAppendPrimedCopies) {
    MyDocument* doc = open({"A", "B"});
    auto* table = sentences(doc);
    click(table, 1);
    key(table, Qt::Key_C, Qt::ControlModifier);
    key(table, Qt::Key_V, Qt::ControlModifier);
    // key() ends the user action, so this paste and the next are two steps, and the single undo
    // below removes only the last copy.
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Paste Sentence");
    key(table, Qt::Key_V, Qt::ControlModifier);
    // The prime is added to the name that was copied and is not counted up, so two pastes of B
    // both give B'. Pasted rows go to the end.
    EXPECT_EQ(names(doc), (Names{"A", "B", "B'", "B'"}));
    // Each paste must make its own object. Two rows sharing one sentence would change together
    // when either is edited.
    EXPECT_NE(doc->sentences()[2], doc->sentences()[3]);
    // A pasted sentence belongs to the document it was pasted into. The cast selects the base that
    // document() returns, so that pointers of the same type are compared.
    EXPECT_EQ(doc->sentences()[2]->document(), static_cast<KxDocumentProtocol*>(doc));
    undo(doc);
    EXPECT_EQ(names(doc), (Names{"A", "B", "B'"}));
    redo(doc);
    EXPECT_EQ(names(doc), (Names{"A", "B", "B'", "B'"}));
}

TEST_F(DocWindow, CutIsOneStepBothWays) {
    MyDocument* doc = open({"A", "B", "C"});
    auto* table = sentences(doc);
    click(table, 0);
    // Closes the selection step first, so that the cut does not join it and one undo brings back A
    // alone.
    doc->undoManager()->endUserAction();
    key(table, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(names(doc), (Names{"B", "C"}));
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Cut Sentence");
    undo(doc);
    EXPECT_EQ(names(doc), (Names{"A", "B", "C"}));
    redo(doc);
    EXPECT_EQ(names(doc), (Names{"B", "C"}));
    // Undo and redo of the cut leave the clipboard filled, so A can still be pasted. It comes back
    // at the end as A' and not in its old first row.
    key(table, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(names(doc), (Names{"B", "C", "A'"}));
}

TEST_F(DocWindow, DeleteTakesItsPerformanceEntriesAlong) {
    // The order reads A, B, B, C. Deleting B must remove both of its entries, and the one undo
    // must restore the sentence and the two entries at their old places.
    MyDocument* doc = open({"A", "B", "C"}, {0, 1, 1, 2});
    auto* table = sentences(doc);
    click(table, 1);
    doc->undoManager()->endUserAction();
    key(table, Qt::Key_Delete);
    EXPECT_EQ(names(doc), (Names{"A", "C"}));
    EXPECT_EQ(orderNames(doc), (Names{"A", "C"}));
    EXPECT_EQ(order(doc)->model()->rowCount(), 2);
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Delete Sentence");
    undo(doc);
    EXPECT_EQ(names(doc), (Names{"A", "B", "C"}));
    EXPECT_EQ(orderNames(doc), (Names{"A", "B", "B", "C"}));
    redo(doc);
    EXPECT_EQ(orderNames(doc), (Names{"A", "C"}));
}

TEST_F(DocWindow, CommandsNeedASelectionOrAClipboard) {
    MyDocument* doc = open({"A"});
    auto* table = sentences(doc);
    // The clipboard may still hold a sentence from elsewhere, which would enable paste.
    vd::Pasteboard::general().clearContents();
    QString title;
    for (const char* action : {"delete:", "cut:", "copy:"}) EXPECT_FALSE(table->validateMenuItem(action)) << action;
    // The title is filled in even when the command is refused, so that a disabled menu item still
    // names what it would act on.
    EXPECT_FALSE(table->validateMenuItem("paste:", &title));
    EXPECT_EQ(title, "Paste Sentence");
    EXPECT_TRUE(table->validateMenuItem("selectAll:"));
    EXPECT_FALSE(table->validateMenuItem("undo:"));
    // The key reaches the table without going through the menu check, so the command has to cope
    // with an empty selection itself.
    key(table, Qt::Key_Delete);
    EXPECT_EQ(names(doc), (Names{"A"}));
    click(table, 0);
    EXPECT_TRUE(table->validateMenuItem("cut:", &title));
    EXPECT_EQ(title, "Cut Sentence");
}

// The clipboard is filled by any program: a payload is pasted whole or not at all.
TEST_F(DocWindow, BadClipboardPastesNothing) {
    MyDocument* doc = open({"A"});
    auto* table = sentences(doc);
    auto good = std::make_shared<KxSentence>("C ", 0, 4, 4, 2);
    auto sentenceBytes = [](vd::ArchiveValue::List list) {
        return vd::ArchiveWriter::archivedData(vd::ArchiveValue(std::move(list)));
    };
    // In turn: bytes that are no archive, a list of a sentence and a text, an empty list, and a
    // bare sentence. The second is the strictest case: its first item is good, yet not even that
    // one may be pasted.
    const std::vector<vd::Pasteboard::Bytes> payloads = {
        {1, 2, 3},
        sentenceBytes({vd::ArchiveValue(good), vd::ArchiveValue("text")}),
        sentenceBytes({}),
        vd::ArchiveWriter::archivedData(vd::ArchiveValue(good)),  // not a list
    };
    doc->undoManager()->removeAllActions();
    for (const auto& bytes : payloads) {
        vd::Pasteboard::general().clearContents();
        // The type is the table's own, so the paste command goes ahead and has to judge the bytes.
        vd::Pasteboard::general().setData(KxSentenceTableView::kCopyType, bytes);
        key(table, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(names(doc), (Names{"A"}));
    }
    // A failed paste must not leave an empty step behind, which the user would have to undo
    // without seeing any change.
    EXPECT_FALSE(doc->undoManager()->canUndo());
}

// A pasted sentence is checked and repaired as a loaded one: a chord beyond
// its last bar is dropped, and the song with it saves and opens again.
TEST_F(DocWindow, APastedSentenceIsRepairedSoTheSongOpensAgain) {
    MyDocument* doc = open({"A"});
    auto copied = std::make_shared<KxSentence>("C ", 0, 4, 4, 2);
    copied->setSentenceName("B");
    auto stray = std::make_shared<KxChordContainer>();
    // Places the chord in bar 3 of a sentence made with 2 bars. It is put in without undo, as the
    // sentence is not in a document yet.
    stray->setBar_noUndo(3, 0, 0, 3840);
    stray->setSentence(copied.get());
    copied->chordTrack()->addContents(stray);
    vd::Pasteboard::general().clearContents();
    vd::Pasteboard::general().setData(
        KxSentenceTableView::kCopyType,
        vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(std::vector<std::shared_ptr<KxSentence>>{copied})));
    // The paste goes by the same key as a user's, so the repair is tested in the path that puts
    // the sentence into the document.
    key(sentences(doc), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(names(doc), (Names{"A", "B'"}));
    for (const auto& chord : doc->sentences()[1]->chordTrack()->contents()) EXPECT_LE(chord->bar(), 2);

    MyDocument::Bytes saved;
    std::string error;
    ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kNativeType, saved, error)) << error;
    // Read into a separate document outside the controller, with no window, so that the result
    // depends on the saved bytes alone.
    MyDocument reopened;
    ASSERT_TRUE(reopened.readFromData(saved, KxDocumentTypes::kNativeType, error)) << error;
    EXPECT_EQ(reopened.sentences().size(), 2u);
}

// ---- The performance order ----

TEST_F(DocWindow, SentenceRowsDraggedInBuildTheOrder) {
    MyDocument* doc = open({"A", "B", "C", "D"});
    auto* table = order(doc);
    auto run = dragRows(sentences(doc), 1, 2);
    doc->undoManager()->endUserAction();
    // The order is still empty, so drop() takes its branch for the end of the table even though
    // the row given is 0.
    EXPECT_TRUE(drop(table, run.get(), 0));
    EXPECT_EQ(orderNames(doc), (Names{"B", "C"}));
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Apend Performance");
    undo(doc);
    EXPECT_TRUE(orderNames(doc).empty()) << "one undo removes both";
    // The redo has to come before the next dragRows, because its clicks record new steps and these
    // would discard what can be redone.
    redo(doc);
    auto one = dragRows(sentences(doc), 0, 0);
    // The same payload can be dropped repeatedly, and a sentence may occur more than once in the
    // order. Each drop above row 1 puts another A between B and the rest: B, A, C, then B, A, A,
    // C, then B, A, A, A, C.
    for (int i = 0; i < 3; ++i) drop(table, one.get(), 1);
    EXPECT_EQ(orderNames(doc), (Names{"B", "A", "A", "A", "C"}));
    EXPECT_EQ(cell(table, 1, 0), "A");
    EXPECT_EQ(cell(table, 1, 1), "C");
    EXPECT_EQ(cell(table, 1, 2), "4/4");

    MyDocument* other = open({"X"});
    auto foreign = dragRows(sentences(other), 0, 0);
    EXPECT_FALSE(drop(table, foreign.get(), 0)) << "rows of another window";
    EXPECT_EQ(orderNames(doc).size(), 5u);
}

TEST_F(DocWindow, EntriesReorderAndDelete) {
    MyDocument* doc = open({"A", "B", "C", "D"}, {0, 1, 2, 3});
    auto* table = order(doc);
    auto first = dragRows(table, 0, 0);
    doc->undoManager()->endUserAction();
    // A leaves row 0, so a drop above row 3 puts it at 3 - 1 = 2, between C and D.
    EXPECT_TRUE(drop(table, first.get(), 3));
    EXPECT_EQ(orderNames(doc), (Names{"B", "C", "A", "D"}));
    EXPECT_EQ(doc->undoManager()->undoActionName(), "ReOrder Performance");
    undo(doc);
    EXPECT_EQ(orderNames(doc), (Names{"A", "B", "C", "D"}));

    auto third = dragRows(table, 2, 2);
    // Above row 2 and above row 3 both mean the place C already has, so neither drop is offered.
    EXPECT_FALSE(drop(table, third.get(), 2));
    EXPECT_FALSE(drop(table, third.get(), 3));
    auto run = dragRows(table, 0, 2);
    EXPECT_FALSE(drop(table, run.get(), 1)) << "inside its own run";
    EXPECT_EQ(orderNames(doc), (Names{"A", "B", "C", "D"}));

    table->clearSelection();
    EXPECT_FALSE(table->validateMenuItem("delete:"));
    key(table, Qt::Key_Delete);
    EXPECT_EQ(orderNames(doc).size(), 4u);
    // Called only for the selection it leaves on rows 1 and 2; the payload is thrown away.
    dragRows(table, 1, 2);
    QString title;
    EXPECT_TRUE(table->validateMenuItem("delete:", &title));
    EXPECT_EQ(title, "Delete Performance");
    doc->undoManager()->endUserAction();
    // Backspace deletes just as Delete does, and both selected entries go in one step. Their
    // sentences stay in the document.
    key(table, Qt::Key_Backspace);
    EXPECT_EQ(orderNames(doc), (Names{"A", "D"}));
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Delete Performance");
    undo(doc);
    EXPECT_EQ(orderNames(doc), (Names{"A", "B", "C", "D"}));
}

// ---- Files and closing ----

TEST_F(DocWindow, SavedAndReopenedShowsTheSameTables) {
    QTemporaryDir dir;
    const QString file = dir.filePath("song.vrdn");
    MyDocument* doc = open({"A", "B", "C"}, {2, 0});
    auto data = dragRows(sentences(doc), 0, 0);
    // Moves A to the end, which gives B, C, A. The entries follow their sentences and not the row
    // numbers, so the order still reads C, A afterwards.
    drop(sentences(doc), data.get(), 3);
    ASSERT_TRUE(dc().saveToFile(doc, file, KxDocumentTypes::kNativeType, KxDocumentController::SaveOperation::SaveAs));
    // Kept for the comparison at the end, where the reopened document is written again.
    Bytes saved;
    std::string error;
    ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kNativeType, saved, error));
    // The document was just saved, so it closes without a question. It must be gone before the
    // file is opened, so that what is read back can only come from the file.
    ASSERT_TRUE(dc().closeDocument(doc));
    flush();

    auto* back = static_cast<MyDocument*>(dc().openDocumentWithContentsOfFile(file));
    ASSERT_TRUE(back);
    flush();
    EXPECT_EQ(names(back), (Names{"B", "C", "A"}));
    EXPECT_EQ(orderNames(back), (Names{"C", "A"}));
    EXPECT_EQ(cell(sentences(back), 2, 0), "A");
    EXPECT_EQ(cell(order(back), 0, 0), "C");
    EXPECT_FALSE(back->undoManager()->canUndo());
    Bytes again;
    ASSERT_TRUE(back->dataOfType(KxDocumentTypes::kNativeType, again, error));
    // The bytes must be equal, not only the tables. Reading and writing again therefore loses
    // nothing and adds nothing that varies from one run to the next.
    EXPECT_EQ(again, saved);
}

TEST_F(DocWindow, RevertShowsTheListsReadAgain) {
    QTemporaryDir dir;
    const QString file = dir.filePath("song.vrdn");
    MyDocument* doc = open({"A", "B"}, {1});
    ASSERT_TRUE(dc().saveToFile(doc, file, KxDocumentTypes::kNativeType, KxDocumentController::SaveOperation::SaveAs));
    doc->newSentence();
    // Selects the new third row, which the revert takes away, to see that the selection does not
    // survive its row.
    click(sentences(doc), 2);
    flush();
    ASSERT_EQ(sentences(doc)->model()->rowCount(), 3);
    // Announced before the call, since the revert asks for confirmation and waits for the answer.
    _modal.expectMessage("Revert");
    dc().revertDocumentToSaved(doc);
    flush();
    EXPECT_EQ(names(doc), (Names{"A", "B"}));
    EXPECT_EQ(sentences(doc)->model()->rowCount(), 2);
    EXPECT_EQ(cell(sentences(doc), 1, 0), "B");
    EXPECT_EQ(order(doc)->model()->rowCount(), 1);
    EXPECT_EQ(cell(order(doc), 0, 0), "B");
    // The revert replaces the sentences with objects read from the file, so the old selection has
    // no meaning any more.
    EXPECT_TRUE(sentences(doc)->selectedRowNumbers().empty());
}

TEST_F(DocWindow, ClosingADirtyDocumentAsks) {
    MyDocument* doc = open({"A", "B"});
    click(sentences(doc), 0);
    key(sentences(doc), Qt::Key_Delete);
    // The deletion is complete before the window is closed, so the question concerns a finished
    // edit.
    doc->undoManager()->endUserAction();
    ASSERT_TRUE(doc->isDocumentEdited());
    QString question;
    // The second argument receives the text of the box, so the test can check what the user was
    // asked as well as the answer.
    _modal.expectMessage("Cancel", &question);
    controller(doc)->window()->close();
    flush();
    EXPECT_TRUE(question.contains("Do you want to save")) << question.toStdString();
    // Cancel must stop the whole closing: the document stays with the controller and its window
    // stays on the screen.
    ASSERT_EQ(dc().documents().size(), 1u);
    EXPECT_TRUE(controller(doc)->window()->isVisible());

    // The document is still edited after the cancelled attempt, so the same question comes again
    // and needs a new answer.
    _modal.expectMessage("Don't Save");
    controller(doc)->window()->close();
    flush();
    EXPECT_TRUE(dc().documents().empty());
    EXPECT_TRUE(_modal.unexpected().isEmpty());
}

// ---- The main menu ----

TEST_F(DocWindow, EditMenuActsOnTheFocusedTable) {
    MyAppDelegate delegate;
    MyDocument* doc = open({"A", "B", "C"}, {0, 1, 2});
    vd::Pasteboard::general().clearContents();
    // Validates before each look, because validateMenus() is what brings an action's enabled state
    // and its text up to date with the focus and the selection.
    auto state = [&](const char* name) {
        delegate.validateMenus();
        QAction* a = delegate.action(name);
        return std::pair(a->isEnabled(), a->text());
    };
    EXPECT_EQ(state("copy:"), std::pair(false, QString("Copy Sentence"))) << "nothing selected";

    click(sentences(doc), 1);
    EXPECT_EQ(state("copy:"), std::pair(true, QString("Copy Sentence")));
    EXPECT_EQ(state("paste:").first, false);
    delegate.action("copy:")->trigger();
    EXPECT_TRUE(state("paste:").first);
    delegate.action("delete:")->trigger();
    flush();
    // The menu command removes the sentence together with its entry in the order, as the key does.
    EXPECT_EQ(names(doc), (Names{"A", "C"}));
    EXPECT_EQ(orderNames(doc), (Names{"A", "C"}));
    EXPECT_EQ(state("undo:"), std::pair(true, QString("Undo Delete Sentence")));
    delegate.action("undo:")->trigger();
    EXPECT_EQ(orderNames(doc), (Names{"A", "B", "C"}));
    click(sentences(doc), 0);
    // B was copied before it was deleted and restored, and the clipboard still holds it. The
    // selected row A plays no part: the copy goes to the end.
    delegate.action("paste:")->trigger();
    EXPECT_EQ(names(doc), (Names{"A", "B", "C", "B'"}));

    // The menu follows the focus, so moving it to the order table turns the same actions into
    // commands on entries.
    order(doc)->setFocus();
    click(order(doc), 0);
    EXPECT_EQ(state("copy:").first, false) << "entries are not copied";
    EXPECT_EQ(state("delete:"), std::pair(true, QString("Delete Performance")));
    delegate.action("delete:")->trigger();
    EXPECT_EQ(orderNames(doc), (Names{"B", "C"}));
    // Deleting an entry leaves its sentence alone. The four are A, B, C and the pasted B'.
    EXPECT_EQ(names(doc).size(), 4u);
}

TEST_F(DocWindow, EditMenuFromTheKeyboardActsOnTheTableThatHadTheFocus) {
    MyAppDelegate delegate;
    MyDocument* doc = open({"A", "B"});
    QMainWindow* window = controller(doc)->window();
    // Gives the window its menu bar, without which Alt+E would have nothing to open.
    delegate.installMainMenu(window);
    vd::Pasteboard::general().clearContents();
    click(sentences(doc), 1);
    ASSERT_EQ(QApplication::focusWidget(), sentences(doc));

    QMenu* edit = delegate.menu("edit");
    // Opening the menu by key moves the focus from the table to the menu. The commands must then
    // remember the table, or all of them would be disabled just when the user looks at them.
    QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
    flush();
    ASSERT_TRUE(edit->isVisible()) << "Alt+E opens the Edit menu";
    ASSERT_TRUE(qobject_cast<QMenuBar*>(QApplication::focusWidget()) || qobject_cast<QMenu*>(QApplication::focusWidget()));
    // Validated again whenever the event loop waits, with the menu bar holding the keyboard.
    delegate.validateMenus();
    for (const char* name : {"cut:", "copy:", "delete:", "selectAll:"})
        EXPECT_TRUE(delegate.action(name)->isEnabled()) << name << " while a sentence is selected";
    EXPECT_EQ(delegate.action("copy:")->text().toStdString(), "Copy Sentence");

    QTest::keyClick(edit, Qt::Key_Escape);
    flush();
    ASSERT_FALSE(edit->isVisible());
    // The menu bar may keep the keyboard; the commands still reach the table.
    QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(keyboard, Qt::Key_C, Qt::ControlModifier);
    flush();
    EXPECT_TRUE(vd::Pasteboard::general().hasType(KxSentenceTableView::kCopyType)) << "Ctrl+C copied the sentence";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_V, Qt::ControlModifier);
    flush();
    EXPECT_EQ(names(doc), (Names{"A", "B", "B'"})) << "Ctrl+V pasted it";
}

TEST_F(DocWindow, ANameBeingTypedGoesInBeforeASongCommand) {
    MyAppDelegate delegate;
    MyDocument* doc = open({"A", "B"});
    auto* table = sentences(doc);
    click(table, 1);
    key(table, Qt::Key_F2);
    auto* editor = QApplication::focusWidget();
    ASSERT_NE(editor, table);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // No Return and no flush follow, so the new name exists only in the open editor when the
    // command starts.
    QTest::keyClicks(editor, "Bridge");
    delegate.validateMenus();
    delegate.action("newSentence:")->trigger();
    flush();
    ASSERT_EQ(doc->sentences().size(), 3u);
    // The command adds its sentence at the end, so row 1 is still the one being renamed. The old
    // name B here would mean that the typed text was lost.
    EXPECT_EQ(doc->sentences()[1]->sentenceName(), "Bridge");
}

TEST_F(DocWindow, SongMenuMakesAndJoinsSentences) {
    MyAppDelegate delegate;
    MyDocument* doc = open({"A"}, {0});
    delegate.validateMenus();
    EXPECT_FALSE(delegate.action("generateSentence:")->isEnabled()) << "one entry joins nothing";
    delegate.action("newSentence:")->trigger();
    flush();
    ASSERT_EQ(doc->sentences().size(), 2u);
    EXPECT_EQ(sentences(doc)->model()->rowCount(), 2);
    EXPECT_EQ(doc->undoManager()->undoActionName(), "New Sentence");
    // Added straight to the document, which gives the order its second entry, the least that can
    // be joined.
    doc->addPerformanceOrder(std::make_shared<KxPerformance>(doc->sentences()[1]), nullptr);
    flush();
    delegate.validateMenus();
    ASSERT_TRUE(delegate.action("generateSentence:")->isEnabled());
    delegate.action("generateSentence:")->trigger();
    flush();
    ASSERT_EQ(doc->sentences().size(), 3u);
    // The order names each of the two sentences once, so the joined one has as many bars as both
    // together.
    EXPECT_EQ(doc->sentences()[2]->noOfBars(), doc->sentences()[0]->noOfBars() + doc->sentences()[1]->noOfBars());
    // The number is part of the action's name, from setGMsystem:0 to setGMsystem:4, so each of the
    // five menu items is looked up by itself.
    for (int type = 0; type <= 4; ++type)
        EXPECT_TRUE(delegate.action("setGMsystem:" + std::to_string(type))->isEnabled()) << type;
}

TEST_F(DocWindow, ShowPlayerTogglesThePlayerWindow) {
    MyAppDelegate delegate;
    MyDocument* doc = open({"A", "B"}, {1, 0, 1});
    // The window and the player are single objects for the whole process, the same ones the
    // installed transport is expected to drive.
    KxPlayerWindow& playerWindow = KxPlayerWindow::sharedInstance();
    KxPlayer& player = KxPlayer::sharedInstance();
    delegate.validateMenus();
    EXPECT_EQ(delegate.action("showPlayer:")->text(), "Show Player");
    delegate.action("showPlayer:")->trigger();
    flush();
    EXPECT_TRUE(playerWindow.isWindowVisible());
    // The player holds one item for each entry and not for each sentence: the order B, A, B makes
    // 3 although there are only two sentences.
    EXPECT_EQ(player.playPerformances().size(), 3u);
    delegate.validateMenus();  // as the Song menu does when it opens
    EXPECT_EQ(delegate.action("showPlayer:")->text(), "Hide Player");
    // The first number counts entries from 0, the second counts bars from 1. The right arrow then
    // leads from bar 1 to bar 2 and the left arrow back.
    player.setStartPosition(0, 1);
    key(sentences(doc), Qt::Key_Right);
    EXPECT_EQ(player.playingBar(), 2) << "the arrows in the sentence table move the player";
    key(sentences(doc), Qt::Key_Left);
    EXPECT_EQ(player.playingBar(), 1);

    // From the player window, the commands and their keys still reach the
    // document.
    playerWindow.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(playerWindow.window()));
    QTest::keyClick(playerWindow.window(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    flush();
    EXPECT_FALSE(playerWindow.isWindowVisible());
    EXPECT_EQ(player.playPerformances().size(), 3u) << "hiding the player keeps its list for the space bar";

    controller(doc)->window()->activateWindow();
    flush();
    // Set to bar 2 on purpose: if Play Performance merely went on from the old position, the check
    // for bar 1 below would fail.
    player.setStartPosition(0, 2);
    delegate.action("performancPlay:")->trigger();
    flush();
    EXPECT_TRUE(playerWindow.isWindowVisible());
    ASSERT_EQ(player.playPerformances().size(), 3u);
    EXPECT_EQ(player.playingSentence(), 0);
    EXPECT_EQ(player.playingBar(), 1) << "Play Performance starts at the first bar";

    // A change of the order closes the player: its list was the old order.
    doc->addPerformanceOrder(std::make_shared<KxPerformance>(doc->sentences()[0]), nullptr);
    flush();
    EXPECT_FALSE(playerWindow.isWindowVisible());
    EXPECT_TRUE(player.playPerformances().empty());
    delegate.action("performancPlay:")->trigger();
    flush();
    ASSERT_EQ(player.playPerformances().size(), 4u);

    // Closing the document window closes the player window too, and the
    // MIDI console lets go of the document.
    const auto kept = dc().documents().front();
    // The entry added above made the document edited, and closing would otherwise ask whether to
    // save.
    doc->markSaved();
    controller(doc)->window()->close();
    flush();
    EXPECT_FALSE(playerWindow.isWindowVisible());
    EXPECT_TRUE(player.playPerformances().empty());
    EXPECT_TRUE(static_cast<MyDocument*>(kept.get())->isClosedForMidiConsole());
}

// A picture of the window as a user sees it, in $VERDANTO_SCREENSHOT_DIR or
// the build's test output: both tables written, the clicked row highlighted,
// the order's table one row per entry.
// A shell without the MIDI engine (nothing installed) plays nothing, shows
// no player and sends nothing; its commands stay harmless.
TEST_F(DocWindow, WithoutTheMidiEngineThePlayerCommandsDoNothing) {
    // Takes away what SetUp installed before the delegate and the window are made, so that neither
    // meets the engine at any time.
    KxTransport::install(nullptr);
    KxMidiServices::install(nullptr);
    MyAppDelegate delegate;
    MyDocument* doc = open({"A", "B"}, {0, 1});
    for (const char* name : {"showPlayer:", "performancPlay:", "allNoteOff:", "setGMsystem:1"}) {
        delegate.action(name)->trigger();
        flush();
    }
    key(sentences(doc), Qt::Key_Space);
    key(sentences(doc), Qt::Key_Right);
    flush();
    // shared() can be used with nothing installed and then reports an invisible window, which is
    // why the menu can ask it without a check.
    EXPECT_FALSE(KxTransport::shared().isWindowVisible());
    // The engine's own window and player are asked directly as well, to show that no command
    // reached them past the interface.
    EXPECT_FALSE(KxPlayerWindow::sharedInstance().isWindowVisible());
    EXPECT_TRUE(KxPlayer::sharedInstance().playPerformances().empty());
    EXPECT_FALSE(KxPlayer::sharedInstance().isPlaying());
    delegate.validateMenus();
    EXPECT_EQ(delegate.action("showPlayer:")->text(), "Show Player");
}

TEST_F(DocWindow, Screenshot) {
    MyDocument* doc = open({"Intro", "Verse", "Chorus", "Bridge"}, {0, 1, 2, 1, 2, 3, 2});
    // Gives the last sentence another key mode, so that the key column of the picture does not
    // show the same text in all rows.
    doc->sentences()[3]->setKeyMode(1);
    click(sentences(doc), 1);
    QMainWindow* w = controller(doc)->window();
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(vdtest::screenshotPath("docwindow.png")));

    auto rowArea = [w](QTableView* table, int row) {
        QRect r = table->visualRect(table->model()->index(row, 0));
        // Widens the first cell to the whole row. The right edge of a QRect is included in it,
        // hence the width less one.
        r.setRight(table->viewport()->width() - 1);
        // The picture shows the whole window, so the rectangle is moved from the viewport's
        // coordinates to the window's.
        return r.translated(table->viewport()->mapTo(w, QPoint(0, 0)));
    };
    auto highlighted = [&](const QRect& r) { return vdtest::countPixels(shot, vdtest::isColoured, r); };
    const QRect verse = rowArea(sentences(doc), 1);
    // More than half of the row's pixels must be coloured. The rest is left for the letters, which
    // are not.
    EXPECT_GT(highlighted(verse), verse.width() * verse.height() / 2) << "the clicked sentence is highlighted";
    EXPECT_GT(vdtest::countPixels(shot, [](QColor c) { return c.lightness() > 200; }, verse), 50)
        << "its texts are written in light letters on the highlight";
    // Row 1 is left out because it is the highlighted one. The others must have no coloured pixel
    // at all, yet enough ink to show that their text is drawn.
    for (int row : {0, 2, 3}) {
        EXPECT_EQ(highlighted(rowArea(sentences(doc), row)), 0) << "sentence row " << row;
        EXPECT_GT(vdtest::inkShare(shot, rowArea(sentences(doc), row)), 0.01) << "sentence row " << row << " written";
    }
    for (int row = 0; row < 7; ++row)
        EXPECT_GT(vdtest::inkShare(shot, rowArea(order(doc), row)), 0.01) << "order row " << row << " written";
    const QRect last = rowArea(order(doc), 6);
    const QRect viewport(order(doc)->viewport()->mapTo(w, QPoint(0, 0)), order(doc)->viewport()->size());
    // A strip of one row's size, starting 2 pixels below the seventh row and cut to the visible
    // part of the table. It is empty when the table ends there, and then there is nothing to
    // check.
    const QRect belowOrder = last.translated(0, last.height() + 2).intersected(viewport);
    if (!belowOrder.isEmpty()) {
        EXPECT_LT(vdtest::inkShare(shot, belowOrder), 0.001) << "no eighth entry";
    }
}

}  // namespace
