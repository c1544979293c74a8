#pragma once
// Notifications of the MIDI input. The texts are shared with the windows
// that answer them (the preferences panel observes the played notes).

// Object: the const KxNotesForAnalyze* of the keys held in step input.
inline constexpr const char* kCommingNotesForAnalyzeNotification = "commingNotesForAnalyze";
// No object: the Return remote key confirms the palette's chord.
inline constexpr const char* kDecideMIDIInputNotification = "decideMIDIInput";
// Observed: a new input source or key assignment in the preferences.
inline constexpr const char* kMidiInputPreferencesDidChange = "PreferencesDidChange";
