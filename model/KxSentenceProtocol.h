#pragma once
// What a track and its containers ask of the sentence they belong to. A
// sentence answers it, and so does a phrase for its own two tracks (a phrase
// has no document: no undo manager, no editor, no MIDI set-up).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "theory/KxNotesForAnalyze.h"

class KxChord;
class KxContainer;
class KxMidiInfo;
class KxNote;
class KxSong;
class KxSentenceEditorProtocol;
class KxTrack;

namespace vd {
class Archivable;
class UndoManager;
}  // namespace vd

class KxSentenceProtocol {
public:
    static constexpr int kWholeNoteTicks = 3840;

    virtual ~KxSentenceProtocol() = default;

    // Reached through the sentence's document; nothing without one.
    virtual vd::UndoManager* undoManager() const = 0;
    virtual KxSentenceEditorProtocol* sentenceEditor() const = 0;
    virtual std::shared_ptr<const KxMidiInfo> midiInfo() const = 0;
    // The song a command on this sentence runs in (KxSong::Command), or null.
    virtual KxSong* song() const { return nullptr; }

    virtual std::string sentenceName() const { return {}; }
    virtual std::string rootKey() const = 0;
    virtual int keyMode() const = 0;
    virtual int numeratorOfTimeSig() const = 0;
    virtual int denominatorOfTimeSig() const = 0;
    virtual int tempo() const = 0;
    virtual int noOfBars() const = 0;
    virtual KxTrack* chordTrack() const = 0;
    virtual const std::vector<std::shared_ptr<KxTrack>>& instruments() const = 0;

    // Ticks of one beat. A broken time signature never yields a zero divisor.
    virtual int beatDuration() const {
        const int d = denominatorOfTimeSig();
        return d > 0 && d <= kWholeNoteTicks ? kWholeNoteTicks / d : kWholeNoteTicks / 4;
    }
    // Absolute tick of a place: (bar - 1) x bar ticks + beat x beat ticks + position.
    virtual int convertFrombar(int bar, int beat, int position) const {
        const int b = beatDuration();
        return (bar - 1) * safeNumerator() * b + beat * b + position;
    }
    // The place of an absolute tick; integer division truncating toward zero.
    virtual void convertDuration(int tick, int& bar, int& beat, int& position) const {
        const int b = beatDuration();
        const int barTicks = safeNumerator() * b;
        bar = tick / b / safeNumerator() + 1;
        beat = (tick - (bar - 1) * barTicks) / b;
        position = tick - (bar - 1) * barTicks - beat * b;
    }

    // The chord sounding at a place on the chord track: the chord of the
    // first container whose span holds it; null when none does or that
    // container holds no chord.
    std::shared_ptr<KxChord> chordInBar(int bar, int beat, int position) const;
    // The chord that covers the most of the tick span [from, to); the
    // earlier one on equal cover; null when no chord container takes part.
    std::shared_ptr<KxChord> mostImportantChordfrom(int from, int to) const;

    // The written notes sounding in a tick span, for the chord analysis; none
    // where the sentence has no instrument notes.
    virtual KxNotesForAnalyze collectNotesFromTick(int /*fromTick*/, int /*toTick*/) const { return {}; }

    // The notes a pattern container of the sentence's chord-notes track
    // sounds: the voices of the chord in force at its place. Nothing for any
    // other container, which sounds its own notes. Playback and the file
    // writer both ask here, so what plays and what is written agree whatever
    // the container last captured.
    virtual std::optional<std::vector<std::shared_ptr<KxNote>>> chordNotesForPattern(const KxTrack& /*track*/,
                                                                                    const KxContainer& /*c*/) const {
        return std::nullopt;
    }

    // Tempo in force while playing; a phrase has none of its own.
    virtual int curTempo() const { return tempo(); }
    virtual void setCurTempo(int) {}
    // Whether another track of the sentence already records from a channel.
    virtual bool isUseRecordingChannel(int /*channel*/, const KxTrack* /*track*/) const { return false; }

    // The object to write where a track or chord container refers to its
    // sentence; nothing writes a nil reference.
    virtual std::shared_ptr<vd::Archivable> archivedSentence() const { return nullptr; }

protected:
    int safeNumerator() const {
        const int n = numeratorOfTimeSig();
        return n > 0 ? n : 1;
    }
};
