#include "app/KxCompositionRoot.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <cstdlib>

#include "app/KxDocumentController.h"
#include "app/KxHelpWindow.h"
#include "app/KxMidiServices.h"
#include "app/KxTransport.h"
#include "app/KxWindowController.h"
#include "app/KxWindowSupport.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "editor/KxEditorComposition.h"
#include "editor/KxNotesEditor.h"
#include "lilypond/ui/KxLeadSheet.h"
#include "midi/KxMIDIInput.h"
#include "midi/KxPlayer.h"
#include "midi/output/KxMIDIManager.h"
#include "midi/smf/model/KxSMF.h"
#include "midi/ui/KxMidiConsole.h"
#include "midi/ui/KxMidiEngineServices.h"
#include "midi/ui/KxPlayerTransport.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "palette/PaletteArchive.h"
#include "palette/ui/KxChordPalette.h"
#include "phrases/PhraseArchive.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "phrases/ui/KxPhrasePaletteEditorLink.h"
#include "platform/MidiBackend.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/jack/MidiBackendFactory.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/ToolWindows.h"

namespace {

void wireMidiInput() {
    auto& hooks = MyAppDelegate::hooks();
    // Made in its launch step, after the player, on the back-end in use.
    hooks.createMidiInput = [] {
        // The player's window may end before the input does.
        KxMIDIInput::sharedInstance().setPlayerView({[](long long ticks) {
                                                         if (KxPlayerWindow::exists())
                                                             KxPlayerWindow::sharedInstance().moveAtSongPosition(ticks);
                                                     },
                                                     [](bool following) {
                                                         if (KxPlayerWindow::exists())
                                                             KxPlayerWindow::sharedInstance().syncState(following);
                                                     }});
    };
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

// A document's window becoming active makes its open editor the one the
// palette and the MIDI input serve. Only a change of the active window
// counts: pop-ups move the focus too.
void followActiveWindowWithEditorSession(QApplication& app) {
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, [last = QPointer<QWidget>()]() mutable {
        QWidget* active = QApplication::activeWindow();
        if (!active || active == last) return;
        last = active;
        KxWindowController* controller = KxDocumentController::sharedDocumentController().windowControllerForWindow(active);
        auto* document = controller ? dynamic_cast<KxDocumentProtocol*>(controller->document()) : nullptr;
        if (KxOpenEditor* editor = KxEditorSession::shared().editorOf(document))
            KxEditorSession::shared().activate(*editor);
    });
}

// The window the palettes serve while `active` is in front: the sentence
// editor of active's document when it has one open, else the document's
// window; null for a window of no document (the player, a palette).
QWidget* windowServedFrom(QWidget* active) {
    KxWindowController* controller = KxDocumentController::sharedDocumentController().windowControllerForWindow(active);
    if (!controller) return nullptr;
    auto* document = dynamic_cast<MyDocument*>(controller->document());
    if (KxWindowController* editor = document ? document->sentenceEditorController() : nullptr;
        editor && editor->isWindowLoaded() && KxEditorSession::shared().editorOf(document))
        return editor->window();
    return controller->window();
}

// A palette floats above the window it serves.
void keepAboveTheWindowServed(QWidget& palette) {
    auto* owner = new vd::ToolWindowOwner(&palette, [&palette] {
        palette.show();
        palette.raise();
    });
    auto follow = [owner] {
        if (QWidget* served = windowServedFrom(QApplication::activeWindow())) owner->setOwner(served);
    };
    // Only a change of the active window counts: pop-ups move the focus too.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, owner, follow);
    follow();
}

void wireChordPalette() {
    MyAppDelegate::hooks().createChordPalette = [] {
        KxChordPalette& palette = KxChordPalette::sharedChordPalette();
        // Picked chords sound through the shared MIDI output; the space
        // bar in the palette starts and stops the player as elsewhere.
        palette.setAuditionOutput(&KxMIDIManager::sharedInstance());
        palette.setStartStopHandler([] {
            KxPlayer& player = KxPlayer::sharedInstance();
            player.changeStartStopState();
            player.startStop();
        });
        // Undo in the palette undoes in the document it edits.
        installUndoShortcuts(&palette, &palette, [&palette] { return palette.windowWillReturnUndoManager(); });
        autosaveWindowFrame(&palette, KxChordPalette::kFrameName);
        keepAboveTheWindowServed(palette);
        if (MyAppDelegate* delegate = MyAppDelegate::sharedDelegate()) delegate->addWindowCommands(&palette);
    };
}

// The phrase palette is made on first use, from the Song menu.
void showPhrasePalette() {
    const bool made = KxPhrasePalette::checkSharedInstance();
    KxPhrasePalette& palette = KxPhrasePalette::sharedInstance();
    if (!made) {
        palette.setStartStopHandler([] {
            KxPlayer& player = KxPlayer::sharedInstance();
            player.changeStartStopState();
            player.startStop();
        });
        installUndoShortcuts(&palette, &palette, [&palette] { return palette.windowWillReturnUndoManager(); });
        autosaveWindowFrame(&palette, KxPhrasePalette::kFrameName);
        keepAboveTheWindowServed(palette);
        if (MyAppDelegate* delegate = MyAppDelegate::sharedDelegate()) delegate->addWindowCommands(&palette);
    }
    palette.showWindow();
}

void wirePhrasePalette() {
    MyAppDelegate::hooks().showPhrasePalette = showPhrasePalette;
    // The sentence editor shows, hides and closes it as well.
    KxPhrasePaletteEditorLink::install(showPhrasePalette);
}

}  // namespace

namespace KxCompositionRoot {

void compose(std::unique_ptr<vd::MidiBackend> midi) {
    KxMIDIManager::useBackend(midi ? std::move(midi) : vd::makeMidiBackend());
    // The shell reaches the MIDI engine through these: the output manager
    // and the input, and the player with its window.
    KxMidiServices::install(&KxMidiEngineServices::sharedInstance());
    KxTransport::install(&KxPlayerTransport::sharedInstance());
    // Every archived class, once, before the first file, phrase or
    // clipboard is read: theory, model and document classes, phrases and
    // the palette's favourites. A later registration of a name cannot
    // replace one made here.
    registerPhraseArchiveClasses();
    registerPaletteArchiveClasses();

    auto& documents = KxDocumentController::sharedDocumentController();
    documents.setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    KxMidiConsole::installHooks();
    KxMidiConsole::setDocumentAdapter([](KxDocumentBase* d) -> KxMidiConsoleDocument* {
        return dynamic_cast<MyDocument*>(d);
    });
    KxSMF::install();
    MyDocument::setExportLilyHandler([](MyDocument& d) { KxLeadSheet::sharedInstance().exportDocument(d); });
    // Made at launch so that it reads its template once.
    MyAppDelegate::hooks().createLeadSheet = [] { KxLeadSheet::sharedInstance(); };
    wireChordPalette();
    wirePhrasePalette();
    wireMidiInput();
    // Every document the player is handed in the program is a MyDocument.
    KxPlayerWindow::installHooks([](KxPlayerDocumentProtocol* d) -> KxMidiConsoleDocument* {
        return dynamic_cast<MyDocument*>(d);
    });
    KxEditorComposition::install();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        followActiveWindowWithEditorSession(*app);
}

}  // namespace KxCompositionRoot

namespace {

// The program until its own end has begun.
KxProgram* gRunning = nullptr;

// Delivers what the event loop still holds: posted calls (a closed
// document's release among them) and deferred deletes.
void settle() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The MIDI input first (it hands the player clock and position), then the
// player and its thread, which silences what it played.
void stopMidiThreads() {
    KxMIDIInput::endShared();
    KxPlayer::endShared();
}

// Qt ends the process with exit() when its display connection breaks; only
// what no window takes part in ends then.
void endAtDisplayLoss() {
    if (!gRunning) return;
    gRunning = nullptr;
    stopMidiThreads();
    vd::MidiSystem::setBackend(nullptr);
    vd::UserDefaults::standard().synchronize();
}

}  // namespace

KxProgram::KxProgram(QApplication& app, std::unique_ptr<vd::MidiBackend> midi) {
    QApplication::setApplicationName("Verdanto");
    QApplication::setOrganizationName("Verdanto");
    QApplication::setDesktopFileName("verdanto");
    vd::installQtPlatform(app);
    KxCompositionRoot::compose(std::move(midi));
    _delegate = std::make_unique<MyAppDelegate>();
    MyAppDelegate::hooks().terminate = [this] {
        QMetaObject::invokeMethod(
            &_context,
            [this] {
                endWindows();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    };
    _delegate->applicationDidFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &_context, [this] {
        if (_delegate) _delegate->applicationWillTerminate();
    });
    static const int atExit = std::atexit(endAtDisplayLoss);
    (void)atExit;
    gRunning = this;
}

KxProgram::~KxProgram() {
    gRunning = nullptr;
    endWindows();
    MyAppDelegate::hooks().terminate = nullptr;
    KxDocumentController::endShared();
    stopMidiThreads();
    KxMIDIManager::endShared();
    vd::MidiSystem::setBackend(nullptr);
    // No thread hands work to the main thread any more: what it handed is
    // delivered while its receivers' services still exist.
    vd::endQtPlatform();
    settle();
    KxEditorSession::endShared();
    vd::NotificationCenter::endDefault();
}

void KxProgram::openDocuments(const QStringList& paths) {
    auto& documents = KxDocumentController::sharedDocumentController();
    for (const QString& path : paths) documents.openDocumentWithContentsOfFile(path);
    if (documents.documents().empty()) documents.newDocument();
}

int KxProgram::exec() {
    const int code = QApplication::exec();
    endWindows();
    return code;
}

void KxProgram::endWindows() {
    settle();
    KxDocumentController::sharedDocumentController().discardAllDocuments();
    settle();
    // The menus go with the windows they served, before anything they
    // validate against.
    _delegate.reset();
    KxLeadSheet::endShared();
    KxNotesEditor::endShared();
    KxPhrasePalette::endShared();
    KxChordPalette::endShared();
    KxMidiConsole::endShared();
    KxPlayerWindow::endShared();
    KxHelpWindow::endShared();
    settle();
}
