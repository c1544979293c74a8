// Where the program puts a window it opens, among the windows already open,
// on a display of its own with a window manager (openbox): a new song's
// window beside the palettes that float above it, the export panel and the
// sheets inside a small screen, the notes inspector beside its editor. The
// program is put together as its main does (KxProgram); every frame is read
// from the X server as the window manager framed it, title bar included.
//
// ctest runs each test in a process and on a server of its own, at
// 1680x1050 and again at 1024x768 (--screen=WxH). Without Xvfb or openbox
// every test skips.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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
#include "app/KxSentenceTableView.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxNotesEditor.h"
#include "editor/KxSentenceEditor.h"
#include "lilypond/ui/KxLeadSheet.h"
#include "lilypond/ui/LilyExportPanel.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "palette/ui/KxChordPalette.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "platform/FakeMidiBackend.h"
#include "platform/UndoManager.h"
#include "platform/qt/WindowPlacement.h"

namespace {

using Box = vdtest::XUser::Box;

// Set by main: the server's display, or why every test skips.
std::string gDisplay;
std::string gSkip;

// Generous limits for a loaded machine; every wait ends as soon as the state
// it waits for is there.
constexpr int kWait = 20000;

bool waitFor(const std::function<bool()>& state, int limit = kWait) { return QTest::qWaitFor(state, limit); }

KxDocumentController& documents() { return KxDocumentController::sharedDocumentController(); }

std::string text(const Box& b) {
    return "(" + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height) + ")";
}

class PlacementOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gSkip.empty()) GTEST_SKIP() << gSkip;
        user = std::make_unique<vdtest::XUser>(gDisplay);
        ASSERT_TRUE(user->isReady()) << "no XTEST on " << gDisplay;
        screen = user->screen();
    }

    static MyDocument* newSong() { return vd::test::newSongOf({"Verse"}, 4); }
    static KxDocWindowController* docWindow(MyDocument* song) { return vd::test::docWindowOf(song); }
    static KxSentenceEditor* editor(MyDocument* song) { return vd::test::editorOf(song); }
    // A menu command, chosen as from its menu (which is validated when it opens).
    static void choose(const char* name) {
        MyAppDelegate::sharedDelegate()->validateMenus();
        QAction* action = MyAppDelegate::sharedDelegate()->action(name);
        ASSERT_TRUE(action && action->isEnabled()) << name;
        action->trigger();
    }

    unsigned long id(const QWidget* w) const { return static_cast<unsigned long>(w->winId()); }
    Box frame(const QWidget* w) { return user->frameOf(id(w)); }
    int level(const QWidget* w) {
        const auto stack = user->stacking();
        const auto it = std::find(stack.begin(), stack.end(), id(w));
        return it == stack.end() ? -1 : int(it - stack.begin());
    }
    Box clientOf(const QWidget* w) { return user->clientOf(id(w)); }
    // Mapped, in the window manager's stack, and where the program last
    // put it: the window manager has had its say on the frame.
    bool isSettled(QWidget* w) {
        if (!w->isVisible() || level(w) < 0 || !QTest::qWaitForWindowExposed(w, 0)) return false;
        const Box c = clientOf(w);
        return c.x == w->geometry().x() && c.y == w->geometry().y() && c.width == w->width() &&
               c.height == w->height() && frame(w).height > c.height;
    }
    // The title bar of a framed window.
    Box titleBarOf(const QWidget* w) {
        const Box f = frame(w);
        const Box c = clientOf(w);
        return {f.x, f.y, f.width, c.y - f.y};
    }
    // A widget's rectangle on the screen, by where the window manager put
    // its window.
    Box screenBoxOf(const QWidget* widget) {
        const Box c = clientOf(widget->window());
        const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
        return {c.x + at.x(), c.y + at.y(), widget->width(), widget->height()};
    }

    std::unique_ptr<vdtest::XUser> user;
    Box screen;
};

// With the chord palette and the phrase palette open, File > New or Open:
// the song's window opens where the palettes, which follow it and stay above it,
// leave it in view: wholly clear of them where the screen has room (the
// palettes moved aside, on a large screen); else with its title bar and the
// top of its sentence table clear, never covered whole.
TEST_F(PlacementOnDisplay, ANewSongWindowOpensInViewOfThePalettes) {
    MyDocument* first = newSong();
    docWindow(first)->showWindow();
    ASSERT_TRUE(waitFor([&] { return isSettled(docWindow(first)->window()); }));
    docWindow(first)->sentenceTable()->selectRow(0, false);
    docWindow(first)->showSentenceEditorAction();
    ASSERT_TRUE(waitFor([&] { return editor(first) && isSettled(editor(first)->window()); }));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == editor(first)->window(); }));
    choose("showChordPalette:");
    choose("showPhrasePalette:");
    QWidget* chords = &KxChordPalette::sharedChordPalette();
    QWidget* phrases = &KxPhrasePalette::sharedInstance();
    ASSERT_TRUE(waitFor([&] { return isSettled(chords) && isSettled(phrases); }));

    // The song as a file, to be opened.
    KxDocumentBase::Bytes bytes;
    std::string error;
    ASSERT_TRUE(first->dataOfType(KxDocumentTypes::kNativeType, bytes, error)) << error;
    QTemporaryDir folder;
    const QString path = folder.filePath("Ballad.vrdn");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    const bool large = screen.width >= 1680 && screen.height >= 1050;
    enum class Way { New, Opened, NewBesideMovedPalettes };
    for (const Way way : {Way::New, Way::Opened, Way::NewBesideMovedPalettes}) {
        const bool moved = way == Way::NewBesideMovedPalettes;
        if (moved && !large) break;
        SCOPED_TRACE(way == Way::New ? "File > New" : way == Way::Opened ? "File > Open" : "the palettes moved aside");
        if (moved) {
            // Where a user may put them: the chord palette low on the left,
            // the phrase palette high on the right.
            chords->move(0, screen.height - frame(chords).height);
            phrases->move(screen.width - frame(phrases).width, 0);
            ASSERT_TRUE(waitFor([&] { return isSettled(chords) && isSettled(phrases) && frame(chords).x == 0; }));
        }
        if (way == Way::Opened) documents().openDocumentWithContentsOfFile(path);
        else choose("newDocument:");
        auto* added = dynamic_cast<MyDocument*>(documents().documents().back().get());
        ASSERT_TRUE(added && added != first && docWindow(added));
        QMainWindow* song = docWindow(added)->window();
        // Up, active, and the palettes back above it.
        ASSERT_TRUE(waitFor([&] {
            return isSettled(song) && user->activeWindow() == id(song) && isSettled(chords) && isSettled(phrases) &&
                   level(chords) > level(song) && level(phrases) > level(song);
        })) << "the new window and the palettes above it";

        const Box placed = frame(song);
        const std::vector<Box> palettes{frame(chords), frame(phrases)};
        SCOPED_TRACE("song " + text(placed) + ", chord palette " + text(palettes[0]) + ", phrase palette " +
                     text(palettes[1]) + " on " + text(screen));
        EXPECT_TRUE(screen.contains(placed));
        const Box title = titleBarOf(song);
        // The table's header and its first rows: where a double click opens a sentence.
        const KxSentenceTableView* table = docWindow(added)->sentenceTable();
        Box rows = screenBoxOf(table);
        rows.height = std::min(rows.height, 80);
        for (const Box& palette : palettes) {
            EXPECT_FALSE(palette.contains(placed)) << "covered whole";
            EXPECT_FALSE(palette.intersects(title)) << "its title bar is covered";
            EXPECT_FALSE(palette.intersects(rows)) << "its sentence table's top " << text(rows) << " is covered";
            if (moved) {
                EXPECT_FALSE(palette.intersects(placed)) << "covered with room beside the palettes";
            }
        }
    }
}

// The export panel, the preferences panel and an editor's sheet open inside
// the screen, title bar and buttons included, shrunk where they must be; the
// export panel shrinks down to 372x263 at least.
TEST_F(PlacementOnDisplay, PanelsAndSheetsOpenInsideTheScreen) {
    MyDocument* song = newSong();
    docWindow(song)->showWindow();
    ASSERT_TRUE(waitFor([&] { return isSettled(docWindow(song)->window()); }));

    choose("exportLily:");
    LilyExportPanel* exportPanel = KxLeadSheet::sharedInstance().panel();
    ASSERT_TRUE(waitFor([&] { return isSettled(exportPanel); })) << "the export panel shows";
    EXPECT_TRUE(screen.contains(frame(exportPanel))) << "export panel at " << text(frame(exportPanel));
    EXPECT_TRUE(screen.contains(screenBoxOf(exportPanel->returnButton)))
        << "its Return button at " << text(screenBoxOf(exportPanel->returnButton));
    // Made as small as it goes, it is 372x263.
    exportPanel->resize(300, 200);
    EXPECT_TRUE(waitFor([&] {
        const Box c = clientOf(exportPanel);
        return c.width == 372 && c.height == 263;
    })) << "smallest export panel " << text(clientOf(exportPanel));
    exportPanel->returnButton->click();
    ASSERT_TRUE(waitFor([&] { return !exportPanel->isVisible(); }));

    // The preferences panel runs its own loop: looked at from inside it.
    bool preferencesSeen = false;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (panel && waitFor([&] { return isSettled(panel); })) {
            preferencesSeen = true;
            EXPECT_TRUE(screen.contains(frame(panel))) << "preferences panel at " << text(frame(panel));
        }
        if (panel) panel->reject();
    });
    choose("showPanel:");
    EXPECT_TRUE(preferencesSeen) << "the preferences panel shows";

    // An editor's setting sheet.
    docWindow(song)->sentenceTable()->selectRow(0, false);
    docWindow(song)->showSentenceEditorAction();
    ASSERT_TRUE(waitFor([&] { return editor(song) && isSettled(editor(song)->window()); }));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == editor(song)->window(); }));
    choose("sentenceSetting:");
    QDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return sheet && isSettled(sheet);
    })) << "the sentence sheet shows";
    EXPECT_TRUE(screen.contains(frame(sheet))) << "sentence sheet at " << text(frame(sheet));
    sheet->reject();
    ASSERT_TRUE(waitFor([&] { return !QApplication::activeModalWidget(); }));
    editor(song)->performClose();
    ASSERT_TRUE(waitFor([&] { return !editor(song); }));
}

// The notes inspector first appears beside the editor it serves: inside the
// screen and, where there is room, clear of the editor's frame and touching
// it. A frame the user gave it is kept when it appears again.
TEST_F(PlacementOnDisplay, TheNotesInspectorAppearsBesideItsEditor) {
    if (KxNotesEditor::exists()) GTEST_SKIP() << "the inspector appeared in an earlier test of this process";
    MyDocument* song = newSong();
    // A small editor far from the screen's lower right corner: the frame
    // the song keeps for it.
    const QRect primary = QApplication::primaryScreen()->geometry();
    const QRect editorFrame(40, 60, 520, 340);
    auto info = std::make_shared<KxWindowInfo>();
    info->setWindowFrame(vd::bottomLeftFromQtFrame(editorFrame, primary));
    song->setWindowInfo(info);
    docWindow(song)->showWindow();
    ASSERT_TRUE(waitFor([&] { return isSettled(docWindow(song)->window()); }));
    docWindow(song)->sentenceTable()->selectRow(0, false);
    docWindow(song)->showSentenceEditorAction();
    ASSERT_TRUE(waitFor([&] { return editor(song) && isSettled(editor(song)->window()); }));
    QWidget* inspector = KxNotesEditor::sharedInstance().window();
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(waitFor([&] { return isSettled(inspector) && level(inspector) > level(editor(song)->window()); }))
        << "the inspector shows above its editor";

    const Box e = frame(editor(song)->window());
    const Box i = frame(inspector);
    SCOPED_TRACE("editor " + text(e) + ", inspector " + text(i) + " on " + text(screen));
    EXPECT_TRUE(screen.contains(i));
    EXPECT_FALSE(e.intersects(i)) << "over the editor";
    // Beside it: touching one of its edges, level with it.
    const bool touches = (i.x == e.x + e.width || i.x + i.width == e.x) ? i.y < e.y + e.height && e.y < i.y + i.height
                         : (i.y == e.y + e.height || i.y + i.height == e.y) ? i.x < e.x + e.width && e.x < i.x + i.width
                                                                            : false;
    EXPECT_TRUE(touches) << "not beside the editor";

    // Moved by the user, it keeps that frame when the editor opens again.
    const QRect moved(screen.width - 40 - inspector->width(), 200, inspector->width(), inspector->height());
    inspector->move(moved.topLeft());  // the frame's place
    ASSERT_TRUE(waitFor([&] { return isSettled(inspector) && frame(inspector).x == moved.x(); }));
    editor(song)->performClose();
    ASSERT_TRUE(waitFor([&] { return !editor(song) && !inspector->isVisible(); }));
    docWindow(song)->showSentenceEditorAction();
    ASSERT_TRUE(waitFor([&] { return editor(song) && isSettled(editor(song)->window()) && isSettled(inspector); }));
    EXPECT_EQ(frame(inspector).x, moved.x());
    EXPECT_EQ(frame(inspector).y, moved.y());
    editor(song)->performClose();
    ASSERT_TRUE(waitFor([&] { return !editor(song); }));
}

}  // namespace

int main(int argc, char** argv) {
    return vd::test::runTestsInProgram(argc, argv,
                                       {{1680, 1050, true}, "vd-place",
                                        [] { return std::make_unique<vd::FakeMidiBackend>(); }, nullptr},
                                       gSkip, gDisplay);
}

