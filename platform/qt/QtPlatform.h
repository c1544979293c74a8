#pragma once

class QApplication;

namespace vd {

// Installs the Qt back-ends of the platform layer for the running
// application: the event-loop dispatcher, QSettings defaults, the system
// clipboard and the beep. Call once on the main thread after QApplication
// exists.
void installQtPlatform(QApplication& app);

// Takes the Qt back-ends out again while the application still exists: the
// defaults are written and closed, the clipboard, the beep and the Caps Lock
// reader let go, and work handed to the main thread no longer reaches the
// event loop. Call after every thread that hands work over has ended.
void endQtPlatform();

}  // namespace vd
