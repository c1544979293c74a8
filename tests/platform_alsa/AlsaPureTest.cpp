/*
 * Exercises the parts of the ALSA back-end that can be tested without opening a sequencer: MIDI
 * bytes turned into sequencer events and back, the choice between direct output and a queue time,
 * and the endpoint lists built from port descriptions. The list tests run one made-up machine
 * through the list builder and compare names, client numbers and ids. Giving that machine other
 * client numbers shows what an id may depend on.
 */
#include <gtest/gtest.h>

#include "platform/alsa/AlsaEventCodec.h"
#include "platform/alsa/AlsaPortList.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Messages = std::vector<Bytes>;

TEST(AlsaEventCodec, MessagesBecomeSequencerEventsAndBack) {
    vd::AlsaEventCodec codec;
    ASSERT_TRUE(codec.valid());
    const Messages messages = {{0x93, 60, 100}, {0x83, 60, 64}, {0xB5, 7, 100}, {0xC9, 40},     {0xD1, 30},
                               {0xA2, 61, 5},   {0xEF, 0, 0x40}, {0xF8},        {0xFA},         {0xFB},
                               {0xFC},          {0xF2, 0x10, 0x20}, {0xF3, 3},  {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}};
    for (const Bytes& m : messages) {
        snd_seq_event_t ev;
        ASSERT_TRUE(codec.encode(m, ev)) << int(m[0]);
        EXPECT_EQ(codec.decode(ev), m) << int(m[0]);
    }

    snd_seq_event_t ev;
    ASSERT_TRUE(codec.encode({0x93, 60, 100}, ev));
    EXPECT_EQ(ev.type, SND_SEQ_EVENT_NOTEON);
    // The channel is the low four bits of the status byte, counted from 0: 0x93 gives 3.
    EXPECT_EQ(ev.data.note.channel, 3);
    EXPECT_EQ(ev.data.note.note, 60);
    EXPECT_EQ(ev.data.note.velocity, 100);
    ASSERT_TRUE(codec.encode({0xB5, 7, 100}, ev));
    EXPECT_EQ(ev.type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(ev.data.control.param, 7u);
    EXPECT_EQ(ev.data.control.value, 100);
    ASSERT_TRUE(codec.encode({0xF8}, ev));
    EXPECT_EQ(ev.type, SND_SEQ_EVENT_CLOCK);

    // Unlike the short messages above this is a named buffer, because the event keeps a pointer
    // into it: the bytes must live as long as the event is used.
    const Bytes sysex = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    ASSERT_TRUE(codec.encode(sysex, ev));
    EXPECT_EQ(ev.type, SND_SEQ_EVENT_SYSEX);
    EXPECT_EQ(ev.data.ext.len, sysex.size());
    EXPECT_EQ(ev.data.ext.ptr, sysex.data()) << "the event points into the message, copied only when output";
}

TEST(AlsaEventCodec, AnythingButOneWholeMessageIsRefused) {
    vd::AlsaEventCodec codec;
    snd_seq_event_t ev;
    // In order: nothing, a note-on without its velocity, a whole message with another status byte
    // behind it, data bytes without a status (no running status), two SysEx starts without the
    // closing 0xF7, and a status byte that MIDI leaves undefined.
    for (const Bytes& bad : Messages{{}, {0x90, 60}, {0x90, 60, 100, 0x80}, {60, 100}, {0xF0, 0x41}, {0xF0}, {0xF4}})
        EXPECT_FALSE(codec.encode(bad, ev)) << bad.size();

    // A port announcement carries no MIDI bytes, so decoding it gives an empty message.
    snd_seq_event_t announce;
    snd_seq_ev_clear(&announce);
    announce.type = SND_SEQ_EVENT_PORT_START;
    EXPECT_TRUE(codec.decode(announce).empty());
}

TEST(AlsaSchedule, FutureStampsGoOnTheQueueTheRestAtOnce) {
    const std::uint64_t zero = 1000000000ull;
    const std::uint64_t now = 3000000000ull;
    EXPECT_TRUE(vd::alsaScheduleFor(0, now, zero).direct);
    EXPECT_TRUE(vd::alsaScheduleFor(now - 1, now, zero).direct);
    EXPECT_TRUE(vd::alsaScheduleFor(now, now, zero).direct);
    // Queue time counts from zero, the host time passed last: 5000000123 - 1000000000 = 4000000123
    // ns, which is 4 s and 123 ns. A stamp equal to now still goes out directly.
    const auto s = vd::alsaScheduleFor(5000000123ull, now, zero);
    EXPECT_FALSE(s.direct);
    EXPECT_EQ(s.time.tv_sec, 4u);
    EXPECT_EQ(s.time.tv_nsec, 123u);
}

constexpr unsigned kRW = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                         SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kW = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kR = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// The shift moves the clients from 20 upwards, as if they had been started in another order, while
// 0 and 14 stay. The two UM-ONE entries differ only in their client number.
std::vector<vd::AlsaPortInfo> machine(int shift) {
    return {
        {0, 0, "System", "Timer", kRW},
        {0, 1, "System", "Announce", kR},
        {14, 0, "Midi Through", "Midi Through Port-0", kRW},
        {20 + shift, 0, "USB Keyboard", "USB Keyboard MIDI 1", kRW},
        {24 + shift, 0, "UM-ONE", "UM-ONE MIDI 1", kRW},
        {28 + shift, 0, "UM-ONE", "UM-ONE MIDI 1", kRW},
        {128 + shift, 0, "FLUID Synth (812)", "Synth input port (812:0)", kW},
        {129 + shift, 0, "Verdanto", "output", SND_SEQ_PORT_CAP_READ},
        {130 + shift, 0, "Verdanto", "VerdantoInput", kW},
        {131 + shift, 0, "Hidden", "private", kRW | SND_SEQ_PORT_CAP_NO_EXPORT},
        {132 + shift, 0, "Half", "read only without subscription", SND_SEQ_PORT_CAP_READ},
    };
}

std::vector<std::string> names(const std::vector<vd::AlsaEndpoint>& list) {
    std::vector<std::string> out;
    for (auto& e : list) out.push_back(e.endpoint.name);
    return out;
}

TEST(AlsaPortList, ListsLeaveOutOurselvesTheSystemAndThroughAsDestination) {
    // 129 and 130 are our own clients. The second of two equal names gets " #2", and the synth's
    // port name, which does not begin with its client's name, gets that in front.
    const auto lists = vd::alsaEndpointLists(machine(0), {129, 130});
    EXPECT_EQ(names(lists.destinations),
              (std::vector<std::string>{"USB Keyboard MIDI 1", "UM-ONE MIDI 1", "UM-ONE MIDI 1 #2",
                                        "FLUID Synth (812): Synth input port (812:0)"}));
    EXPECT_EQ(names(lists.sources), (std::vector<std::string>{"Midi Through Port-0", "USB Keyboard MIDI 1",
                                                              "UM-ONE MIDI 1", "UM-ONE MIDI 1 #2"}));
    EXPECT_EQ(lists.destinations[0].client, 20);
    EXPECT_EQ(lists.destinations[2].client, 28);
}

TEST(AlsaPortList, IdsComeFromNamesAndSurviveNewClientNumbers) {
    const auto before = vd::alsaEndpointLists(machine(0), {129, 130});
    // With a shift of 7 our own clients are 136 and 137, so the excluded numbers have to move
    // along.
    const auto after = vd::alsaEndpointLists(machine(7), {136, 137});
    ASSERT_EQ(before.destinations.size(), after.destinations.size());
    for (std::size_t i = 0; i < before.destinations.size(); ++i) {
        EXPECT_NE(before.destinations[i].endpoint.uniqueId, 0u);
        EXPECT_EQ(before.destinations[i].endpoint.uniqueId, after.destinations[i].endpoint.uniqueId);
    }
    EXPECT_EQ(before.destinations[0].endpoint.uniqueId, vd::midiEndpointId("USB Keyboard", "USB Keyboard MIDI 1"));
    EXPECT_EQ(before.destinations[1].endpoint.uniqueId, vd::midiEndpointId("UM-ONE", "UM-ONE MIDI 1"));
    // The suffix is part of the hashed name, so two devices of the same name still get different
    // ids.
    EXPECT_EQ(before.destinations[2].endpoint.uniqueId, vd::midiEndpointId("UM-ONE", "UM-ONE MIDI 1 #2"));
    EXPECT_EQ(before.sources[1].endpoint.uniqueId, before.destinations[0].endpoint.uniqueId)
        << "a port is one endpoint, listed in both directions";
}

}  // namespace
