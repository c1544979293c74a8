// One full repaint of a dense 64-bar note row in notation (4/4, magnification
// 1, a treble staff) with its score drawing: every bar holds four beamed
// sixteenths, two beamed eighths, a triplet of eighths and a quarter, some
// with accidentals, ledger lines and marks, and a rest gap. The engraving
// passes run once before timing; only the repaint is measured. Counters give
// the median and p99 of single repaints in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxNoteContainer.h"
#include "bench/support/OffscreenBenchMain.h"
#include "bench/support/BenchSentence.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxNoteTrackView.h"
#include "bench/support/BenchEditor.h"
#include "bench/support/DenseSentence.h"
#include "model/KxSentence.h"

namespace {

constexpr int kBars = 64;

void BM_RepaintScoreRow(benchmark::State& state) {
    BenchSentence sentence{"C ", kBars};
    auto track = std::make_shared<KxTrack>();
    track->setSentence(&sentence);
    track->setViewType(0);
    track->initTrack();
    track->setStaffType(2, false);
    sentence.tracks.push_back(track);
    BenchEditor editor(&sentence);
    KxNoteTrackView row;
    row.setSentenceEdtior(&editor);
    row.setInstrument(track.get());
    track->setNoteView(&row);
    auto engraving = KxScoreDrawing::attach(row);

    auto add = [&](const char* name, int oct, int bar, int beat, int pos, int duration, int triplet = 0,
                   int accent = 0) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setKind(KxContainer::kNote);
        c->setVcoeff(60 + (bar * 7 + beat * 11 + pos) % 41);
        c->setTrack(track.get());
        c->setBar_noUndo(bar, beat, pos, duration);
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
        c->setTriplet(triplet);
        c->setAccent(accent);
        track->addContents(c);
    };
    static const char* names[] = {"C ", "D ", "Eb", "F ", "F#", "G ", "A ", "Bb", "B "};
    for (int bar = 1; bar <= kBars; ++bar) {
        auto name = [&](int i) { return names[(bar + i) % 9]; };
        for (int i = 0; i < 4; ++i) add(name(i), 5, bar, 0, 240 * i, 240);
        add(name(4), 4, bar, 1, 0, 480, 0, 1);
        add(name(5), 6, bar, 1, 480, 480, 0, 2);
        for (int i = 0; i < 3; ++i) add(name(6 + i), 4, bar, 2, 320 * i, 320, i + 1);
        if (bar % 2) add("A ", 3, bar, 3, 0, 960);  // even bars leave a rest gap
    }
    row.resetContainersBounds();
    KxEngraver(row, *engraving).engraveAll();
    row.resize(KxTrackGeometry::sentenceWidth(1.0, 4, 4, kBars), int(row.height()));
    QImage image(row.width(), row.QWidget::height(), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            row.render(painter);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["repaint_median_ms"] = benchPercentile(ms, 0.5);
    state.counters["repaint_p99_ms"] = benchPercentile(ms, 0.99);
    track->setNoteView(nullptr);
}
BENCHMARK(BM_RepaintScoreRow)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One screen of the sentence editor, 1600 x 1000 px, over a dense 16-track
// sentence (two notes on every sixteenth of every bar, each row in notation
// with its score drawing): the rows the screen shows, stacked from the top,
// each repainted over the screen's width as a window repaint would. The
// engraving passes run once before timing. Counters give the median and p99
// of whole-screen repaints in milliseconds.
class ScreenDocument : public KxDocumentProtocol {
public:
    vd::UndoManager* undoManager() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
};

void BM_RepaintDenseScreen(benchmark::State& state) {
    constexpr int kTracks = 16, kScreenWidth = 1600, kScreenHeight = 1000, kScreenBars = 32;
    ScreenDocument document;
    const auto sentence = denseBenchSentence(&document, kTracks, kScreenBars, 120, 240);
    BenchEditor editor(sentence.get());
    std::vector<std::unique_ptr<KxNoteTrackView>> rows;
    int top = 0;
    for (const auto& track : sentence->instruments()) {
        if (top >= kScreenHeight) break;  // below the screen: never painted
        track->setViewType(0);
        auto row = std::make_unique<KxNoteTrackView>();
        row->setSentenceEdtior(&editor);
        row->setInstrument(track.get());
        track->setNoteView(row.get());
        row->resize(KxTrackGeometry::sentenceWidth(1.0, 4, 4, kScreenBars), int(row->height()));
        row->resetContainersBounds();
        KxScoreDrawing::engraveRow(*row, true);
        top += row->QWidget::height();
        rows.push_back(std::move(row));
    }
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int y = 0;
        for (const auto& row : rows) {
            const int h = std::min(row->QWidget::height(), kScreenHeight - y);
            row->QWidget::render(&screen, QPoint(0, y), QRegion(0, 0, kScreenWidth, h));
            y += h;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.counters["screen_median_ms"] = benchPercentile(ms, 0.5);
    state.counters["screen_p99_ms"] = benchPercentile(ms, 0.99);
    state.counters["rows_on_screen"] = double(rows.size());
    for (const auto& track : sentence->instruments()) track->setNoteView(nullptr);
}
BENCHMARK(BM_RepaintDenseScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
