// The sentence editor as the program builds it (the editor wiring that the
// composition root installs, so notation rows are engraved), in a window
// of 1200 x 800 at magnification 1.
//
// The dense song: 8 note tracks of 64 bars in 4/4, each bar holding the 36
// containers of the engraving benchmark's dense bar (18,432 notes), in
// notation. On it: laying out the whole editor (setUpView with reset
// bounds, rows reused), one full repaint of the window into an image, the
// two together; and as the program runs them, up to the event loop's
// repaint of what they marked (the "paints" counter gives the widgets
// painted a run): one zoom step, a scroll of 600 px, and entering one note
// (the command, the engraving it needs, the repaint). The same song in
// piano-roll display: its layout. One note row engraved by the program's
// engraver at 8, 64 and 512 bars.
//
// The sparse song: 16 tracks of 64 bars, a melody of quarter notes in each,
// every fourth an expert track with a volume change on every beat; laid out
// and repainted.
//
// Counters give the median and p99 of single runs in milliseconds; the time
// column is their mean.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "bench/support/BenchEditor.h"
#include "bench/support/BenchSentence.h"
#include "bench/support/DenseBars.h"
#include "editor/KxEditorComposition.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "engraving/KxEngraver.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/CapsLock.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "views/KxNoteTrackView.h"

namespace {

constexpr int kBars = 64;
constexpr int kDenseTracks = 8;
constexpr int kSparseTracks = 16;
constexpr int kVolume = 13;

using Clock = std::chrono::steady_clock;

void settle() {
    vd::MainThread::defaultQueue().drain();
    QCoreApplication::processEvents();
    vd::UndoManager::endUserActionOfAll();
}

// Times run() once an iteration, prepare() before it untimed; reports the
// median and p99 as name_median_ms and name_p99_ms.
void timeRuns(benchmark::State& state, const char* name, const std::function<void()>& run,
              const std::function<void()>& prepare = {}) {
    std::vector<double> ms;
    for (auto _ : state) {
        if (prepare) prepare();
        const auto start = Clock::now();
        run();
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1e3);
    }
    state.counters[std::string(name) + "_median_ms"] = benchPercentile(ms, 0.5);
    state.counters[std::string(name) + "_p99_ms"] = benchPercentile(ms, 0.99);
}

void addQuarter(KxTrack& t, int kind, const char* name, int oct, int bar, int beat, int value = 0) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setKind(kind);
    c->setDynamic(value);
    c->setTrack(&t);
    c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
    c->setBar_noUndo(bar, beat, 0, kind == kVolume ? 0 : 960);
    t.addContents(c);
}

// The editor of a new document holding one sentence of kBars bars, which
// fill() gives its tracks, shown as a musician opens it: from the document
// window's sentence table.
KxSentenceEditor* openEditor(const std::function<void(KxSentence&)>& fill) {
    auto& dc = KxDocumentController::sharedDocumentController();
    auto* doc = static_cast<MyDocument*>(dc.newDocument());
    auto s = std::make_shared<KxSentence>("Eb", 0, 4, 4, kBars);
    s->setDocument(doc);
    doc->addSentence(s, nullptr);
    doc->undoManager()->disableUndoRegistration();
    fill(*s);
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
}

std::shared_ptr<KxTrack> addTrack(KxSentence& s, int viewType) {
    auto t = std::make_shared<KxTrack>();
    t->setSentence(&s);
    t->setViewType(viewType);
    t->initTrack();
    s.addInstrument(t, s.instruments().back());
    return t;
}

void fillDense(KxSentence& s, bool pianoRoll) {
    for (int i = 0; i < kDenseTracks; ++i) {
        auto t = addTrack(s, 0);
        for (int bar = 1; bar <= kBars; ++bar) addDenseBenchBar(*t, bar, i);
        if (pianoRoll) t->setNoteDisp(false);
    }
}

void fillSparse(KxSentence& s) {
    static const char* names[] = {"C ", "E ", "G ", "B ", "D ", "F "};
    for (int i = 1; i < kSparseTracks; ++i) {
        auto t = addTrack(s, i % 4 == 3 ? 2 : 0);
        if (t->viewType() == 2) t->setCreateKindStatus(kVolume);
        for (int bar = 1; bar <= kBars; ++bar)
            for (int beat = 0; beat < 4; ++beat) {
                addQuarter(*t, 0, names[(bar + beat + i) % 6], 4 + (i % 2), bar, beat);
                if (t->viewType() == 2) addQuarter(*t, kVolume, "C ", 4, bar, beat, (bar * 7 + beat * 13) % 128);
            }
    }
}

enum Song : int { kDense, kSparse, kDensePianoRoll };

// The editors, made once each for all runs.
KxSentenceEditor* editorFor(Song song) {
    static std::map<Song, KxSentenceEditor*> editors;
    auto& e = editors[song];
    if (!e) {
        if (song == kDense) e = openEditor([](KxSentence& s) { fillDense(s, false); });
        if (song == kDensePianoRoll) e = openEditor([](KxSentence& s) { fillDense(s, true); });
        if (song == kSparse) e = openEditor(fillSparse);
    }
    return e;
}

// Counts the paint events that widgets receive: what a run repainted
// through the window's backing store, as the program repaints.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    std::int64_t paints = 0;
};

// A full repaint of the editor's window into an image.
class WindowImage {
public:
    explicit WindowImage(KxSentenceEditor* e)
        : _window(e->window()), _image(_window->size(), QImage::Format_ARGB32_Premultiplied) {}
    void repaint() {
        QPainter painter(&_image);
        _window->render(&painter);
        benchmark::DoNotOptimize(_image.constBits());
    }

private:
    QWidget* _window;
    QImage _image;
};

void BM_Layout(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(Song(state.range(0)));
    timeRuns(state, "layout", [e] { e->setUpView(true); });
    state.counters["rows"] = double(e->rows().size());
}

void BM_Repaint(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(Song(state.range(0)));
    WindowImage image(e);
    timeRuns(state, "repaint", [&] { image.repaint(); });
}

void BM_LayoutAndRepaint(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(Song(state.range(0)));
    WindowImage image(e);
    timeRuns(state, "layout_repaint", [&] {
        e->setUpView(true);
        image.repaint();
    });
}

// Zooming in and out in turn: each run is one step and its repaint.
void BM_ZoomStep(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    bool in = true;
    PaintCounter painted;
    timeRuns(state, "zoom", [&] {
        if (in) e->upMagnification();
        else e->downMagnification();
        in = !in;
        settle();
    });
    state.counters["paints"] = double(painted.paints) / double(state.iterations());
    if (!in) e->downMagnification();
    settle();
}

// Scrolling 600 px to the right and back in turn, with the repaint.
void BM_Scroll(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    QScrollBar* bar = e->sentenceScrollView()->horizontalScrollBar();
    const int from = bar->value();
    bool right = true;
    PaintCounter painted;
    timeRuns(state, "scroll", [&] {
        bar->setValue(right ? from + 600 : from);
        right = !right;
        settle();
    });
    state.counters["paints"] = double(painted.paints) / double(state.iterations());
    bar->setValue(from);
    settle();
}

// One note entered as a musician enters it: Caps Lock on and Return typed
// into the first note track's row, at its entry note. The key map takes
// notes only in piano-roll display with the lock open, so that track is
// shown so while the other tracks stay in notation. The run covers the key
// event, the command, the engraving the layout asks for and the repaint.
// Each run starts from the same entry note in the first bar; the note is
// undone outside the timing.
void BM_EnterNote(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    KxTrack* track = e->shownSentence()->instruments()[1].get();
    auto* row = dynamic_cast<KxNoteTrackView*>(track->noteView());
    if (!row) {
        state.SkipWithError("the first note track has no note row");
        return;
    }
    track->setNoteDisp(false);
    track->setWriteEnabled(true);
    e->setUpView(true);
    settle();
    vd::UndoManager* undo = e->undoManager();
    const std::size_t notes = track->contents().size();
    std::int64_t entered = 0;
    auto undoEntry = [&] {
        if (track->contents().size() == notes) return;
        ++entered;
        undo->undo();
    };
    vd::CapsLock::setProvider([] { return std::optional<bool>(true); });
    PaintCounter painted;
    std::int64_t paints = 0;  // in the runs, not in the undoing
    timeRuns(
        state, "enter_note",
        [&] {
            const std::int64_t before = painted.paints;
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(row, &key);
            settle();
            paints += painted.paints - before;
        },
        [&] {
            undoEntry();
            row->entryNoteContainer()->setBar_noUndo(1, 0, 0, 240);
            settle();
        });
    undoEntry();
    vd::CapsLock::setProvider(nullptr);
    state.counters["paints"] = double(paints) / double(state.iterations());
    // 1 when every run entered its note.
    state.counters["entered"] = double(entered) / double(state.iterations());
    track->setWriteEnabled(false);
    track->setNoteDisp(true);
    e->setUpView(true);
    settle();
}

// One dense note row engraved by the engraver the program installs, at the
// given number of bars.
void BM_EngraveRow(benchmark::State& state) {
    const int bars = int(state.range(0));
    BenchSentence sentence{"Eb", bars};
    auto track = std::make_shared<KxTrack>();
    track->setSentence(&sentence);
    track->setViewType(0);
    track->initTrack();
    sentence.tracks.push_back(track);
    for (int bar = 1; bar <= bars; ++bar) addDenseBenchBar(*track, bar, 0);
    BenchEditor editor(&sentence);
    KxNoteTrackView row;
    row.setSentenceEdtior(&editor);
    row.setInstrument(track.get());
    track->setNoteView(&row);
    auto engraving = KxScoreDrawing::attach(row);
    row.resetContainersBounds();
    // All five passes: the editor's engraveRow skips a row whose inputs are
    // unchanged, which is timed as kept_engrave.
    timeRuns(state, "engrave", [&] { KxEngraver(row, *engraving).engraveAll(); });
    KxScoreDrawing::engraveRow(row, true);
    std::vector<double> kept;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        KxScoreDrawing::engraveRow(row, true);
        kept.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["kept_engrave_median_ms"] = benchPercentile(kept, 0.5);
    state.counters["notes"] = double(track->contents().size());
}

void withSpread(benchmark::internal::Benchmark* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_Layout)->Arg(kDense)->Arg(kDensePianoRoll)->Arg(kSparse)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_Repaint)->Arg(kDense)->Arg(kSparse)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_LayoutAndRepaint)->Arg(kDense)->Arg(kSparse)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_ZoomStep)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_Scroll)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_EnterNote)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_EngraveRow)->Arg(8)->Arg(64)->Arg(512)->Apply(withSpread)->MinTime(1.0);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vd::MainThread::setCurrentThreadAsMain();
    QApplication app(argc, argv);
    // The documents, their windows and the editor, wired as the program wires them.
    KxDocumentController::sharedDocumentController().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    KxEditorComposition::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::_Exit(0);  // the windows are not taken down one by one
}
