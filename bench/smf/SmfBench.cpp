// Throughput of the Standard MIDI File byte layer on a generated song of
// 16 parts and over 500,000 events: writing (put, sort, encode, chunk),
// reading, and the model-free import. The song is read twice: as we write it
// (every status byte written) and as most other programs write it (running
// status throughout, note-offs as note-ons of velocity 0), which packs more
// events into each byte. Where libsmf is installed, it reads both files
// too, as the peer to beat. With SMF_BENCH_FILE set, the song is also saved
// there (and its running-status form beside it, ".rs.mid") so that
// scripts/bench-smf can time python3-mido on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#if VD_HAVE_LIBSMF
#include <smf.h>
#endif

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

// A song of the size most real files have: 16 parts of 400 notes, about
// 13,000 events (libsmf slows down more than in proportion on long tracks).
const Song& smallSong() {
    static const Song s = makeSong(400);
    return s;
}

const Bytes& fileOf(const Song& s, std::int64_t form) { return form ? s.runningStatus : s.file; }
// A short piece: 16 parts of 20 notes, about 670 events, where the cost of
// each file and track counts more than that of each event.
const Song& shortSong() {
    static const Song s = makeSong(20);
    return s;
}

const Song& songOf(std::int64_t size) { return size == 2 ? shortSong() : size ? smallSong() : song(); }

// Arguments: the file (0 our own, 1 running status) and the song (0 the
// long one, 1 the small one, 2 the short one).
void BM_SmfRead(benchmark::State& state) {
    const Song& s = songOf(state.range(1));
    const Bytes& bytes = fileOf(s, state.range(0));
    for (auto _ : state) {
        auto file = KxSMFReader::read(bytes, nullptr);
        if (!file) state.SkipWithError("the song does not read");
        benchmark::DoNotOptimize(file);
    }
    state.SetItemsProcessed(state.iterations() * s.events);
    state.counters["bytes"] = double(bytes.size());
}

#if VD_HAVE_LIBSMF
void quietGlib(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void BM_LibsmfRead(benchmark::State& state) {
    const Song& s = songOf(state.range(1));
    const Bytes& bytes = fileOf(s, state.range(0));
    g_log_set_handler("libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      quietGlib, nullptr);
    for (auto _ : state) {
        smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
        if (!smf) {
            state.SkipWithError("libsmf does not read the song");
            break;
        }
        benchmark::DoNotOptimize(smf);
        smf_delete(smf);
    }
    state.SetItemsProcessed(state.iterations() * s.events);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_LibsmfRead)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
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

}  // namespace

BENCHMARK(BM_SmfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfRead)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmfImport)->Unit(benchmark::kMillisecond);
