/*
 * Plays a list of sentences on a thread of its own, while the main thread owns the controls, the
 * editor and the window. startStop() freezes what is to be played in a Run and starts play(),
 * which walks performances, bars and beats, sending each beat a lead time ahead of the host clock
 * or on the beats of a followed external clock. Position, recording and stop state cross the
 * threads in atomics, and every change to the controls or the editor from the playback thread is
 * posted to the main thread through handOff(). A stop only clears _isPlaying; the thread notices
 * at its next check and goes through endRun(), which silences the parts. The thread must be joined
 * before the next run starts or the list is replaced.
 */
#include "midi/KxPlayer.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <cassert>
#include <functional>
#include <set>

#include "model/KxPlayerDocumentProtocol.h"
#include "model/KxEditorSession.h"
#include "model/KxPlayerEditorProtocol.h"
#include "model/KxOpenEditor.h"
#include "midi/KxPlayerMidiInputProtocol.h"
#include "midi/KxPlayerWindowProtocol.h"
#include "midi/KxTrackPlayback.h"
#include "midi/PlayerNotifications.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxMidiInfo.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace {

// Short, because the first beat of a followed run is stamped from the clock once this wait ends,
// so the poll interval adds directly to its delay.
constexpr std::uint64_t kSyncStartPoll = 100'000;  // 100 us
// Bounds how late a followed beat, or a stop while waiting for one, is noticed.
constexpr std::uint64_t kBeatFlagPoll = 10'000'000;  // 10 ms

// A tempo of 0 or less never reaches the beat length calculation; 0 gives kFallbackTempo, 1 stays
// 1.
int playableTempo(int bpm) { return bpm >= 1 ? bpm : KxPlayer::kFallbackTempo; }

using Part = KxTrackPlayback::Part;

}  // namespace

// What a run plays, fixed when it starts.
struct KxPlayer::Run {
    // Compared with _currentRun when a posted update gets its turn, so that updates of an earlier
    // run are dropped.
    std::uint64_t id = 0;
    // Held for the whole run, since modelLock may point into it.
    std::shared_ptr<KxPlayerDocumentProtocol> document;
    // A copy of the list: playAbort() can empty the player's own while the thread is still
    // finishing.
    Performances performances;
    // Not owned. It must outlive the run and also the conversion that endRecording() posts to the
    // main thread.
    KxPlayerMidiInputProtocol* input = nullptr;
    // Read once at the start, so that a follower which got the song position and Continue also
    // gets the Stop. The sync control is disabled during the run for the same reason.
    bool clockMaster = false;
    KxModelLock* modelLock = nullptr;
};

namespace {
// Made on first use; the program ends it with the MIDI engine, after the
// windows that drive it and before the services it observes.
KxPlayer* gShared = nullptr;
}  // namespace

KxPlayer& KxPlayer::sharedInstance() {
    if (!gShared) gShared = new KxPlayer();
    return *gShared;
}

// The pointer is already null while the destructor runs, and a second call deletes null, which
// does nothing.
void KxPlayer::endShared() { delete std::exchange(gShared, nullptr); }

KxPlayer::KxPlayer() {
    // The editor is not owned, so the pointer has to go before the editor does. The address is
    // compared after conversion to the type _editor has, because base subobjects of one object can
    // lie at different addresses.
    _editorClose = KxEditorSession::shared().observe(
        kSentenceEditorWillCloseNotification, [this](KxOpenEditor& editor, KxDocumentProtocol&) {
            if (_editor == static_cast<KxPlayerEditorProtocol*>(&editor)) _editor = nullptr;
        });
}

// Clearing _isPlaying ends the waits of the playback thread, so the join returns. _alive goes
// last: whatever the ending run still posted finds it expired and leaves the deleted player alone.
KxPlayer::~KxPlayer() {
    if (_isPlaying.load()) _stopReq.store(true);
    _isPlaying.store(false);
    joinThread();
    _alive.reset();
}

// Returns at once when no thread was started or it has been joined already. It does not ask the
// run to stop; without a stop before it, the wait lasts until the list ends.
void KxPlayer::joinThread() {
    // The playback thread may be waiting for the model lock that a running
    // command holds: joining it there would never return.
    assert(!(_thread.joinable() && KxSong::isCommandRunning()));
    if (_thread.joinable()) _thread.join();
}

void KxPlayer::waitUntilStopped() { joinThread(); }

void KxPlayer::controlsChanged() {
    if (_window) _window->controlsDidChange();
}

// Posts fn for one run. The run number is checked when fn's turn comes, not when it is posted: if
// run 3 posts "button off" and the user starts run 4 before that is handled, the update is dropped
// instead of switching off run 4's button.
void KxPlayer::handOff(std::uint64_t run, std::function<void(KxPlayer&)> fn) {
    std::weak_ptr<int> alive = _alive;
    vd::MainThread::runOnMain([this, alive, run, fn = std::move(fn)] {
        if (alive.expired() || run != _currentRun.load()) return;
        fn(*this);
    });
}

// Without the check of the run number, for work that must happen even if a new run has begun
// meanwhile.
void KxPlayer::handOffAlways(std::function<void(KxPlayer&)> fn) {
    std::weak_ptr<int> alive = _alive;
    vd::MainThread::runOnMain([this, alive, fn = std::move(fn)] {
        if (!alive.expired()) fn(*this);
    });
}

// ---- The list

void KxPlayer::setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document, Performances performances,
                                   KxPlayerEditorProtocol* editor, bool rewind) {
    // The old run must be stopped and joined before the positions are reset below, as endRun()
    // still writes the playing sentence and bar. The new list came in by value, so clearing the
    // old one cannot empty it.
    playAbort();
    joinThread();
    _performances = std::move(performances);
    _document = std::move(document);
    if (rewind) {
        _playingSentence.store(0);
        _playingBar.store(1);
        _playingBeat.store(0);
        _playingSamBar.store(1);
    }
    _editor = editor;

    _controls.startBar = _playingSamBar.load();
    if (_window) _window->performancesDidChange();
    // Recording is possible only with one sentence in the list, the same one the editor shows, and
    // without loop. _recEnabled remembers this so that endRec(), setLoop() and endRecording() can
    // restore the button.
    _recEnabled = false;
    _controls.recEnabled = false;
    if (!_performances.empty()) {
        _controls.docName = _document ? _document->displayName() : std::string();
        if (_performances.size() == 1 && _editor && _performances.front().get() == _editor->selectedSentence() &&
            !_controls.loop) {
            _recEnabled = true;
            _controls.recEnabled = true;
        }
    } else {
        _controls.docName.clear();
    }
    controlsChanged();
    // A sentence here means _editor is set as well, which the use of visibleRect() relies on.
    if (KxSentenceProtocol* shown = selectedSentence()) {
        KxPlaymarker marker;
        marker.setTarget(shown);
        marker.setNeedsDisplayRect(_editor->visibleRect());
        postMarker(kBeatChangeNotification, marker);
    }
    visibleUpdateEditorView();
    vd::NotificationCenter::defaultCenter().post(kChangedocumentForMidiConsoleNotification, nullptr);
}

void KxPlayer::setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol> document,
                                   const std::vector<std::shared_ptr<KxPerformance>>& performances,
                                   KxPlayerEditorProtocol* editor, bool rewind) {
    Performances sentences;
    sentences.reserve(performances.size());
    // A missing performance keeps its slot as null, so that indexes into both lists agree. A null
    // slot plays as zero bars.
    for (const auto& p : performances) sentences.push_back(p ? p->sentence() : nullptr);
    setPlayPerformances(std::move(document), std::move(sentences), editor, rewind);
}

std::shared_ptr<KxPlayerDocumentProtocol> KxPlayer::curDocument() const {
    return _performances.empty() ? nullptr : _document;
}

KxSentenceProtocol* KxPlayer::selectedSentence() const { return _editor ? _editor->selectedSentence() : nullptr; }

// Ignored while playing, since the playback thread then owns the position. Only the lower bounds
// are applied here; startRun() holds the bar within the sentence's length.
void KxPlayer::setStartPosition(int performance, int bar) {
    if (_isPlaying.load()) return;
    _beforeBar.store(_playingBar.load());
    _playingSentence.store(std::max(0, performance));
    _playingBar.store(std::max(1, bar));
    _playingSamBar.store(std::max(1, bar));
    _playingBeat.store(0);
    _controls.startBar = _playingSamBar.load();
    controlsChanged();
}

// Converts a place in the list to MIDI song position, counted in sixteenths: the full length of
// each sentence before index, then the bars before bar, so bar 1 adds nothing. Null slots count as
// zero, and an index outside the list gives 0. Each sentence is divided separately, so a remainder
// shorter than a sixteenth is dropped per sentence.
int KxPlayer::startPoint(const Performances& list, int index, int bar) {
    if (index < 0 || index >= int(list.size())) return 0;
    auto barTicks = [](const KxSentenceProtocol& s) {
        return std::max(1, s.numeratorOfTimeSig()) * s.beatDuration();
    };
    long long sixteenths = 0;
    for (int i = 0; i < index; ++i)
        if (list[std::size_t(i)])
            sixteenths += (long long)list[std::size_t(i)]->noOfBars() * barTicks(*list[std::size_t(i)]) / kSixteenthTicks;
    if (list[std::size_t(index)])
        sixteenths += (long long)(bar - 1) * barTicks(*list[std::size_t(index)]) / kSixteenthTicks;
    // A song position message carries 14 bits, so 16383 is the largest value that can be sent.
    return int(std::clamp<long long>(sixteenths, 0, 0x3FFF));
}

int KxPlayer::midiBeatAtStartPoint() const {
    return startPoint(_performances, _playingSentence.load(), _playingBar.load());
}

// Does nothing unless the editor shows the sentence at the play position. It marks the new bar
// first and then the bar left behind, so both places get redrawn.
void KxPlayer::visibleUpdateEditorView() {
    const int index = _playingSentence.load();
    if (_performances.empty() || index < 0 || index >= int(_performances.size())) return;
    KxSentenceProtocol* s = _performances[std::size_t(index)].get();
    if (!s || !_editor || _editor->selectedSentence() != s) return;
    const int beatTicks = s->beatDuration();
    const int barTicks = std::max(1, s->numeratorOfTimeSig()) * beatTicks;
    KxPlaymarker marker;
    marker.setTarget(s);
    marker.setNeedsDisplayRect(_editor->convertFrombar(_playingBar.load(), 0, 0, beatTicks));
    postMarker(kNeedsScrollNotification, marker);
    postMarker(kBeatChangeNotification, marker);
    marker.setNeedsDisplayRect(_editor->convertFrombar(_beforeBar.load(), 0, 0, barTicks));
    postMarker(kBeatChangeNotification, marker);
}

// The marker is passed by address and also as a copy in the user info.
void KxPlayer::postMarker(const char* name, const KxPlaymarker& marker) {
    vd::NotificationCenter::defaultCenter().post(name, &marker, {{kPlaymarkerKey, marker}});
}

// ---- Transport

void KxPlayer::startStop() {
    // The button state is the request: callers set _controls.startStop first and then call this.
    if (_controls.startStop) {
        if (_isPlaying.load()) return;
        // A run still ending (stopped, or at the end of its list) never waits
        // for this thread, so waiting for it here is short and safe; the new
        // run then starts instead of the press being lost.
        joinThread();
        // Set only after the join, because the ending run clears the flag in endRun() and would
        // undo it; the old loops would also take a true flag as leave to go on.
        _isPlaying.store(true);
        _controls.rewindEnabled = false;
        _controls.recEnabled = false;
        _controls.message = destinationWarning(_performances);
        controlsChanged();
        auto run = std::make_shared<Run>();
        run->id = ++_runCount;
        run->document = _document;
        run->performances = _performances;
        run->input = _input.load();
        run->clockMaster = isSyncSend();
        // Without a document there is still a lock to take, so the playback code needs no special
        // case.
        run->modelLock = _document ? &_document->modelLock() : &_noDocumentLock;
        // Published before the thread exists; otherwise the first updates the run posts would be
        // taken for those of an old run and dropped.
        _currentRun.store(run->id);
        _thread = std::thread([this, run] { play(run); });
    } else {
        // Does not wait. The thread sees the flag at its next check and does the silencing itself.
        if (_isPlaying.load()) _stopReq.store(true);
        _isPlaying.store(false);
        _controls.rewindEnabled = true;
        controlsChanged();
    }
}

// Gives the message only when the list has expanded tracks and none of their destinations is
// present. One reachable track is enough for no warning, and so is a list without such tracks.
std::string KxPlayer::destinationWarning(const Performances& list) {
    const auto present = KxMIDIManager::sharedInstance().destinations();
    bool anyTrack = false;
    for (const auto& s : list) {
        if (!s) continue;
        for (const auto& t : s->instruments()) {
            if (!t || !t->isExpand()) continue;
            anyTrack = true;
            const auto id = std::uint32_t(t->destId());
            if (std::any_of(present.begin(), present.end(), [id](const vd::MidiEndpoint& e) { return e.uniqueId == id; }))
                return {};
        }
    }
    return anyTrack ? kNoDestinationMessage : std::string();
}

// Stops the run and forgets the list and the editor, but does not join; a caller that goes on to
// change the position must call joinThread() first. Harmless when nothing plays.
void KxPlayer::playAbort() {
    _controls.startStop = false;
    startStop();
    _performances.clear();
    if (_window) _window->performancesDidChange();
    _playingSentence.store(0);
    _editor = nullptr;
}

// False during the count-in, because _isPlayLoopTop stays true until playBeat() reaches the first
// real beat.
bool KxPlayer::isRecording() const { return _isrecording.load() && _isPlaying.load() && !_isPlayLoopTop.load(); }

void KxPlayer::syncPlayStop() {
    // Does nothing when the button is already off, so a stop from the clock source after the
    // user's own stop changes nothing.
    if (!_controls.startStop) return;
    _controls.startStop = false;
    startStop();
}

// The input can refuse, for instance while the last recording is still being converted; then the
// button goes back up with a beep. Loop is locked while armed, as recording and loop exclude each
// other.
void KxPlayer::recOnOff(bool on) {
    if (on) {
        KxPlayerMidiInputProtocol* input = _input.load();
        if (input && input->recordingWillStart()) {
            _isrecording.store(true);
            _controls.rec = true;
            _controls.loopEnabled = false;
        } else {
            _controls.rec = false;
            vd::Beep::beep();
        }
        controlsChanged();
    } else {
        endRec();
    }
}

void KxPlayer::endRec() {
    // The input is told only if recording was armed, so switching off twice reports one end.
    if (_controls.rec)
        if (KxPlayerMidiInputProtocol* input = _input.load()) input->recordingDidFinish();
    _controls.recEnabled = !_controls.loop && _recEnabled;
    _controls.rec = false;
    _isrecording.store(false);
    _controls.loopEnabled = true;
    controlsChanged();
}

void KxPlayer::recordingDidFinish() {
    if (_editor) _editor->recordingDidFinish();
}

void KxPlayer::setLoop(bool on) {
    _controls.loop = on;
    _loop.store(on);
    _controls.recEnabled = !on && _recEnabled;
    controlsChanged();
}

void KxPlayer::setSyncSend(bool on) {
    _controls.sync = on;
    controlsChanged();
}

// ---- The playback thread

KxPlayer::Tracks KxPlayer::takeTracks(KxSentenceProtocol& sentence) {
    Tracks tracks;
    for (const auto& t : sentence.instruments())
        if (t) tracks.push_back(std::make_unique<KxTrackPlayback>(t));
    return tracks;
}

// Gives the tempo in beats of beatTicks. At 120 quarters per minute a beat of 480 ticks passes 120
// * 960 / 480 = 240 times a minute, one of 1920 ticks 60 times. The fallback is used when no clock
// is followed and while the input has measured nothing yet, as its tempo starts at 0.
int KxPlayer::followedTempo(KxPlayerMidiInputProtocol* input, int beatTicks, int fallback) {
    if (!input || !input->isSyncPlay()) return fallback;
    // The input measures quarter notes; a beat of another length goes by
    // at its own rate.
    const long long quarters = input->syncBpm();
    if (quarters < 1 || beatTicks < 1) return fallback;
    return int(std::clamp<long long>(quarters * 960 / beatTicks, 1, 1 << 20));
}

void KxPlayer::reportPosition(std::uint64_t run, const KxPlaymarker& marker, bool scroll, int beforeBar,
                              int barTicks) {
    // The marker is copied because the playback thread goes on changing its own before this runs.
    // The rectangles are worked out on the main thread, where the editor may be used, and only if
    // it still shows the marker's sentence.
    handOff(run, [copy = marker, scroll, beforeBar, barTicks](KxPlayer& p) {
        KxPlaymarker marker = copy;
        if (!p._editor || p._editor->selectedSentence() != marker.targetSentence()) return;
        marker.setNeedsDisplayRect(p._editor->convertFrombar(marker.playBar(), 0, 0, barTicks));
        if (scroll) p.postMarker(kNeedsScrollNotification, marker);
        p.postMarker(kBeatChangeNotification, marker);
        marker.setNeedsDisplayRect(p._editor->convertFrombar(beforeBar, 0, 0, barTicks));
        p.postMarker(kBeatChangeNotification, marker);
    });
}

// What the playback thread carries from step to step of one run.
struct KxPlayer::Walk {
    explicit Walk(const Run& r)
        : run(r), clock(vd::HostClock::current()), manager(KxMIDIManager::sharedInstance()), input(r.input),
          modelLock(*r.modelLock), count(int(r.performances.size())) {}
    bool following() const { return input && input->isSyncPlay(); }
    void notePart(const KxTrackPlayback& t) { parts.insert(t.part()); }

    const Run& run;
    vd::HostClock& clock;
    KxMIDIManager& manager;
    KxPlayerMidiInputProtocol* input;
    KxModelLock& modelLock;
    const int count;
    KxPlaymarker marker;
    std::set<Part> parts;     // every part the run played on, for the silencing
    Tracks tracks;            // the playing performance's tracks
    int index = 0;            // the playing performance
    bool runFirst = true;     // the run's first beat: no metronome yet
    bool firstPass = true;    // the first performance keeps the tempo its start found
    bool clicked = false;     // the metronome sounded
    std::uint64_t next = 0;   // the grid time of the next beat; 0: from the clock
    std::uint64_t passStart = 0;  // the start of the last pass, for the last recording stamp
    int lastBar = 1;
};

// The shape of the performance being played, read when it starts.
struct KxPlayer::Shape {
    // Null for an empty slot; bars then stays 0 and the bar loop is passed over.
    KxSentenceProtocol* sentence = nullptr;
    int beats = 1;  // per bar
    int beatTicks = 960;
    int bars = 0;
    int bpm = kFallbackTempo;
    int barTicks() const { return beats * beatTicks; }
};

void KxPlayer::play(const std::shared_ptr<const Run>& runPtr) {
    Walk w(*runPtr);
    startRun(w);
    for (;;) {
        // A run on its own clock starts a lead time from now, so the first beat can be sent ahead.
        // A followed one starts now, as its beats are only known when they arrive.
        std::uint64_t t0 = w.next ? w.next : w.clock.now() + (w.following() ? 0 : kLeadTime);
        w.passStart = t0;
        if (w.index < 0 || w.index >= w.count) break;
        t0 = playPerformance(w, t0);
        // The next performance; a stop keeps the position where it happened.
        ++w.index;
        // After the increment on purpose: endRun() takes one off the index, which gives the
        // stopped performance here and the last one when the list has run out.
        if (!_isPlaying.load()) break;
        if (w.index >= w.count && _loop.load()) {
            // Round again: the bar field shows the bar being played.
            w.index = 0;
            _playingSamBar.store(1);
        }
        _beforeBar.store(_playingBar.load());
        _playingBar.store(1);
        // The end of this performance is the first beat of the next, so no gap arises between
        // them. After a followed beat it is 0 and the clock is read again.
        w.next = t0;
    }
    endRun(w);
}

// Prepares the run before any beat: brings the start bar into range, places the followers, waits
// for the followed clock and primes the tracks of the first performance.
void KxPlayer::startRun(Walk& w) {
    const Run& run = w.run;
    // With no sentence at the start position there is no upper limit, and the bar stays as set.
    int lastBar = INT_MAX;
    if (const int index = _playingSentence.load(); index >= 0 && index < int(run.performances.size()))
        if (const auto& s = run.performances[std::size_t(index)]) {
            // The start bar set before the sentence lost bars stays inside it.
            std::lock_guard lock(w.modelLock);
            lastBar = std::max(1, s->noOfBars());
        }
    // A start at bar 9 of a sentence that now has 4 bars becomes bar 4.
    _playingBar.store(std::clamp(_playingBar.load(), 1, lastBar));
    _playingSamBar.store(_playingBar.load());
    // Marks the lead-in. Until playBeat() clears it, nothing counts as recording and Continue has
    // not been sent.
    _isPlayLoopTop.store(true);
    handOff(run.id, [](KxPlayer& p) {
        p._controls.syncEnabled = false;
        p.controlsChanged();
    });
    if (run.clockMaster) {
        int position = 0;
        {
            std::lock_guard lock(w.modelLock);
            position = startPoint(run.performances, _playingSentence.load(), _playingBar.load());
        }
        // Sent before the Continue of the first beat, which makes a follower go on from this
        // place; a Start would send it back to the beginning.
        w.manager.setSongPointer(position);
    }
    handOff(run.id, [](KxPlayer& p) {
        if (KxSentenceProtocol* shown = p.selectedSentence()) {
            KxPlaymarker m;
            m.setTarget(shown);
            m.setNeedsDisplayRect(p._editor->visibleRect());
            p.postMarker(kBeatChangeNotification, m);
        }
    });
    while (w.following() && !_isSyncActive.load() && _isPlaying.load()) w.clock.sleepFor(kSyncStartPoll);

    // The first performance starts at the start bar: its program, the
    // messages in force there and the tempo of the last mark before it.
    w.index = _playingSentence.load();
    // An index outside the list ends the run in play(); a null slot is passed over there. Neither
    // has tracks to prepare.
    if (w.index < 0 || w.index >= w.count || !run.performances[std::size_t(w.index)]) return;
    auto info = run.document ? run.document->midiInfo() : nullptr;
    if (info) info->refresh();
    std::lock_guard lock(w.modelLock);
    KxSentenceProtocol& s = *run.performances[std::size_t(w.index)];
    // Set before the tracks are primed, so that a tempo mark before the start bar can replace it.
    // readShape() picks up the result from curTempo().
    s.setCurTempo(playableTempo(s.tempo()));
    w.marker.setPlayBar(_playingBar.load(), 0, 0, 0);
    w.tracks = takeTracks(s);
    for (auto& t : w.tracks) {
        t->initMIDINotes(w.marker);
        w.notePart(*t);
    }
}

KxPlayer::Shape KxPlayer::readShape(Walk& w) {
    Shape shape;
    shape.sentence = w.run.performances[std::size_t(w.index)].get();
    if (KxSentenceProtocol* s = shape.sentence) {
        std::lock_guard lock(w.modelLock);
        shape.beats = std::max(1, s->numeratorOfTimeSig());
        shape.beatTicks = s->beatDuration();
        shape.bars = s->noOfBars();
        // The first performance keeps its tempo and the tracks primed by startRun(). Later ones,
        // and the same one on the next round of a loop, begin with the sentence's own tempo and
        // fresh tracks.
        if (w.firstPass) {
            shape.bpm = playableTempo(s->curTempo());
        } else {
            shape.bpm = playableTempo(s->tempo());
            s->setCurTempo(shape.bpm);
            w.tracks = takeTracks(*s);
        }
    }
    w.firstPass = false;
    // The followed input counts clocks per beat, so it must know the beat length before this
    // performance's first beat.
    if (w.input) w.input->setClocksPerBeat(shape.beatTicks / KxMIDIManager::kClockTicks);
    shape.bpm = followedTempo(w.input, shape.beatTicks, shape.bpm);
    return shape;
}

// Plays one performance and returns the time of the beat after the last one played, or 0 when the
// next has to be read from the clock.
std::uint64_t KxPlayer::playPerformance(Walk& w, std::uint64_t t0) {
    Shape shape = readShape(w);
    w.marker.setPlayBar(_playingBar.load(), 0, 0, t0);
    w.marker.setTarget(shape.sentence);
    // With 4 beats a bar this is -9, so the lead-in runs from -9 to -1. The run's first step is
    // silent, which leaves 8 clicks: two bars of count-in.
    const int countIn = -2 * shape.beats - 1;
    bool performanceFirst = true;
    // Starts at the start bar for the run's first performance and at bar 1 for the others, as
    // play() sets it.
    for (int bar = _playingBar.load(); bar <= shape.bars; ++bar) {
        if (!_isPlaying.load()) return t0;
        _playingBar.store(bar);
        w.lastBar = bar;
        handOff(w.run.id, [shown = _playingSamBar.load()](KxPlayer& p) {
            p._controls.startBar = shown;
            p.controlsChanged();
        });
        if (t0 == 0) t0 = w.clock.now();
        int firstBeat = 0;
        // Only the first bar of a run has a lead-in: the full count-in when recording on the own
        // clock, otherwise the single step -1.
        if (_isPlayLoopTop.load()) firstBeat = _isrecording.load() && !w.following() ? countIn : -1;

        for (int beat = firstBeat; beat < shape.beats; ++beat) {
            if (!_isPlaying.load()) return t0;
            if (t0 == 0) t0 = w.clock.now();
            // Continue goes out before the clocks of its beat: a follower
            // starts on the first clock after it.
            if (beat >= 0 && _isPlayLoopTop.load() && w.run.clockMaster) w.manager.sendContinue(t0);
            // Clocks also go out during the lead-in, with the tempo the last wait found.
            if (w.run.clockMaster) w.manager.sendClock(t0, shape.beatTicks, shape.bpm);
            if (beat >= 0) {
                playBeat(w, shape, bar, beat, t0, performanceFirst);
                performanceFirst = false;
            }
            if (!_isPlaying.load()) return t0;
            t0 = waitForNextBeat(w, shape, beat, t0);
        }
        if (!_isPlaying.load()) return t0;
        _beforeBar.store(_playingBar.load());
        // Counts on through the whole list: after a first sentence of 4 bars, bar 1 of the second
        // shows as 5. Only a new round or a new start sets it back.
        _playingSamBar.fetch_add(1);
    }
    return t0;
}

void KxPlayer::playBeat(Walk& w, const Shape& shape, int bar, int beat, std::uint64_t t0, bool performanceFirst) {
    KxPlayerMidiInputProtocol* input = w.input;
    // Cleared before isRecording() is asked, which would otherwise be false for the first beat and
    // lose its bar stamp.
    _isPlayLoopTop.store(false);
    if (isRecording() && input) input->addRecordingBufferBar(bar, beat, t0);
    _playingBeat.store(beat);
    w.marker.setPlayBar(bar, beat, -1, t0);
    w.marker.setFirst(performanceFirst);
    int sendTempo = shape.bpm;
    {
        // Gathering copies what the beat needs; sending happens after the
        // lock is released.
        std::lock_guard lock(w.modelLock);
        const KxTrackPlayback::Conditions conditions{isRecording(), input && input->isOverdubbing()};
        for (auto& t : w.tracks) t->makeMIDINotes(w.marker, conditions);
        // Read after gathering and under the same lock, so a tempo changed by then already applies
        // to this beat's notes.
        if (shape.sentence)
            sendTempo = followedTempo(input, shape.beatTicks, playableTempo(shape.sentence->curTempo()));
    }
    w.marker.setPlayBar(bar, beat, 0, t0);
    for (auto& t : w.tracks) {
        // Parts are collected as notes appear, because the tracks are replaced at the next
        // performance while their notes may still sound.
        if (!t->midiNotes().empty()) w.notePart(*t);
        t->sendMIDINotes(w.marker, sendTempo);
    }
    if (performanceFirst)
        handOff(w.run.id, [index = w.index](KxPlayer& p) {
            if (p._window) p._window->senteceChanged(index);
        });
    reportPosition(w.run.id, w.marker, beat == 0, _beforeBar.load(), shape.barTicks());
}

// Clicks for the current beat, waits, and returns the time of the next one. The tempo is read
// again, so a change within the beat counts for its length.
std::uint64_t KxPlayer::waitForNextBeat(Walk& w, Shape& shape, int beat, std::uint64_t t0) {
    if (shape.sentence) {
        std::lock_guard lock(w.modelLock);
        shape.bpm = followedTempo(w.input, shape.beatTicks, playableTempo(shape.sentence->curTempo()));
    }
    const std::uint64_t beatLength =
        KxMIDIManager::convertTimeStampfromDuration(shape.beatTicks, shape.beatTicks, shape.bpm);
    if (!w.runFirst) {
        w.manager.sendMetronome(beat, shape.beats, t0, shape.beatTicks, shape.bpm);
        w.clicked = w.clicked || w.manager.isMetronomeOn();
    }
    w.runFirst = false;

    if (w.following()) {
        // The followed clock says when the next beat is.
        for (;;) {
            {
                std::lock_guard lock(w.input->beatCountLock());
                // The flag is tested and cleared under the input's lock, so a beat arriving in
                // between is not wiped out unseen.
                if (w.input->isOnBeat()) {
                    w.input->setOnBeat(false);
                    break;
                }
            }
            w.clock.sleepFor(kBeatFlagPoll);
            if (!_isPlaying.load()) break;
        }
        // Tells playPerformance() to stamp the next beat from the clock at the moment it begins.
        return 0;
    }
    // Wake a lead time before the next beat, to send it ahead.
    const std::uint64_t nextBeat = t0 + beatLength;
    // The times are unsigned, so a beat earlier than the lead time would otherwise wrap round to a
    // huge wake time.
    const std::uint64_t wake = nextBeat > kLeadTime ? nextBeat - kLeadTime : 0;
    sleepWhilePlaying(w.clock, wake);
    // After a stall of more than a beat the grid starts again.
    const std::uint64_t now = w.clock.now();
    // With the next beat due at 10.5 s, waking at 10.4 s keeps 10.5 s. Waking at 10.7 s moves it
    // to 10.7 s plus the lead time, so missed beats are not sent in a burst.
    return now > nextBeat ? now + kLeadTime : nextBeat;
}

void KxPlayer::endRun(Walk& w) {
    const Run& run = w.run;
    KxMIDIManager& manager = w.manager;
    // At the end of the list the last beat is let finish first: the
    // silencing flush would drop what it still holds.
    if (w.next) sleepWhilePlaying(w.clock, w.next);
    _playingSentence.store(std::max(0, w.index - 1));
    handOff(run.id, [](KxPlayer& p) {
        p._controls.startStop = false;
        p.controlsChanged();
    });
    if (_isPlaying.load()) {
        // The list ran out.
        _playingSamBar.store(1);
        handOff(run.id, [](KxPlayer& p) {
            p._controls.startBar = 1;
            p.controlsChanged();
        });
        // Stamps the bar line after the last bar, which closes that bar. passStart was set once
        // more when play() found the list exhausted, so it is the end of the last beat. It must
        // come before _isPlaying is cleared, as isRecording() depends on that.
        if (isRecording() && w.input) w.input->addRecordingBufferBar(w.lastBar + 1, 0, w.passStart);
    }
    // From here the user can start again, but startStop() joins this thread before it sets the
    // flag, so the rest of the ending still sees it false.
    _isPlaying.store(false);
    handOff(run.id, [](KxPlayer& p) {
        p._controls.rewindEnabled = true;
        p.controlsChanged();
    });
    endRecording(run);
    // Clocks still scheduled must not follow the Stop, and the silencing
    // flushes must not take it away again: flush, silence, then Stop.
    if (run.clockMaster) manager.sendMIDIFlushOutput(0);
    if (w.following()) w.input->stopPlay();
    silence(w.tracks, {w.parts.begin(), w.parts.end()}, w.clicked);
    if (run.clockMaster) manager.sendStop();
    handOff(run.id, [](KxPlayer& p) {
        p._controls.syncEnabled = true;
        p.controlsChanged();
    });
    // Makes the next followed run wait in startRun() until the external clock starts again.
    _isSyncActive.store(false);
    _stopReq.store(false);
}

// Sleeps in slices of at most kSleepSlice, so a stop is noticed within one slice. A time already
// past returns at once.
void KxPlayer::sleepWhilePlaying(vd::HostClock& clock, std::uint64_t until) const {
    for (std::uint64_t now = clock.now(); now < until && _isPlaying.load(); now = clock.now())
        clock.sleepUntil(std::min(until, now + kSleepSlice));
}

// Uses _isrecording itself, since isRecording() is already false once _isPlaying is cleared. The
// converting flag goes up before the work is posted, so there is no moment at which a new
// recording could start into buffers not yet converted.
void KxPlayer::endRecording(const Run& run) {
    KxPlayerMidiInputProtocol* input = run.input;
    if (_isrecording.load() && input) {
        input->recordingDidFinish();
        input->setConvertingFlag(true);
        // Converted on the main thread whenever it gets there; the input
        // refuses a new recording until then.
        handOffAlways([input](KxPlayer& p) {
            p.recordingDidFinish();
            input->setConvertingFlag(false);
        });
    }
    _isrecording.store(false);
    handOff(run.id, [](KxPlayer& p) {
        p._controls.recEnabled = !p._controls.loop && p._recEnabled;
        p._controls.rec = false;
        p._controls.loopEnabled = true;
        p.controlsChanged();
    });
}

void KxPlayer::silence(const Tracks& lastTracks, std::vector<KxTrackPlayback::Part> parts, bool metronome) {
    // Every part the run played on, the last performance's tracks and the
    // metronome included: notes of an earlier performance may still sound
    // on a channel the last one does not use. Every destination is flushed
    // before anything is silenced, so that no flush drops a silencing
    // message sent just before it.
    for (const auto& t : lastTracks) parts.push_back(t->part());
    KxMIDIManager& manager = KxMIDIManager::sharedInstance();
    if (metronome) {
        const auto& defaults = vd::UserDefaults::standard();
        const auto channel = defaults.integerForKey(KxMIDIManager::kMetronomeChannelKey);
        // A channel setting outside 0 to 15 names no MIDI channel, so nothing is silenced for it.
        if (channel >= 0 && channel <= 15)
            parts.push_back({std::uint32_t(defaults.integerForKey(KxMIDIManager::kMetronomeEndPointKey)), int(channel)});
    }
    KxTrackPlayback::stopParts(std::move(parts), manager);
}
