/*
 * Builds a KxSentence in memory through nested loops over tracks, bars, beats, steps and voices,
 * then hands it the finished track list and the document.
 */
#pragma once
// A dense 4/4 sentence for the playback benchmarks: `tracks` tracks, track i
// on part i, two notes on every step of `noteTicks` in every bar.

#include <memory>

#include "model/KxDocumentProtocol.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "theory/KxNote.h"

inline std::shared_ptr<KxSentence> denseBenchSentence(KxDocumentProtocol* document, int tracks, int bars, int bpm,
                                                      int noteTicks) {
    registerModelArchiveClasses();
    auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, bars);
    s->setTempo(bpm);
    KxSentence::TrackList list;
    for (int i = 0; i < tracks; ++i) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(s.get());
        t->setTrackNo(i);
        t->initTrack();
        // Bars count from 1, beats and ticks from 0. noteTicks must be above 0 or the step loop
        // never ends; at 240 a track gets 4 × 4 × 2 = 32 notes a bar.
        for (int bar = 1; bar <= bars; ++bar)
            for (int beat = 0; beat < 4; ++beat)
                for (int pos = 0; pos < 960; pos += noteTicks)
                    for (int voice = 0; voice < 2; ++voice) {
                        auto c = std::make_shared<KxNoteContainer>();
                        // Pitch rises 4 a beat and 1 per 240 ticks, voice 1 lying 7 higher: beat 2
                        // at tick 480 gives 58 and 65.
                        c->setNote_noUndo(std::make_shared<KxNote>(48 + voice * 7 + (beat * 4 + pos / 240), 100, 0));
                        c->setKind(KxContainer::kNote);
                        c->setVcoeff(100);
                        c->setBar_noUndo(bar, beat, pos, noteTicks);
                        c->setTrack(t.get());
                        t->addContents(c);
                    }
        list.push_back(t);
    }
    s->setInstruments(list);
    s->setDocument(document);
    return s;
}
