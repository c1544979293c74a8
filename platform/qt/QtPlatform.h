#pragma once

class QApplication;

namespace vd {

// Installs the Qt back-ends of the platform layer for the running
// application: the event-loop dispatcher, QSettings defaults, the system
// clipboard and the beep. Call once on the main thread after QApplication
// exists.
void installQtPlatform(QApplication& app);

}  // namespace vd
