#pragma once
// What the player and track playback ask of the MIDI input: the clock-follow
// hand-shake and the recording buffers. Every call may come from the playback
// thread.

#include <cstdint>
#include <mutex>

class KxPlayerMidiInputProtocol {
public:
    virtual ~KxPlayerMidiInputProtocol() = default;

    // Following an external MIDI clock, at its measured tempo in quarter
    // notes per minute (0 until measured).
    virtual bool isSyncPlay() const = 0;
    virtual int syncBpm() const = 0;
    virtual bool isOverdubbing() const = 0;
    // The beat flag a followed clock raises, read and cleared under the lock.
    virtual std::mutex& beatCountLock() = 0;
    virtual bool isOnBeat() const = 0;
    virtual void setOnBeat(bool onBeat) = 0;
    // Clocks that make one beat of the playing sentence: 24 to a quarter
    // note, so 12 for an eighth-note beat. The input raises the beat flag
    // after that many.
    virtual void setClocksPerBeat(int clocks) = 0;
    // The end of a run that followed the clock.
    virtual void stopPlay() = 0;

    // Recording: false refuses (an earlier recording is still converting).
    virtual bool recordingWillStart() = 0;
    virtual void addRecordingBufferBar(int bar, int beat, std::uint64_t time) = 0;
    virtual void recordingDidFinish() = 0;
    virtual void setConvertingFlag(bool converting) = 0;
};
