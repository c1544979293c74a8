// The program on a display of its own, as a user has it: a private X server,
// the program's own composition and application delegate on Qt's X11
// platform, and a user's pointer and keyboard through the XTEST extension,
// which the server hands to the program's event loop like any device's
// input. The checks read the program's state and the pixels the server
// shows.
//
// The one place where the tests see a user's display: every other test runs
// on Qt's offscreen platform, which sends no window title anywhere, hands
// no focus to menus and takes no real input. Each test makes its song and
// closes it again; ctest runs each one in a process and on a server of its
// own. Without Xvfb every test skips.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "app/KxSentenceTableView.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxNotesEditor.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "midi/KxPlayer.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/FakeMidiBackend.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "views/KxClefTrackView.h"
#include "views/KxTrackView.h"

namespace {

// Set by main: the server's display, or why every test skips.
std::string gDisplay;
std::string gSkip;
// The program's MIDI back-end, which keeps what it is sent, and its one
// destination.
vd::FakeMidiBackend* gMidi = nullptr;
std::uint32_t gSynth = 0;

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }

// Generous limits for a loaded two-core machine; every wait ends as soon as
// the state it waits for is there.
constexpr int kWait = 20000;

bool waitFor(const std::function<bool()>& state, int limit = kWait) { return QTest::qWaitFor(state, limit); }

// The program's processor time so far, user and system, in seconds.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The program's own event loop, left to itself for a while.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isDark(unsigned rgb) { return ((rgb >> 16) & 0xff) < 0x60 && ((rgb >> 8) & 0xff) < 0x60 && (rgb & 0xff) < 0x60; }

int darkPixels(const std::vector<unsigned>& pixels) {
    return int(std::count_if(pixels.begin(), pixels.end(), isDark));
}

class OnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gSkip.empty()) GTEST_SKIP() << gSkip;
        user = std::make_unique<vdtest::XUser>(gDisplay);
        ASSERT_TRUE(user->isReady()) << "no XTEST on " << gDisplay;
    }
    void TearDown() override {
        if (!gSkip.empty()) return;
        for (const auto& d : documents().documents()) d->markSaved();
        if (doc)
            if (KxWindowController* e = doc->sentenceEditorController()) e->performClose();
        documents().closeAllDocuments();
        waitFor([] { return documents().documents().empty(); });
    }

    // A new song of one sentence in C major 4/4.
    std::shared_ptr<KxSentence> newSong(int bars) {
        doc = static_cast<MyDocument*>(documents().newDocument());
        auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, bars);
        s->setSentenceName("Verse");
        s->setDocument(doc);
        doc->addSentence(s, nullptr);
        return s;
    }
    std::shared_ptr<KxTrack> addTrack(KxSentence& s, int viewType, int staffType, const std::string& title) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(&s);
        t->setViewType(viewType);
        t->initTrack();
        t->setStaffType(staffType, false);
        t->setTitle(title);
        s.addInstrument(t, s.instruments().empty() ? nullptr : s.instruments().back());
        return t;
    }
    // Shows the song's window, right of where the editor goes, as saved and
    // with the sentence selected.
    void showSong() {
        doc->undoManager()->removeAllActions();
        doc->markSaved();
        QMainWindow* w = docWindow()->window();
        w->setGeometry(1040, 40, 520, 360);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
        docWindow()->sentenceTable()->selectRow(0, false);
        doc->undoManager()->removeAllActions();
        doc->markSaved();
    }
    KxDocWindowController* docWindow() const { return static_cast<KxDocWindowController*>(doc->docWindowController()); }
    KxSentenceEditor* editor() const { return static_cast<KxSentenceEditor*>(doc->sentenceEditorController()); }

    // Where a point of a widget is on the screen, once nothing covers it.
    QPoint onScreen(QWidget* widget, QPoint local) {
        const QPoint global = widget->mapToGlobal(local);
        QWidget* under = QApplication::widgetAt(global);
        EXPECT_TRUE(under && (under == widget || widget->isAncestorOf(under)))
            << "something else is under " << widget->metaObject()->className();
        return global;
    }
    void click(QWidget* widget, QPoint local, int count = 1) {
        const QPoint p = onScreen(widget, local);
        user->click(p.x(), p.y(), count);
    }
    void clickMiddle(QWidget* widget) { click(widget, widget->rect().center()); }

    // The user opens the editor by a double click on the sentence and gives
    // its window a place and size; other windows stay clear of it.
    KxSentenceEditor* openEditor(QSize size = {960, 640}) {
        QTableView* table = docWindow()->sentenceTable();
        const QRect cell = table->visualRect(table->model()->index(0, 0));
        click(table->viewport(), cell.center(), 2);
        // The notes inspector comes with it, beside it.
        if (!waitFor([this] {
                return editor() && editor()->window()->isVisible() && KxNotesEditor::sharedInstance().window()->isVisible();
            }))
            return nullptr;
        QMainWindow* w = editor()->window();
        w->setWindowState(Qt::WindowNoState);
        w->setGeometry(20, 40, size.width(), size.height());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != w && top != docWindow()->window()) top->move(1040, 460);
        // A resize is taken as the user's live resize, which ends when the
        // window has kept its size for a moment; the rows draw after it.
        KxSentenceEditor* e = editor();
        if (!QTest::qWaitForWindowExposed(w, kWait) || !waitFor([e, w, size] {
                return w->size() == size && QApplication::activeWindow() == w && !e->sentenceWindow()->inLiveResize();
            }))
            return nullptr;
        return e;
    }
    KxTrackView* rowOf(const KxTrack* t) const {
        for (KxTrackView* r : editor()->rows())
            if (r->instrument() == t) return r;
        return nullptr;
    }
    KxClefTrackView* headerOf(const KxTrack* t) const {
        for (KxClefTrackView* h : editor()->headers())
            if (h->instrument() == t) return h;
        return nullptr;
    }
    unsigned long windowId(QWidget* w) const { return static_cast<unsigned long>(w->winId()); }

    std::unique_ptr<vdtest::XUser> user;
    MyDocument* doc = nullptr;
};

// Left alone, the editor sets its window's title once, not on every pass of
// its event loop: each set wakes the loop again, and the program spins.
TEST_F(OnDisplay, TheIdleEditorNeitherRetitlesItsWindowNorSpins) {
    auto s = newSong(8);
    addTrack(*s, 0, 1, "Piano");
    showSong();
    KxSentenceEditor* e = openEditor();
    ASSERT_TRUE(e);
    idle(500);  // the start-up's own work done

    const unsigned long window = windowId(e->window());
    user->watchProperties(window);
    const auto start = std::chrono::steady_clock::now();
    const double processor = processorSeconds();
    idle(2000);
    const double used = processorSeconds() - processor;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_LE(user->propertyChanges(window, "_NET_WM_NAME"), 3);
    EXPECT_LE(user->propertyChanges(window, "WM_NAME"), 3);
    EXPECT_LT(used / wall, 0.05) << used << " s of processor time in " << wall << " s";
}

// A menu used once from the keyboard, a click on a row, then Song > Sentence
// Editor opened with the mouse: the row's commands are there.
TEST_F(OnDisplay, AfterAKeyboardUsedMenuTheRowsCommandsStayEnabled) {
    auto s = newSong(4);
    auto melody = addTrack(*s, 0, 2, "Melody");
    showSong();
    KxSentenceEditor* e = openEditor();
    ASSERT_TRUE(e);
    MyAppDelegate* delegate = MyAppDelegate::sharedDelegate();
    QMenu* song = delegate->menu("song");
    QMenu* editorMenu = delegate->menu("editor");

    user->key("s", {"Alt_L"});
    ASSERT_TRUE(waitFor([song] { return song->isVisible(); })) << "Alt+S opens the Song menu";
    user->key("Down");
    user->key("Escape");
    ASSERT_TRUE(waitFor([song] { return !song->isVisible(); }));

    KxTrackView* row = rowOf(melody.get());
    ASSERT_TRUE(row);
    click(row, {row->rect().width() / 3, row->rect().height() / 2});
    ASSERT_TRUE(waitFor([row] { return QApplication::focusWidget() == row; }));

    QMenuBar* bar = e->window()->menuBar();
    click(bar, bar->actionGeometry(song->menuAction()).center());
    ASSERT_TRUE(waitFor([song] { return song->isVisible(); }));
    click(song, song->actionGeometry(editorMenu->menuAction()).center());
    ASSERT_TRUE(waitFor([editorMenu] { return editorMenu->isVisible(); }));

    EXPECT_TRUE(delegate->action("newInstrument:")->isEnabled());

    user->key("Escape");
    user->key("Escape");
    EXPECT_TRUE(waitFor([song] { return !song->isVisible(); }));
}

// A note entered in piano roll is drawn as soon as the row shows notation
// again, with no zoom or other relayout between.
TEST_F(OnDisplay, ANoteEnteredInPianoRollIsDrawnBackInNotation) {
    auto s = newSong(4);
    auto melody = addTrack(*s, 0, 2, "Melody");
    showSong();
    KxSentenceEditor* e = openEditor();
    ASSERT_TRUE(e);
    KxTrackView* row = rowOf(melody.get());
    KxClefTrackView* header = headerOf(melody.get());
    ASSERT_TRUE(row && header);

    clickMiddle(header->viewTypeButton());
    ASSERT_TRUE(waitFor([&] { return !melody->isNoteDisp(); })) << "piano roll";
    clickMiddle(header->operationButton());
    ASSERT_TRUE(waitFor([&] { return melody->isWriteEnabled(); })) << "the pen";
    // In the second beat, in the space between the treble staff's second and
    // third lines (y-up 56 and 64).
    const int beat2 = row->convertXposFrombar(1, 1, 0);
    click(row, {beat2 + 4, row->rect().height() - 60}, 2);
    ASSERT_TRUE(waitFor([&] { return melody->contents().size() == 1; })) << "a double click enters a note";
    const auto note = std::static_pointer_cast<KxNoteContainer>(melody->contents().front());
    ASSERT_EQ(note->kind(), KxContainer::kNote);

    clickMiddle(header->viewTypeButton());
    ASSERT_TRUE(waitFor([&] { return melody->isNoteDisp(); })) << "notation";
    // Its head beside the note's place, against the same staff lines in the
    // empty first beat.
    const int y = row->rect().height() - int(row->convertHeightFromNote(note->note(), note->bar()).height);
    auto darkAt = [&](int x) {
        const QPoint p = row->mapToGlobal(QPoint(x, y - 8));
        return darkPixels(user->pixels(p.x(), p.y(), 14, 17));
    };
    const int x = row->convertXposFrombar(note->bar(), note->beat(), note->position());
    const int staffOnly = darkAt(row->convertXposFrombar(1, 0, 0) + 20);
    ASSERT_GT(staffOnly, 0) << "the staff is drawn";
    EXPECT_TRUE(waitFor([&] { return darkAt(x + 4) > staffOnly + 20; }, 10000))
        << "no head drawn: " << darkAt(x + 4) << " dark pixels, the staff alone " << staffOnly;
}

// Scrolled to the bottom by the wheel, every header stands beside its row:
// in the program's layout and in what the screen shows.
TEST_F(OnDisplay, AtTheBottomEveryHeaderStandsBesideItsRow) {
    auto s = newSong(8);
    std::vector<std::shared_ptr<KxTrack>> tracks{addTrack(*s, 0, 1, "Piano"), addTrack(*s, 3, 1, "Drums")};
    for (int i = 0; i < 3; ++i) tracks.push_back(addTrack(*s, 0, 2, "Horn " + std::to_string(i + 1)));
    showSong();
    KxSentenceEditor* e = openEditor({900, 520});
    ASSERT_TRUE(e);
    QScrollBar* v = e->sentenceScrollView()->verticalScrollBar();
    ASSERT_GT(v->maximum(), 0) << "the tracks must be taller than the window";

    QWidget* area = e->sentenceScrollView()->viewport();
    const QPoint over = onScreen(area, area->rect().center());
    for (int turns = 0; v->value() < v->maximum() && turns < 100; ++turns) {
        const int before = v->value();
        user->wheel(over.x(), over.y(), 5, 2);
        waitFor([&] { return v->value() != before; }, 3000);
    }
    ASSERT_EQ(v->value(), v->maximum());
    // Nothing settles back later.
    idle(200);
    ASSERT_EQ(v->value(), v->maximum());

    for (const auto& t : tracks) {
        KxClefTrackView* header = headerOf(t.get());
        KxTrackView* row = rowOf(t.get());
        ASSERT_TRUE(header && row);
        const int rowTop = row->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_EQ(header->mapToGlobal(QPoint(0, 0)).y(), rowTop) << t->title();
    }
    // Both draw a brown line along their bottom edge: the last track's lie
    // on one line of the screen.
    KxTrackView* last = rowOf(tracks.back().get());
    KxClefTrackView* lastHeader = headerOf(tracks.back().get());
    auto bottomLineAt = [this](QWidget* w, int x) {
        const QPoint p = w->mapToGlobal(QPoint(x, w->height() - 1));
        const std::vector<unsigned> column = user->pixels(p.x(), p.y() - 3, 1, 7);
        for (int i = 0; i < 7; ++i)
            if (column[std::size_t(i)] != 0xffffff && ((column[std::size_t(i)] >> 16) & 0xff) > 0x80 &&
                (column[std::size_t(i)] & 0xff) < 0x60)
                return p.y() - 3 + i;
        return -1;
    };
    const int rowLine = bottomLineAt(last, last->convertXposFrombar(1, 1, 0) + 20);
    ASSERT_NE(rowLine, -1) << "the row's bottom line is not where the row ends";
    EXPECT_EQ(bottomLineAt(lastHeader, lastHeader->width() - 20), rowLine);
}

// Opening the editor on a song and closing it again, as a window manager's
// close button does, changes nothing in the song.
TEST_F(OnDisplay, OpeningAndClosingTheEditorLeavesTheSongUnedited) {
    auto s = newSong(8);
    auto melody = addTrack(*s, 0, 1, "Melody");
    auto note = std::make_shared<KxNoteContainer>();
    note->setTrack(melody.get());
    note->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
    note->setBar_noUndo(1, 0, 0, 960);
    melody->addContents(note);
    // A tempo mark standing above its row, which the layout brings back in.
    auto tempo = std::make_shared<KxNoteContainer>();
    tempo->setKind(KxContainer::kTempo);
    tempo->setDynamic(132);
    tempo->setTrack(melody.get());
    tempo->setNote_noUndo(std::make_shared<KxNote>("C ", 9, 100, KxNote::kPlain));
    tempo->setBar_noUndo(2, 0, 0, 0);
    melody->addContents(tempo);
    showSong();
    ASSERT_FALSE(doc->isDocumentEdited());

    KxSentenceEditor* e = openEditor();
    ASSERT_TRUE(e);
    EXPECT_FALSE(doc->isDocumentEdited()) << "opening";
    user->askToClose(windowId(e->window()));
    ASSERT_TRUE(waitFor([this] { return doc->sentenceEditorController() == nullptr; }));
    EXPECT_FALSE(doc->isDocumentEdited()) << "closing";
    EXPECT_FALSE(docWindow()->window()->isWindowModified());
}

// Hiding the Player window stops playback and keeps its play list: the space
// bar of a row, the chord strip and the sentence table starts and stops that
// list with the window closed, and MIDI goes out.
TEST_F(OnDisplay, SpacePlaysThePlayListAfterThePlayerWindowWasClosed) {
    auto s = newSong(2);
    auto melody = addTrack(*s, 0, 1, "Melody");
    for (int beat = 0; beat < 4; ++beat)
        for (int bar = 1; bar <= 2; ++bar) {
            auto note = std::make_shared<KxNoteContainer>();
            note->setTrack(melody.get());
            note->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
            note->setBar_noUndo(bar, beat, 0, 960);
            melody->addContents(note);
        }
    showSong();
    KxSentenceEditor* e = openEditor();
    ASSERT_TRUE(e);
    KxPlayerWindow& playerWindow = KxPlayerWindow::sharedInstance();
    KxPlayer& player = KxPlayer::sharedInstance();

    // Play Sentence hands the player the sentence and shows its window;
    // Show/Hide Player closes the window again. (The menus take their state
    // when the event loop waits.)
    idle(200);
    user->key("Return", {"Control_L", "Shift_L"});
    ASSERT_TRUE(waitFor([&] { return playerWindow.isWindowVisible(); })) << "Play Sentence";
    ASSERT_FALSE(player.playPerformances().empty());
    // The editor's own Hide Player: the Player window, which takes the focus
    // as it opens, has it first, so that the editor keeps it once given.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == playerWindow.window(); }));
    e->window()->activateWindow();
    ASSERT_TRUE(waitFor([e] { return QApplication::activeWindow() == e->window(); }));
    idle(200);
    ASSERT_EQ(QApplication::activeWindow(), e->window()) << "the key goes to the editor";
    user->key("p", {"Control_L", "Shift_L"});
    ASSERT_TRUE(waitFor([&] { return !playerWindow.isWindowVisible(); })) << "Hide Player";

    auto noteOns = [] {
        int count = 0;
        for (const auto& event : gMidi->eventsTo(gSynth))
            for (std::size_t i = 0; i + 2 < event.data.size(); i += 3)
                if ((event.data[i] & 0xF0) == 0x90 && event.data[i + 2] > 0) ++count;
        return count;
    };
    KxTrackView* row = rowOf(melody.get());
    ASSERT_TRUE(row);
    QTableView* table = docWindow()->sentenceTable();
    const struct {
        const char* name;
        QWidget* widget;
        QPoint at;
    } keys[] = {
        {"a row", row, {row->convertXposFrombar(1, 2, 0) + 6, 8}},
        {"the chord strip", e->chordStrip(), {e->chordStrip()->width() - 8, e->chordStrip()->height() / 2}},
        {"the sentence table", table->viewport(), table->visualRect(table->model()->index(0, 0)).center()},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        click(k.widget, k.at);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == k.widget ||
                                         QApplication::focusWidget() == k.widget->parentWidget(); }));
        gMidi->clearEvents();
        user->key("space");
        EXPECT_TRUE(waitFor([&] { return noteOns() > 0; })) << "Space starts the list";
        EXPECT_FALSE(playerWindow.isWindowVisible());
        user->key("space");
        EXPECT_TRUE(waitFor([&] { return !player.isPlaying(); })) << "Space stops it";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // No window manager; a fake MIDI back-end with one synthesizer to play to.
    return vd::test::runTestsInProgram(argc, argv,
                                       {{1600, 1000, false}, "vd-e2e",
                                        [] {
                                            auto midi = std::make_unique<vd::FakeMidiBackend>();
                                            gMidi = midi.get();
                                            gSynth = gMidi->addDestination("Synth");
                                            return midi;
                                        },
                                        nullptr},
                                       gSkip, gDisplay);
}
