// All engraving passes over a dense sentence: 16 grand-staff tracks of 64
// bars in 4/4 in E-flat major. Each bar of each track holds, on the upper
// staff, sixteenths in two-note chords with accidentals, slurs over each
// beat and a tie into the next bar, a second voice of quarters, and on the
// lower staff beamed eighths: 36 containers a bar. The figure is the time per
// bar of the whole sentence (all 16 tracks), median and 99th percentile over
// repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "model/KxNoteContainer.h"
#include "bench/support/BenchSentence.h"
#include "bench/support/DenseBars.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxTrackGeometry.h"

namespace {

constexpr int kBars = 64;
constexpr int kTracks = 16;

class BenchHost : public KxTrackGeometryHost {
public:
    explicit BenchHost(KxSentenceProtocol* s) : shown(s) {}
    double magnification() const override { return 1.0; }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    int quantiseValue() const override { return 240; }
    KxSentenceProtocol* shown;
};

struct Row {
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxTrackGeometry> geometry;
    KxRowEngraving engraving;
};

struct Sentence {
    BenchSentence sentence{"Eb", kBars};
    BenchHost host{&sentence};
    std::vector<std::unique_ptr<Row>> rows;
    std::size_t containers = 0;

    Sentence() {
        for (int i = 0; i < kTracks; ++i) {
            auto row = std::make_unique<Row>();
            row->track = std::make_shared<KxTrack>();
            KxTrack& t = *row->track;
            t.setSentence(&sentence);
            t.initTrack();
            row->geometry = std::make_unique<KxTrackGeometry>(&host, &t);
            t.setNoteView(row->geometry.get());
            for (int bar = 1; bar <= kBars; ++bar) addDenseBenchBar(t, bar, i);
            containers += t.contents().size();
            rows.push_back(std::move(row));
        }
    }
};

double percentile(const std::vector<double>& v, double p) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t at = std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[at];
}

void BM_EngraveSentence(benchmark::State& state) {
    static Sentence s;
    for (auto _ : state) {
        for (auto& row : s.rows) KxEngraver(*row->geometry, row->engraving).engraveAll();
    }
    // Seconds per bar of the sentence (all tracks).
    state.counters["per_bar"] = benchmark::Counter(double(kBars), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
    state.counters["containers"] = double(s.containers);
}
BENCHMARK(BM_EngraveSentence)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(30)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ReportAggregatesOnly(true);

// The work after a chord change or an entered note: heads and accidentals of
// one bar and the stems around it, on every track.
void BM_EngraveOneBar(benchmark::State& state) {
    static Sentence s;
    for (auto& row : s.rows) KxEngraver(*row->geometry, row->engraving).engraveAll();
    int bar = 1;
    for (auto _ : state) {
        for (auto& row : s.rows) {
            KxEngraver e(*row->geometry, row->engraving);
            e.decideNoteImage(bar);
            for (int part : {0, 1})
                for (bool g : {true, false}) e.decideStroke(bar, part, g);
        }
        bar = bar % kBars + 1;
    }
}
BENCHMARK(BM_EngraveOneBar)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(30)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ReportAggregatesOnly(true);

}  // namespace
