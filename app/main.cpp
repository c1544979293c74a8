#include <QApplication>
#include <QStringList>

#include "app/KxDocumentController.h"
#include "app/KxMidiConsole.h"
#include "app/KxPlayerWindow.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "lilypond/ui/KxLeadSheet.h"
#include "midi/KxMIDIInput.h"
#include "midi/output/KxMIDIManager.h"
#include "midi/smf/model/KxSMF.h"
#include "phrases/PhraseArchive.h"
#include "platform/AtomicFile.h"
#include "platform/jack/MidiBackendFactory.h"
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
    KxMIDIManager::useBackend(vd::makeMidiBackend());

    MyAppDelegate delegate;
    auto& documents = KxDocumentController::sharedDocumentController();
    documents.setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    KxMidiConsole::installHooks();
    KxMidiConsole::setDocumentAdapter([](KxDocumentBase* d) -> KxMidiConsoleDocument* {
        return dynamic_cast<MyDocument*>(d);
    });
    KxSMF::install();
    MyDocument::setExportLilyHandler([](MyDocument& d) { KxLeadSheet::sharedInstance().exportDocument(d); });
    registerPhraseArchiveClasses();
    {
        auto& hooks = MyAppDelegate::hooks();
        // Made in its launch step, after the player, on the back-end in use.
        hooks.createMidiInput = [] {
            KxMIDIInput::sharedInstance().setPlayerView(
                {[](long long ticks) { KxPlayerWindow::sharedInstance().moveAtSongPosition(ticks); },
                 [](bool following) { KxPlayerWindow::sharedInstance().syncState(following); }});
        };
        // Made at launch so that it reads its template once.
        hooks.createLeadSheet = [] { KxLeadSheet::sharedInstance(); };
        hooks.isStepEnabled = [] { return KxMIDIInput::sharedInstance().isStepEnabled(); };
        // Each switch is handed the state its menu item shows and answers the new one.
        hooks.setSyncEnabled = [](bool shown) {
            KxMIDIInput::sharedInstance().setSyncEnabled(!shown);
            return !shown;
        };
        hooks.setStepEnabled = [](bool shown) {
            KxMIDIInput::sharedInstance().setStepEnabled(!shown);
            return KxMIDIInput::sharedInstance().isStepEnabled();
        };
        hooks.setOverdubbing = [](bool shown) {
            KxMIDIInput::sharedInstance().setOverdubbing(!shown);
            return KxMIDIInput::sharedInstance().isOverdubbing();
        };
    }
    // Every document the player is handed in the program is a MyDocument.
    KxPlayerWindow::installHooks([](KxPlayerDocumentProtocol* d) -> KxMidiConsoleDocument* {
        return dynamic_cast<MyDocument*>(d);
    });
    delegate.applicationDidFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&delegate] { delegate.applicationWillTerminate(); });

    // Files named on the command line (the desktop's "open with") open;
    // without any that opens, an untitled document does.
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& path : arguments) documents.openDocumentWithContentsOfFile(path);
    if (documents.documents().empty()) documents.newDocument();
    return app.exec();
}
