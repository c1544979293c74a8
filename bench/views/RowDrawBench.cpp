// One full repaint of a 64-bar staff row (4/4, magnification 1, 14338 x 218
// pixels) into an image: a grand staff in notation, the same in piano roll
// with its split bands and beat lines, and an expert row's message lane with
// four volume changes a bar. Counters give the median and p99 of single
// repaints in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/KxNoteContainer.h"
#include "bench/support/OffscreenBenchMain.h"
#include "bench/support/BenchSentence.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxExpertTrackView.h"
#include "views/KxNoteTrackView.h"
#include "bench/support/BenchEditor.h"

namespace {

constexpr int kBars = 64;
constexpr int kVolume = 13;

struct Spread {
    double median = 0, p99 = 0;
};

// Each call sorts its own copy, so v keeps its order. No samples give zeros.
Spread spread(const std::vector<double>& v) { return {benchPercentile(v, 0.5), benchPercentile(v, 0.99)}; }

enum class Form { Notation, PianoRoll, MessageLane };

// The argument selects the form. Track, row and image are set up before the loop, so none of that
// enters a sample.
void BM_RepaintRow(benchmark::State& state) {
    const Form form = Form(state.range(0));
    BenchSentence sentence{"Eb", kBars};
    auto track = std::make_shared<KxTrack>();
    track->setSentence(&sentence);
    track->setViewType(form == Form::MessageLane ? 2 : 0);
    track->initTrack();
    sentence.tracks.push_back(track);
    BenchEditor editor(&sentence);

    std::unique_ptr<KxTrackView> row = form == Form::MessageLane ? std::make_unique<KxExpertTrackView>()
                                                                 : std::make_unique<KxNoteTrackView>();
    row->setSentenceEdtior(&editor);
    row->setInstrument(track.get());
    track->setNoteView(row.get());
    if (form == Form::PianoRoll) track->setNoteDisp(false);
    // Only the message lane is given containers here; the two note forms draw the track as
    // initTrack leaves it.
    if (form == Form::MessageLane) {
        track->setNoteDisp(false);
        track->setCreateKindStatus(kVolume);
        for (int bar = 1; bar <= kBars; ++bar)
            for (int beat = 0; beat < 4; ++beat) {
                auto c = std::make_shared<KxNoteContainer>();
                c->setKind(kVolume);
                // Spreads the values over 0 to 127: bar 10, beat 3 gives 109, and bar 20, beat 0
                // wraps from 140 to 12.
                c->setDynamic((bar * 7 + beat * 13) % 128);
                c->setTrack(track.get());
                c->setNote_noUndo(std::make_shared<KxNote>("C ", 4, 127, KxNote::kPlain));
                c->setBar_noUndo(bar, beat, 0, 0);
                track->addContents(c);
            }
        // The view was attached before these containers existed, so their bounds are laid out now,
        // ahead of the timing.
        row->resetContainersBounds();
    }
    row->resize(KxTrackGeometry::sentenceWidth(1.0, 4, 4, kBars), int(row->height()));
    // The qualified call reads the widget height just set by resize, whatever height() the row
    // class itself offers. One image serves all repaints, which keeps its allocation out of the
    // samples.
    QImage image(row->width(), row->QWidget::height(), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner scope destroys the painter before the clock is read again, so ending the
            // painting counts as part of the repaint.
            QPainter painter(&image);
            row->render(painter);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image.constBits());
    }
    const Spread s = spread(ms);
    state.counters["repaint_median_ms"] = s.median;
    state.counters["repaint_p99_ms"] = s.p99;
    // The row is declared after the track and so destroyed before it; without this the track would
    // be left holding a pointer to a dead view.
    track->setNoteView(nullptr);
}
// The minimum time gathers enough repaints for a p99: with 200 samples it is index 197, the third
// slowest.
BENCHMARK(BM_RepaintRow)->Arg(int(Form::Notation))->Arg(int(Form::PianoRoll))->Arg(int(Form::MessageLane))
    ->ArgName("form")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// The rows are widgets and need a QApplication first, which the stock benchmark main does not
// create.
int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
