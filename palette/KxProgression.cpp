/*
 * Guards access to the chord slots and carries a progression into and out of an archive. The
 * values are written without keys, so initWithCoder must read them in the very order
 * encodeWithCoder writes them: mode, type, order, name, slots, comment.
 */
#include "palette/KxProgression.h"

#include <typeinfo>

#include "theory/KxChord.h"

void KxProgression::setChordobj(std::shared_ptr<KxChord> chord, int index) {
    if (index < 0 || index >= kSlots) return;
    _chordArray[std::size_t(index)] = std::move(chord);
}

std::shared_ptr<KxChord> KxProgression::chordAtIndex(int index) const {
    if (index < 0 || index >= kSlots) return nullptr;
    return _chordArray[std::size_t(index)];
}

void KxProgression::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeInt32(_mode);
    coder.encodeInt32(_progression_type);
    coder.encodeInt32(_order);
    coder.encodeObject(_name);
    // Empty slots are written too, since the reader always takes eight objects here.
    for (const auto& chord : _chordArray) coder.encodeObject(chord);
    // A missing comment is stored as nil, which keeps it distinct from an empty one.
    coder.encodeObject(_comment ? vd::ArchiveValue(*_comment) : vd::ArchiveValue());
}

std::optional<std::string> KxProgression::archiveFault() const {
    if (typeid(*this) != typeid(KxProgression)) return std::nullopt;
    return std::string();
}

void KxProgression::initWithCoder(vd::ArchiveReader& coder) {
    const int version = coder.versionForClassName("KxProgression");
    KxProgression p;
    p._mode = coder.decodeInt32();
    p._progression_type = coder.decodeInt32();
    p._order = coder.decodeInt32();
    p._name = coder.decodeString();
    for (auto& chord : p._chordArray) chord = coder.decodeObjectOfType<KxChord>();
    if (version >= 2) {
        vd::ArchiveValue comment = coder.decodeObject();
        if (const std::string* text = comment.string())
            p._comment = *text;
        else if (!comment.isNil())
            coder.fail("KxProgression: the comment is not a string");
    }
    // Everything above went into a local, so a read that fails halfway leaves this object as it
    // was.
    if (coder.failed()) return;
    *this = std::move(p);
}
