/*
 * Copies a container's playback values into a plain struct: make takes the settings and notes as
 * they stand, and makeToPlay starts from that result and swaps in the notes the sentence derives
 * from its chord track.
 */
#include "model/KxPlayContainerFactory.h"

#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"

KxPlayContainer KxPlayContainerFactory::make(const KxNoteContainer& c) {
    KxPlayContainer p;
    p.kind = c.kind();
    p.tick = c.startTick();
    p.duration = c.noteDuration();
    p.accent = c.accent();
    p.slur = c.slur();
    p.tie = c.tie();
    p.vcoeff = c.vcoeff();
    p.pitchBendType = c.pitchBendType();
    p.pitchBendLength = c.pitchBendLength();
    p.pitchBendDepth = c.pitchBendDepth();
    p.dynamic = c.dynamic();
    p.dynamicValue = c.dynamicValue();
    p.prgChange = c.prgChange();
    p.bank00 = c.bank00();
    p.bank32 = c.bank32();
    // The class tag makes the cast valid. A pattern slot can hold a list with null entries, which
    // are skipped; another container gives one note, or none, which leaves the list empty.
    if (c.containerClass() == KxContainerClass::Pattern) {
        const auto& notes = static_cast<const KxPatternContainer&>(c).notes();
        p.notes.reserve(notes.size());
        for (const auto& n : notes)
            if (n) p.notes.push_back({n->realNoteNumber(), n->velocity()});
    } else if (c.note()) {
        p.notes.push_back({c.note()->realNoteNumber(), c.note()->velocity()});
    }
    if (p.kind == KxContainer::kSysEx) p.sysExData = c.sysExData();
    return p;
}

KxPlayContainer KxPlayContainerFactory::makeToPlay(const KxTrack& track, const KxNoteContainer& c) {
    KxPlayContainer p = make(c);
    const KxSentenceProtocol* s = track.sentence();
    if (!s || c.containerClass() != KxContainerClass::Pattern) return p;
    // No value keeps the notes make captured; an empty list still replaces them, so the slot then
    // plays nothing.
    if (auto notes = s->chordNotesForPattern(track, c)) {
        p.notes.clear();
        for (const auto& n : *notes)
            if (n) p.notes.push_back({n->realNoteNumber(), n->velocity()});
    }
    return p;
}
