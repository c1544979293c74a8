/*
 * Turns a flat listing of sequencer ports into the destination and source lists in one pass,
 * building each entry's id and display name on the way. It keeps no state between calls, so the
 * numbering of equal names depends only on the order of the ports passed in.
 */
#include "platform/alsa/AlsaPortList.h"

#include <alsa/asoundlib.h>

#include <map>

namespace vd {

namespace {
constexpr const char* kMidiThroughClient = "Midi Through";
// Both bits must be set; a port with only one of them does not count.
constexpr unsigned kDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
}  // namespace

std::string alsaDisplayName(const std::string& clientName, const std::string& portName) {
    if (portName.empty()) return clientName;
    // Client "Synth" with port "Synth MIDI 1" shows as "Synth MIDI 1"; with port "MIDI 1" it shows
    // as "Synth: MIDI 1".
    if (portName.compare(0, clientName.size(), clientName) == 0) return portName;
    return clientName + ": " + portName;
}

AlsaEndpointLists alsaEndpointLists(const std::vector<AlsaPortInfo>& ports, const std::set<int>& ownClients) {
    AlsaEndpointLists lists;
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const AlsaPortInfo& p : ports) {
        if (p.client == SND_SEQ_CLIENT_SYSTEM || ownClients.count(p.client)) continue;
        if (p.capability & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
        const bool dest = (p.capability & kDestinationCaps) == kDestinationCaps && p.clientName != kMidiThroughClient;
        const bool source = (p.capability & kSourceCaps) == kSourceCaps;
        if (!dest && !source) continue;

        // Counted once per port, so one that is both destination and source has the same id in
        // both lists.
        int n = ++seen[{p.clientName, p.portName}];
        std::string idPort = n == 1 ? p.portName : p.portName + " #" + std::to_string(n);
        AlsaEndpoint e{{midiEndpointId(p.clientName, idPort), alsaDisplayName(p.clientName, p.portName)}, p.client,
                       p.port};
        if (n > 1) e.endpoint.name += " #" + std::to_string(n);
        if (dest) lists.destinations.push_back(e);
        if (source) lists.sources.push_back(e);
    }
    return lists;
}

}  // namespace vd
