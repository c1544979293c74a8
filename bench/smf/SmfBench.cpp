// Throughput of the Standard MIDI File byte layer: writing (put, sort,
// encode, chunk) and the model-free import on a generated song of 16 parts
// and over 500,000 events, and reading songs of about 10,000, 100,000 and
// 1,000,000 events. Each song is read in two forms: as we write it (every
// status byte written) and as most other programs write it (running status
// throughout, note-offs as note-ons of velocity 0), which packs more events
// into each byte. Where libsmf is installed, it reads the same files as the
// peer to beat. Reads are timed alone (BM_*Read, freeing outside the timing)
// and together with freeing what they built (BM_*ReadAndFree). With
// SMF_BENCH_FILE set, the 500,000-event song is also saved there (and its
// running-status form beside it, ".rs.mid") so that scripts/bench-smf can
// time python3-mido on the same bytes. The same song is also imported
// whole, into sentences and containers, and a small file that would make
// too large a song is timed being refused.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if VD_HAVE_LIBSMF
#include <smf.h>
#endif

#include "midi/smf/KxSMFImport.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"
#include "midi/smf/model/KxSMF.h"
#include "model/ModelArchive.h"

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
    Bytes runningStatus;
    std::int64_t events = 0;
};

void appendVarLength(Bytes& out, std::uint32_t v) {
    std::uint8_t buf[4];
    int n = 0;
    do {
        buf[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n > 1) out.push_back(buf[--n] | 0x80);
    out.push_back(buf[0]);
}

// The same song as other programs write it: running status wherever the
// status repeats, note-offs as note-ons of velocity 0, meta events as they are.
Bytes withRunningStatus(const Bytes& file) {
    auto read = KxSMFReader::read(file, nullptr);
    Bytes out(file.begin(), file.begin() + 14);
    for (const auto& track : read->tracks) {
        Bytes body;
        std::int64_t last = 0;
        std::uint8_t running = 0;
        for (const auto& e : track.events) {
            appendVarLength(body, std::uint32_t(e.rawTick - last));
            last = e.rawTick;
            const auto data = read->data(e);
            if (e.isChannelEvent()) {
                std::uint8_t status = e.status;
                Bytes bytes(data.begin(), data.end());
                if (e.kind() == 0x80) {
                    status = std::uint8_t(0x90 | e.channel());
                    bytes[1] = 0;
                }
                if (status != running) body.push_back(status);
                running = status;
                body.insert(body.end(), bytes.begin(), bytes.end());
            } else {
                running = 0;
                body.push_back(e.status);
                if (e.status == 0xFF) body.push_back(e.metaType);
                appendVarLength(body, std::uint32_t(data.size()));
                body.insert(body.end(), data.begin(), data.end());
            }
        }
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        const auto n = std::uint32_t(body.size());
        out.insert(out.end(), {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                               std::uint8_t(n)});
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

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

Song makeSong(int notesPerPart) {
    Song song;
    std::uint32_t seed = 7;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    song.parts.resize(kParts);
    for (auto& part : song.parts) {
        std::int64_t t = 0;
        for (int i = 0; i < notesPerPart; ++i) {
            t += 60 * next(9);
            part.push_back({t, 30 + next(1900), 24 + int(next(80)), 1 + int(next(127))});
        }
    }
    song.file = writeSong(song.parts, &song.events);
    song.runningStatus = withRunningStatus(song.file);
    return song;
}

const Song& song() {
    static const Song s = [] {
        Song song = makeSong(kNotesPerPart);
        if (const char* path = std::getenv("SMF_BENCH_FILE")) {
            auto save = [](const std::string& to, const Bytes& bytes) {
                std::ofstream(to, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            };
            save(path, song.file);
            save(std::string(path) + ".rs.mid", song.runningStatus);
        }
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

// Reads are timed on songs of about 10,000, 100,000 and 1,000,000 events
// (16 parts, each note an on and an off), and on a short piece of 16 parts
// of 20 notes, about 670 events, where the cost of each file and track
// counts more than that of each event.
constexpr int kReadSizes[] = {20, 312, 3124, 31249};

const Song& sizedSong(std::int64_t size) {
    static std::vector<std::unique_ptr<Song>> songs(std::size(kReadSizes));
    auto& s = songs[std::size_t(size)];
    if (!s) s = std::make_unique<Song>(makeSong(kReadSizes[size]));
    return *s;
}

const Bytes& fileOf(const Song& s, std::int64_t form) { return form ? s.runningStatus : s.file; }

using Clock = std::chrono::steady_clock;

// Reads the file the arguments name on every iteration: its form (0 our
// own, 1 running status) and its size (an index into kReadSizes). With
// alone, only the read is timed and what it built is freed outside the
// timing, as the peer's is; else the read and the freeing together.
template <class Read, class Free>
void timeReads(benchmark::State& state, bool alone, Read read, Free free) {
    const Song& s = sizedSong(state.range(1));
    const Bytes& bytes = fileOf(s, state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        auto built = read(bytes);
        if (alone) state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!built) {
            state.SkipWithError("the song does not read");
            break;
        }
        benchmark::DoNotOptimize(built);
        free(built);
    }
    state.SetItemsProcessed(state.iterations() * s.events);
    state.counters["events"] = double(s.events);
    if (alone) state.counters["bytes"] = double(bytes.size());
}

auto ourRead = [](const Bytes& bytes) { return KxSMFReader::read(bytes, nullptr); };
auto ourFree = [](std::optional<KxSMFFile>& file) { file.reset(); };

void BM_SmfRead(benchmark::State& state) { timeReads(state, true, ourRead, ourFree); }
void BM_SmfReadAndFree(benchmark::State& state) { timeReads(state, false, ourRead, ourFree); }

#if VD_HAVE_LIBSMF
void quietGlib(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

smf_t* libsmfRead(const Bytes& bytes) {
    g_log_set_handler("libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      quietGlib, nullptr);
    return smf_load_from_memory(bytes.data(), int(bytes.size()));
}
void libsmfFree(smf_t* smf) { smf_delete(smf); }

// libsmf's smf_delete takes time growing with the square of a track's
// length (seconds on the longest songs): the largest size runs a few
// iterations only.
void BM_LibsmfRead(benchmark::State& state) { timeReads(state, true, libsmfRead, libsmfFree); }
void BM_LibsmfReadAndFree(benchmark::State& state) { timeReads(state, false, libsmfRead, libsmfFree); }
BENCHMARK(BM_LibsmfRead)->ArgsProduct({{0, 1}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibsmfRead)->ArgsProduct({{0, 1}, {3}})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibsmfReadAndFree)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibsmfReadAndFree)->ArgsProduct({{0, 1}, {3}})->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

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

// The song's import as a whole: the 500,000-event song made into
// sentences, tracks and containers.
void BM_SmfImportAsSong(benchmark::State& state) {
    registerModelArchiveClasses();
    const Song& s = song();
    for (auto _ : state) {
        std::string error;
        auto sentences = KxSMF::SMFdecode(s.file, nullptr, error);
        if (!sentences) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(sentences);
    }
    state.SetItemsProcessed(state.iterations() * s.events);
}

// A 60 KB file of 3,000 one-note tracks over 9,999 bars, which would take
// gigabytes as a song: refused from its outline alone.
void BM_SmfImportRefusesAWideFile(benchmark::State& state) {
    KxSMFWriter w;
    w.putTimeSignatureNumerator(4, 4, 0);
    w.putTempo(500000, 9999 * 3840 - 1);
    constexpr int kTracks = 3000;
    Bytes file = KxSMFWriter::makeHeaderData(kTracks + 1);
    auto append = [&](const Bytes& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
    append(KxSMFWriter::makeTrackChunk(*w.createTrackData()));
    w.putnoteOn(60, 64, 0, 0);
    w.putnoteOff(60, 0, 480);
    const Bytes part = KxSMFWriter::makeTrackChunk(*w.createTrackData());
    for (int t = 0; t < kTracks; ++t) append(part);
    for (auto _ : state) {
        std::string error;
        if (KxSMF::SMFdecode(file, nullptr, error)) {
            state.SkipWithError("the file was not refused");
            break;
        }
        benchmark::DoNotOptimize(error);
    }
    state.counters["bytes"] = double(file.size());
}

}  // namespace

BENCHMARK(BM_SmfImportAsSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfImportRefusesAWideFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfRead)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfReadAndFree)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfImport)->Unit(benchmark::kMillisecond);
