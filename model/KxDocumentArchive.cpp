#include "model/KxDocumentArchive.h"

#include <climits>
#include <functional>
#include <unordered_set>

#include "model/DocumentArchive.h"
#include "model/KxBarInfo.h"
#include "model/KxContainer.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxPerformance.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxPrintInfo.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"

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

// The list stored under a key, every element an object of exactly one class
// and none listed twice; absent (or nil) gives an empty list.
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
            error = std::string("\"") + key + "\" lists one " + T::kClassName + " twice";
            return false;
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
    for (const auto& p : c.performanceOrder) {
        // An entry does not keep its sentence: one that the document does
        // not hold would be gone as soon as reading is over.
        auto s = p->sentence();
        if (!s || !listed.count(s.get())) {
            error = "the performance order names a sentence that the song does not hold";
            return false;
        }
    }
    for (const auto& s : c.sentences) {
        // Tick arithmetic of the chord track assumes its chords lie inside
        // the sentence (the instrument tracks are repaired instead).
        for (const auto& chord : s->chordTrack()->contents()) {
            if (chord->bar() > s->noOfBars()) {
                error = "a chord lies beyond the last bar of its sentence";
                return false;
            }
        }
    }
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

std::vector<std::uint8_t> KxDocumentArchive::archivedData(const Contents& contents, std::string* error) {
    registerDocumentArchiveClasses();
    return vd::ArchiveWriter::archivedData(documentDictionary(contents), error);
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

void KxDocumentArchive::repair(const Contents& contents, KxDocumentProtocol* document) {
    for (const auto& s : contents.sentences) s->setDocument(document);
    for (const auto& s : contents.sentences) {
        const int bars = s->noOfBars();
        for (const auto& t : KxSentence::TrackList(s->instruments())) {
            // One index entry per bar, whatever the file held.
            auto entries = t->barInfoArray();
            if (entries.size() != std::size_t(bars)) {
                entries.resize(std::size_t(bars));
                for (auto& e : entries)
                    if (!e) e = std::make_shared<KxBarInfo>();
                t->setBarInfoArray(std::move(entries));
            }
            // What lies beyond the last bar goes first: its tick may not be
            // countable in the sentence, and sorting counts ticks.
            t->repairBarInfo();
            t->reorderContents();
            t->repairBarInfo();
            t->recapturePatternContainer();
        }
    }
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
