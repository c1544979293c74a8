/*
 * Lets a chord slot be heard when it is clicked. captureContents fills the note list from the
 * track, and the two click methods wrap each note in a temporary container for the shared audition
 * output. Both also update the track's note-on flags, so a click on needs a matching click off to
 * clear them.
 */
#include "model/KxPatternContainer.h"

#include "model/KxContainerAuditionOutput.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"

std::shared_ptr<KxContainer> KxPatternContainer::copy() const {
    auto c = std::make_shared<KxPatternContainer>();
    copyFieldsTo(*c);
    c->_notes.reserve(_notes.size());
    // Null entries are copied as null, so the copy keeps the length and order of the list.
    for (const auto& n : _notes) c->_notes.push_back(n ? n->copy() : nullptr);
    return c;
}

void KxPatternContainer::captureContents() {
    auto notes = track() ? track()->capturePatternNotes(this) : std::nullopt;
    // With no track, or no answer from it, the list is emptied, so notes of an earlier chord do
    // not linger.
    setNotes(notes ? std::move(*notes) : Notes{});
}

void KxPatternContainer::clickNoteOnAtBar(int bar, int beat, int position) {
    if (kind() != kNote) return;
    AuditionContext ctx;
    if (!prepareAudition(bar, beat, position, false, ctx)) return;
    std::vector<std::shared_ptr<KxNoteContainer>> list;
    for (const auto& n : _notes) {
        // A pitch that is already on is not started again. The flag is set inside this loop, so of
        // two notes with number 60 only the first is sent.
        if (!n || track()->isNoteOn(n->realNoteNumber())) continue;
        auto held = std::make_shared<KxNoteContainer>();
        held->setNote_noUndo(n);
        // The note is placed at the container's own position, not the clicked one, which only goes
        // to prepareAudition. Duration -1 means no end; clickNoteOff sends duration 0.
        held->setBar_noUndo(this->bar(), this->beat(), this->position(), -1);
        held->setTrack(track());
        track()->setNoteOn(n->realNoteNumber(), true);
        list.push_back(std::move(held));
    }
    if (list.empty()) return;
    KxContainerAuditionOutput::shared().sendNotes(ctx.destId, ctx.channel, list, ctx.startTick, 0, ctx.beatDuration,
                                                  ctx.bpm, ctx.oct);
}

void KxPatternContainer::clickNoteOff() {
    KxSentenceProtocol* s = placingSentence();
    if (kind() != kNote || !s) return;
    std::vector<std::shared_ptr<KxNoteContainer>> list;
    for (const auto& n : _notes) {
        if (!n) continue;
        auto ending = std::make_shared<KxNoteContainer>();
        ending->setNote_noUndo(n);
        ending->setBar_noUndo(bar(), beat(), position(), 0);
        ending->setTrack(track());
        track()->setNoteOn(n->realNoteNumber(), false);
        list.push_back(std::move(ending));
    }
    KxContainerAuditionOutput::shared().sendNotes(std::uint32_t(track()->destId()), track()->channel(), list,
                                                  s->convertFrombar(bar(), beat(), position()), 0,
                                                  s->beatDuration(), s->tempo(), track()->octShift() * 12);
}
