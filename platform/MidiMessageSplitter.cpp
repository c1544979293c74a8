/*
 * Cuts a run of bytes into complete MIDI messages in one pass, with midiMessageLength() telling
 * how many bytes each status needs. The byte at hand picks the branch: real-time, SysEx start,
 * another status, or a data byte that relies on running status. No state outlives the call, so a
 * message spread over two calls is not joined.
 */
#include "platform/MidiMessageSplitter.h"

namespace vd {

std::size_t midiMessageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    switch (status & 0xF0) {
        case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
        case 0xC0: case 0xD0: return 2;
        default: break;
    }
    switch (status) {
        case 0xF1: case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
        default: return 0;  // F0 (to F7), a lone F7 and the undefined F4, F5, F9, FD
    }
}

std::vector<std::vector<std::uint8_t>> splitMidiMessages(const std::uint8_t* data, std::size_t length) {
    std::vector<std::vector<std::uint8_t>> out;
    if (!data) return out;
    // F9 and FD have length 0 and so are swallowed here.
    auto realTime = [&out](std::uint8_t b) {
        if (midiMessageLength(b)) out.push_back({b});
    };

    // The last channel status, or 0 when none applies. In 90 3C 40 3E 40 the second note has no
    // status of its own and comes out as 90 3E 40.
    std::uint8_t running = 0;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = data[i];
        if (b >= 0xF8) {
            realTime(b);
            ++i;
            continue;
        }
        if (b == 0xF0) {
            std::vector<std::uint8_t> sysex{b};
            std::size_t j = i + 1;
            for (; j < length; ++j) {
                const std::uint8_t d = data[j];
                if (d >= 0xF8) {
                    realTime(d);
                } else if (d & 0x80) {
                    break;
                } else {
                    sysex.push_back(d);
                }
            }
            if (j < length && data[j] == 0xF7) {
                sysex.push_back(0xF7);
                out.push_back(std::move(sysex));
                ++j;
            }
            // When another status cut the SysEx short, i lands on that byte, so it is read next as
            // the start of its own message and is not lost.
            i = j;
            running = 0;
            continue;
        }
        std::vector<std::uint8_t> msg;
        std::size_t need;
        if (b & 0x80) {
            need = midiMessageLength(b);
            running = b < 0xF0 ? b : 0;  // system common messages cancel running status
            ++i;
            if (need == 0) continue;
            msg.push_back(b);
        } else {
            if (!running) {
                ++i;
                continue;
            }
            need = midiMessageLength(running);
            msg.push_back(running);
        }
        while (msg.size() < need && i < length) {
            const std::uint8_t d = data[i];
            if (d >= 0xF8) {
                realTime(d);
                ++i;
                continue;
            }
            if (d & 0x80) break;  // cut short by the next status
            msg.push_back(d);
            ++i;
        }
        if (msg.size() == need) out.push_back(std::move(msg));
    }
    return out;
}

}  // namespace vd
