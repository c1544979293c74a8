#pragma once
// Registers the archived classes of the chord palette with the shared archive
// registry ("KxProgression" version 2), together with the theory classes they
// hold. Safe to call any number of times, from any thread.
void registerPaletteArchiveClasses();
