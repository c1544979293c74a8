// Printing a 32-bar song of four expanded tracks (a treble melody, a grand
// staff of chord notes, a bass line and drums) on A4 portrait with margins
// of 72 points: one iteration lays out the run as the print system asks for
// it (every page built, each track engraved once) and draws its first page
// into a 150 dpi image. Counters give the median and p99 of the layout, of
// the drawing of the page and of both, in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/OffscreenBenchMain.h"
#include "bench/support/BenchSentence.h"
#include "engraving/ui/print/KxPrintJob.h"
#include "engraving/ui/print/KxPrintView.h"
#include "model/KxNoteContainer.h"
#include "model/KxPrintInfo.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "bench/support/BenchEditor.h"

namespace {

// Sizes both the sentence and the loop that fills it, so the two stay in step; bars count from 1
// up to and including this value.
constexpr int kBars = 32;

// The track keeps a raw pointer to the sentence, which must therefore outlive it, while the
// sentence's list shares ownership of the track. The staff type is set after initTrack, so the
// value passed in is the last one applied.
std::shared_ptr<KxTrack> addTrack(BenchSentence& sentence, int viewType, int staffType) {
    auto track = std::make_shared<KxTrack>();
    track->setSentence(&sentence);
    track->setViewType(viewType);
    track->initTrack();
    track->setStaffType(staffType, false);
    sentence.tracks.push_back(track);
    return track;
}

// Position and duration are in ticks, 960 to a beat, and pos counts from the start of its beat.
void add(KxTrack& track, const char* name, int oct, int bar, int beat, int pos, int duration) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setKind(KxContainer::kNote);
    // Spreads the value over 60 to 100 in a repeatable way: bar 1, beat 1, pos 480 gives 498 % 41
    // = 6, hence 66.
    c->setVcoeff(60 + (bar * 7 + beat * 11 + pos) % 41);
    c->setTrack(&track);
    c->setBar_noUndo(bar, beat, pos, duration);
    c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
    track.addContents(c);
}

void BM_PrintFirstPageOfFourTracks(benchmark::State& state) {
    BenchSentence sentence{"C ", kBars};
    auto melody = addTrack(sentence, 0, 2);
    auto chords = addTrack(sentence, 1, 1);
    auto bass = addTrack(sentence, 0, 3);
    auto drums = addTrack(sentence, 3, 2);
    static const char* names[] = {"C ", "D ", "Eb", "F ", "F#", "G ", "A ", "Bb", "B "};
    for (int bar = 1; bar <= kBars; ++bar) {
        // Moves one name further each bar and wraps after nine: bar 1 starts at "D ", bar 8 at "B
        // ", bar 9 at "C ".
        auto name = [&](int i) { return names[(bar + i) % 9]; };
        for (int i = 0; i < 4; ++i) add(*melody, name(i), 5, bar, 0, 240 * i, 240);
        add(*melody, name(4), 5, bar, 1, 0, 480);
        add(*melody, name(5), 5, bar, 1, 480, 480);
        // Three notes of 320 ticks fill one beat of 960.
        for (int i = 0; i < 3; ++i) add(*melody, name(6 + i), 4, bar, 2, 320 * i, 320);
        add(*melody, "A ", 4, bar, 3, 0, 960);
        for (int beat = 0; beat < 4; ++beat) add(*bass, name(beat), 2, bar, beat, 0, 960);
        for (int beat = 0; beat < 4; ++beat) add(*drums, beat % 2 ? "D " : "C ", 3, bar, beat, 0, 480);
        // Three containers at the same position form the chord; at 1920 ticks it covers the first
        // two beats and leaves the rest of the bar empty.
        add(*chords, "C ", 4, bar, 0, 0, 1920);
        add(*chords, "E ", 4, bar, 0, 0, 1920);
        add(*chords, "G ", 4, bar, 0, 0, 1920);
    }
    BenchEditor editor(&sentence);
    const KxPrintInfo info;  // A4 portrait, margins of 72
    const vd::Size page = KxPrintJob::imageableSize(info);
    constexpr double kDpi = 150;
    // Points become pixels at 150 / 72, with the fraction cut off; the painter below is scaled by
    // the same factor, so drawing stays in points.
    QImage image(int(page.width * kDpi / 72), int(page.height * kDpi / 72), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> layout, draw, total;
    int pages = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // A new view in each pass makes the layout start afresh; its construction counts towards
        // the layout time.
        KxPrintView view(page, 160);
        view.setSentenceEditor(&editor);
        int first = 0;
        view.knowsPageRange(first, pages);
        const auto t1 = std::chrono::steady_clock::now();
        {
            image.fill(Qt::white);
            // The inner block ends the painter before the clock is read, so finishing the painting
            // is part of the draw time.
            QPainter painter(&image);
            painter.scale(kDpi / 72, kDpi / 72);
            view.drawRect(painter, 1);
        }
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(image.constBits());
        layout.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        draw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // Kept separately because percentiles of a sum can't be had by adding those of its parts.
        total.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    state.counters["pages"] = pages;
    state.counters["layout_median_ms"] = benchPercentile(layout, 0.5);
    state.counters["layout_p99_ms"] = benchPercentile(layout, 0.99);
    state.counters["draw_median_ms"] = benchPercentile(draw, 0.5);
    state.counters["draw_p99_ms"] = benchPercentile(draw, 0.99);
    state.counters["page_median_ms"] = benchPercentile(total, 0.5);
    state.counters["page_p99_ms"] = benchPercentile(total, 0.99);
}
BENCHMARK(BM_PrintFirstPageOfFourTracks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
