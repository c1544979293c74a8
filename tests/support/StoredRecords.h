#pragma once
// The stored forms of earlier versions (or of damaged files): fields written
// under a class name and version of the caller's choice, and the fields of
// note containers, tracks, phrases and phrase containers at each archive
// version. Shared by the tests that open such files and the fuzz seeds; no
// test framework needed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/KxTrack.h"
#include "platform/Archive.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

namespace modeltest {

class StoredFields : public vd::Archivable {
public:
    using Field = std::function<void(vd::ArchiveWriter&)>;
    StoredFields(std::string name, std::vector<Field> fields) : _name(std::move(name)), _fields(std::move(fields)) {}
    std::string archiveClassName() const override { return _name; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override {
        for (const auto& f : _fields) f(coder);
    }
    void initWithCoder(vd::ArchiveReader&) override {}

private:
    std::string _name;
    std::vector<Field> _fields;
};

using Fields = std::vector<StoredFields::Field>;
using V = vd::ArchiveValue;

inline StoredFields::Field i32(std::int32_t v) {
    return [v](vd::ArchiveWriter& c) { c.encodeInt32(v); };
}
inline StoredFields::Field i8(std::int8_t v) {
    return [v](vd::ArchiveWriter& c) { c.encodeInt8(v); };
}
inline StoredFields::Field u8(std::uint8_t v) {
    return [v](vd::ArchiveWriter& c) { c.encodeUInt8(v); };
}
inline StoredFields::Field obj(vd::ArchiveValue v) {
    return [v](vd::ArchiveWriter& c) { c.encodeObject(v); };
}

inline std::shared_ptr<StoredFields> stored(const std::string& name, Fields fields) {
    return std::make_shared<StoredFields>(name, std::move(fields));
}

// A stored note container of a given archive version.
struct StoredNote {
    int bar = 1, beat = 0, position = 0, duration = 960, part = 0, tie = 0, kind = 0, dynamic = 0;
    int vcoeff = 70, program = 5, bendType = 2, accent = 0;
    Fields fields(int version) const {
        Fields f = {obj(V()), obj(V(std::make_shared<KxNote>("D ", 4, 100, 0))),
                    i32(bar), i32(beat), i32(position), i32(duration), i32(part), i32(tie), i32(0), i32(accent),
                    i32(1), i32(0), i8(1), i8(0), i32(kind), i32(dynamic)};
        if (version >= 2) f.push_back(i8(1));
        if (version >= 3) f.push_back(i32(vcoeff));
        if (version >= 4) f.insert(f.end(), {u8(std::uint8_t(program)), u8(1), u8(2)});
        if (version >= 5) f.insert(f.end(), {u8(std::uint8_t(bendType)), u8(20), u8(1)});
        if (version >= 6) f.push_back(obj(V(vd::ArchiveValue::Bytes{0x43, 0x10})));
        return f;
    }
};

// A stored track of a given archive version holding the given contents.
inline Fields trackFields(int version, V contents, V barInfo = V(vd::ArchiveValue::List{}), int trackNo = 2,
                          int createKind = 0, int staffType = 1) {
    Fields f = {obj(V()),
                obj(V("Bass")),
                obj(V("Bb")),
                i8(1),
                i8(0),
                i32(staffType),
                i32(2),
                i32(77),
                i32(trackNo),
                i32(-1),
                i32(createKind),
                i32(1),
                i32(2),
                i32(3),
                obj(std::move(contents)),
                obj(std::move(barInfo)),
                obj(V(vd::ArchiveValue::List{vd::ArchiveValue::integer(92), vd::ArchiveValue::integer(80)}))};
    if (version >= 1) f.push_back(obj(V::listOf(KxStaff::defalutDrumSet())));
    if (version >= 2) f.push_back(obj(V(KxStaff::noteRanges().at(3)->copy())));
    return f;
}

inline const std::map<std::string, int> kCurrent = {{"KxTrack", 2},         {"KxNoteContainer", 6},
                                                    {"KxBarInfo", 0},       {"KxChordContainer", 1},
                                                    {"KxPercussionInfo", 0}, {"KxNoteRange", 0}};

inline std::map<std::string, int> versions(std::map<std::string, int> changes) {
    auto v = kCurrent;
    for (auto& [k, n] : changes) v[k] = n;
    return v;
}

// A stored phrase of a given version: its catalog identity and two tracks.
inline std::shared_ptr<StoredFields> storedPhrase(const std::string& className, int version, const std::string& style,
                                                  const std::string& name, int type) {
    Fields f = {obj(V(style)), obj(V(name)), obj(V("D ")), i32(type), i32(0), i32(3), i32(4), i32(120), i32(2),
                i32(5760), obj(V(std::make_shared<KxTrack>())),
                obj(V::listOf(std::vector<std::shared_ptr<KxTrack>>{std::make_shared<KxTrack>()}))};
    if (version >= 2) f.insert(f.end(), {i32(33), i32(1), i32(2)});
    if (version >= 3) f.push_back(obj(V("BassPlayBackTrack")));
    return stored(className, f);
}

inline std::map<std::string, int> phraseVersions(int phraseVersion, int containerVersion = 2) {
    return versions({{"KxPhrase", phraseVersion},
                     {"KxPhraseContainer", containerVersion},
                     {"KxRWBassPhrase", 0},
                     {"KxRFillPhrase", 0}});
}

// A phrase container stored with its rendering: two notes in bar 1 (beats 0
// and 2) and one in bar 2.
inline std::shared_ptr<StoredFields> storedPhraseContainer(int version, std::shared_ptr<StoredFields> phrase,
                                                           std::vector<std::int64_t> index = {10000, 20002}) {
    StoredNote marker;
    marker.duration = 7680;
    Fields f = marker.fields(6);
    std::vector<std::shared_ptr<StoredFields>> rendered;
    for (auto [bar, beat] : {std::pair{1, 0}, {1, 2}, {2, 1}}) {
        StoredNote r;
        r.bar = bar;
        r.beat = beat;
        rendered.push_back(stored("KxNoteContainer", r.fields(6)));
    }
    vd::ArchiveValue::List indexList;
    for (auto v : index) indexList.push_back(vd::ArchiveValue::integer(v));
    f.insert(f.end(), {obj(V(phrase)), i8(0), obj(V::listOf(rendered)), obj(V(indexList))});
    if (version >= 2) f.push_back(i8(1));
    return stored("KxPhraseContainer", f);
}

// Archives root, each class name in versions written at the version given
// (under the superclass the program registers for it, if any), KxNote and
// KxChord at their own unless named there; empty, with why, when it cannot.
inline std::vector<std::uint8_t> storedArchive(const vd::ArchiveValue& root, const std::map<std::string, int>& versions,
                                               std::string* error, int format = vd::kCurrentArchiveFormat) {
    vd::ArchiveRegistry registry;
    if (!versions.count("KxNote")) registry.registerClass<KxNote>("KxNote", KxNote::kArchiveVersion);
    if (!versions.count("KxChord")) registry.registerClass<KxChord>("KxChord", KxChord::kArchiveVersion);
    for (const auto& [name, version] : versions)
        registry.registerClass(name, version, [] { return std::shared_ptr<vd::Archivable>(); },
                               vd::ArchiveRegistry::shared().superclass(name));
    return vd::ArchiveWriter::archivedData(root, error, registry, {}, format);
}

}  // namespace modeltest
