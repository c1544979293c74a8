// Where the program's windows appear and which one is in front, on a display
// of its own with a window manager (openbox), as a user has it: only a
// window manager frames windows, places them, keeps tool windows above the
// window they serve and raises a window that is clicked. The checks read
// what the window manager tells the X server (frames, stacking order, the
// active window) and the pixels the server shows.
//
// ctest runs each test in a process and on a server of its own; the
// placement test also runs on a 1024x768 screen (--screen=WxH). Without
// Xvfb or openbox every test skips.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "PrivateHome.h"
#include "XUser.h"
#include "ProgramOnDisplay.h"
#include "XvfbServer.h"
#include "app/KxCompositionRoot.h"
#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxHelpWindow.h"
#include "app/KxSentenceTableView.h"
#include "app/KxTransport.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxNotesEditor.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "midi/ui/KxMidiConsole.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "palette/ui/KxChordPalette.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "platform/UndoManager.h"
#include "views/KxClefTrackView.h"
#include "views/KxTrackView.h"

namespace {

// Set by main: the server's display, or why every test skips.
std::string gDisplay;
std::string gSkip;

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }

// Generous limits for a loaded machine; every wait ends as soon as the state
// it waits for is there.
constexpr int kWait = 20000;

bool waitFor(const std::function<bool()>& state, int limit = kWait) { return QTest::qWaitFor(state, limit); }

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isDark(unsigned rgb) { return ((rgb >> 16) & 0xff) < 0x60 && ((rgb >> 8) & 0xff) < 0x60 && (rgb & 0xff) < 0x60; }

std::string text(const vdtest::XUser::Box& b) {
    return "(" + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height) + ")";
}

class WindowsOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gSkip.empty()) GTEST_SKIP() << gSkip;
        user = std::make_unique<vdtest::XUser>(gDisplay);
        ASSERT_TRUE(user->isReady()) << "no XTEST on " << gDisplay;
        screen = user->screen();
    }
    void TearDown() override {
        if (!gSkip.empty()) return;
        for (const auto& d : documents().documents()) d->markSaved();
        for (const auto& d : documents().documents())
            if (auto* md = dynamic_cast<MyDocument*>(d.get()))
                if (KxWindowController* e = md->sentenceEditorController()) e->performClose();
        documents().closeAllDocuments();
        waitFor([] { return documents().documents().empty(); });
    }

    MyDocument* newSong(const std::vector<std::string>& sentences) { return vd::test::newSongOf(sentences, 4); }
    static KxDocWindowController* docWindow(MyDocument* song) { return vd::test::docWindowOf(song); }
    static KxSentenceEditor* editor(MyDocument* song) { return vd::test::editorOf(song); }
    // A menu command, chosen as from its menu (which is validated when it opens).
    static void choose(const char* name) {
        MyAppDelegate::sharedDelegate()->validateMenus();
        QAction* action = MyAppDelegate::sharedDelegate()->action(name);
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    unsigned long id(const QWidget* w) const { return static_cast<unsigned long>(w->winId()); }
    vdtest::XUser::Box frame(const QWidget* w) { return user->frameOf(id(w)); }
    // The window's place in the window manager's stack, from the bottom; -1
    // when it is not there.
    int level(const QWidget* w) {
        const auto stack = user->stacking();
        const auto it = std::find(stack.begin(), stack.end(), id(w));
        return it == stack.end() ? -1 : int(it - stack.begin());
    }
    // Shown, mapped and framed by the window manager.
    bool isUp(QWidget* w) { return w->isVisible() && level(w) >= 0 && QTest::qWaitForWindowExposed(w, 0); }

    void click(QWidget* widget, QPoint local, int count = 1) {
        const QPoint p = widget->mapToGlobal(local);
        QWidget* under = QApplication::widgetAt(p);
        EXPECT_TRUE(under && (under == widget || widget->isAncestorOf(under)))
            << "something else is under " << widget->metaObject()->className();
        user->click(p.x(), p.y(), count);
    }
    static vdtest::XUser::Box boxOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    static vdtest::XUser::Box menuBarOf(QMainWindow* w) {
        return boxOf(QRect(w->menuBar()->mapToGlobal(QPoint(0, 0)), w->menuBar()->size()));
    }

    // The song's window where the program puts it, with its first sentence
    // selected.
    void showSong(MyDocument* song) {
        docWindow(song)->showWindow();
        QMainWindow* w = docWindow(song)->window();
        ASSERT_TRUE(waitFor([&] { return isUp(w); }));
        docWindow(song)->sentenceTable()->selectRow(0, false);
    }
    // The editor, opened from the song's window by the command and given
    // the user's place and size.
    KxSentenceEditor* openEditor(MyDocument* song, QRect place) {
        docWindow(song)->showSentenceEditorAction();
        if (!waitFor([&] { return editor(song) && isUp(editor(song)->window()); })) return nullptr;
        QMainWindow* w = editor(song)->window();
        w->setWindowState(Qt::WindowNoState);
        w->setGeometry(place);
        KxSentenceEditor* e = editor(song);
        if (!waitFor([&] {
                return w->geometry() == place && !e->sentenceWindow()->inLiveResize() &&
                       user->activeWindow() == id(w);
            }))
            return nullptr;
        return e;
    }

    std::unique_ptr<vdtest::XUser> user;
    vdtest::XUser::Box screen;
};

// Each window of a session opens inside the screen, frame and title bar
// included, and none opens over the editor's menu bar.
TEST_F(WindowsOnDisplay, EveryWindowOpensInsideTheScreen) {
    std::vector<std::string> shown;
    auto expectInside = [&](const char* what, QWidget* w) {
        ASSERT_TRUE(waitFor([&] { return isUp(w); })) << what << " is not shown";
        idle(100);  // the window manager's last word on its place
        const vdtest::XUser::Box f = frame(w);
        EXPECT_TRUE(screen.contains(f)) << what << " at " << text(f) << " on " << text(screen);
        shown.push_back(what);
    };

    MyDocument* first = newSong({"Verse", "Chorus"});
    showSong(first);
    expectInside("the song window", docWindow(first)->window());
    // A second song, as one opened from its file, while the first is there.
    MyDocument* second = newSong({"Intro"});
    showSong(second);
    expectInside("a second song window", docWindow(second)->window());

    // The editor opens zoomed; left, it keeps its whole frame on the screen.
    docWindow(first)->window()->activateWindow();
    docWindow(first)->showSentenceEditorAction();
    ASSERT_TRUE(waitFor([&] { return editor(first) && isUp(editor(first)->window()); }));
    QMainWindow* e = editor(first)->window();
    ASSERT_TRUE(waitFor([&] { return e->isMaximized() && user->activeWindow() == id(e); }));
    expectInside("the zoomed editor", e);
    expectInside("the notes inspector", KxNotesEditor::sharedInstance().window());
    const vdtest::XUser::Box editorMenu = menuBarOf(e);

    // Windows opened over the zoomed editor.
    auto opens = [&](const char* what, const char* commandName, QWidget* (*window)()) {
        e->activateWindow();
        ASSERT_TRUE(waitFor([&] { return user->activeWindow() == id(e); }));
        choose(commandName);
        QWidget* w = window();
        expectInside(what, w);
        EXPECT_FALSE(frame(w).intersects(editorMenu))
            << what << " at " << text(frame(w)) << " over the editor's menu bar at " << text(editorMenu);
        // Out of the way of the next one, as a user closes it.
        w->close();
        ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    };
    opens("the player", "showPlayer:", [] { return KxPlayerWindow::sharedInstance().window(); });
    opens("the chord palette", "showChordPalette:",
          [] { return static_cast<QWidget*>(&KxChordPalette::sharedChordPalette()); });
    opens("the phrase palette", "showPhrasePalette:",
          [] { return static_cast<QWidget*>(&KxPhrasePalette::sharedInstance()); });
    opens("Keyboard Commands", "showKeyHelp:", [] { return static_cast<QWidget*>(&KxHelpWindow::sharedInstance()); });
    opens("the MIDI console", "showMidiConsole:", [] { return KxMidiConsole::sharedInstance().window(); });

    // The notes inspector grows with a focused row and stays on the screen.
    QWidget* inspector = KxNotesEditor::sharedInstance().window();
    const QSize small = inspector->size();
    e->activateWindow();
    ASSERT_TRUE(waitFor([&] { return user->activeWindow() == id(e) && QApplication::activeWindow() == e; }));
    KxTrackView* row = editor(first)->rows().front();
    click(row, {row->rect().width() / 3, row->rect().height() / 2});
    ASSERT_TRUE(waitFor([&] { return inspector->height() > small.height() + 100; })) << "the inspector grows";
    expectInside("the grown notes inspector", inspector);

    // Leaving the zoom.
    e->showNormal();
    ASSERT_TRUE(waitFor([&] { return !e->isMaximized(); }));
    expectInside("the editor left zoomed", e);
    EXPECT_EQ(shown.size(), 11u);
}

// A reopened song's editor frame, saved on a larger screen or on another
// monitor, opens on this screen, its title bar and borders included: from
// below the screen, beside it and over its top edge, where only the frame
// margins keep the title bar on the screen.
TEST_F(WindowsOnDisplay, ASavedEditorFrameOffTheScreenOpensInsideTheScreen) {
    // As documents keep frames: the origin at the screen's lower left, y up.
    const struct {
        const char* where;
        vd::Rect frame;
    } saved[] = {
        {"below the screen", {60, -300, 600, 400}},
        {"beside the screen", {double(screen.width) - 150, 100, 600, 400}},
        {"over its top edge", {40, double(screen.height) - 390, 600, 400}},
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(c.where);
        MyDocument* song = newSong({"Verse"});
        auto info = std::make_shared<KxWindowInfo>();
        info->setWindowFrame(c.frame);
        song->setWindowInfo(info);
        showSong(song);
        docWindow(song)->showSentenceEditorAction();
        ASSERT_TRUE(waitFor([&] { return editor(song) && isUp(editor(song)->window()); }));
        QMainWindow* w = editor(song)->window();
        EXPECT_FALSE(w->isMaximized()) << "the saved frame is used";
        EXPECT_TRUE(waitFor([&] { return screen.contains(frame(w)); }))
            << "at " << text(frame(w)) << " on " << text(screen);
        editor(song)->performClose();
        ASSERT_TRUE(waitFor([&] { return !editor(song); }));
    }
}

// A palette stays above the editor when the editor is clicked, and its Show
// command brings it to the front when another window covers it.
TEST_F(WindowsOnDisplay, APaletteStaysAboveTheEditorAndShowBringsACoveredOneToTheFront) {
    MyDocument* song = newSong({"Verse"});
    showSong(song);
    KxSentenceEditor* e = openEditor(song, {20, 60, 960, 640});
    ASSERT_TRUE(e);
    QWidget* player = KxPlayerWindow::sharedInstance().window();
    // Song > Sentence Editor > Show Chord Palette closes a palette in full
    // view; Song > Phrase Palette only ever shows its palette.
    struct Palette {
        const char* command;
        QWidget* (*window)();
        bool closesInFullView;
    } palettes[] = {
        {"showChordPalette:", [] { return static_cast<QWidget*>(&KxChordPalette::sharedChordPalette()); }, true},
        {"showPhrasePalette:", [] { return static_cast<QWidget*>(&KxPhrasePalette::sharedInstance()); }, false},
    };
    for (const Palette& p : palettes) {
        SCOPED_TRACE(p.command);
        choose(p.command);
        QWidget* palette = p.window();
        ASSERT_TRUE(waitFor([&] { return isUp(palette); })) << palette->isVisible() << " " << level(palette);
        palette->move(500, 300);
        ASSERT_TRUE(waitFor([&] { return palette->pos() == QPoint(500, 300); }));

        // A click in the editor, beside the palette.
        KxTrackView* row = e->rows().front();
        click(row, {40, row->rect().height() / 2});
        ASSERT_TRUE(waitFor([&] { return user->activeWindow() == id(e->window()); }));
        idle(300);
        EXPECT_GT(level(palette), level(e->window())) << "the palette went behind the editor";

        // Covered by the player, brought back by one Show.
        KxTransport::shared().showWindow();
        ASSERT_TRUE(waitFor([&] { return isUp(player); }));
        player->move(palette->pos() + QPoint(20, 20));
        player->raise();
        ASSERT_TRUE(waitFor([&] { return level(player) > level(palette) && frame(player).intersects(frame(palette)); }));
        choose(p.command);
        EXPECT_TRUE(waitFor([&] { return palette->isVisible() && level(palette) > level(player); }))
            << "Show did not bring the covered palette to the front";
        EXPECT_TRUE(palette->isVisible()) << "Show closed a palette that was only covered";

        idle(300);
        if (p.closesInFullView) {
            choose(p.command);
            EXPECT_TRUE(waitFor([&] { return !palette->isVisible(); })) << "in full view, Show closes it";
        } else {
            palette->close();
        }
        KxTransport::shared().closeWindow();
    }
}

// A double click on another sentence shows it in the open editor and brings
// the editor to the front.
TEST_F(WindowsOnDisplay, DoubleClickingAnotherSentenceBringsTheEditorToTheFront) {
    MyDocument* song = newSong({"Verse", "Chorus"});
    showSong(song);
    KxSentenceEditor* e = openEditor(song, {20, 60, 960, 640});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->selectedSentence(), song->sentences()[0].get());
    QMainWindow* songWindow = docWindow(song)->window();
    // Over part of the editor, its table in view.
    songWindow->move(900, 120);
    ASSERT_TRUE(waitFor([&] { return songWindow->pos() == QPoint(900, 120); }));
    idle(200);

    QTableView* table = docWindow(song)->sentenceTable();
    click(table->viewport(), table->visualRect(table->model()->index(1, 1)).center(), 2);
    ASSERT_TRUE(waitFor([&] { return e->selectedSentence() == song->sentences()[1].get(); }));
    EXPECT_TRUE(waitFor([&] { return level(e->window()) > level(songWindow); })) << "the editor stays behind";
    EXPECT_TRUE(waitFor([&] { return user->activeWindow() == id(e->window()); }));
}

// While the editor's window is being resized, the staves and the track
// headers stay on the screen; the layout follows after the resize.
TEST_F(WindowsOnDisplay, TheStavesStayDrawnWhileTheEditorIsResized) {
    MyDocument* song = newSong({"Verse"});
    showSong(song);
    KxSentenceEditor* e = openEditor(song, {20, 60, 960, 640});
    ASSERT_TRUE(e);
    KxTrackView* row = e->rows().front();
    KxClefTrackView* header = e->headers().front();
    // A column across the row's staves in its first bar, and the header's
    // clefs: fixed places on the screen while the window's lower right
    // corner moves.
    const QPoint staves = row->mapToGlobal(QPoint(row->convertXposFrombar(1, 1, 0) + 20, 0));
    const QPoint clefs = header->mapToGlobal(QPoint(0, 0));
    auto dark = [&](QPoint at, int width, int height) {
        const auto pixels = user->pixels(at.x(), at.y(), width, height);
        return int(std::count_if(pixels.begin(), pixels.end(), isDark));
    };
    int staffLines = 0;
    int clefMarks = 0;
    ASSERT_TRUE(waitFor([&] {
        staffLines = dark(staves, 1, row->rect().height());
        clefMarks = dark(clefs, header->rect().width(), header->rect().height());
        return staffLines >= 10 && clefMarks > 100;
    })) << "two staves of five lines and their clefs: " << staffLines << ", " << clefMarks;

    QMainWindow* w = e->window();
    for (int step = 1; step <= 5; ++step) {
        w->resize(w->size() - QSize(24, 16));
        ASSERT_TRUE(waitFor([&] { return w->width() == 960 - 24 * step; }, 3000));
        idle(60);  // painted, and well within the resize's pause
        ASSERT_TRUE(e->sentenceWindow()->inLiveResize());
        EXPECT_GE(dark(staves, 1, row->rect().height()), staffLines) << "step " << step;
        EXPECT_GT(dark(clefs, header->rect().width(), header->rect().height()), clefMarks / 2) << "step " << step;
    }
    ASSERT_TRUE(waitFor([&] { return !e->sentenceWindow()->inLiveResize(); }));
    idle(100);
    EXPECT_GE(dark(staves, 1, row->rect().height()), staffLines) << "after the resize";
}

}  // namespace

int main(int argc, char** argv) {
    // --screen=WxH: the size of the test's screen.
    return vd::test::runTestsInProgram(argc, argv, {{1680, 1050, true}, "vd-e2e", nullptr, nullptr}, gSkip, gDisplay);
}
