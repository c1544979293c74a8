// A songwriter's session with the program as its main puts it together
// (KxProgram), on a display of its own with a window manager (openbox): songs
// opened from their files, the keys pressed in whatever window has the focus,
// a double click on a sentence, a Shift-drag over beats, Quit with songs
// unsaved. Input goes through XTEST; the checks read the program's state and
// what the window manager tells the X server.
//
// ctest runs each test in a process and on a server of its own. Without
// Xvfb or openbox every test skips.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PrivateHome.h"
#include "XUser.h"
#include "ProgramOnDisplay.h"
#include "XvfbServer.h"
#include "app/KxCompositionRoot.h"
#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxDocumentTypes.h"
#include "app/KxHelpWindow.h"
#include "app/KxSentenceTableView.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxNotesEditor.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "midi/ui/KxMidiConsole.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "palette/ui/KxChordMatrixView.h"
#include "palette/ui/KxChordPalette.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "platform/UndoManager.h"
#include "views/KxTrackView.h"

namespace {

// Set by main: the server's display, or why every test skips; the program.
std::string gDisplay;
std::string gSkip;
KxProgram* gProgram = nullptr;

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }
MyAppDelegate& delegate() { return gProgram->delegate(); }

// Generous limits for a loaded machine; every wait ends as soon as the state
// it waits for is there.
constexpr int kWait = 20000;

bool waitFor(const std::function<bool()>& state, int limit = kWait) { return QTest::qWaitFor(state, limit); }

// The songs the run writes go into its private home folder.
std::string songFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/tmp";
}

// Answers the program's questions as they come up, in the order given: each
// modal window in turn gets the next answer once the answer can act on it
// (its button on the screen). A question asked inside a key's command runs
// its own event loop, which is where these answers run.
class Answers {
public:
    // Acts on the modal window; false while it cannot yet.
    using Answer = std::function<bool(QWidget* modal)>;

    explicit Answers(std::vector<Answer> answers) : _answers(std::move(answers)) {
        QObject::connect(&_poll, &QTimer::timeout, &_poll, [this] { step(); });
        _poll.start(20);
    }
    // How many were given.
    std::size_t given() const { return _next; }
    bool done() const { return _next == _answers.size() && !QApplication::activeModalWidget(); }

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == _last || _next >= _answers.size()) return;
        if (_answers[_next](modal)) {
            _last = modal;
            ++_next;
        }
    }
    std::vector<Answer> _answers;
    std::size_t _next = 0;
    QPointer<QWidget> _last;
    QTimer _poll;
};

class SessionOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gSkip.empty()) GTEST_SKIP() << gSkip;
        user = std::make_unique<vdtest::XUser>(gDisplay);
        ASSERT_TRUE(user->isReady()) << "no XTEST on " << gDisplay;
    }
    void TearDown() override {
        if (!gSkip.empty()) return;
        for (const auto& d : documents().documents()) d->markSaved();
        for (const auto& d : documents().documents())
            if (auto* md = dynamic_cast<MyDocument*>(d.get()))
                if (KxWindowController* e = md->sentenceEditorController()) e->performClose();
        documents().closeAllDocuments();
        waitFor([] { return documents().documents().empty(); });
        // The tool windows a test showed cover no window of the next.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) top->close();
        waitFor([] {
            const auto tops = QApplication::topLevelWidgets();
            return std::none_of(tops.begin(), tops.end(), [](QWidget* w) { return w->isVisible(); });
        });
    }

    // ---- Songs ----

    // A song of sentences of two bars in C major 4/4, each with a grand
    // staff; saved as it is.
    MyDocument* newSong(const std::vector<std::string>& sentences) { return vd::test::newSongOf(sentences, 2); }
    // The song written to a file of the type, and closed again.
    QString writeSong(const std::string& name, const std::vector<std::string>& sentences, const std::string& type) {
        MyDocument* song = newSong(sentences);
        auto entry = std::make_shared<KxPerformance>();
        entry->setSentence(song->sentences().front());
        song->addPerformanceOrder(entry, nullptr);
        const bool midi = type == KxDocumentTypes::kSMFType;
        const QString path = QString::fromStdString(songFolder() + "/" + name + (midi ? ".mid" : ".vrdn"));
        const bool written =
            documents().saveToFile(song, path, type, KxDocumentController::SaveOperation::SaveTo);
        song->markSaved();
        documents().closeDocument(song);
        EXPECT_TRUE(written) << path.toStdString();
        return path;
    }
    // An edit of the song, as undoable as the user's.
    static void edit(MyDocument* song) {
        KxSong::Command command(song->song());
        song->sentences().front()->setSentenceName(song->sentences().front()->sentenceName() + "'");
        song->undoManager()->setActionName("Rename");
        ASSERT_TRUE(song->isDocumentEdited());
    }

    static KxDocWindowController* docWindow(MyDocument* song) { return vd::test::docWindowOf(song); }
    static KxSentenceEditor* editor(MyDocument* song) { return vd::test::editorOf(song); }

    // ---- Windows ----

    unsigned long id(const QWidget* w) const { return static_cast<unsigned long>(w->winId()); }
    // Shown, mapped and framed by the window manager.
    bool isUp(QWidget* w) {
        const auto stack = user->stacking();
        return w->isVisible() && std::find(stack.begin(), stack.end(), id(w)) != stack.end() &&
               QTest::qWaitForWindowExposed(w, 0);
    }
    // The window active for the window manager and for the program.
    bool isActive(QWidget* w) { return user->activeWindow() == id(w) && QApplication::activeWindow() == w; }
    // Brings the window to the front and gives it the keyboard.
    void activate(QWidget* w) {
        ASSERT_TRUE(waitFor([&] { return isUp(w); })) << w->metaObject()->className() << " is not shown";
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(waitFor([&] { return isActive(w); })) << w->metaObject()->className() << " takes no focus";
    }
    // The song's window, shown, with its first sentence selected.
    void showSong(MyDocument* song) {
        docWindow(song)->showWindow();
        QMainWindow* w = docWindow(song)->window();
        ASSERT_TRUE(waitFor([&] { return isUp(w); }));
        docWindow(song)->sentenceTable()->selectRow(0, false);
    }
    // The editor of the song's selected sentence, open and in front.
    KxSentenceEditor* openEditor(MyDocument* song) {
        docWindow(song)->showSentenceEditorAction();
        if (!waitFor([&] { return editor(song) && isUp(editor(song)->window()); })) return nullptr;
        KxSentenceEditor* e = editor(song);
        if (!waitFor([&] { return isActive(e->window()) && !e->sentenceWindow()->inLiveResize(); })) return nullptr;
        return e;
    }
    void closeEditor(MyDocument* song) {
        if (KxWindowController* e = song->sentenceEditorController()) e->performClose();
        ASSERT_TRUE(waitFor([&] { return !editor(song); }));
    }

    // ---- Input ----

    QPoint onScreen(QWidget* widget, QPoint local) {
        const QPoint p = widget->mapToGlobal(local);
        QWidget* under = QApplication::widgetAt(p);
        EXPECT_TRUE(under && (under == widget || widget->isAncestorOf(under)))
            << "something else is under " << widget->metaObject()->className();
        return p;
    }
    void click(QWidget* widget, QPoint local, int count = 1) {
        const QPoint p = onScreen(widget, local);
        user->click(p.x(), p.y(), count);
    }
    // The answer that clicks the question's button of that title.
    Answers::Answer clickButton(const QString& title, std::function<void()> seen = {}) {
        return [this, title, seen = std::move(seen)](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->isVisible() || !isActive(box)) return false;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == title && b->isVisible()) {
                    const QPoint p = b->mapToGlobal(b->rect().center());
                    if (QApplication::widgetAt(p) != b) return false;
                    if (seen) seen();
                    user->click(p.x(), p.y());
                    return true;
                }
            return false;
        };
    }
    // The answer that chooses the file in the open panel (none: cancels it).
    static Answers::Answer openPanel(const QString& path) {
        return [path](QWidget* modal) {
            auto* panel = qobject_cast<QFileDialog*>(modal);
            if (!panel || !panel->isVisible()) return false;
            if (path.isEmpty()) {
                panel->reject();
            } else {
                panel->setDirectory(QFileInfo(path).absolutePath());
                panel->selectFile(QFileInfo(path).fileName());
                QMetaObject::invokeMethod(panel, "accept");
            }
            return true;
        };
    }

    std::unique_ptr<vdtest::XUser> user;
};

// ---- The program's keys in every window ----

struct ToolWindow {
    const char* name;
    QWidget* (*window)();
};

QWidget* chordPalette() { return &KxChordPalette::sharedChordPalette(); }
QWidget* phrasePalette() { return &KxPhrasePalette::sharedInstance(); }
QWidget* notesInspector() { return KxNotesEditor::sharedInstance().window(); }
QWidget* playerWindow() { return KxPlayerWindow::sharedInstance().window(); }
QWidget* midiConsole() { return KxMidiConsole::sharedInstance().window(); }
QWidget* helpWindow() { return &KxHelpWindow::sharedInstance(); }

// Save, New, Open, Phrase Palette and Quit, pressed while a tool window has
// the focus, act as from the song's window: on the song the tool window
// serves.
TEST_F(SessionOnDisplay, TheProgramsKeysAnswerInEveryToolWindow) {
    const QString path = writeSong("Keys", {"Verse"}, KxDocumentTypes::kNativeType);
    auto* song = static_cast<MyDocument*>(documents().openDocumentWithContentsOfFile(path));
    ASSERT_TRUE(song);
    showSong(song);
    ASSERT_TRUE(openEditor(song));
    for (const char* command : {"showPlayer:", "showMidiConsole:", "showPhrasePalette:", "showKeyHelp:"}) {
        delegate().validateMenus();
        delegate().action(command)->trigger();
    }
    const ToolWindow tools[] = {{"the chord palette", chordPalette}, {"the phrase palette", phrasePalette},
                                {"the notes inspector", notesInspector}, {"the Player", playerWindow},
                                {"the MIDI console", midiConsole},       {"help", helpWindow}};
    for (const ToolWindow& tool : tools) {
        SCOPED_TRACE(tool.name);
        QWidget* w = tool.window();
        // Shown again and given the keyboard (closing a song's window, as
        // after Ctrl+N, closes the Player).
        auto bring = [&] {
            w->show();
            activate(w);
        };
        bring();

        edit(song);
        user->key("s", {"Control_L"});
        EXPECT_TRUE(waitFor([&] { return !song->isDocumentEdited(); })) << "Ctrl+S saves the song";

        const std::size_t songs = documents().documents().size();
        user->key("n", {"Control_L"});
        ASSERT_TRUE(waitFor([&] { return documents().documents().size() == songs + 1; })) << "Ctrl+N";
        documents().closeDocument(documents().documents().back().get());
        bring();

        {
            Answers cancel({openPanel({})});
            user->key("o", {"Control_L"});
            EXPECT_TRUE(waitFor([&] { return cancel.done(); })) << "Ctrl+O shows the open panel";
        }
        bring();

        if (w != phrasePalette()) {
            phrasePalette()->close();
            ASSERT_TRUE(waitFor([&] { return !phrasePalette()->isVisible(); }));
            bring();
            user->key("p", {"Control_L", "Alt_L"});
            EXPECT_TRUE(waitFor([&] { return phrasePalette()->isVisible(); })) << "Ctrl+Alt+P";
            bring();
        }

        // Quit asks about the edited song first; Cancel keeps it.
        edit(song);
        {
            Answers cancel({clickButton(QStringLiteral("Cancel"))});
            user->key("q", {"Control_L"});
            EXPECT_TRUE(waitFor([&] { return cancel.done(); })) << "Ctrl+Q asks about the song";
        }
        EXPECT_EQ(documents().documents().size(), 1u);
        EXPECT_TRUE(song->isDocumentEdited());
        song->undoManager()->undo();
        song->markSaved();
    }
}

// Chords picked in the chord palette are saved by Ctrl+S pressed there.
TEST_F(SessionOnDisplay, ChordsPickedInThePaletteAreSavedFromIt) {
    const QString path = writeSong("Chords", {"Verse"}, KxDocumentTypes::kNativeType);
    auto* song = static_cast<MyDocument*>(documents().openDocumentWithContentsOfFile(path));
    ASSERT_TRUE(song);
    showSong(song);
    KxSentenceEditor* e = openEditor(song);
    ASSERT_TRUE(e);
    KxChordTrackView* strip = e->chordStrip();
    click(strip, {20, strip->height() / 2});
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == strip; })) << "the first bar's chord";

    KxChordPalette& palette = KxChordPalette::sharedChordPalette();
    delegate().validateMenus();
    delegate().action("showChordPalette:")->trigger();
    ASSERT_TRUE(waitFor([&] { return isUp(&palette); }));
    KxChordMatrixView* matrix = palette.matrixView();
    click(matrix, {matrix->width() / 3, matrix->height() / 3});
    ASSERT_TRUE(waitFor([&] { return isActive(&palette); }));
    user->key("Return");
    ASSERT_TRUE(waitFor([&] { return song->isDocumentEdited(); })) << "the chord goes into the song";
    user->key("s", {"Control_L"});
    EXPECT_TRUE(waitFor([&] { return !song->isDocumentEdited(); })) << "Ctrl+S in the palette saves";
}

// ---- The first double click ----

// However a saved song opens, the first double click on one of its
// sentences opens the editor.
TEST_F(SessionOnDisplay, TheFirstDoubleClickOnASentenceOfAnOpenedSongOpensTheEditor) {
    const QString native = writeSong("Opened", {"Verse", "Chorus"}, KxDocumentTypes::kNativeType);
    const QString midi = writeSong("Imported", {"Verse"}, KxDocumentTypes::kSMFType);
    // A window to press Ctrl+O in.
    MyDocument* home = newSong({"Home"});
    showSong(home);
    const struct {
        const char* how;
        std::function<void()> open;
    } ways[] = {
        {"named on the command line", [&] { gProgram->openDocuments({native}); }},
        {"through File > Open",
         [&] {
             activate(docWindow(home)->window());
             Answers choose({openPanel(native)});
             user->key("o", {"Control_L"});
             ASSERT_TRUE(waitFor([&] { return choose.done(); }));
         }},
        {"a MIDI file", [&] { gProgram->openDocuments({midi}); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.open();
        ASSERT_EQ(documents().documents().size(), 2u);
        auto* song = static_cast<MyDocument*>(documents().documents().back().get());
        QMainWindow* w = docWindow(song)->window();
        ASSERT_TRUE(waitFor([&] { return isUp(w) && isActive(w); }));
        QTableView* table = docWindow(song)->sentenceTable();
        click(table->viewport(), table->visualRect(table->model()->index(0, 0)).center(), 2);
        EXPECT_TRUE(waitFor([&] { return editor(song) && isUp(editor(song)->window()); }))
            << "no editor after the first double click";
        if (editor(song)) {
            EXPECT_EQ(editor(song)->shownSentence(), song->sentences().front().get());
            closeEditor(song);
        }
        song->markSaved();
        documents().closeDocument(song);
        ASSERT_TRUE(waitFor([&] { return documents().documents().size() == 1; }));
    }
}

// ---- New Sentence and the editor ----

// New Sentence selects its row, so the editor key opens the new sentence;
// with no row selected the key opens nothing.
TEST_F(SessionOnDisplay, NewSentenceSelectsItsRowAndNoSelectionOpensNoEditor) {
    MyDocument* song = newSong({"Verse"});
    showSong(song);
    QMainWindow* w = docWindow(song)->window();
    activate(w);
    KxSentenceTableView* table = docWindow(song)->sentenceTable();

    user->key("n", {"Control_L", "Shift_L"});
    ASSERT_TRUE(waitFor([&] { return song->sentences().size() == 2; })) << "New Sentence";
    EXPECT_EQ(table->selectedRow(), 1);
    user->key("e", {"Control_L"});
    ASSERT_TRUE(waitFor([&] { return editor(song) && isUp(editor(song)->window()); }));
    EXPECT_EQ(editor(song)->shownSentence(), song->sentences().back().get());
    closeEditor(song);
    activate(w);

    table->selectRow(-1, false);
    delegate().validateMenus();
    EXPECT_FALSE(delegate().action("showSentenceEditorAction:")->isEnabled());
    user->key("e", {"Control_L"});
    // The next key is handled after it.
    user->key("n", {"Control_L", "Shift_L"});
    ASSERT_TRUE(waitFor([&] { return song->sentences().size() == 3; }));
    EXPECT_FALSE(editor(song)) << "an editor opened on no sentence";
}

// ---- Quit ----

// Quit asks about every unsaved song before it closes any; Cancel at the
// last question leaves every song open as it was.
TEST_F(SessionOnDisplay, QuitAsksFirstAndItsCancelClosesNothing) {
    MyDocument* saved = newSong({"Saved"});
    showSong(saved);
    MyDocument* first = newSong({"First"});
    showSong(first);
    edit(first);
    MyDocument* second = newSong({"Second"});
    showSong(second);
    edit(second);
    std::vector<std::size_t> openWhenAsked;
    auto count = [&] {
        std::size_t shown = 0;
        for (MyDocument* song : {saved, first, second})
            if (documents().sharedDocument(song) && docWindow(song)->window()->isVisible()) ++shown;
        openWhenAsked.push_back(shown);
    };
    activate(docWindow(saved)->window());
    Answers answers({clickButton(QStringLiteral("Don't Save"), count), clickButton(QStringLiteral("Cancel"), count)});
    user->key("q", {"Control_L"});
    ASSERT_TRUE(waitFor([&] { return answers.done(); })) << answers.given() << " questions answered";
    EXPECT_EQ(openWhenAsked, (std::vector<std::size_t>{3, 3}));
    ASSERT_EQ(documents().documents().size(), 3u) << "Cancel closed songs";
    for (MyDocument* song : {saved, first, second}) EXPECT_TRUE(isUp(docWindow(song)->window()));
    EXPECT_TRUE(first->isDocumentEdited());
    EXPECT_TRUE(second->isDocumentEdited());
}

// ---- Shift-drag over beats ----

// A Shift-drag in an empty place of a piano roll selects the beats whose
// columns it spans, whatever its height.
TEST_F(SessionOnDisplay, AShiftDragSelectsTheBeatsItSpans) {
    MyDocument* song = newSong({"Verse"});
    auto track = song->sentences().front()->instruments().front();
    track->setNoteDisp(false);
    track->setWriteEnabled(true);
    song->undoManager()->removeAllActions();
    song->markSaved();
    showSong(song);
    KxSentenceEditor* e = openEditor(song);
    ASSERT_TRUE(e);
    KxTrackView* row = nullptr;
    for (KxTrackView* r : e->rows())
        if (r->instrument() == track.get()) row = r;
    ASSERT_TRUE(row);
    const int y = row->height() / 2;
    auto x = [&](int bar, int beat) { return row->convertXposFrombar(bar, beat, 0); };
    const int sixteenth = (x(1, 1) - x(1, 0)) / 4;
    const struct {
        const char* drag;
        QPoint from, to;
        std::set<int> beats;
    } drags[] = {
        {"level, over two beats", {x(1, 1) + 4, y}, {x(1, 2) + 4, y}, {1, 2}},
        {"slanted", {x(1, 0) + 6, y - 30}, {x(1, 1) + 6, y + 30}, {0, 1}},
        {"ending in the bar's last sixteenth", {x(1, 2) + 8, y}, {x(2, 0) - sixteenth / 4, y}, {2, 3}},
        {"leftwards, into the last sixteenth", {x(2, 1) + 8, y}, {x(2, 0) - sixteenth / 4, y + 10}, {3, 4, 5}},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.drag);
        row->setSelectedBeats({});
        const QPoint from = onScreen(row, d.from), to = onScreen(row, d.to);
        user->drag(from.x(), from.y(), to.x(), to.y(), {"Shift_L"});
        EXPECT_TRUE(waitFor([&] { return row->selectedBeats() == d.beats; }))
            << "selected " << row->selectedBeats().size() << " beats";
    }
}

// ---- Access keys ----

// Every access key of a menu, as the program builds its menus and as they
// show while a song and its editor are open.
void expectUniqueAccessKeys(const QString& where, const QList<QAction*>& items) {
    std::map<int, QStringList> byKey;
    for (QAction* item : items) {
        if (item->isSeparator() || !item->isVisible()) continue;
        const QKeySequence key = QKeySequence::mnemonic(item->text());
        if (!key.isEmpty()) byKey[key[0].toCombined()] << item->text();
        if (QMenu* sub = item->menu()) expectUniqueAccessKeys(where + " > " + item->text(), sub->actions());
    }
    for (const auto& [key, titles] : byKey)
        EXPECT_EQ(titles.size(), 1) << where.toStdString() << ": " << titles.join(", ").toStdString();
}

TEST_F(SessionOnDisplay, EveryMenusAccessKeysAreUnique) {
    // Two recent songs whose names hold an ampersand.
    for (const char* name : {"Rock & Roll", "Rock & Soul"}) {
        const QString path = writeSong(name, {"Verse"}, KxDocumentTypes::kNativeType);
        documents().noteNewRecentDocumentPath(path);
    }
    MyDocument* song = newSong({"Verse"});
    showSong(song);
    QMainWindow* w = docWindow(song)->window();
    activate(w);
    emit delegate().menu("recent")->aboutToShow();
    expectUniqueAccessKeys("the menu bar", w->menuBar()->actions());
    delegate().validateMenus();
    expectUniqueAccessKeys("the validated menu bar", w->menuBar()->actions());
    ASSERT_TRUE(openEditor(song));
    delegate().validateMenus();
    expectUniqueAccessKeys("the editor's menu bar", editor(song)->window()->menuBar()->actions());
}

}  // namespace

int main(int argc, char** argv) {
    return vd::test::runTestsInProgram(argc, argv,
                                       {{1280, 1024, true}, "vd-session", nullptr,
                                        [](KxProgram* program) { gProgram = program; }},
                                       gSkip, gDisplay);
}
