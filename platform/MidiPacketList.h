#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd {

struct MidiPacket {
    std::uint64_t timeStamp = 0;  // host time; 0 or a time past means now
    std::vector<std::uint8_t> data;
};

// A list of time-stamped MIDI packets filled into a buffer of fixed size.
// Its size counts as a packet list on the wire does: a 4-byte header and, per
// packet, 8 bytes of time stamp, 2 of length and the data. Data added with the
// same time stamp as the last packet joins that packet unless either is a
// SysEx. An add that does not fit changes nothing and returns false, which
// ends the filling of the list.
class MidiPacketList {
public:
    static constexpr std::size_t kHeaderSize = 4;
    static constexpr std::size_t kPacketOverhead = 10;

    explicit MidiPacketList(std::size_t capacity = 1024) : _capacity(capacity) {}

    void init() { _packets.clear(); _size = kHeaderSize; }
    bool add(std::uint64_t timeStamp, const std::uint8_t* data, std::size_t length);
    bool add(std::uint64_t timeStamp, const std::vector<std::uint8_t>& data) {
        return add(timeStamp, data.data(), data.size());
    }

    const std::vector<MidiPacket>& packets() const { return _packets; }
    bool empty() const { return _packets.empty(); }
    std::size_t byteSize() const { return _size; }
    std::size_t capacity() const { return _capacity; }

private:
    std::size_t _capacity;
    std::size_t _size = kHeaderSize;
    std::vector<MidiPacket> _packets;
};

}  // namespace vd
