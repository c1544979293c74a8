/*
 * Appends each note-on and note-off to one list in call order and derives the counts from it on
 * request, so a test can also inspect just the messages added since an earlier size.
 */
#pragma once
// Records what the palette sounds, and which notes are left sounding.
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "theory/KxAuditionOutput.h"

struct FakeAuditionOutput : KxAuditionOutput {
    struct Note {
        std::uint32_t destId;
        int channel;
        int number;
        bool on;
    };
    std::vector<Note> notes;

    void sendVolumeChange(std::uint32_t, int, int) override {}
    void sendExpression(std::uint32_t, int, int) override {}
    void sendNoteOn(std::uint32_t destId, int channel, int number, int, std::uint64_t) override {
        notes.push_back({destId, channel, number, true});
    }
    void sendNoteOff(std::uint32_t destId, int channel, int number, int, std::uint64_t) override {
        notes.push_back({destId, channel, number, false});
    }

    // Notes switched on more often than off, per destination, channel and key.
    int hanging() const {
        std::map<std::tuple<std::uint32_t, int, int>, int> balance;
        for (const Note& n : notes) balance[{n.destId, n.channel, n.number}] += n.on ? 1 : -1;
        int count = 0;
        // Surplus offs count as zero and can't cancel a note elsewhere: on at destination 7, off
        // at 8 gives +1 and -1, so 1 is hanging.
        for (const auto& [key, b] : balance) count += b > 0 ? b : 0;
        return count;
    }
    // Later offs don't lower this total.
    int onCount() const {
        int count = 0;
        for (const Note& n : notes) count += n.on ? 1 : 0;
        return count;
    }
};
