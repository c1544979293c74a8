/*
 * Covers the small platform services through their in-memory or fake versions: defaults,
 * pasteboard, host clock, beep, MIDI packet list and MIDI backend. The clock, the beep handler and
 * the main queue are shared by the whole process, so tests that replace or fill them put them back
 * before returning. The fake backend reports setup changes through the main queue, and these
 * become visible only after a drain. Received MIDI takes another path and reaches its handler
 * directly on the injecting thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/Beep.h"
#include "platform/FakeMidiBackend.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/MidiPacketList.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

using namespace vd;

TEST(UserDefaults, StoredValuesOverRegisteredDefaults) {
    UserDefaults d(std::make_unique<MemoryDefaultsStore>());
    d.registerDefaults({{"Channel", std::int64_t(9)}, {"Dir", std::string("/home/x/documents")}});
    EXPECT_EQ(d.integerForKey("Channel"), 9);
    // Registered defaults are a separate layer: integerForKey already answers 9, yet nothing
    // counts as stored until a setter runs.
    EXPECT_FALSE(d.storedValue("Channel"));
    d.setInteger("Channel", 3);
    EXPECT_EQ(d.integerForKey("Channel"), 3);
    d.removeObjectForKey("Channel");
    EXPECT_EQ(d.integerForKey("Channel"), 9);
    EXPECT_EQ(d.stringForKey("Dir"), "/home/x/documents");
    EXPECT_EQ(d.integerForKey("Missing"), 0);
    // Text that reads as a number converts; text that does not falls back.
    d.setString("Channel", "12");
    EXPECT_EQ(d.integerForKey("Channel"), 12);
    d.setString("Channel", "twelve");
    // A stored text that is no number falls through to the registered 9. The result 0 is left for
    // a key such as "Missing", which has neither layer.
    EXPECT_EQ(d.integerForKey("Channel"), 9);
    d.setInteger("Dir", 5);
    EXPECT_EQ(d.stringForKey("Dir"), "5");
}

TEST(Pasteboard, MemoryBoardAndMimeNames) {
    MemoryPasteboard pb;
    pb.setData("Note", {1, 2, 3});
    EXPECT_TRUE(pb.hasType("Note"));
    EXPECT_EQ(*pb.dataForType("Note"), (Pasteboard::Bytes{1, 2, 3}));
    pb.clearContents();
    EXPECT_FALSE(pb.dataForType("Note"));

    struct Case {
        std::string type, mime;
    };
    // Space, slash and percent sign become %20, %2F and %25. The percent sign has to be escaped
    // too, or a name containing one could not be read back unchanged.
    for (auto& c : {Case{"chordCopyIdentifier", "application/x-verdanto-chordCopyIdentifier"},
                    Case{"Program Change", "application/x-verdanto-Program%20Change"},
                    Case{"a/b%", "application/x-verdanto-a%2Fb%25"}}) {
        EXPECT_EQ(Pasteboard::mimeTypeForType(c.type), c.mime);
        EXPECT_EQ(Pasteboard::typeForMimeType(c.mime), c.type);
    }
    EXPECT_FALSE(Pasteboard::typeForMimeType("text/plain"));
    // Decoding is strict: an escape cut short after one digit and a bare space both give no type,
    // even under the right prefix.
    EXPECT_FALSE(Pasteboard::typeForMimeType("application/x-verdanto-bad%2"));
    EXPECT_FALSE(Pasteboard::typeForMimeType("application/x-verdanto-a b"));
}

TEST(HostClock, ManualClockAdvancesWhenSleeping) {
    ManualHostClock clock(100);
    // Only the address of this stack object is installed, so setCurrent(nullptr) must run before
    // the test ends or later callers would use a dead clock.
    HostClock::setCurrent(&clock);
    HostClock::current().sleepUntil(500);
    EXPECT_EQ(HostClock::current().now(), 500u);
    HostClock::current().sleepUntil(200);  // the past: no change
    EXPECT_EQ(clock.now(), 500u);
    clock.advance(25);
    EXPECT_EQ(clock.now(), 525u);
    // The sleep until 200 is counted as well, although the clock already stood at 500 and did not
    // move.
    EXPECT_EQ(clock.sleepCount(), 2u);
    HostClock::setCurrent(nullptr);
    auto a = HostClock::current().now();
    auto b = HostClock::current().now();
    EXPECT_LE(a, b);
}

TEST(Beep, IsCounted) {
    Beep::resetCount();
    int heard = 0;
    Beep::setHandler([&] { ++heard; });
    Beep::beep();
    Beep::beep();
    // The handler refers to the local counter, so it is taken out before that counter goes away.
    Beep::setHandler(nullptr);
    EXPECT_EQ(Beep::count(), 2);
    EXPECT_EQ(heard, 2);
}

TEST(MidiPacketList, FillsUntilTheBufferIsFull) {
    // The capacity is 36 bytes: 4 for the list, 10 for each packet and the data itself. The two
    // notes share a packet and use 4 + 10 + 3 + 3 = 20, leaving 16. A new packet with 7 bytes
    // needs 17 and is refused, while one with 6 bytes needs 16 and fills the list exactly.
    MidiPacketList list(4 + 10 + 3 + 3 + 10 + 6);
    const std::uint8_t on[] = {0x90, 60, 100}, off[] = {0x80, 60, 0};
    const std::uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    EXPECT_TRUE(list.add(10, on, 3));
    EXPECT_TRUE(list.add(10, off, 3));  // same stamp: joins the first packet
    EXPECT_EQ(list.packets().size(), 1u);
    { const std::uint8_t big[7] = {0xF0, 1, 2, 3, 4, 5, 0xF7}; EXPECT_FALSE(list.add(20, big, 7)); }  // one byte too many
    EXPECT_TRUE(list.add(20, sysex, 6));
    EXPECT_FALSE(list.add(30, on, 3));
    EXPECT_EQ(list.packets().size(), 2u);
    EXPECT_EQ(list.byteSize(), list.capacity());
    list.init();
    EXPECT_TRUE(list.empty());
}

TEST(FakeMidiBackend, RecordsSendsFlushesAndSetupChanges) {
    // Clears out work queued by earlier tests, so that the drain below counts just the two
    // endpoint changes.
    MainThread::defaultQueue().drain();
    FakeMidiBackend fake;
    int changes = 0;
    fake.setSetupChangedHandler([&] { ++changes; });
    auto dest = fake.addDestination("Synth");
    auto src = fake.addSource("Keys");
    EXPECT_EQ(MainThread::defaultQueue().drain(), 2);
    EXPECT_EQ(changes, 2);
    EXPECT_NE(dest, 0u);
    EXPECT_EQ(dest, fake.destinations()[0].uniqueId);

    MidiPacketList list;
    const std::uint8_t on[] = {0x91, 64, 90};
    list.add(1234, on, 3);
    EXPECT_TRUE(fake.send(dest, list));
    EXPECT_FALSE(fake.send(dest + 1, list));
    ASSERT_EQ(fake.eventsTo(dest).size(), 1u);
    EXPECT_EQ(fake.events()[0].timeStamp, 1234u);
    fake.flush(0);
    EXPECT_EQ(fake.flushes(), std::vector<std::uint32_t>{0});

    std::thread::id receivedOn;
    EXPECT_TRUE(fake.connectSource(src, [&](std::uint32_t id, const MidiPacketList& p) {
        EXPECT_EQ(id, src);
        EXPECT_EQ(p.packets().size(), 1u);
        receivedOn = std::this_thread::get_id();
    }));
    EXPECT_TRUE(fake.connectSource(fake.virtualDestination().uniqueId, [](auto, auto&) {}));
    EXPECT_EQ(fake.virtualDestination().name, "VerdantoInput");
    // The handler notes the thread it runs on, and the join makes that value ready to read here.
    // The inequality below shows that received data is not moved to the main thread.
    std::thread t([&] { fake.inject(src, list); });
    t.join();
    EXPECT_NE(receivedOn, std::this_thread::get_id());
    fake.removeEndpoint(src);
    EXPECT_FALSE(fake.inject(src, list));
    // Runs anything removeEndpoint queued while the backend and the counter its handler refers to
    // still exist.
    MainThread::defaultQueue().drain();
}

TEST(MidiEndpointId, StableAndNeverZero) {
    EXPECT_EQ(midiEndpointId("USB Keys", "Port 1"), midiEndpointId("USB Keys", "Port 1"));
    EXPECT_NE(midiEndpointId("USB Keys", "Port 1"), midiEndpointId("USB Keys", "Port 2"));
    // Both pairs join to "abc", so the id must also depend on where the first name ends.
    EXPECT_NE(midiEndpointId("a", "bc"), midiEndpointId("ab", "c"));
    EXPECT_NE(midiEndpointId("", ""), 0u);
}
