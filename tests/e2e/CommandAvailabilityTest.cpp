// Whether a command of the main menu can be used, its key included, after
// each kind of change it depends on: the focus, a selection, the document
// in front, undo and redo, the player. The program is put together as its
// main does it (KxProgram), on the offscreen platform; the keys and menus go
// through Qt's own shortcut map.
//
// Each case first brings every item up to date in the state before (as an
// opened menu or a pressed key leaves them), then changes the state as the
// user or the program does, then uses the command: its key runs it exactly
// when the delegate's rule enables it now, and a menu opened from the
// keyboard, or open while the change happens, shows what the rule says.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/KxCompositionRoot.h"
#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/KxTransport.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "midi/KxPlayer.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "views/KxTrackView.h"
#include "tests/support/PrivateHome.h"

namespace {

MyAppDelegate* gDelegate = nullptr;

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }

// One pass of the event loop as QEventLoop::exec runs it, with what the
// main thread's queue holds.
void pass() {
    vd::MainThread::defaultQueue().drain();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    vd::UndoManager::endUserActionOfAll();
}

// An undoable edit whose undo registers its redo, as the model's do.
void edit(vd::UndoManager* um) {
    static const int target = 0;
    um->registerUndo(&target, [um] { edit(um); });
    um->setActionName("Tempo");
}

// The program with two documents: the song, its editor open and an undo
// step in it, and another with nothing to undo. Public: the cases reach in.
class Commands : public ::testing::Test {
public:
    MyDocument* song = nullptr;   // its editor open, an undo step
    MyDocument* other = nullptr;  // nothing to undo
    KxSentenceEditor* editor = nullptr;
    KxTrackView* row = nullptr;

    void SetUp() override {
        song = openDocument({"Verse", "Chorus"});
        ASSERT_TRUE(song);
        for (const auto& s : song->sentences()) song->addPerformanceOrder(std::make_shared<KxPerformance>(s), nullptr);
        auto& verse = *song->sentences()[0];
        auto melody = std::make_shared<KxTrack>();
        melody->setSentence(&verse);
        melody->initTrack();
        melody->setTitle("Melody");
        verse.addInstrument(melody, verse.instruments().back());
        auto note = std::make_shared<KxNoteContainer>();
        note->setTrack(melody.get());
        note->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
        note->setBar_noUndo(1, 0, 0, 960);
        melody->addContents(note);
        song->undoManager()->removeAllActions();
        table(song)->selectRow(0, false);
        pass();
        docWindow(song)->sentenceDoubleAction();
        editor = static_cast<KxSentenceEditor*>(song->sentenceEditorController());
        ASSERT_TRUE(editor);
        editor->window()->setWindowState(Qt::WindowNoState);
        editor->window()->resize(900, 500);
        pass();
        editor->sentenceWindow()->endLiveResize();
        editor->setUpView(true);
        pass();
        for (KxTrackView* r : editor->rows())
            if (r->instrument() == melody.get()) row = r;
        ASSERT_TRUE(row);
        // The notes inspector shows with its editor's first activation.
        activate(editor->window());
        if (HasFatalFailure()) return;
        other = openDocument({"Intro"});
        ASSERT_TRUE(other);
        edit(song->undoManager());
        pass();
    }
    void TearDown() override {
        closeMenus();
        if (KxTransport::shared().isPlaying()) stopPlayer();
        KxTransport::shared().closeWindow();
        for (const auto& d : documents().documents()) d->markSaved();
        if (song)
            if (KxWindowController* e = song->sentenceEditorController()) e->performClose();
        documents().closeAllDocuments();
        pass();
    }

    static MyDocument* openDocument(const std::vector<std::string>& names) {
        auto* doc = static_cast<MyDocument*>(documents().newDocument());
        if (!doc) return nullptr;
        for (const auto& name : names) {
            auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
            s->setSentenceName(name);
            s->setDocument(doc);
            doc->addSentence(s, nullptr);
        }
        doc->undoManager()->removeAllActions();
        doc->markSaved();
        pass();
        return doc;
    }
    static KxDocWindowController* docWindow(MyDocument* doc) {
        return static_cast<KxDocWindowController*>(doc->docWindowController());
    }
    static KxSentenceTableView* table(MyDocument* doc) { return docWindow(doc)->sentenceTable(); }

    // The window in front with the keys. The offscreen platform gives the
    // keys to every window shown, the notes inspector among them, which hands
    // them on as its window comes and goes; the window is asked again until
    // the keys stay with it.
    static void activate(QMainWindow* window) {
        window->show();
        for (int attempt = 0; attempt < 5 && QApplication::activeWindow() != window; ++attempt) {
            window->activateWindow();
            if (QTest::qWaitForWindowActive(window, 1000)) pass();
            QTest::qWait(20);
        }
        ASSERT_EQ(QApplication::activeWindow(), window) << window->windowTitle().toStdString();
    }
    void inEditor(bool rowFocused) {
        activate(editor->window());
        if (rowFocused) row->setFocus(Qt::OtherFocusReason);
        else editor->window()->centralWidget()->setFocus(Qt::OtherFocusReason);
        pass();
    }
    static void inDocWindow(MyDocument* doc, bool sentenceSelected) {
        activate(docWindow(doc)->window());
        table(doc)->setFocus(Qt::OtherFocusReason);
        if (sentenceSelected) table(doc)->selectRow(0, false);
        else table(doc)->clearSelection();
        pass();
    }
    void startPlayer() {
        KxTransport& transport = KxTransport::shared();
        std::shared_ptr<MyDocument> shared;
        for (const auto& d : documents().documents())
            if (d.get() == song) shared = std::static_pointer_cast<MyDocument>(d);
        transport.setPlayPerformances(shared, song->performanceOrder(), nullptr, true);
        transport.changeStartStopState();
        transport.startStop();
        pass();
        ASSERT_TRUE(transport.isPlaying());
    }
    static void stopPlayer() {
        KxTransport& transport = KxTransport::shared();
        transport.changeStartStopState();
        transport.startStop();
        KxPlayer::sharedInstance().waitUntilStopped();
        pass();
        ASSERT_FALSE(transport.isPlaying());
    }

    static QAction* command(const char* name) { return gDelegate->action(name); }
    // What the delegate's rule gives the command in the state of now.
    static bool enabledNow(const char* name) { return gDelegate->itemState(command(name)).enabled; }

    // Opens a menu of the active window's menu bar with its Alt key and,
    // with a key of one of its items, the submenu `key` in it.
    static QMenu* openMenu(const char* key, QKeyCombination alt, Qt::Key item = Qt::Key_unknown) {
        QMenu* menu = gDelegate->menu(key);
        QTest::keyClick(QApplication::activeWindow(), alt.key(), alt.keyboardModifiers());
        if (item != Qt::Key_unknown) {
            QWidget* top = QApplication::activePopupWidget();
            EXPECT_TRUE(top) << "no menu opened with the Alt key";
            if (top) QTest::keyClick(top, item);
        }
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << key;
        return menu;
    }
    static void closeMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        pass();
    }
};

// How the user reaches the command after the change.
enum class Reach {
    Key,           // presses the command's key
    MenuAfter,     // opens its menu from the keyboard
    MenuOpenDuring,  // had its menu open while the state changed
};

struct Case {
    const char* what;
    std::function<void(Commands&)> before;
    std::function<void(Commands&)> change;
    const char* command;
    Reach reach;
    QKeyCombination key;  // the command's key, or the Alt key of its menu
    const char* menu = nullptr;        // the menu holding the command
    Qt::Key item = Qt::Key_unknown;    // the key of its item in the menu bar's menu
};

class CommandAvailability : public Commands {
protected:
    void run(const Case& c) {
        SCOPED_TRACE(c.what);
        c.before(*this);
        if (HasFatalFailure()) return;
        // Every item as the user last saw it, in the state before.
        gDelegate->validateMenus();
        const bool wasEnabled = enabledNow(c.command);
        QMenu* open = nullptr;
        if (c.reach == Reach::MenuOpenDuring) open = openMenu(c.menu, c.key, c.item);
        c.change(*this);
        if (HasFatalFailure()) return;
        pass();
        const bool enabled = enabledNow(c.command);
        ASSERT_NE(enabled, wasEnabled) << "the case changes nothing of " << c.command;
        switch (c.reach) {
        case Reach::Key: {
            QSignalSpy ran(command(c.command), &QAction::triggered);
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
            QTest::keyClick(target, c.key.key(), c.key.keyboardModifiers());
            EXPECT_EQ(ran.count() > 0, enabled) << c.command << " by its key";
            pass();
            break;
        }
        case Reach::MenuAfter:
            open = openMenu(c.menu, c.key, c.item);
            [[fallthrough]];
        case Reach::MenuOpenDuring:
            ASSERT_TRUE(open && open->actions().contains(command(c.command)));
            EXPECT_EQ(command(c.command)->isEnabled(), enabled) << c.command << " in the open menu";
            EXPECT_EQ(enabledNow(c.command), enabled) << "the menu moved the commands' focus";
            closeMenus();
            break;
        }
    }
};

const Case kCases[] = {
    // ---- focus ----
    {"the focus moves onto a note row", [](Commands& t) { t.inEditor(false); },
     [](Commands& t) { t.row->setFocus(Qt::MouseFocusReason); }, "copy:", Reach::Key, Qt::CTRL | Qt::Key_C},
    {"the focus leaves the note row", [](Commands& t) { t.inEditor(true); },
     [](Commands& t) { t.editor->window()->centralWidget()->setFocus(Qt::MouseFocusReason); }, "copy:", Reach::Key,
     Qt::CTRL | Qt::Key_C},
    // ---- selection ----
    {"a sentence is selected", [](Commands& t) { Commands::inDocWindow(t.song, false); },
     [](Commands& t) { Commands::table(t.song)->selectRow(1, false); }, "copy:", Reach::Key, Qt::CTRL | Qt::Key_C},
    {"the sentence table's selection is cleared", [](Commands& t) { Commands::inDocWindow(t.song, true); },
     [](Commands& t) { Commands::table(t.song)->clearSelection(); }, "delete:", Reach::Key, Qt::Key_Delete},
    // ---- the document in front ----
    {"another document comes to the front", [](Commands& t) { Commands::inDocWindow(t.song, true); },
     [](Commands& t) { Commands::activate(Commands::docWindow(t.other)->window()); }, "undo:", Reach::Key,
     Qt::CTRL | Qt::Key_Z},
    {"the document with the undo step comes back",
     [](Commands& t) {
         Commands::activate(Commands::docWindow(t.other)->window());
         t.other->undoManager()->removeAllActions();
     },
     [](Commands& t) { Commands::activate(Commands::docWindow(t.song)->window()); }, "undo:", Reach::Key,
     Qt::CTRL | Qt::Key_Z},
    // ---- undo and redo done elsewhere (a palette's own key) ----
    {"an undo elsewhere makes Redo possible", [](Commands& t) { Commands::inDocWindow(t.song, true); },
     [](Commands& t) { t.song->undoManager()->undo(); }, "redo:", Reach::Key, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {"an undo elsewhere leaves nothing to undo", [](Commands& t) { Commands::inDocWindow(t.song, true); },
     [](Commands& t) { t.song->undoManager()->undo(); }, "undo:", Reach::Key, Qt::CTRL | Qt::Key_Z},
    // ---- a menu opened from the keyboard ----
    {"the Edit menu opened from the keyboard after the row took the focus", [](Commands& t) { t.inEditor(false); },
     [](Commands& t) { t.row->setFocus(Qt::MouseFocusReason); }, "copy:", Reach::MenuAfter, Qt::ALT | Qt::Key_E,
     "edit"},
    {"the editor's submenu opened from the keyboard after the row took the focus",
     [](Commands& t) { t.inEditor(false); }, [](Commands& t) { t.row->setFocus(Qt::MouseFocusReason); },
     "instrumentSetting:", Reach::MenuAfter, Qt::ALT | Qt::Key_S, "editor", Qt::Key_T},
    {"the editor's submenu opened from the keyboard after the row gave up the focus",
     [](Commands& t) { t.inEditor(true); },
     [](Commands& t) { t.editor->window()->centralWidget()->setFocus(Qt::MouseFocusReason); }, "instrumentSetting:",
     Reach::MenuAfter, Qt::ALT | Qt::Key_S, "editor", Qt::Key_T},
    // ---- the player ----
    {"the MIDI menu opened after the player started", [](Commands& t) { Commands::inDocWindow(t.song, true); },
     [](Commands& t) { t.startPlayer(); }, "setSyncEnabled:", Reach::MenuAfter, Qt::ALT | Qt::Key_M, "midi"},
    {"the player starts while the MIDI menu is open", [](Commands& t) { Commands::inDocWindow(t.song, true); },
     [](Commands& t) { t.startPlayer(); }, "setSyncEnabled:", Reach::MenuOpenDuring, Qt::ALT | Qt::Key_M, "midi"},
    {"the player stops while the MIDI menu is open",
     [](Commands& t) {
         Commands::inDocWindow(t.song, true);
         t.startPlayer();
     },
     [](Commands&) { Commands::stopPlayer(); }, "setSyncEnabled:", Reach::MenuOpenDuring, Qt::ALT | Qt::Key_M, "midi"},
};

TEST_F(CommandAvailability, FollowsEachChangeByKeyAndMenu) {
    for (const Case& c : kCases) {
        run(c);
        closeMenus();
        if (KxTransport::shared().isPlaying()) stopPlayer();
        // The undo step back for the next case.
        song->undoManager()->removeAllActions();
        edit(song->undoManager());
        pass();
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VERDANTO_MIDI", "none", 1);
    if (!vd::test::usePrivateHome("vd-commands")) return 1;
    int result = 1;
    {
        // The program as its main puts it together.
        QApplication app(argc, argv);
        KxProgram program(app);
        gDelegate = &program.delegate();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        // And ends as File > Quit ends it.
        for (const auto& d : documents().documents()) d->markSaved();
        gDelegate = nullptr;
        QTimer::singleShot(0, &app, [&program] { program.delegate().action("terminate:")->trigger(); });
        program.exec();
    }
    return result;
}
