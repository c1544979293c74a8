#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MidiPacketList.h"

namespace vd {

// A MIDI destination or source: a display name and a stable, non-zero 32-bit
// id (the same device keeps its id across restarts).
struct MidiEndpoint {
    std::uint32_t uniqueId = 0;
    std::string name;
    bool operator==(const MidiEndpoint&) const = default;
};

// The name of the program's own virtual destination, which other programs
// send to and which can be chosen as the input source.
inline constexpr const char* kVirtualDestinationName = "VerdantoInput";

// The id of an endpoint from its client and port names: FNV-1a over
// "client:port", never 0.
std::uint32_t midiEndpointId(const std::string& client, const std::string& port);

// The MIDI service behind the program: ALSA, JACK, a null one when neither
// is there, and a fake one in tests.
//
// send() takes host-time stamps (HostClock); 0 or a time past means now.
// Channels and data bytes are the caller's to mask. Receivers run on the
// back-end's own thread and must not block on the main thread. The set-up
// handler runs on the main thread.
class MidiBackend {
public:
    using Receiver = std::function<void(std::uint32_t sourceId, const MidiPacketList& packets)>;

    virtual ~MidiBackend() = default;
    virtual std::string backendName() const = 0;

    // The real destinations and sources online or in use; the program's own
    // ports are not listed.
    virtual std::vector<MidiEndpoint> destinations() const = 0;
    virtual std::vector<MidiEndpoint> sources() const = 0;
    // The virtual destination "VerdantoInput" (id 0 when the back-end has none).
    virtual MidiEndpoint virtualDestination() const = 0;

    // Sends the list to a destination; false when the id matches no endpoint.
    virtual bool send(std::uint32_t destinationId, const MidiPacketList& packets) = 0;
    // Drops what is scheduled and not yet sent: one destination, or every one for 0.
    virtual void flush(std::uint32_t destinationId) = 0;

    // Starts receiving from a source (the virtual destination's id included);
    // replaces an earlier receiver of the same source. False when unknown.
    virtual bool connectSource(std::uint32_t sourceId, Receiver receiver) = 0;
    virtual void disconnectSource(std::uint32_t sourceId) = 0;

    void setSetupChangedHandler(std::function<void()> handler);

protected:
    // Called by the back-end from any thread; the handler runs on the main thread.
    void notifySetupChanged();

private:
    std::shared_ptr<std::function<void()>> _setupChanged;
    mutable std::mutex _handlerMutex;
};

// The back-end in use. Until one is installed it is a null back-end without
// endpoints.
class MidiSystem {
public:
    static MidiBackend& backend();
    static void setBackend(std::unique_ptr<MidiBackend> backend);
};

class NullMidiBackend : public MidiBackend {
public:
    std::string backendName() const override { return "none"; }
    std::vector<MidiEndpoint> destinations() const override { return {}; }
    std::vector<MidiEndpoint> sources() const override { return {}; }
    MidiEndpoint virtualDestination() const override { return {}; }
    bool send(std::uint32_t, const MidiPacketList&) override { return false; }
    void flush(std::uint32_t) override {}
    bool connectSource(std::uint32_t, Receiver) override { return false; }
    void disconnectSource(std::uint32_t) override {}
};

}  // namespace vd
