// Every chord of the matrix (12 rows × 47 variants) in every key, each
// voice-led toward the chord built before it: the work of the chord
// palette's candidate list, per chord.
#include <benchmark/benchmark.h>

#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

// Nineteen spellings, with enharmonic pairs such as C# and Db both listed; a natural is padded
// with a space to two characters.
const char* const kKeys[] = {"C ", "C#", "Db", "D ", "D#", "Eb", "E ", "Fb", "F ", "F#",
                             "Gb", "G ", "G#", "Ab", "A ", "A#", "Bb", "B ", "Cb"};

// Times building, voice leading and note extraction together. BM_BuildEveryMatrixChord times the
// building alone, so the gap between their per_chord figures is roughly the cost of the other two.
void BM_BuildAndLeadEveryMatrixChord(benchmark::State& state) {
    std::int64_t chords = 0;
    for (auto _ : state) {
        for (const char* key : kKeys) {
            // Starts empty for each key, so the first chord is led from null and no leading
            // crosses from one key to the next.
            std::shared_ptr<KxChord> previous;
            for (int row = 1; row <= 12; ++row)
                for (int column = 1; column <= 17; ++column)
                    for (const std::string& type : KxChord::tensionTypesOfMatrxColumn(column)) {
                        auto chord = KxChord::createChordFromMatrixRow(row, type, key);
                        chord->smoothingBy(previous.get());
                        std::vector<std::shared_ptr<KxNote>> notes;
                        chord->componentKxNotes(notes);
                        benchmark::DoNotOptimize(notes.data());
                        // Comes last because the move empties chord; the chord just led is then
                        // the reference for the next one.
                        previous = std::move(chord);
                        ++chords;
                    }
        }
    }
    state.SetItemsProcessed(chords);
    // A rate inverted is time per chord: 10000 chords in 0.5 s read as 50 microseconds.
    state.counters["per_chord"] =
        benchmark::Counter(double(chords), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildAndLeadEveryMatrixChord)->Unit(benchmark::kMillisecond);

void BM_BuildEveryMatrixChord(benchmark::State& state) {
    std::int64_t chords = 0;
    for (auto _ : state) {
        for (const char* key : kKeys)
            for (int row = 1; row <= 12; ++row)
                for (int column = 1; column <= 17; ++column)
                    for (const std::string& type : KxChord::tensionTypesOfMatrxColumn(column)) {
                        auto chord = KxChord::createChordFromMatrixRow(row, type, key);
                        // Keeps the compiler from dropping a chord nobody reads.
                        benchmark::DoNotOptimize(chord.get());
                        ++chords;
                    }
    }
    state.SetItemsProcessed(chords);
    state.counters["per_chord"] =
        benchmark::Counter(double(chords), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildEveryMatrixChord)->Unit(benchmark::kMillisecond);

}  // namespace
