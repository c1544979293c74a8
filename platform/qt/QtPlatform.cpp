#include "platform/qt/QtPlatform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>

#include "platform/Beep.h"
#include "platform/CapsLock.h"
#include "platform/qt/QtDefaultsStore.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/UndoManager.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/X11CapsLock.h"

namespace vd {

void installQtPlatform(QApplication& app) {
    MainThread::setCurrentThreadAsMain();
    static QtDispatcher dispatcher(&app);
    MainThread::setDispatcher(&dispatcher);
    UserDefaults::setStandardStore(std::make_unique<QtDefaultsStore>());
    Pasteboard::setGeneral(std::make_unique<QtPasteboard>());
    Beep::setHandler([] { QApplication::beep(); });
    // Elsewhere the editor shows a switch that stands in for Caps Lock.
    X11CapsLock::installProvider();
    // Panels and sheets open inside the screen, however small.
    keepDialogsOnScreen(app);
    // One user action is everything handled between two waits of the event
    // loop: close the undo steps each time the loop is about to wait.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                     [] { UndoManager::endUserActionOfAll(); });
}

void endQtPlatform() {
    MainThread::setDispatcher(nullptr);
    UserDefaults::standard().synchronize();
    UserDefaults::setStandardStore(std::make_unique<MemoryDefaultsStore>());
    Pasteboard::setGeneral(nullptr);
    Beep::setHandler(nullptr);
    CapsLock::setProvider(nullptr);
}

}  // namespace vd
