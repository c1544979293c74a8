#pragma once
// The MIDI output as the song model sends through it: each track's own
// stream (its playback, SysEx and MIDI through) and the shared output that
// carries the set-up's immediate messages and click-to-hear. The MIDI engine
// implements it and installs a provider at start-up; without one (a model
// used on its own, as in its tests) every output is silent and lists no
// destination.
//
// Channels and data bytes arrive as the caller computed them; the output
// masks them at the send. A host time of 0 means now. Outputs may be used
// from the main, playback and MIDI receive threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/KxPlayContainer.h"
#include "platform/MidiBackend.h"
#include "theory/KxAuditionOutput.h"

class KxMidiOutput : public KxAuditionOutput {
public:
    // The destinations the output can reach.
    virtual std::vector<vd::MidiEndpoint> destinations() const = 0;

    // Immediate messages.
    virtual void resetAllController(std::uint32_t destId, int channel) = 0;
    virtual void sendProgramChange(std::uint32_t destId, int channel, int program, int bank00, int bank32) = 0;
    virtual void sendReverbChange(std::uint32_t destId, int channel, int reverb) = 0;
    virtual void sendChorusChange(std::uint32_t destId, int channel, int chorus) = 0;
    virtual void sendPanChange(std::uint32_t destId, int channel, int pan) = 0;
    virtual void sendPicthBendRenge(std::uint32_t destId, int channel, int renge) = 0;
    virtual void sendAllNoteOff(std::uint32_t destId, int channel) = 0;
    // F0, the body, F7, or nothing when the body is refused.
    virtual void sendSysEx(std::uint32_t destId, const std::vector<std::uint8_t>* data) = 0;
    // MIDI through: the bytes as they stand, as one event.
    virtual void midiMessegeSend(const std::uint8_t* bytes, std::size_t size, std::uint32_t destId) = 0;
    // Drops what was handed over for that destination and not yet sent.
    virtual void sendMIDIFlushOutput(std::uint32_t destId) = 0;

    // Timed note lists. The output keeps a track's expression state between
    // two beats; initDynamic starts it afresh.
    virtual void initDynamic() = 0;
    virtual void sendNotes(std::uint32_t destId, int channel, const std::vector<KxPlayContainer>& notes,
                           int startPosition, std::uint64_t startTimeStamp, int beatDuration, int bpm, int oct) = 0;

    // Where outputs come from.
    class Provider {
    public:
        virtual ~Provider() = default;
        virtual KxMidiOutput& sharedOutput() = 0;
        virtual std::shared_ptr<KxMidiOutput> makeTrackOutput() = 0;
    };
    // Installs the provider (not owned; it must outlive every use); null
    // makes every later output silent.
    static void setProvider(Provider* provider);
    // The shared output, and a new output of a track's own.
    static KxMidiOutput& shared();
    static std::shared_ptr<KxMidiOutput> makeTrackOutput();
};
