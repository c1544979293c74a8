/*
 * Takes documents through their life in the shell: new, edit, save, close, reopen, revert, recent
 * files and quitting, with real windows, menus, keys and dialogs. A factory makes the shared
 * document controller produce simple fake documents whose lines are written to real files in a
 * temporary folder. Dialogs block their caller, so a test queues each expected answer with the
 * modal driver before the step that opens the dialog, and the fixture finally reports answers left
 * over and dialogs nobody expected. The last tests work on documents without windows and check the
 * edited state against the undo stack, and the file types and names.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "ShellTestSupport.h"
#include "app/KxWindowController.h"
#include "app/MyAppDelegate.h"
#include "platform/UserDefaults.h"

namespace {

KxDocumentController& dc() { return KxDocumentController::sharedDocumentController(); }

// The cast is unchecked. It holds because the fixture's factory makes nothing but FakeDocument.
FakeDocument* fake(KxDocumentBase* doc) { return static_cast<FakeDocument*>(doc); }

QByteArray contents(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives a marker text, so it cannot be mistaken for an empty file
    // and shows clearly in a failed comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal check inside a helper ends only the helper; the calling test goes on and fails at
    // its own checks. The file is closed, and so written out, when f goes out of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class ShellDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _delegate = std::make_unique<MyAppDelegate>();
        dc().setDocumentFactory([] { return std::make_shared<FakeDocument>(); });
        // The controller and its recent list are shared by all tests, and some tests compare the
        // whole list, so it has to start empty.
        dc().clearRecentDocuments();
    }

    void TearDown() override {
        // Marking the documents as saved keeps the closing below from asking about changes, which
        // would need an answer nobody queued.
        for (const auto& doc : dc().documents()) doc->markSaved();
        dc().closeAllDocuments();
        // The windows use the delegate's menus, so their deferred deletion is carried out while
        // the delegate still exists.
        flush();
        _delegate.reset();
        // Checked after everything is closed, so that a dialog raised by the closing itself is
        // reported too.
        EXPECT_TRUE(_modal.allAnswered()) << "a dialog the test waited for never came";
        EXPECT_TRUE(_modal.unexpected().isEmpty()) << _modal.unexpected().join(" | ").toStdString();
    }

    static void flush() {
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletions alone when no event loop is running, so they
        // are sent separately.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString path(const QString& name) const { return _dir.filePath(name); }

    static QMainWindow* windowOf(KxDocumentBase* doc) { return doc->windowControllers().front()->window(); }

    static QMainWindow* activate(KxDocumentBase* doc) {
        QMainWindow* w = windowOf(doc);
        w->activateWindow();
        // Key presses reach the menu shortcuts only through the active window, so the helper waits
        // until activation has really happened.
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }

    // Opens a menu of the window's menu bar and clicks one of its commands.
    void clickMenu(QMainWindow* w, const std::string& menuKey, const std::string& command) {
        QMenu* menu = _delegate->menu(menuKey);
        QMenuBar* bar = w->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        // The item positions are usable only once the popup is open, so the second click waits for
        // it.
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(_delegate->action(command)).center());
    }

    // A saved document holding "A", open in its window.
    KxDocumentBase* savedDocument(const QString& file) {
        KxDocumentBase* doc = dc().newDocument();
        fake(doc)->addLine("A");
        // The path is given directly, so no file dialog opens. On disk the document is then
        // "FAKE", a line break, "A" and a line break, the content later tests compare with.
        EXPECT_TRUE(dc().saveToFile(doc, file, KxDocumentTypes::kNativeType,
                                    KxDocumentController::SaveOperation::SaveAs));
        return doc;
    }

    QTemporaryDir _dir;
    std::unique_ptr<MyAppDelegate> _delegate;
    ModalDriver _modal;
};

TEST_F(ShellDocuments, NewEditSaveAndReopenByKeysAndMenus) {
    _delegate->action("newDocument:")->trigger();
    // A fatal check, because the next line takes the first document of the list.
    ASSERT_EQ(dc().documents().size(), 1u);
    KxDocumentBase* doc = dc().documents().front().get();
    QMainWindow* w = activate(doc);
    EXPECT_TRUE(w->windowTitle().startsWith("Untitled"));
    // "[*]" is Qt's placeholder for the modified mark. It stays in the title text, and whether the
    // mark is drawn depends on isWindowModified().
    EXPECT_TRUE(w->windowTitle().endsWith("[*]"));
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_EQ(w->menuBar()->actions().size(), 6);

    fake(doc)->addLine("C major");
    fake(doc)->addLine("G7");
    EXPECT_TRUE(w->isWindowModified());
    // The keys go to the window and not to the document, so this also tests the path from the
    // shortcut through the menu action to the undo stack.
    QTest::keySequence(w, QKeySequence("Ctrl+Z"));
    EXPECT_EQ(fake(doc)->lines, std::vector<std::string>{"C major"});
    QTest::keySequence(w, QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(fake(doc)->lines, (std::vector<std::string>{"C major", "G7"}));

    // Save of an untitled document asks for a name.
    const QString file = path("song.vrdn");
    _modal.expectFile(file);
    QTest::keySequence(w, QKeySequence("Ctrl+S"));
    EXPECT_EQ(contents(file), QByteArray("FAKE\nC major\nG7\n"));
    EXPECT_EQ(QString::fromStdString(doc->fileName()), file);
    EXPECT_EQ(w->windowTitle(), "song[*]");
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_FALSE(doc->undoManager()->canUndo()) << "saving the native type clears the undo stack";

    clickMenu(w, "file", "performClose:");
    // Lets the deferred deletions run before the list is checked, so that the reopened document is
    // a new one read from the file.
    flush();
    EXPECT_TRUE(dc().documents().empty());

    _modal.expectFile(file);
    _delegate->action("openDocument:")->trigger();
    ASSERT_EQ(dc().documents().size(), 1u);
    KxDocumentBase* reopened = dc().documents().front().get();
    EXPECT_EQ(fake(reopened)->lines, (std::vector<std::string>{"C major", "G7"}));
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_EQ(windowOf(reopened)->windowTitle(), "song[*]");
    // The file has been both saved and opened by now and is still listed only once.
    EXPECT_EQ(dc().recentDocumentPaths(), QStringList{file});

    // Opening it again brings the open document forward.
    EXPECT_EQ(dc().openDocumentWithContentsOfFile(file), reopened);
    EXPECT_EQ(dc().documents().size(), 1u);
}

// One answer to the close question: the button pressed, whether the document goes away, and the
// bytes that must be in the file afterwards.
struct CloseCase {
    const char* button;
    bool closes;
    const char* fileAfter;
};

// Joins the window fixture with the parameter interface, so each answer gets its own fresh folder,
// delegate and document.
class ShellCloseQuestion : public ShellDocuments, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ShellCloseQuestion, AnswersDecide) {
    const CloseCase c = GetParam();
    const QString file = path("song.vrdn");
    KxDocumentBase* doc = savedDocument(file);
    QMainWindow* w = activate(doc);
    // This line exists only in memory. Whether "B" is in the file afterwards therefore tells if
    // the answer led to a save.
    fake(doc)->addLine("B");

    QString question;
    _modal.expectMessage(c.button, &question);
    w->close();  // the window's close button
    flush();

    EXPECT_TRUE(question.contains("Do you want to save the changes you made in the document \u201Csong\u201D?"))
        << question.toStdString();
    // Cancel leaves the one document in the list, and the other two answers empty it.
    EXPECT_EQ(dc().documents().size(), c.closes ? 0u : 1u);
    EXPECT_EQ(contents(file), QByteArray(c.fileAfter));
    // After Cancel the window must stay as it was, with the unsaved line still counting as a
    // change.
    if (!c.closes) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(doc->isDocumentEdited());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ShellCloseQuestion,
                         ::testing::Values(CloseCase{"Cancel", false, "FAKE\nA\n"},
                                           CloseCase{"Don't Save", true, "FAKE\nA\n"},
                                           CloseCase{"Save", true, "FAKE\nA\nB\n"}),
                         [](const auto& info) {
                             std::string name = info.param.button;
                             // Test names may hold only letters, digits and underscores, so "Don't
                             // Save" becomes "DontSave". The cast is needed because isalnum() is
                             // undefined for negative char values.
                             std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
                             return name;
                         });

TEST_F(ShellDocuments, CleanDocumentClosesWithoutAQuestion) {
    KxDocumentBase* doc = savedDocument(path("song.vrdn"));
    fake(doc)->addLine("B");
    // The document has been edited and undone, so the test shows that the comparison is with the
    // saved state and not with whether an edit ever took place.
    doc->undoManager()->undo();  // back to the saved state
    EXPECT_FALSE(doc->isDocumentEdited());
    windowOf(doc)->close();
    flush();
    EXPECT_TRUE(dc().documents().empty());
}

TEST_F(ShellDocuments, FailedSaveKeepsTheOldFileTheUndoStackAndTheEditedMark) {
    const QString file = path("song.vrdn");
    // The first round fails before there is any data to write, the second while writing it. Both
    // must leave the same state behind.
    for (bool ioFailure : {false, true}) {
        SCOPED_TRACE(ioFailure ? "write fails" : "document cannot make its data");
        KxDocumentBase* doc = savedDocument(file);
        QMainWindow* w = activate(doc);
        // 64 KiB of text goes well over the file size limit set below, while the saved file has
        // only a few bytes.
        fake(doc)->addLine(std::string(64 * 1024, 'x'));
        if (!ioFailure) fake(doc)->failDataWith = "The song has no data.";

        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // A write beyond the size limit raises SIGXFSZ, which ends the process by default. When
        // the signal is ignored, the write returns an error that the save has to handle.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (ioFailure) {
            rlimit small = old;
            // Only the soft limit is lowered. It can be raised again afterwards, while a lowered
            // hard limit could not be without special rights.
            small.rlim_cur = 4096;  // the old file fits, the new one does not
            setrlimit(RLIMIT_FSIZE, &small);
        }
        QString message;
        _modal.expectMessage("OK", &message);
        QTest::keySequence(w, QKeySequence("Ctrl+S"));
        // The limit goes back before the signal handler, so that no write can meet the small limit
        // while the signal is deadly again.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_TRUE(message.contains("could not be saved")) << message.toStdString();
        if (!ioFailure) {
            EXPECT_TRUE(message.contains("The song has no data.")) << message.toStdString();
        }
        EXPECT_EQ(contents(file), QByteArray("FAKE\nA\n"));
        // Hidden files are listed too, since a temporary file could carry a name with a leading
        // dot.
        EXPECT_EQ(QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.vrdn"})
            << "no temporary file is left behind";
        EXPECT_TRUE(doc->undoManager()->canUndo());
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_TRUE(w->isWindowModified());

        // The document is still edited, so without this the close would ask a question. The next
        // round then saves a fresh document to the same path.
        doc->markSaved();
        dc().closeDocument(doc);
        flush();
    }
}

TEST_F(ShellDocuments, UnreadableFilesAreRefusedWithTheReason) {
    KxDocumentBase* open = savedDocument(path("song.vrdn"));
    writeFile(path("bad.vrdn"), "not a song at all");
    // The content is a valid fake song, so the refusal can come only from the extension.
    writeFile(path("notes.txt"), "FAKE\nA\n");
    // A folder with the right extension gets past the check of the type and must be refused for
    // not being a file.
    QDir(_dir.path()).mkdir("folder.vrdn");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"bad.vrdn", "The file is not a song."},
        {"notes.txt", "Verdanto cannot open files of this type."},
        {"missing.vrdn", "The file does not exist."},
        {"folder.vrdn", "It is not a file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        _modal.expectMessage("OK", &message);
        EXPECT_EQ(dc().openDocumentWithContentsOfFile(path(c.name)), nullptr);
        EXPECT_TRUE(message.contains(QString("The document \u201C%1\u201D could not be opened.").arg(c.name)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // A refused file adds no document, and the song already open keeps its lines and its clean
        // state.
        EXPECT_EQ(dc().documents().size(), 1u);
        EXPECT_EQ(fake(open)->lines, std::vector<std::string>{"A"});
        EXPECT_FALSE(open->isDocumentEdited());
    }
    // Failed openings must not enter the recent list; only the saved song is in it.
    EXPECT_EQ(dc().recentDocumentPaths(), QStringList{path("song.vrdn")});
}

TEST_F(ShellDocuments, RevertReadsTheFileAgainAndAFailedRevertChangesNothing) {
    const QString file = path("song.vrdn");
    KxDocumentBase* doc = savedDocument(file);
    activate(doc);
    // Reverting is offered only while there are changes, so the command is off for a freshly saved
    // document and on after the next edit.
    EXPECT_FALSE(dc().validateAction("revertDocumentToSaved:")) << "nothing to revert";
    fake(doc)->addLine("B");
    EXPECT_TRUE(dc().validateAction("revertDocumentToSaved:"));

    _modal.expectMessage("Revert");
    _delegate->action("revertDocumentToSaved:")->trigger();
    EXPECT_EQ(fake(doc)->lines, std::vector<std::string>{"A"});
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->undoManager()->canUndo());

    fake(doc)->addLine("C");
    // The file on disk is replaced behind the document's back, so the revert fails while reading,
    // after the user has confirmed it.
    writeFile(file, "damaged");
    QString message;
    _modal.expectMessage("Revert");
    // Two dialogs follow each other here, first the confirmation and then the error, and the
    // answers are queued in that order.
    _modal.expectMessage("OK", &message);
    dc().revertDocumentToSaved(doc);
    EXPECT_TRUE(message.contains("could not be reverted")) << message.toStdString();
    // The unsaved "C" is still there, so a failed read has not touched the lines; the undo stack
    // is checked as well.
    EXPECT_EQ(fake(doc)->lines, (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(doc->undoManager()->canUndo());
}

TEST_F(ShellDocuments, OtherTypesOpenAsUntitledNativeDocuments) {
    // The upper-case extension also shows that the type is found without regard to case.
    const QString midi = path("take.MID");
    writeFile(midi, "FAKE\nimported\n");
    KxDocumentBase* doc = dc().openDocumentWithContentsOfFile(midi);
    ASSERT_NE(doc, nullptr);
    // The document keeps no path to the imported file. With an empty name, Save has to ask for one
    // and cannot write native data over the MIDI file.
    EXPECT_TRUE(doc->fileName().empty());
    EXPECT_EQ(doc->fileType(), KxDocumentTypes::kNativeType);
    // rfind() with position 0 looks only at the start, so 0 means that the name begins with
    // "Untitled". A number may follow.
    EXPECT_EQ(doc->displayName().rfind("Untitled", 0), 0u);
    EXPECT_EQ(fake(doc)->lines, std::vector<std::string>{"imported"});

    // Save asks for a new name and leaves the imported file alone.
    const QString song = path("take.vrdn");
    _modal.expectFile(song);
    EXPECT_TRUE(dc().saveDocument(doc));
    EXPECT_EQ(contents(midi), QByteArray("FAKE\nimported\n"));
    EXPECT_EQ(contents(song), QByteArray("FAKE\nimported\n"));
    EXPECT_EQ(doc->displayName(), "take");
}

TEST_F(ShellDocuments, QuitAsksForEveryEditedDocumentAndStopsAtCancel) {
    KxDocumentBase* edited = savedDocument(path("one.vrdn"));
    fake(edited)->addLine("B");
    // A second document without changes. It must cause no question, but it has to stay open when
    // the quit is cancelled.
    dc().newDocument();

    QString question;
    _modal.expectMessage("Cancel", &question);
    _delegate->action("terminate:")->trigger();
    EXPECT_TRUE(question.contains("\u201Cone\u201D")) << question.toStdString();
    // Cancel stops the whole quit, so the unchanged document stays open too.
    EXPECT_EQ(dc().documents().size(), 2u);

    // One answer is queued for two documents. A question about the unchanged one would be reported
    // by the fixture as unexpected.
    _modal.expectMessage("Don't Save");
    _delegate->action("terminate:")->trigger();
    flush();
    EXPECT_TRUE(dc().documents().empty());
    EXPECT_EQ(contents(path("one.vrdn")), QByteArray("FAKE\nA\n"));
}

TEST_F(ShellDocuments, RecentDocumentsNewestFirstWithoutMissingFiles) {
    for (const char* name : {"a.vrdn", "b.vrdn", "c.vrdn"}) {
        writeFile(path(name), "FAKE\n");
        ASSERT_NE(dc().openDocumentWithContentsOfFile(path(name)), nullptr);
    }
    EXPECT_EQ(dc().recentDocumentPaths(), (QStringList{path("c.vrdn"), path("b.vrdn"), path("a.vrdn")}));
    // The file disappears after it was listed, so the menu has to check for it when it is filled.
    QFile::remove(path("b.vrdn"));

    QMenu* recent = _delegate->menu("recent");
    // The signal makes the menu fill itself anew, as it would when the user opens it.
    emit recent->aboutToShow();
    QStringList titles;
    for (QAction* a : recent->actions())
        if (!a->isSeparator()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"c.vrdn", "a.vrdn", "Clear Menu"}));

    _delegate->action("clearRecentDocuments:")->trigger();
    EXPECT_TRUE(dc().recentDocumentPaths().isEmpty());
    // These files do not exist and are counted all the same, so leaving out missing files is the
    // menu's work and not the list's. Of n0 to n11 the last one noted comes first, and the size
    // stays at the maximum.
    for (int i = 0; i < 12; ++i) dc().noteNewRecentDocumentPath(path(QString("n%1.vrdn").arg(i)));
    EXPECT_EQ(dc().recentDocumentPaths().size(), KxDocumentController::kMaxRecentDocuments);
    EXPECT_EQ(dc().recentDocumentPaths().front(), path("n11.vrdn"));
}

// The dialogs start where the user keeps documents, never in the folder the
// program was started from, and then where the user last went.
TEST_F(ShellDocuments, DialogsStartInTheDocumentsFolderThenInTheLastOneUsed) {
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = path("home");
    QDir().mkpath(home + "/Documents");
    QDir().mkpath(path("elsewhere"));
    qputenv("HOME", home.toUtf8());
    // On Linux the documents folder can be redirected by a file in the configuration folder. With
    // this variable unset, Qt looks below the new HOME, where there is no such file, and falls
    // back to Documents.
    qunsetenv("XDG_CONFIG_HOME");
    vd::UserDefaults::standard().removeObjectForKey(KxDocumentController::kLastFolderKey);
    // If the tests were started from the expected folder, a dialog opening in the current folder
    // would pass unnoticed.
    ASSERT_NE(QDir::currentPath(), home + "/Documents");

    QStringList startedIn;
    // Notes where a dialog starts, or a marker text if it is no file dialog, so the wrong kind of
    // dialog shows up in the final comparison.
    auto note = [&startedIn](QDialog* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        startedIn << (fd ? fd->directory().absolutePath() : QString("<not a file dialog>"));
    };
    // Cancelling must not count as using a folder: the save dialog that comes next still starts in
    // Documents.
    _modal.expect([&](QDialog* d) { note(d); d->reject(); });
    dc().openDocument();
    KxDocumentBase* doc = dc().newDocument();
    fake(doc)->addLine("A");
    const QString saved = path("elsewhere/song.vrdn");
    _modal.expect([&](QDialog* d) {
        note(d);
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(edit);
        // A full path typed into the name field takes the save to another folder without clicking
        // through the dialog.
        edit->setText(saved);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(dc().saveDocumentAs(doc));
    _modal.expect([&](QDialog* d) { note(d); d->reject(); });
    dc().openDocument();
    // The save dialog and the open dialog share the remembered folder, so both last entries are
    // "elsewhere".
    _modal.expect([&](QDialog* d) { note(d); d->reject(); });
    dc().saveDocumentTo(doc);
    const QStringList expected{home + "/Documents", home + "/Documents", path("elsewhere"), path("elsewhere")};
    // Joined into one string, a failure prints all four folders in order.
    EXPECT_EQ(startedIn.join(" | ").toStdString(), expected.join(" | ").toStdString());

    // Without a documents folder (and with the last one gone) the home folder.
    QDir(path("elsewhere")).removeRecursively();
    QDir(home + "/Documents").removeRecursively();
    // Both the last folder and the documents folder are gone now, which leaves the home folder as
    // the final choice.
    EXPECT_EQ(KxDocumentController::dialogFolder(), home);

    qputenv("HOME", oldHome);
    // A null value means that the variable was not set before. It then stays unset, since setting
    // it to an empty text would be a different state.
    if (!oldConfig.isNull()) qputenv("XDG_CONFIG_HOME", oldConfig);
    // The remembered folder lies in this test's temporary directory and would otherwise be carried
    // into later tests.
    vd::UserDefaults::standard().removeObjectForKey(KxDocumentController::kLastFolderKey);
}

TEST(ShellEditedState, FollowsTheUndoStack) {
    FakeDocument doc;
    vd::UndoManager& um = *doc.undoManager();
    int notices = 0;
    doc.setEditedHandler([&] { ++notices; });
    EXPECT_FALSE(doc.isDocumentEdited());

    doc.addLine("a");
    EXPECT_TRUE(doc.isDocumentEdited());
    um.undo();
    EXPECT_FALSE(doc.isDocumentEdited()) << "back at the saved state";
    um.redo();
    EXPECT_TRUE(doc.isDocumentEdited());
    EXPECT_GT(notices, 0);

    // Saved with one step on the stack (a save that keeps the stack).
    doc.markSaved();
    // The saved state now lies one step up the stack, so undoing leads away from it and counts as
    // a change, and redoing leads back to it.
    um.undo();
    EXPECT_TRUE(doc.isDocumentEdited());
    um.redo();
    EXPECT_FALSE(doc.isDocumentEdited());
    doc.addLine("b");
    um.undo();
    EXPECT_FALSE(doc.isDocumentEdited());

    // An edit after undoing past the saved state loses it for good.
    um.undo();
    // The saved state was the one with "a", reachable only by redo. Adding "c" drops that redo, so
    // neither the empty document nor the one with "c" matches what was saved.
    doc.addLine("c");
    EXPECT_TRUE(doc.isDocumentEdited());
    um.undo();
    EXPECT_TRUE(doc.isDocumentEdited());
    um.redo();
    EXPECT_TRUE(doc.isDocumentEdited());

    // Clearing the stack keeps the state it found.
    um.removeAllActions();
    // An emptied stack has no steps left to compare, so the edited state from before must be
    // carried over, here edited and after markSaved() clean.
    EXPECT_TRUE(doc.isDocumentEdited());
    doc.markSaved();
    um.removeAllActions();
    EXPECT_FALSE(doc.isDocumentEdited());
    doc.addLine("d");
    // The state at the time of clearing has become the new base, so undoing "d" returns to it and
    // the document is clean again.
    um.undo();
    EXPECT_FALSE(doc.isDocumentEdited());
}

TEST(ShellEditedState, SelectingAloneNeverEdits) {
    FakeDocument doc;
    vd::UndoManager& um = *doc.undoManager();
    int selected = -1;
    // A std::function is used because the lambda has to call itself: undoing runs select(old),
    // which registers the opposite step and so makes redo work.
    std::function<void(int)> select = [&](int row) {
        // The old row is copied into the undo step. A reference would give the row at the time of
        // the undo instead.
        const int old = selected;
        um.registerSelectionUndo(&selected, [&, old] { select(old); });
        um.setActionName("Select Line");
        selected = row;
        um.endUserAction();
    };
    select(0);
    select(1);
    EXPECT_FALSE(doc.isDocumentEdited());
    um.undo();
    EXPECT_FALSE(doc.isDocumentEdited());
    um.redo();
    EXPECT_FALSE(doc.isDocumentEdited());

    doc.addLine("a");
    select(0);
    EXPECT_TRUE(doc.isDocumentEdited());
    um.undo();  // the selection
    EXPECT_TRUE(doc.isDocumentEdited());
    um.undo();  // the line
    EXPECT_FALSE(doc.isDocumentEdited()) << "selection steps left on the stack change nothing";
    // The dropped redo led to a line that was never saved, so the saved state is still the current
    // one and the document stays clean.
    select(1);  // drops the redo of the line, which never was saved
    EXPECT_FALSE(doc.isDocumentEdited());

    // Saved with the line; undoing it and selecting drops the saved state.
    doc.addLine("b");
    doc.markSaved();
    um.undo();
    // Here the dropped redo did lead to the saved state with "b". Undoing the selection cannot
    // bring it back, so the document stays edited from now on.
    select(0);
    EXPECT_TRUE(doc.isDocumentEdited());
    um.undo();
    EXPECT_TRUE(doc.isDocumentEdited());
}

TEST(ShellDocumentTypes, ExtensionsAndNames) {
    const struct {
        const char* file;
        const char* type;
    } cases[] = {
        {"/x/song.vrdn", "VerdantoFormat"},       {"SONG.VRDN", "VerdantoFormat"},
        {"a.mid", "StandardMIDIFileFormat"},      {"a.midi", "StandardMIDIFileFormat"},
        {"p.vrdz", "ZaltPhraseFormat1"},          {"p.vrdz1", "ZaltPhraseFormat1"},
        {"p.vrdz3", "ZaltPhraseFormat3"},         {"p.vrdz5", "ZaltPhraseFormat5"},
        {"p.vrdz6", ""},                          {"noext", ""},
        {".vrdn", ""},                            {"dir.vrdn/file", ""},
    };
    for (const auto& c : cases) {
        // The lookup returns null for an unknown type, which the next line turns into an empty
        // name. Only the last part of the path counts, so "dir.vrdn/file" has no type, and ".vrdn"
        // is a name without an extension.
        const KxDocumentType* t = KxDocumentTypes::typeForFileName(c.file);
        EXPECT_EQ(t ? t->name : std::string(), c.type) << c.file;
    }
    FakeDocument doc;
    EXPECT_EQ(doc.displayName(), "Untitled");
    doc.setUntitledNumber(3);
    EXPECT_EQ(doc.displayName(), "Untitled 3");
    doc.setFileName("/home/u/My Song.v2.vrdn");
    // The folder and the last extension are removed and nothing else, so the dot in "Song.v2"
    // stays.
    EXPECT_EQ(doc.displayName(), "My Song.v2");
}

}  // namespace
