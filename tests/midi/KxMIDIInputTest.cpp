/*
 * Feeds raw MIDI packets to the input through a fake source and checks what comes out: bytes
 * passed through, a measured tempo, player moves, remote keys, analysed chords and recorded notes.
 * Effects on the player or the editor wait in the main queue, so tests drain it before looking.
 * The recording tests also hold the player at a gate clock, so that packets arrive while it is
 * under way. The input works from stored settings and a table of armed tracks, so a change to
 * either must be announced before packets are injected.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PlayerTestSupport.h"
#include "midi/KxMIDIInput.h"
#include "midi/KxRealTimeRecording.h"
#include "midi/MidiInputNotifications.h"
#include "model/ModelNotifications.h"
#include "theory/KxNotesForAnalyze.h"
#include "platform/NotificationCenter.h"
#include "theory/KxStaff.h"

namespace {

using miditest::Bytes;
using namespace playertest;

constexpr std::uint64_t kHalf = 500'000'000;  // one beat at 120 bpm

// Stands in for the sentence editor: hands out what a test puts in its fields and records the
// remote keys in the order they arrive.
class FakeInputEditor : public KxMIDIInputEditor {
public:
    KxSentenceProtocol* selectedSentence() const override { return sentence; }
    std::shared_ptr<KxTrack> activeTrack() const override { return active; }
    void performRemoteKey(KxRemoteKey key) override { keys.push_back(key); }
    KxSentenceProtocol* sentence = nullptr;
    std::shared_ptr<KxTrack> active;
    std::vector<KxRemoteKey> keys;
};

class KxMIDIInputTest : public PlayerFixture {
protected:
    KxMIDIInputTest() : PlayerFixture(gate) {}
    void SetUp() override {
        PlayerFixture::SetUp();
        source = fake_->addSource("Keyboard");
        vd::UserDefaults::standard().setInteger("InputEndPointKey", source);
        input = std::make_unique<KxMIDIInput>(*fake_, player.get());
        input->setSentenceEditor(&inputEditor);
    }
    void TearDown() override {
        // A player held at the gate is let go first, or stopping it could wait forever. The input
        // goes next because it was given a bare pointer to the player.
        gate.release();
        input.reset();
        // These defaults outlive the test, so the keys that tests here set go back to 0.
        for (const char* key : {"InputEndPointKey", "RightArrowAssignStatusKey", "RightArrowAssignValueKey",
                                "ReturnAssignStatusKey", "ReturnAssignValueKey", "DeleteAssignStatusKey"})
            vd::UserDefaults::standard().setInteger(key, 0);
        PlayerFixture::TearDown();
    }
    // One packet per entry, each with its own stamp (0: now).
    void inject(const std::vector<Bytes>& packets, std::uint64_t stamp = 0, std::uint64_t step = 0) {
        vd::MidiPacketList list(4096);
        list.init();
        // Packet i is stamped stamp + i * (step + 1), so stamps differ even with step 0. Callers
        // who want an exact spacing pass one less: 25'000'000 - 1 gives 25 ms.
        for (std::size_t i = 0; i < packets.size(); ++i)
            ASSERT_TRUE(list.add(stamp ? stamp + i * step + i : 0, packets[i]));
        fake_->inject(source, list);
    }
    std::shared_ptr<KxSentence> armedSentence(int numerator = 4, int bars = 4) {
        auto s = makeSentence(*doc, 2, numerator, 4, bars);
        for (auto& t : s->instruments()) {
            t->setNoteDisp(false);
            t->setWriteEnabled(true);
            t->setRecordingEnabled(true);
            t->setChannelForRecording(1);
        }
        inputEditor.sentence = s.get();
        // The input works from its own table of tracks, which is brought up to date here; a test
        // that changes a track's channel or arming afterwards must call this again.
        input->midiThroughDidChange();
        return s;
    }
    std::vector<Bytes> throughBytes() const {
        std::vector<Bytes> out;
        for (auto& m : sentTo(dest_)) out.push_back(m.bytes);
        return out;
    }

    GateClock gate;
    FakeEditor editor;
    std::uint32_t source = 0;
    FakeInputEditor inputEditor;
    std::unique_ptr<KxMIDIInput> input;
};

TEST_F(KxMIDIInputTest, CutsRunningStatusAndRealTimeInsideMessagesAndPassesThroughOnTheTracksChannel) {
    auto s = armedSentence();
    // A track set to 99 takes the message on channel 3 below, which then goes out on the track's
    // own channel.
    s->instruments()[0]->setChannelForRecording(99);
    input->midiThroughDidChange();
    const int out = s->instruments()[0]->channel() & 0x0F;
    fake_->clearEvents();
    // Note-on on channel 3 with a clock byte inside it, then running status
    // carrying a second note-on and a note-off as velocity 0, split over packets.
    inject({{0x92, 0x3C, 0xF8}, {0x64, 0x40}, {0x50, 0x3C}, {0x00}}, 2'000'000'000ull);
    // The clock byte drops out of the message it interrupts, leaving 92 3C 64. The status then
    // still holds for 40 50 and for 3C 00, which is completed only by the fourth packet.
    const std::vector<Bytes> want{{std::uint8_t(0x90 | out), 0x3C, 0x64},
                                  {std::uint8_t(0x90 | out), 0x40, 0x50},
                                  {std::uint8_t(0x90 | out), 0x3C, 0x00}};
    EXPECT_EQ(throughBytes(), want);
    // A stray data byte with no status before it and an unknown system byte do nothing.
    fake_->clearEvents();
    // Setting the source again clears the running status; with it still in force, 40 40 would be
    // read as another note-on.
    input->setInputEndpoint(input->endPointFromID(source));
    inject({{0x40, 0x40}, {0xF4}});
    EXPECT_TRUE(throughBytes().empty());
}

TEST_F(KxMIDIInputTest, UnarmedOrAbsentTracksPassNothing) {
    auto s = armedSentence();
    for (auto& t : s->instruments()) t->setRecordingEnabled(false);
    input->midiThroughDidChange();
    fake_->clearEvents();
    inject({{0x90, 0x3C, 0x64}});
    EXPECT_TRUE(throughBytes().empty());
    // A track removed from the sentence is gone from the table once the
    // sentence announces the change.
    for (auto& t : s->instruments()) t->setRecordingEnabled(true);
    input->midiThroughDidChange();
    s->setInstruments({});
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification);
    inject({{0x90, 0x3C, 0x64}});
    EXPECT_TRUE(throughBytes().empty());
}

TEST_F(KxMIDIInputTest, ClockAt120MeasuresItsTempoFromTheMessageStamps) {
    input->setSyncEnabled(true);
    std::vector<Bytes> clocks(24, Bytes{0xF8});
    const std::uint64_t t = 5'000'000'000ull;
    // A beat of 500 ms over 24 clocks is 20.833333 ms a clock. Only 23 are sent, one short of a
    // block.
    inject(std::vector<Bytes>(23, Bytes{0xF8}), t, 20'833'333 - 1);
    EXPECT_EQ(input->syncBpm(), 0) << "no tempo before a block of 24 is complete";
    inject({{0xF8}}, t + 23 * 20'833'333);
    EXPECT_EQ(input->syncBpm(), 120);
    // 25 ms a clock: 100 bpm. Clocks stamped alike carry no tempo and never divide by zero.
    inject(clocks, t + kHalf * 4, 25'000'000 - 1);
    EXPECT_EQ(input->syncBpm(), 100);
    vd::MidiPacketList together(4096);
    together.init();
    // All 24 stamps are equal, so the block spans no time and the last tempo, 100, stands.
    for (int i = 0; i < 24; ++i) together.add(t + kHalf * 8, Bytes{0xF8});
    fake_->inject(source, together);
    EXPECT_EQ(input->syncBpm(), 100);
    // While sync is off clocks are not measured.
    input->setSyncEnabled(false);
    inject(clocks, t + kHalf * 12, 20'833'333 - 1);
    EXPECT_EQ(input->syncBpm(), 100);
}

TEST_F(KxMIDIInputTest, StartContinueStopAndSongPositionMoveThePlayer) {
    auto s = makeSentence(*doc, 1, 4, 4, 4);
    KxPlayer::Performances list{s};
    player->setPlayPerformances(doc, list, nullptr, true);
    vd::MainThread::defaultQueue().drain();
    input->setSyncEnabled(true);

    inject({{0xF2, 16, 0}});  // 16 sixteenths: tick 3840, bar 2
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 2);
    inject({{0xF2, 32, 0}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 3);

    inject({{0xFA}});  // Start: back to the top, armed for the next clock
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 1);
    input->setClocksPerBeat(24);
    // With 24 clocks to the beat the flag comes up on the 24th clock after Start, not on the
    // first. It is read under the input's lock.
    for (int i = 1; i <= 24; ++i) {
        inject({{0xF8}});
        std::lock_guard lock(input->beatCountLock());
        EXPECT_EQ(input->isOnBeat(), i == 24) << "clock " << i;
    }
    // Running: a song position is ignored, Continue changes nothing.
    inject({{0xF2, 16, 0}, {0xFB}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 1);
    inject({{0xFC}});  // Stop clears the flag and the run
    vd::MainThread::defaultQueue().drain();
    {
        std::lock_guard lock(input->beatCountLock());
        EXPECT_FALSE(input->isOnBeat());
    }
    inject({{0xF2, 16, 0}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 2) << "stopped: song position moves again";
    // Continue arms without moving; the next clock runs from where it is.
    inject({{0xFB}, {0xF8}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 2);
    // Position 0 is bar 1, so staying in bar 2 shows that the message was ignored.
    inject({{0xF2, 0, 0}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(player->playingBar(), 2) << "running again after Continue";
}

// With a player window installed, positions and the sync mode go through it.
TEST_F(KxMIDIInputTest, SongPositionAndSyncModeReachThePlayerWindow) {
    std::vector<long long> moves;
    std::vector<bool> modes;
    input->setPlayerView({[&](long long ticks) { moves.push_back(ticks); }, [&](bool on) { modes.push_back(on); }});
    EXPECT_EQ(modes, (std::vector<bool>{false})) << "the label is set when the window is installed";
    input->setSyncEnabled(true);
    // The two data bytes carry seven bits each, low part first: 16 + 1 * 128 = 144, and at 240
    // ticks a sixteenth that is tick 34560.
    inject({{0xF2, 0x10, 0x01}});  // 144 sixteenths
    inject({{0xFA}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(moves, (std::vector<long long>{144 * 240, 0}));
    input->setSyncEnabled(false);
    // The mode callback runs inside setSyncEnabled(), so no drain is needed before this check.
    EXPECT_EQ(modes, (std::vector<bool>{false, true, false}));
    // The callbacks refer to the local lists, so they are taken out before those go out of scope.
    input->setPlayerView({});
}

TEST_F(KxMIDIInputTest, RemoteKeysAreConsumedAndActOnTheMainThread) {
    auto& defaults = vd::UserDefaults::standard();
    defaults.setInteger("RightArrowAssignStatusKey", 4);
    defaults.setInteger("RightArrowAssignValueKey", 60);
    defaults.setInteger("ReturnAssignStatusKey", 6);
    defaults.setInteger("ReturnAssignValueKey", 64);
    defaults.setInteger("DeleteAssignStatusKey", 1);
    // The input already exists and learns of the new assignments through this notification.
    vd::NotificationCenter::defaultCenter().post(kMidiInputPreferencesDidChange);
    armedSentence();
    input->setSyncEnabled(true);
    int decided = 0;
    vd::ObserverToken token(vd::NotificationCenter::defaultCenter(),
                            vd::NotificationCenter::defaultCenter().addObserver(
                                kDecideMIDIInputNotification, nullptr, [&](const vd::Notification&) { ++decided; }));
    fake_->clearEvents();

    // Note 60 and controller 64 match the values given to the right arrow and Return, which leaves
    // Start for the delete key, assigned without a value. Start is therefore used up as a key
    // press, even with sync on.
    inject({{0x93, 60, 100}, {0xB0, 64, 127}, {0xFA}, {0xF8}});
    EXPECT_TRUE(throughBytes().empty()) << "keys are not passed through";
    EXPECT_TRUE(inputEditor.keys.empty()) << "actions wait for the main thread";
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(inputEditor.keys, (std::vector<KxRemoteKey>{KxRemoteKey::rightArrow, KxRemoteKey::deleteKey}));
    // Return is not among the keys handed to the editor; it is announced by a notification, which
    // decided counts.
    EXPECT_EQ(decided, 1);
    {
        std::lock_guard lock(input->beatCountLock());
        EXPECT_FALSE(input->isOnBeat());
    }
    // Velocity 0 and controller value 0 are ordinary messages.
    inject({{0x90, 60, 0}, {0xB0, 64, 0}});
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(inputEditor.keys.size(), 2u);
    EXPECT_EQ(throughBytes().size(), 2u);
}

TEST_F(KxMIDIInputTest, StepInputHandsAHeldChordToTheAnalysis) {
    vd::HostClock::setCurrent(nullptr);  // the analysis waits 100 ms of real time
    input->setStepEnabled(true);
    std::vector<std::vector<int>> delivered;
    std::vector<bool> again;
    vd::ObserverToken token(
        vd::NotificationCenter::defaultCenter(),
        vd::NotificationCenter::defaultCenter().addObserver(
            kCommingNotesForAnalyzeNotification, nullptr, [&](const vd::Notification& n) {
                auto* notes = static_cast<const KxNotesForAnalyze*>(n.object);
                std::vector<int> numbers;
                for (int i = 0; i < notes->noOfNotes(); ++i) {
                    numbers.push_back(notes->noteNoAtIndex(i));
                    again.push_back(notes->isDoubleAtIndex(i));
                }
                delivered.push_back(numbers);
            }));
    // Channels 1, 2 and 6 are collected together.
    inject({{0x90, 60, 100}, {0x91, 64, 90}, {0x95, 67, 80}});
    // Wait first, then drain: the analysis must finish before its result can be taken from the
    // main queue.
    input->waitForAnalysis();
    vd::MainThread::defaultQueue().drain();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(again, (std::vector<bool>{false, false, false}));
    // E released and struck again at once is flagged; a key tapped within the wait is not there.
    inject({{0x80, 64, 0}, {0x90, 64, 100}, {0x90, 72, 100}, {0x80, 72, 0}});
    input->waitForAnalysis();
    vd::MainThread::defaultQueue().drain();
    ASSERT_EQ(delivered.size(), 2u);
    // 64 goes up and down again and stays in the chord, 72 is let go before the wait ends, and 60
    // and 67 are still held from the first round.
    EXPECT_EQ(delivered[1], (std::vector<int>{60, 64, 67}));
    // The list again grows over both deliveries, so the first three flags belong to the first
    // chord and are skipped.
    EXPECT_EQ(std::vector<bool>(again.begin() + 3, again.end()), (std::vector<bool>{false, true, false}));
    input->resetBuffer();
}

// Quantising one beat's piece: (beat ticks, on and off as fractions of
// beat ticks) -> position and duration.
TEST(KxRecNoteInfoTest, QuantisesToTheGridOfTheBeat) {
    struct Case {
        int beat;
        int on;
        int off;
        int position;
        int duration;
    };
    // The grid is a quarter of the beat, 240 for 960 ticks and 480 for 1920. Start and end are
    // rounded separately, and the duration is the difference: 120 lies exactly half way and goes
    // down to 0, 390 goes to 480, so 270 played ticks become 480. A start late in the beat may
    // round to the full beat, as 900 does to 960, and a short note may end up with no length.
    const Case cases[] = {
        {960, 320, 320 + 250, 240, 240}, {960, 120, 120 + 270, 0, 480}, {960, 125, 125 + 20, 240, 0},
        {960, 0, 960, 0, 960},           {1920, 700, 800, 480, 480},    {1920, 725, 1225, 960, 480},
        {960, 900, 950, 960, 0},
    };
    const std::uint64_t t0 = 1'000'000'000ull;
    for (const auto& c : cases) {
        // A millisecond a tick keeps the single-precision arithmetic exact enough.
        const std::vector<KxRecBeatInfo> beats{{1, 0, t0}, {1, 1, t0 + std::uint64_t(c.beat) * 1'000'000}};
        auto at = [&](int ticks) { return t0 + std::uint64_t(ticks) * 1'000'000; };
        KxRecNoteInfo note(60, 0, 100, at(c.on), at(c.off));
        note.convertToTick(beats, c.beat, false);
        EXPECT_EQ(note.position(), c.position) << c.beat << " " << c.on;
        EXPECT_EQ(note.noteDuration(), c.duration) << c.beat << " " << c.on;
    }
    // A note at or after the last stamp stays unconverted.
    KxRecNoteInfo late(60, 0, 100, t0 + kHalf * 3, t0 + kHalf * 4);
    late.convertToTick({{1, 0, t0}, {1, 1, t0 + kHalf}}, 960, false);
    // Bars count from 1, so bar 0 marks a note that was not converted.
    EXPECT_EQ(late.bar(), 0);
    KxRecMsgInfo sysex(Bytes{0xF0, 0x7D, 0x01}.data(), 3, 0, t0);
    EXPECT_EQ(sysex.messageAtIndex(0), 0xF0);
    EXPECT_FALSE(sysex.sysExData()) << "no F7: no body";
}

// A sustain pedal pressed during the count-in after Rec is armed is kept and
// lands on the first beat; with Rec not armed nothing is kept.
TEST_F(KxMIDIInputTest, AMessageDuringTheCountInIsKeptForTheFirstBeat) {
    // Not armed first: arming is what empties the buffers.
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "not armed");
        auto s = armedSentence(3, 2);
        auto expert = s->instruments()[1];
        expert->setViewType(2);
        expert->setChannelForRecording(99);
        editor.shown = s.get();
        KxPlayer::Performances list{s};
        player->setPlayPerformances(doc, list, &editor, true);
        vd::MainThread::defaultQueue().drain();
        if (armed) player->recOnOff(true);

        const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
        // The first recorded beat comes seven beats after the start, one more than the six beats
        // of two 3/4 bars.
        const std::uint64_t top = t + 7 * kHalf;  // after two bars of count-in
        // The player is held here so that the packet goes in while it is still counting in;
        // without the hold it could be past the first beat already.
        gate.holdAfter(t + kHalf);                // inside the count-in
        press(true);
        ASSERT_TRUE(gate.waitHeld());
        ASSERT_LT(gate.now(), top);
        inject({{0xB0, 64, 127}}, t + kHalf);
        gate.release();
        player->waitUntilStopped();
        vd::MainThread::defaultQueue().drain();
        KxRecording rec = input->recording();
        if (!armed) {
            EXPECT_TRUE(rec.messages.empty());
            continue;
        }
        ASSERT_EQ(rec.messages.size(), 1u);
        ASSERT_FALSE(rec.beats.empty());
        KxRecMsgInfo pedal = rec.messages[0];
        pedal.convertToTick(rec.beats, 960);
        // The pedal was stamped six beats before the first recorded beat, so conversion moves it
        // forward to that beat instead of placing it before the music.
        EXPECT_EQ(pedal.bar(), rec.beats.front().bar());
        EXPECT_EQ(pedal.beat(), rec.beats.front().beat());
        EXPECT_EQ(pedal.position(), 0);
    }
}

TEST_F(KxMIDIInputTest, RecordingIn3_4BecomesQuantisedNotesAndControllers) {
    auto s = armedSentence(3, 2);
    auto noteTrack = s->instruments()[0];
    auto expert = s->instruments()[1];
    expert->setViewType(2);
    expert->setChannelForRecording(99);
    addNote(*noteTrack, 1, 1, 0, 240, 50);  // replaced by the recording
    editor.shown = s.get();
    KxPlayer::Performances list{s};
    player->setPlayPerformances(doc, list, &editor, true);
    vd::MainThread::defaultQueue().drain();
    player->recOnOff(true);

    const std::uint64_t t = gate.now() + KxPlayer::kLeadTime;
    const std::uint64_t top = t + 7 * kHalf;  // after two bars of count-in
    // Holds the player half way through the first recorded beat. The stamps below, not the moment
    // of injection, decide where each message lands, so some of them lie ahead of the held clock.
    gate.holdAfter(top + kHalf / 2);
    press(true);
    ASSERT_TRUE(gate.waitHeld());
    ASSERT_TRUE(player->isRecording());
    // C held from a third into beat 0 to the middle of beat 2; a controller
    // 7 a quarter into beat 1; a SysEx split over three packets; on channel 1.
    inject({{0x90, 60, 127}}, top + kHalf / 3);
    inject({{0xB0, 7, 100}}, top + kHalf + kHalf / 4);
    inject({{0xF0, 0x7D}, {0x01, 0x02}, {0xF7}}, top + kHalf + kHalf / 2, 1);
    inject({{0x80, 60, 0}}, top + 2 * kHalf + kHalf / 2);
    gate.release();
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(editor.conversions, 1);

    KxRecording rec = input->recording();
    // Two bars of three beats give six stamps, and a seventh closes the last beat, so that each
    // beat has an end to measure against.
    ASSERT_EQ(rec.beats.size(), 7u);
    ASSERT_EQ(rec.notes.size(), 1u);
    ASSERT_EQ(rec.messages.size(), 2u);
    ASSERT_TRUE(rec.messages[1].sysExData());
    EXPECT_EQ(*rec.messages[1].sysExData(), (Bytes{0x7D, 0x01, 0x02}));

    input->setConvertingFlag(true);
    EXPECT_FALSE(input->recordingWillStart()) << "refused while converting";
    for (auto& track : s->instruments())
        KxRealTimeRecording::realTimeRecordingNotes(*track, rec, input->isOverdubbing());
    input->setConvertingFlag(false);

    struct Piece {
        int beat, position, duration, tie;
    };
    std::vector<Piece> pieces;
    for (auto& c : noteTrack->contents()) {
        auto* n = static_cast<KxNoteContainer*>(c.get());
        // Stored notes leave out the track's octave shift, so it is added back before comparing
        // with MIDI note 60.
        ASSERT_EQ(n->note()->realNoteNumber() + 12 * noteTrack->octShift(), 60) << "the old note is gone";
        pieces.push_back({n->beat(), n->position(), n->noteDuration(), n->tie()});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.beat < b.beat; });
    ASSERT_EQ(pieces.size(), 3u);
    // Beat, position, duration and tie. The note runs from tick 320 to the middle of beat 2 and is
    // cut at each beat: the start rounds to 240, leaving 720 in beat 0, then come a full 960 and
    // 480. Ties 1, 2 and 3 open, continue and close.
    const int want[3][4] = {{0, 240, 720, 1}, {1, 0, 960, 2}, {2, 0, 480, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[std::size_t(i)].beat, want[i][0]);
        EXPECT_EQ(pieces[std::size_t(i)].position, want[i][1]);
        EXPECT_EQ(pieces[std::size_t(i)].duration, want[i][2]);
        EXPECT_EQ(pieces[std::size_t(i)].tie, want[i][3]);
    }
    // The expert track keeps the note whole with a tenuto, and the controller.
    int notes = 0, volumes = 0;
    const int volumeKind = KxStaff::searchMidiStsInfoBy(0xB0, 7)->kind();
    for (auto& c : expert->contents()) {
        auto* n = static_cast<KxNoteContainer*>(c.get());
        if (n->kind() == 0) {
            ++notes;
            EXPECT_EQ(n->accent(), 2);
            // No grid is applied on this track: a third of 960 is 320, with 1 tick allowed for
            // rounding. The length is 2.5 - 1/3 beats, about 2080 ticks, kept in one piece.
            EXPECT_NEAR(n->position(), 320, 1);
            EXPECT_GT(n->noteDuration(), 2000);
        } else if (n->kind() == volumeKind) {
            ++volumes;
            EXPECT_EQ(n->dynamic(), 100);
            EXPECT_EQ(n->beat(), 1);
            EXPECT_EQ(n->position(), 240);
        }
    }
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(volumes, 1);
}

}  // namespace
