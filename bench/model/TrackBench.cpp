// A track of 64 bars in 4/4 holding 4,000 containers (notes in both clef
// halves and voices, dynamics and controller messages): the cost of
// inserting them, of the per-bar and per-time queries and of transposing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"

namespace {

// Times a track's insertion, lookup and transposition on generated but repeatable data. A small
// linear generator with a fixed start value drives makeContainers, so repeated calls in one
// program build the same mix of containers. Fixture fills a track once for the query and transpose
// benchmarks, while the insertion benchmark builds a new track and new containers in each
// iteration. The tracks hold a raw pointer to a BenchSentence, which therefore has to outlive
// them. Results are reported per single operation as well as per iteration.
constexpr int kBars = 64;
constexpr int kContainers = 4000;

class BenchSentence : public KxSentenceProtocol {
public:
    vd::UndoManager* undoManager() const override { return &undo; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    std::string rootKey() const override { return "C "; }
    int keyMode() const override { return 0; }
    int numeratorOfTimeSig() const override { return 4; }
    int denominatorOfTimeSig() const override { return 4; }
    int tempo() const override { return 120; }
    int noOfBars() const override { return kBars; }
    KxTrack* chordTrack() const override { return nullptr; }
    const std::vector<std::shared_ptr<KxTrack>>& instruments() const override { return tracks; }
    // Mutable because the const undoManager() hands out a non-const pointer to it.
    mutable vd::UndoManager undo;
    std::vector<std::shared_ptr<KxTrack>> tracks;
};

// Containers spread over the bars: mostly notes of 1/8 to 1/2 note, some
// reaching over a bar line, with dynamics and controller messages between.
std::vector<std::shared_ptr<KxNoteContainer>> makeContainers(KxTrack& track) {
    std::vector<std::shared_ptr<KxNoteContainer>> out;
    out.reserve(kContainers);
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        // Unsigned arithmetic wraps by definition. The result is taken from bit 16 upwards because
        // the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    static const char* names[] = {"C ", "D ", "E ", "F#", "G ", "A ", "Bb"};
    for (int i = 0; i < kContainers; ++i) {
        auto c = std::make_shared<KxNoteContainer>();
        const unsigned roll = next(100);
        // Out of 100 rolls, 0 to 84 give kind 0, 85 to 91 give dynamics and 92 to 99 give kind 13:
        // about 85, 7 and 8 percent.
        const int kind = roll < 85 ? 0 : roll < 92 ? KxContainer::kDynamics : 13;
        c->setKind(kind);
        c->setNote_noUndo(std::make_shared<KxNote>(names[next(7)], 3 + int(next(3)), 100, 0));
        c->setInGclef(next(3) != 0);
        c->setPart(int(next(2)));
        if (kind == KxContainer::kDynamics) c->setDynamic(int(next(10)));
        const int duration = kind == 0 ? 240 * int(1 + next(8)) : 0;
        // Bars count from 1 and beats from 0. With 960 ticks to a beat, beat 3 plus offset 840
        // starts at tick 3720 of 3840, so a duration of 1920 reaches 1800 ticks into the next bar.
        // Containers of other kinds than 0 get duration 0.
        c->setBar_noUndo(1 + int(next(kBars)), int(next(4)), 120 * int(next(8)), duration);
        c->setTrack(&track);
        out.push_back(std::move(c));
    }
    return out;
}

struct Fixture {
    // Declared before the track so that it is destroyed after it: the track is given its bare
    // address.
    BenchSentence sentence;
    std::shared_ptr<KxTrack> track = std::make_shared<KxTrack>();
    Fixture() {
        track->setSentence(&sentence);
        track->initTrack();
        for (auto& c : makeContainers(*track)) track->addContents(c);
        sentence.undo.removeAllActions();
    }
};

// Per-operation time: the reported rate, inverted.
benchmark::Counter perOperation(double operations) {
    // The count is for one iteration; the library multiplies it by the iterations. With 4000
    // operations in an iteration of 8 ms, the inverted rate reads 2 µs.
    return benchmark::Counter(operations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InsertIntoTrack(benchmark::State& state) {
    BenchSentence sentence;
    for (auto _ : state) {
        state.PauseTiming();
        auto track = std::make_shared<KxTrack>();
        track->setSentence(&sentence);
        track->initTrack();
        auto containers = makeContainers(*track);
        state.ResumeTiming();
        for (auto& c : containers) track->addContents(c);
        state.PauseTiming();
        // The sentence is shared by all iterations, so undo actions left here would carry over
        // into the next one.
        sentence.undo.removeAllActions();
        track.reset();
        state.ResumeTiming();
    }
    state.counters["per_insert"] = perOperation(kContainers);
}
BENCHMARK(BM_InsertIntoTrack)->Unit(benchmark::kMillisecond);

void BM_QueryByBar(benchmark::State& state) {
    Fixture f;
    std::size_t found = 0;
    for (auto _ : state) {
        for (int bar = 1; bar <= kBars; ++bar) found += f.track->contentsInBar(bar, -1, -1, -1, 0).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_query"] = perOperation(kBars);
}
BENCHMARK(BM_QueryByBar)->Unit(benchmark::kMicrosecond);

void BM_QueryByTime(benchmark::State& state) {
    Fixture f;
    std::size_t found = 0;
    int queries = 0;
    for (auto _ : state) {
        // Restarted in each iteration so that it ends as the count of one, 64 * 4 = 256, which is
        // what perOperation expects.
        queries = 0;
        for (int bar = 1; bar <= kBars; ++bar)
            for (int beat = 0; beat < 4; ++beat, ++queries)
                found += f.track->contentsIncludeBar(bar, beat, 480, -1, -1)->size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_query"] = perOperation(queries);
}
BENCHMARK(BM_QueryByTime)->Unit(benchmark::kMicrosecond);

void BM_DynamicsOfABeat(benchmark::State& state) {
    Fixture f;
    int beats = 0;
    for (auto _ : state) {
        beats = 0;
        // Samples bars 1, 9 and so on to 57: 8 bars of 4 beats, 32 calls an iteration.
        for (int bar = 1; bar <= kBars; bar += 8)
            for (int beat = 0; beat < 4; ++beat, ++beats) benchmark::DoNotOptimize(f.track->dynamicsInBar(bar, beat));
    }
    state.counters["per_beat"] = perOperation(beats);
}
BENCHMARK(BM_DynamicsOfABeat)->Unit(benchmark::kMicrosecond);

void BM_TransposeTrack(benchmark::State& state) {
    Fixture f;
    // Alternates seven up with seven down, so that the pitches do not climb further with each
    // iteration.
    bool up = true;
    for (auto _ : state) {
        if (up) f.track->transpose(7, "C ", "G ");
        else f.track->transpose(-7, "G ", "C ");
        up = !up;
    }
    state.counters["per_container"] = perOperation(kContainers);
}
BENCHMARK(BM_TransposeTrack)->Unit(benchmark::kMillisecond);

}  // namespace
