#pragma once
#include <jack/jack.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiBackend.h"
#include "platform/jack/SpscByteRing.h"

namespace vd {

// The MIDI back-end as a native JACK client.
//
// JACK MIDI input ports of other clients are the destinations, their MIDI
// output ports the sources; our own input port "VerdantoInput" is the
// virtual destination. Sending connects one output port of ours to each
// destination used. Events travel to the process callback through a
// lock-free queue (any sending thread takes a mutex among the senders; the
// callback never waits) and are written at the frame offset of their stamp;
// events for a later cycle wait there. Incoming events go the other way to
// the back-end's own receive thread. Port registrations of other clients are
// the set-up-changed notice.
class JackMidiBackend : public MidiBackend {
public:
    // Ports of ours per direction; input slot 0 is "VerdantoInput".
    static constexpr int kMaxPorts = 64;
    static constexpr std::size_t kMaxEventBytes = 64 * 1024;

    // Connects to the running server (JACK_DEFAULT_SERVER names it); never
    // starts one. Null (and *error set) when no server answers. quiet keeps
    // libjack from printing its own complaints while probing.
    static std::unique_ptr<JackMidiBackend> open(std::string* error = nullptr, bool quiet = false);
    ~JackMidiBackend() override;

    std::string backendName() const override { return "jack"; }
    std::vector<MidiEndpoint> destinations() const override;
    std::vector<MidiEndpoint> sources() const override;
    MidiEndpoint virtualDestination() const override;
    bool send(std::uint32_t destinationId, const MidiPacketList& packets) override;
    void flush(std::uint32_t destinationId) override;
    bool connectSource(std::uint32_t sourceId, Receiver receiver) override;
    void disconnectSource(std::uint32_t sourceId) override;

    // The client's name as the server gave it.
    std::string clientName() const { return _clientName; }

private:
    struct Port {
        MidiEndpoint endpoint;
        std::string fullName;
    };
    struct Pending {
        std::uint64_t usec;  // JACK time; 0: now
        std::uint32_t offset;
        std::uint32_t length;
        std::int32_t slot;
    };

    JackMidiBackend();
    bool setUp(std::string* error);
    void refreshListsIfNeeded() const;
    bool findPort(const std::vector<Port>& list, std::uint32_t id, Port& out) const;
    // Our ports of one direction. Slots are made on non-real-time threads
    // (under _portMutex) and then published to the callback.
    struct PortSet {
        std::map<std::uint32_t, int> slots;
        std::array<std::atomic<jack_port_t*>, kMaxPorts> ports{};
        std::array<std::atomic<std::uint32_t>, kMaxPorts> ids{};
        std::atomic<int> count{0};
    };
    // The slot of our port for an endpoint, registered and connected first
    // when needed; -1 when there is none.
    int portSlot(PortSet& set, bool output, std::uint32_t id, const std::string& endpoint);
    static std::int64_t jackMinusHostMicros();

    static int processCallback(jack_nframes_t nframes, void* arg);
    static void registrationCallback(jack_port_id_t port, int registered, void* arg);
    static void shutdownCallback(void* arg);
    int process(jack_nframes_t nframes);
    void takeQueued();
    bool makeRoom(std::uint32_t length);
    void dropPending(std::int32_t slot);
    void writeDue(jack_nframes_t nframes, void** buffers, int outputs);
    void readInputs(jack_nframes_t nframes);
    void receiveLoop();

    jack_client_t* _client = nullptr;
    std::string _clientName;
    MidiEndpoint _virtual;
    std::atomic<bool> _alive{false};

    // Endpoint lists, rebuilt on demand after a registration.
    mutable std::mutex _listMutex;
    mutable std::vector<Port> _destinations;
    mutable std::vector<Port> _sources;
    mutable std::atomic<bool> _listsDirty{true};

    std::mutex _portMutex;
    PortSet _outputs;
    PortSet _inputs;

    // To the callback.
    std::mutex _senderMutex;
    SpscByteRing _toProcess;
    // Callback only: events waiting for their cycle, in time order, their
    // bytes in an arena compacted when it runs out.
    std::vector<Pending> _pending;
    std::size_t _pendingCount = 0;
    std::vector<std::uint8_t> _arena;
    std::vector<std::uint8_t> _scratch;
    std::size_t _arenaUsed = 0;
    std::size_t _liveBytes = 0;

    // From the callback.
    SpscByteRing _fromProcess;
    sem_t _inputReady;
    std::atomic<std::uint32_t> _inputLost{0};
    std::mutex _receiverMutex;
    std::map<std::uint32_t, std::shared_ptr<Receiver>> _receivers;
    std::thread _receiveThread;
    std::atomic<bool> _stop{false};
};

}  // namespace vd
