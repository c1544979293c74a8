#pragma once

class QWidget;

namespace vd {

// Which widget the commands of a window act on. A menu opened from the
// keyboard (Alt+S) takes the focus into the menu bar, and a menu bar once
// used from the keyboard takes it again whenever one of its menus opens, so
// the focus widget says nothing about the row or field the user is working
// in. These answer the widget that had the focus before the menus took it.
// Every command, menu validation and remote key asks here, never the focus
// widget itself, so that a menu shows and does the same however it was
// opened.

// The menu bar or a menu.
bool isMenuWidget(const QWidget* widget);

// The command focus inside the window `window` (a top-level widget), active
// or not: its focus widget, or the widget of that window that last had the
// focus while the menus hold it. Null when neither is there.
QWidget* commandFocusWidget(const QWidget* window);

// The command focus of the application: the focus widget, or the command
// focus of the active window while the menus hold the focus.
QWidget* commandFocusWidget();

}  // namespace vd
