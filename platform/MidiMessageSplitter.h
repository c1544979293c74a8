#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd {

// Splits the bytes of a packet into whole MIDI messages, as the back-ends
// hand them on one by one: running status is written out, real-time bytes
// that sit inside another message become messages of their own, and a SysEx
// runs from F0 to its F7. Stray data bytes, undefined status bytes and
// messages cut short (an unterminated SysEx too) are dropped, so a partial
// message never goes out looking whole.
std::vector<std::vector<std::uint8_t>> splitMidiMessages(const std::uint8_t* data, std::size_t length);

// The length of a message that starts with this status byte; 0 for F0 (it
// ends at F7) and for a byte that starts no message.
std::size_t midiMessageLength(std::uint8_t status);

}  // namespace vd
