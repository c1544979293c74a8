/*
 * Runs the JACK MIDI back-end against a live server, with a test client as the peer that records
 * what arrives and sends what the back-end should receive. The fixture opens the peer first, then
 * the back-end, and waits until the back-end lists the peer's input, since sends address it by id.
 * The peer's record grows during a test, so repeated rounds compare against a count taken
 * beforehand. Stamps are host time in nanoseconds, JACK's own times microseconds. Without
 * JACK_DEFAULT_SERVER in the environment the tests are skipped.
 */
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/jack/JackMidiBackend.h"
#include "platform/jack/MidiBackendFactory.h"
#include "JackTestSupport.h"

namespace {

using jacktest::Bytes;
using jacktest::TestClient;
using jacktest::waitUntil;

std::uint64_t hostNow() { return vd::SteadyHostClock().now(); }

class JackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "needs the JACK server that ctest starts";
        _peer = std::make_unique<TestClient>("vd-peer");
        ASSERT_TRUE(_peer->ok()) << "no JACK server answers";
        std::string error;
        _backend = vd::JackMidiBackend::open(&error);
        ASSERT_TRUE(_backend) << error;
        ASSERT_TRUE(waitUntil([&] { return lists(_backend->destinations(), _peer->inId()); },
                              std::chrono::seconds(3)));
    }
    // This runs after a skipped or failed SetUp too, when either pointer may still be null. The
    // queue is drained last, so that calls left for the main thread do not run in the middle of
    // the next test.
    void TearDown() override {
        _backend.reset();
        _peer.reset();
        vd::MainThread::defaultQueue().drain();
    }

    static bool lists(const std::vector<vd::MidiEndpoint>& list, std::uint32_t id) {
        return std::any_of(list.begin(), list.end(), [id](const vd::MidiEndpoint& e) { return e.uniqueId == id; });
    }
    // Host time to JACK time, measured here apart from the back-end (the
    // narrowest of a few readings, in case this thread is preempted).
    static double jackMicros(std::uint64_t host) {
        std::uint64_t bestWidth = ~0ull;
        double offset = 0;
        for (int i = 0; i < 5; ++i) {
            const std::uint64_t before = hostNow();
            const double jackNow = double(jack_get_time());
            const std::uint64_t after = hostNow();
            if (after - before < bestWidth) {
                bestWidth = after - before;
                // The JACK reading is matched with the middle of the two host readings around it.
                // Readings of 4000000 and 4002000 ns around a JACK time of 9001 us give 9001 -
                // 4001 = 5000, so a host stamp of 10000000 ns becomes 15000 us. Halving before
                // adding keeps the sum from overflowing.
                offset = jackNow - double(before / 2 + after / 2) / 1000.0;
            }
        }
        return double(host) / 1000.0 + offset;
    }
    // Connects two ports and waits until the running graph has the connection.
    static bool connect(jack_client_t* client, const std::string& from, const std::string& to) {
        // A connection that exists already counts as a failure too, since jack_connect then
        // returns EEXIST.
        if (jack_connect(client, from.c_str(), to.c_str()) != 0) return false;
        jack_port_t* port = jack_port_by_name(client, from.c_str());
        return port && waitUntil([&] { return jack_port_connected_to(port, to.c_str()) != 0; },
                                 std::chrono::seconds(2));
    }

    std::unique_ptr<TestClient> _peer;
    std::unique_ptr<vd::JackMidiBackend> _backend;
};

// Events are judged against the server's cycle clock, which a busy machine
// can break or push ahead of the real clock (see TestClient::ClockWatch). A
// run where that happened, or where this thread sent later than its first
// stamp minus the clock's lead, says nothing about the stamping and is made
// again; every run is checked for whole events in order.
TEST_F(JackEndToEnd, NotesSysExAndClockArriveWholeAtTheFramesOfTheirStamps) {
    constexpr int kAttempts = 6;
    int attempt = 0;
    for (; attempt < kAttempts; ++attempt) {
        const std::size_t before = _peer->count();
        // The result is dropped, so that the reading taken after the events covers this attempt
        // alone.
        _peer->takeClockWatch();
        // The first stamp lies 150 ms ahead, which leaves time to build and hand over all three
        // lists before anything is due.
        const std::uint64_t base = hostNow() + 150000000ull;
        std::vector<std::pair<std::uint64_t, Bytes>> expected;
        vd::MidiPacketList notes(4096), sysex(300), clock(1024);
        notes.init();
        sysex.init();
        clock.init();
        for (int i = 0; i < 8; ++i) {
            // A note starts every 12 ms and lasts 7 ms, so the last note-off is due at 7 * 12 + 7
            // = 91 ms. The SysEx at 101 ms and the clocks from 110 ms on follow it, which makes
            // the order of arrival definite across the three lists.
            const std::uint64_t on = base + std::uint64_t(i) * 12000000ull;
            const Bytes noteOn = {0x91, std::uint8_t(60 + i), 100}, noteOff = {0x81, std::uint8_t(60 + i), 0};
            ASSERT_TRUE(notes.add(on, noteOn));
            ASSERT_TRUE(notes.add(on + 7000000ull, noteOff));
            expected.push_back({on, noteOn});
            expected.push_back({on + 7000000ull, noteOff});
        }
        const Bytes reset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
        ASSERT_TRUE(sysex.add(base + 101000000ull, reset));
        expected.push_back({base + 101000000ull, reset});
        // The division gives 20833333 ns, so the last of the 24 clocks is due about 589 ms after
        // base, well within the three seconds allowed below.
        const std::uint64_t tick = 500000000ull / 24;  // a quarter note at 120 bpm
        for (int k = 0; k < 24; ++k) {
            const std::uint64_t at = base + 110000000ull + std::uint64_t(k) * tick;
            ASSERT_TRUE(clock.add(at, Bytes{0xF8}));
            expected.push_back({at, {0xF8}});
        }
        ASSERT_TRUE(_backend->send(_peer->inId(), notes));
        ASSERT_TRUE(_backend->send(_peer->inId(), sysex));
        ASSERT_TRUE(_backend->send(_peer->inId(), clock));
        const std::uint64_t sentAt = hostNow();
        EXPECT_FALSE(_backend->send(_peer->inId() ^ 1u, clock)) << "an unknown destination";

        ASSERT_TRUE(waitUntil([&] { return _peer->count() >= before + expected.size(); }, std::chrono::seconds(3)))
            << _peer->count() - before << " of " << expected.size() << " events arrived";
        // Waiting a little longer lets surplus events come in, so the exact count below also
        // catches duplicates.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        auto got = _peer->events();
        // Events of earlier attempts are cut off, which leaves got and expected with the same
        // indices.
        got.erase(got.begin(), got.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(got.size(), expected.size());
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, expected[i].second) << i;

        const auto watch = _peer->takeClockWatch();
        // The lead is in microseconds, the stamps in nanoseconds. With a lead of 20000 us the
        // lists must have been sent more than 20 ms before base, or the server's clock may have
        // passed the first stamp already.
        if (watch.breaks > 0 || sentAt + std::uint64_t(watch.mostAhead) * 1000 >= base)
            continue;
        // Within a frame, as long as the server's clock makes one in the
        // cycle (a stalled server stretches its estimate of the period).
        for (std::size_t i = 0; i < got.size(); ++i) {
            const double off = got[i].usec - jackMicros(expected[i].first);
            // One frame plus 2 us is allowed either way: at 48 kHz a frame is about 20.8 us, so
            // the limit is about 22.8 us.
            EXPECT_LE(std::abs(off), got[i].frameUsec + 2.0)
                << "event " << i << " is " << off / got[i].frameUsec << " frames off its stamp";
        }
        break;
    }
    // The count is reached only if every run was given up with continue; a run that was judged
    // leaves by the break with a smaller number.
    if (attempt == kAttempts)
        GTEST_SKIP() << "the JACK server did not keep time through any of " << kAttempts
                     << " runs (the machine is too busy); only the events' order and bytes were checked";
}

TEST_F(JackEndToEnd, EventsWithoutAFutureStampGoOutAtOnce) {
    vd::MidiPacketList list(256);
    list.init();
    // Stamp 0 and the stamp 1 ms in the past below both count as due. The two packets must arrive
    // as three events, in the order they were added.
    ASSERT_TRUE(list.add(0, Bytes{0xB0, 7, 1, 0xC0, 5}));  // two messages in one packet
    ASSERT_TRUE(list.add(hostNow() - 1000000ull, Bytes{0xFA}));
    ASSERT_TRUE(_backend->send(_peer->inId(), list));
    ASSERT_TRUE(waitUntil([&] { return _peer->count() >= 3; }, std::chrono::seconds(2)));
    const auto got = _peer->events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, (Bytes{0xB0, 7, 1}));
    EXPECT_EQ(got[1].bytes, (Bytes{0xC0, 5}));
    EXPECT_EQ(got[2].bytes, (Bytes{0xFA}));
}

TEST_F(JackEndToEnd, FlushDropsWhatIsStillPending) {
    // A flush by the peer's id and one by 0 must both drop what is queued for the peer.
    for (std::uint32_t which : {_peer->inId(), 0u}) {
        const std::size_t before = _peer->count();
        const std::uint64_t base = hostNow() + 300000000ull;
        vd::MidiPacketList pending(1024);
        pending.init();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(pending.add(base + std::uint64_t(i) * 1000000ull, Bytes{0x90, 60, 1}));
        ASSERT_TRUE(_backend->send(_peer->inId(), pending));
        _backend->flush(which);
        vd::MidiPacketList after(64);
        after.init();
        // This note-off is the marker: it is due at 50 ms after base, the ten pending notes at 0
        // to 9 ms. A note that survived the flush would arrive first and make the count wrong.
        ASSERT_TRUE(after.add(base + 50000000ull, Bytes{0x80, 61, 0}));
        ASSERT_TRUE(_backend->send(_peer->inId(), after));

        ASSERT_TRUE(waitUntil([&] { return _peer->count() > before; }, std::chrono::seconds(2)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto got = _peer->events();
        ASSERT_EQ(got.size(), before + 1) << "flush of " << which;
        EXPECT_EQ(got.back().bytes, (Bytes{0x80, 61, 0}));
    }
}

TEST_F(JackEndToEnd, APortThatAppearsIsAnnouncedAndOurOwnAreNot) {
    std::atomic<int> notices{0};
    _backend->setSetupChangedHandler([&] { ++notices; });

    // Our first send to a destination registers an output port of ours.
    vd::MidiPacketList list(64);
    list.init();
    ASSERT_TRUE(list.add(0, Bytes{0xFE}));
    ASSERT_TRUE(_backend->send(_peer->inId(), list));
    // The condition is never true, so this just waits out 200 ms in which an unwanted notice could
    // come.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(notices.load(), 0);

    TestClient late("vd-late");
    ASSERT_TRUE(late.ok());
    EXPECT_TRUE(waitUntil([&] { return notices.load() > 0; }, std::chrono::seconds(3)));
    EXPECT_TRUE(lists(_backend->destinations(), late.inId()));
    EXPECT_TRUE(lists(_backend->sources(), late.outId()));
    EXPECT_FALSE(lists(_backend->destinations(), _backend->virtualDestination().uniqueId));
    // The handler refers to the local counter and has to be removed before that goes out of scope.
    _backend->setSetupChangedHandler(nullptr);
}

TEST_F(JackEndToEnd, ReceivingRunsOnTheBackEndsOwnThread) {
    // The receiver fills this on another thread than the one that checks it, so each access takes
    // the mutex.
    struct Received {
        std::mutex mutex;
        std::vector<std::pair<std::uint32_t, Bytes>> packets;
        bool onMain = false;
    } received;
    auto receiver = [&](std::uint32_t source, const vd::MidiPacketList& list) {
        std::lock_guard lock(received.mutex);
        received.onMain = received.onMain || vd::MainThread::isMainThread();
        for (auto& p : list.packets()) received.packets.push_back({source, p.data});
    };
    auto packetCount = [&] {
        std::lock_guard lock(received.mutex);
        return received.packets.size();
    };

    const std::uint32_t virtualId = _backend->virtualDestination().uniqueId;
    ASSERT_EQ(virtualId, vd::midiEndpointId("Verdanto", "VerdantoInput"));
    ASSERT_TRUE(_backend->connectSource(virtualId, receiver));
    const std::string ours = _backend->clientName() + ":VerdantoInput";
    // For the virtual destination the peer makes the JACK connection itself; connectSource only
    // names the receiver for it.
    ASSERT_TRUE(connect(_peer->client(), _peer->name() + ":out", ours));
    _peer->sendOnce({0x92, 64, 90});
    ASSERT_TRUE(waitUntil([&] { return packetCount() >= 1; }, std::chrono::seconds(2)));
    // The first path is cut before the second is opened. Otherwise the next message could arrive
    // by both, and there would be three packets instead of two.
    jack_disconnect(_peer->client(), (_peer->name() + ":out").c_str(), ours.c_str());

    ASSERT_TRUE(_backend->connectSource(_peer->outId(), receiver));
    _peer->sendOnce({0xB2, 1, 2});
    ASSERT_TRUE(waitUntil([&] { return packetCount() >= 2; }, std::chrono::seconds(2)));

    std::lock_guard lock(received.mutex);
    EXPECT_FALSE(received.onMain);
    ASSERT_EQ(received.packets.size(), 2u);
    EXPECT_EQ(received.packets[0], (std::pair<std::uint32_t, Bytes>{virtualId, {0x92, 64, 90}}));
    EXPECT_EQ(received.packets[1], (std::pair<std::uint32_t, Bytes>{_peer->outId(), {0xB2, 1, 2}}));
    EXPECT_FALSE(_backend->connectSource(12345, receiver));
}

TEST(JackBackendChoice, AJackServerIsFoundOrChosen) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "needs the JACK server that ctest starts";
    setenv("VERDANTO_MIDI", "jack", 1);
    EXPECT_EQ(vd::makeMidiBackend()->backendName(), "jack");
    unsetenv("VERDANTO_MIDI");
    // Without the variable, JACK is expected only where the ALSA sequencer device does not exist.
    // Where it does, the default choice is left unchecked.
    if (::access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(vd::makeMidiBackend()->backendName(), "jack");
    }
}

}  // namespace
