/*
 * Turns a finished recording into containers on one track. The notes pass clears the recorded
 * beats unless overdubbing, hands the pitch counts to the staff, then converts each taken note to
 * ticks and adds a container for each sounding piece of its linked chain. It ends by running the
 * messages pass, which adds containers only in the expert views. Both passes convert the
 * recording's own entries in place and need its beat list, whose last entry only closes the
 * recorded span.
 */
#include "midi/KxRealTimeRecording.h"

#include <cmath>

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/KxTrackViewProtocol.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"

namespace {

// Decides three things: whether messages are recorded at all, how notes are converted to ticks,
// and whether they get accent 2.
bool isExpertView(const KxTrack& track) { return track.viewType() == 2 || track.viewType() == 3; }

bool takesRecording(const KxTrack& track) {
    return !track.isNoteDisp() && track.isWriteEnabled() && track.isExpand();
}

// A track without a sentence counts in quarter notes: 960 ticks, four sixteenths of 240.
int beatTicks(const KxTrack& track) {
    const KxSentenceProtocol* sentence = track.sentence();
    return sentence ? sentence->beatDuration() : 960;
}

// Takes out what the recorded beats held, marks first so no slur, tie or
// triplet is left half there.
void clearRecordedBeats(KxTrack& track, const std::vector<KxRecBeatInfo>& beats) {
    // Stops one short of the end, so contents on the closing beat stay; a single beat clears
    // nothing.
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
        // A copy of the list, so removing contents from the track does not disturb the loop over
        // it.
        const auto contents = track.contents();
        for (const auto& c : contents) {
            if (!c || c->bar() != beats[i].bar() || c->beat() != beats[i].beat()) continue;
            if (c->containerClass() == KxContainerClass::Note) {
                auto* note = static_cast<KxNoteContainer*>(c.get());
                if (KxTrackViewProtocol* view = track.noteView()) {
                    if (note->slur()) view->resetSlur(note);
                    if (note->tie()) view->resetTie(note);
                    if (note->triplet()) view->resetTriplet(note);
                }
            }
            track.removeContents(c);
        }
    }
}

}  // namespace

// chno counts from 0 and the track's channel from 1, so chno 0 matches channel 1; 99 takes every
// channel.
bool KxRealTimeRecording::takes(const KxTrack& track, int chno) {
    if (!track.isRecordingEnabled()) return false;
    const int rc = track.channelForRecording();
    return rc == 99 || rc == chno + 1;
}

void KxRealTimeRecording::realTimeRecordingNotes(KxTrack& track, KxRecording& recording, bool overdubbing) {
    if (!takesRecording(track) || recording.beats.empty()) return;
    KxSong::Command command(track.sentence() ? track.sentence()->song() : nullptr);

    // Does not depend on what was played: an armed track loses its old contents in these beats
    // even when no recorded note is on its channel.
    if (track.isRecordingEnabled() && !overdubbing) clearRecordedBeats(track, recording.beats);

    KxTrack::PitchCounts counts{};
    bool counted = false;
    for (const auto& note : recording.notes)
        if (takes(track, note.chno())) {
            // The mask keeps the index within 0 to 127.
            ++counts[note.noteNo() & 0x7F];
            counted = true;
        }
    if (counted) track.staffOptimizeing(counts);

    const bool expert = isExpertView(track);
    const int ticks = beatTicks(track);
    for (auto& note : recording.notes) {
        if (!takes(track, note.chno())) continue;
        note.convertToTick(recording.beats, ticks, expert);
        realTimeRecordingCreateNote(track, note, true);
    }
    // Waits until the loop has added the pieces of every chain, since ties span several
    // containers.
    track.reappraiseTie();
    realTimeRecordingMessages(track, recording);
    if (vd::UndoManager* undo = track.undoManager()) undo->setActionName("RealTimeRecording");
}

void KxRealTimeRecording::realTimeRecordingCreateNote(KxTrack& track, const KxRecNoteInfo& info, bool top) {
    const KxRecNoteInfo* next = info.linkedInfo();
    if (info.noteDuration() <= 0) {
        // An empty head is skipped and top is passed on unchanged, so the next piece can still
        // open the chain.
        if (next) realTimeRecordingCreateNote(track, *next, top);
        return;
    }
    auto note = std::make_shared<KxNote>(int(info.noteNo()) - 12 * track.octShift(), 127, 0);
    if (KxTrackViewProtocol* view = track.noteView()) {
        // A note the staff cannot show is left out with its continuations.
        const double height = view->convertHeightFromNote(*note, info.bar()).height;
        if (height < 4 || height > std::floor(view->maxHeight()) - 8) return;
    }
    auto container = std::make_shared<KxNoteContainer>();
    container->setNote(note);
    container->setKind(0);
    // Scales velocity to a percentage, rounded down: 127 gives 100, 64 gives 50.
    container->setVcoeff(info.velocity() * 100 / 127);
    container->setBar(info.bar(), info.beat(), info.position(), info.noteDuration());
    if (isExpertView(track)) container->setAccent(2);
    if (next) {
        // Tie 1 opens a chain, 2 continues it and 3 ends it: three sounding pieces get 1, 2, 3. A
        // next piece with no total duration counts as no continuation.
        if (next->totalDuration() > 0) container->setTie(top ? 1 : 2);
        else container->setTie(top ? 0 : 3);
        realTimeRecordingCreateNote(track, *next, false);
    } else if (!top) {
        container->setTie(3);
    }
    container->setTrack(&track);
    track.addContents(container);
}

void KxRealTimeRecording::realTimeRecordingMessages(KxTrack& track, KxRecording& recording) {
    if (!takesRecording(track) || !isExpertView(track) || recording.messages.empty() || recording.beats.empty())
        return;
    const int ticks = beatTicks(track);
    for (auto& message : recording.messages) {
        if (!takes(track, message.chno())) continue;
        message.convertToTick(recording.beats, ticks);
        if (message.bar() == 0) continue;  // at or after the last beat
        realTimeRecordingCreateMessage(track, message);
    }
}

void KxRealTimeRecording::realTimeRecordingCreateMessage(KxTrack& track, const KxRecMsgInfo& info) {
    const std::uint8_t status = info.messageAtIndex(0);
    if (status == 0) return;
    const std::uint8_t d1 = info.messageAtIndex(1);
    const std::uint8_t d2 = info.messageAtIndex(2);
    // The channel bits are masked off, so one row serves all 16 channels.
    const KxMidiStsInfo* row = KxStaff::searchMidiStsInfoBy(std::uint8_t(status & 0xF0), d1);
    if (!row) return;
    auto container = std::make_shared<KxNoteContainer>();
    container->setKind(row->kind());
    int value = 0;
    if (status == 0xF0) {
        container->setSysExData(info.sysExData());
        value = 64;
    } else {
        switch (row->data1()) {
            case KxMidiStsInfo::kNoteNumber:
                container->setNote(std::make_shared<KxNote>(int(d1) - 12 * track.octShift(), 127, 0));
                break;
            case KxMidiStsInfo::kValue:
            case KxMidiStsInfo::kValue14: value = d1; break;
            default: break;
        }
        if (row->data2() == KxMidiStsInfo::kValue) value = d2;
        else if (row->data2() == KxMidiStsInfo::kValue14) value += d2 * 128;
    }
    container->setDynamic(value);
    container->setBar(info.bar(), info.beat(), info.position(), 0);
    container->setTrack(&track);
    track.addContents(container);
}
