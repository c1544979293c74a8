/*
 * Moves bytes through a power-of-two buffer addressed by two running counters: masking turns a
 * counter into an index, and their difference is the fill level. The producer copies first and
 * then publishes with a release store of _written, which pairs with the acquire load in readSpace.
 * _read hands freed space back to the producer in the same way.
 */
#include "platform/jack/SpscByteRing.h"

#include <algorithm>
#include <cstring>

namespace vd {

namespace {
std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace

// _mask is computed from _buffer, so _buffer must stay declared before it.
SpscByteRing::SpscByteRing(std::size_t capacity)
    : _buffer(powerOfTwoAtLeast(capacity)), _mask(_buffer.size() - 1) {}

std::size_t SpscByteRing::readSpace() const {
    return _written.load(std::memory_order_acquire) - _read.load(std::memory_order_relaxed);
}

std::size_t SpscByteRing::writeSpace() const {
    return _buffer.size() - (_written.load(std::memory_order_relaxed) - _read.load(std::memory_order_acquire));
}

// Splits the copy at the buffer's end. With 16 bytes, at = 30 and n = 5, the index is 14: 2 bytes
// go to the end and 3 to the start.
void SpscByteRing::copyIn(std::size_t at, const void* src, std::size_t n) {
    const std::size_t i = at & _mask;
    const std::size_t first = std::min(n, _buffer.size() - i);
    std::memcpy(_buffer.data() + i, src, first);
    if (n > first) std::memcpy(_buffer.data(), static_cast<const std::uint8_t*>(src) + first, n - first);
}

void SpscByteRing::copyOut(std::size_t at, void* dst, std::size_t n) const {
    const std::size_t i = at & _mask;
    const std::size_t first = std::min(n, _buffer.size() - i);
    std::memcpy(dst, _buffer.data() + i, first);
    if (n > first) std::memcpy(static_cast<std::uint8_t*>(dst) + first, _buffer.data(), n - first);
}

bool SpscByteRing::write(const void* header, std::size_t headerSize, const void* payload, std::size_t payloadSize) {
    const std::size_t n = headerSize + payloadSize;
    if (n > writeSpace()) return false;
    const std::size_t w = _written.load(std::memory_order_relaxed);
    copyIn(w, header, headerSize);
    if (payloadSize) copyIn(w + headerSize, payload, payloadSize);
    _written.store(w + n, std::memory_order_release);
    return true;
}

bool SpscByteRing::peek(void* out, std::size_t n, std::size_t skip) const {
    if (skip + n > readSpace()) return false;
    copyOut(_read.load(std::memory_order_relaxed) + skip, out, n);
    return true;
}

void SpscByteRing::advance(std::size_t n) {
    // Without this limit _read could pass _written, and the unsigned difference in readSpace would
    // become huge.
    n = std::min(n, readSpace());
    _read.store(_read.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

}  // namespace vd
