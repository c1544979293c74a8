/*
 * Sends and receives MIDI through two ALSA sequencer handles. _out carries the playback queue and
 * is used under _outMutex once set-up is done; _in is read by one thread, which turns events into
 * packets for the registered receivers and rebuilds the endpoint lists when devices come or go.
 * Sending looks up the destination in those lists and maps host time stamps to queue time through
 * a regularly renewed calibration. The lists and the receivers each have a mutex of their own.
 */
#include "platform/alsa/AlsaMidiBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/HostClock.h"
#include "platform/MidiMessageSplitter.h"

namespace vd {

namespace {

constexpr const char* kClientName = "Verdanto";
constexpr std::size_t kOutputBufferBytes = 64 * 1024;
constexpr std::size_t kInputBufferBytes = 64 * 1024;
constexpr std::uint64_t kCalibrationInterval = 1000000000ull;

// Device time is real time, whatever clock playback tests install.
std::uint64_t hostNow() {
    static SteadyHostClock clock;
    return clock.now();
}

void logLine(const std::string& message) { std::fprintf(stderr, "MIDI (ALSA): %s\n", message.c_str()); }

// Of the system announcements only these change the endpoint lists; others, such as subscriptions,
// give false.
bool isSetupEvent(snd_seq_event_type_t type) {
    switch (type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::unique_ptr<AlsaMidiBackend> AlsaMidiBackend::open(std::string* error) {
    std::unique_ptr<AlsaMidiBackend> b(new AlsaMidiBackend());
    // When set-up fails half way, the destructor runs on the partly built object, which is why it
    // tests each resource before releasing it.
    if (!b->setUp(error)) return nullptr;
    return b;
}

// The order counts: the ports need the handles, the calibration needs a running queue, and the
// thread starts last because it uses all of these.
bool AlsaMidiBackend::setUp(std::string* error) {
    auto failWith = [error](const std::string& what, int err) {
        if (error) *error = what + ": " + snd_strerror(err);
        return false;
    };
    if (!_encoder.valid() || !_decoder.valid()) return failWith("no MIDI event coder", -ENOMEM);

    // In non-blocking mode a full pool gives -EAGAIN instead of holding up the sender.
    int err = snd_seq_open(&_out, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK);
    if (err < 0) {
        // Null keeps the destructor from closing a handle that was not opened.
        _out = nullptr;
        return failWith("cannot open the ALSA sequencer", err);
    }
    err = snd_seq_open(&_in, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (err < 0) {
        _in = nullptr;
        return failWith("cannot open the ALSA sequencer for input", err);
    }
    snd_seq_set_client_name(_out, kClientName);
    snd_seq_set_client_name(_in, kClientName);
    _outClient = snd_seq_client_id(_out);
    _inClient = snd_seq_client_id(_in);

    // The pool holds the events that wait in the kernel for their queue time. A smaller one still
    // plays, so a failure is logged and set-up goes on.
    if (snd_seq_set_client_pool_output(_out, kOutputPool) < 0)
        logLine("could not enlarge the output pool; dense passages may be cut");
    snd_seq_set_output_buffer_size(_out, kOutputBufferBytes);
    snd_seq_set_input_buffer_size(_in, kInputBufferBytes);

    // send puts an explicit destination address into each event, so this port needs no subscribers
    // and offers no subscription.
    _outPort = snd_seq_create_simple_port(_out, "output", SND_SEQ_PORT_CAP_READ,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (_outPort < 0) return failWith("cannot create the output port", _outPort);
    // Other clients may write to this port directly or subscribe it to their output; handleEvent
    // recognises such events by the port they arrive at.
    _virtualPort = snd_seq_create_simple_port(_in, kVirtualDestinationName,
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (_virtualPort < 0) return failWith("cannot create the virtual destination", _virtualPort);
    // Sources are subscribed to this port by us only, so it allows no
    // subscriptions from others.
    _inPort = snd_seq_create_simple_port(_in, "input", SND_SEQ_PORT_CAP_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (_inPort < 0) return failWith("cannot create the input port", _inPort);
    _virtual = {midiEndpointId(kClientName, kVirtualDestinationName), kVirtualDestinationName};

    // Subscribing before the first refreshLists closes a gap: a device that appears in between
    // leaves an announcement for the thread to read. Without announcements MIDI still works, but
    // later device changes go unnoticed, so a failure is only logged.
    err = snd_seq_connect_from(_in, _inPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    if (err < 0) logLine(std::string("no set-up announcements: ") + snd_strerror(err));

    _queue = snd_seq_alloc_named_queue(_out, "Verdanto playback");
    if (_queue < 0) return failWith("cannot allocate a queue", _queue);
    // Starting the queue is itself an event in the output buffer and takes effect only once it is
    // drained.
    err = snd_seq_start_queue(_out, _queue, nullptr);
    if (err >= 0) err = snd_seq_drain_output(_out);
    if (err < 0) return failWith("cannot start the queue", err);
    {
        std::lock_guard lock(_outMutex);
        // Zero makes calibrate read the queue at once instead of waiting for the interval to pass.
        _lastCalibration = 0;
        calibrate();
    }

    refreshLists();

    // The receive thread polls without a time limit, so the destructor needs this pipe to wake it.
    if (pipe2(_wakePipe, O_CLOEXEC | O_NONBLOCK) < 0) return failWith("cannot make a wake-up pipe", -errno);
    _thread = std::thread([this] { receiveLoop(); });
    return true;
}

AlsaMidiBackend::~AlsaMidiBackend() {
    // The flag is set before the byte is written, so the woken thread is sure to see it. The join
    // comes before any closing because the thread uses the pipe and both handles.
    _stop.store(true);
    if (_wakePipe[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] auto n = ::write(_wakePipe[1], &c, 1);
    }
    if (_thread.joinable()) _thread.join();
    for (int fd : _wakePipe)
        if (fd >= 0) ::close(fd);
    if (_out) {
        if (_queue >= 0) {
            // The stop is an event too and must be drained before the queue is freed.
            snd_seq_stop_queue(_out, _queue, nullptr);
            snd_seq_drain_output(_out);
            snd_seq_free_queue(_out, _queue);
        }
        snd_seq_close(_out);
    }
    if (_in) snd_seq_close(_in);
}

// The queue runs on the sequencer's timer: map it to host time now and then
// so that drift between the two clocks never adds up. Needs _outMutex.
void AlsaMidiBackend::calibrate() {
    const std::uint64_t now = hostNow();
    if (_lastCalibration && now - _lastCalibration < kCalibrationInterval) return;
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    // After a failure the former mapping stays and _lastCalibration is unchanged, so the next call
    // tries again.
    if (snd_seq_get_queue_status(_out, _queue, status) < 0) return;
    const snd_seq_real_time_t* rt = snd_seq_queue_status_get_real_time(status);
    const std::uint64_t queueNanos = std::uint64_t(rt->tv_sec) * 1000000000ull + rt->tv_nsec;
    const std::uint64_t after = hostNow();
    // The queue was read at some moment between the two host readings, so the middle is off by at
    // most half the time the call took. With readings of 10,000,000,000 and 10,000,040,000 and the
    // queue at 4,000,000,000, the middle is 10,000,020,000 and the queue's zero lies at
    // 6,000,020,000.
    const std::uint64_t mid = now + (after - now) / 2;
    // The values are unsigned; without the test a queue time beyond the host time would wrap to a
    // huge number.
    _hostAtQueueZero = mid > queueNanos ? mid - queueNanos : 0;
    _lastCalibration = now;
}

// Runs during set-up and then on the receive thread. It takes the three mutexes one after another
// and never one inside another, so it cannot deadlock with send or connectSource.
void AlsaMidiBackend::refreshLists() {
    std::vector<AlsaPortInfo> ports;
    {
        std::lock_guard lock(_outMutex);
        snd_seq_client_info_t* cinfo;
        snd_seq_port_info_t* pinfo;
        snd_seq_client_info_alloca(&cinfo);
        snd_seq_port_info_alloca(&pinfo);
        // The query returns the next client above the given number, so -1 starts before the first;
        // the ports below work the same way.
        snd_seq_client_info_set_client(cinfo, -1);
        while (snd_seq_query_next_client(_out, cinfo) >= 0) {
            const int client = snd_seq_client_info_get_client(cinfo);
            snd_seq_port_info_set_client(pinfo, client);
            snd_seq_port_info_set_port(pinfo, -1);
            while (snd_seq_query_next_port(_out, pinfo) >= 0) {
                AlsaPortInfo p;
                p.client = client;
                p.port = snd_seq_port_info_get_port(pinfo);
                p.clientName = snd_seq_client_info_get_name(cinfo);
                p.portName = snd_seq_port_info_get_name(pinfo);
                p.capability = snd_seq_port_info_get_capability(pinfo);
                ports.push_back(std::move(p));
            }
        }
    }
    AlsaEndpointLists lists = alsaEndpointLists(ports, {_outClient, _inClient});
    {
        std::lock_guard lock(_listMutex);
        _lists = lists;
    }
    // A device that comes back (a new client number) needs its subscription again.
    std::vector<std::uint32_t> wanted;
    {
        // Only the ids are gathered under this lock; the virtual destination is left out because
        // it needs no subscription.
        std::lock_guard lock(_receiverMutex);
        for (auto& [id, r] : _receivers)
            if (id != _virtual.uniqueId) wanted.push_back(id);
    }
    // The lookup uses the lists stored just above, so an id leads to the device's present client
    // number. An id whose device is away is skipped and keeps its receiver for its return.
    for (std::uint32_t id : wanted) {
        AlsaEndpoint e;
        if (findSource(id, e)) snd_seq_connect_from(_in, _inPort, e.client, e.port);  // EBUSY when still there
    }
}

std::vector<MidiEndpoint> AlsaMidiBackend::destinations() const {
    std::lock_guard lock(_listMutex);
    std::vector<MidiEndpoint> out;
    for (auto& e : _lists.destinations) out.push_back(e.endpoint);
    return out;
}

std::vector<MidiEndpoint> AlsaMidiBackend::sources() const {
    std::lock_guard lock(_listMutex);
    std::vector<MidiEndpoint> out;
    for (auto& e : _lists.sources) out.push_back(e.endpoint);
    return out;
}

MidiEndpoint AlsaMidiBackend::virtualDestination() const { return _virtual; }

// The member pointer chooses between destinations and sources. The match is copied out, so the
// caller can use it after the lock is gone, even if the lists are replaced meanwhile.
bool AlsaMidiBackend::find(const std::vector<AlsaEndpoint> AlsaEndpointLists::*list, std::uint32_t id,
                           AlsaEndpoint& out) const {
    std::lock_guard lock(_listMutex);
    for (auto& e : _lists.*list)
        if (e.endpoint.uniqueId == id) {
            out = e;
            return true;
        }
    return false;
}

bool AlsaMidiBackend::findDestination(std::uint32_t id, AlsaEndpoint& out) const {
    return find(&AlsaEndpointLists::destinations, id, out);
}

bool AlsaMidiBackend::findSource(std::uint32_t id, AlsaEndpoint& out) const {
    return find(&AlsaEndpointLists::sources, id, out);
}

// False means the destination is unknown. Events that could not be queued are reported in the log,
// and the result is still true.
bool AlsaMidiBackend::send(std::uint32_t destinationId, const MidiPacketList& packets) {
    AlsaEndpoint dest;
    if (!findDestination(destinationId, dest)) return false;
    std::lock_guard lock(_outMutex);
    calibrate();
    // One reading serves the whole list, so all packets are judged due or future against the same
    // moment.
    const std::uint64_t now = hostNow();
    bool dropped = false;
    for (const MidiPacket& packet : packets.packets()) {
        const AlsaSchedule when = alsaScheduleFor(packet.timeStamp, now, _hostAtQueueZero);
        // The events of SysEx messages point into these until they are output.
        const auto messages = splitMidiMessages(packet.data.data(), packet.data.size());
        for (const auto& message : messages) {
            snd_seq_event_t ev;
            // A message that does not encode is skipped and the rest of the packet still goes out.
            if (!_encoder.encode(message, ev)) continue;
            snd_seq_ev_set_source(&ev, _outPort);
            snd_seq_ev_set_dest(&ev, dest.client, dest.port);
            if (when.direct)
                snd_seq_ev_set_direct(&ev);
            else
                snd_seq_ev_schedule_real(&ev, _queue, 0, &when.time);
            int err = snd_seq_event_output(_out, &ev);
            if (err == -EAGAIN) {  // our buffer is full: hand it to the kernel, then try once more
                snd_seq_drain_output(_out);
                err = snd_seq_event_output(_out, &ev);
            }
            if (err < 0) dropped = true;
        }
    }
    // The events reach the kernel only with this drain. When the pool is full, -EAGAIN leaves the
    // remainder in our buffer for a later drain, so it does not count as dropped.
    int err = snd_seq_drain_output(_out);
    if (err < 0 && err != -EAGAIN) dropped = true;
    if (dropped) logLine("the output pool is full; events were dropped");
    return true;
}

// A destination id of 0 stands for all destinations; an unknown id removes nothing.
void AlsaMidiBackend::flush(std::uint32_t destinationId) {
    AlsaEndpoint dest;
    const bool one = destinationId != 0;
    if (one && !findDestination(destinationId, dest)) return;
    std::lock_guard lock(_outMutex);
    // Whatever still sits in our own buffer goes to the kernel first unless
    // everything is dropped, so that other destinations keep their events.
    if (one)
        snd_seq_drain_output(_out);
    else
        snd_seq_drop_output_buffer(_out);
    snd_seq_remove_events_t* rm;
    snd_seq_remove_events_alloca(&rm);
    unsigned condition = SND_SEQ_REMOVE_OUTPUT;
    snd_seq_remove_events_set_queue(rm, _queue);
    // The address limits the removal only together with the REMOVE_DEST bit, so both are set here.
    // Without them the pending output for all destinations goes.
    if (one) {
        snd_seq_addr_t addr{static_cast<unsigned char>(dest.client), static_cast<unsigned char>(dest.port)};
        snd_seq_remove_events_set_dest(rm, &addr);
        condition |= SND_SEQ_REMOVE_DEST;
    }
    snd_seq_remove_events_set_condition(rm, condition);
    snd_seq_remove_events(_out, rm);
}

bool AlsaMidiBackend::connectSource(std::uint32_t sourceId, Receiver receiver) {
    if (!receiver) return false;
    // Other clients send to the virtual destination's own port, so it needs a receiver but no
    // subscription.
    if (sourceId != _virtual.uniqueId) {
        AlsaEndpoint src;
        if (!findSource(sourceId, src)) return false;
        int err = snd_seq_connect_from(_in, _inPort, src.client, src.port);
        // EBUSY means the subscription already exists, for instance when a source is connected a
        // second time; the new receiver then replaces the old one below.
        if (err < 0 && err != -EBUSY) {
            logLine("cannot connect to " + src.endpoint.name + ": " + snd_strerror(err));
            return false;
        }
    }
    std::lock_guard lock(_receiverMutex);
    // The receiver is stored after the subscription succeeded, so a failed connection leaves none
    // behind. Shared ownership lets deliver go on using a receiver that is replaced or removed
    // meanwhile.
    _receivers[sourceId] = std::make_shared<Receiver>(std::move(receiver));
    return true;
}

// The receiver goes first, so events still on their way find none and are dropped. A call already
// begun in deliver can still be running when this returns.
void AlsaMidiBackend::disconnectSource(std::uint32_t sourceId) {
    {
        std::lock_guard lock(_receiverMutex);
        _receivers.erase(sourceId);
    }
    AlsaEndpoint src;
    if (sourceId != _virtual.uniqueId && findSource(sourceId, src))
        snd_seq_disconnect_from(_in, _inPort, src.client, src.port);
}

void AlsaMidiBackend::receiveLoop() {
    const int count = snd_seq_poll_descriptors_count(_in, POLLIN);
    // One place more than ALSA asks for: the last descriptor is the wake-up pipe.
    std::vector<pollfd> fds(std::size_t(count) + 1);
    snd_seq_poll_descriptors(_in, fds.data(), unsigned(count), POLLIN);
    fds[std::size_t(count)] = {_wakePipe[0], POLLIN, 0};
    while (!_stop.load()) {
        // A signal is no reason to end; the thread goes on to a read that returns at once when
        // nothing has come.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (_stop.load()) break;
        // One read can fetch several events into the library's buffer, and poll does not report
        // those. The loop therefore goes on until that buffer is empty.
        for (;;) {
            snd_seq_event_t* ev = nullptr;
            const int r = snd_seq_event_input(_in, &ev);
            // The kernel's input queue overflowed. Reading continues, since later events can still
            // be fetched.
            if (r == -ENOSPC) {
                logLine("input overrun; incoming events were lost");
                continue;
            }
            if (r < 0 || !ev) break;
            // The event lies in the library's input buffer, so it is handled before the next read.
            handleEvent(*ev);
            if (snd_seq_event_input_pending(_in, 0) <= 0) break;
        }
    }
}

void AlsaMidiBackend::handleEvent(const snd_seq_event_t& ev) {
    if (isSetupEvent(snd_seq_event_type_t(ev.type))) {
        const int client = ev.data.addr.client;
        // Changes to our own two clients are ignored, so our own ports cause no refresh.
        if (client == _outClient || client == _inClient) return;
        // The lists are renewed before the notice goes out, so whoever asks for them in response
        // gets the new ones. Both calls run on the receive thread.
        refreshLists();
        notifySetupChanged();
        return;
    }
    if (ev.source.client == SND_SEQ_CLIENT_SYSTEM) return;
    std::uint32_t sourceId = 0;
    // Any client may send to the virtual port, so the port it arrived at names the source. On the
    // input port the sender's client and port are looked up instead.
    if (ev.dest.port == _virtualPort) {
        sourceId = _virtual.uniqueId;
    } else {
        std::lock_guard lock(_listMutex);
        for (auto& e : _lists.sources)
            if (e.client == ev.source.client && e.port == ev.source.port) {
                sourceId = e.endpoint.uniqueId;
                break;
            }
    }
    // The sender is not in the list of sources, so no receiver can be chosen for the event.
    if (!sourceId) return;
    std::vector<std::uint8_t> bytes = _decoder.decode(ev);
    if (!bytes.empty()) deliver(sourceId, bytes);
}

void AlsaMidiBackend::deliver(std::uint32_t sourceId, const std::vector<std::uint8_t>& bytes) {
    std::shared_ptr<Receiver> r;
    {
        std::lock_guard lock(_receiverMutex);
        auto it = _receivers.find(sourceId);
        if (it == _receivers.end()) return;
        // The reference is taken under the lock and the receiver called after it is released, so a
        // receiver may itself connect or disconnect a source without locking the mutex twice.
        r = it->second;
    }
    // The list is sized for its header and exactly one packet with these bytes.
    MidiPacketList list(bytes.size() + MidiPacketList::kHeaderSize + MidiPacketList::kPacketOverhead);
    list.init();
    // The packet is stamped with the host time of its delivery here, not with a time from the
    // event.
    if (list.add(hostNow(), bytes)) (*r)(sourceId, list);
}

}  // namespace vd
