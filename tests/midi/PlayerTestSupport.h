#pragma once
// What the player reaches around itself, faked: a document with its model
// lock and MIDI set-up, the sentence editor, the MIDI input and the window;
// a clock that can hold the playback thread at a chosen time; and builders
// of sentences with tracks and containers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MidiTestSupport.h"
#include "midi/KxPlayer.h"
#include "model/KxPlayerDocumentProtocol.h"
#include "model/KxPlayerEditorProtocol.h"
#include "midi/KxPlayerMidiInputProtocol.h"
#include "midi/KxPlayerWindowProtocol.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"

namespace playertest {

class FakeDocument : public KxDocumentProtocol, public KxPlayerDocumentProtocol {
public:
    FakeDocument() { holder.store(std::make_shared<KxMidiInfo>()); }
    vd::UndoManager* undoManager() const override { return &undo; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return holder.load(); }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    KxModelLock& modelLock() const override { return song_.modelLock(); }
    KxSong* song() const override { return &song_; }
    std::string displayName() const override { return "Song"; }
    std::shared_ptr<KxMidiInfo> info() const { return holder.load(); }

    mutable vd::UndoManager undo;
    // The lock and the command scope: edits in these tests run as commands.
    mutable KxSong song_{this, &undo};
    KxMidiInfoHolder holder;
};

class FakeEditor : public KxPlayerEditorProtocol {
public:
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    vd::Rect visibleRect() const override { return {0, 0, 1000, 100}; }
    // The bar as x, the length as width: the posts show which bar they mean.
    vd::Rect convertFrombar(int bar, int, int, int duration) const override {
        return {double(bar), 0, double(duration), 10};
    }
    void recordingDidFinish() override { ++conversions; }

    KxSentenceProtocol* shown = nullptr;
    int conversions = 0;
};

class FakeInput : public KxPlayerMidiInputProtocol {
public:
    bool isSyncPlay() const override { return syncPlay.load(); }
    int syncBpm() const override { return bpm.load(); }
    bool isOverdubbing() const override { return overdub.load(); }
    std::mutex& beatCountLock() override { return beatLock; }
    // A followed clock that is always one beat on: every query finds the flag.
    bool isOnBeat() const override { return true; }
    void setOnBeat(bool) override { ++beatsTaken; }
    void setClocksPerBeat(int clocks) override { clocksPerBeat = clocks; }
    void stopPlay() override { ++stops; }
    bool recordingWillStart() override { return !converting.load() && accept; }
    void addRecordingBufferBar(int bar, int beat, std::uint64_t time) override {
        std::lock_guard l(mutex);
        stamps.push_back({bar, beat, time});
    }
    void recordingDidFinish() override { ++finished; }
    void setConvertingFlag(bool c) override { converting.store(c); }

    struct Stamp {
        int bar, beat;
        std::uint64_t time;
    };
    std::atomic<bool> syncPlay{false};
    std::atomic<int> bpm{0};
    std::atomic<bool> overdub{false};
    std::atomic<bool> converting{false};
    bool accept = true;
    std::mutex beatLock;
    std::atomic<int> beatsTaken{0};
    std::atomic<int> clocksPerBeat{0};
    std::atomic<int> stops{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::vector<Stamp> stamps;
};

class FakeWindow : public KxPlayerWindowProtocol {
public:
    void controlsDidChange() override { ++changes; }
    void performancesDidChange() override { ++reloads; }
    void senteceChanged(int row) override { rows.push_back(row); }
    int changes = 0;
    int reloads = 0;
    std::vector<int> rows;
};

// Simulated time that can hold the playback thread: a sleep that would pass
// holdAt blocks until release(), then the clock jumps to the sleep's end.
class GateClock : public vd::HostClock {
public:
    explicit GateClock(std::uint64_t start = 1'000'000'000ull) : _now(start) {}
    std::uint64_t now() const override { return _now.load(); }
    void sleepUntil(std::uint64_t t) override {
        {
            std::unique_lock l(_m);
            if (t > _holdAt) {
                _held = true;
                _cv.notify_all();
                _cv.wait(l, [&] { return !_held; });
            }
        }
        std::uint64_t cur = _now.load();
        while (cur < t && !_now.compare_exchange_weak(cur, t)) {
        }
    }
    void holdAfter(std::uint64_t t) {
        std::lock_guard l(_m);
        _holdAt = t;
    }
    // Waits (at most 10 s) until a sleep is held.
    bool waitHeld() {
        std::unique_lock l(_m);
        return _cv.wait_for(l, std::chrono::seconds(10), [&] { return _held; });
    }
    // Lets the held sleep go; a later sleep past holdAgainAfter is held again.
    void release(std::uint64_t holdAgainAfter = UINT64_MAX) {
        std::lock_guard l(_m);
        _holdAt = holdAgainAfter;
        _held = false;
        _cv.notify_all();
    }

private:
    std::atomic<std::uint64_t> _now;
    std::mutex _m;
    std::condition_variable _cv;
    std::uint64_t _holdAt = UINT64_MAX;
    bool _held = false;
};

inline std::shared_ptr<KxNoteContainer> makeNote(KxTrack& track, int bar, int beat, int position, int duration,
                                                 int number = 60, int kind = KxContainer::kNote) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(number, 100, 0));
    c->setKind(kind);
    c->setVcoeff(100);
    c->setBar_noUndo(bar, beat, position, duration);
    c->setTrack(&track);
    return c;
}

inline std::shared_ptr<KxNoteContainer> addNote(KxTrack& track, int bar, int beat, int position, int duration,
                                                int number = 60, int kind = KxContainer::kNote) {
    auto c = makeNote(track, bar, beat, position, duration, number, kind);
    track.addContents(c);
    return c;
}

// A tempo mark (kind 4) or a message of the status table with a value.
inline std::shared_ptr<KxNoteContainer> addValue(KxTrack& track, int bar, int beat, int kind, int value) {
    auto c = makeNote(track, bar, beat, 0, 0, 60, kind);
    c->setDynamic(value);
    track.addContents(c);
    return c;
}

// A bare sentence of a document (no undo while it is built) with instrument
// tracks on parts 1, 2, ... (channels 1, 2, ...).
inline std::shared_ptr<KxSentence> makeSentence(FakeDocument& doc, int tracks, int numerator = 4,
                                                int denominator = 4, int bars = 4, int tempo = 120) {
    registerModelArchiveClasses();
    auto s = std::make_shared<KxSentence>("C ", 0, numerator, denominator, bars);
    s->setTempo(tempo);
    KxSentence::TrackList list;
    for (int i = 0; i < tracks; ++i) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(s.get());
        t->setTrackNo(i + 1);
        t->initTrack();
        list.push_back(t);
    }
    s->setInstruments(list);
    s->setDocument(&doc);
    return s;
}

// A player of a fake document on the fake back-end, its thread on a clock
// of the test's choice.
class PlayerFixture : public miditest::MidiFixture {
protected:
    explicit PlayerFixture(vd::HostClock& clock) : _playerClock(clock) {}
    void SetUp() override {
        MidiFixture::SetUp();
        vd::HostClock::setCurrent(&_playerClock);
        doc = std::make_shared<FakeDocument>();
        player = std::make_unique<KxPlayer>();
        fake_->clearEvents();
    }
    void TearDown() override {
        player.reset();
        vd::MainThread::defaultQueue().drain();
        KxMIDIManager::sharedInstance().setMetronomeOnOff(true);
        MidiFixture::TearDown();
    }
    // Sets the Start/Stop toggle and acts on it, as the window does.
    void press(bool on) {
        if (player->controls().startStop != on) player->changeStartStopState();
        player->startStop();
    }

    std::shared_ptr<FakeDocument> doc;
    std::unique_ptr<KxPlayer> player;

private:
    vd::HostClock& _playerClock;
};

}  // namespace playertest
