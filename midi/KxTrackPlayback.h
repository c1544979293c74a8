#pragma once
// One instrument track playing for the player: at the start of a run it
// sends the program in force and prepares the messages in force at the start
// bar; per sounding beat it gathers what sounds in the beat and sends it as
// one timed packet list through the track's own MIDI manager to its part; at
// the end it silences its part.
//
// initMIDINotes, initMIDIMessages and makeMIDINotes read the model and run
// under the document's model lock. What they gather is a copy of values
// (KxPlayContainer), so sendMIDINotes and stopMIDINotes run without the lock
// and never touch a container the main thread may meanwhile delete.

#include <compare>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/output/KxPlayContainer.h"
#include "model/KxTrack.h"

class KxMIDIManager;
class KxPlaymarker;

class KxTrackPlayback {
public:
    // What decides, beyond the track, whether it plays a beat.
    struct Conditions {
        // The player records (Rec armed, past the count-in).
        bool isRecording = false;
        // The MIDI input records over what plays.
        bool isOverdubbing = false;
    };
    // A destination and channel that a track played on.
    struct Part {
        std::uint32_t destId = 0;
        int channel = 0;
        bool operator==(const Part&) const = default;
        auto operator<=>(const Part&) const = default;
    };

    // Under the model lock.
    explicit KxTrackPlayback(std::shared_ptr<KxTrack> track);

    const std::shared_ptr<KxTrack>& track() const { return _track; }

    // The start of a run at the marker's bar (model lock held): sends the
    // program in force there, fills the initial message table, sets the
    // sentence's playing tempo from the last tempo mark before the bar and
    // sends the SysEx marks before it. The first sounding beat then sends
    // the messages of the table.
    void initMIDINotes(const KxPlaymarker& marker);
    // Each row of the MIDI status table keeps the last message container of
    // the track that starts before the bar.
    void initMIDIMessages(int bar);
    // Gathers the marker's beat (model lock held): the track's containers
    // that start in it, on a performance's first beat also those carried
    // over from earlier bars and the initial messages, what its phrases
    // render, and the dynamics of every 120-tick step. Tempo marks of the
    // beat set the sentence's playing tempo.
    void makeMIDINotes(const KxPlaymarker& marker, const Conditions& conditions);
    // The same beat gathered by the direct rule: the bar's list copied, every
    // container of the track walked for the dynamics in force and a container
    // made for each filled step. Slower; kept as the reference that
    // makeMIDINotes is checked and measured against.
    void makeMIDINotesByScan(const KxPlaymarker& marker, const Conditions& conditions);
    // Sends the gathered beat from the marker's start time at a tempo (no
    // lock needed) and empties it. A collapsed track sends nothing.
    void sendMIDINotes(const KxPlaymarker& marker, int bpm);
    // Silences the part: drops its pending events, then all sound off and
    // reset controllers.
    void stopMIDINotes();
    // Silences several parts: every destination is flushed first, then each
    // part gets all sound off and reset controllers, so that no flush drops
    // a silencing message sent just before it.
    static void stopParts(std::vector<Part> parts, KxMIDIManager& manager);

    const std::vector<KxPlayContainer>& midiNotes() const { return _midiNotes; }
    // The part of the last start or gathered beat.
    Part part() const { return _part; }
    const std::shared_ptr<KxMIDIManager>& midiManager() const { return _manager; }

private:
    // Takes the part, octave and expanded state (model lock held).
    void readTrackState();
    void gather(const KxPlaymarker& marker, const Conditions& conditions, bool byScan);

    std::shared_ptr<KxTrack> _track;
    std::shared_ptr<KxMIDIManager> _manager;
    std::vector<KxPlayContainer> _midiNotes;
    // Kept from beat to beat so that gathering reuses their storage.
    std::vector<KxPlayContainer> _gathered;
    std::vector<KxTrack::DynamicsStep> _dynamicsSteps;
    struct OrderKey {
        int tick;
        int negativeKind;
        std::uint32_t index;
        auto operator<=>(const OrderKey&) const = default;
    };
    std::vector<OrderKey> _order;
    bool _initMessagesDue = false;
    Part _part;
    int _oct = 0;
    bool _expand = false;
    int _startPosition = 0;
    int _beatTicks = 0;
};
