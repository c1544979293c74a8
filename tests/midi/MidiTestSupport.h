#pragma once
// A fake MIDI back-end installed for the test, simulated host time, and the
// sent packets split back into single messages with their stamps.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/output/KxMIDIManager.h"
#include "platform/FakeMidiBackend.h"
#include "platform/HostClock.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

namespace miditest {

using Bytes = std::vector<std::uint8_t>;

struct Message {
    std::uint32_t destination = 0;
    std::uint64_t stamp = 0;
    Bytes bytes;
};

// The length of the message a status byte begins (0 for a SysEx, which runs
// to its F7).
inline std::size_t messageLength(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
        case 0xC0: case 0xD0: return 2;
        default: break;
    }
    switch (status) {
        case 0xF0: return 0;
        case 0xF2: return 3;
        case 0xF1: case 0xF3: return 2;
        default: return 1;
    }
}

// Every message sent, in sending order; joined packets are split again.
inline std::vector<Message> split(const std::vector<vd::FakeMidiBackend::SentEvent>& events) {
    std::vector<Message> out;
    for (const auto& e : events) {
        std::size_t i = 0;
        while (i < e.data.size()) {
            std::size_t n = messageLength(e.data[i]);
            if (n == 0) {
                n = 1;
                while (i + n < e.data.size() && e.data[i + n - 1] != 0xF7) ++n;
            }
            n = std::min(n, e.data.size() - i);
            out.push_back({e.destination, e.timeStamp, Bytes(e.data.begin() + long(i), e.data.begin() + long(i + n))});
            i += n;
        }
    }
    return out;
}

inline std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// Installs a fake back-end with two destinations and a manual clock.
class MidiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<vd::FakeMidiBackend>();
        fake_ = fake.get();
        dest_ = fake_->addDestination("Synth A");
        other_ = fake_->addDestination("Synth B");
        KxMIDIManager::useBackend(std::move(fake));
        vd::MainThread::defaultQueue().drain();
        fake_->clearEvents();
        vd::HostClock::setCurrent(&clock_);
        KxMIDIManager::sharedInstance().setMetronomeOnOff(true);  // off
    }
    void TearDown() override {
        vd::HostClock::setCurrent(nullptr);
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
    }

    std::vector<Message> sent() const { return split(fake_->events()); }
    std::vector<Message> sentTo(std::uint32_t id) const { return split(fake_->eventsTo(id)); }
    // The host time of ticks at a beat length and tempo.
    static std::uint64_t span(int ticks, int beat = 960, int bpm = 120) {
        return KxMIDIManager::convertTimeStampfromDuration(ticks, beat, bpm);
    }

    vd::FakeMidiBackend* fake_ = nullptr;
    std::uint32_t dest_ = 0;
    std::uint32_t other_ = 0;
    vd::ManualHostClock clock_;
};

}  // namespace miditest
