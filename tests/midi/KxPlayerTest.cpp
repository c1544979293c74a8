/*
 * Runs the player against a gated, simulated clock and fake MIDI, editor, input and window
 * objects, then checks what was sent, when it was stamped and what state the controls end in. A
 * typical test builds sentences, hands them over with setList, plays a run and compares note,
 * click or system messages with times counted in beats from the run's start. Playback has its own
 * thread and reports through the main queue, so a test waits for the thread to stop and then
 * drains the queue before it reads controls or window rows. Tests that act in mid-run set a hold
 * time on the gate before starting, wait until the thread is held, act, and release it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "PlayerTestSupport.h"
#include "midi/PlayerNotifications.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"
#include "midi/smf/model/KxSMF.h"
#include "model/KxPerformance.h"
#include "platform/NotificationCenter.h"

namespace {

using miditest::Bytes;
using miditest::Message;
using namespace playertest;

// In nanoseconds. Expected times are written as multiples of it, counted from the lead-in beat.
constexpr std::uint64_t kHalf = 500'000'000;  // one beat at 120 bpm

class KxPlayerTest : public PlayerFixture {
protected:
    // gate is a member, so it is constructed after the base class: the base constructor may bind
    // to it but must not call it.
    KxPlayerTest() : PlayerFixture(gate) {}
    void SetUp() override {
        PlayerFixture::SetUp();
        player->setMidiInput(&input);
        player->setWindow(&window);
    }
    void TearDown() override {
        // A test that leaves early on a failed ASSERT can leave the playback thread held at the
        // gate. Releasing first lets that thread move on before the base class tears down.
        gate.release();
        PlayerFixture::TearDown();
    }

    // Draining here runs what the new list queued for the main thread, so tests can read the
    // controls at once and no leftover work turns up in the middle of a run.
    void setList(std::vector<std::shared_ptr<KxSentence>> sentences) {
        KxPlayer::Performances list(sentences.begin(), sentences.end());
        player->setPlayPerformances(doc, list, &editor, true);
        vd::MainThread::defaultQueue().drain();
    }
    void start() { press(true); }
    void stop() { press(false); }
    // A whole run in simulated time; returns the time of its first beat.
    std::uint64_t runToEnd() {
        // Taken before start, because the simulated clock moves on during the run. The time
        // returned is that of the silent lead-in beat, so the first sounding beat is one beat
        // later, at first + kHalf when the tempo is 120.
        const std::uint64_t first = gate.now() + KxPlayer::kLeadTime;
        start();
        player->waitUntilStopped();
        // Only after the thread has ended is its last hand-off in the queue; draining earlier
        // would miss the final control changes.
        vd::MainThread::defaultQueue().drain();
        return first;
    }
    void metronomeOn() {
        auto& defaults = vd::UserDefaults::standard();
        // The clicks go to the second destination on channel 9, so clicks() can pick them out by
        // status 0x99, apart from the parts on dest_. Note 34 marks the top of a bar and 33 the
        // other beats.
        defaults.setInteger(KxMIDIManager::kMetronomeEndPointKey, other_);
        defaults.setInteger(KxMIDIManager::kMetronomeChannelKey, 9);
        defaults.setInteger(KxMIDIManager::kMetronomeTopBeatNoteKey, 34);
        defaults.setInteger(KxMIDIManager::kMetronomeOffBeatNoteKey, 33);
        KxMIDIManager::sharedInstance().setMetronomeOnOff(false);
    }
    // Note-ons of a channel on the first destination: (note, stamp).
    std::vector<std::pair<int, std::uint64_t>> noteOns(int channel) const {
        std::vector<std::pair<int, std::uint64_t>> out;
        // The channel is the low half of the status byte, so channel 1 matches 0x91. Velocity is
        // not looked at: a note-on with velocity 0 would be listed too.
        for (auto& m : sentTo(dest_))
            if (m.bytes[0] == (0x90 | channel)) out.push_back({m.bytes[1], m.stamp});
        return out;
    }
    std::vector<Message> clicks() const {
        std::vector<Message> out;
        for (auto& m : sentTo(other_))
            if (m.bytes[0] == 0x99) out.push_back(m);
        return out;
    }
    // Whether, after the channel's last note-on, it was flushed and then
    // silenced.
    bool silencedAtTheEnd(std::uint32_t id, int channel) const {
        auto messages = sentTo(id);
        // Both hold an index plus one, so 0 means not found. With no silencing message the result
        // is false, even for a channel that played nothing.
        std::size_t lastOn = 0, allOff = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].bytes[0] == (0x90 | channel)) lastOn = i + 1;
            // Controller 120 is All Sound Off, which cuts notes even in their release; the later
            // of several such messages counts.
            if (messages[i].bytes == Bytes{std::uint8_t(0xB0 | channel), 120, 0}) allOff = i + 1;
        }
        auto flushes = fake_->flushes();
        // A flush of destination 0 counts as a flush of every destination. Only its presence is
        // tested here, not its place among the messages.
        const bool flushed = std::find(flushes.begin(), flushes.end(), id) != flushes.end() ||
                             std::find(flushes.begin(), flushes.end(), 0u) != flushes.end();
        return flushed && allOff > lastOn;
    }

    GateClock gate;
    FakeEditor editor;
    FakeInput input;
    FakeWindow window;
};

TEST_F(KxPlayerTest, TheLeadInBeatIsSilentAndTheFirstClickFallsOnBarOne) {
    auto s = makeSentence(*doc, 1, 4, 4, 2);
    auto& track = *s->instruments()[0];
    // Keys 60 and 61, one at the top of each bar. With one lead-in beat and four beats to the bar
    // they are due at t + 1 and t + 5 beats.
    for (int bar = 1; bar <= 2; ++bar) addNote(track, bar, 0, 0, 480, 59 + bar);
    setList({s});
    metronomeOn();
    const std::uint64_t t = runToEnd();

    EXPECT_EQ(noteOns(1), (std::vector<std::pair<int, std::uint64_t>>{{60, t + kHalf}, {61, t + 5 * kHalf}}));
    auto c = clicks();
    ASSERT_EQ(c.size(), 8u);
    // Eight clicks for eight beats, from t + 1 to t + 8 beats; k = 0 and k = 4 are the bar tops. A
    // click in the lead-in would shift the whole series by one.
    for (std::size_t k = 0; k < c.size(); ++k) {
        EXPECT_EQ(c[k].stamp, t + (k + 1) * kHalf);
        EXPECT_EQ(c[k].bytes[1], k % 4 == 0 ? 34 : 33);
    }
    EXPECT_TRUE(silencedAtTheEnd(dest_, 1));
    EXPECT_TRUE(silencedAtTheEnd(other_, 9)) << "the metronome's last click is silenced too";
    // The last beat starts at t + 8 beats and lasts until t + 9.
    EXPECT_GE(gate.now(), t + 9 * kHalf) << "the last beat has passed before its events could be flushed";
    // The list ran out: bar 1 of the last performance.
    EXPECT_EQ(player->playingSentence(), 0);
    EXPECT_EQ(player->playingBar(), 1);
    // The bar goes back to 1 but the beat keeps the last one played, 3 counted from zero.
    EXPECT_EQ(player->playingBeat(), 3);
    EXPECT_EQ(player->controls().startBar, 1);
    EXPECT_FALSE(player->controls().startStop);
    EXPECT_TRUE(player->controls().rewindEnabled);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(window.rows, std::vector<int>{0});
}

TEST_F(KxPlayerTest, RecordingCountsInTwoBarsAndStampsEveryBeat) {
    auto s = makeSentence(*doc, 2, 3, 4, 2);
    auto armed = s->instruments()[0];
    auto other = s->instruments()[1];
    // Arms the first part by its channel. The second stays unarmed, so the test can tell a muted
    // part from a run that plays nothing.
    armed->setChannelForRecording(1);
    addNote(*armed, 1, 0, 0, 480, 70);
    addNote(*other, 1, 0, 0, 480, 72);
    editor.shown = s.get();
    setList({s});
    metronomeOn();
    EXPECT_TRUE(player->controls().recEnabled);
    // Switching Rec on only makes the player ready; recording itself has to wait for the run.
    player->recOnOff(true);
    EXPECT_TRUE(player->isRecordingReady());
    EXPECT_FALSE(player->isRecording());
    const std::uint64_t t = runToEnd();

    auto c = clicks();
    ASSERT_EQ(c.size(), 12u);  // six of the count-in, six of the two bars
    // The silent lead-in is at t, the count-in at t + 1 to t + 6 beats and the two 3/4 bars at t +
    // 7 to t + 12. Counting from the first click, each third one is a bar top, in the count-in as
    // in the music.
    for (std::size_t k = 0; k < c.size(); ++k) {
        EXPECT_EQ(c[k].stamp, t + (k + 1) * kHalf);
        EXPECT_EQ(c[k].bytes[1], k % 3 == 0 ? 34 : 33) << "beats -6 and -3 are bar tops";
    }
    EXPECT_TRUE(noteOns(1).empty()) << "the armed track is silent";
    EXPECT_EQ(noteOns(2), (std::vector<std::pair<int, std::uint64_t>>{{72, t + 7 * kHalf}}));
    // Six beats and one closing stamp. The count-in gets none: the first stamp is bar 1, beat 0 at
    // t + 7 beats, and the closing one falls six beats later, at t + 13.
    ASSERT_EQ(input.stamps.size(), 7u);
    EXPECT_EQ(input.stamps[0].bar, 1);
    EXPECT_EQ(input.stamps[0].beat, 0);
    EXPECT_EQ(input.stamps[0].time, t + 7 * kHalf);
    EXPECT_EQ(input.stamps.back().bar, 3) << "the last stamp marks the bar after the end";
    EXPECT_EQ(input.stamps.back().time, t + 13 * kHalf);
    // The recording was handed over and converted once; Rec must be armed again.
    EXPECT_EQ(input.finished.load(), 1);
    EXPECT_EQ(editor.conversions, 1);
    EXPECT_FALSE(input.converting.load());
    EXPECT_FALSE(player->isRecordingReady());
    EXPECT_FALSE(player->controls().rec);
    EXPECT_TRUE(player->controls().recEnabled);
    EXPECT_TRUE(player->controls().loopEnabled);
}

TEST_F(KxPlayerTest, AsClockMasterSongPositionComesFirstAndStopLast) {
    auto s = makeSentence(*doc, 1, 4, 4, 1);
    addNote(*s->instruments()[0], 1, 0, 0, 480);
    setList({s});
    player->setSyncSend(true);
    const std::uint64_t t = runToEnd();

    std::vector<Message> system;
    for (auto& m : sentTo(other_))
        if (m.bytes[0] >= 0xF0) system.push_back(m);
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.front().bytes, (Bytes{0xF2, 0, 0}));
    EXPECT_EQ(system.back().bytes, Bytes{0xFC});
    int clocksBefore = 0, clocks = 0, continues = 0;
    for (auto& m : system) {
        // Start would send a follower back to the top of its song, whereas Continue goes on from
        // the song position sent before it.
        EXPECT_NE(m.bytes[0], 0xFA) << "never Start";
        if (m.bytes[0] == 0xF8) ++clocks;
        if (m.bytes[0] == 0xFB) {
            ++continues;
            // Clocks are counted in sending order, so this is how many went out ahead of Continue:
            // one quarter note's worth, 24, for the lead-in.
            clocksBefore = clocks;
            EXPECT_EQ(m.stamp, t + kHalf) << "Continue at the first sounding beat";
        }
    }
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(clocksBefore, 24) << "the lead-in beat has its clocks";
    // MIDI clock runs at 24 to the quarter note: one lead-in beat and four beats of the bar make
    // 120.
    EXPECT_EQ(clocks, 5 * 24);
    // Nothing went out before the song position.
    EXPECT_EQ(sent().front().bytes[0], 0xF2);
}

// A follower gets Stop whether the list runs out or the user stops, after
// every flush of its destination (a flush would drop a Stop still waiting
// to go out), and after the parts are silenced.
TEST_F(KxPlayerTest, StopReachesEveryFollowerAfterTheFlushes) {
    auto s = makeSentence(*doc, 1, 4, 4, 2);
    for (int bar = 1; bar <= 2; ++bar) addNote(*s->instruments()[0], bar, 0, 0, 1920, 60 + bar);
    setList({s});
    player->setSyncSend(true);
    for (bool midRun : {false, true}) {
        SCOPED_TRACE(midRun ? "stopped by the user" : "the list ran out");
        fake_->clearEvents();
        // The previous pass leaves its own position behind, so each pass is set back to bar 1 and
        // starts with an empty event log.
        player->setStartPosition(0, 1);
        if (midRun) {
            const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
            gate.holdAfter(t + 3 * kHalf);
            start();
            // The stop must be pressed while the thread is held, so that it lands in the third
            // beat of bar 1 on every run. The thread can act on it only after the release.
            ASSERT_TRUE(gate.waitHeld());
            stop();
            gate.release();
            player->waitUntilStopped();
            vd::MainThread::defaultQueue().drain();
        } else {
            runToEnd();
        }
        const auto events = fake_->events();
        const auto flushes = fake_->flushLog();
        ASSERT_FALSE(flushes.empty());
        for (std::uint32_t id : {dest_, other_}) {
            // events.size() stands for no Stop found, and soundOff is an index plus one with 0 for
            // none.
            std::size_t stopAt = events.size(), soundOff = 0;
            for (std::size_t i = 0; i < events.size(); ++i) {
                if (events[i].destination != id) continue;
                if (events[i].data == Bytes{0xFC}) stopAt = i;
                if (events[i].data.size() == 3 && events[i].data[1] == 120) soundOff = i + 1;
            }
            ASSERT_LT(stopAt, events.size()) << "no Stop for " << id;
            for (std::size_t i = stopAt + 1; i < events.size(); ++i)
                EXPECT_NE(events[i].destination, id) << "Stop is the last message";
            for (const auto& f : flushes)
                if (f.destination == id || f.destination == 0) {
                    // eventsBefore is the number of events sent ahead of the flush. With Stop at
                    // index 40, a flush just before it has 40 and passes; one just after it has 41
                    // and fails.
                    EXPECT_LE(f.eventsBefore, stopAt) << "a flush after the Stop would drop it";
                }
            // Since soundOff is one past the last silencing message, stopAt >= soundOff means that
            // message came earlier. Only dest_ carries the part, so only there is it checked.
            if (id == dest_) { EXPECT_GE(stopAt, soundOff) << "the part is silenced first"; }
        }
    }
}

// Looping a four-bar song, the bar field shows the bar being played: 1 to 4,
// then 1 again, never 5 or 6.
TEST_F(KxPlayerTest, LoopingTheBarFieldShowsTheBarBeingPlayed) {
    struct BarWindow : FakeWindow {
        KxPlayer* player = nullptr;
        std::vector<int> bars;
        void controlsDidChange() override {
            const int bar = player->controls().startBar;
            // Controls change for other reasons too, so a bar is recorded only when it differs
            // from the last one; the list then reads as the sequence shown in the field.
            if (bars.empty() || bars.back() != bar) bars.push_back(bar);
        }
    } bars;
    bars.player = player.get();
    player->setWindow(&bars);
    auto s = makeSentence(*doc, 1, 4, 4, 4);
    for (int bar = 1; bar <= 4; ++bar) addNote(*s->instruments()[0], bar, 0, 0, 240, 60 + bar);
    setList({s});
    player->setLoop(true);
    // The first pass takes the lead-in beat and 16 beats, so the second starts at t + 17 beats,
    // without a lead-in. Five beats on, at t + 22, is the second beat of bar 2.
    const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
    // Hold in bar 2 of the second pass.
    gate.holdAfter(t + kHalf + 16 * kHalf + 5 * kHalf);
    start();
    ASSERT_TRUE(gate.waitHeld());
    // Drained while the thread is still held, so the bars shown so far are recorded before the
    // stop changes the controls.
    vd::MainThread::defaultQueue().drain();
    stop();
    gate.release();
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    // The local window ends with this test while the player lives on in the fixture, so the player
    // is pointed back at the fixture's window.
    player->setWindow(&window);
    EXPECT_EQ(bars.bars, (std::vector<int>{1, 2, 3, 4, 1, 2}));
    std::vector<int> keys;
    for (auto& [key, stamp] : noteOns(1)) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{61, 62, 63, 64, 61, 62})) << "the bars the field showed";
}

// Play with every part on no destination plays nothing and says where to
// choose one; the window is not blocked.
TEST_F(KxPlayerTest, PlayWithEveryPartOnNoDestinationSaysWhereToChooseOne) {
    auto s = makeSentence(*doc, 2, 4, 4, 1);
    addNote(*s->instruments()[0], 1, 0, 0, 240, 60);
    setList({s});
    // Id 0 means no destination. The two parts are on channels 1 and 2, so both are cleared.
    doc->info()->setDestId(0, 1);
    doc->info()->setDestId(0, 2);
    runToEnd();
    EXPECT_EQ(player->controls().message, KxPlayer::kNoDestinationMessage);
    EXPECT_TRUE(noteOns(1).empty());

    // Part 2 has no notes; having a destination is what counts, not having something to play.
    doc->info()->setDestId(std::int32_t(other_), 2);  // one part is enough
    runToEnd();
    EXPECT_TRUE(player->controls().message.empty());

    doc->info()->setDestId(0x5555, 2);  // a destination that is gone counts as none
    runToEnd();
    EXPECT_EQ(player->controls().message, KxPlayer::kNoDestinationMessage);

    setList({});
    runToEnd();
    EXPECT_TRUE(player->controls().message.empty()) << "nothing to play, nothing to say";
}

TEST_F(KxPlayerTest, SongPositionCountsTheBarsBeforeTheStart) {
    auto a = makeSentence(*doc, 1, 4, 4, 8);
    auto b = makeSentence(*doc, 1, 4, 4, 4);
    setList({a, b});
    player->setStartPosition(1, 3);
    // Song position counts sixteenth notes. Eight bars of the first sentence and two of the second
    // make 10 bars of 16, which is 160.
    EXPECT_EQ(player->midiBeatAtStartPoint(), 160);
    player->setSyncSend(true);
    runToEnd();
    // The position is sent as two 7-bit bytes, low one first: 160 = 1 * 128 + 32, hence 0x20 and
    // 0x01.
    EXPECT_EQ(sentTo(dest_).front().bytes, (Bytes{0xF2, 0x20, 0x01}));
}

// A start bar set before the sentence was cut short plays from its last bar.
TEST_F(KxPlayerTest, AStartBarPastAShortenedSentencesEndStartsAtItsLastBar) {
    auto s = makeSentence(*doc, 1, 4, 4, 8);
    auto& track = *s->instruments()[0];
    for (int bar : {1, 2}) addNote(track, bar, 0, 0, 240, 60 + bar);
    setList({s});
    player->setStartPosition(0, 6);
    // The stored start bar 6 now lies outside the sentence. Bar 2 alone must sound, so key 62 is
    // heard once and key 61 not at all.
    s->setNoOfBars(2);
    runToEnd();
    auto played = noteOns(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].first, 62);
}

TEST_F(KxPlayerTest, AnEmptyListStillSendsSongPositionAndStop) {
    setList({});
    player->setSyncSend(true);
    runToEnd();
    std::vector<Bytes> bytes;
    for (auto& m : sentTo(dest_)) bytes.push_back(m.bytes);
    // The list is exact: with no beats to play there is neither a clock nor a Continue between the
    // two messages.
    EXPECT_EQ(bytes, (std::vector<Bytes>{{0xF2, 0, 0}, {0xFC}}));
}

TEST_F(KxPlayerTest, LoopGoesBackToTheFirstPerformanceWithoutLeadInOrSetUp) {
    auto a = makeSentence(*doc, 1, 4, 4, 1, 120);
    auto b = makeSentence(*doc, 1, 4, 4, 1, 60);
    // Moves the second sentence's part to channel 2, so its note can be told from those of the
    // first sentence on channel 1.
    b->instruments()[0]->setTrackNo(2);
    for (int beat = 0; beat < 4; ++beat) addNote(*a->instruments()[0], 1, beat, 0, 240, 60 + beat);
    addNote(*b->instruments()[0], 1, 0, 0, 240, 70);
    setList({a, b});
    player->setLoop(true);
    // With Loop on, Rec is not on offer.
    EXPECT_FALSE(player->controls().recEnabled);
    // The second sentence runs at 60 bpm, so its four beats last 8 * kHalf. The second pass starts
    // at t + (1 + 4 + 8) * kHalf = t + 13 * kHalf, and its third beat is at t + 15 * kHalf.
    const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
    // Hold during the third beat of the second pass over the first sentence.
    gate.holdAfter(t + 1 * kHalf + 4 * kHalf + 4 * 2 * kHalf + 2 * kHalf);
    start();
    ASSERT_TRUE(gate.waitHeld());
    stop();
    gate.release();
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();

    const std::uint64_t second = t + kHalf + 4 * kHalf + 8 * kHalf;
    EXPECT_EQ(noteOns(1), (std::vector<std::pair<int, std::uint64_t>>{{60, t + kHalf},
                                                                      {61, t + 2 * kHalf},
                                                                      {62, t + 3 * kHalf},
                                                                      {63, t + 4 * kHalf},
                                                                      {60, second},
                                                                      {61, second + kHalf},
                                                                      {62, second + 2 * kHalf}}));
    EXPECT_EQ(noteOns(2), (std::vector<std::pair<int, std::uint64_t>>{{70, t + 5 * kHalf}}));
    int programs = 0;
    // 0xC1 is a program change on channel 1; the comparison adds 1 for each one found.
    for (auto& m : sentTo(dest_)) programs += m.bytes[0] == 0xC1;
    EXPECT_EQ(programs, 2) << "the set-up and the start once each, not again at the loop";
    EXPECT_EQ(player->playingSentence(), 0);
    EXPECT_EQ(player->playingBar(), 1);
    EXPECT_EQ(window.rows, (std::vector<int>{0, 1, 0}));
}

TEST_F(KxPlayerTest, TheTempoInForceAtTheStartBarSetsThePace) {
    auto s = makeSentence(*doc, 1, 4, 4, 6, 96);
    auto& track = *s->instruments()[0];
    // Bar 3 changes the tempo from 96 to 140. Starting at bar 5 never passes the mark, so the
    // player has to look back for the tempo in force instead of taking the sentence's own.
    addValue(track, 3, 0, KxContainer::kTempo, 140);
    for (int bar : {2, 3, 5})
        for (int beat : {0, 1}) addNote(track, bar, beat, 0, 240, 60 + bar);
    setList({s});
    player->setStartPosition(0, 5);
    runToEnd();
    auto from5 = noteOns(1);
    ASSERT_EQ(from5.size(), 2u);
    EXPECT_EQ(from5[1].second - from5[0].second, span(960, 960, 140));

    fake_->clearEvents();
    player->setStartPosition(0, 1);
    runToEnd();
    auto from1 = noteOns(1);
    ASSERT_EQ(from1.size(), 6u);
    // Notes 0 and 1 are in bar 2, 2 and 3 in bar 3, 4 and 5 in bar 5. The first gap is at the old
    // tempo, the one inside bar 3 already at the new.
    EXPECT_EQ(from1[1].second - from1[0].second, span(960, 960, 96));
    EXPECT_EQ(from1[3].second - from1[2].second, span(960, 960, 140)) << "from the tempo mark's own beat";
    // From the second beat of bar 2 to the top of bar 3 is three beats, still wholly at 96.
    EXPECT_EQ(from1[2].second - from1[1].second, 3 * span(960, 960, 96));
}

TEST_F(KxPlayerTest, StopInMidBeatSilencesAndTheNextStartResumesThere) {
    auto s = makeSentence(*doc, 1, 4, 4, 4);
    for (int bar = 1; bar <= 4; ++bar)
        for (int beat = 0; beat < 4; ++beat) addNote(*s->instruments()[0], bar, beat, 0, 1920, 40 + bar * 4 + beat);
    setList({s});
    const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
    // Bar 1 starts at t + 1 beat, so bar 2, beat 1 starts at t + 6; the extra half beat puts the
    // hold after its note-on. Six notes have begun by then.
    gate.holdAfter(t + 6 * kHalf + kHalf / 2);  // inside bar 2, beat 1
    start();
    ASSERT_TRUE(gate.waitHeld());
    stop();
    // The held thread cannot finish, so the stop stays pending until the release.
    EXPECT_TRUE(player->isStopping());
    gate.release();
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    EXPECT_FALSE(player->isStopping());

    auto ons = noteOns(1);
    ASSERT_EQ(ons.size(), 6u);
    EXPECT_EQ(ons.back().first, 40 + 2 * 4 + 1);
    EXPECT_TRUE(silencedAtTheEnd(dest_, 1));
    EXPECT_EQ(player->playingSentence(), 0);
    EXPECT_EQ(player->playingBar(), 2);
    EXPECT_FALSE(player->controls().startStop);

    fake_->clearEvents();
    const std::uint64_t again = runToEnd();
    auto resumed = noteOns(1);
    ASSERT_GE(resumed.size(), 2u);
    // After a lead-in beat: bar 2 with the note still sounding from bar 1.
    EXPECT_EQ(resumed[0], (std::pair<int, std::uint64_t>{40 + 1 * 4 + 3, again + kHalf}));
    // The restart is from the top of bar 2, not from the beat of the stop. Key 47, begun one beat
    // earlier, is struck again together with 48; key 46 ended exactly at the bar line and is not.
    EXPECT_EQ(resumed[1], (std::pair<int, std::uint64_t>{40 + 2 * 4, again + kHalf}));
}

TEST_F(KxPlayerTest, StartingWhileAStopIsUnderWayStartsANewRun) {
    auto s = makeSentence(*doc, 1, 4, 4, 4);
    for (int bar = 1; bar <= 4; ++bar) addNote(*s->instruments()[0], bar, 0, 0, 480, 60 + bar);
    setList({s});
    const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
    gate.holdAfter(t + 3 * kHalf);
    start();
    ASSERT_TRUE(gate.waitHeld());
    stop();
    // The thread is still held in its beat: the press waits for its end,
    // then the new run plays until it is held in its second bar.
    std::thread releaser([this, t] {
        // start() blocks this thread until the old run ends, so the release has to come from
        // another one. The pause gives start() time to begin waiting, and release with a time sets
        // the next hold, which catches the new run.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.release(t + 3 * kHalf + 6 * kHalf);
    });
    start();
    releaser.join();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(gate.waitHeld());
    // The old run's hand-offs (its Start/Stop off among them) arrive now and
    // must leave the new run's controls alone.
    vd::MainThread::defaultQueue().drain();
    EXPECT_TRUE(player->controls().startStop);
    EXPECT_FALSE(player->controls().rewindEnabled);
    stop();
    gate.release();
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    auto ons = noteOns(1);
    // The log is not cleared between the runs, so the old run's single note comes first.
    ASSERT_EQ(ons.size(), 3u);  // bar 1, then bars 1 and 2 again
    EXPECT_EQ(ons[1].first, 61);
    EXPECT_EQ(ons[2].first, 62);
    EXPECT_FALSE(player->controls().startStop);
}

TEST_F(KxPlayerTest, TheListRunsOutAtBarOneOfTheLastPerformance) {
    auto a = makeSentence(*doc, 1, 4, 4, 1);
    auto b = makeSentence(*doc, 1, 2, 4, 2);
    addNote(*b->instruments()[0], 2, 1, 0, 480);
    auto gone = makeSentence(*doc, 1);
    std::vector<std::shared_ptr<KxPerformance>> order = {std::make_shared<KxPerformance>(a),
                                                         std::make_shared<KxPerformance>(gone),
                                                         std::make_shared<KxPerformance>(b)};
    gone.reset();  // an entry whose sentence the document let go
    // Called directly because the list holds an entry without a sentence, which setList cannot
    // express. The entry takes no time but keeps its place, so the last sentence is at index 2.
    player->setPlayPerformances(doc, order, &editor, true);
    EXPECT_EQ(player->curDocument(), doc);
    const std::uint64_t t = runToEnd();
    // One lead-in beat, four beats of the first sentence, then three beats of the 2/4 sentence
    // before bar 2, beat 1: the note is due at t + 8 beats.
    EXPECT_EQ(noteOns(1), (std::vector<std::pair<int, std::uint64_t>>{{60, t + (1 + 4 + 3) * kHalf}}));
    EXPECT_EQ(player->playingSentence(), 2);
    EXPECT_EQ(player->playingBar(), 1);
    EXPECT_EQ(player->playingSamBar(), 1);
    EXPECT_EQ(player->controls().startBar, 1);
}

TEST_F(KxPlayerTest, FollowingAClockPacesBeatsOfEighthNotesAtTheirOwnRate) {
    auto s = makeSentence(*doc, 1, 6, 8, 1);
    auto n = addNote(*s->instruments()[0], 1, 0, 0, 480);
    n->setSlur(1);
    setList({s});
    input.syncPlay = true;
    input.bpm = 120;
    player->syncPlayStart();
    runToEnd();
    // A beat here is an eighth, half a quarter, so it takes 12 of the quarter's 24 clocks. Waiting
    // for 24 would play at half speed.
    EXPECT_EQ(input.clocksPerBeat.load(), 12);
    EXPECT_EQ(input.beatsTaken.load(), 7) << "the lead-in and six beats";
    EXPECT_EQ(input.stops.load(), 1);
    // One note is played, so one note-on and one note-off are expected. Its 480 ticks, at 960 to
    // the quarter, are half of a 500 ms quarter.
    std::uint64_t on = 0, off = 0;
    for (auto& m : sentTo(dest_)) {
        if (m.bytes[0] == 0x91) on = m.stamp;
        if (m.bytes[0] == 0x81) off = m.stamp;
    }
    // An eighth at 120 quarters a minute lasts a quarter of a second.
    EXPECT_EQ(off - on, 250'000'000u);
}

TEST_F(KxPlayerTest, PositionReportsReachTheEditorOnTheMainThread) {
    auto s = makeSentence(*doc, 1, 4, 4, 2);
    editor.shown = s.get();
    std::vector<std::pair<std::string, vd::Rect>> posts;
    auto record = [&posts](const vd::Notification& n) {
        auto marker = std::any_cast<KxPlaymarker>(n.userInfo.at(kPlaymarkerKey));
        posts.push_back({n.name, marker.needsDisplayRect()});
    };
    auto& center = vd::NotificationCenter::defaultCenter();
    // record writes to posts by reference; both are declared ahead of the tokens and so are
    // destroyed after them.
    vd::ObserverToken beat(center, center.addObserver(kBeatChangeNotification, nullptr, record));
    vd::ObserverToken scroll(center, center.addObserver(kNeedsScrollNotification, nullptr, record));
    setList({s});
    // Drops what setting the list may have posted, so the indexes below count from the run.
    posts.clear();
    // runToEnd is not used because it drains the queue, and the test needs to look before that
    // happens.
    start();
    player->waitUntilStopped();
    EXPECT_TRUE(posts.empty()) << "nothing is posted from the playback thread";
    vd::MainThread::defaultQueue().drain();
    // The first redraw, then per bar a scroll, and per beat the new bar and the bar before.
    ASSERT_EQ(posts.size(), 1u + 2 * (1 + 4 * 2));
    // Two bars of one scroll and four pairs, after the first redraw, make 19 posts. Index 1 is the
    // scroll for bar 1, 2 and 3 are its first beat's pair; x is read as the bar number.
    EXPECT_EQ(posts[0].first, kBeatChangeNotification);
    EXPECT_EQ(posts[0].second.width, 1000);
    EXPECT_EQ(posts[1].first, kNeedsScrollNotification);
    EXPECT_EQ(posts[1].second.x, 1);
    EXPECT_EQ(posts[3].second.x, 0) << "the bar before the first";
    EXPECT_EQ(posts.back().second.x, 1) << "in bar 2 the bar before is 1";
}

// What is heard is what the Standard MIDI File of the song holds: a note
// longer than the rest of its sentence (an imported or damaged song) ends
// with the sentence in both, its bend curve too, plain, staccato and tied.
TEST_F(KxPlayerTest, ANotePastItsSentencesEndSoundsAsTheFileWritesIt) {
    auto a = makeSentence(*doc, 1, 4, 4, 2);
    auto b = makeSentence(*doc, 1, 4, 4, 1);
    KxTrack& track = *a->instruments()[0];
    // The sentence ends at tick 2 * 3840 = 7680. This note starts at 2880 and would run to 10560;
    // key 60 would run to 15360, key 64 to 13440 and the tied pair on 72 to 9120.
    addNote(track, 1, 3, 0, 7680, 67)->setPitchBendType(1);
    addNote(track, 2, 0, 0, 3 * 3840, 60);
    addNote(track, 2, 2, 0, 7680, 64)->setAccent(1);
    auto tied = addNote(track, 2, 3, 0, 480, 72);
    tied->setTie(1);
    tied->setPitchBendType(2);
    addNote(track, 2, 3, 480, 1920, 72)->setTie(3);
    addNote(*b->instruments()[0], 1, 0, 0, 480, 48);
    setList({a, b});
    const std::uint64_t first = runToEnd() + kHalf;  // after the lead-in beat

    // (tick, status without channel, data bytes); a note-off's velocity left out.
    using Event = std::tuple<long, int, int, int>;
    auto normal = [](long tick, int status, int d1, int d2) -> Event {
        // A note-on with velocity 0 is a note-off by the MIDI standard, and the player and the
        // file may use either form. Both are brought to 0x80 with velocity 0 so they compare
        // equal.
        if ((status & 0xF0) == 0x90 && d2 == 0) status = 0x80;
        if ((status & 0xF0) == 0x80) d2 = 0;
        return {tick, status & 0xF0, d1, d2};
    };
    std::vector<Event> heard;
    for (auto& m : sentTo(dest_)) {
        const int kind = m.bytes[0] & 0xF0;
        if ((m.bytes[0] & 0x0F) != 1 || (kind != 0x80 && kind != 0x90 && kind != 0xE0)) continue;
        // Turns nanoseconds back into ticks, 960 to a beat of kHalf. Rounding is needed because a
        // tick is not a whole number of nanoseconds.
        const long tick = std::lround(double(m.stamp - first) * 960.0 / double(kHalf));
        heard.push_back(normal(tick, m.bytes[0], m.bytes[1], m.bytes[2]));
    }

    KxSMF::Performances order{std::make_shared<KxPerformance>(a), std::make_shared<KxPerformance>(b)};
    auto chunk = KxSMF::makeTrackData(order, 1, *doc->info());
    ASSERT_TRUE(chunk);
    // A header and one track chunk make a complete file, so the reader parses it as it would one
    // from disk and the test compares decoded events, not raw bytes.
    Bytes bytes = KxSMFWriter::makeHeaderData(1);
    bytes.insert(bytes.end(), chunk->begin(), chunk->end());
    std::string error;
    auto file = KxSMFReader::read(bytes, &error);
    ASSERT_TRUE(file) << error;
    std::vector<Event> written;
    for (const auto& e : file->tracks[0].events) {
        if (e.kind() != 0x80 && e.kind() != 0x90 && e.kind() != 0xE0) continue;
        written.push_back(normal(long(e.tick), e.status, file->dataByte(e, 0), file->dataByte(e, 1)));
    }
    // Events on the same tick may come in a different order from the two sides; sorting makes the
    // comparison depend on content alone.
    std::sort(heard.begin(), heard.end());
    std::sort(written.begin(), written.end());
    // The ends, where the two may differ; then every note event.
    auto lastOf = [](const std::vector<Event>& events, int kind, int key) {
        // -1 means no such event. Two missing events would compare equal, so the check on key 60
        // against 7680 and the full comparison at the end are needed as well.
        long tick = -1;
        for (const auto& [t, k, d1, d2] : events)
            if (k == kind && (kind == 0xE0 || d1 == key)) tick = std::max(tick, t);
        return tick;
    };
    for (int key : {60, 64, 67, 72}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(lastOf(heard, 0x80, key), lastOf(written, 0x80, key));
        // At most, not exactly, 7680: a note played short may end before its sentence does.
        EXPECT_LE(lastOf(written, 0x80, key), 7680);
    }
    EXPECT_EQ(lastOf(heard, 0x80, 60), 7680) << "the long note ends with its sentence";
    // The tied chain's bend spans the chain as far as the sentence's end; the
    // file returns to the centre one step of its curve (30 ticks) later.
    EXPECT_EQ(lastOf(heard, 0xE0, 0), 7680);
    EXPECT_NEAR(lastOf(written, 0xE0, 0), 7680, 30);
    // Bends are left out of the full comparison because their last points may differ by a curve
    // step; notes must agree tick for tick, including the one in the second sentence.
    auto notes = [](const std::vector<Event>& events) {
        std::vector<Event> out;
        for (const auto& e : events)
            if (std::get<1>(e) != 0xE0) out.push_back(e);
        return out;
    };
    EXPECT_EQ(notes(heard), notes(written));
}

}  // namespace
