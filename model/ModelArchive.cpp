/*
 * Registers the song model's classes for archiving and holds the helpers that other model classes
 * use to store integer lists and optional strings. The decoding helpers report bad data through
 * the reader and still return an empty result, so a caller has to ask coder.failed() before
 * trusting what it got.
 */
#include "model/ModelArchive.h"

#include <climits>
#include <mutex>
#include <string>

#include "model/KxBarInfo.h"
#include "model/KxChordContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "theory/StaffArchive.h"
#include "theory/TheoryArchive.h"

void registerModelArchiveClasses() {
    registerTheoryArchiveClasses();
    registerStaffArchiveClasses();
    // Guards only the registrations below; the two calls above run every time. A thread arriving
    // during the first run waits until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = vd::ArchiveRegistry::shared();
        registry.registerClass<KxTrack>(KxTrack::kClassName, KxTrack::kArchiveVersion);
        registry.registerClass<KxBarInfo>(KxBarInfo::kClassName, 0);
        registry.registerClass<KxChordContainer>(KxChordContainer::kClassName, KxChordContainer::kArchiveVersion);
        registry.registerClass<KxNoteContainer>(KxNoteContainer::kClassName, KxNoteContainer::kArchiveVersion);
        // Written with the note container's fields and read by its reader,
        // which consults the version recorded for "KxNoteContainer".
        registry.registerClass<KxPatternContainer>(KxPatternContainer::kClassName, 0, KxNoteContainer::kClassName);
        // Takes a factory because a sentence to be decoded is built with the DecodeTag
        // constructor.
        registry.registerClass(KxSentence::kClassName, KxSentence::kArchiveVersion,
                               [] { return std::make_shared<KxSentence>(KxSentence::DecodeTag{}); });
        registry.registerClass<KxPerformance>(KxPerformance::kClassName, KxPerformance::kArchiveVersion);
    });
}

vd::ArchiveValue integerList(const std::vector<int>& values) {
    vd::ArchiveValue::List list;
    list.reserve(values.size());
    for (int v : values) list.push_back(vd::ArchiveValue::integer(v));
    return vd::ArchiveValue(std::move(list));
}

std::vector<int> decodeIntegerList(vd::ArchiveReader& coder, const char* what) {
    std::vector<int> out;
    vd::ArchiveValue v = coder.decodeObject();
    if (v.isNil() || coder.failed()) return out;
    auto list = v.list();
    if (!list) {
        coder.fail(std::string(what) + " is not a list");
        return out;
    }
    out.reserve(list->size());
    for (const auto& e : *list) {
        auto n = e.number();
        // The range is tested before the cast to int, so 2147483648 is refused instead of being
        // narrowed. A number of kind Real is refused even when whole, such as 3.0, and one bad
        // element discards the entire list.
        if (!n || n->kind == vd::ArchiveNumber::Kind::Real || n->intValue() < INT32_MIN || n->intValue() > INT32_MAX) {
            coder.fail(std::string(what) + " holds a value that is not an integer");
            return {};
        }
        out.push_back(int(n->intValue()));
    }
    return out;
}

// Presence alone decides: an empty string is stored as a string, not as nil.
vd::ArchiveValue optionalString(const std::optional<std::string>& value) {
    return value ? vd::ArchiveValue(*value) : vd::ArchiveValue();
}

std::optional<std::string> decodeOptionalString(vd::ArchiveReader& coder, const char* what) {
    vd::ArchiveValue v = coder.decodeObject();
    if (auto s = v.string()) return *s;
    // Nil and a wrong kind both return null, but only the wrong kind fails the decode.
    if (!v.isNil()) coder.fail(std::string(what) + " is not a string");
    return std::nullopt;
}
