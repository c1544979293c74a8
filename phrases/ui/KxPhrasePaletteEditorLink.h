#pragma once
// How the sentence editor reaches the phrase palette, which sits above it:
// the editor's phrase-palette command hides the palette while it shows and
// otherwise shows it, and closing an editor closes the palette. Installed
// once by the program.

#include <functional>

class KxPhrasePaletteEditorLink {
public:
    // show makes the palette (set up as the program wants it) and shows it.
    static void install(std::function<void()> show);
    // The editor no longer reaches the palette.
    static void uninstall();
};
