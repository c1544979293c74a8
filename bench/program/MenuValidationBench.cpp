// Moving the mouse over the document window and over the sentence editor,
// with the program put together as its main does it (KxProgram: composition
// root, application delegate with its main menu), on the offscreen platform.
//
// One mouse-motion event is one pass of the event loop: the motion is
// queued and the loop is run once, waiting for it, as QEventLoop::exec
// runs it (the pass begins with the dispatcher's aboutToBlock, then the
// widget under the pointer gets its hover). The document window has its
// sentence table focused with a row selected; the editor a note row
// focused with notes selected, so that validation walks the responder
// chain as it does while the user works.
//
// Each iteration moves the pointer twice, once in each of two wirings, so
// that both are timed alike on a shared, loaded machine:
//   before: every command validated on every pass of the loop (the
//           delegate's earlier wiring, connected here to aboutToBlock);
//   after:  the delegate as it is, which validates a menu as it opens and
//           the keyed commands as a key is pressed.
// Counters: CPU time of the main thread per event (median and p99, µs),
// events per second (one over the median wall time of an event), and the
// share of a core that a mouse sending 125 or 1000 motion events a second
// costs at the median.
//
// Measured when the change was made (Release, a shared 8-core machine under
// a load of about 25, medians of two runs): document window 83-93 µs of CPU
// an event before, 11 µs after; editor 133-134 µs before, 11-12 µs after.
// The earlier program's own build of this benchmark gave 94-136 µs and
// 127-188 µs for the delegate as it was.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/KxCompositionRoot.h"
#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/MyAppDelegate.h"
#include "app/MyDocument.h"
#include "bench/support/BenchEditor.h"
#include "bench/support/DenseSentence.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceWin.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "views/KxTrackView.h"
#include "tests/support/PrivateHome.h"

namespace {

MyAppDelegate* gDelegate = nullptr;
QMainWindow* gDocWindow = nullptr;
QMainWindow* gEditorWindow = nullptr;

void settle() {
    vd::MainThread::defaultQueue().drain();
    QCoreApplication::processEvents();
    vd::UndoManager::endUserActionOfAll();
}

double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The document window on a song of 8 sentences, the third selected and
// its editor open with a note row focused and a bar of notes selected.
bool openSong() {
    auto& documents = KxDocumentController::sharedDocumentController();
    auto* doc = static_cast<MyDocument*>(documents.newDocument());
    if (!doc) return false;
    for (int i = 0; i < 8; ++i) {
        auto s = denseBenchSentence(doc, 8, 32, 120, 480);
        s->setSentenceName("Sentence " + std::to_string(i + 1));
        doc->addSentence(s, nullptr);
    }
    doc->undoManager()->removeAllActions();
    doc->markSaved();
    auto* docWindow = static_cast<KxDocWindowController*>(doc->docWindowController());
    gDocWindow = docWindow->window();
    gDocWindow->resize(900, 600);
    gDocWindow->show();
    docWindow->sentenceTable()->selectRow(2, false);
    settle();
    docWindow->sentenceDoubleAction();
    auto* editor = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
    if (!editor) return false;
    gEditorWindow = editor->window();
    gEditorWindow->setWindowState(Qt::WindowNoState);
    gEditorWindow->resize(1200, 800);
    settle();
    editor->sentenceWindow()->endLiveResize();
    editor->setUpView(true);
    settle();
    return !editor->rows().empty();
}

// Makes the window active with the focus where the user works in it.
bool focusIn(QMainWindow* window) {
    window->activateWindow();
    window->raise();
    if (!QTest::qWaitForWindowActive(window)) return false;
    if (window == gDocWindow) {
        auto& documents = KxDocumentController::sharedDocumentController();
        auto* doc = static_cast<MyDocument*>(documents.documents().front().get());
        auto* table = static_cast<KxDocWindowController*>(doc->docWindowController())->sentenceTable();
        table->setFocus(Qt::OtherFocusReason);
        table->selectRow(2, false);
    } else {
        auto* doc = static_cast<MyDocument*>(KxDocumentController::sharedDocumentController().documents().front().get());
        auto* editor = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
        KxTrackView* row = editor->rows().at(1);
        row->setFocus(Qt::OtherFocusReason);
        std::vector<std::shared_ptr<KxContainer>> notes;
        for (const auto& c : row->instrument()->contents())
            if (c->bar() == 1) notes.push_back(c);
        row->setSelectedContainers(notes);
    }
    settle();
    return true;
}

// The points a pointer passes over the window's client area, back and forth.
std::vector<QPoint> path(const QWindow* window) {
    std::vector<QPoint> points;
    const int w = window->width(), h = window->height();
    for (int i = 0; i < 400; ++i) {
        const int x = 10 + (i * 7) % std::max(1, w - 20);
        const int y = 40 + (i * 13) % std::max(1, h - 60);
        points.emplace_back(x, y);
    }
    return points;
}

// One pass of the event loop that delivers one motion event. Answers the
// main thread's CPU time and the wall time it took, in µs.
std::pair<double, double> moveOnce(QWindow* window, QPoint p) {
    using Clock = std::chrono::steady_clock;
    const auto wall = Clock::now();
    const double cpu = threadCpuMicros();
    QMetaObject::invokeMethod(
        qApp, [window, p] { QTest::mouseMove(window, p); }, Qt::QueuedConnection);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {threadCpuMicros() - cpu, std::chrono::duration<double, std::micro>(Clock::now() - wall).count()};
}

double percentile(std::vector<double> v, double q) { return benchPercentile(std::move(v), q); }

void BM_MouseMotion(benchmark::State& state, QMainWindow** which) {
    QMainWindow* window = *which;
    if (!window || !focusIn(window)) {
        state.SkipWithError("the window could not be made active");
        return;
    }
    QWindow* handle = window->windowHandle();
    const std::vector<QPoint> points = path(handle);
    QObject beforeWiring;
    auto everyPass = [&] {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &beforeWiring,
                         [] { gDelegate->validateMenus(); });
    };
    auto onDemand = [&] { QObject::disconnect(QAbstractEventDispatcher::instance(), nullptr, &beforeWiring, nullptr); };
    std::vector<double> beforeCpu, afterCpu, beforeWall, afterWall;
    std::size_t i = 0;
    for (auto _ : state) {
        const QPoint p = points[i++ % points.size()];
        everyPass();
        auto [cpu0, wall0] = moveOnce(handle, p);
        onDemand();
        auto [cpu1, wall1] = moveOnce(handle, p + QPoint(3, 2));
        beforeCpu.push_back(cpu0);
        beforeWall.push_back(wall0);
        afterCpu.push_back(cpu1);
        afterWall.push_back(wall1);
    }
    onDemand();
    settle();
    const double b50 = percentile(beforeCpu, 0.5), a50 = percentile(afterCpu, 0.5);
    state.counters["before_cpu_us_median"] = b50;
    state.counters["before_cpu_us_p99"] = percentile(beforeCpu, 0.99);
    state.counters["after_cpu_us_median"] = a50;
    state.counters["after_cpu_us_p99"] = percentile(afterCpu, 0.99);
    state.counters["before_events_per_s"] = 1e6 / std::max(1.0, percentile(beforeWall, 0.5));
    state.counters["after_events_per_s"] = 1e6 / std::max(1.0, percentile(afterWall, 0.5));
    // The share of a core that motion at a mouse's report rate costs.
    state.counters["before_core_pct_125Hz"] = b50 * 125 / 1e4;
    state.counters["after_core_pct_125Hz"] = a50 * 125 / 1e4;
    state.counters["before_core_pct_1000Hz"] = b50 * 1000 / 1e4;
    state.counters["after_core_pct_1000Hz"] = a50 * 1000 / 1e4;
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 2);
}

}  // namespace

BENCHMARK_CAPTURE(BM_MouseMotion, document_window, &gDocWindow)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MouseMotion, sentence_editor, &gEditorWindow)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VERDANTO_MIDI", "none", 0);
    if (!vd::test::usePrivateHome("vd-menu-bench")) return 1;
    // The program as its main puts it together.
    QApplication app(argc, argv);
    KxProgram program(app);
    gDelegate = &program.delegate();
    const bool opened = openSong();
    if (opened) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // And ends as File > Quit ends it.
    for (const auto& d : KxDocumentController::sharedDocumentController().documents()) d->markSaved();
    gDelegate = nullptr;
    QTimer::singleShot(0, &app, [&program] { program.delegate().action("terminate:")->trigger(); });
    program.exec();
    return opened ? 0 : 1;
}
