#pragma once
// Stored archive forms of tracks and note containers at each class version,
// for the tests that open files written by earlier versions.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TrackTestSupport.h"
#include "theory/KxStaff.h"

namespace modeltest {

using Fields = std::vector<StoredFields::Field>;
using V = vd::ArchiveValue;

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

}  // namespace modeltest
