// Receive, record and convert at once, for ThreadSanitizer: a receive
// thread plays notes, controllers, SysEx and clock into the input while a
// recording run is under way, a second thread stamps beats and takes beat
// flags as the playback thread does, and the main thread clears, converts and
// rebuilds the through table.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PlayerTestSupport.h"
#include "midi/KxMIDIInput.h"
#include "midi/KxRealTimeRecording.h"

namespace {

using miditest::Bytes;
using namespace playertest;

class KxMIDIInputThreadTest : public PlayerFixture {
protected:
    KxMIDIInputThreadTest() : PlayerFixture(gate) {}
    // A failed ASSERT can return while the run is still held at the gate, so the gate opens before
    // the base class tears the player down.
    void TearDown() override {
        gate.release();
        PlayerFixture::TearDown();
    }
    GateClock gate;
    FakeEditor editor;
};

// Holds a plain pointer to the sentence and does not own it; the test keeps the sentence alive in
// s until after the input is destroyed.
class Editor : public KxMIDIInputEditor {
public:
    KxSentenceProtocol* selectedSentence() const override { return sentence; }
    std::shared_ptr<KxTrack> activeTrack() const override { return active; }
    void performRemoteKey(KxRemoteKey) override {}
    KxSentenceProtocol* sentence = nullptr;
    std::shared_ptr<KxTrack> active;
};

TEST_F(KxMIDIInputThreadTest, ReceiveRecordAndConvertTogether) {
    const std::uint32_t source = fake_->addSource("Keyboard");
    // Stored before the input is constructed below, so the choice of source is already there when
    // it starts up.
    vd::UserDefaults::standard().setInteger("InputEndPointKey", source);
    auto s = makeSentence(*doc, 2, 3, 4, 8);
    for (auto& t : s->instruments()) {
        t->setNoteDisp(false);
        t->setWriteEnabled(true);
        t->setRecordingEnabled(true);
        t->setChannelForRecording(99);
    }
    s->instruments()[1]->setViewType(2);
    Editor inputEditor;
    inputEditor.sentence = s.get();
    inputEditor.active = s->instruments()[0];
    auto input = std::make_unique<KxMIDIInput>(*fake_, player.get());
    input->setSentenceEditor(&inputEditor);
    input->setSyncEnabled(true);
    editor.shown = s.get();
    KxPlayer::Performances list{s};
    player->setPlayPerformances(doc, list, &editor, true);
    vd::MainThread::defaultQueue().drain();
    player->recOnOff(true);
    // Stamps are in nanoseconds: top lies 3.5 s past the lead time. The hold point comes 250 ms
    // later, and the 400 received rounds, 1 ms apart, reach stamps on both sides of it.
    const std::uint64_t top = gate.now() + KxPlayer::kLeadTime + 7 * 500'000'000ull;
    gate.holdAfter(top + 250'000'000);
    press(true);
    ASSERT_TRUE(gate.waitHeld());

    std::atomic<bool> done{false};
    std::thread receive([&] {
        for (int i = 0; i < 400; ++i) {
            vd::MidiPacketList list(4096);
            list.init();
            const std::uint64_t t = top + std::uint64_t(i) * 1'000'000;
            // Notes run from 48 to 71 over channels 0 to 2. As 24 is a multiple of 3, a note
            // number keeps the same channel each time it comes round.
            const std::uint8_t note = std::uint8_t(48 + i % 24);
            list.add(t, Bytes{std::uint8_t(0x90 | (i % 3)), note, 100});
            list.add(t + 1, Bytes{0xF8, 0xB0, 7, std::uint8_t(i % 128)});
            list.add(t + 2, Bytes{0xF0, 0x7D, std::uint8_t(i % 128), 0xF7});
            list.add(t + 3, Bytes{std::uint8_t(0x80 | (i % 3)), note, 0});
            if (i % 100 == 0) list.add(t + 4, Bytes{0xFA});
            fake_->inject(source, list);
        }
        done = true;
    });
    std::thread playback([&] {
        for (int i = 0; i < 300; ++i) {
            input->addRecordingBufferBar(1 + i / 3, i % 3, top + std::uint64_t(i) * 10'000'000);
            {
                // The test and the clearing happen under one lock, so that a setter taking the
                // same lock cannot slip in between.
                std::lock_guard lock(input->beatCountLock());
                if (input->isOnBeat()) input->setOnBeat(false);
            }
            (void)input->syncBpm();
            if (i % 50 == 0) input->recordingDidFinish();
            std::this_thread::yield();
        }
    });
    // At least four rounds run even if the receiver ends early; by then step mode has been
    // switched on and off, both conversion variants have run and the buffer has been reset.
    for (int round = 0; !done.load() || round < 4; ++round) {
        input->setConvertingFlag(true);
        KxRecording rec = input->recording();
        for (auto& t : s->instruments())
            KxRealTimeRecording::realTimeRecordingNotes(*t, rec, round % 2 == 0);
        input->setConvertingFlag(false);
        input->setStepEnabled(round % 4 == 1);
        input->midiThroughDidChange();
        if (round % 3 == 0) (void)input->initRecordingBuffer();
        if (round % 5 == 0) input->resetBuffer();
        vd::MainThread::defaultQueue().drain();
    }
    receive.join();
    playback.join();
    gate.release();
    press(false);  // a slaved run would wait for clocks that no longer come
    player->waitUntilStopped();
    input->waitForAnalysis();
    vd::MainThread::defaultQueue().drain();
    input.reset();
    vd::MainThread::defaultQueue().drain();
    // The standard defaults are shared by the whole process, so the chosen source must not stay
    // behind for later tests.
    vd::UserDefaults::standard().setInteger("InputEndPointKey", 0);
    SUCCEED();
}

}  // namespace
