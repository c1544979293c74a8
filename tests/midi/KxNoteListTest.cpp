/*
 * Turns small lists of play containers into MIDI through KxMIDIManager::sendNotes and checks the
 * bytes and time stamps that reach a fake backend; tempo conversion, clocks, transport messages
 * and the metronome are checked as well. A test builds containers, plays them as one list and
 * compares the messages after reducing them to ticks or bend values. Lists go through a manager of
 * the test's own, whose expression state carries over from one play() to the next. Clocks,
 * transport and metronome use the shared manager, whose state outlives a test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "midi/output/KxMIDIManager.h"
#include "midi/output/KxNoteEventRules.h"
#include "MidiTestSupport.h"
#include "platform/UserDefaults.h"

namespace {

using miditest::Bytes;
using miditest::Message;

constexpr std::uint64_t kStart = 5'000'000'000ull;

KxPlayContainer note(int tick, int duration, int number = 60, int velocity = 100) {
    KxPlayContainer c;
    c.tick = tick;
    c.duration = duration;
    c.notes = {{number, velocity}};
    return c;
}

KxPlayContainer ofKind(int kind, int tick = 0) {
    KxPlayContainer c;
    c.kind = kind;
    c.tick = tick;
    return c;
}

class KxNoteListTest : public miditest::MidiFixture {
protected:
    KxMIDIManager& manager() { return *_manager; }
    // Sends one list at 120 bpm in 4/4 from kStart, channel 2.
    std::vector<Message> play(const std::vector<KxPlayContainer>& list, int oct = 0, int startPosition = 0) {
        fake_->clearEvents();
        _manager->sendNotes(dest_, 2, list, startPosition, kStart, 960, 120, oct);
        return sentTo(dest_);
    }
    // The offsets in ticks of the messages (stamps back to ticks at 120 bpm).
    static std::vector<std::pair<int, Bytes>> timeline(const std::vector<Message>& messages) {
        std::vector<std::pair<int, Bytes>> out;
        for (const auto& m : messages) {
            // At 120 bpm and 960 ticks to the beat a second holds 1920 ticks. Adding half a
            // billion before the division rounds to the nearest tick: 450,000,000 ns gives 864. A
            // stamp before kStart would wrap, as the difference is unsigned.
            const std::uint64_t d = m.stamp - kStart;
            out.push_back({int((d * 1920 + 500'000'000) / 1'000'000'000), m.bytes});
        }
        return out;
    }
    static std::vector<int> bendValues(const std::vector<Message>& messages) {
        std::vector<int> out;
        for (const auto& m : messages)
            if ((m.bytes[0] & 0xF0) == 0xE0) out.push_back(m.bytes[1] | (m.bytes[2] << 7));
        return out;
    }

    std::shared_ptr<KxMIDIManager> _manager = KxMIDIManager::create();
};

using Timeline = std::vector<std::pair<int, Bytes>>;

TEST_F(KxNoteListTest, GateFollowsTheArticulation) {
    struct Case {
        int accent, slur, offAt;
    };
    // A plain note sounds for 90 percent of its length, a slurred one for all of it. Accent 1
    // halves it and wins over the slur; accent 2 gives the full length without one.
    for (const Case& k : {Case{0, 0, 864}, Case{1, 0, 480}, Case{1, 1, 480}, Case{0, 1, 960}, Case{2, 0, 960}}) {
        auto c = note(0, 960);
        c.accent = k.accent;
        c.slur = k.slur;
        auto messages = play({c});
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].stamp, kStart);
        EXPECT_EQ(messages[0].bytes, (Bytes{0x92, 60, 100}));
        EXPECT_EQ(messages[1].stamp, kStart + span(k.offAt)) << k.accent << "/" << k.slur;
        EXPECT_EQ(messages[1].bytes, (Bytes{0x82, 60, 100}));
    }
    // 864 ticks at 120 bpm are exactly 0.45 s.
    EXPECT_EQ(span(864), 450'000'000u);
}

// Tie 1 opens the chain, 2 continues it and 3 closes it. Only the closing note sends the note-off,
// with the usual 90 percent gate on its own length: 1920 + 864 = 2784.
TEST_F(KxNoteListTest, ATiedChainSoundsOneNote) {
    auto a = note(0, 960), b = note(960, 960), c = note(1920, 960);
    a.tie = 1;
    b.tie = 2;
    c.tie = 3;
    EXPECT_EQ(timeline(play({a, b, c})), (Timeline{{0, {0x92, 60, 100}}, {1920 + 864, {0x82, 60, 100}}}));
}

// Duration 0 sends just the note-off and -1 just the note-on, so a held note needs a later
// container to end it.
TEST_F(KxNoteListTest, DurationZeroEndsAndMinusOneHolds) {
    EXPECT_EQ(timeline(play({note(480, 0)})), (Timeline{{480, {0x82, 60, 100}}}));
    EXPECT_EQ(timeline(play({note(480, -1)})), (Timeline{{480, {0x92, 60, 100}}}));
}

TEST_F(KxNoteListTest, VelocityCoefficientTruncates) {
    auto a = note(0, -1, 60, 100);
    a.vcoeff = 60;
    auto b = note(0, -1, 62, 127);
    b.vcoeff = 55;
    auto messages = play({a, b});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].bytes[2], 60);
    EXPECT_EQ(messages[1].bytes[2], 69);
}

TEST_F(KxNoteListTest, ExpressionIsSentOnlyWhenItChanges) {
    auto d = [](int tick, int value) {
        auto c = ofKind(2, tick);
        c.dynamicValue = value;
        return c;
    };
    EXPECT_EQ(timeline(play({d(0, 90), d(120, 90), d(240, 70)})),
              (Timeline{{0, {0xB2, 11, 90}}, {240, {0xB2, 11, 70}}}));
    // The state belongs to the manager and spans lists.
    EXPECT_TRUE(play({d(0, 70)}).empty());
    // Resetting sets the remembered value to 0, so a first expression of 0 also counts as
    // unchanged and is not sent.
    manager().initDynamic();
    EXPECT_TRUE(play({d(0, 0)}).empty());
    EXPECT_EQ(play({d(0, 5)}).size(), 1u);
}

TEST_F(KxNoteListTest, ProgramStatusTableMessagesAndSysEx) {
    auto program = ofKind(3);
    program.prgChange = 40;
    program.bank00 = 5;
    program.bank32 = 2;
    auto pressure = ofKind(6, 10);  // KeyPressure: note, value
    pressure.notes = {{64, 100}};
    pressure.dynamic = 300;  // low 8 bits 44, sent as 7 bits
    auto bend = ofKind(303, 20);  // 14-bit value, low then high
    // 0x2345 splits into 7-bit halves: the low one is 0x45, and 0x2345 >> 7 is 0x46.
    bend.dynamic = 0x2345;
    auto channelProgram = ofKind(50, 30);  // one data byte
    channelProgram.dynamic = 7;
    auto modulation = ofKind(8, 40);
    modulation.dynamic = 99;
    auto sysex = ofKind(401, 50);
    sysex.sysExData = Bytes{0x41, 0x10};
    auto emptySysex = ofKind(401, 60);
    auto tempo = ofKind(4, 70);
    tempo.dynamic = 140;
    auto unknown = ofKind(399, 80);
    // The empty SysEx, the tempo and kinds 1 and 399 are expected to send nothing. The shift of 12
    // moves the pressure note from 64 to 76 but leaves data values alone.
    EXPECT_EQ(timeline(play({program, pressure, bend, channelProgram, modulation, sysex, emptySysex, tempo, ofKind(1),
                             unknown},
                            12)),
              (Timeline{{0, {0xB2, 0, 5}},
                        {0, {0xB2, 32, 2}},
                        {0, {0xC2, 40}},
                        {10, {0xA2, 76, 300 & 0x7F}},
                        {20, {0xE2, 0x45, 0x46}},
                        {30, {0xC2, 7}},
                        {40, {0xB2, 1, 99}},
                        {50, {0xF0, 0x41, 0x10, 0xF7}}}));
}

// A bad item is left out whole while the rest of the list still goes out. Note 120 shifted by 12
// is 132 and loses both its on and its off; pressure on 125 becomes 137. A 255-byte body passes
// and is 257 bytes once framed, while 256 is refused.
TEST_F(KxNoteListTest, BadBytesAreNeverSent) {
    auto high = note(0, 480, 120);  // 120 + 12 leaves the MIDI range
    auto fine = note(0, 480, 100);
    auto pressure = ofKind(6, 0);
    pressure.notes = {{125, 100}};
    auto longSysex = ofKind(401);
    longSysex.sysExData = Bytes(256, 0x01);
    auto statusInside = ofKind(401);
    statusInside.sysExData = Bytes{0x01, 0xF7, 0x02};
    auto edgeSysex = ofKind(401);
    edgeSysex.sysExData = Bytes(255, 0x01);
    auto messages = play({high, fine, pressure, longSysex, statusInside, edgeSysex}, 12);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x92, 112, 100}));
    EXPECT_EQ(messages[1].bytes, (Bytes{0x82, 112, 100}));
    EXPECT_EQ(messages[2].bytes.size(), 257u);
}

TEST_F(KxNoteListTest, BendTypeOneRisesToTheNote) {
    auto c = note(0, 960);
    c.slur = 1;  // sounds its full length
    c.pitchBendType = 1;
    // Half of 960 ticks, so the bend reaches the centre at 480. It starts 1366 below and is still
    // 1024 below at 240, halfway through, so the rise is not linear. The further 8192 at 960
    // closes the note.
    c.pitchBendLength = 50;
    c.pitchBendDepth = 2;
    auto line = timeline(play({c}));
    std::map<int, int> bends;
    for (auto& [tick, bytes] : line)
        if (bytes[0] == 0xE2) bends[tick] = bytes[1] | (bytes[2] << 7);
    EXPECT_EQ(bends.at(0), 8192 - 1366);
    EXPECT_EQ(bends.at(240), 7168);
    EXPECT_EQ(bends.at(480), 8192);
    EXPECT_EQ(bends.at(510), 8192);
    EXPECT_EQ(bends.count(540), 0u);
    EXPECT_EQ(bends.at(960), 8192);
    EXPECT_EQ(line.back().first, 960);
}

TEST_F(KxNoteListTest, EveryBendTypeEndsAtRestAndStaysInRange) {
    for (int type = 1; type <= 7; ++type) {
        // Sampled from 0 up to 255, the largest value a byte holds. Whatever the length, the last
        // bend must be 8192, or later notes on the channel would sound out of tune.
        for (int length : {0, 20, 100, 255}) {
            auto c = note(0, 1920);
            c.slur = 1;
            c.pitchBendType = std::uint8_t(type);
            c.pitchBendLength = std::uint8_t(length);
            c.pitchBendDepth = 12;
            auto values = bendValues(play({c}));
            ASSERT_FALSE(values.empty());
            EXPECT_EQ(values.back(), 8192) << type << "/" << length;
            for (int v : values) EXPECT_TRUE(v >= 0 && v <= 16383);
        }
    }
    auto trill = note(0, 1920);
    trill.slur = 1;
    trill.pitchBendType = 4;
    trill.pitchBendLength = 20;
    trill.pitchBendDepth = 12;
    auto values = bendValues(play({trill}));
    EXPECT_EQ(values.front(), 8192);
    EXPECT_NE(std::find(values.begin(), values.end(), 16383), values.end());
    // The last pair is left out, because the closing centre may repeat a step that already was
    // 8192.
    for (std::size_t i = 1; i + 1 < values.size(); ++i) EXPECT_NE(values[i], values[i - 1]);
}

TEST_F(KxNoteListTest, ALongCurveNeverCrowdsOutTheRestOfTheBeat) {
    // A tied chain over 64 bars with a falling curve over all of it, then
    // two more notes: every step, the closing centre and both notes go out.
    auto chain = note(0, 960);
    chain.tie = 1;
    chain.slur = 1;
    chain.pitchBendType = 2;
    chain.pitchBendLength = 100;
    chain.pitchBendDepth = 2;
    // The curve follows the chain's length, not the 960 ticks of this note: 64 bars of 3840 ticks
    // with a step every 30 give 8192 steps, plus one for the far end and one closing centre, 8194
    // in all.
    chain.chainDuration = 64 * 3840;
    auto messages = play({chain, note(0, 480, 64), note(480, 480, 67)});
    EXPECT_EQ(bendValues(messages).size(), std::size_t(64 * 3840 / 30 + 1 + 1));
    EXPECT_EQ(bendValues(messages).back(), 8192);
    int ons = 0;
    for (auto& m : messages) ons += (m.bytes[0] & 0xF0) == 0x90;
    EXPECT_EQ(ons, 3);
}

TEST_F(KxNoteListTest, AnUnknownDestinationChangesNothing) {
    auto d = ofKind(2);
    d.dynamicValue = 50;
    manager().sendNotes(12345, 0, {d}, 0, kStart, 960, 120, 0);
    EXPECT_TRUE(fake_->events().empty());
    // The value must not be remembered either; otherwise the same expression sent later to a real
    // destination would be dropped as unchanged.
    EXPECT_EQ(manager().curDynamicValue(), 0);
}

TEST_F(KxNoteListTest, TempoConversion) {
    EXPECT_EQ(KxMIDIManager::convertTimeStampfromDuration(960, 960, 60), 1'000'000'000u);
    EXPECT_EQ(KxMIDIManager::convertTimeStampfromDuration(480, 480, 120), 500'000'000u);
    // The negative span comes back wrapped, so adding it to a stamp moves that stamp back.
    // timeStampAt stops at 0 instead of wrapping: 100 ns less one second gives 0.
    EXPECT_EQ(KxMIDIManager::convertTimeStampfromDuration(-960, 960, 60), std::uint64_t(-1'000'000'000ll));
    for (int bad : {0, -1, INT_MIN}) {
        EXPECT_EQ(KxMIDIManager::convertTimeStampfromDuration(960, 960, bad), 0u);
        EXPECT_EQ(KxMIDIManager::convertTimeStampfromDuration(960, bad, 120), 0u);
    }
    EXPECT_EQ(KxMIDIManager::timeStampAt(100, -960, 960, 60), 0u);
    EXPECT_EQ(KxMIDIManager::timeStampAt(2'000'000'000, -960, 960, 60), 1'000'000'000u);
}

TEST_F(KxNoteListTest, ClocksFollowTheBeatLength) {
    auto& shared = KxMIDIManager::sharedInstance();
    // A clock falls every 40 ticks, 24 to a quarter note of 960, so the count grows with the beat:
    // 480 / 40 = 12.
    for (auto [beat, count] : {std::pair{480, 12}, std::pair{960, 24}, std::pair{1920, 48}}) {
        fake_->clearEvents();
        shared.sendClock(kStart, beat, 120);
        for (auto id : {dest_, other_}) {
            auto messages = sentTo(id);
            ASSERT_EQ(int(messages.size()), count) << beat;
            for (int k = 0; k < count; ++k) {
                EXPECT_EQ(messages[std::size_t(k)].bytes, Bytes{0xF8});
                EXPECT_EQ(messages[std::size_t(k)].stamp, kStart + span(40 * k, beat, 120));
            }
        }
    }
}

TEST_F(KxNoteListTest, SongPositionContinueAndStopGoEverywhere) {
    auto& shared = KxMIDIManager::sharedInstance();
    // 160 goes out in two 7-bit halves, low first: 32 + 1 * 128. Pointer and stop carry stamp 0,
    // while continue is stamped kStart.
    shared.setSongPointer(160);
    shared.sendContinue(kStart);
    shared.sendStop();
    for (auto id : {dest_, other_}) {
        auto messages = sentTo(id);
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].bytes, (Bytes{0xF2, 0x20, 0x01}));
        EXPECT_EQ(messages[0].stamp, 0u);
        EXPECT_EQ(messages[1].bytes, Bytes{0xFB});
        EXPECT_EQ(messages[1].stamp, kStart);
        EXPECT_EQ(messages[2].bytes, Bytes{0xFC});
        EXPECT_EQ(messages[2].stamp, 0u);
    }
}

TEST_F(KxNoteListTest, MetronomeClicksTopAndOffBeats) {
    auto& defaults = vd::UserDefaults::standard();
    defaults.setInteger(KxMIDIManager::kMetronomeEndPointKey, other_);
    defaults.setInteger(KxMIDIManager::kMetronomeChannelKey, 9);
    defaults.setInteger(KxMIDIManager::kMetronomeTopBeatNoteKey, 34);
    defaults.setInteger(KxMIDIManager::kMetronomeOffBeatNoteKey, 33);
    auto& shared = KxMIDIManager::sharedInstance();
    shared.sendMetronome(-4, 4, kStart, 960, 120);
    EXPECT_TRUE(fake_->events().empty()) << "off by default";
    shared.setMetronomeOnOff(false);
    // A beat is a top beat when it divides evenly by the beats per bar, also before zero: -4 in 4
    // and -6 in 3 are, -3 and 5 in 4 are not.
    for (auto [beat, note, velocity] : {std::tuple{-4, 34, 0x50}, std::tuple{-3, 33, 0x3C}, std::tuple{0, 34, 0x50},
                                        std::tuple{5, 33, 0x3C}, std::tuple{-6, 34, 0x50}}) {
        fake_->clearEvents();
        shared.sendMetronome(beat, beat == -6 ? 3 : 4, kStart, 960, 120);
        auto messages = sentTo(other_);
        ASSERT_EQ(messages.size(), 2u) << beat;
        EXPECT_EQ(messages[0].bytes, (Bytes{0x99, std::uint8_t(note), std::uint8_t(velocity)}));
        EXPECT_EQ(messages[0].stamp, kStart);
        EXPECT_EQ(messages[1].bytes, (Bytes{0x89, std::uint8_t(note), std::uint8_t(velocity)}));
        EXPECT_EQ(messages[1].stamp, kStart + span(120));
    }
    // Settings that cannot form a message send nothing.
    fake_->clearEvents();
    // Channel 16 is refused here, not masked down to 0 as in statusByte. The second call has a top
    // note of 200 and also passes 0 beats per bar.
    defaults.setInteger(KxMIDIManager::kMetronomeChannelKey, 16);
    shared.sendMetronome(0, 4, kStart, 960, 120);
    defaults.setInteger(KxMIDIManager::kMetronomeChannelKey, 9);
    defaults.setInteger(KxMIDIManager::kMetronomeTopBeatNoteKey, 200);
    shared.sendMetronome(0, 0, kStart, 960, 120);
    EXPECT_TRUE(fake_->events().empty());
    // The shared manager and the defaults outlive this test, so both are put back; the check for
    // off by default relies on it.
    shared.setMetronomeOnOff(true);
    for (auto key : {KxMIDIManager::kMetronomeEndPointKey, KxMIDIManager::kMetronomeChannelKey,
                     KxMIDIManager::kMetronomeTopBeatNoteKey, KxMIDIManager::kMetronomeOffBeatNoteKey})
        defaults.removeObjectForKey(key);
}

}  // namespace
