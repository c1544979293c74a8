#include <QApplication>
#include <QStringList>

#include "app/KxCompositionRoot.h"
#include "app/KxDocumentController.h"
#include "app/MyAppDelegate.h"
#include "platform/AtomicFile.h"
#include "platform/qt/QtPlatform.h"

int main(int argc, char** argv) {
    // A file-size limit then fails a save with a message instead of killing
    // the program in the middle of it.
    vd::AtomicFile::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Verdanto");
    QApplication::setOrganizationName("Verdanto");
    QApplication::setDesktopFileName("verdanto");
    vd::installQtPlatform(app);

    KxCompositionRoot::compose();
    MyAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&delegate] { delegate.applicationWillTerminate(); });

    // Files named on the command line (the desktop's "open with") open;
    // without any that opens, an untitled document does.
    auto& documents = KxDocumentController::sharedDocumentController();
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& path : arguments) documents.openDocumentWithContentsOfFile(path);
    if (documents.documents().empty()) documents.newDocument();
    return app.exec();
}
