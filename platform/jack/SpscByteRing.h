#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd {

// A lock-free byte queue for one producer thread and one consumer thread,
// used to hand MIDI events to and from JACK's real-time process callback.
// Neither side ever blocks or allocates; a record (header and payload) is
// written whole or not at all and becomes visible to the reader at once.
class SpscByteRing {
public:
    // The capacity is rounded up to a power of two.
    explicit SpscByteRing(std::size_t capacity);

    std::size_t capacity() const { return _buffer.size(); }
    std::size_t readSpace() const;
    std::size_t writeSpace() const;

    // Producer: both pieces or nothing.
    bool write(const void* header, std::size_t headerSize, const void* payload = nullptr, std::size_t payloadSize = 0);
    // Consumer: copy without taking, then take.
    bool peek(void* out, std::size_t n, std::size_t skip = 0) const;
    void advance(std::size_t n);

private:
    void copyIn(std::size_t at, const void* src, std::size_t n);
    void copyOut(std::size_t at, void* dst, std::size_t n) const;

    std::vector<std::uint8_t> _buffer;
    std::size_t _mask;
    alignas(64) std::atomic<std::size_t> _written{0};
    alignas(64) std::atomic<std::size_t> _read{0};
};

}  // namespace vd
