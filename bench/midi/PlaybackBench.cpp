// Playback of a dense sentence: 16 tracks of 64 bars in 4/4, two notes on
// every sixteenth of every track (32,768 notes: 65,536 note events).
//
// - GatherBeat: one beat gathered under the model lock for all 16 tracks
//   (median and p99 of single beats, in microseconds); GatherBeatByScan the
//   same by the direct rule it replaced.
// - PlayFake: the whole sentence played on the real clock against the fake
//   back-end; how far each note event's stamp lies from its ideal time on
//   the run's grid, and how far ahead of its stamp it was sent.
// - PlayJack: the same against a JACK server (JACK_DEFAULT_SERVER, dummy
//   driver); how far each event's arrival frame lies from its ideal time.
//
// Tempo and length: PLAYBACK_BENCH_BPM (480) and PLAYBACK_BENCH_BARS (64).
// scripts/bench-playback starts the JACK server and runs all three.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/KxPlayer.h"
#include "model/KxPlayerDocumentProtocol.h"
#include "midi/KxPlaymarker.h"
#include "midi/KxTrackPlayback.h"
#include "midi/output/KxMIDIManager.h"
#include "bench/support/DenseSentence.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "platform/FakeMidiBackend.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/jack/JackMidiBackend.h"
#include "theory/KxNote.h"

namespace {

// Feeds one dense sentence through the playback code and turns the recorded times into counters.
// The gather benchmarks drive KxTrackPlayback beat by beat, while PlayFake and PlayJack let a
// KxPlayer run the sentence to its end through playWhole(). A recording back-end is moved into
// KxMIDIManager and read through a raw pointer, which is good until useBackend(nullptr). Times are
// grouped by channel, sorted, compared by deviations() with the grid from idealTimes(), and summed
// up by spread(). This thread acts as the main thread, so it has to drain the main queue itself.
constexpr int kTracks = 16;
// A sixteenth at 960 ticks a quarter, so 16 steps fill a 4/4 bar of 3840 ticks.
constexpr int kNoteTicks = 240;
// Sounding length that idealTimes() expects of a note: 90% of 240 ticks, so the note-off falls 24
// ticks before the next note-on. It has to agree with the gate the sentence is really played with,
// or the note-offs show up as deviations.
constexpr int kGatedTicks = 216;

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    // An unset variable, text without a leading number, zero and negative values all end in the
    // fallback, so callers get a positive count as long as their fallback is positive.
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
int benchBpm() { return envInt("PLAYBACK_BENCH_BPM", 480); }
int benchBars() { return envInt("PLAYBACK_BENCH_BARS", 64); }

// Serves both the sentence and the player as their document, so both share one model lock and one
// KxMidiInfo. It offers no undo manager and no sentence editor; both come back as null.
class BenchDocument : public KxDocumentProtocol, public KxPlayerDocumentProtocol {
public:
    BenchDocument() { holder.store(std::make_shared<KxMidiInfo>()); }
    vd::UndoManager* undoManager() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return holder.load(); }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    KxModelLock& modelLock() const override { return lock; }
    std::string displayName() const override { return "bench"; }
    // Mutable because modelLock() is const yet hands out a reference through which the lock is
    // taken.
    mutable KxModelLock lock;
    KxMidiInfoHolder holder;
};

// Track i plays on part i (channel i): two notes on every sixteenth.
std::shared_ptr<KxSentence> denseSentence(BenchDocument& doc, int bars, int bpm) {
    return denseBenchSentence(&doc, kTracks, bars, bpm, kNoteTicks);
}

struct Spread {
    double median = 0, p99 = 0, max = 0;
};
// Takes the vector by value, so sorting leaves the caller's order alone. No samples give three
// zeros, which look the same as a perfect result; read them together with the event counts.
Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    // Picks the nearest rank and does not interpolate. With 4096 samples the median is index 2048,
    // and p99 is int(0.99 * 4095 + 0.5) = 4054.
    auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99), v.back()};
}

// The ideal times of one channel's note events, in host nanoseconds from
// the first note of bar 1: each sixteenth's two note-ons, and their offs.
std::vector<double> idealTimes(int bars, int bpm) {
    // Length of one tick in nanoseconds. At 480 bpm it is about 130,208, which makes a sixteenth
    // of 240 ticks last 31.25 ms and puts its note-off 28.125 ms after the note-on.
    const double tickNs = 60e9 / (960.0 * bpm);
    std::vector<double> out;
    // With 64 bars this makes 1024 steps, each with two voices of an on and an off: 4096 times for
    // one channel, 65,536 over 16 channels.
    for (int tick = 0; tick < bars * 3840; tick += kNoteTicks)
        for (int voice = 0; voice < 2; ++voice) {
            out.push_back(tick * tickNs);
            out.push_back((tick + kGatedTicks) * tickNs);
        }
    // The loop adds on, off, on, off for a step, as in ticks 0, 216, 0, 216. deviations() pairs by
    // index with a sorted list, so the grid has to be in time order too.
    std::sort(out.begin(), out.end());
    return out;
}

// Calls fn(status) for each message of a packet's bytes.
template <class F>
void forEachStatus(const std::vector<std::uint8_t>& data, F fn) {
    // Steps from status byte to status byte by message length, so data must begin with a status
    // byte and may not use running status. A message cut short at the end just carries i past the
    // size and ends the walk.
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t st = data[i];
        std::size_t n = 1;
        switch (st & 0xF0) {
            case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: n = 3; break;
            case 0xC0: case 0xD0: n = 2; break;
            default:
                // A system exclusive message runs up to and including its closing 0xF7, or to the
                // end of the data if there is none: F0 7E F7 gives n = 3. Stepping over it whole
                // keeps its inner bytes from being taken for statuses.
                if (st == 0xF0)
                    while (i + n < data.size() && data[i + n - 1] != 0xF7) ++n;
                else if (st == 0xF2)
                    n = 3;
        }
        fn(st);
        i += n;
    }
}

// The fake back-end, keeping each note event's stamp and how far ahead of it
// the packet was handed over. Its storage is reserved up front, so that
// recording never stalls a send.
class TimedFake : public vd::FakeMidiBackend {
public:
    TimedFake() {
        // Room for 1,048,576 entries, against 65,536 note events in a run of the default size. A
        // run that outgrows it would reallocate inside send() and disturb the very times being
        // taken.
        leads.reserve(1 << 20);
        stamps.reserve(1 << 20);
    }
    bool send(std::uint32_t id, const vd::MidiPacketList& packets) override {
        // The clock is read before the mutex is taken, so that waiting for the lock does not
        // shorten the recorded lead.
        const std::uint64_t now = vd::HostClock::current().now();
        if (id != destination) return false;
        std::lock_guard l(_m);
        for (auto& p : packets.packets()) {
            bool note = false;
            forEachStatus(p.data, [&](std::uint8_t st) {
                // The top three bits 100 cover 0x80 to 0x9F, that is note-off and note-on on all
                // channels: 0x93 passes, 0xB0 does not.
                if ((st & 0xE0) != 0x80) return;
                note = true;
                stamps.push_back({st & 0x0F, double(p.timeStamp)});
            });
            // One lead for a packet with notes, however many it carries, so leads counts packets
            // while stamps counts events. Both times become doubles before the subtraction,
            // because a late packet would wrap around in unsigned arithmetic instead of going
            // negative.
            if (note) leads.push_back(double(p.timeStamp) - double(now));
        }
        return true;
    }
    // (channel, stamp) of every note event, by channel.
    std::map<int, std::vector<double>> noteStamps() {
        std::lock_guard l(_m);
        std::map<int, std::vector<double>> out;
        for (auto& [channel, stamp] : stamps) out[channel].push_back(stamp);
        return out;
    }

    std::uint32_t destination = 0;
    std::mutex _m;
    std::vector<double> leads;
    std::vector<std::pair<int, double>> stamps;
};

void playWhole(BenchDocument& doc, const std::shared_ptr<KxSentence>& s) {
    KxPlayer player;
    // The document belongs to the caller, hence the empty deleter: the shared_ptr must not delete
    // it. It therefore has to outlive the player, which is a local of this function.
    player.setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol>(&doc, [](auto*) {}), {s}, nullptr, true);
    player.changeStartStopState();
    player.startStop();
    // Work posted to the main queue runs when this thread drains it, here about every 20 ms. The
    // last drain, after waitUntilStopped(), picks up what was queued while the player was
    // stopping.
    while (player.isPlaying()) {
        vd::MainThread::defaultQueue().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
}

// Deviations (us) of each channel's sorted times from the ideal grid that
// starts at the channel's first event.
std::vector<double> deviations(const std::map<int, std::vector<double>>& times, double origin,
                               const std::vector<double>& ideal, double scale) {
    // All channels are measured from the one origin passed in, so a channel that runs late as a
    // whole counts as deviating.
    std::vector<double> out;
    for (auto& [channel, list] : times) {
        std::vector<double> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        // Pairing is by position and stops at the shorter list. A lost event shifts the later ones
        // of its channel onto the wrong grid points, so large deviations should be read beside the
        // event count.
        const std::size_t n = std::min(sorted.size(), ideal.size());
        // scale brings the measured times to microseconds, and the grid is divided from
        // nanoseconds. An event 31,260,000 ns after the origin with scale 1e-3 is 31,260 us;
        // against the ideal 31,250 us it deviates by 10.
        for (std::size_t i = 0; i < n; ++i) out.push_back(std::abs((sorted[i] - origin) * scale - ideal[i] / 1000.0));
    }
    return out;
}

// The goal: a beat's p99 under 100 us, for the model lock is held so long.
// GatherBeatByScan is the direct rule the gathering replaced, beside it.
template <bool byScan>
void gatherBeats(benchmark::State& state) {
    auto fake = std::make_unique<vd::FakeMidiBackend>();
    auto* backend = fake.get();
    backend->addDestination("bench");
    KxMIDIManager::useBackend(std::move(fake));
    vd::MainThread::defaultQueue().drain();
    BenchDocument doc;
    const int bars = benchBars();
    // The tempo is fixed at 120 here; the tempo variable affects the two play benchmarks, not this
    // one.
    auto s = denseSentence(doc, bars, 120);
    std::vector<std::unique_ptr<KxTrackPlayback>> tracks;
    for (auto& t : s->instruments()) tracks.push_back(std::make_unique<KxTrackPlayback>(t));
    std::vector<double> gather, send;
    int beat = 0;
    KxPlaymarker marker;
    for (auto _ : state) {
        // Walks the sentence beat by beat and wraps round: with 64 bars, beat 255 is in bar 64 and
        // beat 256 is back in bar 1, so 4096 iterations pass over it 16 times.
        const int bar = 1 + (beat / 4) % bars;
        marker.setPlayBar(bar, beat % 4, -1, 1'000'000'000ull);
        marker.setFirst(beat % 64 == 0);
        // Taken before the lock, so the sample includes acquiring it. The inner scope releases the
        // lock before t1, which leaves sending outside the hold.
        const auto t0 = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(doc.modelLock());
            for (auto& t : tracks) {
                // Chosen at compile time, so neither variant pays for a test inside the timed
                // stretch.
                if constexpr (byScan)
                    t->makeMIDINotesByScan(marker, {});
                else
                    t->makeMIDINotes(marker, {});
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        marker.setPlayBar(bar, beat % 4, 0, 1'000'000'000ull);
        for (auto& t : tracks) t->sendMIDINotes(marker, 120);
        const auto t2 = std::chrono::steady_clock::now();
        gather.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        send.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        // Empties the fake's event list every 256 beats so that it does not grow through the whole
        // run. This comes after t2 and so stays out of both samples.
        if (++beat % 256 == 0) backend->clearEvents();
    }
    const Spread g = spread(gather), n = spread(send);
    state.counters["gather_median_us"] = g.median;
    state.counters["gather_p99_us"] = g.p99;
    // A constant shown beside the measured p99 for comparison; nothing here fails when it is
    // exceeded.
    state.counters["goal_gather_p99_us"] = 100;
    state.counters["send_median_us"] = n.median;
    state.counters["send_p99_us"] = n.p99;
    KxMIDIManager::useBackend(nullptr);
    vd::MainThread::defaultQueue().drain();
}
void GatherBeatByScan(benchmark::State& state) { gatherBeats<true>(state); }
void GatherBeat(benchmark::State& state) { gatherBeats<false>(state); }
BENCHMARK(GatherBeatByScan)->Iterations(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(GatherBeat)->Iterations(4096)->Unit(benchmark::kMicrosecond);

void PlayFake(benchmark::State& state) {
    for (auto _ : state) {
        auto fake = std::make_unique<TimedFake>();
        auto* backend = fake.get();
        // The id has to be stored before the back-end is handed over, because send() refuses and
        // does not record packets for any other destination.
        backend->destination = backend->addDestination("bench");
        KxMIDIManager::useBackend(std::move(fake));
        vd::MainThread::defaultQueue().drain();
        BenchDocument doc;
        const int bars = benchBars(), bpm = benchBpm();
        auto s = denseSentence(doc, bars, bpm);
        playWhole(doc, s);

        auto stamps = backend->noteStamps();
        // Stamps are absolute host times, so the grid is anchored at the earliest stamp of channel
        // 0. With no notes on that channel the origin falls back to 0.
        const double origin = stamps.count(0) && !stamps[0].empty() ? *std::min_element(stamps[0].begin(), stamps[0].end()) : 0;
        const Spread d = spread(deviations(stamps, origin, idealTimes(bars, bpm), 1e-3));
        std::vector<double> leadsUs;
        for (double l : backend->leads) leadsUs.push_back(l / 1000.0);
        std::sort(leadsUs.begin(), leadsUs.end());
        std::size_t events = 0;
        for (auto& [c, list] : stamps) events += list.size();
        state.counters["note_events"] = double(events);
        state.counters["stamp_dev_median_us"] = d.median;
        state.counters["stamp_dev_p99_us"] = d.p99;
        state.counters["stamp_dev_max_us"] = d.max;
        // The list is sorted, so the front is the smallest lead; a negative value means that a
        // packet was handed over after its own stamp.
        state.counters["sent_ahead_min_us"] = leadsUs.empty() ? 0 : leadsUs.front();
        state.counters["sent_late_packets"] =
            double(std::count_if(leadsUs.begin(), leadsUs.end(), [](double l) { return l < 0; }));
        state.counters["note_packets"] = double(leadsUs.size());
        state.counters["sent_ahead_median_us"] = leadsUs.empty() ? 0 : leadsUs[leadsUs.size() / 2];
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
    }
}
// One pass plays in real time: 64 bars at 480 bpm are 256 beats of 125 ms, about 32 seconds.
BENCHMARK(PlayFake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A JACK client that notes the JACK time of every note event reaching it.
class Receiver {
public:
    Receiver() {
        jack_status_t status{};
        // JackNoStartServer makes opening fail when no server is running instead of starting one;
        // the constructor then returns early and ok() is false.
        _client = jack_client_open("vd-bench-peer", JackNoStartServer, &status);
        if (!_client) return;
        _in = jack_port_register(_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        // Sized in full before activation, because the process callback runs on JACK's real-time
        // thread and must not allocate.
        _slots.resize(1 << 19);
        jack_set_process_callback(_client, process, this);
        if (jack_activate(_client) != 0) {
            jack_client_close(_client);
            _client = nullptr;
        }
    }
    ~Receiver() {
        if (_client) {
            // Deactivating first ends the callbacks before the client is closed and the slots they
            // write to are destroyed.
            jack_deactivate(_client);
            jack_client_close(_client);
        }
    }
    bool ok() const { return _client && _in; }
    // Asks JACK for the client's name because the server may have given it a different one if the
    // requested name was taken.
    std::uint32_t inId() const { return vd::midiEndpointId(jack_get_client_name(_client), "in"); }
    // (channel, JACK microseconds) of every note event so far.
    std::map<int, std::vector<double>> arrivals() const {
        std::map<int, std::vector<double>> out;
        // Pairs with the release store in process(): the slots below n are completely written, and
        // the callback adds new ones behind them without touching these.
        const std::size_t n = _count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i) out[_slots[i].channel].push_back(_slots[i].usec);
        return out;
    }
    bool overflowed() const { return _overflow.load(); }

private:
    struct Slot {
        int channel;
        double usec;
    };
    static int process(jack_nframes_t nframes, void* arg) {
        auto* self = static_cast<Receiver*>(arg);
        jack_nframes_t frames;
        jack_time_t current, next;
        float period;
        jack_get_cycle_times(self->_client, &frames, &current, &next, &period);
        void* in = jack_port_get_buffer(self->_in, nframes);
        std::size_t count = self->_count.load(std::memory_order_relaxed);
        const jack_nframes_t n = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, in, i) != 0 || ev.size == 0 || (ev.buffer[0] & 0xE0) != 0x80) continue;
            // When the slots are full, further note events are dropped and flagged, since growing
            // the vector here would allocate on the real-time thread.
            if (count == self->_slots.size()) {
                self->_overflow.store(true);
                continue;
            }
            // Places the event inside its cycle in proportion to its frame offset. In a cycle of
            // 384 frames lasting 8000 us, an event at frame 96 lies 2000 us after the cycle's
            // start.
            self->_slots[count++] = {ev.buffer[0] & 0x0F,
                                     double(current) + double(ev.time) * double(next - current) / double(nframes)};
        }
        self->_count.store(count, std::memory_order_release);
        return 0;
    }
    jack_client_t* _client = nullptr;
    jack_port_t* _in = nullptr;
    std::vector<Slot> _slots;
    std::atomic<std::size_t> _count{0};
    std::atomic<bool> _overflow{false};
};

// The JACK back-end, noting the stamps it is given.
class RecordingJack : public vd::MidiBackend {
public:
    explicit RecordingJack(std::unique_ptr<vd::JackMidiBackend> inner) : _inner(std::move(inner)) {
        // KxMIDIManager sees this wrapper and not the inner back-end, so changes of the setup have
        // to be passed on through the wrapper's own notification.
        _inner->setSetupChangedHandler([this] { notifySetupChanged(); });
    }
    std::string backendName() const override { return _inner->backendName(); }
    std::vector<vd::MidiEndpoint> destinations() const override { return _inner->destinations(); }
    std::vector<vd::MidiEndpoint> sources() const override { return _inner->sources(); }
    vd::MidiEndpoint virtualDestination() const override { return _inner->virtualDestination(); }
    bool send(std::uint32_t id, const vd::MidiPacketList& packets) override {
        {
            // The lock covers the recording alone and is released before the packets go on, so
            // that reading the stamps cannot hold up the inner send.
            std::lock_guard l(_m);
            for (auto& p : packets.packets())
                forEachStatus(p.data, [&](std::uint8_t st) {
                    if ((st & 0xE0) == 0x80) stamps[st & 0x0F].push_back(double(p.timeStamp));
                });
        }
        return _inner->send(id, packets);
    }
    void flush(std::uint32_t id) override { _inner->flush(id); }
    bool connectSource(std::uint32_t id, vd::MidiBackend::Receiver r) override { return _inner->connectSource(id, std::move(r)); }
    void disconnectSource(std::uint32_t id) override { _inner->disconnectSource(id); }

    std::mutex _m;
    std::map<int, std::vector<double>> stamps;

private:
    std::unique_ptr<vd::JackMidiBackend> _inner;
};

// JACK time minus host time, in microseconds (the narrowest of a few reads).
double jackMinusHostMicros() {
    double best = 1e18, offset = 0;
    for (int i = 0; i < 9; ++i) {
        const std::uint64_t before = vd::SteadyHostClock().now();
        const double jackNow = double(jack_get_time());
        const std::uint64_t after = vd::SteadyHostClock().now();
        // The JACK clock is read between two host reads, and the tightest pair wins, because a
        // thread interrupted in between would blur the offset.
        if (double(after - before) < best) {
            best = double(after - before);
            // Compares the JACK time with the middle of the two host reads. With before =
            // 1,000,000 ns, after = 1,002,000 ns and JACK at 5000 us, the offset is 5000 - 1001 =
            // 3999 us. Halving before adding keeps the sum from overflowing.
            offset = jackNow - double(before / 2 + after / 2) / 1000.0;
        }
    }
    return offset;
}

void PlayJack(benchmark::State& state) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) {
        state.SkipWithError("set JACK_DEFAULT_SERVER to a running JACK server (scripts/bench-playback does)");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        Receiver receiver;
        std::string error;
        auto jack = vd::JackMidiBackend::open(&error, true);
        if (!receiver.ok() || !jack) {
            state.SkipWithError(("no JACK server: " + error).c_str());
            break;
        }
        auto recording = std::make_unique<RecordingJack>(std::move(jack));
        auto* rec = recording.get();
        KxMIDIManager::useBackend(std::move(recording));
        // The receiver's port has to be known to the back-end before notes can be addressed to it.
        // This waits up to about 3 seconds, draining the queue in each round, and then goes on
        // either way.
        for (int i = 0; i < 300; ++i) {
            vd::MainThread::defaultQueue().drain();
            auto list = rec->destinations();
            if (std::any_of(list.begin(), list.end(), [&](auto& e) { return e.uniqueId == receiver.inId(); })) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        BenchDocument doc;
        // Sends all 16 parts to the receiver's port; it has to happen before playWhole() starts
        // the player.
        for (int part = 0; part < kTracks; ++part) doc.holder.load()->setDestId(std::int32_t(receiver.inId()), part);
        const int bars = benchBars(), bpm = benchBpm();
        auto s = denseSentence(doc, bars, bpm);
        playWhole(doc, s);
        // Gives the last events time to pass through the JACK cycles before the arrivals are read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        const double offset = jackMinusHostMicros();
        auto arrivals = receiver.arrivals();
        std::map<int, std::vector<double>> stamps;
        {
            std::lock_guard l(rec->_m);
            stamps = rec->stamps;
        }
        // The grid's origin: the first stamp of channel 0, in JACK time.
        const double origin = stamps[0].empty() ? 0 : *std::min_element(stamps[0].begin(), stamps[0].end()) / 1000.0 + offset;
        // The origin comes from a stamp and not from the first arrival, so a constant delay on the
        // way through JACK counts as deviation. Arrivals are already in microseconds, hence the
        // scale of 1.0.
        const Spread d = spread(deviations(arrivals, origin, idealTimes(bars, bpm), 1.0));
        // Arrival against the stamp each event was given.
        std::vector<double> againstStamp;
        std::size_t events = 0;
        for (auto& [channel, list] : arrivals) {
            // Works on sorted copies and pairs them by position. This comparison leaves out how
            // well the player placed its stamps and shows just what was added between stamp and
            // arrival.
            auto a = list, st = stamps[channel];
            std::sort(a.begin(), a.end());
            std::sort(st.begin(), st.end());
            events += a.size();
            for (std::size_t i = 0; i < std::min(a.size(), st.size()); ++i)
                againstStamp.push_back(std::abs(a[i] - (st[i] / 1000.0 + offset)));
        }
        const Spread s2 = spread(againstStamp);
        state.counters["note_events_arrived"] = double(events);
        state.counters["arrival_dev_median_us"] = d.median;
        state.counters["arrival_dev_p99_us"] = d.p99;
        state.counters["arrival_dev_max_us"] = d.max;
        state.counters["arrival_vs_stamp_median_us"] = s2.median;
        state.counters["arrival_vs_stamp_p99_us"] = s2.p99;
        // Once events were dropped, the counters describe an incomplete run, so the result is
        // marked as an error.
        if (receiver.overflowed()) state.SkipWithError("the receiver ran out of slots");
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
    }
}
BENCHMARK(PlayJack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
