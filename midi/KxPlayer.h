#pragma once
// The application's transport: a list of performances to play, a start
// position in it, the transport state and the playback thread.
//
// Start runs a playback thread that walks the list bar by bar and beat by
// beat against the host clock (vd::HostClock::current()). For every beat it
// wakes a little before the beat, takes the document's model lock, has each
// instrument track gather the beat's events, lets go of the lock and sends
// them as packet lists stamped for the beat; it sends MIDI clock (as clock
// master) and the metronome, reports the position to the main thread and
// sleeps to the next beat's absolute time. Beats lie on a fixed grid from the
// start of the run, so wake-up delays do not add up.
//
// The thread never waits for the main thread: every report, window change
// and the end of a recording is handed over with vd::MainThread::runOnMain.
// So the main thread may wait for the thread to end (a new list, a new start
// while a stop is under way, the player going away) without a deadlock. Stop
// is an atomic request, seen within one sleep slice.
//
// All operations run on the main thread unless said otherwise. The player
// window drives the player through them and reads the control states back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/KxPlaymarker.h"
#include "model/KxModelLock.h"
#include "midi/KxTrackPlayback.h"
#include "platform/NotificationCenter.h"

class KxPerformance;
class KxPlayerDocumentProtocol;
class KxPlayerEditorProtocol;
class KxPlayerMidiInputProtocol;
class KxPlayerWindowProtocol;
class KxSentenceProtocol;
namespace vd {
class HostClock;
}

class KxPlayer {
public:
    // How far ahead of a beat the thread gathers and sends it. A beat may
    // wait for a command that holds the model lock: the longest hold
    // measured (transposing a 128-bar sentence of 16 dense tracks, 15 to 30
    // ms, up to 100 ms on a loaded machine; bench/midi/CommandHoldBench)
    // must fit inside it, with room to spare. The model lock lets the
    // waiting playback thread in before the next command.
    static constexpr std::uint64_t kLeadTime = 200'000'000;  // 200 ms
    // The longest sleep before the thread looks at the stop request again.
    static constexpr std::uint64_t kSleepSlice = 10'000'000;  // 10 ms
    // Used where a sentence or tempo mark gives a tempo below 1.
    static constexpr int kFallbackTempo = 96;
    static constexpr int kSixteenthTicks = 240;

    // The window's controls, as the player sets them.
    struct Controls {
        bool startStop = false;     // Start/Stop toggle: on while playing
        bool rewindEnabled = true;  // Rewind and Rewind-to-previous buttons
        bool rec = false;           // Rec toggle
        bool recEnabled = false;
        bool loop = false;
        bool loopEnabled = true;
        bool sync = false;  // send MIDI clock (clock master)
        bool syncEnabled = true;
        int startBar = 1;  // the bar field
        std::string docName;
        // Said in the window when a run starts with nothing to sound on
        // (kNoDestinationMessage), else empty.
        std::string message;
    };

    static constexpr const char* kNoDestinationMessage =
        "No part has a MIDI destination: choose one in the MIDI Console (MIDI menu).";

    using Performances = std::vector<std::shared_ptr<KxSentenceProtocol>>;

    static KxPlayer& sharedInstance();
    // Stops the shared player's run, waits for it and deletes the player.
    static void endShared();

    KxPlayer();
    // Stops a run and waits for its thread.
    ~KxPlayer();
    KxPlayer(const KxPlayer&) = delete;
    KxPlayer& operator=(const KxPlayer&) = delete;

    // Not owned; any may be null.
    void setMidiInput(KxPlayerMidiInputProtocol* input) { _input = input; }
    void setWindow(KxPlayerWindowProtocol* window) { _window = window; }

    // ---- The list ----
    // Stops any run and waits for its thread, then takes the list (the
    // sentences of the performances, in order, all of one document) and the
    // editor; rewind YES starts from bar 1 of the first performance, NO keeps
    // the start bar. Updates the window, posts "beatChange" for the shown
    // sentence and "ChangedocumentForMidiConsole".
    void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document, Performances performances,
                             KxPlayerEditorProtocol* editor, bool rewind);
    // The same from performance entries: each plays the sentence it names
    // (an entry whose sentence is gone plays nothing).
    void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document,
                             const std::vector<std::shared_ptr<KxPerformance>>& performances,
                             KxPlayerEditorProtocol* editor, bool rewind);
    const Performances& playPerformances() const { return _performances; }
    // The document of the list, null for an empty list.
    std::shared_ptr<KxPlayerDocumentProtocol> curDocument() const;
    KxPlayerEditorProtocol* sentenceEditor() const { return _editor; }
    // The editor the window follows (the main window's document's editor);
    // the player lets go of it when the editor session announces its close.
    void setSentenceEditor(KxPlayerEditorProtocol* editor) { _editor = editor; }
    KxSentenceProtocol* selectedSentence() const;

    // ---- Transport ----
    // Acts on the Start/Stop toggle: on starts a run (after the end of a run
    // still stopping), off asks the run to stop.
    void startStop();
    void changeStartStopState() { _controls.startStop = !_controls.startStop; }
    // Stop, empty list, first performance, no editor.
    void playAbort();
    // Blocks until the playback thread has ended (never while it could wait
    // for the calling thread: it never waits for anyone).
    void waitUntilStopped();

    bool isPlaying() const { return _isPlaying.load(); }
    bool isStopping() const { return _stopReq.load(); }
    // Rec armed, playing, and past the lead-in or count-in (any thread).
    bool isRecording() const;
    bool isRecordingReady() const { return _isrecording.load(); }
    bool isSyncSend() const { return _controls.sync; }

    // Positions (any thread reads them).
    int playingSentence() const { return _playingSentence.load(); }
    int playingBar() const { return _playingBar.load(); }
    int playingSamBar() const { return _playingSamBar.load(); }
    int playingBeat() const { return _playingBeat.load(); }
    int beforeBar() const { return _beforeBar.load(); }
    // Moves the start to a bar of a performance (not while playing).
    void setStartPosition(int performance, int bar);
    // The start in sixteenth notes from the start of the list.
    int midiBeatAtStartPoint() const;

    // ---- Clock and recording ----
    // The external clock started after a Start (the MIDI input's thread).
    void syncPlayStart() { _isSyncActive.store(true); }
    // The external clock stopped: Stop, as if pressed.
    void syncPlayStop();
    void recOnOff(bool on);
    void setLoop(bool on);
    void setSyncSend(bool on);
    // Closes an armed recording without converting it.
    void endRec();
    // The editor converts what was recorded.
    void recordingDidFinish();

    // Posts "NeedsScroll" and "beatChange" for the start position when the
    // editor shows its sentence.
    void visibleUpdateEditorView();

    const Controls& controls() const { return _controls; }

private:
    struct Run;
    struct Walk;
    struct Shape;
    using Tracks = std::vector<std::unique_ptr<KxTrackPlayback>>;

    // The playback thread's run, in its steps: the start (song position,
    // waiting for a followed clock, the first performance's program and
    // messages), each performance bar by bar, each sounding beat (gathered
    // under the model lock, sent after it), the wait for the next beat, and
    // the end (recording handed over, parts silenced).
    void play(const std::shared_ptr<const Run>& run);
    void startRun(Walk& walk);
    Shape readShape(Walk& walk);
    // The t0 of the beat after the last one played (0: from the clock).
    std::uint64_t playPerformance(Walk& walk, std::uint64_t t0);
    void playBeat(Walk& walk, const Shape& shape, int bar, int beat, std::uint64_t t0, bool performanceFirst);
    // Sends the metronome, then sleeps to a lead time before the next beat
    // or waits for the followed clock's beat; the next beat's t0.
    std::uint64_t waitForNextBeat(Walk& walk, Shape& shape, int beat, std::uint64_t t0);
    void endRun(Walk& walk);
    void joinThread();
    void controlsChanged();
    // Runs fn on the main thread while this player lives; with a run id, only
    // while that run is the latest.
    void handOff(std::uint64_t run, std::function<void(KxPlayer&)> fn);
    void handOffAlways(std::function<void(KxPlayer&)> fn);
    void reportPosition(std::uint64_t run, const KxPlaymarker& marker, bool scroll, int beforeBar, int barTicks);
    void postMarker(const char* name, const KxPlaymarker& marker);
    void endRecording(const Run& run);
    // Sleeps to a host time in slices, ending early when a stop is asked.
    void sleepWhilePlaying(vd::HostClock& clock, std::uint64_t until) const;
    // Silences every part the run played on, the last tracks' and, when it
    // clicked, the metronome's.
    void silence(const Tracks& lastTracks, std::vector<KxTrackPlayback::Part> parts, bool metronome);
    // The followed clock's tempo in beats of beatTicks, or fallback when the
    // input does not follow a clock or has not measured it yet.
    static int followedTempo(KxPlayerMidiInputProtocol* input, int beatTicks, int fallback);
    static int startPoint(const Performances& list, int index, int bar);
    // kNoDestinationMessage when the list has tracks to play and none of
    // them is on a listed destination, else empty.
    static std::string destinationWarning(const Performances& list);
    static Tracks takeTracks(KxSentenceProtocol& sentence);

    // Main thread.
    Controls _controls;
    Performances _performances;
    std::shared_ptr<KxPlayerDocumentProtocol> _document;
    KxPlayerEditorProtocol* _editor = nullptr;
    vd::ObserverToken _editorClose;
    KxPlayerWindowProtocol* _window = nullptr;
    bool _recEnabled = false;
    std::uint64_t _runCount = 0;
    std::thread _thread;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    KxModelLock _noDocumentLock;

    // Shared with the playback thread and the MIDI input.
    std::atomic<KxPlayerMidiInputProtocol*> _input{nullptr};
    std::atomic<std::uint64_t> _currentRun{0};
    std::atomic<bool> _isPlaying{false};
    std::atomic<bool> _stopReq{false};
    std::atomic<bool> _isSyncActive{false};
    std::atomic<bool> _isrecording{false};
    std::atomic<bool> _isPlayLoopTop{false};
    std::atomic<bool> _loop{false};
    std::atomic<int> _playingSentence{0};
    std::atomic<int> _playingBar{1};
    std::atomic<int> _playingSamBar{1};
    std::atomic<int> _playingBeat{0};
    std::atomic<int> _beforeBar{0};
};
