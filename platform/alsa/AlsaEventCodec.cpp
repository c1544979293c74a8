/*
 * Converts between MIDI bytes and ALSA sequencer events with one coder for each direction,
 * handling SysEx by hand, and works out when a stamped event is due. The coders keep state between
 * calls, so each conversion resets its coder first.
 */
#include "platform/alsa/AlsaEventCodec.h"

#include "platform/MidiMessageSplitter.h"

namespace vd {

namespace {
constexpr std::size_t kEncoderBuffer = 16;  // SysEx events are made by hand, never by the encoder
constexpr long kDecodeBuffer = 64;
}  // namespace

AlsaEventCodec::AlsaEventCodec() {
    if (snd_midi_event_new(kEncoderBuffer, &_encoder) < 0) _encoder = nullptr;
    if (snd_midi_event_new(kEncoderBuffer, &_decoder) < 0) _decoder = nullptr;
    // Turns running status off, so that each decoded message carries its own status byte.
    if (_decoder) snd_midi_event_no_status(_decoder, 1);
}

AlsaEventCodec::~AlsaEventCodec() {
    if (_encoder) snd_midi_event_free(_encoder);
    if (_decoder) snd_midi_event_free(_decoder);
}

bool AlsaEventCodec::encode(const std::vector<std::uint8_t>& message, snd_seq_event_t& event) {
    snd_seq_ev_clear(&event);
    if (!valid() || message.empty()) return false;
    if (message.front() == 0xF0) {
        if (message.size() < 2 || message.back() != 0xF7) return false;
        // The event stores just the pointer and length; the cast is needed because the ALSA macro
        // takes a non-const pointer.
        snd_seq_ev_set_sysex(&event, unsigned(message.size()), const_cast<std::uint8_t*>(message.data()));
        return true;
    }
    // A cut-off message, or two joined in one vector, fails here before it reaches the encoder.
    if (message.size() != midiMessageLength(message.front())) return false;
    snd_midi_event_reset_encode(_encoder);
    const long used = snd_midi_event_encode(_encoder, message.data(), long(message.size()), &event);
    return used == long(message.size()) && event.type != SND_SEQ_EVENT_NONE;
}

std::vector<std::uint8_t> AlsaEventCodec::decode(const snd_seq_event_t& event) {
    std::vector<std::uint8_t> out;
    if (!valid()) return out;
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        const auto* p = static_cast<const std::uint8_t*>(event.data.ext.ptr);
        if (p && event.data.ext.len) out.assign(p, p + event.data.ext.len);
        return out;
    }
    std::uint8_t buf[kDecodeBuffer];
    snd_midi_event_reset_decode(_decoder);
    long n = snd_midi_event_decode(_decoder, buf, kDecodeBuffer, &event);
    // A negative result marks an event without a MIDI form and leaves the output empty.
    if (n > 0) out.assign(buf, buf + n);
    return out;
}

AlsaSchedule alsaScheduleFor(std::uint64_t stamp, std::uint64_t hostNow, std::uint64_t hostAtQueueZero) {
    AlsaSchedule s;
    if (stamp == 0 || stamp <= hostNow || stamp <= hostAtQueueZero) return s;
    // With the queue's zero at 3,000,000,000 ns, now at 4,000,000,000 and a stamp of
    // 5,500,000,000, q is 2,500,000,000: 2 s and 500,000,000 ns. The checks above keep this
    // subtraction from wrapping.
    const std::uint64_t q = stamp - hostAtQueueZero;
    s.direct = false;
    s.time.tv_sec = unsigned(q / 1000000000ull);
    s.time.tv_nsec = unsigned(q % 1000000000ull);
    return s;
}

}  // namespace vd
