// Saving and opening a large song: 100 sentences of 32 bars in 4/4, each
// with a chord per bar and 8 instrument tracks (the chord-notes track with
// a root pair on every beat and 7 note tracks of eight notes a bar), about
// 200,000 note containers in all. Besides the time, each run reports the
// file's size, the peak memory that the save or the open added and that
// peak per byte of the file. An open is timed up to the document being
// ready; closing it again is reported on its own (close_ms), as a musician
// waits for the one when opening and for the other when closing.
//
// The goals: saving under 100 ms, a file at most half the 31.6 MB that
// archive format 1 wrote and a peak under twice the file; opening under
// 100 ms. The "format1" runs are the path before format 2: the song
// written in format 1 (and read back, as saving did then), and a format-1
// file opened by today's reader. The label of each run gives the goal and
// the figures measured before saving stopped reading the whole file back
// (Release, two fixed cores of a loaded 8-core machine, median of 5).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "app/KxDocumentTypes.h"
#include "app/MyDocument.h"
#include "model/KxDocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxTrackBarStructure.h"
#include "platform/MainThread.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

constexpr int kSentences = 100;
constexpr int kTracks = 8;
constexpr int kBars = 32;

std::shared_ptr<KxSentence> makeSentence(int number) {
    auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, kBars);
    s->setSentenceName("Sentence " + std::to_string(number));
    static const char* chords[] = {" 0-I", " 0-VIm7", " 0-IIm7", " 0-V7"};
    int bar = 0;
    for (const auto& c : s->chordTrack()->contents())
        static_cast<KxChordContainer&>(*c).setChord(std::make_shared<KxChord>(chords[bar++ % 4], "C "));
    KxTrack& chordNotes = *s->instruments()[0];
    for (int b = 1; b <= kBars; ++b)
        for (int beat = 0; beat < 4; ++beat) KxTrackBarStructure::addRootPair(chordNotes, b, beat, 960);
    static const char* names[] = {"C ", "D ", "E ", "F#", "G ", "A ", "Bb"};
    for (int part = 1; part < kTracks; ++part) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(s.get());
        t->setTitle("Track " + std::to_string(part));
        t->setTrackNo(part);
        t->initTrack();
        for (int b = 1; b <= kBars; ++b) {
            for (int i = 0; i < 8; ++i) {
                auto n = std::make_shared<KxNoteContainer>();
                n->setNote_noUndo(std::make_shared<KxNote>(names[(b + i + part) % 7], 4, 100, 0));
                n->setBar_noUndo(b, i / 2, (i % 2) * 480, 480);
                n->setTrack(t.get());
                t->addContents(n);
            }
        }
        s->addInstrument(t, s->instruments().back());
    }
    return s;
}

std::shared_ptr<MyDocument> makeDocument() {
    vd::MainThread::setCurrentThreadAsMain();
    auto doc = std::make_shared<MyDocument>();
    MyDocument::SentenceList sentences;
    MyDocument::PerformanceList order;
    for (int i = 1; i <= kSentences; ++i) {
        sentences.push_back(makeSentence(i));
        sentences.back()->setDocument(doc.get());
        order.push_back(std::make_shared<KxPerformance>(sentences.back()));
    }
    doc->setSentences(std::move(sentences));
    doc->setPerformanceOrder(std::move(order));
    return doc;
}

// A memory figure of /proc/self/status in bytes: "VmHWM" is the peak
// resident size since the last reset (Linux 4.0 and later), "VmRSS" the
// resident size now.
long long statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
    return 0;
}
void resetPeak() {
    // Memory freed before (the document built for the test) goes back first,
    // so that the baseline is what stays in use.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void reportMemory(benchmark::State& state, long long before, std::size_t fileSize) {
    const double added = double(statusBytes("VmHWM") - before);
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.counters["peak_added_MB"] = added / 1e6;
    state.counters["peak_per_file_byte"] = fileSize ? added / double(fileSize) : 0;
    state.counters["peak_rss_MB"] = double(statusBytes("VmHWM")) / 1e6;
}

// The song in archive format 1, read back as saving did before format 2.
bool saveFormat1(MyDocument& doc, std::vector<std::uint8_t>& data, std::string& error) {
    data = vd::ArchiveWriter::archivedData(doc.drawDocumentDictionary(), &error, vd::ArchiveRegistry::shared(), {},
                                           vd::kArchiveFormat1);
    if (data.empty()) return false;
    return KxDocumentArchive::decode(data, error).has_value();
}

bool saveNative(MyDocument& doc, std::vector<std::uint8_t>& data, std::string& error) {
    return doc.dataOfType(KxDocumentTypes::kNativeType, data, error);
}

// Saves the song over and over through one save path; reports the time, the
// file and the peak memory.
void saveDocument(benchmark::State& state, bool (*save)(MyDocument&, std::vector<std::uint8_t>&, std::string&),
                  const char* label) {
    auto doc = makeDocument();
    std::vector<std::uint8_t> data;
    std::string error;
    resetPeak();
    const long long before = statusBytes("VmRSS");
    for (auto _ : state) {
        data.clear();
        data.shrink_to_fit();
        if (!save(*doc, data, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(data.data());
    }
    reportMemory(state, before, data.size());
    state.SetLabel(label);
}

void BM_SaveDocument(benchmark::State& state) {
    saveDocument(state, saveNative,
                 "goal <100 ms, file <=15.8 MB, peak <2x file; before (5757dea): 0.74-1.6 s, 10.9 MB, +114 MB (10.4x file)");
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_SaveDocument_format1(benchmark::State& state) {
    saveDocument(state, saveFormat1, "before: the save path of format 1");
}
BENCHMARK(BM_SaveDocument_format1)->Unit(benchmark::kMillisecond);

void openDocument(benchmark::State& state, bool format1) {
    std::vector<std::uint8_t> data;
    std::string error;
    {
        auto doc = makeDocument();
        if (format1) saveFormat1(*doc, data, error);
        else doc->dataOfType(KxDocumentTypes::kNativeType, data, error);
    }
    resetPeak();
    const long long before = statusBytes("VmRSS");
    double closing = 0;
    for (auto _ : state) {
        auto opened = std::make_shared<MyDocument>();
        if (!opened->readFromData(data, KxDocumentTypes::kNativeType, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(opened->sentences().data());
        // Closing is not part of opening: it is timed on its own.
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        opened.reset();
        closing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    reportMemory(state, before, data.size());
    state.counters["close_ms"] = state.iterations() ? closing / double(state.iterations()) : 0;
}

void BM_OpenDocument(benchmark::State& state) {
    openDocument(state, false);
    state.SetLabel("goal <100 ms; before (5757dea): 0.54-1.8 s with the close, +103 MB");
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

// The first open after the memory of the song built for the run went back
// to the system: what opening a song in a freshly started program costs.
void BM_OpenDocument_first(benchmark::State& state) {
    openDocument(state, false);
    state.SetLabel("goal <100 ms; before (abd9734): 389 ms, the steady open 183 ms");
}
BENCHMARK(BM_OpenDocument_first)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_OpenDocument_format1(benchmark::State& state) {
    openDocument(state, true);
    state.SetLabel("a file saved in format 1");
}
BENCHMARK(BM_OpenDocument_format1)->Unit(benchmark::kMillisecond);

}  // namespace
