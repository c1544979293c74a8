#pragma once
// Where the program is put together: the one place that knows every
// subsystem and connects them (the MIDI back-end, the document factory, the
// application delegate's hooks, the player window, the console, the export,
// the archived classes and the editor session's main window), and the one
// owner of the application-wide objects that decides the order in which
// they end. It belongs to the program, not to the app library: the libraries
// below it never call up into it.

#include <QObject>
#include <QStringList>
#include <memory>

#include "platform/MidiBackend.h"

class MyAppDelegate;
class QApplication;

namespace KxCompositionRoot {

// Wires everything before the application delegate is made, on the MIDI
// back-end given (null: the one for this machine, vd::makeMidiBackend).
// Call once, on the main thread, after the QApplication exists (KxProgram
// does).
void compose(std::unique_ptr<vd::MidiBackend> midi = nullptr);

}  // namespace KxCompositionRoot

// The running program, made in main once the QApplication exists and ended
// before it. Made, it names the application, installs the Qt platform,
// composes the subsystems, makes the application delegate and launches the
// application-wide controllers.
//
// Everything it made ends in two stages, each while the application exists:
//   1. The windows (endWindows): every document still open closes without a
//      question (Quit asked them; after the last window closed no one is
//      there to answer) and goes with its windows, sheets and panels; then
//      the application delegate with its menus, the export panel, the notes inspector, the phrase and chord palettes,
//      the MIDI console, the player's window and the help window, each with
//      its observers. Quit runs this stage on a later pass of the event loop,
//      out of the menu that asked, and only then ends the loop; when the loop
//      ends otherwise (its last window closed), exec() runs it as soon as the
//      loop returns. The events the loop still holds are delivered before
//      and after, so no deferred delete and no posted call holding a document
//      or window is left for the application's own end, which deletes such
//      events while it holds the event queue's lock.
//   2. The services (the destructor): the document controller, the MIDI engine (the MIDI input, the
//      player and its thread, the output manager, the back-end and its
//      thread), the Qt platform (the defaults written, the clipboard, the
//      hand-over to the main thread), the editor session and last the
//      notification centre that all of them observed.
// No application-wide object ends in a static destructor.
//
// When the display goes away, Qt ends the process from inside the event loop
// (exit with status 1) and nothing of the above runs: then only the MIDI
// engine is stopped (no note is left sounding, no thread runs on) and the
// defaults are written; the rest goes with the process.
class KxProgram {
public:
    // midi: the MIDI back-end to run on (null: the one for this machine).
    explicit KxProgram(QApplication& app, std::unique_ptr<vd::MidiBackend> midi = nullptr);
    ~KxProgram();
    KxProgram(const KxProgram&) = delete;
    KxProgram& operator=(const KxProgram&) = delete;

    // Opens the files (the desktop's "open with"); an untitled document when
    // none of them opens.
    void openDocuments(const QStringList& paths);
    // Runs the event loop, then ends the windows; answers the loop's code.
    int exec();
    // The first stage; running it again does nothing more.
    void endWindows();

    // The application delegate, until the windows have ended.
    MyAppDelegate& delegate() const { return *_delegate; }

private:
    std::unique_ptr<MyAppDelegate> _delegate;
    QObject _context;  // drops a Quit still posted when the program ends
};
