/*
 * Assembles raw MIDI bytes from one source into messages and directs them to the remote keys, the
 * clock slave, the through output, the recording buffers and the chord analysis. Bytes pass from
 * receive through feed to handleMIDIMessage under _receiveLock, and the last of these picks the
 * path. That path sees the editor's tracks and the key assignments only through two tables,
 * swapped whole under _tableLock, while calls on the editor and the view go to the main thread
 * through onMain. For a recording, recordingWillStart comes first and recordingDidFinish before
 * recording(), or held notes are missing from it.
 */
#include "midi/KxMIDIInput.h"

#include <algorithm>
#include <utility>
#include <cstdio>

#include "midi/KxPlayer.h"
#include "midi/MidiInputNotifications.h"
#include "model/KxMidiOutput.h"
#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "theory/KxNotesForAnalyze.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

namespace {

constexpr const char* kInputEndPointKey = "InputEndPointKey";
// Status and value preferences of the remote keys, in table order.
constexpr std::array<std::array<const char*, 2>, 5> kKeyAssignPreferences{{
    {"RightArrowAssignStatusKey", "RightArrowAssignValueKey"},
    {"LeftArrowAssignStatusKey", "LeftArrowAssignValueKey"},
    {"ReturnAssignStatusKey", "ReturnAssignValueKey"},
    {"CkeyAssignStatusKey", "CkeyAssignValueKey"},
    {"DeleteAssignStatusKey", "DeleteAssignValueKey"},
}};

void logLine(const char* message) { std::fprintf(stderr, "KxMIDIInput: %s\n", message); }

// The length of a message from its status byte (0 for SysEx and real time,
// which are assembled apart).
std::size_t messageLength(std::uint8_t status) {
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two.
    if (status >= 0x80 && status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    switch (status) {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF4:
        case 0xF5:
        case 0xF6: return 1;
        default: return 0;
    }
}

}  // namespace

namespace {
// Made on first use; the program ends it first of the MIDI engine, never a
// static destructor (its back-end and player are gone by then).
KxMIDIInput* gShared = nullptr;
}  // namespace

KxMIDIInput& KxMIDIInput::sharedInstance() {
    if (!gShared) gShared = new KxMIDIInput(vd::MidiSystem::backend(), &KxPlayer::sharedInstance());
    return *gShared;
}

// The pointer is cleared before the destructor runs, so gShared never refers to an input that is
// being destroyed.
void KxMIDIInput::endShared() { delete std::exchange(gShared, nullptr); }

// Endpoint, key table and observers are set up first and the source is connected last, so the
// first packet finds everything in place. The player may be null.
KxMIDIInput::KxMIDIInput(vd::MidiBackend& backend, KxPlayer* player) : _backend(backend), _player(player) {
    _inputEndpoint = endPointFromID(std::uint32_t(vd::UserDefaults::standard().integerForKey(kInputEndPointKey)));
    initKeyAssignJadgTable();
    auto& center = vd::NotificationCenter::defaultCenter();
    // The callbacks capture this, so their registrations are kept in _observers for the destructor
    // to clear.
    auto observe = [&](const char* name, std::function<void(KxMIDIInput&)> fn) {
        _observers.emplace_back(center, center.addObserver(name, nullptr, [this, fn](const vd::Notification&) {
                                    fn(*this);
                                }));
    };
    observe(kMidiInputPreferencesDidChange, [](KxMIDIInput& in) { in.preferencesDidChange(); });
    // The input serves the editor the user works in and lets go of it before
    // it closes.
    auto& session = KxEditorSession::shared();
    for (const char* name : {kSentenceEditorDidOpenNotification, kSentenceEditorDidBecomeMainNotification})
        _observers.push_back(session.observe(name, [this](KxOpenEditor& editor, KxDocumentProtocol&) {
            setSentenceEditor(&editor);
        }));
    // A close that names no editor leaves none held.
    _observers.emplace_back(center, center.addObserver(kSentenceEditorWillCloseNotification, nullptr,
                                                       [this](const vd::Notification& n) {
                                                           KxOpenEditor* editor = KxEditorSession::editorIn(n);
                                                           if (!editor || _sentenceEditor == static_cast<KxMIDIInputEditor*>(editor))
                                                               setSentenceEditor(nullptr);
                                                       }));
    // A track's recording channel, the first responder or the track list
    // changed: the through table must not keep a track that is gone.
    for (const char* name : {kMidiThroughDidChangeNotification, kChangeFirstResponderNotification,
                             kSentenceDidChangeForEditorNotification, kSentenceDidChangeForControllerNotification})
        observe(name, [](KxMIDIInput& in) { in.midiThroughDidChange(); });
    if (player) player->setMidiInput(this);
    connect();
}

// The order matters. Observers go first, as a preference change would connect again; then the
// source, so that no packet starts another analysis; then the analysis thread is joined, since
// destroying a joinable std::thread ends the program. The player drops its pointer last. Work
// still queued for the main thread is stopped by _alive instead, as onMain shows.
KxMIDIInput::~KxMIDIInput() {
    _observers.clear();
    disconnect();
    waitForAnalysis();
    if (KxPlayer* player = _player.load()) player->setMidiInput(nullptr);
}

// ---- Settings ----

void KxMIDIInput::setSyncEnabled(bool on) {
    _isSyncPlay.store(on);
    resetSync();
}

// Step input sends every channel to the active track, so the through table has to be rebuilt with
// the mode.
void KxMIDIInput::setStepEnabled(bool on) {
    _isStepEnabled.store(on);
    midiThroughDidChange();
}

// The editor is not owned. Null is allowed and empties the through table; the observer of closing
// editors uses it so that no pointer to a closed editor stays behind.
void KxMIDIInput::setSentenceEditor(KxMIDIInputEditor* editor) {
    _sentenceEditor = editor;
    midiThroughDidChange();
}

// ---- Endpoints ----

std::optional<vd::MidiEndpoint> KxMIDIInput::virtualInput() const {
    const vd::MidiEndpoint v = _backend.virtualDestination();
    if (v.uniqueId == 0) return std::nullopt;
    return v;
}

std::optional<vd::MidiEndpoint> KxMIDIInput::inputEndpoint() const { return _inputEndpoint; }

// An id of 0, or one that is not listed at present, gives no endpoint, and connect then does
// nothing. The virtual destination is not looked for among the sources but compared first.
std::optional<vd::MidiEndpoint> KxMIDIInput::endPointFromID(std::uint32_t uniqueId) const {
    if (uniqueId == 0) return std::nullopt;
    if (auto v = virtualInput(); v && v->uniqueId == uniqueId) return v;
    for (const auto& source : _backend.sources())
        if (source.uniqueId == uniqueId) return source;
    return std::nullopt;
}

void KxMIDIInput::setInputEndpoint(std::optional<vd::MidiEndpoint> endpoint) {
    // Must come before the assignment, because disconnect finds the old source through
    // _inputEndpoint.
    disconnect();
    _inputEndpoint = std::move(endpoint);
    connect();
}

// Reconnects even if the endpoint is the same, so a message half received at that moment is
// dropped.
void KxMIDIInput::preferencesDidChange() {
    setInputEndpoint(endPointFromID(std::uint32_t(vd::UserDefaults::standard().integerForKey(kInputEndPointKey))));
    initKeyAssignJadgTable();
}

void KxMIDIInput::connect() {
    if (!_inputEndpoint) return;
    {
        // Running status or an open SysEx left by the old source must not join the first bytes of
        // the new one. The lock ends with this block, before connectSource, because receive takes
        // it too.
        std::lock_guard lock(_receiveLock);
        resetParser();
    }
    // Disconnected before this input goes away.
    _backend.connectSource(_inputEndpoint->uniqueId,
                           [this](std::uint32_t, const vd::MidiPacketList& packets) { receive(packets); });
}

void KxMIDIInput::disconnect() {
    if (_inputEndpoint) _backend.disconnectSource(_inputEndpoint->uniqueId);
}

// Turns each preference pair into the status and value that handleStepInputControl compares.
// Preferences 1, 2 and 3 become 0xF0 with 10, 11 and 12, the low halves of Start (0xFA), Continue
// (0xFB) and Stop (0xFC); 4 is a note, 5 pitch bend and 6 a controller. Any other number leaves
// status 0, which no message has, so that key is unassigned.
void KxMIDIInput::initKeyAssignJadgTable() {
    auto& defaults = vd::UserDefaults::standard();
    KeyTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto status = defaults.integerForKey(kKeyAssignPreferences[i][0]);
        const auto value = std::uint8_t(defaults.integerForKey(kKeyAssignPreferences[i][1]) & 0x7F);
        switch (status) {
            case 1:
            case 2:
            case 3: table[i] = {0xF0, std::uint8_t(9 + status)}; break;
            case 4: table[i] = {0x90, value}; break;
            case 5: table[i] = {0xE0, value}; break;
            case 6: table[i] = {0xB0, value}; break;
            default: table[i] = {0, value}; break;
        }
    }
    std::lock_guard lock(_tableLock);
    _jadgTbl = table;
}

// Rebuilds the whole table from the editor's present state; with no editor it is left empty and
// nothing passes through. It reads the editor and its tracks, which is why recordingWillStart
// sends it to the main thread. The new table is built without the lock, which is held only for the
// swap.
void KxMIDIInput::midiThroughDidChange() {
    ThroughTable table{};
    auto entry = [](const std::shared_ptr<KxTrack>& track) {
        ThroughEntry e;
        if (!track) return e;
        e.manager = track->midiOutput();
        e.destId = std::uint32_t(track->destId());
        e.channel = track->channel() & 0x0F;
        return e;
    };
    if (_sentenceEditor) {
        if (_isStepEnabled.load()) {
            table.fill(entry(_sentenceEditor->activeTrack()));
        } else if (KxSentenceProtocol* sentence = _sentenceEditor->selectedSentence()) {
            for (int ch = 0; ch < 16; ++ch) {
                for (const auto& track : sentence->instruments()) {
                    if (!track || !track->isRecordingEnabled()) continue;
                    const int rc = track->channelForRecording();
                    // Recording channels count from 1 and the table from 0: a track set to 3 fills
                    // entry 2. The value 99 matches every channel. The first matching track in the
                    // list takes the channel, so later ones get nothing from it.
                    if (rc == ch + 1 || rc == 99) {
                        table[std::size_t(ch)] = entry(track);
                        break;
                    }
                }
            }
        }
    }
    std::lock_guard lock(_tableLock);
    _midiThroughTrack = std::move(table);
}

// ---- Receiving ----

void KxMIDIInput::resetParser() {
    _message.clear();
    _expected = 0;
    _runningStatus = 0;
    _sysMsgBuffer.clear();
    _sysExOpen = false;
    _sysExOverflow = false;
}

void KxMIDIInput::receive(const vd::MidiPacketList& packets) {
    // Held for the whole list, so a connect from another thread waits until these packets are
    // handled before it resets the parser.
    std::lock_guard lock(_receiveLock);
    for (const auto& packet : packets.packets()) {
        // The packet's own stamp when the back-end gives one: a clock measured
        // from when it was handled would carry the scheduling jitter.
        const std::uint64_t time = packet.timeStamp ? packet.timeStamp : vd::HostClock::current().now();
        for (std::uint8_t byte : packet.data) feed(byte, time);
    }
}

// Adds one byte to the message being assembled and hands the message on once it has _expected
// bytes. The kinds are tested from the most to the least urgent: real time, SysEx start and end,
// any other status, then data. What is unfinished stays in the members, so a message may be spread
// over several packets.
void KxMIDIInput::feed(std::uint8_t byte, std::uint64_t time) {
    // Real time may fall anywhere, even inside a message: handled at once,
    // leaving the message it interrupts whole.
    if (byte >= 0xF8) {
        handleMIDIMessage(&byte, 1, time);
        return;
    }
    if (byte == 0xF0) {
        // A new start ends a SysEx that is still open, which is then handed on without an F7.
        // Running status does not outlast a SysEx in the MIDI standard, so it is cleared as well.
        if (_sysExOpen) closeSysEx(time);
        _message.clear();
        _runningStatus = 0;
        _sysExOpen = true;
        _sysExOverflow = false;
        _sysMsgBuffer.assign(1, 0xF0);
        return;
    }
    // An F7 with no SysEx open is ignored. It is added without regard to the limit, so a whole
    // message can reach kMaxSysExLength + 1 bytes.
    if (byte == 0xF7) {
        if (_sysExOpen) {
            _sysMsgBuffer.push_back(0xF7);
            closeSysEx(time);
        }
        return;
    }
    if (byte & 0x80) {
        // Any other status ends an open SysEx, which then has no F7.
        if (_sysExOpen) closeSysEx(time);
        _message.assign(1, byte);
        _expected = messageLength(byte);
        // Only channel messages may be repeated without their status. After F1 to F6 nothing is
        // remembered, so stray data bytes are not taken for notes.
        _runningStatus = byte < 0xF0 ? byte : 0;
    } else if (_sysExOpen) {
        // Beyond the limit the bytes are swallowed up to the end of the SysEx, and the flag makes
        // closeSysEx drop all of it, so a truncated one is never handed on.
        if (_sysMsgBuffer.size() < kMaxSysExLength) {
            _sysMsgBuffer.push_back(byte);
        } else if (!_sysExOverflow) {
            _sysExOverflow = true;
            logLine("SysEx longer than the assembly limit; dropped");
        }
        return;
    } else {
        // Running status: 90 3C 64 3E 64 gives two note-ons. The first leaves _message empty, so
        // 3E begins a new one with the remembered 90.
        if (_message.empty()) {
            if (!_runningStatus) return;  // a data byte without a status to belong to
            _message.assign(1, _runningStatus);
            _expected = messageLength(_runningStatus);
        }
        _message.push_back(byte);
    }
    // A status byte comes through here too, so a message of one byte such as F6 is complete at
    // once. Clearing _message leaves the running status in force.
    if (_message.size() >= _expected) {
        handleMIDIMessage(_message.data(), _message.size(), time);
        _message.clear();
    }
}

// The handler reads straight from _sysMsgBuffer, so the buffer is cleared only after the call.
void KxMIDIInput::closeSysEx(std::uint64_t time) {
    const bool whole = !_sysExOverflow;
    _sysExOpen = false;
    _sysExOverflow = false;
    if (whole) handleMIDIMessage(_sysMsgBuffer.data(), _sysMsgBuffer.size(), time);
    _sysMsgBuffer.clear();
}

// A message that matches a remote key is used up there: it is not passed through, recorded or seen
// by the clock slave. A Start assigned to a key therefore does not start synchronised play.
void KxMIDIInput::handleMIDIMessage(const std::uint8_t* bytes, std::size_t size, std::uint64_t time) {
    if (!bytes || size == 0) return;
    if (handleStepInputControl(bytes, size)) return;
    const std::uint8_t b0 = bytes[0];
    if (b0 >= 0xF8) {
        handleRealTimeMessage(b0, time);
        return;
    }
    if (b0 == 0xF2) {
        changeSongPosition(bytes, size);
        return;
    }
    if (b0 == 0xF0) {
        // A whole SysEx: recorded on the lowest through channel that sends
        // somewhere, as the instrument it would have reached.
        int channel = 0;
        {
            std::lock_guard lock(_tableLock);
            for (int ch = 0; ch < 16; ++ch)
                if (_midiThroughTrack[std::size_t(ch)].manager && _midiThroughTrack[std::size_t(ch)].destId != 0) {
                    channel = ch;
                    break;
                }
        }
        // A SysEx is recorded but not sent through. If no channel sends anywhere, it is filed
        // under channel 0.
        if (isKeepingMessages()) addRecordingBufferMsg(bytes, size, channel, time);
        return;
    }
    // Lets only complete channel messages pass, so bytes[2] exists wherever a note is handled
    // below.
    if (b0 < 0x80 || b0 >= 0xF0 || size < messageLength(b0)) return;
    passThrough(bytes, size);
    const std::uint8_t status = b0 & 0xF0;
    // A note-on with velocity 0 means a release in MIDI, so 90 3C 00 goes to handleNoteOff.
    if (status == 0x90 && bytes[2] > 0) {
        handleNoteOn(bytes, size, time);
    } else if (status == 0x80 || status == 0x90) {
        handleNoteOff(bytes, size, time);
    } else if (isKeepingMessages()) {
        // Kept only while armed and running, so the buffer cannot fill while idle.
        addRecordingBufferMsg(bytes, size, b0 & 0x0F, time);
    }
}

// Answers true if the message was a remote key. The first switch admits presses only, a note-on
// with a velocity above 0 or a controller at 127, so that letting go is not taken for a second
// press. Pitch bend counts once either data byte reaches 127.
bool KxMIDIInput::handleStepInputControl(const std::uint8_t* bytes, std::size_t size) {
    const std::uint8_t b0 = bytes[0];
    const std::uint8_t status = b0 & 0xF0;
    const std::uint8_t d1 = size > 1 ? bytes[1] : 0;
    const std::uint8_t d2 = size > 2 ? bytes[2] : 0;
    bool candidate = false;
    switch (status) {
        case 0xF0: candidate = b0 == 0xFA || b0 == 0xFB || b0 == 0xFC; break;
        case 0x90: candidate = size >= 3 && d2 > 0; break;
        case 0xB0: candidate = size >= 3 && d2 == 127; break;
        case 0xE0: candidate = size >= 3 && (d1 == 127 || d2 == 127); break;
        case 0xA0: candidate = size >= 3; break;
        case 0xC0:
        case 0xD0: candidate = size >= 2; break;
        default: break;
    }
    if (!candidate) return false;
    KeyTable table;
    {
        std::lock_guard lock(_tableLock);
        table = _jadgTbl;
    }
    // The first matching row wins, and its index is the KxRemoteKey, so kKeyAssignPreferences must
    // keep the order of that enum. Start (0xFA) matches a row of 0xF0 and 10; a pitch bend row has
    // no value to compare and matches on status alone.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i][0] != status) continue;
        bool match = true;
        if (status == 0xF0) match = table[i][1] == (b0 & 0x0F);
        else if (status == 0x90 || status == 0xB0) match = table[i][1] == d1;
        if (!match) continue;
        const auto key = KxRemoteKey(i);
        onMain([key](KxMIDIInput& in) { in.remoteKey(key); });
        return true;
    }
    return false;
}

// Return goes out as a notification and needs no editor; other keys are dropped when no editor is
// held.
void KxMIDIInput::remoteKey(KxRemoteKey key) {
    if (key == KxRemoteKey::returnKey) {
        vd::NotificationCenter::defaultCenter().post(kDecideMIDIInputNotification);
        return;
    }
    if (_sentenceEditor) _sentenceEditor->performRemoteKey(key);
}

// Sends the message to the track of its incoming channel, with that track's own channel put in. If
// entry 0 has channel 5, 90 3C 64 leaves as 95 3C 64. The entry is copied under the lock and the
// sending done without it, so a slow output does not hold up a rebuild of the table.
void KxMIDIInput::passThrough(const std::uint8_t* bytes, std::size_t size) {
    ThroughEntry entry;
    {
        std::lock_guard lock(_tableLock);
        entry = _midiThroughTrack[bytes[0] & 0x0F];
    }
    if (!entry.manager) return;
    std::array<std::uint8_t, 3> out{};
    const std::size_t n = std::min(size, out.size());
    std::copy_n(bytes, n, out.begin());
    out[0] = std::uint8_t((bytes[0] & 0xF0) | (entry.channel & 0x0F));
    entry.manager->midiMessegeSend(out.data(), n, entry.destId);
}

// ---- Clock slave ----

void KxMIDIInput::handleRealTimeMessage(std::uint8_t status, std::uint64_t time) {
    if (!_isSyncPlay.load()) return;
    switch (status) {
        case 0xF8: {
            measureClock(time);
            // The exchange clears the arming as it reads it, so one Start begins play once. The
            // clock that begins play is also the first one counted towards the beat.
            if (_isStartreceived.exchange(false)) {
                _isPlaying.store(true);
                if (KxPlayer* player = _player.load()) player->syncPlayStart();
            }
            if (_isPlaying.load()) {
                // fetch_add returns the old count, hence the + 1: with 24 clocks to a beat, the
                // 24th raises the flag and the count starts again from 0.
                if (_beatCounter.fetch_add(1) + 1 >= _clocksPerBeat.load()) {
                    _beatCounter.store(0);
                    std::lock_guard lock(_beatCountLock);
                    _isOnBeat = true;
                }
            }
            break;
        }
        case 0xFA:
            // Moved first, then armed, as one step, so the next clock starts
            // from the beginning.
            onMain([](KxMIDIInput& in) {
                in.moveAtSongPosition(0);
                in.startPlay();
            });
            break;
        // Continue arms without moving, so play begins at the position already set.
        case 0xFB: startPlay(); break;
        case 0xFC: stopPlay(); break;
        default: break;
    }
}

// Works out the tempo from the gaps between clocks, 24 to a quarter note. A gap of 20,833,333 ns
// times 24 is 499 whole milliseconds, and 60000 / 499 rounds to 120. Once a round of 24 stamps is
// full, the average goes to _nowBpm and the next round begins at slot 0; a round without a usable
// gap leaves the old tempo.
void KxMIDIInput::measureClock(std::uint64_t time) {
    const int index = std::clamp(_crIndex.load(), 0, 23);
    _clockReceiveTimeStamp[std::size_t(index)] = time;
    if (index > 0) {
        const std::uint64_t previous = _clockReceiveTimeStamp[std::size_t(index - 1)];
        const std::uint64_t ms = time > previous ? vd::HostClock::hostTimeToNanos(time - previous) * 24 / 1'000'000 : 0;
        // Clocks stamped together (or under a millisecond a quarter) carry
        // no tempo; their slot is left out of the average.
        _clockReceiveBpm[std::size_t(index)] = ms > 0 ? int(60000.0 / double(ms) + 0.5) : 0;
    }
    if (index + 1 >= 24) {
        _crIndex.store(0);
        long sum = 0;
        int count = 0;
        // Slot 0 only provides the time that slot 1 is measured from, so a round gives at most 23
        // values.
        for (std::size_t i = 1; i < 24; ++i)
            if (_clockReceiveBpm[i] > 0) {
                sum += _clockReceiveBpm[i];
                ++count;
            }
        if (count > 0) _nowBpm.store(int(sum / count));
    } else {
        _crIndex.store(index + 1);
    }
}

// The position arrives as two 7-bit bytes, low one first: F2 10 01 is 1 * 128 + 16 = 144
// sixteenths. It is ignored during play, and that is tested again on the main thread because play
// may have begun in between.
void KxMIDIInput::changeSongPosition(const std::uint8_t* bytes, std::size_t size) {
    if (size < 3 || _isPlaying.load()) return;
    const int sixteenths = bytes[2] * 128 + bytes[1];
    onMain([sixteenths](KxMIDIInput& in) {
        if (!in._isPlaying.load()) in.moveAtSongPosition(sixteenths * KxPlayer::kSixteenthTicks);
    });
}

// 24 clocks make a quarter-note beat and 12 an eighth; values outside 1 to 384 are clamped.
void KxMIDIInput::setClocksPerBeat(int clocks) { _clocksPerBeat.store(std::clamp(clocks, 1, 24 * 16)); }

// Only arms: the next clock received is what starts the player. Does nothing while already
// playing.
void KxMIDIInput::startPlay() {
    if (_isPlaying.load()) return;
    _isStartreceived.store(true);
}

// The slave's own state is cleared at once on the calling thread, while the player is stopped
// later on the main thread.
void KxMIDIInput::stopPlay() {
    _isPlaying.store(false);
    _beatCounter.store(0);
    {
        std::lock_guard lock(_beatCountLock);
        _isOnBeat = false;
    }
    onMain([](KxMIDIInput& in) {
        if (KxPlayer* player = in._player.load()) player->syncPlayStop();
    });
}

// Disarms before stopping, and starts the tempo measurement again at slot 0 so that no gap spans
// the reset.
void KxMIDIInput::resetSync() {
    _crIndex.store(0);
    _isStartreceived.store(false);
    stopPlay();
    if (_playerView.syncState) _playerView.syncState(_isSyncPlay.load());
}

void KxMIDIInput::setPlayerView(KxMIDIInputPlayerView view) {
    _playerView = std::move(view);
    // Reported at once, so a view attached later starts with the right state.
    if (_playerView.syncState) _playerView.syncState(_isSyncPlay.load());
}

// Hands the position to the view if it takes one; otherwise finds the sentence and bar in the
// player's list. With 4 beats of 480 ticks a bar has 1920, so tick 4000 lies past a sentence of 2
// bars (3840) and the 160 left over fall in bar 1 of the next. Bars count from 1, and a position
// inside a bar goes to its start. One beyond the last sentence changes nothing.
void KxMIDIInput::moveAtSongPosition(int ticks) {
    if (_playerView.moveAtSongPosition) {
        if (ticks >= 0) _playerView.moveAtSongPosition(ticks);
        return;
    }
    KxPlayer* player = _player.load();
    if (!player || player->isPlaying() || ticks < 0) return;
    const auto& list = player->playPerformances();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        const int barTicks = std::max(1, list[i]->numeratorOfTimeSig()) * list[i]->beatDuration();
        const long long sentenceTicks = (long long)std::max(0, list[i]->noOfBars()) * barTicks;
        if (ticks < sentenceTicks) {
            player->setStartPosition(int(i), 1 + ticks / barTicks);
            return;
        }
        // ticks is at least sentenceTicks here, so the narrowing loses nothing and ticks stays at
        // 0 or above.
        ticks -= int(sentenceTicks);
    }
}

// ---- Held notes and step input ----

bool KxMIDIInput::isRecording() const {
    KxPlayer* player = _player.load();
    return player && player->isRecording();
}

bool KxMIDIInput::isKeepingMessages() const {
    KxPlayer* player = _player.load();
    return player && player->isRecordingReady() && player->isPlaying();
}

void KxMIDIInput::handleNoteOn(const std::uint8_t* bytes, std::size_t size, std::uint64_t time) {
    if (size < 3) return;
    // Step input files all channels under 0, the only one analyzeNotes reads.
    const int channel = _isStepEnabled.load() ? 0 : bytes[0] & 0x0F;
    const int note = bytes[1];
    const int velocity = bytes[2];
    if (note >= 128 || velocity >= 128) return;
    // The velocity goes in before the time stamp, because a stamp other than 0 is what marks the
    // note as held.
    _onNoteVelocity[noteIndex(channel, note)].store(velocity);
    _onNoteTimeStamp[noteIndex(channel, note)].store(time);
    if (!_isStepEnabled.load()) return;
    {
        std::lock_guard lock(_analyzeLock);
        // One analysis runs at a time; while it is still in its delay, it will read this note
        // together with the rest of the chord.
        if (_isAnalyzing) return;
        _isAnalyzing = true;
    }
    std::lock_guard lock(_threadLock);
    if (_analyzeThread.joinable()) _analyzeThread.join();  // it has finished: the flag was clear
    _analyzeThread = std::thread([this] { analyzeNotes(); });
}

void KxMIDIInput::handleNoteOff(const std::uint8_t* bytes, std::size_t size, std::uint64_t time) {
    if (size < 3) return;
    const int channel = _isStepEnabled.load() ? 0 : bytes[0] & 0x0F;
    const int note = bytes[1];
    if (note >= 128) return;
    const std::size_t at = noteIndex(channel, note);
    const std::uint64_t on = _onNoteTimeStamp[at].load();
    // A note is recorded on release, when both its times are known. Those never released are added
    // by recordingDidFinish.
    if (isRecording()) addRecordingBufferNote(note, channel, _onNoteVelocity[at].load(), on, time);
    // Kept after the release so that analyzeNotes can tell a key struck again shortly afterwards.
    _lastOnTimeStamp[std::size_t(note)].store(on);
    _onNoteTimeStamp[at].store(0);
    _onNoteVelocity[at].store(0);
}

// Runs on its own thread, started by handleNoteOn. After the delay it collects the held notes from
// the lowest up, stops at kCapacity and posts them on the main thread.
void KxMIDIInput::analyzeNotes() {
    // Long enough for the notes of a chord struck together to be held.
    vd::HostClock::current().sleepFor(kAnalyzeDelay);
    auto notes = std::make_shared<KxNotesForAnalyze>();
    int count = 0;
    for (int note = 0; note < 128 && count < KxNotesForAnalyze::kCapacity; ++note) {
        const std::uint64_t on = _onNoteTimeStamp[noteIndex(0, note)].load();
        if (on == 0) continue;
        const std::uint64_t last = _lastOnTimeStamp[std::size_t(note)].load();
        // The test of on >= last keeps the unsigned difference from wrapping round to a huge
        // value.
        const bool again = last != 0 && on >= last && vd::HostClock::hostTimeToNanos(on - last) < kStruckAgainWithin;
        notes->setNotesInf(std::uint8_t(note), _onNoteVelocity[noteIndex(0, note)].load(), 960, again, count++);
    }
    // The main thread owns the delivery; the notes live as long as it needs
    // them, so this thread never waits for the main thread.
    vd::MainThread::runOnMain([notes] {
        vd::NotificationCenter::defaultCenter().post(kCommingNotesForAnalyzeNotification,
                                                     static_cast<const KxNotesForAnalyze*>(notes.get()));
    });
    // Cleared as the last step, so the join in handleNoteOn has next to nothing left to wait for.
    std::lock_guard lock(_analyzeLock);
    _isAnalyzing = false;
}

// Takes _threadLock because handleNoteOn may be replacing the thread.
void KxMIDIInput::waitForAnalysis() {
    std::lock_guard lock(_threadLock);
    if (_analyzeThread.joinable()) _analyzeThread.join();
}

// A stamp of 0 means not held, so this forgets the held notes and the earlier strikes. The
// recording buffers are left alone.
void KxMIDIInput::resetBuffer() {
    for (auto& t : _onNoteTimeStamp) t.store(0);
    for (auto& v : _onNoteVelocity) v.store(0);
    for (auto& t : _lastOnTimeStamp) t.store(0);
}

// ---- Recording buffers ----

bool KxMIDIInput::recordingWillStart() {
    const bool cleared = initRecordingBuffer();
    _isStepEnabled.store(false);
    std::weak_ptr<int> alive = _alive;
    vd::MainThread::runOnMainOrNow([this, alive] {
        if (alive.lock()) midiThroughDidChange();
    });
    return cleared;
}

bool KxMIDIInput::initRecordingBuffer() {
    // Held while the buffers are cleared, so no conversion can be flagged as begun halfway
    // through. _convertLock is taken before _bufferLock; keep that order wherever both are needed.
    std::lock_guard lock(_convertLock);
    if (_isConverting) return false;
    std::lock_guard buffers(_bufferLock);
    _notesBuffer.clear();
    _messageBuffer.clear();
    _beatsBuffer.clear();
    _bufferFullLogged = false;
    return true;
}

void KxMIDIInput::setConvertingFlag(bool converting) {
    std::lock_guard lock(_convertLock);
    _isConverting = converting;
}

namespace {

// The caller holds _bufferLock. The three buffers share one flag, so only the first to fill up is
// logged, until initRecordingBuffer resets it.
template <typename Buffer, typename... Args>
void appendRecord(Buffer& buffer, bool& fullLogged, Args&&... args) {
    if (buffer.size() >= KxMIDIInput::kMaxRecords) {
        if (!fullLogged) logLine("recording buffer full; further events are not recorded");
        fullLogged = true;
        return;
    }
    buffer.emplace_back(std::forward<Args>(args)...);
}

}  // namespace

void KxMIDIInput::addRecordingBufferNote(int note, int chno, int velocity, std::uint64_t on, std::uint64_t off) {
    std::lock_guard lock(_bufferLock);
    appendRecord(_notesBuffer, _bufferFullLogged, std::uint8_t(note & 0x7F), std::uint8_t(chno & 0x0F),
                 std::uint8_t(velocity & 0x7F), on, off);
}

void KxMIDIInput::addRecordingBufferMsg(const std::uint8_t* bytes, std::size_t size, int chno, std::uint64_t time) {
    std::lock_guard lock(_bufferLock);
    appendRecord(_messageBuffer, _bufferFullLogged, bytes, size, std::uint8_t(chno & 0x0F), time);
}

void KxMIDIInput::addRecordingBufferBar(int bar, int beat, std::uint64_t time) {
    std::lock_guard lock(_bufferLock);
    appendRecord(_beatsBuffer, _bufferFullLogged, bar, beat, time);
}

// Ends the notes still held at the time of the last beat, so they are not lost. With no beat
// recorded there is no end time, and nothing is added. The held state itself is not changed.
void KxMIDIInput::recordingDidFinish() {
    std::lock_guard lock(_bufferLock);
    if (_beatsBuffer.empty()) return;
    const std::uint64_t end = _beatsBuffer.back().timeStamp();
    for (int note = 0; note < 128; ++note)
        for (int ch = 0; ch < 16; ++ch) {
            const std::uint64_t on = _onNoteTimeStamp[noteIndex(ch, note)].load();
            if (on == 0) continue;
            appendRecord(_notesBuffer, _bufferFullLogged, std::uint8_t(note), std::uint8_t(ch),
                         std::uint8_t(_onNoteVelocity[noteIndex(ch, note)].load() & 0x7F), on, end);
        }
}

// Copies all three buffers under one lock, so they belong to the same moment and later events do
// not alter the result.
KxRecording KxMIDIInput::recording() const {
    std::lock_guard lock(_bufferLock);
    return KxRecording{_notesBuffer, _messageBuffer, _beatsBuffer};
}

// The call may run after this input is gone, so _alive is captured weakly and fn is dropped once
// it has expired. The test holds only if the input is also destroyed on the main thread, as
// otherwise it could go while fn runs.
void KxMIDIInput::onMain(std::function<void(KxMIDIInput&)> fn) {
    std::weak_ptr<int> alive = _alive;
    vd::MainThread::runOnMain([this, alive, fn = std::move(fn)] {
        if (alive.lock()) fn(*this);
    });
}
