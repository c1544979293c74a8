#include "platform/qt/QtPlatform.h"

#include <QApplication>

#include "platform/Beep.h"
#include "platform/qt/QtDefaultsStore.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtPasteboard.h"

namespace vd {

void installQtPlatform(QApplication& app) {
    MainThread::setCurrentThreadAsMain();
    static QtDispatcher dispatcher(&app);
    MainThread::setDispatcher(&dispatcher);
    UserDefaults::setStandardStore(std::make_unique<QtDefaultsStore>());
    Pasteboard::setGeneral(std::make_unique<QtPasteboard>());
    Beep::setHandler([] { QApplication::beep(); });
}

}  // namespace vd
