#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "midi/output/KxMIDIManager.h"
#include "platform/jack/MidiBackendFactory.h"
#include "platform/qt/QtPlatform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Verdanto");
    QApplication::setOrganizationName("Verdanto");
    vd::installQtPlatform(app);
    KxMIDIManager::useBackend(vd::makeMidiBackend());

    QMainWindow window;
    window.setWindowTitle("Verdanto");
    window.menuBar()->addMenu(QObject::tr("&File"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
