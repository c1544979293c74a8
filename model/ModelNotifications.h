#pragma once
// Names of the notifications the song model posts.

// A chord container was added, removed or changed (object: the chord strip).
inline constexpr const char* kContainerDidChangeNotification = "ContainerDidChange";
// A chord container's chord or place changed (object: the container).
inline constexpr const char* kChordDidChangeNotification = "ChordDidChange";
// A track's create kind changed (object: its staff row).
inline constexpr const char* kChangeFirstResponderNotification = "ChangeFirstResponder";
// A track's recording channel changed (no object).
inline constexpr const char* kMidiThroughDidChangeNotification = "MidiThroughDidChangeNotification";
// A sentence's list entry changed (object: the sentence, or null for the list).
inline constexpr const char* kSentenceDidChangeForControllerNotification = "sentenceDidChangeForController";
// A sentence's instrument tracks changed (object: the sentence).
inline constexpr const char* kSentenceDidChangeForEditorNotification = "sentenceDidChangeForEditor";
// A song's MIDI set-up was replaced (object: the song).
inline constexpr const char* kSongMidiInfoDidChangeNotification = "SongMidiInfoDidChange";
// A song's performance order changed (object: the song); the player's list
// may no longer be it.
inline constexpr const char* kPerformanceOrderDidChangeNotification = "PerformanceOrderDidChange";
