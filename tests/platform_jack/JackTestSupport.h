#pragma once
// A JACK client of the test's own that records what reaches it, and a wait
// that keeps the main-thread queue moving, for the tests against the JACK
// server that ctest starts.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainThread.h"
#include "platform/MidiBackend.h"

namespace jacktest {

using Bytes = std::vector<std::uint8_t>;

// Polls a condition for at most the given time; the main-thread queue is
// drained meanwhile so that set-up notices arrive.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        vd::MainThread::defaultQueue().drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A JACK client of its own: records every event reaching its input port
// with the time JACK gives that frame in the cycle it arrives, and sends one
// message from its output port when asked.
class TestClient {
public:
    struct Event {
        Bytes bytes;
        double usec;       // JACK time of the event's frame
        double frameUsec;  // the length of a frame in that cycle's times
    };

    explicit TestClient(const char* name) {
        jack_status_t status{};
        _client = jack_client_open(name, JackNoStartServer, &status);
        if (!_client) return;
        _in = jack_port_register(_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        _out = jack_port_register(_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(_client, process, this);
        if (jack_activate(_client) != 0) {
            jack_client_close(_client);
            _client = nullptr;
        }
    }
    ~TestClient() {
        if (_client) {
            jack_deactivate(_client);
            jack_client_close(_client);
        }
    }

    bool ok() const { return _client && _in && _out; }
    std::string name() const { return jack_get_client_name(_client); }
    std::uint32_t inId() const { return vd::midiEndpointId(name(), "in"); }
    std::uint32_t outId() const { return vd::midiEndpointId(name(), "out"); }
    jack_client_t* client() const { return _client; }

    std::vector<Event> events() const {
        std::vector<Event> out;
        const std::size_t n = _count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i) {
            const Slot& s = _slots[i];
            out.push_back({Bytes(s.bytes.begin(), s.bytes.begin() + s.size), s.usec, s.frameUsec});
        }
        return out;
    }
    std::size_t count() const { return _count.load(std::memory_order_acquire); }
    bool overflowed() const { return _overflow.load(); }
    // The server here is not real-time, and a busy machine can stall it.
    // Then it skips the time it lost: a cycle does not start at the frame
    // and time where the one before ended, and events due meanwhile can only
    // leave late. Or its cycle clock (the times it gives each cycle, a
    // filtered estimate) runs ahead of the real clock: a cycle then runs
    // before the time it stands for, and events stamped for it that come
    // later in real time can only leave in a later cycle. Or it falls
    // behind: a cycle runs long after the time it stands for, and events
    // stamped for it leave that late.
    struct ClockWatch {
        int breaks = 0;                 // cycles that broke the timeline
        std::int64_t mostAhead = 0;     // microseconds the cycle clock ran ahead
        std::int64_t mostBehind = 0;    // and behind
    };
    // What the cycles since the last call saw.
    ClockWatch takeClockWatch() {
        return {_breaks.exchange(0), _mostAhead.exchange(0), _mostBehind.exchange(0)};
    }

    void sendOnce(const Bytes& bytes) {
        std::memcpy(_outBytes.data(), bytes.data(), bytes.size());
        _outSize = bytes.size();
        _sendRequest.store(true, std::memory_order_release);
    }

private:
    static constexpr std::size_t kSlotBytes = 64;
    struct Slot {
        std::array<std::uint8_t, kSlotBytes> bytes;
        std::size_t size;
        double usec;
        double frameUsec;
    };

    static void keepMost(std::atomic<std::int64_t>& most, std::int64_t value) {
        for (std::int64_t seen = most.load(); value > seen;)
            if (most.compare_exchange_weak(seen, value)) break;
    }

    static int process(jack_nframes_t nframes, void* arg) {
        auto* self = static_cast<TestClient*>(arg);
        jack_nframes_t frames;
        jack_time_t current, next;
        float period;
        jack_get_cycle_times(self->_client, &frames, &current, &next, &period);
        if (self->_lastNext && (frames != self->_lastFrames + nframes || current != self->_lastNext))
            self->_breaks.fetch_add(1);
        const std::int64_t ahead = std::int64_t(current) - std::int64_t(jack_get_time());
        keepMost(self->_mostAhead, ahead);
        keepMost(self->_mostBehind, -ahead);
        self->_lastFrames = frames;
        self->_lastNext = next;
        void* in = jack_port_get_buffer(self->_in, nframes);
        const jack_nframes_t n = jack_midi_get_event_count(in);
        std::size_t count = self->_count.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, in, i) != 0) continue;
            if (count == self->_slots.size() || ev.size > kSlotBytes) {
                self->_overflow.store(true);
                continue;
            }
            Slot& s = self->_slots[count];
            std::memcpy(s.bytes.data(), ev.buffer, ev.size);
            s.size = ev.size;
            s.frameUsec = double(next - current) / double(nframes);
            s.usec = double(current) + double(ev.time) * s.frameUsec;
            ++count;
        }
        self->_count.store(count, std::memory_order_release);

        void* out = jack_port_get_buffer(self->_out, nframes);
        jack_midi_clear_buffer(out);
        if (self->_sendRequest.exchange(false, std::memory_order_acquire))
            jack_midi_event_write(out, 0, self->_outBytes.data(), self->_outSize);
        return 0;
    }

    jack_client_t* _client = nullptr;
    jack_port_t* _in = nullptr;
    jack_port_t* _out = nullptr;
    std::array<Slot, 4096> _slots{};
    std::atomic<std::size_t> _count{0};
    std::atomic<bool> _overflow{false};
    std::atomic<int> _breaks{0};
    std::atomic<std::int64_t> _mostAhead{0};
    std::atomic<std::int64_t> _mostBehind{0};
    jack_nframes_t _lastFrames = 0;
    jack_time_t _lastNext = 0;
    std::array<std::uint8_t, 64> _outBytes{};
    std::size_t _outSize = 0;
    std::atomic<bool> _sendRequest{false};
};

}  // namespace jacktest
