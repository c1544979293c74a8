#include <QApplication>
#include <QStringList>

#include "app/KxCompositionRoot.h"
#include "platform/AtomicFile.h"

int main(int argc, char** argv) {
    // A file-size limit then fails a save with a message instead of killing
    // the program in the middle of it.
    vd::AtomicFile::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    KxProgram program(app);
    // Files named on the command line (the desktop's "open with") open;
    // without any that opens, an untitled document does.
    program.openDocuments(QApplication::arguments().mid(1));
    return program.exec();
}
