// The sentence editor on a 16-track, 64-bar 4/4 sentence (a window of
// 1200 x 800 at magnification 1): laying it out (setUpView with reset
// bounds, rows reused) and one full repaint of the window into an image.
// Each track holds a melody of quarter notes in every bar; every fourth is an
// expert track with a volume change on every beat. Counters give the median
// and p99 of single runs in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"

namespace {

constexpr int kBars = 64;
constexpr int kTracks = 16;
constexpr int kVolume = 13;

struct Spread {
    double median = 0, p99 = 0;
};

Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99)};
}

void settle() {
    vd::MainThread::defaultQueue().drain();
    QCoreApplication::processEvents();
    vd::UndoManager::endUserActionOfAll();
}

void add(KxTrack& t, int kind, const char* name, int oct, int bar, int beat, int duration, int value = 0) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setKind(kind);
    c->setDynamic(value);
    c->setTrack(&t);
    c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
    c->setBar_noUndo(bar, beat, 0, duration);
    t.addContents(c);
}

// The document window and editor, made once for all runs.
KxSentenceEditor* editorForBench() {
    static KxSentenceEditor* editor = [] {
        auto& dc = KxDocumentController::sharedDocumentController();
        dc.setDocumentFactory([] { return std::make_shared<MyDocument>(); });
        KxSentenceEditor::install();
        auto* doc = static_cast<MyDocument*>(dc.newDocument());
        auto s = std::make_shared<KxSentence>("Eb", 0, 4, 4, kBars);
        s->setDocument(doc);
        doc->addSentence(s, nullptr);
        doc->undoManager()->disableUndoRegistration();
        static const char* names[] = {"C ", "E ", "G ", "B ", "D ", "F "};
        for (int i = 1; i < kTracks; ++i) {
            auto t = std::make_shared<KxTrack>();
            t->setSentence(s.get());
            t->setViewType(i % 4 == 3 ? 2 : 0);
            t->initTrack();
            s->addInstrument(t, s->instruments().back());
            if (t->viewType() == 2) t->setCreateKindStatus(kVolume);
            for (int bar = 1; bar <= kBars; ++bar)
                for (int beat = 0; beat < 4; ++beat) {
                    add(*t, 0, names[(bar + beat + i) % 6], 4 + (i % 2), bar, beat, 960);
                    if (t->viewType() == 2) add(*t, kVolume, "C ", 4, bar, beat, 0, (bar * 7 + beat * 13) % 128);
                }
        }
        doc->undoManager()->enableUndoRegistration();
        doc->undoManager()->removeAllActions();
        auto* docWindow = static_cast<KxDocWindowController*>(doc->docWindowController());
        docWindow->window()->show();
        docWindow->sentenceTable()->selectRow(0, false);
        settle();
        docWindow->sentenceDoubleAction();
        auto* e = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
        e->window()->setWindowState(Qt::WindowNoState);
        e->window()->resize(1200, 800);
        settle();
        e->sentenceWindow()->endLiveResize();
        e->setUpView(true);
        settle();
        return e;
    }();
    return editor;
}

void BM_SetUpView(benchmark::State& state) {
    KxSentenceEditor* e = editorForBench();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        e->setUpView(true);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const Spread s = spread(ms);
    state.counters["setUpView_median_ms"] = s.median;
    state.counters["setUpView_p99_ms"] = s.p99;
    state.counters["rows"] = double(e->rows().size());
}
BENCHMARK(BM_SetUpView)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RepaintWindow(benchmark::State& state) {
    KxSentenceEditor* e = editorForBench();
    QWidget* w = e->window();
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            w->render(&painter);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image.constBits());
    }
    const Spread s = spread(ms);
    state.counters["repaint_median_ms"] = s.median;
    state.counters["repaint_p99_ms"] = s.p99;
}
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vd::MainThread::setCurrentThreadAsMain();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::_Exit(0);  // the windows are not taken down one by one
}
