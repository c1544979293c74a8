#pragma once
#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

namespace vd {

// Turns whole MIDI messages (see splitMidiMessages) into ALSA sequencer
// events and events back into bytes. Needs no sequencer device.
class AlsaEventCodec {
public:
    AlsaEventCodec();
    ~AlsaEventCodec();
    AlsaEventCodec(const AlsaEventCodec&) = delete;
    AlsaEventCodec& operator=(const AlsaEventCodec&) = delete;

    bool valid() const { return _encoder && _decoder; }

    // One event for one whole message; false for anything else. A SysEx
    // event points into the message, which must outlive the event.
    bool encode(const std::vector<std::uint8_t>& message, snd_seq_event_t& event);
    // The MIDI bytes of an event; empty for an event that is no MIDI message
    // (announcements, subscriptions).
    std::vector<std::uint8_t> decode(const snd_seq_event_t& event);

private:
    snd_midi_event_t* _encoder = nullptr;
    snd_midi_event_t* _decoder = nullptr;
};

// Where a time-stamped event goes on the real-time queue: at once (a stamp of
// 0 or one not in the future), else at an absolute queue time.
struct AlsaSchedule {
    bool direct = true;
    snd_seq_real_time_t time{0, 0};
};

// hostAtQueueZero: the host time (ns) at which the queue's real time was 0.
AlsaSchedule alsaScheduleFor(std::uint64_t stamp, std::uint64_t hostNow, std::uint64_t hostAtQueueZero);

}  // namespace vd
