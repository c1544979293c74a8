// The chord palette's ranking: every candidate of the matrix (564 in one key
// and mode) scored against 12 held notes, the fifteen best kept and the best
// one voice-led toward the notes, as one analysis does on the main thread.
#include <benchmark/benchmark.h>

#include "palette/KxChordCandidates.h"
#include "theory/KxChord.h"

namespace {

KxAnalysisSnapshot twelveHeldNotes() {
    KxAnalysisSnapshot s;
    s.sentence = KxSentenceKey{"C ", 0};
    // Step input gives every held note the length 960.
    for (int number : {48, 52, 55, 59, 62, 65, 67, 69, 71, 72, 74, 77})
        s.notes.setNotesInf(std::uint8_t(number), 100, 960, false, s.notes.noOfNotes());
    return s;
}

// The goal: the whole analysis in under 50 us. The scan is the direct rule
// the ranking replaced, measured beside it.
template <bool byScan>
void rankAll(benchmark::State& state) {
    KxChordCandidates candidates;
    candidates.makeAllCandidates(KxSentenceKey{"C ", 0});
    const KxAnalysisSnapshot snapshot = twelveHeldNotes();
    for (auto _ : state) {
        auto result = byScan ? candidates.analyzeChordByScan(snapshot) : candidates.analyzeChord(snapshot);
        benchmark::DoNotOptimize(result.bestChord.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(candidates.allCandidates().size()));
    state.counters["goal_us"] = 50;
}
void BM_RankAllCandidatesAgainstTwelveNotes(benchmark::State& state) { rankAll<false>(state); }
void BM_RankAllCandidatesAgainstTwelveNotes_Scan(benchmark::State& state) { rankAll<true>(state); }
BENCHMARK(BM_RankAllCandidatesAgainstTwelveNotes_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RankAllCandidatesAgainstTwelveNotes)->Unit(benchmark::kMicrosecond);

// The build that the candidate thread runs after a key or mode change.
void BM_BuildAllCandidatesOfAKey(benchmark::State& state) {
    int mode = 0;
    KxChordCandidates candidates;
    for (auto _ : state) {
        mode = 1 - mode;
        benchmark::DoNotOptimize(candidates.makeAllCandidates(KxSentenceKey{"Eb", mode}));
    }
}
BENCHMARK(BM_BuildAllCandidatesOfAKey)->Unit(benchmark::kMillisecond);

}  // namespace
