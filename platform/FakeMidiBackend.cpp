/*
 * Stands in for MIDI hardware by keeping endpoints, receivers and a record of traffic in memory.
 * Sending appends to the event record, flushing notes how far that record had grown, and injecting
 * looks up the receiver connected to a source and calls it. One mutex guards the changing state,
 * and queries return copies. Receivers and set-up notices are called with the mutex released, so
 * they may call back into the back-end.
 */
#include "platform/FakeMidiBackend.h"

#include <algorithm>

namespace vd {

FakeMidiBackend::FakeMidiBackend() : _virtual{midiEndpointId("Verdanto", kVirtualDestinationName), kVirtualDestinationName} {}

std::vector<MidiEndpoint> FakeMidiBackend::destinations() const {
    std::lock_guard lock(_mutex);
    return _destinations;
}

std::vector<MidiEndpoint> FakeMidiBackend::sources() const {
    std::lock_guard lock(_mutex);
    return _sources;
}

// Needs no lock, because _virtual is set in the constructor and not changed afterwards.
MidiEndpoint FakeMidiBackend::virtualDestination() const { return _virtual; }

bool FakeMidiBackend::send(std::uint32_t destinationId, const MidiPacketList& packets) {
    std::lock_guard lock(_mutex);
    bool known = std::any_of(_destinations.begin(), _destinations.end(),
                             [destinationId](const MidiEndpoint& e) { return e.uniqueId == destinationId; });
    // An unknown destination records nothing, so a send after removeEndpoint() fails while earlier
    // events stay.
    if (!known) return false;
    for (auto& p : packets.packets()) _events.push_back({destinationId, p.timeStamp, p.data});
    return true;
}

void FakeMidiBackend::flush(std::uint32_t destinationId) {
    std::lock_guard lock(_mutex);
    _flushes.push_back(destinationId);
    // The event count is a position in _events: after three sends it is 3, so indices 0 to 2
    // precede the flush and index 3 onwards follows it.
    _flushLog.push_back({destinationId, _events.size()});
}

bool FakeMidiBackend::connectSource(std::uint32_t sourceId, Receiver receiver) {
    std::lock_guard lock(_mutex);
    // The virtual destination counts as a source here, although sources() does not list it.
    bool known = sourceId == _virtual.uniqueId ||
                 std::any_of(_sources.begin(), _sources.end(), [sourceId](const MidiEndpoint& e) { return e.uniqueId == sourceId; });
    if (!known) return false;
    // Connecting the same source again replaces its earlier receiver.
    _receivers[sourceId] = std::move(receiver);
    return true;
}

void FakeMidiBackend::disconnectSource(std::uint32_t sourceId) {
    std::lock_guard lock(_mutex);
    _receivers.erase(sourceId);
}

std::uint32_t FakeMidiBackend::addDestination(const std::string& name) {
    std::uint32_t id = midiEndpointId("fake", name);
    {
        std::lock_guard lock(_mutex);
        _destinations.push_back({id, name});
    }
    notifySetupChanged();
    return id;
}

std::uint32_t FakeMidiBackend::addSource(const std::string& name) {
    std::uint32_t id = midiEndpointId("fake-in", name);
    {
        std::lock_guard lock(_mutex);
        _sources.push_back({id, name});
    }
    notifySetupChanged();
    return id;
}

void FakeMidiBackend::removeEndpoint(std::uint32_t id) {
    {
        std::lock_guard lock(_mutex);
        std::erase_if(_destinations, [id](const MidiEndpoint& e) { return e.uniqueId == id; });
        std::erase_if(_sources, [id](const MidiEndpoint& e) { return e.uniqueId == id; });
        // Dropping the receiver too makes a later inject() for this id return false.
        _receivers.erase(id);
    }
    notifySetupChanged();
}

bool FakeMidiBackend::inject(std::uint32_t sourceId, const MidiPacketList& packets) {
    Receiver r;
    {
        std::lock_guard lock(_mutex);
        auto it = _receivers.find(sourceId);
        if (it == _receivers.end()) return false;
        // The copy keeps the receiver callable even if another thread disconnects the source
        // before the call below.
        r = it->second;
    }
    r(sourceId, packets);
    return true;
}

std::vector<FakeMidiBackend::SentEvent> FakeMidiBackend::events() const {
    std::lock_guard lock(_mutex);
    return _events;
}

std::vector<FakeMidiBackend::SentEvent> FakeMidiBackend::eventsTo(std::uint32_t destination) const {
    std::lock_guard lock(_mutex);
    std::vector<SentEvent> out;
    for (auto& e : _events)
        if (e.destination == destination) out.push_back(e);
    return out;
}

void FakeMidiBackend::clearEvents() {
    std::lock_guard lock(_mutex);
    // Cleared together with the flush log, whose counts refer to positions in this list.
    _events.clear();
    _flushes.clear();
    _flushLog.clear();
}

std::vector<FakeMidiBackend::Flush> FakeMidiBackend::flushLog() const {
    std::lock_guard lock(_mutex);
    return _flushLog;
}

std::vector<std::uint32_t> FakeMidiBackend::flushes() const {
    std::lock_guard lock(_mutex);
    return _flushes;
}

}  // namespace vd
