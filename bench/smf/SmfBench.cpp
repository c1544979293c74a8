// Throughput of the Standard MIDI File byte layer on a generated song of
// 16 parts and over 500,000 events: writing (put, sort, encode, chunk),
// reading, and the model-free import. With SMF_BENCH_FILE set, the song is
// also saved there so that scripts/bench-smf can time python3-mido on the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "midi/smf/KxSMFImport.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Note {
    std::int64_t start, length;
    int key, velocity;
};

constexpr int kParts = 16;
constexpr int kNotesPerPart = 15700;

struct Song {
    std::vector<std::vector<Note>> parts;
    Bytes file;
    std::int64_t events = 0;
};

Bytes writeSong(const std::vector<std::vector<Note>>& parts, std::int64_t* events) {
    KxSMFWriter w;
    std::int64_t count = 0;
    w.putTrackName("Benchmark", 0);
    w.putTempo(500000, 0);
    w.putTimeSignatureNumerator(4, 4, 0);
    w.putKeySignature(0, 0, 0);
    count += 4;
    Bytes file = KxSMFWriter::makeHeaderData(kParts + 1);
    auto append = [&](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
    append(KxSMFWriter::makeTrackChunk(*w.createTrackData()));
    for (int p = 0; p < kParts; ++p) {
        w.putTrackName("Part", 0);
        w.putProgram(p, p, 0);
        count += 2;
        for (const auto& n : parts[p]) {
            w.putnoteOn(n.key, n.velocity, p, n.start);
            w.putnoteOff(n.key, p, n.start + n.length);
        }
        count += 2 * std::int64_t(parts[p].size());
        append(KxSMFWriter::makeTrackChunk(*w.createTrackData()));
    }
    if (events) *events = count;
    return file;
}

const Song& song() {
    static const Song s = [] {
        Song song;
        std::uint32_t seed = 7;
        auto next = [&](std::uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        song.parts.resize(kParts);
        for (auto& part : song.parts) {
            std::int64_t t = 0;
            for (int i = 0; i < kNotesPerPart; ++i) {
                t += 60 * next(9);
                part.push_back({t, 30 + next(1900), 24 + int(next(80)), 1 + int(next(127))});
            }
        }
        song.file = writeSong(song.parts, &song.events);
        if (const char* path = std::getenv("SMF_BENCH_FILE"))
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(song.file.data()), std::streamsize(song.file.size()));
        return song;
    }();
    return s;
}

void BM_SmfWrite(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) benchmark::DoNotOptimize(writeSong(s.parts, nullptr));
    state.SetItemsProcessed(state.iterations() * s.events);
    state.counters["events"] = double(s.events);
}

void BM_SmfRead(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) {
        auto file = KxSMFReader::read(s.file, nullptr);
        if (!file) state.SkipWithError("the song does not read");
        benchmark::DoNotOptimize(file);
    }
    state.SetItemsProcessed(state.iterations() * s.events);
    state.counters["bytes"] = double(s.file.size());
}

void BM_SmfImport(benchmark::State& state) {
    const Song& s = song();
    for (auto _ : state) {
        auto import = KxSMFImport::make(s.file, nullptr);
        if (!import) {
            state.SkipWithError("the song does not import");
            break;
        }
        std::size_t items = 0;
        for (std::size_t i = 0; i < import->sentences().size(); ++i)
            for (const auto& plan : import->trackPlans(i)) items += import->slice(i, plan).items.size();
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * s.events);
}

}  // namespace

BENCHMARK(BM_SmfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfImport)->Unit(benchmark::kMillisecond);
