#pragma once
// Names of the notifications the player posts. The position notifications
// carry the KxPlaymarker under kPlaymarkerKey in their user info.

inline constexpr const char* kBeatChangeNotification = "beatChange";
inline constexpr const char* kNeedsScrollNotification = "NeedsScroll";
inline constexpr const char* kChangedocumentForMidiConsoleNotification = "ChangedocumentForMidiConsole";
inline constexpr const char* kPlaymarkerKey = "marker";
