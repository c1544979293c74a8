#include <gtest/gtest.h>

#include "platform/MidiMessageSplitter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Messages = std::vector<Bytes>;

Messages split(const Bytes& b) { return vd::splitMidiMessages(b.data(), b.size()); }

TEST(MidiMessageSplitter, PacketsBecomeWholeMessages) {
    const std::vector<std::pair<Bytes, Messages>> cases = {
        {{0x90, 60, 100, 0x80, 60, 0}, {{0x90, 60, 100}, {0x80, 60, 0}}},
        {{0x90, 60, 100, 62, 101}, {{0x90, 60, 100}, {0x90, 62, 101}}},  // running status written out
        {{0xC3, 5, 6}, {{0xC3, 5}, {0xC3, 6}}},
        {{0x90, 60, 0xF8, 100}, {{0xF8}, {0x90, 60, 100}}},  // real-time inside a message
        {{0xF0, 0x41, 0xF8, 0x10, 0xF7}, {{0xF8}, {0xF0, 0x41, 0x10, 0xF7}}},
        {{0xF2, 0x10, 0x20, 0xF3, 5, 0xF1, 0x22, 0xF6, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF},
         {{0xF2, 0x10, 0x20}, {0xF3, 5}, {0xF1, 0x22}, {0xF6}, {0xFA}, {0xFB}, {0xFC}, {0xFE}, {0xFF}}},
        {{0xE1, 0, 0x40, 0xD2, 9, 0xA3, 60, 1}, {{0xE1, 0, 0x40}, {0xD2, 9}, {0xA3, 60, 1}}},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(split(in), out);
}

TEST(MidiMessageSplitter, PartialAndStrayBytesNeverGoOutLookingWhole) {
    const std::vector<std::pair<Bytes, Messages>> cases = {
        {{60, 100}, {}},                                         // data without a status
        {{0x90, 60}, {}},                                        // cut short by the end
        {{0x90, 60, 0xB0, 7, 100}, {{0xB0, 7, 100}}},            // cut short by the next status
        {{0xF0, 0x41, 0x10}, {}},                                // SysEx without its end
        {{0xF0, 0x41, 0x90, 60, 100}, {{0x90, 60, 100}}},        // SysEx broken off
        {{0xF4, 0xF5, 0xF9, 0xFD, 0xF7, 1}, {}},                 // undefined and lone end bytes
        {{0x90, 60, 100, 0xF6, 62, 100}, {{0x90, 60, 100}, {0xF6}}},  // system common ends running status
        {{}, {}},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(split(in), out);
    EXPECT_TRUE(vd::splitMidiMessages(nullptr, 3).empty());
}

}  // namespace
