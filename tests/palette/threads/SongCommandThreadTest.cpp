// Real user commands on the main thread while a performance plays, for
// ThreadSanitizer (scripts/tsan-commands): the chord palette's Set Chord,
// sentence and track setters through their undoable operations, undo and
// redo, the join of the performance order and a recording conversion, each
// run as a song command, against the playback thread gathering every beat
// under the song's model lock. Built with VERDANTO_SONG_UNLOCKED (commands
// without their lock) the same run is the control that must report the race.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "../../midi/PlayerTestSupport.h"
#include "../FakeAuditionOutput.h"
#include "midi/KxRealTimeRecording.h"
#include "model/KxChordContainer.h"
#include "model/KxChordTrackViewProtocol.h"
#include "model/KxPerformance.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSong.h"
#include "model/ModelNotifications.h"
#include "palette/ui/KxChordPalette.h"
#include "theory/KxChord.h"

namespace {

using namespace playertest;

// Simulated time that still takes a little real time per sleep, so that the
// playback thread runs beside the main thread.
class ThrottledClock : public vd::HostClock {
public:
    std::uint64_t now() const override { return _now.load(); }
    void sleepUntil(std::uint64_t t) override {
        std::uint64_t cur = _now.load();
        while (cur < t && !_now.compare_exchange_weak(cur, t)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

private:
    std::atomic<std::uint64_t> _now{1'000'000'000ull};
};

// The editor's chord strip: one selected container.
struct Strip : KxChordTrackViewProtocol {
    KxSentence* sentence = nullptr;
    std::vector<std::shared_ptr<KxChordContainer>> selection;
    std::vector<std::shared_ptr<KxChordContainer>> all() const {
        std::vector<std::shared_ptr<KxChordContainer>> out;
        for (const auto& c : sentence->chordTrack()->contents())
            out.push_back(std::static_pointer_cast<KxChordContainer>(c));
        return out;
    }
    void select(std::size_t index) {
        const auto list = all();
        selection.clear();
        if (index < list.size()) selection.push_back(list[index]);
        vd::NotificationCenter::defaultCenter().post(kContainerDidChangeNotification,
                                                     static_cast<KxChordTrackViewProtocol*>(this));
    }
    void forwardSelect(KxChordContainer*) override {}
    void backwardSelect(KxChordContainer*) override {}
    void invalidateContainer(KxChordContainer*, bool) override {}
    std::vector<std::shared_ptr<KxChordContainer>> selectedContainer() const override { return selection; }
    std::shared_ptr<KxChordContainer> beforeContainer(const KxChordContainer*) const override { return nullptr; }
};

struct Editor : KxSentenceEditorProtocol {
    KxSentenceProtocol* shown = nullptr;
    Strip strip;
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    KxChordTrackViewProtocol* chordTrackView() const override { return const_cast<Strip*>(&strip); }
    void checkOverlap() override {}
    void muteUpdate(bool, KxTrack*) override {}
    void setUpView(bool) override {}
};

class SongCommandThreadTest : public PlayerFixture {
protected:
    SongCommandThreadTest() : PlayerFixture(clock) {}
    ThrottledClock clock;
};

// A recording of a few notes over the first bar, stamped as the player
// stamps its beats.
KxRecording recordingOfOneBar(std::mt19937& random) {
    KxRecording rec;
    const std::uint64_t top = 5'000'000'000ull;
    for (int beat = 0; beat < 5; ++beat)
        rec.beats.emplace_back(1 + beat / 4, beat % 4, top + std::uint64_t(beat) * 500'000'000ull);
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t on = top + std::uint64_t(i) * 500'000'000ull + random() % 1000;
        rec.notes.emplace_back(std::uint8_t(60 + random() % 12), 0, 100, on, on + 400'000'000ull);
    }
    return rec;
}

TEST_F(SongCommandThreadTest, UserCommandsWhileAPerformancePlays) {
    KxSong& song = *doc->song();
    auto s = makeSentence(*doc, 3, 4, 4, 4, 240);
    for (const auto& t : s->instruments()) {
        t->setRecordingEnabled(true);
        t->setWriteEnabled(true);
        t->setChannelForRecording(KxTrack::kAnyRecordingChannel);
        for (int bar = 1; bar <= 4; ++bar)
            for (int beat = 0; beat < 4; ++beat) addNote(*t, bar, beat, 0, 480, 60 + beat);
    }
    for (int bar = 1; bar <= 4; ++bar) {
        auto c = std::make_shared<KxChordContainer>();
        c->setChord(std::make_shared<KxChord>(" 0-I", "C "));
        c->setBar_noUndo(bar, 0, 0, KxSentenceProtocol::kWholeNoteTicks);
        c->setSentence(s.get());
        s->chordTrack()->addContents(c);
    }
    song.addSentence(s, nullptr);
    song.addPerformanceOrder(std::make_shared<KxPerformance>(s), nullptr);
    song.addPerformanceOrder(std::make_shared<KxPerformance>(s), nullptr);
    doc->undo.removeAllActions();

    Editor editor;
    editor.shown = s.get();
    editor.strip.sentence = s.get();
    FakeAuditionOutput output;
    KxChordPalette palette(::testing::TempDir() + "song-command-thread-favorites");
    palette.setAuditionOutput(&output);
    palette.setMainWindow(&editor);

    KxPlayer::Performances list{s};
    player->setPlayPerformances(doc, list, nullptr, true);
    player->setLoop(true);
    KxMIDIManager::sharedInstance().setMetronomeOnOff(false);
    press(true);

    std::mt19937 random(11);
    const char* chords[] = {" 0-I", " 0-IV", " 0-V", " 0-VI"};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    int commands = 0;
    while (std::chrono::steady_clock::now() < until) {
        KxTrack& track = *s->instruments()[random() % 3];
        switch (commands % 6) {
            case 0:  // the palette's Set Chord on a container the player reads
                editor.strip.select(random() % 4);
                palette.selectCurChordView();
                palette.setCurChord(std::make_shared<KxChord>(chords[random() % 4], "C "));
                palette.sendChordToContainer();
                break;
            case 1:  // sentence and track setters, as the editor's commands run them
                song.performCommand([&] {
                    s->setTempo(200 + int(random() % 80));
                    track.setOctShift(int(random() % 3) - 1);
                    track.setExpand(random() % 4 != 0);
                    addNote(track, 1 + int(random() % 4), int(random() % 4), 0, 240, 48 + int(random() % 24));
                });
                break;
            case 2:
                doc->undo.endUserAction();
                doc->undo.undo();
                break;
            case 3:
                doc->undo.redo();
                break;
            case 4:  // the join, then its sentence goes again
                if (auto joined = song.convertPerformanceOrderToSentence())
                    song.removeSentence(joined, nullptr);
                break;
            case 5: {
                KxRecording rec = recordingOfOneBar(random);
                KxRealTimeRecording::realTimeRecordingNotes(track, rec, random() % 2 == 0);
                break;
            }
        }
        doc->undo.endUserAction();
        vd::MainThread::defaultQueue().drain();
        ++commands;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    press(false);
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    doc->undo.removeAllActions();
    EXPECT_GT(commands, 30);
    EXPECT_FALSE(sent().empty());
    EXPECT_FALSE(song.isInCommand());
}

}  // namespace
