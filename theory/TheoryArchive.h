#pragma once
// Registers the archived classes of notes and chords with the shared archive
// registry ("KxNote" version 2, "KxChord" version 1). Safe to call any number
// of times, from any thread.
void registerTheoryArchiveClasses();
