#pragma once
// The program's one receiver of MIDI. It listens to the source chosen in the
// preferences ("InputEndPointKey"; the virtual destination "VerdantoInput"
// is one of the choices) and, on the back-end's receive thread, cuts the
// packets into messages: remote keys of the sentence editor, MIDI clock and
// transport followed as a slave of an external master, song position, MIDI
// through to the track that listens to a channel, the held-note tables of
// step input and the recording buffers.
//
// The receive thread never touches the model or a window: remote keys, moves
// of the player and the stop of a slaved run go to the main thread through
// vd::MainThread::runOnMain in arrival order, and MIDI through sends from a
// snapshot of the tracks' parts made on the main thread. The three recording
// buffers are appended from the receive and playback threads and read and
// cleared on the main thread, all under one lock. Whatever arrives can do no
// more than the user's keys and the transport buttons could: any local
// program may send to "VerdantoInput".

#include <array>
#include <functional>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "midi/KxPlayerMidiInputProtocol.h"
#include "midi/KxRecBeatInfo.h"
#include "midi/KxRecMsgInfo.h"
#include "midi/KxRecNoteInfo.h"
#include "model/KxMIDIInputEditor.h"
#include "platform/MidiBackend.h"
#include "platform/NotificationCenter.h"

class KxMidiOutput;
class KxPlayer;
class KxSentenceProtocol;
class KxTrack;

// The player window, as the input needs it; called on the main thread.
struct KxMIDIInputPlayerView {
    // Moves the start position to ticks from the start of the list.
    std::function<void(long long ticks)> moveAtSongPosition;
    // Shows whether playback follows the input's clock.
    std::function<void(bool following)> syncState;
};

// The three buffers of one recording, copied out for conversion.
struct KxRecording {
    std::vector<KxRecNoteInfo> notes;
    std::vector<KxRecMsgInfo> messages;
    std::vector<KxRecBeatInfo> beats;
};

class KxMIDIInput : public KxPlayerMidiInputProtocol {
public:
    // The assembly of one SysEx stops here; a longer one is dropped.
    static constexpr std::size_t kMaxSysExLength = 64 * 1024;
    // Each recording buffer stops growing here.
    static constexpr std::size_t kMaxRecords = 1 << 20;
    static constexpr std::uint64_t kAnalyzeDelay = 100'000'000;       // 100 ms
    static constexpr std::uint64_t kStruckAgainWithin = 500'000'000;  // 500 ms

    // The program's instance, created on the first call on the main thread
    // against vd::MidiSystem::backend() and KxPlayer::sharedInstance().
    static KxMIDIInput& sharedInstance();
    // Disconnects and deletes the program's instance.
    static void endShared();

    // Publishes nothing itself: the back-end owns "VerdantoInput". Selects
    // the source of "InputEndPointKey" and builds the key table. Main thread.
    KxMIDIInput(vd::MidiBackend& backend, KxPlayer* player);
    ~KxMIDIInput() override;
    KxMIDIInput(const KxMIDIInput&) = delete;
    KxMIDIInput& operator=(const KxMIDIInput&) = delete;

    // ---- Settings (main thread) ----
    void setSyncEnabled(bool on);
    void setStepEnabled(bool on);
    void setOverdubbing(bool on) { _isOverdubbing.store(on); }
    bool isStepEnabled() const { return _isStepEnabled.load(); }
    // Follows the main window; null when no editor is main. Not owned.
    void setSentenceEditor(KxMIDIInputEditor* editor);
    KxMIDIInputEditor* sentenceEditor() const { return _sentenceEditor; }

    // ---- Endpoints ----
    std::optional<vd::MidiEndpoint> virtualInput() const;
    std::optional<vd::MidiEndpoint> inputEndpoint() const;
    // Stops receiving from the current source and starts with the new one.
    void setInputEndpoint(std::optional<vd::MidiEndpoint> endpoint);
    // The virtual destination for its id, else a present source with it.
    std::optional<vd::MidiEndpoint> endPointFromID(std::uint32_t uniqueId) const;
    // New source and key assignments from the preferences.
    void preferencesDidChange();
    void initKeyAssignJadgTable();
    // Rebuilds the through table from the editor's sentence (main thread).
    void midiThroughDidChange();

    // ---- Clock slave ----
    bool isSyncPlay() const override { return _isSyncPlay.load(); }
    int syncBpm() const override { return _nowBpm.load(); }
    bool isOverdubbing() const override { return _isOverdubbing.load(); }
    std::mutex& beatCountLock() override { return _beatCountLock; }
    bool isOnBeat() const override { return _isOnBeat; }
    void setOnBeat(bool onBeat) override { _isOnBeat = onBeat; }
    void setClocksPerBeat(int clocks) override;
    void startPlay();
    void stopPlay() override;
    void resetSync();
    // Moves a stopped player to a tick of its list (main thread): through
    // the player window when one is installed, so that its table and the
    // editor follow.
    void moveAtSongPosition(int ticks);
    void setPlayerView(KxMIDIInputPlayerView view);

    // ---- Step input and recording ----
    // Forgets every held note.
    void resetBuffer();
    bool recordingWillStart() override;
    bool initRecordingBuffer();
    void addRecordingBufferNote(int note, int chno, int velocity, std::uint64_t on, std::uint64_t off);
    void addRecordingBufferMsg(const std::uint8_t* bytes, std::size_t size, int chno, std::uint64_t time);
    void addRecordingBufferBar(int bar, int beat, std::uint64_t time) override;
    void recordingDidFinish() override;
    void setConvertingFlag(bool converting) override;
    // A copy of the three buffers.
    KxRecording recording() const;
    // Waits for a running analysis to end (tests, shutdown).
    void waitForAnalysis();

    // ---- Receive thread ----
    void receive(const vd::MidiPacketList& packets);
    // One whole message with the host time it arrived at.
    void handleMIDIMessage(const std::uint8_t* bytes, std::size_t size, std::uint64_t time);

private:
    struct ThroughEntry {
        std::shared_ptr<KxMidiOutput> manager;
        std::uint32_t destId = 0;
        int channel = 0;
    };
    using ThroughTable = std::array<ThroughEntry, 16>;
    using KeyTable = std::array<std::array<std::uint8_t, 2>, 5>;

    void connect();
    void disconnect();
    void resetParser();
    void feed(std::uint8_t byte, std::uint64_t time);
    bool handleStepInputControl(const std::uint8_t* bytes, std::size_t size);
    void handleRealTimeMessage(std::uint8_t status, std::uint64_t time);
    void measureClock(std::uint64_t time);
    void changeSongPosition(const std::uint8_t* bytes, std::size_t size);
    void passThrough(const std::uint8_t* bytes, std::size_t size);
    void closeSysEx(std::uint64_t time);
    void handleNoteOn(const std::uint8_t* bytes, std::size_t size, std::uint64_t time);
    void handleNoteOff(const std::uint8_t* bytes, std::size_t size, std::uint64_t time);
    void analyzeNotes();
    void remoteKey(KxRemoteKey key);
    bool isRecording() const;
    // Rec armed and the player running, count-in included: channel messages
    // and SysEx are kept from then (a pedal pressed during the count-in
    // lands on the first beat); nothing is kept while not armed.
    bool isKeepingMessages() const;
    // Runs fn on the main thread while this input lives.
    void onMain(std::function<void(KxMIDIInput&)> fn);
    static std::size_t noteIndex(int channel, int note) { return std::size_t(channel) * 128 + std::size_t(note); }

    vd::MidiBackend& _backend;
    std::atomic<KxPlayer*> _player;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    std::vector<vd::ObserverToken> _observers;

    // Main thread.
    KxMIDIInputEditor* _sentenceEditor = nullptr;
    KxMIDIInputPlayerView _playerView;
    std::optional<vd::MidiEndpoint> _inputEndpoint;

    // Modes.
    std::atomic<bool> _isSyncPlay{false};
    std::atomic<bool> _isOverdubbing{false};
    std::atomic<bool> _isStepEnabled{false};

    // Clock measurement (receive thread, but the index is reset from the main thread).
    std::array<std::uint64_t, 24> _clockReceiveTimeStamp{};
    std::array<int, 24> _clockReceiveBpm{};
    std::atomic<int> _crIndex{0};
    std::atomic<int> _nowBpm{0};

    // Slave transport.
    std::atomic<bool> _isStartreceived{false};
    std::atomic<bool> _isPlaying{false};
    std::atomic<int> _beatCounter{0};
    std::atomic<int> _clocksPerBeat{24};
    std::mutex _beatCountLock;
    bool _isOnBeat = false;

    // Tables built on the main thread, replaced whole under the lock.
    mutable std::mutex _tableLock;
    KeyTable _jadgTbl{};
    ThroughTable _midiThroughTrack{};

    // Message assembly (receive thread, under the lock so a new source can reset it).
    std::mutex _receiveLock;
    std::vector<std::uint8_t> _message;
    std::size_t _expected = 0;
    std::uint8_t _runningStatus = 0;
    std::vector<std::uint8_t> _sysMsgBuffer;
    bool _sysExOpen = false;
    bool _sysExOverflow = false;

    // Held notes: written by the receive thread, read by the analysis and
    // playback threads.
    std::array<std::atomic<std::uint64_t>, 16 * 128> _onNoteTimeStamp{};
    std::array<std::atomic<int>, 16 * 128> _onNoteVelocity{};
    std::array<std::atomic<std::uint64_t>, 128> _lastOnTimeStamp{};

    // Analysis.
    std::mutex _analyzeLock;
    bool _isAnalyzing = false;
    std::mutex _threadLock;  // guards the thread object only
    std::thread _analyzeThread;

    // Recording buffers.
    mutable std::mutex _bufferLock;
    std::vector<KxRecNoteInfo> _notesBuffer;
    std::vector<KxRecMsgInfo> _messageBuffer;
    std::vector<KxRecBeatInfo> _beatsBuffer;
    bool _bufferFullLogged = false;
    std::mutex _convertLock;
    bool _isConverting = false;
};
