#pragma once
// Turns a real-time recording into containers of a track: notes placed by
// interpolating between the recorded beat stamps (quantised and tied across
// beats on note tracks, kept as played on expert tracks), then the
// controller and other messages. Main thread; every change is undoable and
// the step is named "RealTimeRecording". The conversion runs as one command
// of the track's song (its model lock held throughout), so the playback
// thread never reads a half-changed track.

#include "midi/KxMIDIInput.h"

class KxTrack;

class KxRealTimeRecording {
public:
    // Notes, then messages, of the recording into one track. The recording's
    // records receive their converted places.
    static void realTimeRecordingNotes(KxTrack& track, KxRecording& recording, bool overdubbing);
    // One converted piece and, through it, its continuations.
    static void realTimeRecordingCreateNote(KxTrack& track, const KxRecNoteInfo& info, bool top);
    static void realTimeRecordingMessages(KxTrack& track, KxRecording& recording);
    static void realTimeRecordingCreateMessage(KxTrack& track, const KxRecMsgInfo& info);
    // Whether an armed track listens to a channel (0-15).
    static bool takes(const KxTrack& track, int chno);
};
