#pragma once
// Where the program's windows appear. Every top-level window opens inside
// the available area of its screen (the desktop less panels and docks),
// title bar and borders included, and a window that has no frame of its own
// yet (none saved, none given by the program) does not open over the menu
// bar of another of the program's windows. A saved frame is used as it is
// while it fits, and moved (and, only when larger than the screen, shrunk)
// inside the screen when it does not: a smaller screen, another monitor.
//
// The pure functions below do the arithmetic; keepOnScreen() applies it to a
// window each time it is shown, before the window system maps it, and once
// more when the window manager has framed it, since the frame's size is
// known only then. Main thread only.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <vector>

#include "platform/Geometry.h"

class QApplication;
class QWidget;

namespace vd {

// ---- Frames stored in documents (origin at the lower left, y up) ----
// A document's window information keeps the editor's whole frame, title bar
// included, in screen coordinates whose origin is the lower left corner of
// the primary screen and whose y grows upwards. These two are the only
// conversions between that and Qt's frame (origin at the upper left of the
// virtual desktop, y down).
QRect qtFrameFromBottomLeft(const vd::Rect& frame, const QRect& primaryScreen);
vd::Rect bottomLeftFromQtFrame(const QRect& frame, const QRect& primaryScreen);
// The same on the application's primary screen.
QRect qtFrameFromBottomLeft(const vd::Rect& frame);
vd::Rect bottomLeftFromQtFrame(const QRect& frame);

// ---- Placement arithmetic (frames in Qt's coordinates) ----
// The frame moved inside the area; a frame wider or taller than the area is
// first given the area's width or height.
QRect fitInside(QRect frame, const QRect& area);
// The frame inside the area and, where a place can be found, clear of every
// rectangle to avoid: the nearest of the places just below, above, right or
// left of each of them. Without such a place, only inside the area.
QRect clearOf(const QRect& frame, const QRect& area, const std::vector<QRect>& avoid);
// The frame inside the area where the windows floating above it (`above`:
// the tool windows' frames) leave it in view: clear of them and of every menu
// bar where there is room, else clear of them and of the first bar (the
// active window's), else clear of them. Where no place is clear of them, a
// place where its title bar (the frame's top titleBarHeight) is clear of
// them and as little as can be of `part` (relative to the frame's top left:
// what the window is opened for, say its table), then of the whole, is
// covered; without such a place, the same among the others. Among equal
// places, the nearest to the frame's own.
QRect inViewBelow(const QRect& frame, const QRect& area, const std::vector<QRect>& above,
                  const std::vector<QRect>& bars, int titleBarHeight, const QRect& part);
// Where a tool window of the given frame size first appears beside the
// window it serves (`owner`'s frame): right of it, else left, below or
// above, in the first of these that lies inside the area and clear of the
// owner; without room for any, the one of them that covers the least of the
// owner (the right one among equals), level with the owner's middle so that
// its title bar and resize corner stay clear.
QRect besideOf(const QSize& size, const QRect& owner, const QRect& area);
// The frame given a new size, its corner nearest the area's like corner
// (left or right, top or bottom, by which half of the area the frame's
// centre lies in) kept where it is, so that it grows towards the inside of
// the area; then inside the area.
QRect resizeAnchored(const QRect& frame, const QSize& size, const QRect& area);

// ---- Windows ----
// Applies the rules above to a top-level window each time it is shown.
// Installed once per window (again: nothing more happens).
void keepOnScreen(QWidget* window);
// The part of a window (a widget inside it) that must show, with the title
// bar, where a new window cannot open clear of the tool windows (inViewBelow).
void setPartToShow(QWidget* window, QWidget* part);
// Keeps every dialog (panels, sheets, alerts) that has no keepOnScreen of
// its own inside the available area of its screen each time it is shown,
// where its parent or Qt put it, shrunk where it must be down to its minimum
// size. Installed once on the application.
void keepDialogsOnScreen(QApplication& app);
// Tells keepOnScreen that the window's frame was restored from a saved one
// (it then opens where it was, only moved inside the screen).
void markFrameSaved(QWidget* window);
// The window's frame margins (title bar and borders): its own once the
// window manager has framed it, else those of another framed window of the
// program, else a guess.
QMargins frameMarginsOf(const QWidget* window);
// Gives a window the outer frame `frame` (Qt's coordinates): the client
// area is the frame less the margins.
void setFrameGeometry(QWidget* window, const QRect& frame);
// The available area of the screen that holds most of the frame, else the
// primary screen's.
QRect availableAreaFor(const QRect& frame);
// The menu bars of the program's shown windows other than `except`, in
// global coordinates; the active window's first.
std::vector<QRect> menuBarsExcept(const QWidget* except);

}  // namespace vd
