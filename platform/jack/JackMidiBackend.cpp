/*
 * Carries MIDI between the program's threads and JACK's process callback through two byte queues.
 * Outgoing messages are stamped in JACK microseconds by send(), queued, moved by the callback into
 * a time-sorted pending list and written to a port in the cycle they fall due. Incoming events
 * take the reverse way: the callback queues them and posts a semaphore, and the receive thread
 * converts their times and calls the receiver. Each endpoint in use has a slot in a port set,
 * which the callback reads through atomics alone. Endpoint lists are rebuilt lazily, when a JACK
 * notification has marked them dirty.
 */
#include "platform/jack/JackMidiBackend.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/HostClock.h"
#include "platform/MidiMessageSplitter.h"

namespace vd {

namespace {

constexpr const char* kClientName = "Verdanto";
constexpr std::size_t kQueueBytes = 1 << 20;
constexpr std::size_t kArenaBytes = 1 << 20;
constexpr std::size_t kMaxPending = 16384;
constexpr auto kConnectionWait = std::chrono::milliseconds(200);

enum : std::uint32_t { kRecordEvent = 0, kRecordFlush = 1 };

// Sender to callback. slot -1 in a flush: every output.
struct OutRecord {
    // JACK time in microseconds; 0 means as soon as possible. The message bytes follow the record
    // in the queue.
    std::uint64_t usec;
    std::int32_t slot;
    std::uint32_t length;
    std::uint32_t kind;
};

// Callback to receive thread.
struct InRecord {
    std::int32_t slot;
    // Absolute JACK frame time, not the offset within the cycle.
    jack_nframes_t frame;
    std::uint32_t length;
};

// Function-local static, so all threads read the same clock and their times can be compared.
std::uint64_t hostNow() {
    static SteadyHostClock clock;
    return clock.now();
}

void logLine(const std::string& message) { std::fprintf(stderr, "MIDI (JACK): %s\n", message.c_str()); }
void ignoreJackMessage(const char*) {}

}  // namespace

// Everything the callback fills gets its full size here, because process() may not allocate. The
// scratch buffer is as large as the arena since makeRoom() swaps the two.
JackMidiBackend::JackMidiBackend()
    : _toProcess(kQueueBytes),
      _pending(kMaxPending),
      _arena(kArenaBytes),
      _scratch(kArenaBytes),
      _fromProcess(kQueueBytes) {
    sem_init(&_inputReady, 0, 0);
}

std::unique_ptr<JackMidiBackend> JackMidiBackend::open(std::string* error, bool quiet) {
    // These handlers apply to the whole process, and are set before the client is opened so that a
    // failed attempt prints nothing either.
    if (quiet) {
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
    }
    std::unique_ptr<JackMidiBackend> b(new JackMidiBackend());
    // On failure the destructor cleans up whatever setUp() got done: it joins the thread only if
    // it was started and closes the client only if there is one.
    if (!b->setUp(error)) return nullptr;
    return b;
}

bool JackMidiBackend::setUp(std::string* error) {
    jack_status_t status{};
    _client = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!_client) {
        if (error) *error = "no JACK server is running";
        return false;
    }
    // The server may have changed the name to keep it unique; refreshListsIfNeeded() needs the
    // real one to recognise our own ports.
    _clientName = jack_get_client_name(_client);
    // The same id on every run, whatever name the server gave this client.
    _virtual = {midiEndpointId(kClientName, kVirtualDestinationName), kVirtualDestinationName};
    jack_port_t* input = jack_port_register(_client, kVirtualDestinationName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!input) {
        if (error) *error = "cannot register the port VerdantoInput";
        return false;
    }
    // Input slot 0 is the virtual destination for good, so the first connected source gets slot 1
    // and the port name "in_1".
    _inputs.ids[0].store(_virtual.uniqueId);
    _inputs.ports[0].store(input);
    _inputs.count.store(1);

    // JACK accepts callbacks only while the client is inactive, so they are set before
    // jack_activate().
    jack_set_process_callback(_client, processCallback, this);
    jack_set_port_registration_callback(_client, registrationCallback, this);
    jack_on_shutdown(_client, shutdownCallback, this);
    _receiveThread = std::thread([this] { receiveLoop(); });
    // Set before activation: a shutdown callback arriving right afterwards clears the flag, and a
    // later store here would overwrite that.
    _alive.store(true);
    if (jack_activate(_client) != 0) {
        _alive.store(false);
        if (error) *error = "cannot activate the JACK client";
        return false;
    }
    return true;
}

JackMidiBackend::~JackMidiBackend() {
    // The receive thread asks the client for times: it ends first.
    _stop.store(true);
    // Ends the thread's timed wait at once instead of after up to 100 ms.
    sem_post(&_inputReady);
    if (_receiveThread.joinable()) _receiveThread.join();
    if (_client) {
        // Stops the process callback, which posts the semaphore, before the semaphore is
        // destroyed.
        jack_deactivate(_client);
        jack_client_close(_client);
    }
    sem_destroy(&_inputReady);
}

// ---- endpoints

void JackMidiBackend::refreshListsIfNeeded() const {
    std::lock_guard lock(_listMutex);
    // The flag is cleared before the ports are read, so a port registered during the scan sets it
    // again and the next call rescans.
    if (!_listsDirty.exchange(false)) return;
    _destinations.clear();
    _sources.clear();
    if (!_alive.load()) return;
    // With the colon included, a client "Verdanto-01" is not mistaken for "Verdanto".
    const std::string own = _clientName + ":";
    // JACK names are "client:port", split at the first colon: "synth:midi_in" gives the id of
    // client "synth" and port "midi_in", while the full name is kept for display and for
    // connecting.
    auto collect = [&](unsigned long flags, std::vector<Port>& into) {
        const char** names = jack_get_ports(_client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
        if (!names) return;
        for (const char** n = names; *n; ++n) {
            std::string full = *n;
            if (full.compare(0, own.size(), own) == 0) continue;
            const auto colon = full.find(':');
            const std::string client = colon == std::string::npos ? std::string() : full.substr(0, colon);
            const std::string port = colon == std::string::npos ? full : full.substr(colon + 1);
            into.push_back({{midiEndpointId(client, port), full}, full});
        }
        jack_free(names);
    };
    // Directions are seen from the other client: its input ports are our destinations, its output
    // ports our sources.
    collect(JackPortIsInput, _destinations);
    collect(JackPortIsOutput, _sources);
}

std::vector<MidiEndpoint> JackMidiBackend::destinations() const {
    refreshListsIfNeeded();
    std::lock_guard lock(_listMutex);
    std::vector<MidiEndpoint> out;
    for (auto& p : _destinations) out.push_back(p.endpoint);
    return out;
}

std::vector<MidiEndpoint> JackMidiBackend::sources() const {
    refreshListsIfNeeded();
    std::lock_guard lock(_listMutex);
    std::vector<MidiEndpoint> out;
    for (auto& p : _sources) out.push_back(p.endpoint);
    return out;
}

MidiEndpoint JackMidiBackend::virtualDestination() const { return _virtual; }

// The list must be _destinations or _sources, since _listMutex is what guards it here. The refresh
// takes that lock itself and so comes first. The result is a copy, which stays valid when the
// lists are rebuilt.
bool JackMidiBackend::findPort(const std::vector<Port>& list, std::uint32_t id, Port& out) const {
    refreshListsIfNeeded();
    std::lock_guard lock(_listMutex);
    for (auto& p : list)
        if (p.endpoint.uniqueId == id) {
            out = p;
            return true;
        }
    return false;
}

// Returns the slot of the endpoint's own port, registering and connecting it on first use, or -1.
// A slot is never given up or reused, so a slot number in a queued record keeps its meaning. May
// block for up to the connection wait, so it is not for the callback.
int JackMidiBackend::portSlot(PortSet& set, bool output, std::uint32_t id, const std::string& endpoint) {
    std::lock_guard lock(_portMutex);
    int slot;
    if (auto it = set.slots.find(id); it != set.slots.end()) {
        slot = it->second;
    } else {
        slot = set.count.load();
        if (slot >= kMaxPorts) {
            logLine("too many endpoints in use; " + endpoint + " is left out");
            return -1;
        }
        const std::string name = (output ? "out_" : "in_") + std::to_string(slot);
        jack_port_t* port = jack_port_register(_client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                               output ? JackPortIsOutput : JackPortIsInput, 0);
        if (!port) {
            logLine("cannot register a port for " + endpoint);
            return -1;
        }
        // The count is published last: a callback that sees the new count with acquire also sees
        // the id and the port stored before it.
        set.ids[std::size_t(slot)].store(id);
        set.ports[std::size_t(slot)].store(port, std::memory_order_release);
        set.count.store(slot + 1, std::memory_order_release);
        set.slots[id] = slot;
    }
    // An endpoint that went away and came back needs its connection again.
    jack_port_t* port = set.ports[std::size_t(slot)].load();
    if (!jack_port_connected_to(port, endpoint.c_str())) {
        const std::string ours = jack_port_name(port);
        // jack_connect() takes the sending port first, hence the swapped arguments.
        const int r = output ? jack_connect(_client, ours.c_str(), endpoint.c_str())
                             : jack_connect(_client, endpoint.c_str(), ours.c_str());
        // EEXIST means that the connection is already there, which is as good as success.
        if (r != 0 && r != EEXIST) {
            logLine("cannot connect with " + endpoint);
            // An output keeps its slot, so sending goes on and the next send tries the connection
            // again; for an input the caller has to report the failure.
            return output ? slot : -1;
        }
        // The server takes a new connection into the running graph at the
        // start of a cycle; events written before that would be lost.
        const auto limit = std::chrono::steady_clock::now() + kConnectionWait;
        while (!jack_port_connected_to(port, endpoint.c_str()) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return slot;
}

// The offset to add to a host time in microseconds to get JACK time. Host readings of 10,000,000
// and 10,004,000 ns around a JACK reading of 25,000 µs have their middle at 10,002 µs, so the
// offset is 14,998.
std::int64_t JackMidiBackend::jackMinusHostMicros() {
    // The narrowest of a few readings: a thread preempted between two clock
    // reads would otherwise shift every stamp it converts.
    std::uint64_t bestWidth = ~0ull;
    std::int64_t best = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t before = hostNow();
        const std::int64_t jackNow = std::int64_t(jack_get_time());
        const std::uint64_t after = hostNow();
        if (after - before < bestWidth) {
            bestWidth = after - before;
            // Each reading is halved before adding, so that the sum cannot overflow.
            best = jackNow - std::int64_t((before / 2 + after / 2) / 1000);
        }
    }
    return best;
}

// ---- sending

bool JackMidiBackend::send(std::uint32_t destinationId, const MidiPacketList& packets) {
    // False means that the server is gone or the destination unknown. True does not promise
    // delivery: messages that are too long or find the queue full are logged and dropped.
    if (!_alive.load()) return false;
    Port dest;
    if (!findPort(_destinations, destinationId, dest)) return false;
    const int slot = portSlot(_outputs, true, destinationId, dest.fullName);
    if (slot < 0) return true;
    const std::int64_t offset = jackMinusHostMicros();
    // Read after portSlot(), which may have waited, so that stamps which passed meanwhile count as
    // due at once.
    const std::uint64_t now = hostNow();
    bool lost = false;
    // Held for the whole list, so that lists sent from two threads do not mix in the queue.
    std::lock_guard lock(_senderMutex);
    for (const MidiPacket& packet : packets.packets()) {
        std::uint64_t usec = 0;
        if (packet.timeStamp > now) {
            // Rounds nanoseconds to the nearest microsecond: 1,000,600 ns becomes 1001 µs before
            // the offset is added.
            const std::int64_t t = std::int64_t((packet.timeStamp + 500) / 1000) + offset;
            usec = t > 0 ? std::uint64_t(t) : 0;
        }
        for (const auto& message : splitMidiMessages(packet.data.data(), packet.data.size())) {
            if (message.size() > kMaxEventBytes) {
                logLine("a message of " + std::to_string(message.size()) + " bytes is too long; not sent");
                continue;
            }
            const OutRecord r{usec, slot, std::uint32_t(message.size()), kRecordEvent};
            if (!_toProcess.write(&r, sizeof r, message.data(), message.size())) lost = true;
        }
    }
    if (lost) logLine("the queue to the JACK callback is full; events were dropped");
    return true;
}

void JackMidiBackend::flush(std::uint32_t destinationId) {
    if (!_alive.load()) return;
    std::int32_t slot = -1;
    if (destinationId != 0) {
        std::lock_guard lock(_portMutex);
        auto it = _outputs.slots.find(destinationId);
        if (it == _outputs.slots.end()) return;  // nothing was ever sent there
        slot = it->second;
    }
    // The flush travels through the same queue as the events, so it drops those queued before it
    // and leaves those sent after it.
    const OutRecord r{0, slot, 0, kRecordFlush};
    std::lock_guard lock(_senderMutex);
    if (!_toProcess.write(&r, sizeof r)) logLine("the queue to the JACK callback is full; flush lost");
}

// ---- receiving

bool JackMidiBackend::connectSource(std::uint32_t sourceId, Receiver receiver) {
    if (!receiver || !_alive.load()) return false;
    // The virtual destination has had its port since setUp(); only other sources need a slot and a
    // connection.
    if (sourceId != _virtual.uniqueId) {
        Port src;
        if (!findPort(_sources, sourceId, src)) return false;
        if (portSlot(_inputs, false, sourceId, src.fullName) < 0) return false;
    }
    std::lock_guard lock(_receiverMutex);
    // Replaces an earlier receiver of the same source. Shared ownership lets the receive thread go
    // on using the one it has picked up.
    _receivers[sourceId] = std::make_shared<Receiver>(std::move(receiver));
    return true;
}

void JackMidiBackend::disconnectSource(std::uint32_t sourceId) {
    {
        // Erased first, so events still queued from this source find no receiver and are skipped.
        std::lock_guard lock(_receiverMutex);
        _receivers.erase(sourceId);
    }
    if (sourceId == _virtual.uniqueId || !_alive.load()) return;
    Port src;
    jack_port_t* port = nullptr;
    {
        std::lock_guard lock(_portMutex);
        if (auto it = _inputs.slots.find(sourceId); it != _inputs.slots.end())
            port = _inputs.ports[std::size_t(it->second)].load();
    }
    // Only the connection is undone. The port and its slot stay, and a later connectSource() uses
    // them again.
    if (port && findPort(_sources, sourceId, src)) jack_disconnect(_client, src.fullName.c_str(), jack_port_name(port));
}

void JackMidiBackend::receiveLoop() {
    std::vector<std::uint8_t> bytes;
    while (!_stop.load()) {
        timespec until{};
        // The deadline is on the monotonic clock, so setting the wall clock does not stretch or
        // cut the wait.
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += 100000000;
        // Nanoseconds must stay below one second: 950,000,000 + 100,000,000 carries over to one
        // more second and 50,000,000.
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        sem_clockwait(&_inputReady, CLOCK_MONOTONIC, &until);
        // Also reached by timeout, so losses are reported even in cycles where nothing fitted into
        // the queue and no post was made.
        if (const auto lost = _inputLost.exchange(0))
            logLine(std::to_string(lost) + " incoming events were lost");
        InRecord r;
        // The semaphore is posted once per cycle, not per event, so each wake-up empties the
        // queue. Extra posts only cause a pass that finds nothing.
        while (_fromProcess.peek(&r, sizeof r)) {
            bytes.resize(r.length);
            if (!_fromProcess.peek(bytes.data(), r.length, sizeof r)) break;
            // Consumed before the checks below, so an event that is skipped does not come up
            // again.
            _fromProcess.advance(sizeof r + r.length);
            if (r.slot < 0 || r.slot >= kMaxPorts) continue;
            const std::uint32_t sourceId = _inputs.ids[std::size_t(r.slot)].load();
            std::shared_ptr<Receiver> receiver;
            {
                // The lock covers only the lookup. The receiver runs without it and may itself
                // call connectSource() or disconnectSource().
                std::lock_guard lock(_receiverMutex);
                auto it = _receivers.find(sourceId);
                if (it != _receivers.end()) receiver = it->second;
            }
            if (!receiver || !_alive.load()) continue;
            // From frames to JACK microseconds, then back to host time with the same offset that
            // send() adds.
            const std::int64_t usec = std::int64_t(jack_frames_to_time(_client, r.frame)) - jackMinusHostMicros();
            MidiPacketList list(bytes.size() + MidiPacketList::kHeaderSize + MidiPacketList::kPacketOverhead);
            list.init();
            if (list.add(usec > 0 ? std::uint64_t(usec) * 1000 : 0, bytes)) (*receiver)(sourceId, list);
        }
    }
}

// ---- JACK's threads

void JackMidiBackend::registrationCallback(jack_port_id_t id, int, void* arg) {
    auto* self = static_cast<JackMidiBackend*>(arg);
    jack_port_t* port = jack_port_by_id(self->_client, id);
    if (port) {
        // Ports made by portSlot() also trigger this callback; they are never listed, so they need
        // no refresh.
        if (jack_port_is_mine(self->_client, port)) return;
        const char* type = jack_port_type(port);
        if (type && std::string(type) != JACK_DEFAULT_MIDI_TYPE) return;
    }
    // Set before the notification, so a listener that asks for the lists right away gets fresh
    // ones.
    self->_listsDirty.store(true);
    self->notifySetupChanged();
}

void JackMidiBackend::shutdownCallback(void* arg) {
    auto* self = static_cast<JackMidiBackend*>(arg);
    // Cleared before the lists are marked dirty, so the refresh that follows empties them instead
    // of asking a dead server.
    self->_alive.store(false);
    self->_listsDirty.store(true);
    self->notifySetupChanged();
}

int JackMidiBackend::processCallback(jack_nframes_t nframes, void* arg) {
    return static_cast<JackMidiBackend*>(arg)->process(nframes);
}

// Everything from here on runs in the real-time callback: no locks, no
// allocation, no waiting.
int JackMidiBackend::process(jack_nframes_t nframes) {
    const int outputs = _outputs.count.load(std::memory_order_acquire);
    void* buffers[kMaxPorts];
    for (int i = 0; i < outputs; ++i) {
        jack_port_t* port = _outputs.ports[std::size_t(i)].load(std::memory_order_acquire);
        buffers[i] = port ? jack_port_get_buffer(port, nframes) : nullptr;
        // JACK wants an output buffer cleared in every cycle before it is written, even when
        // nothing is due.
        if (buffers[i]) jack_midi_clear_buffer(buffers[i]);
    }
    // Taken before writing, so an event queued just now can still go out in this cycle.
    takeQueued();
    writeDue(nframes, buffers, outputs);
    readInputs(nframes);
    return 0;
}

// Moves records from the queue into the pending list. A record is only peeked at until it is
// stored, so stopping early leaves it whole at the head of the queue.
void JackMidiBackend::takeQueued() {
    OutRecord r;
    while (_toProcess.peek(&r, sizeof r)) {
        if (r.kind == kRecordFlush) {
            dropPending(r.slot);
            _toProcess.advance(sizeof r);
            continue;
        }
        // When full, the rest waits in the queue for a later cycle.
        if (_pendingCount == _pending.size() || !makeRoom(r.length)) break;
        if (!_toProcess.peek(_arena.data() + _arenaUsed, r.length, sizeof r)) break;
        const auto begin = _pending.begin();
        // Upper bound puts equal times in order of arrival: with 0, 500 and 900 pending, a new 500
        // goes between 500 and 900. Immediate events, with time 0, go before all stamped ones but
        // behind earlier immediate ones.
        const auto at = std::upper_bound(begin, begin + std::ptrdiff_t(_pendingCount), r.usec,
                                         [](std::uint64_t t, const Pending& p) { return t < p.usec; });
        std::move_backward(at, begin + std::ptrdiff_t(_pendingCount), begin + std::ptrdiff_t(_pendingCount) + 1);
        *at = {r.usec, std::uint32_t(_arenaUsed), r.length, r.slot};
        ++_pendingCount;
        _arenaUsed += r.length;
        _liveBytes += r.length;
        _toProcess.advance(sizeof r + r.length);
    }
}

// Arena space is handed out at the end only, and gaps left by finished events are closed here when
// the end is reached. With 1,048,500 of 1,048,576 bytes used but 3,000 live, a message of 100
// bytes triggers a copy of the 3,000 and then fits.
bool JackMidiBackend::makeRoom(std::uint32_t length) {
    if (_arenaUsed + length <= _arena.size()) return true;
    if (_liveBytes + length > _arena.size()) return false;
    std::size_t used = 0;
    for (std::size_t i = 0; i < _pendingCount; ++i) {
        Pending& p = _pending[i];
        // The list is in time order, not in arena order, so moving the bytes in place could
        // overwrite some not yet copied; hence the second buffer.
        std::copy_n(_arena.data() + p.offset, p.length, _scratch.data() + used);
        p.offset = std::uint32_t(used);
        used += p.length;
    }
    _arena.swap(_scratch);
    _arenaUsed = used;
    return true;
}

// Compacts the list in place and keeps its time order. The dropped bytes stay in the arena until
// makeRoom() or until nothing is pending.
void JackMidiBackend::dropPending(std::int32_t slot) {
    std::size_t keep = 0;
    for (std::size_t i = 0; i < _pendingCount; ++i) {
        const Pending& p = _pending[i];
        if (slot < 0 || p.slot == slot)
            _liveBytes -= p.length;
        else
            _pending[keep++] = p;
    }
    _pendingCount = keep;
    if (!keep) _arenaUsed = _liveBytes = 0;
}

void JackMidiBackend::writeDue(jack_nframes_t nframes, void** buffers, int outputs) {
    // One reading of the cycle's times for every event, so that the server
    // moving on to the next cycle meanwhile cannot split them between two.
    jack_nframes_t cycleStart;
    jack_time_t cycleUsecs, nextUsecs;
    float periodUsecs;
    if (jack_get_cycle_times(_client, &cycleStart, &cycleUsecs, &nextUsecs, &periodUsecs) != 0 ||
        nextUsecs <= cycleUsecs) {
        // Without usable cycle times, the cycle is taken to start now and to last its nominal
        // length.
        cycleStart = jack_last_frame_time(_client);
        cycleUsecs = jack_get_time();
        nextUsecs = cycleUsecs + jack_time_t(double(nframes) * 1e6 / double(jack_get_sample_rate(_client)));
    }
    // Maps this cycle's microseconds to frames. For 256 frames in 5,333 µs, an event 2,000 µs
    // after the start lands on frame 96.
    const double framesPerUsec = double(nframes) / double(nextUsecs - cycleUsecs);
    bool full[kMaxPorts] = {};
    std::size_t keep = 0;
    for (std::size_t i = 0; i < _pendingCount; ++i) {
        const Pending p = _pending[i];
        bool due = true;
        jack_nframes_t at = 0;
        if (p.usec) {
            const double delta = std::rint((double(p.usec) - double(cycleUsecs)) * framesPerUsec);
            // Frame nframes already belongs to the next cycle. Late events have a delta of zero or
            // less and go to frame 0.
            if (delta >= double(nframes))
                due = false;
            else if (delta > 0)
                at = jack_nframes_t(delta);
        }
        if (due) {
            void* buffer = p.slot >= 0 && p.slot < outputs ? buffers[p.slot] : nullptr;
            if (!buffer) {
                _liveBytes -= p.length;
                continue;
            }
            // A full port buffer keeps this and every later event of the
            // port for the next cycle, in order.
            if (!full[p.slot]) {
                // JACK takes the events of a buffer only in rising time order, which the sorted
                // list provides.
                if (jack_midi_event_write(buffer, at, _arena.data() + p.offset, p.length) == 0) {
                    _liveBytes -= p.length;
                    continue;
                }
                full[p.slot] = true;
            }
        }
        _pending[keep++] = p;
    }
    _pendingCount = keep;
    // With nothing pending the arena starts over from the beginning, which saves makeRoom() a
    // copy.
    if (!keep) _arenaUsed = _liveBytes = 0;
}

void JackMidiBackend::readInputs(jack_nframes_t nframes) {
    const int inputs = _inputs.count.load(std::memory_order_acquire);
    // Event times count from the start of the cycle: 17 in a cycle starting at frame 96,000
    // becomes 96,017, which still means something once the cycle is over.
    const jack_nframes_t cycleStart = jack_last_frame_time(_client);
    bool any = false;
    for (int i = 0; i < inputs; ++i) {
        jack_port_t* port = _inputs.ports[std::size_t(i)].load(std::memory_order_acquire);
        if (!port) continue;
        void* buffer = jack_port_get_buffer(port, nframes);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t j = 0; j < count; ++j) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buffer, j) != 0) continue;
            const InRecord r{i, cycleStart + ev.time, std::uint32_t(ev.size)};
            // A full queue costs the event, since the callback cannot wait; receiveLoop() logs the
            // count.
            if (_fromProcess.write(&r, sizeof r, ev.buffer, ev.size))
                any = true;
            else
                _inputLost.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // One post after all ports are read, so a dense cycle wakes the receive thread once.
    if (any) sem_post(&_inputReady);
}

}  // namespace vd
