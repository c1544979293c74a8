#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/KxMidiOutput.h"
#include "model/KxPlayContainer.h"
#include "platform/MidiBackend.h"
#include "platform/MidiPacketList.h"

// Posted on the main thread by every manager, with the manager as object,
// after it has re-read its destinations.
inline constexpr const char* kMIDIDidChangeNotification = "MIDIDidChange";

// The program's way out to MIDI. One shared manager carries the immediate
// messages, click-to-hear, metronome and clock; each track owns a private one
// for its playback stream and MIDI through, so that each keeps its own
// expression state.
//
// Destinations are named by their 32-bit unique id; an id that matches none
// of the manager's destinations sends nothing. Every send builds its own
// packet list, so managers may be used from the main, playback and MIDI
// receive threads at once. The destination list is replaced whole on the main
// thread; a send that overlaps a replacement sees the old or the new list.
//
// The back-end's set-up handler belongs to this class: it is hooked to the
// back-end in use when a manager is made or useBackend() installs one. Other
// parts of the program learn of set-up changes from "MIDIDidChange".
class KxMIDIManager : public KxMidiOutput {
    struct Key {
        explicit Key() = default;
    };

public:
    // Largest SysEx body sendSysEx() accepts; a longer one is refused whole.
    static constexpr std::size_t kMaxSysExBody = 255;
    // Bytes of packet-list buffer per kind of send.
    static constexpr std::size_t kImmediateListSize = 64;
    static constexpr std::size_t kSysExListSize = 300;
    static constexpr std::size_t kRawListSize = 32;
    static constexpr std::size_t kTimedListSize = 32;
    // Ticks between two MIDI clocks: 24 to a 960-tick quarter note.
    static constexpr int kClockTicks = 40;
    // The metronome's preferences, read by key (the preferences live above
    // the MIDI engine).
    static constexpr const char* kMetronomeEndPointKey = "MetronomeEndPointKey";
    static constexpr const char* kMetronomeChannelKey = "MetronomeChannelKey";
    static constexpr const char* kMetronomeTopBeatNoteKey = "MetronomeTopBeatNoteKey";
    static constexpr const char* kMetronomeOffBeatNoteKey = "MetronomeOffBeatNoteKey";

    // The shared manager, made on the first call; it lives until the program
    // ends it, once the player and the MIDI input no longer send.
    static KxMIDIManager& sharedInstance();
    static void endShared();
    // A new private manager (a track's).
    static std::shared_ptr<KxMIDIManager> create();

    // Installs the back-end for the whole program (main thread): every
    // manager re-reads its destinations and posts "MIDIDidChange". From then
    // on the model's outputs (KxMidiOutput) are managers on it.
    static void useBackend(std::unique_ptr<vd::MidiBackend> backend);

    // The 128 General MIDI program names and the nine GS drum-set names.
    static const std::vector<std::string>& gmPatch();
    static const std::vector<std::string>& drmPatch();
    // A drum set's program number by pop-up index; 0 outside the table.
    static int drmPatchNoFromIndex(int index);
    // The pop-up index of a drum set's program number; 0 for any other number.
    static int drmPatchIndexFromNo(int programNo);

    // Bytes as they go out: the channel masked to 0-15 into the status, data
    // masked to 0-127, so that a stray value never forms another message.
    static std::uint8_t statusByte(std::uint8_t status, int channel) {
        return std::uint8_t((status & 0xF0) | (channel & 0x0F));
    }
    static std::uint8_t dataByte(int value) { return std::uint8_t(value & 0x7F); }

    explicit KxMIDIManager(Key);
    KxMIDIManager(const KxMIDIManager&) = delete;
    KxMIDIManager& operator=(const KxMIDIManager&) = delete;

    // The back-end's set-up-changed notice (main thread).
    void midiSetupChanged();

    std::vector<vd::MidiEndpoint> destinations() const override;
    std::optional<vd::MidiEndpoint> endpointFromId(std::uint32_t uniqueId) const;

    void initDynamic() override { _curDynamicValue.store(0); }
    int curDynamicValue() const { return _curDynamicValue.load(); }
    // The metronome menu item's action: given the item's state, returns its
    // new state (flipped) and switches the metronome to match.
    bool setMetronomeOnOff(bool itemIsOn);
    bool isMetronomeOn() const { return _isMetronomeOn.load(); }

    // Immediate messages, sent at once (time stamp 0).
    void sendGMsytemOn(std::uint32_t destId, int type);
    void sendAllNoteOff(std::uint32_t destId, int channel) override;
    void resetAllController(std::uint32_t destId, int channel) override;
    void sendProgramChange(std::uint32_t destId, int channel, int program, int bank00, int bank32) override;
    void sendVolumeChange(std::uint32_t destId, int channel, int volume) override;
    void sendExpression(std::uint32_t destId, int channel, int value) override;
    // Click-to-hear of a chord (the palette, the chord strip): the note's
    // velocity scaled by the coefficient a new note gets ("InitialVelocity"),
    // as playback scales it, at the host time given (0: now); the note-off
    // is scaled alike, so it repeats its note-on's velocity.
    void sendNoteOn(std::uint32_t destId, int channel, int noteNumber, int velocity,
                    std::uint64_t hostTime) override;
    void sendNoteOff(std::uint32_t destId, int channel, int noteNumber, int velocity,
                     std::uint64_t hostTime) override;
    // The "InitialVelocity" coefficient, 1 to 100 (60 when unset or below 1).
    static int auditionVelocityCoefficient();
    void sendReverbChange(std::uint32_t destId, int channel, int reverb) override;
    void sendChorusChange(std::uint32_t destId, int channel, int chorus) override;
    void sendPanChange(std::uint32_t destId, int channel, int pan) override;
    void sendPicthBendRenge(std::uint32_t destId, int channel, int renge) override;
    // F0, the body, F7. Null data sends nothing; a body longer than
    // kMaxSysExBody or holding a status byte is refused whole, with a log line.
    void sendSysEx(std::uint32_t destId, const std::vector<std::uint8_t>* data) override;
    // MIDI through: the bytes as they stand, as one event; a message that
    // does not fit a raw list (more than 18 bytes) is not sent.
    void midiMessegeSend(const std::uint8_t* bytes, std::size_t size, std::uint32_t destId) override;
    // Drops what was handed over for that destination and not yet sent; an
    // id that matches no destination drops the pending events of all.
    void sendMIDIFlushOutput(std::uint32_t destId) override;

    // ---- Timed messages, stamped in host time (HostClock) ----

    // The host-time span of a tick count at a beat length and tempo: ticks x
    // frequency / (beat ticks x bpm / 60), truncated toward zero; a negative
    // count gives the two's-complement span. A beat length or tempo below 1
    // never divides: the span is then 0.
    static std::uint64_t convertTimeStampfromDuration(int ticks, int beatDuration, int bpm);
    // The host time of a tick offset from a start; an offset before a start
    // near 0 gives 0 (now) rather than wrapping.
    static std::uint64_t timeStampAt(std::uint64_t start, int ticks, int beatDuration, int bpm);
    // The packet list of the containers' events, each stamped start + its
    // tick offset from startPosition; sized to hold every event, so nothing
    // is dropped. Updates this manager's expression state.
    vd::MidiPacketList makeNotesPacket(int channel, const std::vector<KxPlayContainer>& notes, int startPosition,
                                       std::uint64_t startTimeStamp, int beatDuration, int bpm, int oct);
    // One packet list of the containers' events to a destination; nothing
    // (and no change of expression state) for an unknown destination.
    void sendNotes(std::uint32_t destId, int channel, const std::vector<KxPlayContainer>& notes, int startPosition,
                   std::uint64_t startTimeStamp, int beatDuration, int bpm, int oct) override;
    // One click when the metronome is on: the top note (velocity 80) on the
    // first beat of a bar (|beat| mod numerator = 0), else the off-beat note
    // (60), 120 ticks long, to the preferences' destination and channel.
    void sendMetronome(int beat, int numerator, std::uint64_t startTimeStamp, int beatDuration, int bpm);
    // The beat's MIDI clocks, beat ticks / 40 of them 40 ticks apart, to every
    // destination.
    void sendClock(std::uint64_t startTimeStamp, int beatDuration, int bpm);
    // Continue at a host time, Stop now, song position now (in sixteenths),
    // to every destination.
    void sendContinue(std::uint64_t timeStamp);
    void sendStop();
    void setSongPointer(int sixteenths);

private:
    static void setupChangedForAll();
    static void hookBackend(vd::MidiBackend& backend);

    std::shared_ptr<const std::vector<vd::MidiEndpoint>> destinationList() const;
    bool knowsDestination(std::uint32_t destId) const;
    bool sendList(std::uint32_t destId, const vd::MidiPacketList& list);
    // One message in its own small list to every destination.
    void sendToAll(std::uint64_t timeStamp, const std::uint8_t* bytes, std::size_t size);
    void sendController(std::uint32_t destId, int channel, int controller, int value);

    mutable std::mutex _listMutex;
    std::shared_ptr<const std::vector<vd::MidiEndpoint>> _destinations;
    std::atomic<int> _curDynamicValue{0};
    std::atomic<bool> _isMetronomeOn{false};
};
