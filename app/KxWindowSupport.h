#pragma once
// Small pieces shared by the utility windows (MIDI console, player).
#include <functional>
#include <string>

class QObject;
class QWidget;

namespace vd {
class UndoManager;
}

// Undo and Redo shortcuts of a utility window that act on the undo manager
// the window answers at the moment (none: nothing happens).
void installUndoShortcuts(QWidget* window, QObject* context, std::function<vd::UndoManager*()> manager);

// Restores a window's frame saved under a user-defaults key; false when no
// frame was saved or it could not be restored.
bool restoreWindowFrame(QWidget* window, const std::string& key);
// Restores the frame now and saves it under the key whenever the window is
// hidden, and keeps the window inside its screen whenever it is shown
// (vd::keepOnScreen); answers whether a saved frame was restored.
bool autosaveWindowFrame(QWidget* window, const std::string& key);
