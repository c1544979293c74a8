#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/MidiBackend.h"

namespace vd {

// One sequencer port as the system lists it.
struct AlsaPortInfo {
    int client = 0;
    int port = 0;
    std::string clientName;
    std::string portName;
    unsigned capability = 0;  // SND_SEQ_PORT_CAP_*
};

// An endpoint with its sequencer address.
struct AlsaEndpoint {
    MidiEndpoint endpoint;
    int client = 0;
    int port = 0;
};

struct AlsaEndpointLists {
    std::vector<AlsaEndpoint> destinations;
    std::vector<AlsaEndpoint> sources;
};

// The destinations (writable by subscription) and sources (readable by
// subscription) among the ports, in the given order. Left out: the system
// client, the program's own clients, ports that do not allow routing, and
// the kernel's plain "Midi Through" client from the destinations (so that it
// never becomes the default destination of a new set-up). Ids come from the
// client and port names; a second port with the same names (two identical
// devices) gets "#2" added to its port name for its id, and so on.
AlsaEndpointLists alsaEndpointLists(const std::vector<AlsaPortInfo>& ports, const std::set<int>& ownClients);

// The display name of a port.
std::string alsaDisplayName(const std::string& clientName, const std::string& portName);

}  // namespace vd
