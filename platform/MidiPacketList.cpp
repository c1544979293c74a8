/*
 * Appends MIDI data to a packet list and keeps its byte count within the capacity, either by
 * growing the last packet or by opening a new one.
 */
#include "platform/MidiPacketList.h"

namespace vd {

bool MidiPacketList::add(std::uint64_t timeStamp, const std::uint8_t* data, std::size_t length) {
    if (length == 0 || length > 0xFFFF) return false;
    bool sysex = data[0] == 0xF0;
    if (!_packets.empty()) {
        MidiPacket& last = _packets.back();
        bool lastSysex = !last.data.empty() && last.data[0] == 0xF0;
        if (last.timeStamp == timeStamp && !sysex && !lastSysex && last.data.size() + length <= 0xFFFF) {
            // Joining costs no overhead: from a count of 17, 3 more bytes give 20 here but 30 as a
            // new packet.
            if (_size + length > _capacity) return false;
            last.data.insert(last.data.end(), data, data + length);
            _size += length;
            return true;
        }
    }
    if (_size + kPacketOverhead + length > _capacity) return false;
    _packets.push_back(MidiPacket{timeStamp, std::vector<std::uint8_t>(data, data + length)});
    _size += kPacketOverhead + length;
    return true;
}

}  // namespace vd
