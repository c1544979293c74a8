// The sentence editor as the program builds it (the editor wiring that the
// composition root installs, so notation rows are engraved), in a window
// of 1200 x 800 at magnification 1.
//
// The dense song: 8 note tracks of 64 bars in 4/4, each bar holding the 36
// containers of the engraving benchmark's dense bar (18,432 notes), in
// notation. On it: the blit of the finished window (its image drawn into
// another: what showing a frame costs at all, the unit the other cases are
// measured in); laying out the whole editor (setUpView with reset bounds,
// rows reused), one full repaint of the window into an image, the two
// together; and as the program runs them, up to the event loop's repaint
// of what they marked (the "paints" counter gives the widgets painted a
// run): each zoom step of the walk over every magnification, a scroll of
// 600 px, the layout after every row changed (a key change made untimed
// before each run, so that no row's kept engraving serves), one resize
// step of the window with the layout that ends it, entering one note (the
// command, the engraving it needs, the repaint) and opening the editor
// from the document window (on the frame it was closed with, 1200 x 800,
// on a screen of 1920 x 1200). A key change as the sentence setting sheet
// makes it, and switching to another sentence of the same song (from the
// document window's table) and back, up to the repaint. The same song in
// piano-roll display: its layout. One note row engraved by the program's
// engraver at 8 to 1024 bars. 10,000 notes added to a track one at a time.
//
// The sparse song: 16 tracks of 64 bars, a melody of quarter notes in each,
// every fourth an expert track with a volume change on every beat; laid out
// and repainted.
//
// Counters give the median and p99 of single runs in milliseconds and in
// blits (the median blit of this run); the time column is their mean. The
// summary after the runs lists every case with its goal.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "bench/support/BenchEditor.h"
#include "bench/support/BenchSentence.h"
#include "bench/support/DenseBars.h"
#include "editor/KxEditorComposition.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceEditorSheets.h"
#include "editor/KxSentenceWin.h"
#include "engraving/KxEngraver.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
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

// The median blit of this run in ms: BM_Blit's, or measured here when the
// filter left that case out.
double blitMedianMs();

// Times run() once an iteration, prepare() before it untimed; reports the
// median and p99 as name_median_ms and name_p99_ms, and in blits.
void timeRuns(benchmark::State& state, const std::string& name, const std::function<void()>& run,
              const std::function<void()>& prepare = {}) {
    std::vector<double> ms;
    for (auto _ : state) {
        if (prepare) prepare();
        const auto start = Clock::now();
        // Under valgrind --tool=callgrind --collect-atstart=no, the runs
        // alone are counted.
        CALLGRIND_TOGGLE_COLLECT;
        run();
        CALLGRIND_TOGGLE_COLLECT;
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1e3);
    }
    const double median = benchPercentile(ms, 0.5), p99 = benchPercentile(ms, 0.99);
    state.counters[name + "_median_ms"] = median;
    state.counters[name + "_p99_ms"] = p99;
    if (name == "blit") return;
    const double blit = blitMedianMs();
    state.counters[name + "_median_blits"] = median / blit;
    state.counters[name + "_p99_blits"] = p99 / blit;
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
KxSentenceEditor* openEditor(const std::function<void(KxSentence&)>& fill, int sentences = 1) {
    auto& dc = KxDocumentController::sharedDocumentController();
    auto* doc = static_cast<MyDocument*>(dc.newDocument());
    doc->undoManager()->disableUndoRegistration();
    for (int i = 0; i < sentences; ++i) {
        auto s = std::make_shared<KxSentence>("Eb", 0, 4, 4, kBars);
        s->setDocument(doc);
        doc->addSentence(s, nullptr);
        fill(*s);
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
    const QImage& image() const { return _image; }

private:
    QWidget* _window;
    QImage _image;
};

// A window of the editor's size showing nothing but a finished image of
// the editor's window: drawing it, as the editor's repaint is drawn, is
// what showing a frame costs at all.
class FinishedWindow : public QWidget {
public:
    explicit FinishedWindow(QImage finished) : _finished(std::move(finished)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(_finished.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, _finished);
    }

private:
    QImage _finished;
};

class Blit {
public:
    explicit Blit(KxSentenceEditor* e) : _target(e->window()->size(), QImage::Format_ARGB32_Premultiplied) {
        WindowImage window(e);
        window.repaint();
        _window = std::make_unique<FinishedWindow>(window.image());
    }
    void blit() {
        QPainter painter(&_target);
        _window->render(&painter);
        benchmark::DoNotOptimize(_target.constBits());
    }

private:
    std::unique_ptr<FinishedWindow> _window;
    QImage _target;
};

double g_blitMedianMs = 0;

double blitMedianMs() {
    if (g_blitMedianMs > 0) return g_blitMedianMs;
    Blit blit(editorFor(kDense));
    std::vector<double> ms;
    for (int i = 0; i < 500; ++i) {
        const auto start = Clock::now();
        blit.blit();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return g_blitMedianMs = benchPercentile(ms, 0.5);
}

void BM_Blit(benchmark::State& state) {
    Blit blit(editorFor(kDense));
    timeRuns(state, "blit", [&] { blit.blit(); });
    g_blitMedianMs = state.counters["blit_median_ms"];
}

const char* songName(Song song) {
    return song == kDense ? "dense" : song == kSparse ? "sparse" : "dense piano roll";
}

void BM_Layout(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(Song(state.range(0)));
    state.SetLabel(songName(Song(state.range(0))));
    timeRuns(state, "layout", [e] { e->setUpView(true); });
    state.counters["rows"] = double(e->rows().size());
}

void BM_Repaint(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(Song(state.range(0)));
    state.SetLabel(songName(Song(state.range(0))));
    WindowImage image(e);
    timeRuns(state, "repaint", [&] { image.repaint(); });
}

void BM_LayoutAndRepaint(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(Song(state.range(0)));
    state.SetLabel(songName(Song(state.range(0))));
    WindowImage image(e);
    timeRuns(state, "layout_repaint", [&] {
        e->setUpView(true);
        image.repaint();
    });
}

// The zoom walk: from 1 in to the largest magnification, out to the
// smallest and back in to 1, one step a case. Each run is one step from
// its magnification, laid out there beforehand, and its repaint.
struct ZoomStep {
    double from, to;
};
constexpr ZoomStep kZoomWalk[] = {{1, 2}, {2, 4}, {4, 2}, {2, 1}, {1, 0.5}, {0.5, 0.25}, {0.25, 0.5}, {0.5, 1}};

std::string magnificationName(double m) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", m);
    std::string name = text;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

void BM_ZoomStep(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    const ZoomStep step = kZoomWalk[state.range(0)];
    PaintCounter painted;
    std::int64_t paints = 0;
    timeRuns(
        state, "zoom_" + magnificationName(step.from) + "_" + magnificationName(step.to),
        [&] {
            const std::int64_t before = painted.paints;
            if (step.to > step.from) e->upMagnification();
            else e->downMagnification();
            settle();
            paints += painted.paints - before;
        },
        [&] {
            e->setMagnification(step.from);
            e->setUpView(true);
            settle();
        });
    state.counters["paints"] = double(paints) / double(state.iterations());
    e->setMagnification(1);
    e->setUpView(true);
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

// The layout after every row changed, as after opening a sentence or
// changing its key, and its repaint. Before each run, untimed, the key
// changes (the notes stay), so that what every row's passes read differs
// from their kept engraving's.
void BM_LayoutAfterChange(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    KxSentence* s = e->shownSentence();
    vd::UndoManager* undo = e->undoManager();
    bool flat = false;
    PaintCounter painted;
    std::int64_t paints = 0;
    timeRuns(
        state, "layout_changed",
        [&] {
            const std::int64_t before = painted.paints;
            e->setUpView(true);
            settle();
            paints += painted.paints - before;
        },
        [&] {
            undo->disableUndoRegistration();
            s->setRootKey(flat ? "Eb" : "Bb", 0);
            undo->enableUndoRegistration();
            flat = !flat;
        });
    state.counters["paints"] = double(paints) / double(state.iterations());
    undo->disableUndoRegistration();
    s->setRootKey("Eb", 0);
    undo->enableUndoRegistration();
    e->setUpView(true);
    settle();
}

// A key change as the sentence setting sheet applies it (the notes stay,
// the chords follow), in one command, up to the event loop's layout and
// repaint that it asks for. The key goes from Eb to Bb and back in turn.
void BM_KeyChange(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    KxSentence* s = e->shownSentence();
    vd::UndoManager* undo = e->undoManager();
    bool flat = false;
    PaintCounter painted;
    std::int64_t paints = 0;
    auto change = [&](const char* key) {
        undo->disableUndoRegistration();
        {
            KxSong::Command command(s->song());
            KxSentenceEditorSheets::applySentenceSetting(*s, {4, 4, kBars, key, 0, 0});
        }
        undo->enableUndoRegistration();
    };
    timeRuns(state, "key_change", [&] {
        const std::int64_t before = painted.paints;
        change(flat ? "Eb" : "Bb");
        flat = !flat;
        settle();
        paints += painted.paints - before;
    });
    state.counters["paints"] = double(paints) / double(state.iterations());
    change("Eb");
    settle();
}

// Switching the editor to another sentence of the document (from the
// document window's sentence table, as a musician does) and back, one switch
// a run, up to the event loop's repaint. Both sentences hold the dense song.
void BM_SwitchSentence(benchmark::State& state) {
    static KxSentenceEditor* e = openEditor([](KxSentence& s) { fillDense(s, false); }, 2);
    auto* docWindow = static_cast<KxDocWindowController*>(e->myDocument()->docWindowController());
    e->window()->raise();
    int row = 0;
    PaintCounter painted;
    std::int64_t paints = 0;
    timeRuns(state, "switch_sentence", [&] {
        const std::int64_t before = painted.paints;
        row = 1 - row;
        docWindow->sentenceTable()->selectRow(row, false);
        settle();
        paints += painted.paints - before;
    });
    state.counters["paints"] = double(paints) / double(state.iterations());
    if (row != 0) {
        docWindow->sentenceTable()->selectRow(0, false);
        settle();
    }
}

// One step of resizing the window, 100 px narrower and 50 px lower or back,
// and the end of the resize with the layout and repaint that end it.
void BM_Resize(benchmark::State& state) {
    KxSentenceEditor* e = editorFor(kDense);
    QWidget* window = e->window();
    const QSize from = window->size();
    bool smaller = true;
    PaintCounter painted;
    std::int64_t paints = 0;
    timeRuns(state, "resize", [&] {
        const std::int64_t before = painted.paints;
        window->resize(smaller ? from - QSize(100, 50) : from);
        settle();
        e->sentenceWindow()->endLiveResize();
        settle();
        smaller = !smaller;
        paints += painted.paints - before;
    });
    state.counters["paints"] = double(paints) / double(state.iterations());
    window->resize(from);
    settle();
    e->sentenceWindow()->endLiveResize();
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
    state.SetLabel(std::to_string(bars) + " bars");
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
    state.counters["kept_engrave_p99_ms"] = benchPercentile(kept, 0.99);
    state.counters["notes"] = double(track->contents().size());
}

// 10,000 notes added one at a time to an empty track, in the order the
// dense bars list them (upper and lower staff in turn, both voices), as
// recording or step input add them. The notes are made beforehand.
void BM_AddNotes(benchmark::State& state) {
    constexpr std::size_t kNotes = 10000;
    const int bars = int(kNotes / 36) + 1;
    BenchSentence sentence{"Eb", bars};
    auto scratch = std::make_shared<KxTrack>();
    scratch->setSentence(&sentence);
    scratch->initTrack();
    for (int bar = 1; bar <= bars; ++bar) addDenseBenchBar(*scratch, bar, 0);
    // In the order they were added, not the track's.
    std::vector<std::shared_ptr<KxContainer>> notes;
    for (int bar = 1; bar <= bars && notes.size() < kNotes; ++bar)
        for (const auto& c : scratch->contentsInBar(bar, -1, -1, -1, -1))
            if (c->bar() == bar && notes.size() < kNotes) notes.push_back(c);
    std::shared_ptr<KxTrack> track;
    timeRuns(
        state, "add_notes",
        [&] {
            for (const auto& c : notes) track->addContents(c);
        },
        [&] {
            track = std::make_shared<KxTrack>();
            track->setSentence(&sentence);
            track->initTrack();
        });
    state.counters["notes"] = double(track->contents().size());
}

// Opening the editor from the document window of a dense song: the
// window, its rows and their engraving, and its first paint. It opens on
// the frame its last closing kept (1200 x 800); closing is untimed.
void BM_OpenEditor(benchmark::State& state) {
    KxSentenceEditor* first = openEditor([](KxSentence& s) { fillDense(s, false); });
    MyDocument* doc = first->myDocument();
    auto* docWindow = static_cast<KxDocWindowController*>(doc->docWindowController());
    auto close = [doc] {
        if (KxWindowController* open = doc->sentenceEditorController()) open->performClose();
        settle();
    };
    close();
    PaintCounter painted;
    std::int64_t paints = 0;
    timeRuns(
        state, "open",
        [&] {
            const std::int64_t before = painted.paints;
            docWindow->sentenceDoubleAction();
            settle();
            paints += painted.paints - before;
        },
        close);
    if (auto* e = static_cast<KxSentenceEditor*>(doc->sentenceEditorController())) {
        state.counters["rows"] = double(e->rows().size());
        state.counters["width"] = e->window()->width();
    }
    state.counters["paints"] = double(paints) / double(state.iterations());
    close();
}

void withSpread(benchmark::internal::Benchmark* b) { b->UseManualTime()->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_Blit)->Apply(withSpread)->MinTime(1.0);
BENCHMARK(BM_Layout)->Arg(kDense)->Arg(kDensePianoRoll)->Arg(kSparse)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_Repaint)->Arg(kDense)->Arg(kSparse)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_LayoutAndRepaint)->Arg(kDense)->Arg(kSparse)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_ZoomStep)->DenseRange(0, int(std::size(kZoomWalk)) - 1)->Apply(withSpread)->MinTime(1.0);
BENCHMARK(BM_Scroll)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_LayoutAfterChange)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_Resize)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_EnterNote)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_KeyChange)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_EngraveRow)->Arg(8)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Apply(withSpread)->MinTime(1.0);
BENCHMARK(BM_AddNotes)->Apply(withSpread)->Iterations(5);
// Last: a second editor window takes the focus from the first.
BENCHMARK(BM_OpenEditor)->Apply(withSpread)->MinTime(2.0);
BENCHMARK(BM_SwitchSentence)->Apply(withSpread)->MinTime(2.0);

// The console's report, then a summary of every case: its median and p99
// in ms and in blits (the median over repetitions of each), and its goal.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            for (const auto& [counter, value] : run.counters) {
                const std::string suffix = "_median_ms";
                if (counter.size() <= suffix.size() || counter.compare(counter.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                const std::string name = counter.substr(0, counter.size() - suffix.size());
                const std::string key = run.report_label.empty() ? name : name + " (" + run.report_label + ")";
                if (!_cases.count(key)) _order.push_back(key);
                Case& c = _cases[key];
                c.name = name;
                c.median.push_back(value);
                const auto p99 = run.counters.find(name + "_p99_ms");
                c.p99.push_back(p99 == run.counters.end() ? 0.0 : double(p99->second));
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double blit = blitMedianMs();
        std::ostream& out = GetOutputStream();
        out << format("\nsummary (1 blit = %.3f ms)\n", blit);
        out << format("%-32s %10s %10s %10s %10s  %s\n", "case", "median ms", "p99 ms", "med blits", "p99 blits",
                      "goal");
        for (const std::string& key : _order) {
            const Case& c = _cases[key];
            const double median = benchPercentile(c.median, 0.5), p99 = benchPercentile(c.p99, 0.5);
            out << format("%-32s %10.2f %10.2f %10.2f %10.2f  %s\n", key.c_str(), median, p99, median / blit,
                          p99 / blit, goalOf(key));
        }
        auto ratio = [&](const char* longer, const char* shorter, const char* title, const char* goal) {
            const auto a = _cases.find(longer), b = _cases.find(shorter);
            if (a != _cases.end() && b != _cases.end())
                out << format("%-32s %10.2f x (goal %s)\n", title,
                              benchPercentile(a->second.median, 0.5) / benchPercentile(b->second.median, 0.5), goal);
        };
        ratio("engrave (512 bars)", "engrave (64 bars)", "engrave 512 / 64 bars", "<= 9");
        ratio("engrave (1024 bars)", "engrave (512 bars)", "engrave 1024 / 512 bars", "<= 2.2");
        out.flush();
    }

private:
    struct Case {
        std::string name;
        std::vector<double> median, p99;
    };
    template <class... Args>
    static std::string format(const char* pattern, Args... args) {
        char line[256];
        std::snprintf(line, sizeof line, pattern, args...);
        return line;
    }
    static const char* goalOf(const std::string& key) {
        if (key == "repaint (dense)" || key.rfind("scroll", 0) == 0) return "<= 6 blits";
        if (key.rfind("zoom_", 0) == 0) return "<= 12 blits";
        if (key.rfind("layout_changed", 0) == 0 || key.rfind("key_change", 0) == 0) return "<= 30 blits";
        if (key.rfind("open", 0) == 0 || key.rfind("switch_sentence", 0) == 0) return "<= 150 blits";
        if (key.rfind("enter_note", 0) == 0) return "<= 3 blits";
        return "";
    }
    std::map<std::string, Case> _cases;
    std::vector<std::string> _order;
};

int main(int argc, char** argv) {
    // The offscreen platform's own screen is 800 x 600, which a window
    // reopening on its saved frame of 1200 x 800 is kept inside of: a screen
    // of 1920 x 1200 in its place.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string screens = (std::filesystem::temp_directory_path() / "editor_bench_screens.json").string();
    if (!platform || std::string(platform) == "offscreen") {
        if (std::FILE* f = std::fopen(screens.c_str(), "w")) {
            std::fputs("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                       "\"height\": 1200, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                       f);
            std::fclose(f);
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
        }
    }
    vd::MainThread::setCurrentThreadAsMain();
    QApplication app(argc, argv);
    // The documents, their windows and the editor, wired as the program wires them.
    KxDocumentController::sharedDocumentController().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
    KxEditorComposition::install();
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::_Exit(0);  // the windows are not taken down one by one
}
