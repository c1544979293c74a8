#pragma once
#include <map>
#include <mutex>

#include "platform/MidiBackend.h"

namespace vd {

// A back-end for tests: destinations and sources made by hand, every sent
// event recorded with its destination and stamp, incoming packets injected.
class FakeMidiBackend : public MidiBackend {
public:
    struct SentEvent {
        std::uint32_t destination;
        std::uint64_t timeStamp;
        std::vector<std::uint8_t> data;
    };

    FakeMidiBackend();

    std::string backendName() const override { return "fake"; }
    std::vector<MidiEndpoint> destinations() const override;
    std::vector<MidiEndpoint> sources() const override;
    MidiEndpoint virtualDestination() const override;
    bool send(std::uint32_t destinationId, const MidiPacketList& packets) override;
    void flush(std::uint32_t destinationId) override;
    bool connectSource(std::uint32_t sourceId, Receiver receiver) override;
    void disconnectSource(std::uint32_t sourceId) override;

    // Adding or removing an endpoint announces a set-up change.
    std::uint32_t addDestination(const std::string& name);
    std::uint32_t addSource(const std::string& name);
    void removeEndpoint(std::uint32_t id);

    // Hands packets to the receiver of a source, on the calling thread.
    bool inject(std::uint32_t sourceId, const MidiPacketList& packets);

    std::vector<SentEvent> events() const;
    std::vector<SentEvent> eventsTo(std::uint32_t destination) const;
    void clearEvents();
    // The destinations flushed, in order (0 for all).
    std::vector<std::uint32_t> flushes() const;
    // Each flush with the number of events sent before it: a real back-end
    // drops an event still waiting to go out when a flush of its destination
    // (or of all) follows it.
    struct Flush {
        std::uint32_t destination;
        std::size_t eventsBefore;
    };
    std::vector<Flush> flushLog() const;

private:
    mutable std::mutex _mutex;
    std::vector<MidiEndpoint> _destinations;
    std::vector<MidiEndpoint> _sources;
    MidiEndpoint _virtual;
    std::vector<SentEvent> _events;
    std::vector<std::uint32_t> _flushes;
    std::vector<Flush> _flushLog;
    std::map<std::uint32_t, Receiver> _receivers;
};

}  // namespace vd
