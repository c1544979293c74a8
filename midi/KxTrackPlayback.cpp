#include "midi/KxTrackPlayback.h"

#include <algorithm>
#include <optional>

#include "midi/KxPlaymarker.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxBarInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPlayContainerFactory.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxStaff.h"

namespace {

// Track contents are note containers, except on the chord track, which
// does not play.
const KxNoteContainer* asNote(const std::shared_ptr<KxContainer>& c) {
    if (!c || c->containerClass() == KxContainerClass::Chord) return nullptr;
    return static_cast<const KxNoteContainer*>(c.get());
}

// Time order of a beat's list: by tick, the larger kind first at one tick.
bool playsBefore(const KxPlayContainer& a, const KxPlayContainer& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.kind > b.kind;
}

}  // namespace

KxTrackPlayback::KxTrackPlayback(std::shared_ptr<KxTrack> track)
    : _track(std::move(track)), _manager(_track ? _track->midiOutput() : nullptr) {}

void KxTrackPlayback::readTrackState() {
    _part = {std::uint32_t(_track->destId()), _track->channel()};
    _oct = _track->octShift() * 12;
    _expand = _track->isExpand();
}

void KxTrackPlayback::initMIDINotes(const KxPlaymarker& marker) {
    if (!_track || !_manager) return;
    readTrackState();
    const int bar = marker.playBar();
    int program = 0, bank00 = 0, bank32 = 0;
    _track->programChangeInBar(bar, 0, 0, program, bank00, bank32);
    _manager->sendProgramChange(_part.destId, _part.channel, program, bank00, bank32);
    initMIDIMessages(bar);
    _track->setCurrentTempoAtBar(bar);
    _track->setCurrentSysExAtBar(bar);
    _initMessagesDue = true;
}

void KxTrackPlayback::initMIDIMessages(int bar) {
    for (auto& slot : _initMessages) slot.reset();
    if (!_track) return;
    struct Entry {
        int tick;
        std::shared_ptr<KxNoteContainer> container;
    };
    std::vector<Entry> entries;
    for (const auto& c : _track->contents())
        if (asNote(c)) entries.push_back({c->startTick(), std::static_pointer_cast<KxNoteContainer>(c)});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.container->kind() > b.container->kind();
    });
    for (const auto& e : entries) {
        if (e.container->bar() >= bar) break;
        const int kind = e.container->kind();
        if (kind < KxContainer::kFirstMessage || kind >= KxContainer::kSysEx) continue;
        const int slot = KxStaff::getMidiStsInfoNo(kind);
        if (slot >= 0 && slot < kInitMessageSlots) _initMessages[std::size_t(slot)] = e.container;
    }
}

std::shared_ptr<KxNoteContainer> KxTrackPlayback::initMIDIMessage(int slot) const {
    if (slot < 0 || slot >= kInitMessageSlots || !_track) return nullptr;
    auto c = _initMessages[std::size_t(slot)].lock();
    if (!c) return nullptr;
    // An undo step may keep a removed container alive.
    const auto& contents = _track->contents();
    if (std::find(contents.begin(), contents.end(), c) == contents.end()) return nullptr;
    return c;
}

void KxTrackPlayback::makeMIDINotes(const KxPlaymarker& marker, const Conditions& conditions) {
    gather(marker, conditions, false);
}

void KxTrackPlayback::makeMIDINotesByScan(const KxPlaymarker& marker, const Conditions& conditions) {
    gather(marker, conditions, true);
}

void KxTrackPlayback::gather(const KxPlaymarker& marker, const Conditions& conditions, bool byScan) {
    _midiNotes.clear();
    if (!_track || !_manager) return;
    KxSentenceProtocol* s = _track->sentence();
    if (!s) return;
    readTrackState();
    const int bar = marker.playBar();
    const int beat = marker.playBeat();
    const bool first = marker.isFirst();
    _beatTicks = s->beatDuration();
    _startPosition = s->convertFrombar(bar, beat, 0);

    // A track that records from a channel stays silent while the player
    // records, unless the input overdubs.
    if (!conditions.isOverdubbing && _track->channelForRecording() > 0 && conditions.isRecording) {
        _initMessagesDue = false;
        return;
    }

    // The dynamics first: they set the expression values of the track's
    // marks, which the marks then carry wherever they are gathered.
    _track->dynamicsStepsInBar(bar, beat, _dynamicsSteps, byScan);
    const int beatStart = _startPosition;
    const int beatEnd = beatStart + _beatTicks;
    const int barStart = s->convertFrombar(bar, 0, 0);
    std::vector<KxPlayContainer> fresh;
    std::vector<KxPlayContainer>& list = byScan ? fresh : _gathered;
    list.clear();
    // The bar's index is read in place: nothing below changes it. The scan
    // takes its copy through the general query.
    KxTrack::ContainerList copied;
    std::shared_ptr<KxBarInfo> entry;
    const KxTrack::ContainerList* inBar = &copied;
    if (byScan) {
        copied = _track->contentsInBar(bar, -1, -1, -1, 0);
    } else if ((entry = _track->barInfoAtBar(bar))) {
        inBar = &entry->barContents();
    }
    for (const auto& c : *inBar) {
        const KxNoteContainer* n = asNote(c);
        if (!n) continue;
        const bool phrase = n->containerClass() == KxContainerClass::Phrase;
        // Most of a bar lies in its other beats: those are passed over
        // before anything is computed for them.
        if (!phrase && !byScan && (n->bar() < bar ? !first : n->bar() != bar || n->beat() != beat)) continue;
        const int start = s->convertFrombar(n->bar(), n->beat(), n->position());
        const int duration = n->noteDuration();

        if (phrase) {
            if (start < beatEnd && start + duration > beatStart) {
                auto rendered = static_cast<const KxPhraseContainerBase*>(n)->contentsInBar(bar, beat, _beatTicks);
                if (!rendered) continue;
                for (const auto& r : *rendered) {
                    if (!r) continue;
                    KxPlayContainer p = KxPlayContainerFactory::make(*r);
                    p.tick = s->convertFrombar(r->bar(), r->beat(), r->position());
                    list.push_back(std::move(p));
                }
            }
            continue;
        }

        if (n->bar() < bar) {
            // A note that began before the first beat of a performance sounds
            // from there for what remains of it.
            if (!first) continue;
            const int elapsed = barStart - start;
            const int remaining = duration - elapsed;
            if (remaining <= 0) continue;
            KxPlayContainer p = KxPlayContainerFactory::makeToPlay(*_track, *n);
            p.tick = barStart;
            p.duration = remaining;
            if (p.tie == 1 && p.pitchBendType != 0)
                p.chainDuration = std::max(0, _track->getRealDuration(*n) - elapsed);
            list.push_back(std::move(p));
            continue;
        }
        if (n->bar() != bar || n->beat() != beat) continue;

        if (n->kind() == KxContainer::kTempo) {
            // A tempo of 0 would divide the beat; such a mark is passed over.
            if (_expand && n->dynamic() > 0) s->setCurTempo(n->dynamic());
            continue;
        }
        KxPlayContainer p = KxPlayContainerFactory::makeToPlay(*_track, *n);
        p.tick = start;
        // On a performance's first beat, a note whose tied predecessor did
        // not play starts its own chain.
        if (first && n->position() == 0) {
            if (p.tie == 2)
                p.tie = 1;
            else if (p.tie == 3)
                p.tie = 0;
        }
        if (p.tie == 1 && p.pitchBendType != 0) p.chainDuration = _track->getRealDuration(*n);
        list.push_back(std::move(p));
    }
    // Every step the level fills sounds as a new container of the track
    // would: one is made per beat and its values copied.
    std::optional<KxPlayContainer> filled;
    for (const auto& d : _dynamicsSteps) {
        if (d.mark) {
            KxPlayContainer p = KxPlayContainerFactory::make(*d.mark);
            p.tick = s->convertFrombar(d.mark->bar(), d.mark->beat(), d.mark->position());
            list.push_back(std::move(p));
            continue;
        }
        if (byScan) {
            const auto step = KxNoteContainer::makeDynamicsStep(_track.get(), bar, beat, d.position, d.dynamicValue);
            KxPlayContainer p = KxPlayContainerFactory::make(*step);
            p.tick = s->convertFrombar(step->bar(), step->beat(), step->position());
            list.push_back(std::move(p));
            continue;
        }
        if (!filled) filled = KxPlayContainerFactory::make(*KxNoteContainer::makeDynamicsStep(_track.get(), bar, beat, 0, 0));
        KxPlayContainer p = *filled;
        p.tick = s->convertFrombar(bar, beat, d.position);
        p.dynamicValue = d.dynamicValue;
        list.push_back(std::move(p));
    }
    // A note ends with its sentence at the latest, as the written file has
    // it: an imported or damaged song may hold one longer.
    const int sentenceEnd = s->convertFrombar(s->noOfBars() + 1, 0, 0);
    for (auto& p : list) p.room = std::max(0, sentenceEnd - p.tick);
    if (byScan) std::stable_sort(list.begin(), list.end(), playsBefore);

    if (first) {
        _manager->initDynamic();
        if (_initMessagesDue) {
            for (int slot = 0; slot < kInitMessageSlots; ++slot) {
                auto c = initMIDIMessage(slot);
                if (!c) continue;
                KxPlayContainer p = KxPlayContainerFactory::make(*c);
                p.tick = barStart;
                p.duration = 0;
                _midiNotes.push_back(std::move(p));
            }
        }
        _initMessagesDue = false;
    }
    if (byScan) {
        _midiNotes.insert(_midiNotes.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        return;
    }
    // The time order of a stable sort by tick and kind, found on small keys
    // (the place in the list breaks ties) and the containers moved once.
    _order.clear();
    for (std::size_t i = 0; i < list.size(); ++i) _order.push_back({list[i].tick, -list[i].kind, std::uint32_t(i)});
    std::sort(_order.begin(), _order.end());
    _midiNotes.reserve(_midiNotes.size() + list.size());
    for (const OrderKey& k : _order) _midiNotes.push_back(std::move(list[k.index]));
    list.clear();
}

void KxTrackPlayback::sendMIDINotes(const KxPlaymarker& marker, int bpm) {
    if (_manager && _expand && !_midiNotes.empty())
        _manager->sendNotes(_part.destId, _part.channel, _midiNotes, _startPosition, marker.startTimeStamp(),
                            _beatTicks, bpm, _oct);
    _midiNotes.clear();
}

void KxTrackPlayback::stopMIDINotes() {
    if (_manager) stopParts({_part}, *_manager);
}

void KxTrackPlayback::stopParts(std::vector<Part> parts, KxMidiOutput& manager) {
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    std::uint32_t flushed = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (i == 0 || parts[i].destId != flushed) manager.sendMIDIFlushOutput(flushed = parts[i].destId);
    for (const auto& p : parts) {
        manager.sendAllNoteOff(p.destId, p.channel);
        manager.resetAllController(p.destId, p.channel);
    }
}
