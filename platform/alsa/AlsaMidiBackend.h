#pragma once
#include <alsa/asoundlib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MidiBackend.h"
#include "platform/alsa/AlsaEventCodec.h"
#include "platform/alsa/AlsaPortList.h"

namespace vd {

// The MIDI back-end on the ALSA sequencer.
//
// Two sequencer clients named "Verdanto": one sends (its own port, and a
// real-time queue on which time-stamped events wait), one receives (the
// virtual destination "VerdantoInput", a private port to which connected
// sources are subscribed, and the system's announce port). The receiving
// client is read on the back-end's own thread; set-up announcements refresh
// the endpoint lists and are passed on through notifySetupChanged().
class AlsaMidiBackend : public MidiBackend {
public:
    // Kernel limit of a client's output pool; large enough for the densest
    // beat the player schedules ahead.
    static constexpr int kOutputPool = 2000;

    // Null (and *error set) when the sequencer cannot be opened.
    static std::unique_ptr<AlsaMidiBackend> open(std::string* error = nullptr);
    ~AlsaMidiBackend() override;

    std::string backendName() const override { return "alsa"; }
    std::vector<MidiEndpoint> destinations() const override;
    std::vector<MidiEndpoint> sources() const override;
    MidiEndpoint virtualDestination() const override;
    bool send(std::uint32_t destinationId, const MidiPacketList& packets) override;
    void flush(std::uint32_t destinationId) override;
    bool connectSource(std::uint32_t sourceId, Receiver receiver) override;
    void disconnectSource(std::uint32_t sourceId) override;

private:
    AlsaMidiBackend() = default;
    bool setUp(std::string* error);
    void refreshLists();
    void calibrate();
    void receiveLoop();
    void handleEvent(const snd_seq_event_t& ev);
    void deliver(std::uint32_t sourceId, const std::vector<std::uint8_t>& bytes);
    bool find(const std::vector<AlsaEndpoint> AlsaEndpointLists::*list, std::uint32_t id, AlsaEndpoint& out) const;
    bool findDestination(std::uint32_t id, AlsaEndpoint& out) const;
    bool findSource(std::uint32_t id, AlsaEndpoint& out) const;

    snd_seq_t* _out = nullptr;
    snd_seq_t* _in = nullptr;
    int _outClient = -1;
    int _inClient = -1;
    int _outPort = -1;
    int _virtualPort = -1;
    int _inPort = -1;
    int _queue = -1;
    MidiEndpoint _virtual;

    // Guards _out, the encoder and the clock mapping.
    std::mutex _outMutex;
    AlsaEventCodec _encoder;
    std::uint64_t _hostAtQueueZero = 0;
    std::uint64_t _lastCalibration = 0;

    mutable std::mutex _listMutex;
    AlsaEndpointLists _lists;

    std::mutex _receiverMutex;
    std::map<std::uint32_t, std::shared_ptr<Receiver>> _receivers;
    AlsaEventCodec _decoder;  // receive thread only

    std::thread _thread;
    int _wakePipe[2] = {-1, -1};
    std::atomic<bool> _stop{false};
};

}  // namespace vd
