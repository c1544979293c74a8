// Rendering a 64-bar walking bass over a progression that changes every
// bar: the time of one whole rendering, reported per bar.
#include <benchmark/benchmark.h>

#include "model/KxChordContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseRandom.h"
#include "phrases/KxRWBassPhrase.h"
#include "phrases/PhraseArchive.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

// Times captureContents() on one phrase container that spans the whole sentence. The setup builds
// a source phrase with its own chord and instrument tracks, gives the sentence a different chord
// progression, and places the container on a new instrument track. Only the capture and the access
// to its rendering are inside the timed loop.
constexpr int kBars = 64;

// An 8-bar walking bass (four 2-bar variations), one note a beat.
std::shared_ptr<KxRWBassPhrase> walkingBass() {
    auto p = std::make_shared<KxRWBassPhrase>();
    p->setNoOfBars(8);
    p->setPhraseDuration(8 * 3840);
    p->setInstrumentType(4);
    p->chordTrack()->initTrack();
    p->instrumentTrack()->initTrack();
    const char* degrees[] = {" 0-IIm7", " 0-V7", " 0-IM7", " 0-VIm7"};
    // Bars count from 1, hence bar - 1 in the index: bars 1 and 5 both take the first degree, bars
    // 4 and 8 the last.
    for (int bar = 1; bar <= 8; ++bar) {
        auto c = std::make_shared<KxChordContainer>();
        c->setSentence(p.get());
        c->setChord(std::make_shared<KxChord>(degrees[(bar - 1) % 4], "C "));
        c->setBar_noUndo(bar, 0, 0, 3840);
        p->chordTrack()->addContents(c);
        for (int beat = 0; beat < 4; ++beat) {
            auto n = std::make_shared<KxNoteContainer>();
            // Keeps the notes within 36 to 47: bar 1 gives 41, 43, 45, 47 and bar 2 wraps round to
            // 46, 36, 38, 40.
            n->setNote_noUndo(std::make_shared<KxNote>(36 + (bar * 5 + beat * 2) % 12, 100, 0));
            n->setBar_noUndo(bar, beat, 0, 960);
            n->setTrack(p->instrumentTrack());
            p->instrumentTrack()->addContents(n);
        }
    }
    return p;
}

void BM_RenderWalkingBass64Bars(benchmark::State& state) {
    registerPhraseArchiveClasses();
    // A fixed seed makes runs start from the same random state; the loop does not seed again.
    KxPhraseRandom::shared().seed(7);
    auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, kBars);
    const char* progression[] = {" 0-IM7", " 0-VIm7", " 0-IIm7", " 0-V7", " 0-IIIm7", " 0-VI7", " 0-IV", " 0-bVII7"};
    // Replaces the chords of containers the sentence already has. The cast is unchecked, so the
    // chord track must hold nothing but KxChordContainer objects here.
    for (std::size_t i = 0; i < s->chordTrack()->contents().size(); ++i)
        static_cast<KxChordContainer&>(*s->chordTrack()->contents()[i])
            .setChord(std::make_shared<KxChord>(progression[i % 8], "C "));
    auto track = std::make_shared<KxTrack>();
    track->setSentence(s.get());
    track->setViewType(2);
    track->initTrack();
    s->addInstrument(track, s->instruments().back());
    auto c = std::make_shared<KxPhraseContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(48, 100, 0));
    // One container of 64 * 3840 = 245760 ticks, eight times the length of the 8-bar phrase it is
    // given.
    c->setBar_noUndo(1, 0, 0, kBars * 3840);
    c->setTrack(track.get());
    track->addContents(c);
    c->setPhrase(walkingBass());
    for (auto _ : state) {
        c->captureContents();
        benchmark::DoNotOptimize(c->rendering());
    }
    // A plain rate does not scale by iterations, so the total is multiplied out here: 10
    // iterations make 640 bars, and 1.28 s for them reads as 2 ms a bar.
    state.counters["per_bar"] = benchmark::Counter(double(state.iterations()) * kBars,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Counts what the last capture left, so it is read after the loop.
    state.counters["notes"] = double(c->capturedContents().size());
}
BENCHMARK(BM_RenderWalkingBass64Bars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
