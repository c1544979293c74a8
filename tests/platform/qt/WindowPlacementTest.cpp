#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include "platform/qt/WindowPlacement.h"

namespace {

std::string show(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

}  // namespace

// A document's frame has its origin at the primary screen's lower left and
// y growing upwards; Qt's frame the upper left and y growing downwards.
TEST(WindowPlacement, DocumentFramesTurnIntoQtFramesAndBack) {
    struct Case {
        vd::Rect document;
        QRect primary;
        QRect qt;
    } cases[] = {
        {{20, 30, 800, 600}, {0, 0, 1680, 1050}, {20, 420, 800, 600}},
        {{0, 0, 1680, 1050}, {0, 0, 1680, 1050}, {0, 0, 1680, 1050}},
        // Above the primary screen (a second monitor on top of it).
        {{100, 1100, 400, 300}, {0, 0, 1680, 1050}, {100, -350, 400, 300}},
        // A primary screen that is not the desktop's first.
        {{10, 20, 300, 200}, {1280, 0, 1920, 1080}, {1290, 860, 300, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vd::qtFrameFromBottomLeft(c.document, c.primary), c.qt) << show(c.qt);
        EXPECT_EQ(vd::bottomLeftFromQtFrame(c.qt, c.primary), c.document) << show(c.qt);
    }
    EXPECT_TRUE(vd::qtFrameFromBottomLeft(vd::Rect{}, {0, 0, 1680, 1050}).isEmpty()) << "no frame saved";
    EXPECT_TRUE(vd::qtFrameFromBottomLeft({10, 10, -5, 100}, {0, 0, 1680, 1050}).isEmpty());
}

TEST(WindowPlacement, FramesAreMovedInsideTheAreaAndShrunkOnlyWhenLarger) {
    const QRect area(0, 24, 1024, 744);  // a panel along the top
    struct Case {
        QRect frame, placed;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},        // inside: unchanged
        {{2, 584, 990, 481}, {2, 287, 990, 481}},           // below the bottom
        {{900, 100, 400, 300}, {624, 100, 400, 300}},       // past the right edge
        {{-30, 0, 400, 300}, {0, 24, 400, 300}},            // left of and over the panel
        {{50, 50, 1200, 900}, {0, 24, 1024, 744}},          // larger than the screen
        {{50, 500, 300, 900}, {50, 24, 300, 744}},          // taller only
    };
    for (const Case& c : cases) EXPECT_EQ(vd::fitInside(c.frame, area), c.placed) << show(c.frame);
}

// A new window keeps off the program's menu bars: below one when it fits
// there, else wherever nearest it fits.
TEST(WindowPlacement, ANewFrameKeepsClearOfMenuBars) {
    const QRect screen(0, 0, 1680, 1050);
    const QRect zoomedEditorMenu(0, 19, 1680, 25);
    // The player opened from a zoomed editor.
    EXPECT_EQ(vd::clearOf({2, 20, 438, 344}, screen, {zoomedEditorMenu}), QRect(2, 44, 438, 344));
    // A window too tall to go below a menu bar low on the screen goes above it.
    EXPECT_EQ(vd::clearOf({100, 500, 400, 600}, screen, {{0, 900, 900, 25}}), QRect(100, 300, 400, 600));
    // Two menu bars: the nearest place clear of both.
    const QRect placed = vd::clearOf({100, 100, 300, 200}, screen, {{0, 90, 800, 25}, {0, 300, 800, 25}});
    EXPECT_EQ(placed, QRect(100, 325, 300, 200));
    // Clear already: unchanged; no place clear of it: inside the screen only.
    EXPECT_EQ(vd::clearOf({100, 100, 300, 200}, screen, {{0, 400, 800, 25}}), QRect(100, 100, 300, 200));
    EXPECT_EQ(vd::clearOf({100, 900, 300, 200}, screen, {{0, 0, 1680, 1050}}), QRect(100, 850, 300, 200));
}

// A new window opens where the tool windows floating above every window
// leave it in view: clear of them when there is room, else with its title bar
// and the part it was opened for clear, as little covered as can be.
TEST(WindowPlacement, ANewFrameOpensInViewBelowToolWindows) {
    const QRect screen(0, 0, 1680, 1050);
    const QRect frame(459, 346, 762, 445);
    const QRect table(16, 56, 420, 350);
    // Room left of a palette: the nearest place there.
    EXPECT_EQ(vd::inViewBelow(frame, screen, {{1000, 300, 400, 500}}, {}, 28, table), QRect(238, 346, 762, 445));
    // Clear of the palette but not of a menu bar where that can be had.
    EXPECT_EQ(vd::inViewBelow(frame, screen, {{1000, 300, 400, 500}}, {{0, 330, 1000, 25}}, 28, table),
              QRect(238, 355, 762, 445));
    // No room clear of it: the title bar and the table in view, the least covered.
    EXPECT_EQ(vd::inViewBelow(frame, screen, {{600, 300, 480, 450}}, {}, 28, table), QRect(0, 0, 762, 445));
    // Two palettes in the middle: the title bar in view and most of the table.
    EXPECT_EQ(vd::inViewBelow(frame, screen, {{344, 346, 992, 501}, {459, 346, 762, 545}}, {}, 24, {13, 69, 439, 359}),
              QRect(0, 0, 762, 445));
    // The table in view outweighs the rest of the window in view.
    EXPECT_EQ(vd::inViewBelow(frame, screen, {{0, 300, 460, 750}, {1000, 100, 680, 950}}, {}, 28, table),
              QRect(444, 0, 762, 445));
    // Nothing can be clear: the least of the table covered.
    EXPECT_EQ(vd::inViewBelow(frame, screen, {{0, 0, 1680, 1000}}, {}, 28, table), QRect(459, 605, 762, 445));
}

// A tool window first appears beside the window it serves: right of it,
// else left, below or above, inside the screen; without room, level with
// the owner's middle where it covers the least of it.
TEST(WindowPlacement, AToolWindowAppearsBesideItsOwner) {
    const QRect screen(0, 0, 1680, 1050);
    const QSize size(300, 200);
    struct Case {
        const char* where;
        QRect owner;
        QRect placed;
    } cases[] = {
        {"small, upper left", {40, 60, 520, 340}, {560, 60, 300, 200}},
        {"at the right edge", {1300, 60, 380, 340}, {1000, 60, 300, 200}},
        {"lower right, low", {1200, 900, 400, 150}, {900, 850, 300, 200}},
        {"wide, upper half", {0, 0, 1680, 500}, {0, 500, 300, 200}},
        {"zoomed", {0, 0, 1680, 1050}, {1380, 425, 300, 200}},
    };
    for (const Case& c : cases) EXPECT_EQ(vd::besideOf(size, c.owner, screen), c.placed) << c.where;
}

// A window whose content grows keeps the corner it sits in and grows towards
// the inside of the screen.
TEST(WindowPlacement, AGrowingFrameKeepsItsCornerAndStaysInside) {
    const QRect screen(0, 0, 1680, 1050);
    struct Case {
        const char* where;
        QRect frame;
        QSize size;
        QRect placed;
    } cases[] = {
        {"lower right", {1408, 1008, 272, 42}, {444, 220}, {1236, 830, 444, 220}},
        {"upper left", {10, 10, 272, 42}, {444, 220}, {10, 10, 444, 220}},
        {"lower left", {10, 900, 272, 42}, {360, 292}, {10, 650, 360, 292}},
        {"upper right", {1300, 30, 272, 42}, {444, 220}, {1128, 30, 444, 220}},
        {"shrinking in the lower right", {1236, 830, 444, 220}, {272, 42}, {1408, 1008, 272, 42}},
        {"taller than the space left", {10, 400, 272, 42}, {360, 800}, {10, 250, 360, 800}},
    };
    for (const Case& c : cases) EXPECT_EQ(vd::resizeAnchored(c.frame, c.size, screen), c.placed) << c.where;
}

// On the screen the tests have (the offscreen platform, no frames): a window
// shown off the screen opens inside it, one that no one placed opens in the
// middle, a new one keeps off another window's menu bar unless its frame was
// saved there, and a saved frame off the screen is moved onto it.
TEST(WindowPlacement, WindowsOpenInsideTheScreenAndClearOfMenuBars) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    QWidget off;
    off.setGeometry(area.right() - 100, area.bottom() - 50, 300, 200);
    vd::keepOnScreen(&off);
    off.show();
    EXPECT_TRUE(area.contains(off.frameGeometry())) << show(off.frameGeometry());
    off.hide();
    off.move(area.left() - 80, area.top() + 10);
    off.show();
    EXPECT_TRUE(area.contains(off.frameGeometry())) << "each time it is shown: " << show(off.frameGeometry());

    QWidget unplaced;
    unplaced.resize(200, 100);
    vd::keepOnScreen(&unplaced);
    unplaced.show();
    EXPECT_EQ(unplaced.frameGeometry().center(), area.center());

    QMainWindow editor;
    editor.menuBar()->addMenu("&Song");
    editor.setGeometry(area.left(), area.top() + 20, area.width(), area.height() - 20);
    editor.show();
    QApplication::processEvents();
    const QRect menu(editor.menuBar()->mapToGlobal(QPoint()), editor.menuBar()->size());
    ASSERT_FALSE(menu.isEmpty());

    QWidget player;
    player.setGeometry(area.left() + 2, area.top() + 20, 300, 200);
    vd::keepOnScreen(&player);
    player.show();
    EXPECT_FALSE(player.frameGeometry().intersects(menu)) << show(player.frameGeometry());
    EXPECT_TRUE(area.contains(player.frameGeometry()));

    QWidget saved;
    saved.setGeometry(area.left() + 2, area.top() + 20, 300, 200);
    vd::markFrameSaved(&saved);
    vd::keepOnScreen(&saved);
    saved.show();
    EXPECT_EQ(saved.geometry(), QRect(area.left() + 2, area.top() + 20, 300, 200)) << "where the user left it";

    // A frame saved on a larger screen, or on another monitor, is moved onto
    // this one: below, beside and above it.
    const QRect savedOff[] = {{area.left() + 40, area.bottom() - 60, 300, 200},
                              {area.right() + 300, area.top() + 40, 300, 200},
                              {area.left() - 500, area.top() - 250, 300, 200}};
    for (const QRect& place : savedOff) {
        QWidget reopened;
        reopened.setGeometry(place);
        vd::markFrameSaved(&reopened);
        vd::keepOnScreen(&reopened);
        reopened.show();
        EXPECT_TRUE(area.contains(reopened.frameGeometry()))
            << "saved at " << show(place) << ", opened at " << show(reopened.frameGeometry());
        EXPECT_EQ(reopened.size(), place.size());
    }
}
