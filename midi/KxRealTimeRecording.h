#pragma once
// Turns a real-time recording into containers of a track: notes placed by
// interpolating between the recorded beat stamps (quantised and tied across
// beats on note tracks, kept as played on expert tracks), then the
// controller and other messages. Main thread; every change is undoable and
// the step is named "RealTimeRecording". The model lock, when given, is held
// for the whole conversion so the playback thread never reads a half-changed
// track.

#include <mutex>

#include "midi/KxMIDIInput.h"

class KxTrack;

class KxRealTimeRecording {
public:
    // Notes, then messages, of the recording into one track. The recording's
    // records receive their converted places.
    static void realTimeRecordingNotes(KxTrack& track, KxRecording& recording, bool overdubbing,
                                       std::mutex* modelLock = nullptr);
    // One converted piece and, through it, its continuations.
    static void realTimeRecordingCreateNote(KxTrack& track, const KxRecNoteInfo& info, bool top);
    static void realTimeRecordingMessages(KxTrack& track, KxRecording& recording);
    static void realTimeRecordingCreateMessage(KxTrack& track, const KxRecMsgInfo& info);
    // Whether an armed track listens to a channel (0-15).
    static bool takes(const KxTrack& track, int chno);
};
