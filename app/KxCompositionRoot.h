#pragma once
// Where the program is put together: the one place that knows every
// subsystem and connects them (the MIDI back-end, the document factory, the
// application delegate's hooks, the player window, the console, the export,
// the archived classes and the editor session's main window). It belongs to
// the program, not to the app library: the libraries below it never call up
// into it.

namespace KxCompositionRoot {

// Wires everything before the application delegate is made. Call once, on
// the main thread, after the QApplication exists.
void compose();

}  // namespace KxCompositionRoot
