// The player on the JACK back-end against the JACK server that ctest
// starts, as a follower and a monitor would see it: Stop after everything
// else, and the bar field of a looped run showing the bar whose notes arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "../midi/PlayerTestSupport.h"
#include "JackTestSupport.h"
#include "platform/jack/JackMidiBackend.h"

namespace {

using jacktest::Bytes;
using jacktest::TestClient;
using jacktest::waitUntil;
using namespace playertest;

// The window: the bar field each time it changes.
class BarWindow : public FakeWindow {
public:
    explicit BarWindow(KxPlayer& player) : _player(player) {}
    void controlsDidChange() override {
        const int bar = _player.controls().startBar;
        if (_player.isPlaying() && (bars.empty() || bars.back() != bar)) bars.push_back(bar);
    }
    std::vector<int> bars;

private:
    KxPlayer& _player;
};

class JackPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "needs the JACK server that ctest starts";
        _peer = std::make_unique<TestClient>("vd-follower");
        ASSERT_TRUE(_peer->ok()) << "no JACK server answers";
        std::string error;
        auto backend = vd::JackMidiBackend::open(&error);
        ASSERT_TRUE(backend) << error;
        KxMIDIManager::useBackend(std::move(backend));
        const std::uint32_t id = _peer->inId();
        ASSERT_TRUE(waitUntil(
            [id] {
                for (const auto& d : KxMIDIManager::sharedInstance().destinations())
                    if (d.uniqueId == id) return true;
                return false;
            },
            std::chrono::seconds(3)));
        KxMIDIManager::sharedInstance().setMetronomeOnOff(true);  // off
        doc = std::make_shared<FakeDocument>();
        for (int part = 0; part < KxMidiInfo::kPartCount; ++part) doc->info()->setDestId(std::int32_t(id), part);
        player = std::make_unique<KxPlayer>();
        window = std::make_unique<BarWindow>(*player);
        player->setWindow(window.get());
    }
    void TearDown() override {
        if (player) {
            if (player->isPlaying()) press(false);
            player->waitUntilStopped();
            player.reset();
        }
        vd::MainThread::defaultQueue().drain();
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
        _peer.reset();
    }
    void press(bool on) {
        if (player->controls().startStop != on) player->changeStartStopState();
        player->startStop();
    }
    // Waits for the run's end, then for the last events to reach the peer.
    void finish() {
        player->waitUntilStopped();
        // Quiet for several JACK cycles: under load a cycle can come late, and
        // one poll without news does not mean the last events are in.
        std::size_t seen = 0;
        auto quietSince = std::chrono::steady_clock::now();
        waitUntil(
            [&] {
                const std::size_t now = _peer->count();
                const auto t = std::chrono::steady_clock::now();
                if (now != seen) {
                    seen = now;
                    quietSince = t;
                }
                return now > 0 && t - quietSince >= std::chrono::milliseconds(300);
            },
            std::chrono::seconds(3));
    }

    std::unique_ptr<TestClient> _peer;
    std::shared_ptr<FakeDocument> doc;
    std::unique_ptr<KxPlayer> player;
    std::unique_ptr<BarWindow> window;
    FakeEditor editor;
};

// A looped four-bar song of 2/4 at 480 beats a minute (a bar lasts 250 ms),
// sending clock, stopped by the user in the second pass.
TEST_F(JackPlayer, AFollowerGetsStopLastAndTheBarFieldShowsTheBarThatSounds) {
    auto s = makeSentence(*doc, 1, 2, 4, 4, 480);
    for (int bar = 1; bar <= 4; ++bar) addNote(*s->instruments()[0], bar, 0, 0, 240, 60 + bar);
    player->setPlayPerformances(doc, KxPlayer::Performances{s}, &editor, true);
    vd::MainThread::defaultQueue().drain();
    player->setSyncSend(true);
    player->setLoop(true);
    window->bars.clear();
    _peer->takeClockWatch();
    press(true);
    // Stop once the field shows bar 2 of the second pass.
    const bool second = waitUntil(
        [&] {
            const auto& b = window->bars;
            return b.size() >= 6 || std::any_of(b.begin(), b.end(), [](int bar) { return bar > 4; });
        },
        std::chrono::seconds(10));
    press(false);
    finish();
    vd::MainThread::defaultQueue().drain();
    ASSERT_TRUE(second) << "the run did not reach its second pass";
    ASSERT_FALSE(_peer->overflowed());

    const auto got = _peer->events();
    std::vector<int> keys;
    std::size_t lastClock = 0, lastSoundOff = 0, stop = 0, stops = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Bytes& b = got[i].bytes;
        if (b.size() == 3 && b[0] == 0x91 && b[2] > 0) keys.push_back(b[1]);
        if (b == Bytes{0xF8}) lastClock = i + 1;
        if (b == Bytes{0xB1, 120, 0}) lastSoundOff = i + 1;
        if (b == Bytes{0xFC}) {
            stop = i + 1;
            ++stops;
        }
    }
    ASSERT_EQ(stops, 1u) << "the follower gets Stop once";
    EXPECT_EQ(stop, got.size()) << "Stop is the last message";
    EXPECT_GT(stop, lastClock) << "no clock after the Stop";
    EXPECT_GT(stop, lastSoundOff) << "the part is silenced before the Stop";
    EXPECT_GT(lastSoundOff, 0u);

    // The field shows 1 to 4 and round again, each bar as its note arrives.
    const auto& bars = window->bars;
    ASSERT_GE(bars.size(), 6u);
    std::vector<int> expected;
    for (std::size_t i = 0; i < bars.size(); ++i) expected.push_back(int(i % 4) + 1);
    EXPECT_EQ(bars, expected);
    std::vector<int> shownKeys;
    for (int bar : bars) shownKeys.push_back(60 + bar);
    // Notes still queued for the server when Stop flushes are dropped; on a
    // loaded machine that can be the last bar or two shown. What did sound
    // must follow the field bar by bar, and the whole first pass must sound
    // unless the server lost time or its cycles fell a bar behind the real
    // clock (see TestClient::ClockWatch).
    ASSERT_LE(keys.size(), shownKeys.size());
    shownKeys.resize(keys.size());
    EXPECT_EQ(keys, shownKeys);
    const auto watch = _peer->takeClockWatch();
    if (keys.size() < 4u && (watch.breaks > 0 || watch.mostBehind >= 250000))
        GTEST_SKIP() << "the JACK server fell behind the real clock (" << watch.breaks << " breaks, "
                     << watch.mostBehind / 1000 << " ms behind): " << keys.size() << " of the first pass's 4 notes sounded";
    EXPECT_GE(keys.size(), 4u) << watch.breaks << " breaks, " << watch.mostBehind / 1000 << " ms behind";
}

}  // namespace
