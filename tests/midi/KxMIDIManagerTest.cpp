/*
 * Checks the bytes that KxMIDIManager hands to a fake MIDI backend, along with its name tables,
 * destination lookup, setup notices and metronome switch. The fixture gives the fake to the
 * manager class and keeps a plain pointer to it, so a test calls a send method and then reads back
 * what reached a destination. The shared manager and those made by create() reach the same
 * backend. Notices of setup changes pass through the main thread's queue, so a test must drain it
 * before it looks at their effect.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "midi/output/KxMIDIManager.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class KxMIDIManagerTest : public ::testing::Test {
protected:
    // The pointer is taken before the move gives the fake away. Draining and then clearing keeps
    // events from the set-up itself out of each test's results.
    void SetUp() override {
        auto fake = std::make_unique<vd::FakeMidiBackend>();
        _fake = fake.get();
        _dest = _fake->addDestination("Synth A");
        _other = _fake->addDestination("Synth B");
        KxMIDIManager::useBackend(std::move(fake));
        vd::MainThread::defaultQueue().drain();
        _fake->clearEvents();
    }
    void TearDown() override {
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
    }

    KxMIDIManager& shared() { return KxMIDIManager::sharedInstance(); }
    // Besides collecting the bytes, it expects each event to carry stamp 0, so a test that reads
    // through here also checks that its messages are sent without a scheduled time.
    std::vector<Bytes> sentTo(std::uint32_t id) const {
        std::vector<Bytes> out;
        for (auto& e : _fake->eventsTo(id)) {
            EXPECT_EQ(e.timeStamp, 0u);
            out.push_back(e.data);
        }
        return out;
    }

    vd::FakeMidiBackend* _fake = nullptr;
    std::uint32_t _dest = 0;
    std::uint32_t _other = 0;
};

TEST(KxMIDIManagerTables, GeneralMidiNamesAreSpelledAsTheProgramShowsThem) {
    // The comparison is to the letter, so names such as Recoder and Reverse Cynbal have to change
    // here and in the table together.
    const auto& gm = KxMIDIManager::gmPatch();
    ASSERT_EQ(gm.size(), 128u);
    const std::vector<std::pair<int, std::string>> spots = {
        {0, "Acoustic Grand Piano"}, {3, "Honky-tonk Piano"},    {7, "Clavi"},
        {24, "Acoustic Guitar(n)"}, {33, "Electric Bass(finger)"}, {50, "Synthstrings 1"},
        {62, "SynthBrass 1"},       {63, "Synth Brass 2"},       {74, "Recoder"},
        {87, "Lead 8"},             {96, "Fx 1"},                {111, "Shanai"},
        {119, "Reverse Cynbal"},    {121, "Breth Noise"},        {124, "TElephone Ring"},
        {127, "Gunshot"},
    };
    for (auto& [i, name] : spots) EXPECT_EQ(gm[std::size_t(i)], name) << i;
    EXPECT_EQ(KxMIDIManager::drmPatch(),
              (std::vector<std::string>{"Standard Set", "Room Set", "Power Set", "Electric Set", "Analog Set",
                                        "Jazz Set", "Brush Set", "Orchestra Set", "SFX Set"}));
}

// Index and number map both ways for the nine sets. Outside them both directions fall back to 0,
// which is also the first set: index 9 gives number 0, and number 47 gives index 0.
TEST(KxMIDIManagerTables, DrumSetNumbersRejectEverythingOutsideTheTable) {
    const int numbers[] = {0, 8, 16, 24, 25, 32, 40, 48, 56};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(KxMIDIManager::drmPatchNoFromIndex(i), numbers[i]);
        EXPECT_EQ(KxMIDIManager::drmPatchIndexFromNo(numbers[i]), i);
    }
    for (int bad : {9, 100, -1, -9, INT_MIN, INT_MAX}) EXPECT_EQ(KxMIDIManager::drmPatchNoFromIndex(bad), 0) << bad;
    for (int other : {1, 47, 127, -8, 1000}) EXPECT_EQ(KxMIDIManager::drmPatchIndexFromNo(other), 0) << other;
}

TEST_F(KxMIDIManagerTest, EachResetSendsItsSystemExclusive) {
    // Types 7 and -1 are not among the resets 0 to 4 and expect the same bytes as type 0.
    const std::vector<std::pair<int, Bytes>> cases = {
        {0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {1, {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7}},
        {2, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
        {3, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
        {4, {0xF0, 0x41, 0x10, 0x00, 0x48, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7}},
        {7, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {-1, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
    };
    for (auto& [type, bytes] : cases) {
        _fake->clearEvents();
        shared().sendGMsytemOn(_dest, type);
        EXPECT_EQ(sentTo(_dest), std::vector<Bytes>{bytes}) << "type " << type;
    }
}

// After the destination the arguments run channel, program, then the banks for controllers 0 and
// 32. All three messages travel as one event of eight bytes, each with its own status byte. A
// receiver applies the bank at the program change, so the banks come first, and zero banks are
// sent too.
TEST_F(KxMIDIManagerTest, ProgramChangeCarriesBothBanksBeforeTheProgram) {
    shared().sendProgramChange(_dest, 3, 40, 5, 2);
    shared().sendProgramChange(_dest, 0, 0, 0, 0);
    EXPECT_EQ(sentTo(_dest), (std::vector<Bytes>{{0xB3, 0, 5, 0xB3, 32, 2, 0xC3, 40}, {0xB0, 0, 0, 0xB0, 32, 0, 0xC0, 0}}));
}

TEST_F(KxMIDIManagerTest, ControllersGoOutOnTheirNumbers) {
    using Send = std::function<void(KxMIDIManager&, std::uint32_t, int, int)>;
    const std::vector<std::pair<Send, Bytes>> cases = {
        {[](auto& m, auto d, int c, int v) { m.sendVolumeChange(d, c, v); }, {0xB5, 7, 100}},
        {[](auto& m, auto d, int c, int v) { m.sendExpression(d, c, v); }, {0xB5, 11, 100}},
        {[](auto& m, auto d, int c, int v) { m.sendReverbChange(d, c, v); }, {0xB5, 91, 100}},
        {[](auto& m, auto d, int c, int v) { m.sendChorusChange(d, c, v); }, {0xB5, 93, 100}},
        {[](auto& m, auto d, int c, int v) { m.sendPanChange(d, c, v); }, {0xB5, 10, 100}},
        {[](auto& m, auto d, int c, int) { m.sendAllNoteOff(d, c); }, {0xB5, 120, 0}},
        {[](auto& m, auto d, int c, int) { m.resetAllController(d, c); }, {0xB5, 121, 0}},
    };
    for (auto& [send, bytes] : cases) {
        _fake->clearEvents();
        send(shared(), _dest, 5, 100);
        EXPECT_EQ(sentTo(_dest), std::vector<Bytes>{bytes});
    }
}

// A chord picked in the palette sounds through the shared manager, scaled
// like a new note, on and off alike.
TEST_F(KxMIDIManagerTest, ChordAuditionSoundsWithTheInitialVelocity) {
    auto& defaults = vd::UserDefaults::standard();
    KxChord chord("I-", "C ");
    const KxAuditionPart part{_dest, 2, 90, 0};
    struct Case {
        std::optional<int> stored;
        int coefficient;
    };
    // At 100 the notes go out at their own velocities.
    std::vector<int> own;
    // The case at 100 has to run first, as it fills own for the others. A missing or zero setting
    // expects 60, and 500 is held to 100.
    for (const Case& c : {Case{100, 100}, Case{std::nullopt, 60}, Case{0, 60}, Case{10, 10}, Case{500, 100}}) {
        if (c.stored) defaults.setInteger("InitialVelocity", *c.stored);
        else defaults.removeObjectForKey("InitialVelocity");
        _fake->clearEvents();
        chord.soundOn(part, shared());
        chord.soundOff(part, shared());
        const auto sent = sentTo(_dest);
        ASSERT_GE(sent.size(), 4u) << "volume, expression and notes";
        EXPECT_EQ(sent[0], (Bytes{0xB2, 7, 90}));
        EXPECT_EQ(sent[1], (Bytes{0xB2, 11, 89}));
        // After volume and expression come all note-ons, then all note-offs in the same order.
        // With three notes there would be 8 messages: ons at 2 to 4, offs at 5 to 7.
        const std::size_t notes = (sent.size() - 2) / 2;
        for (std::size_t i = 0; i < notes; ++i) {
            const Bytes& on = sent[2 + i];
            const Bytes& off = sent[2 + notes + i];
            ASSERT_EQ(on.size(), 3u);
            EXPECT_EQ(on[0], 0x92);
            EXPECT_EQ(off[0], 0x82);
            EXPECT_EQ(on[1], off[1]);
            EXPECT_EQ(on[2], off[2]) << "a note-off repeats its note-on's velocity";
            if (own.size() < notes) own.push_back(on[2]);
            // Integer division drops the fraction: a velocity of 95 would give 57 at 60 percent
            // and 9 at 10 percent.
            EXPECT_EQ(on[2], std::clamp(own[i] * c.coefficient / 100, 0, 127)) << c.coefficient;
        }
    }
    defaults.removeObjectForKey("InitialVelocity");
}

// Controllers 101 and 100 select the parameter, then 6 and 38 carry its value, here 12 semitones
// and 0 cents. The order matters, because data entry applies to whichever parameter was selected
// last.
TEST_F(KxMIDIManagerTest, PitchBendRangeIsRegisteredParameterZero) {
    shared().sendPicthBendRenge(_dest, 9, 12);
    EXPECT_EQ(sentTo(_dest), (std::vector<Bytes>{{0xB9, 101, 0, 0xB9, 100, 0, 0xB9, 6, 12, 0xB9, 38, 0}}));
}

TEST_F(KxMIDIManagerTest, ChannelsAndDataAreMaskedSoNoOtherMessageForms) {
    // A channel of 16 from a file would turn note-off (0x80) into note-on (0x90).
    EXPECT_EQ(KxMIDIManager::statusByte(0x80, 16), 0x80);
    EXPECT_EQ(KxMIDIManager::statusByte(0x90, -1), 0x9F);
    // Channels keep 4 bits and data 7: channel 16 becomes 0, program 200 becomes 72, bank 128
    // becomes 0 and 255 becomes 127. Below, channel 31 becomes 15 and range 140 becomes 12.
    shared().sendProgramChange(_dest, 16, 200, 128, 255);
    shared().sendVolumeChange(_dest, 17, 129);
    shared().sendPicthBendRenge(_dest, 31, 140);
    EXPECT_EQ(sentTo(_dest), (std::vector<Bytes>{{0xB0, 0, 0, 0xB0, 32, 127, 0xC0, 72},
                                                 {0xB1, 7, 1},
                                                 {0xBF, 101, 0, 0xBF, 100, 0, 0xBF, 6, 12, 0xBF, 38, 0}}));
}

// The caller passes only the body; the manager adds 0xF0 and 0xF7. A body one byte over the limit
// is dropped instead of cut short, and so is one with 0xF7 inside, which would end the message
// early.
TEST_F(KxMIDIManagerTest, SysExIsSentWholeOrNotAtAll) {
    Bytes body = {0x41, 0x10, 0x42};
    shared().sendSysEx(_dest, &body);
    shared().sendSysEx(_dest, nullptr);
    EXPECT_EQ(sentTo(_dest), (std::vector<Bytes>{{0xF0, 0x41, 0x10, 0x42, 0xF7}}));

    _fake->clearEvents();
    Bytes longest(KxMIDIManager::kMaxSysExBody, 0x11);
    shared().sendSysEx(_dest, &longest);
    ASSERT_EQ(sentTo(_dest).size(), 1u);
    EXPECT_EQ(sentTo(_dest)[0].size(), KxMIDIManager::kMaxSysExBody + 2);
    EXPECT_EQ(sentTo(_dest)[0].back(), 0xF7);

    _fake->clearEvents();
    Bytes tooLong(KxMIDIManager::kMaxSysExBody + 1, 0x11);
    Bytes withStatus = {0x41, 0xF7, 0x10};
    shared().sendSysEx(_dest, &tooLong);
    shared().sendSysEx(_dest, &withStatus);
    EXPECT_TRUE(_fake->events().empty());
}

// Of the sizes tried, 3 and 18 bytes go out and 20 does not. The 20-byte message is tried between
// the other two, so the test also shows that a refusal does not block the next send.
TEST_F(KxMIDIManagerTest, RawThroughSendsWhatFitsARawList) {
    auto track = KxMIDIManager::create();
    const Bytes note = {0x90, 60, 100};
    Bytes eighteen(18, 0x22);
    eighteen[0] = 0xF0;
    Bytes twenty(20, 0x22);
    twenty[0] = 0xF0;
    track->midiMessegeSend(note.data(), note.size(), _dest);
    track->midiMessegeSend(twenty.data(), twenty.size(), _dest);
    track->midiMessegeSend(eighteen.data(), eighteen.size(), _dest);
    track->midiMessegeSend(nullptr, 3, _dest);
    EXPECT_EQ(sentTo(_dest), (std::vector<Bytes>{note, eighteen}));
}

TEST_F(KxMIDIManagerTest, AnUnknownDestinationGetsNothing) {
    const std::uint32_t unknown = _dest ^ 0x5A5A5A5Au;
    Bytes body = {1, 2, 3};
    const Bytes note = {0x90, 60, 100};
    shared().sendGMsytemOn(unknown, 0);
    shared().sendProgramChange(unknown, 0, 1, 0, 0);
    shared().sendVolumeChange(unknown, 0, 1);
    shared().sendPicthBendRenge(unknown, 0, 2);
    shared().sendSysEx(unknown, &body);
    shared().midiMessegeSend(note.data(), note.size(), unknown);
    shared().sendVolumeChange(0, 0, 1);
    EXPECT_TRUE(_fake->events().empty());
    EXPECT_FALSE(shared().endpointFromId(unknown));
    ASSERT_TRUE(shared().endpointFromId(_other));
    EXPECT_EQ(shared().endpointFromId(_other)->name, "Synth B");
}

// Unlike the senders, a flush with an unknown id is not ignored: it goes to the backend as 0, the
// same as an explicit 0.
TEST_F(KxMIDIManagerTest, FlushDropsOneDestinationOrAll) {
    shared().sendMIDIFlushOutput(_other);
    shared().sendMIDIFlushOutput(_dest ^ 0x5A5A5A5Au);  // unknown: every destination
    shared().sendMIDIFlushOutput(0);
    EXPECT_EQ(_fake->flushes(), (std::vector<std::uint32_t>{_other, 0, 0}));
}

TEST_F(KxMIDIManagerTest, EveryManagerPostsOnceForEachSetupChange) {
    KxMIDIManager& sharedManager = shared();
    auto trackA = KxMIDIManager::create();
    auto trackB = KxMIDIManager::create();
    std::vector<const void*> senders;
    auto& center = vd::NotificationCenter::defaultCenter();
    // Declared after senders, so it is destroyed first and the callback cannot write to a vector
    // that is gone.
    vd::ObserverToken token(center, center.addObserver(kMIDIDidChangeNotification, nullptr,
                                                       [&](const vd::Notification& n) { senders.push_back(n.object); }));

    const std::uint32_t added = _fake->addDestination("Synth C");
    EXPECT_TRUE(senders.empty()) << "the notice reaches the managers on the main thread's queue";
    vd::MainThread::defaultQueue().drain();
    ASSERT_EQ(senders.size(), 3u);
    EXPECT_EQ(std::count(senders.begin(), senders.end(), &sharedManager), 1);
    EXPECT_EQ(std::count(senders.begin(), senders.end(), trackA.get()), 1);
    EXPECT_EQ(std::count(senders.begin(), senders.end(), trackB.get()), 1);
    for (KxMIDIManager* m : {&shared(), trackA.get(), trackB.get()}) EXPECT_EQ(m->destinations().size(), 3u);

    // A manager that has gone stops posting; one that comes back follows the list.
    senders.clear();
    trackB.reset();
    _fake->removeEndpoint(added);
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(senders.size(), 2u);
    EXPECT_FALSE(trackA->endpointFromId(added));
    trackA->sendVolumeChange(added, 0, 1);
    EXPECT_TRUE(_fake->events().empty());
}

// The argument is the state before the change, and the result is the new state: false switches the
// metronome on and returns true.
TEST(KxMIDIManagerState, MetronomeFollowsItsMenuItemAndDynamicsReset) {
    auto m = KxMIDIManager::create();
    EXPECT_FALSE(m->isMetronomeOn());
    EXPECT_TRUE(m->setMetronomeOnOff(false));
    EXPECT_TRUE(m->isMetronomeOn());
    EXPECT_FALSE(m->setMetronomeOnOff(true));
    EXPECT_FALSE(m->isMetronomeOn());
    EXPECT_EQ(m->curDynamicValue(), 0);
}

}  // namespace
