#pragma once
// Where the program is put together: the one place that knows every
// subsystem and connects them (the MIDI back-end, the document factory, the
// application delegate's hooks, the player window, the console, the export,
// the archived classes and the editor session's main window). It belongs to
// the program, not to the app library: the libraries below it never call up
// into it.

#include <functional>

namespace KxCompositionRoot {

// Wires everything before the application delegate is made. Call once, on
// the main thread, after the QApplication exists.
void compose();

// ---- The sentence editor and the phrase palette ----
// The editor's phrase-palette command hides the palette when it shows and
// otherwise calls show; closing an editor closes the palette when it exists.
void wireEditorToPhrasePalette(std::function<void()> show);

}  // namespace KxCompositionRoot
