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
// The frame given a new size, its corner nearest the area's like corner
// (left or right, top or bottom, by which half of the area the frame's
// centre lies in) kept where it is, so that it grows towards the inside of
// the area; then inside the area.
QRect resizeAnchored(const QRect& frame, const QSize& size, const QRect& area);

// ---- Windows ----
// Applies the rules above to a top-level window each time it is shown.
// Installed once per window (again: nothing more happens).
void keepOnScreen(QWidget* window);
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
