// How long the main thread holds the song's model lock for its heaviest
// commands, and whether playback stays on time while it does.
//
// - Hold<command>: the longest and median lock hold of one command, run as
//   the app runs it (join of the performance order, open
//   of a big song file, transposing a long sentence, a paste of many
//   sentences, undo of the join). Songs are made of dense sentences: 16
//   tracks, two notes on every sixteenth.
// - PlayWhileTransposing: the long sentence (the join of the song) played at
//   480 bpm on the real clock against the fake back-end while the main thread
//   transposes it in a loop (the longest hold: the join, the open and the
//   paste build their sentences before their commands); every note packet's
//   lead (stamp minus the time it was handed over) is kept: late_packets must
//   be 0, and lead_min_ms is what is left of KxPlayer::kLeadTime.
//
// Size: COMMAND_BENCH_BARS (16 bars a sentence), COMMAND_BENCH_ENTRIES (8
// performance entries), COMMAND_BENCH_SECONDS (10 s of playing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/KxPlayer.h"
#include "model/KxPlayerDocumentProtocol.h"
#include "midi/output/KxMIDIManager.h"
#include "bench/support/DenseSentence.h"
#include "model/KxDocumentArchive.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "platform/FakeMidiBackend.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "theory/KxNote.h"

namespace {

constexpr int kTracks = 16;
constexpr int kNoteTicks = 240;

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
int benchBars() { return envInt("COMMAND_BENCH_BARS", 16); }
int benchEntries() { return envInt("COMMAND_BENCH_ENTRIES", 8); }

// The player's view of a song.
class SongDocument : public KxPlayerDocumentProtocol {
public:
    KxModelLock& modelLock() const override { return song.modelLock(); }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return song.midiInfo(); }
    std::string displayName() const override { return "bench"; }
    mutable KxSong song;
};

std::shared_ptr<KxSentence> denseSentence(KxSong& song, int bars, int bpm) {
    return denseBenchSentence(&song, kTracks, bars, bpm, kNoteTicks);
}

// A song of one dense sentence played entries times.
std::shared_ptr<KxSentence> fillSong(KxSong& song, int bpm = 120) {
    auto s = denseSentence(song, benchBars(), bpm);
    song.addSentence(s, nullptr);
    for (int i = 0; i < benchEntries(); ++i) song.addPerformanceOrder(std::make_shared<KxPerformance>(s), nullptr);
    song.undoManager()->removeAllActions();
    return s;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs command() as the app does, `state` times; reports the longest lock
// hold of its song commands and the whole command's time.
template <class Setup, class Command>
void measureHold(benchmark::State& state, Setup setup, Command command) {
    std::vector<double> holds, totals;
    double longest = 0;
    KxSong::setHoldObserver([&](std::chrono::nanoseconds held) { longest = std::max(longest, held.count() / 1e6); });
    for (auto _ : state) {
        state.PauseTiming();
        auto context = setup();
        longest = 0;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        command(*context);
        totals.push_back(msSince(t0));
        holds.push_back(longest);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    KxSong::setHoldObserver(nullptr);
    std::sort(holds.begin(), holds.end());
    std::sort(totals.begin(), totals.end());
    state.counters["hold_max_ms"] = holds.back();
    state.counters["hold_median_ms"] = holds[holds.size() / 2];
    state.counters["command_median_ms"] = totals[totals.size() / 2];
}

struct SongContext {
    SongContext() { sentence = fillSong(song); }
    KxSong song;
    std::shared_ptr<KxSentence> sentence;
};

void HoldJoin(benchmark::State& state) {
    measureHold(state, [] { return std::make_unique<SongContext>(); },
                [](SongContext& c) { c.song.convertPerformanceOrderToSentence(); });
}
BENCHMARK(HoldJoin)->Iterations(3)->Unit(benchmark::kMillisecond);

void HoldUndoJoin(benchmark::State& state) {
    measureHold(state,
                [] {
                    auto c = std::make_unique<SongContext>();
                    c->song.convertPerformanceOrderToSentence();
                    c->song.undoManager()->endUserAction();
                    return c;
                },
                [](SongContext& c) { c.song.undoManager()->undo(); });
}
BENCHMARK(HoldUndoJoin)->Iterations(3)->Unit(benchmark::kMillisecond);

void HoldTranspose(benchmark::State& state) {
    measureHold(state,
                [] {
                    auto c = std::make_unique<SongContext>();
                    c->sentence = c->song.convertPerformanceOrderToSentence();  // the long one
                    c->song.undoManager()->removeAllActions();
                    return c;
                },
                [](SongContext& c) { c.song.performCommand([&] { c.sentence->setRootKey("D ", 1); }); });
}
BENCHMARK(HoldTranspose)->Iterations(3)->Unit(benchmark::kMillisecond);

struct FileContext {
    FileContext() {
        SongContext source;
        source.song.convertPerformanceOrderToSentence();
        std::string error;
        bytes = source.song.archivedData(error);
    }
    KxSong song;
    std::vector<std::uint8_t> bytes;
};

// Opening a file into a song that is playing (revert): the decode runs
// before the command, the hold covers taking the contents.
void HoldOpen(benchmark::State& state) {
    measureHold(state, [] { return std::make_unique<FileContext>(); },
                [](FileContext& c) {
                    std::string error;
                    if (!c.song.loadArchive(c.bytes, error)) std::abort();
                });
}
BENCHMARK(HoldOpen)->Iterations(3)->Unit(benchmark::kMillisecond);

// The sentence table's paste of many sentences: decoded before the command,
// added inside it.
void HoldPaste(benchmark::State& state) {
    measureHold(state,
                [] {
                    auto c = std::make_unique<FileContext>();
                    SongContext source;
                    KxSong::SentenceList many(std::size_t(benchEntries()), source.sentence);
                    for (auto& s : many) s = s->copy();
                    std::string error;
                    c->bytes = KxDocumentArchive::sentencesData(many, &error);
                    return c;
                },
                [](FileContext& c) {
                    std::string error;
                    auto sentences = KxDocumentArchive::decodeSentences(c.bytes, error);
                    if (!sentences) std::abort();
                    c.song.performCommand([&] {
                        for (const auto& s : *sentences) {
                            s->setDocument(&c.song);
                            c.song.addSentence(s, nullptr);
                        }
                    });
                });
}
BENCHMARK(HoldPaste)->Iterations(3)->Unit(benchmark::kMillisecond);

// The fake back-end, keeping how far ahead of its stamp each note packet was
// handed over.
class LeadFake : public vd::FakeMidiBackend {
public:
    LeadFake() { leads.reserve(1 << 20); }
    bool send(std::uint32_t, const vd::MidiPacketList& packets) override {
        const std::uint64_t now = vd::HostClock::current().now();
        std::lock_guard l(_m);
        for (auto& p : packets.packets()) {
            if (p.data.empty() || (p.data[0] & 0xE0) != 0x80) continue;
            leads.push_back((double(p.timeStamp) - double(now)) / 1e6);
        }
        return true;
    }
    std::mutex _m;
    std::vector<double> leads;
};

void PlayWhileTransposing(benchmark::State& state) {
    for (auto _ : state) {
        auto fake = std::make_unique<LeadFake>();
        auto* backend = fake.get();
        backend->addDestination("bench");
        KxMIDIManager::useBackend(std::move(fake));
        vd::MainThread::defaultQueue().drain();
        auto document = std::make_shared<SongDocument>();
        KxSong& song = document->song;
        fillSong(song, 480);
        auto sentence = song.convertPerformanceOrderToSentence();  // the long one
        song.undoManager()->removeAllActions();
        KxPlayer player;
        player.setPlayPerformances(document, KxPlayer::Performances{sentence}, nullptr, true);
        player.changeStartStopState();
        player.startStop();
        std::vector<double> holds;
        KxSong::setHoldObserver([&](std::chrono::nanoseconds held) { holds.push_back(held.count() / 1e6); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(envInt("COMMAND_BENCH_SECONDS", 10));
        for (int round = 0; player.isPlaying() && std::chrono::steady_clock::now() < until; ++round) {
            song.performCommand([&] { sentence->setRootKey(round % 2 ? "C " : "D ", 1); });
            song.undoManager()->removeAllActions();
            vd::MainThread::defaultQueue().drain();
        }
        KxSong::setHoldObserver(nullptr);
        player.changeStartStopState();
        player.startStop();
        player.waitUntilStopped();
        vd::MainThread::defaultQueue().drain();
        std::lock_guard l(backend->_m);
        auto& leads = backend->leads;
        std::sort(leads.begin(), leads.end());
        std::sort(holds.begin(), holds.end());
        state.counters["transposes"] = double(holds.size());
        state.counters["hold_max_ms"] = holds.empty() ? 0 : holds.back();
        state.counters["hold_median_ms"] = holds.empty() ? 0 : holds[holds.size() / 2];
        state.counters["note_packets"] = double(leads.size());
        state.counters["late_packets"] = double(std::count_if(leads.begin(), leads.end(), [](double l) { return l < 0; }));
        state.counters["lead_min_ms"] = leads.empty() ? 0 : leads.front();
        state.counters["lead_median_ms"] = leads.empty() ? 0 : leads[leads.size() / 2];
        state.counters["lead_time_ms"] = double(KxPlayer::kLeadTime) / 1e6;
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
    }
}
BENCHMARK(PlayWhileTransposing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
