#include "model/KxDocumentArchive.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "model/DocumentArchive.h"
#include "model/KxBarInfo.h"
#include "model/KxChordContainer.h"
#include "model/KxContainer.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPerformance.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxPrintInfo.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

using vd::ArchiveValue;

// The object stored under a key, of exactly one class; absent (or nil) gives
// null, anything else fails.
template <class T>
bool objectForKey(const ArchiveValue& root, const char* key, std::shared_ptr<T>& out, std::string& error) {
    const ArchiveValue& v = root[key];
    if (v.isNil()) return true;
    auto o = v.objectAs<T>();
    if (!o || o->archiveClassName() != T::kClassName) {
        error = std::string("the value of \"") + key + "\" is not a " + T::kClassName;
        return false;
    }
    out = std::move(o);
    return true;
}

// The list stored under a key, every element an object of exactly one class;
// absent (or nil) gives an empty list. An object listed again is dropped
// with a log line: the first place keeps it.
template <class T>
bool listForKey(const ArchiveValue& root, const char* key, std::vector<std::shared_ptr<T>>& out,
                std::string& error) {
    const ArchiveValue& v = root[key];
    if (v.isNil()) return true;
    const auto* list = v.list();
    if (!list) {
        error = std::string("the value of \"") + key + "\" is not a list";
        return false;
    }
    std::unordered_set<const vd::Archivable*> seen;
    out.reserve(list->size());
    for (const auto& e : *list) {
        auto o = e.objectAs<T>();
        if (!o || o->archiveClassName() != T::kClassName) {
            error = std::string("\"") + key + "\" holds something other than a " + T::kClassName;
            return false;
        }
        if (!seen.insert(o.get()).second) {
            std::fprintf(stderr, "repair RemoveTwice %s %s\n", key, T::kClassName);
            continue;
        }
        out.push_back(std::move(o));
    }
    return true;
}

// Every export configuration, entry and staff owned once: each is edited
// and copied on its own.
bool lilyObjectsOwnedOnce(const std::vector<std::shared_ptr<KxLilyConfig>>& configs, std::string& error) {
    std::unordered_set<const void*> seen;
    std::function<bool(const LilyInfo::List&)> entries = [&](const LilyInfo::List& list) {
        for (const auto& e : list)
            if (!seen.insert(e.get()).second || !entries(e->alternatives())) return false;
        return true;
    };
    for (const auto& config : configs) {
        if (!entries(config->lilyArray())) {
            error = "a LilyPond entry belongs to two places";
            return false;
        }
        for (const auto& staff : config->lilyStaffArray()) {
            if (!seen.insert(staff.get()).second) {
                error = "a LilyPond staff belongs to two configurations";
                return false;
            }
        }
    }
    return true;
}

// How deep the export entries nest their alternatives (an entry without any
// counts 1); -1 when an entry is among its own alternatives.
int alternativesDepth(const std::vector<std::shared_ptr<KxLilyConfig>>& configs) {
    // Iterative (the nesting may be far deeper than the stack allows) and
    // each entry measured once, however often it is shared.
    std::unordered_map<const LilyInfo*, int> measured;
    std::unordered_set<const LilyInfo*> open;
    struct Frame {
        const LilyInfo* entry;
        std::size_t next = 0;
        int below = 0;
    };
    int deepest = 0;
    for (const auto& config : configs) {
        for (const auto& top : config->lilyArray()) {
            if (!top || measured.count(top.get())) continue;
            std::vector<Frame> stack{{top.get()}};
            open.insert(top.get());
            while (!stack.empty()) {
                Frame& f = stack.back();
                const auto& alternatives = f.entry->alternatives();
                if (f.next == alternatives.size()) {
                    const int depth = f.below + 1;
                    measured[f.entry] = depth;
                    open.erase(f.entry);
                    stack.pop_back();
                    if (!stack.empty()) stack.back().below = std::max(stack.back().below, depth);
                    deepest = std::max(deepest, depth);
                    continue;
                }
                const LilyInfo* child = alternatives[f.next++].get();
                if (!child) continue;
                if (open.count(child)) return -1;
                if (auto it = measured.find(child); it != measured.end()) {
                    f.below = std::max(f.below, it->second);
                    continue;
                }
                open.insert(child);
                stack.push_back({child});
            }
        }
    }
    return deepest;
}

bool checkContents(const ArchiveValue& root, KxDocumentArchive::Contents& c, std::string& error) {
    if (!root.dict()) {
        error = "the file holds no song document";
        return false;
    }
    if (const ArchiveValue& version = root[VerdantoVersionKey]; !version.isNil() && !version.string()) {
        error = "the format number is not text";
        return false;
    }
    if (!listForKey(root, sentencesKey, c.sentences, error) ||
        !listForKey(root, performanceOrderKey, c.performanceOrder, error) ||
        !objectForKey(root, windowInfoKey, c.windowInfo, error) ||
        !objectForKey(root, printInfoKey, c.printInfo, error) ||
        !objectForKey(root, midiInfoKey, c.midiInfo, error) || !listForKey(root, lilyconfigKey, c.lilyConfigs, error))
        return false;

    if (const ArchiveValue& counter = root[sentenceNoKey]; !counter.isNil()) {
        const auto* n = counter.number();
        if (!n || n->kind != vd::ArchiveNumber::Kind::Integer || n->intValue() < 0 || n->intValue() > INT_MAX) {
            error = "the sentence counter is not a whole number from 0 up";
            return false;
        }
        c.sentenceNo = int(n->intValue());
    }

    std::unordered_set<const KxSentence*> listed;
    for (const auto& s : c.sentences) listed.insert(s.get());
    // An entry does not keep its sentence: one that the song does not hold
    // would be gone as soon as reading is over, so the entry goes.
    std::erase_if(c.performanceOrder, [&listed](const std::shared_ptr<KxPerformance>& p) {
        auto s = p->sentence();
        if (s && listed.count(s.get())) return false;
        std::fprintf(stderr, "repair RemovePerformance of a sentence the song does not hold\n");
        return true;
    });
    return lilyObjectsOwnedOnce(c.lilyConfigs, error);
}

}  // namespace

ArchiveValue KxDocumentArchive::documentDictionary(const Contents& c) {
    ArchiveValue::Dict root;
    root[VerdantoVersionKey] = ArchiveValue(std::to_string(kFormatVersion));
    root[sentencesKey] = ArchiveValue::listOf(c.sentences);
    root[performanceOrderKey] = ArchiveValue::listOf(c.performanceOrder);
    root[windowInfoKey] = ArchiveValue(c.windowInfo);
    root[sentenceNoKey] = ArchiveValue::integer(c.sentenceNo);
    root[printInfoKey] = ArchiveValue(c.printInfo);
    root[midiInfoKey] = ArchiveValue(c.midiInfo);
    root[lilyconfigKey] = ArchiveValue::listOf(c.lilyConfigs);
    return ArchiveValue(std::move(root));
}

namespace {

// Every sentence the file holds: the song's and any that only a performance
// entry names (the entry writes it).
std::vector<const KxSentence*> sentencesWritten(const KxDocumentArchive::Contents& c) {
    std::vector<const KxSentence*> out;
    std::unordered_set<const KxSentence*> seen;
    for (const auto& s : c.sentences)
        if (s && seen.insert(s.get()).second) out.push_back(s.get());
    for (const auto& p : c.performanceOrder)
        if (auto s = p ? p->sentence() : nullptr; s && seen.insert(s.get()).second) out.push_back(s.get());
    return out;
}

// What the readers of sentences, phrases and tracks refuse across objects,
// which no object can answer for alone: a track in two sentences (or in a
// sentence and a phrase, which adopts its tracks as a sentence does), a note
// container in two tracks (as content or in a phrase's rendering, which its
// track adopts too). Empty when none of these happens.
std::string sharingFault(const std::vector<const KxSentence*>& sentences) {
    std::unordered_set<const KxTrack*> tracks;
    std::vector<const KxTrack*> all;
    auto adopt = [&](const KxTrack* t) {
        if (!t) return true;
        if (!tracks.insert(t).second) return false;
        all.push_back(t);
        return true;
    };
    for (const KxSentence* s : sentences) {
        bool sound = adopt(s->chordTrack());
        for (const auto& t : s->instruments()) sound = adopt(t.get()) && sound;
        if (!sound) return "sentence: a track belongs to two sentences";
    }
    // One pass over every track's note containers: the phrases that phrase
    // containers play, each once however many play it, add their tracks to
    // the list as it is read; and a note container names the track that
    // holds it, so only one that names another track can be in two: those
    // alone are noted. A phrase container's rendering its track adopts too.
    std::unordered_set<const void*> phrases;
    std::unordered_map<const KxNoteContainer*, const KxTrack*> odd;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const KxTrack* t = all[i];
        for (const auto& c : t->contents()) {
            if (!c) continue;
            const KxContainerClass kind = c->containerClass();
            if (kind == KxContainerClass::Chord) continue;
            const auto& n = static_cast<const KxNoteContainer&>(*c);
            if (n.track() != t) odd.emplace(&n, nullptr);
            if (kind != KxContainerClass::Phrase) continue;
            const auto& block = static_cast<const KxPhraseContainerBase&>(n);
            for (const auto& r : block.capturedContents())
                if (r && r->track() != t) odd.emplace(r.get(), nullptr);
            const auto phrase = block.phrase();
            if (!phrase || !phrases.insert(phrase.get()).second) continue;
            bool sound = adopt(phrase->chordTrack());
            for (const auto& pt : phrase->instruments()) sound = adopt(pt.get()) && sound;
            if (!sound) return "sentence: a track belongs to two sentences";
        }
    }
    auto members = [](const KxTrack* t, const auto& visit) {
        for (const auto& c : t->contents()) {
            if (!c || c->containerClass() == KxContainerClass::Chord) continue;
            visit(static_cast<const KxNoteContainer&>(*c));
            if (c->containerClass() == KxContainerClass::Phrase)
                for (const auto& r : static_cast<const KxPhraseContainerBase&>(*c).capturedContents())
                    if (r) visit(*r);
        }
    };
    if (odd.empty()) return {};
    bool twice = false;
    for (const KxTrack* t : all) {
        members(t, [&](const KxNoteContainer& n) {
            auto it = odd.find(&n);
            if (it == odd.end()) return;
            if (it->second && it->second != t) twice = true;
            it->second = t;
        });
        if (twice) return "track: a container belongs to two tracks";
    }
    return {};
}

// Where in the song the first value its reader would refuse stands, with
// the reader's reason: the sentence, the track and the container's bar and
// beat (as the inspector numbers them). Empty when no sentence holds one.
std::string refusedPlace(const std::vector<const KxSentence*>& sentences) {
    auto faultOf = [](const vd::Archivable* o) -> std::string {
        if (!o) return {};
        auto fault = o->archiveFault();
        return fault ? *fault : std::string();
    };
    // A container's own fault, else its note's or its chord's.
    auto containerFault = [&](const KxContainer& c) {
        std::string fault = faultOf(&c);
        if (!fault.empty()) return fault;
        if (c.containerClass() == KxContainerClass::Chord)
            return faultOf(static_cast<const KxChordContainer&>(c).chord().get());
        return faultOf(static_cast<const KxNoteContainer&>(c).note().get());
    };
    auto at = [](const std::string& where, const KxContainer& c, const std::string& fault) {
        return where + ", bar " + std::to_string(c.bar()) + ", beat " + std::to_string(c.beat()) + ": " + fault;
    };
    for (const KxSentence* s : sentences) {
        const std::string sentence = "sentence \"" + s->sentenceName() + "\"";
        if (std::string fault = faultOf(s); !fault.empty()) return sentence + ": " + fault;
        std::vector<std::pair<const KxTrack*, std::string>> tracks;
        if (s->chordTrack()) tracks.push_back({s->chordTrack(), sentence + ", chord track"});
        for (std::size_t i = 0; i < s->instruments().size(); ++i) {
            const KxTrack* t = s->instruments()[i].get();
            if (!t) continue;
            tracks.push_back({t, sentence + ", track " + (t->title().empty() ? std::to_string(i + 1)
                                                                             : "\"" + t->title() + "\"")});
        }
        for (const auto& [t, where] : tracks) {
            if (std::string fault = faultOf(t); !fault.empty()) return where + ": " + fault;
            for (const auto& c : t->contents()) {
                if (!c) continue;
                if (std::string fault = containerFault(*c); !fault.empty()) return at(where, *c, fault);
                if (c->containerClass() != KxContainerClass::Phrase) continue;
                for (const auto& r : static_cast<const KxPhraseContainerBase&>(*c).capturedContents())
                    if (r)
                        if (std::string fault = containerFault(*r); !fault.empty()) return at(where, *r, fault);
            }
        }
    }
    return {};
}

// What a song's file takes, roughly: the writer's buffer and object table
// are made for it once.
void sizeHints(const std::vector<const KxSentence*>& sentences, std::size_t& bytes, std::size_t& objects) {
    std::size_t containers = 0, entries = 0;
    for (const KxSentence* s : sentences) {
        auto count = [&](const KxTrack* t) {
            if (!t) return;
            containers += t->contents().size();
            entries += t->barInfoArray().size();
        };
        count(s->chordTrack());
        for (const auto& t : s->instruments()) count(t.get());
    }
    bytes = containers * 64 + entries * 8 + sentences.size() * 1024 + (64 << 10);
    objects = containers * 2 + entries + sentences.size() * 16 + 1024;
}

}  // namespace

std::vector<std::uint8_t> KxDocumentArchive::archivedData(const Contents& contents, std::string* error) {
    registerDocumentArchiveClasses();
    const auto sentences = sentencesWritten(contents);
    std::size_t sizeHint = 0, objectHint = 0;
    sizeHints(sentences, sizeHint, objectHint);
    auto written = vd::ArchiveWriter::write(documentDictionary(contents), vd::ArchiveRegistry::shared(), {},
                                            vd::kCurrentArchiveFormat, sizeHint, objectHint);
    std::string why = std::move(written.error);
    std::vector<std::uint8_t> data = std::move(written.data);
    if (!why.empty()) {
        // The export alternatives are where a user can nest without bound.
        const int depth = alternativesDepth(contents.lilyConfigs);
        if (depth < 0)
            why = "a LilyPond export entry is among its own alternatives";
        else if (depth > 1 && why.find("nested") != std::string::npos)
            why = "a LilyPond export configuration nests its alternatives " + std::to_string(depth) +
                  " levels deep, more than a song file can hold (" + why + ")";
    }
    // Whatever is saved must open again: bytes the reader would refuse are
    // refused here, with the reader's reason, while the old file still stands.
    // Every object was checked against its reader as it was written; what
    // remains is what lies across objects and the form of the bytes, which
    // a pass over them checks without making anything. An object whose class
    // cannot answer for itself (one the program does not make itself) makes
    // the whole file read back, as it always was.
    if (why.empty() && !written.objectFault.empty()) {
        // Named by its place, so that the user can find the value and mend it.
        if (std::string place = refusedPlace(sentences); !place.empty())
            why = "it would not open again (in " + place + ")";
        else
            why = "it would not open again (" + written.objectFault + ")";
    } else if (why.empty() && written.uncheckedObjects == 0) {
        if (std::string reason = sharingFault(sentences); !reason.empty())
            why = "it would not open again (" + reason + ")";
        else if (!lilyObjectsOwnedOnce(contents.lilyConfigs, reason))
            why = "it would not open again (" + reason + ")";
        else if (reason = vd::ArchiveReader::verify(data); !reason.empty())
            why = "it would not open again (" + reason + ")";
    } else if (why.empty()) {
        auto result = vd::ArchiveReader::unarchive(data);
        Contents check;
        if (!result.ok()) why = "it would not open again (" + result.error + ")";
        else if (std::string reason; !checkContents(result.root, check, reason))
            why = "it would not open again (" + reason + ")";
    }
    if (!why.empty()) data.clear();
    if (error) *error = why;
    return data;
}

std::optional<KxDocumentArchive::Contents> KxDocumentArchive::decode(std::span<const std::uint8_t> data,
                                                                     std::string& error) {
    registerDocumentArchiveClasses();
    auto result = vd::ArchiveReader::unarchive(data);
    if (!result.ok()) {
        error = "the file is damaged or is no Verdanto song (" + result.error + ")";
        return std::nullopt;
    }
    Contents contents;
    std::string why;
    if (!checkContents(result.root, contents, why)) {
        error = "the file is no valid Verdanto song: " + why;
        return std::nullopt;
    }
    return contents;
}

void KxDocumentArchive::repair(const Contents& contents, KxDocumentProtocol* document, Removals* removed) {
    for (const auto& s : contents.sentences) repairSentence(*s, removed);
    for (const auto& s : contents.sentences) s->setDocument(document);
}

void KxDocumentArchive::repairSentence(KxSentence& s, Removals* removed) {
    const int bars = s.noOfBars();
    // Tick arithmetic of the chord track assumes its chords lie inside the
    // sentence.
    if (KxTrack* chords = s.chordTrack()) {
        for (const auto& chord : KxTrack::ContainerList(chords->contents())) {
            if (chord->bar() <= bars) continue;
            std::fprintf(stderr, "repair RemoveOverBar chord %s %d\n", s.sentenceName().c_str(), chord->bar());
            // An empty chord box holds nothing anyone made.
            if (removed && static_cast<const KxChordContainer&>(*chord).chord())
                removed->push_back({s.sentenceName(), {}, chord->bar()});
            chords->removeContents(chord);
        }
    }
    for (const auto& t : KxSentence::TrackList(s.instruments())) {
        // Listed here, where the track's repair below removes them.
        if (removed)
            for (const auto& c : t->contents())
                if (c->bar() > bars) removed->push_back({s.sentenceName(), t->title(), c->bar()});
        // What a sound file holds: the index as read is the one rebuilding
        // would make, and is kept.
        if (t->contentsAndIndexInOrder()) {
            t->recapturePatternContainer();
            continue;
        }
        const bool withinBars = std::all_of(t->contents().begin(), t->contents().end(),
                                            [bars](const auto& c) { return c->bar() <= bars; });
        const bool inOrder = withinBars && t->contentsInOrder();
        // One index entry of its own per bar, whatever the data held (an
        // entry may have been shared with another track).
        std::vector<std::shared_ptr<KxBarInfo>> entries(static_cast<std::size_t>(bars));
        for (auto& e : entries) e = std::make_shared<KxBarInfo>();
        t->setBarInfoArray(std::move(entries));
        if (withinBars) {
            // What a file mostly holds: only the order may need mending, and
            // the index is then built once from the ordered contents.
            if (!inOrder) t->reorderContents();
            t->repairBarInfo();
        } else {
            // What lies beyond the last bar goes first: its tick may not be
            // countable in the sentence, and sorting counts ticks.
            t->repairBarInfo();
            t->reorderContents();
            t->repairBarInfo();
        }
        t->recapturePatternContainer();
    }
}

std::vector<std::uint8_t> KxDocumentArchive::sentencesData(const std::vector<std::shared_ptr<KxSentence>>& sentences,
                                                           std::string* error) {
    registerDocumentArchiveClasses();
    std::string why;
    auto data = vd::ArchiveWriter::archivedData(ArchiveValue::listOf(sentences), &why);
    if (why.empty() && !decodeSentences(data, why)) why = "the copy would not read back: " + why;
    if (!why.empty()) data.clear();
    if (error) *error = why;
    return data;
}

std::optional<std::vector<std::shared_ptr<KxSentence>>> KxDocumentArchive::decodeSentences(
    std::span<const std::uint8_t> data, std::string& error) {
    registerDocumentArchiveClasses();
    auto result = vd::ArchiveReader::unarchive(data);
    if (!result.ok()) {
        error = "the copied sentences are damaged (" + result.error + ")";
        return std::nullopt;
    }
    const auto* list = result.root.list();
    if (!list || list->empty()) {
        error = "the data holds no copied sentences";
        return std::nullopt;
    }
    std::vector<std::shared_ptr<KxSentence>> sentences;
    std::unordered_set<const KxSentence*> seen;
    for (const auto& value : *list) {
        auto s = value.objectAs<KxSentence>();
        if (!s || s->archiveClassName() != KxSentence::kClassName) {
            error = "the copied sentences hold something other than a sentence";
            return std::nullopt;
        }
        // The same sentence twice would be one object in two places.
        if (!seen.insert(s.get()).second) {
            error = "the copied sentences list one sentence twice";
            return std::nullopt;
        }
        sentences.push_back(std::move(s));
    }
    // The reader's hold on every object goes first: an index entry held by
    // its track alone is one repairing may keep.
    result = {};
    for (const auto& s : sentences) repairSentence(*s);
    return sentences;
}

std::shared_ptr<KxPhraseProtocol> KxDocumentArchive::decodePhrase(std::span<const std::uint8_t> data,
                                                                  std::string& error) {
    registerDocumentArchiveClasses();
    auto result = vd::ArchiveReader::unarchive(data);
    if (!result.ok()) {
        error = "the phrase file is damaged (" + result.error + ")";
        return nullptr;
    }
    auto phrase = result.root.objectAs<KxPhraseProtocol>();
    if (!phrase) error = "the file holds no phrase";
    return phrase;
}
