// The playback thread against a main thread that edits and drives the
// player at the same time. Run under ThreadSanitizer by scripts/tsan-playback.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "PlayerTestSupport.h"

namespace {

using miditest::Message;
using namespace playertest;

// Simulated time that still takes a little real time per sleep, so that the
// playback thread runs beside the main thread instead of racing to the end.
class ThrottledClock : public vd::HostClock {
public:
    std::uint64_t now() const override { return _now.load(); }
    void sleepUntil(std::uint64_t t) override {
        // The time only moves forward: a failed exchange reloads cur, and the loop ends once the
        // clock is at or past t, so a sleeper with an earlier target cannot set it back.
        std::uint64_t cur = _now.load();
        while (cur < t && !_now.compare_exchange_weak(cur, t)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }

private:
    std::atomic<std::uint64_t> _now{1'000'000'000ull};
};

// Fails the whole binary if a step hangs (a deadlock), instead of waiting
// for the test runner's time-out.
class Watchdog {
public:
    explicit Watchdog(int seconds) : _thread([this, seconds] {
        std::unique_lock l(_m);
        // The predicate is tested before the first wait and after each wake, so a _done set early
        // is not missed and a spurious wake is not taken for a time-out.
        if (!_cv.wait_for(l, std::chrono::seconds(seconds), [this] { return _done; })) {
            std::fprintf(stderr, "watchdog: the player did not stop in time\n");
            std::abort();
        }
    }) {}
    // Runs on a failed ASSERT too, and joins because a std::thread must not be destroyed while
    // joinable.
    ~Watchdog() {
        {
            std::lock_guard l(_m);
            _done = true;
        }
        _cv.notify_all();
        _thread.join();
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _done = false;
    // Must stay the last member: the thread starts during construction and uses the mutex,
    // condition and flag at once, and members are built in order of declaration.
    std::thread _thread;
};

class KxPlayerThreadTest : public PlayerFixture {
protected:
    // Hands the base a reference to a member that is not built yet. This works because the base
    // constructor only stores it; the clock is first used in SetUp, and TearDown destroys the
    // player before the clock goes.
    KxPlayerThreadTest() : PlayerFixture(clock) {}

    // Channels of the first destination that sound after their last all
    // sound off (or have none), or were never flushed.
    std::vector<int> stuckChannels() const {
        auto messages = sentTo(dest_);
        // Indices are kept plus one, so 0 means none seen. A note-on at index 4 and an all sound
        // off at index 2 give 5 and 3, and 3 < 5 makes the channel stuck. Sending order counts
        // here, not the stamps.
        std::map<int, std::pair<std::size_t, std::size_t>> lastOnAndOff;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const auto& b = messages[i].bytes;
            if ((b[0] & 0xF0) == 0x90) lastOnAndOff[b[0] & 0x0F].first = i + 1;
            if ((b[0] & 0xF0) == 0xB0 && b[1] == 120) lastOnAndOff[b[0] & 0x0F].second = i + 1;
        }
        auto flushes = fake_->flushes();
        const bool flushed = std::find(flushes.begin(), flushes.end(), dest_) != flushes.end() ||
                             std::find(flushes.begin(), flushes.end(), 0u) != flushes.end();
        std::vector<int> stuck;
        for (auto& [channel, marks] : lastOnAndOff)
            if (marks.first > 0 && (marks.second < marks.first || !flushed)) stuck.push_back(channel);
        return stuck;
    }

    ThrottledClock clock;
};

TEST_F(KxPlayerThreadTest, EditingTheSentenceWhilePlayingIsSafe) {
    auto s = makeSentence(*doc, 4, 4, 4, 4, 240);
    for (const auto& t : s->instruments())
        for (int bar = 1; bar <= 4; ++bar)
            for (int beat = 0; beat < 4; ++beat) addNote(*t, bar, beat, 0, 480, 60 + beat);
    KxPlayer::Performances list{s};
    player->setPlayPerformances(doc, list, nullptr, true);
    player->setLoop(true);
    player->setSyncSend(true);
    // Passing false turns the click on; the fixture passes true for off.
    KxMIDIManager::sharedInstance().setMetronomeOnOff(false);
    Watchdog watchdog(120);
    press(true);

    std::mt19937 random(7);
    std::vector<std::shared_ptr<KxNoteContainer>> added;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int edits = 0;
    while (std::chrono::steady_clock::now() < until) {
        {
            // The command ends with the inner block, so the set-up change, the queue drain and the
            // sleep below run outside it.
            KxSong::Command command(doc->song());
            auto& track = *s->instruments()[random() % 4];
            switch (random() % 6) {
                case 0:
                    added.push_back(addNote(track, 1 + int(random() % 4), int(random() % 4), 0, 960, 48 + int(random() % 24)));
                    break;
                case 1:
                    if (!added.empty()) {
                        // The vector holds only notes made by this loop, so those laid down before
                        // the start stay. The copy keeps the container alive after pop_back.
                        auto c = added.back();
                        added.pop_back();
                        if (KxTrack* owner = c->track()) owner->removeContents(c);
                    }
                    break;
                case 2:
                    if (!added.empty()) added.back()->setVcoeff(20 + int(random() % 80));
                    break;
                case 3: addValue(track, 1 + int(random() % 4), int(random() % 4), KxContainer::kTempo, 200 + int(random() % 80)); break;
                case 4: track.setExpand(!track.isExpand()); break;
                case 5: s->setTempo(200 + int(random() % 80)); break;
            }
            // Undo steps would keep removed containers alive; let them go.
            doc->undo.removeAllActions();
        }
        doc->info()->setChannel(int(random() % 16), 1 + int(random() % 4));
        vd::MainThread::defaultQueue().drain();
        ++edits;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    press(false);
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    // The loop lasts 600 ms, so more than 100 passes means under 6 ms each on average: playback
    // did not hold the edits up for long.
    EXPECT_GT(edits, 100);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(sent().empty());
}

TEST_F(KxPlayerThreadTest, AThousandStartsAndStopsLeaveNothingSoundingAndNeverHang) {
    auto s = makeSentence(*doc, 2, 4, 4, 2, 480);
    s->instruments()[1]->setTrackNo(2);
    // A note lasts 1920 ticks, two beats, and a new one starts on each beat, so a stop past the
    // lead-in nearly always cuts into a sounding note.
    for (const auto& t : s->instruments())
        for (int bar = 1; bar <= 2; ++bar)
            for (int beat = 0; beat < 4; ++beat) addNote(*t, bar, beat, 0, 1920, 60 + beat);
    KxPlayer::Performances list{s};
    player->setPlayPerformances(doc, list, nullptr, true);
    player->setLoop(true);
    std::mt19937 random(11);
    Watchdog watchdog(120);
    int sounding = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        fake_->clearEvents();
        press(true);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        press(false);
        if (random() % 4 == 0) {
            // Start again while the stop is still under way, then stop.
            press(true);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
            press(false);
        }
        // On about half the cycles the posted work runs before the wait, on the others only after
        // it; the stop has to complete either way.
        if (random() % 2) vd::MainThread::defaultQueue().drain();
        player->waitUntilStopped();
        vd::MainThread::defaultQueue().drain();
        ASSERT_FALSE(player->isPlaying());
        ASSERT_FALSE(player->isStopping());
        ASSERT_FALSE(player->controls().startStop) << cycle;
        ASSERT_EQ(stuckChannels(), std::vector<int>{}) << "cycle " << cycle;
        // A run stopped in its lead-in has no note-on and passes stuckChannels trivially, so the
        // sum shows that the check had notes to judge.
        for (auto& m : sentTo(dest_)) sounding += (m.bytes[0] & 0xF0) == 0x90;
        player->setStartPosition(0, 1);
    }
    EXPECT_GT(sounding, 100) << "many runs got past their lead-in";
}

}  // namespace
