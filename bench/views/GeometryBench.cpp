// The row geometry of a grand-staff track of 64 bars in 4/4 with sixteen
// notes a bar: laying out every container's bounds (what the editor does for
// each row it builds), placing one note, and hit-testing clicks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/KxNoteContainer.h"
#include "bench/support/BenchSentence.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxTrackGeometry.h"

namespace {

constexpr int kBars = 64;

// Gives the geometry its sentence, magnification and quantise value without an editor widget.
class BenchHost : public KxTrackGeometryHost {
public:
    explicit BenchHost(KxSentenceProtocol* s) : shown(s) {}
    double magnification() const override { return 1.0; }
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    int quantiseValue() const override { return 240; }
    KxSentenceProtocol* shown;
};

// Members initialise in declaration order: host takes the address of sentence, and geometry takes
// host and track, so geometry must stay last. A copied Row would still point into the original.
struct Row {
    BenchSentence sentence{"Eb", kBars};
    std::shared_ptr<KxTrack> track = std::make_shared<KxTrack>();
    BenchHost host{&sentence};
    KxTrackGeometry geometry{&host, track.get()};

    Row() {
        track->setSentence(&sentence);
        track->initTrack();
        static const char* names[] = {"C ", "D ", "Eb", "F ", "G ", "Ab", "Bb"};
        for (int bar = 1; bar <= kBars; ++bar) {
            for (int step = 0; step < 16; ++step) {
                auto c = std::make_shared<KxNoteContainer>();
                c->setTrack(track.get());
                // Names cycle by 7 and octaves by 4, so a pitch returns only after 28 steps within
                // the pattern: bar 1, step 5 gives Bb in octave 4.
                c->setNote_noUndo(std::make_shared<KxNote>(names[(bar + step) % 7], 2 + (bar + step) % 4, 100, 0));
                // Step 6 lands on beat 1 at tick 480.
                c->setBar_noUndo(bar, step / 4, (step % 4) * 240, 240);
                track->addContents(c);
            }
        }
        track->setNoteView(&geometry);
        // Lays out the bounds once all notes are in, since the hit-test benchmark never does so
        // itself.
        geometry.resetContainersBounds();
    }
};

void BM_ResetContainersBounds(benchmark::State& state) {
    Row row;
    for (auto _ : state) row.geometry.resetContainersBounds();
    state.SetItemsProcessed(state.iterations() * std::int64_t(row.track->contents().size()));
}
BENCHMARK(BM_ResetContainersBounds)->Unit(benchmark::kMillisecond);

// The row and the note are built before the loop, so only the height conversion is timed.
void BM_NoteHeight(benchmark::State& state) {
    Row row;
    auto note = std::make_shared<KxNote>("E ", 3, 100, 0);
    for (auto _ : state) benchmark::DoNotOptimize(row.geometry.convertHeightFromNote(note, 17));
}
BENCHMARK(BM_NoteHeight);

void BM_ContainerUnderPoint(benchmark::State& state) {
    Row row;
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(row.geometry.containerUnderPoint({x, 100}));
        // Moves the click right by 37 and returns to 0 after the first x beyond 14000, which is
        // 14023, so 380 positions along the row take turns.
        x = x > 14000 ? 0 : x + 37;
    }
}
BENCHMARK(BM_ContainerUnderPoint);

}  // namespace
