/*
 * Writes and reads a range as name, top and bottom in that fixed order, holding both ends to
 * 0..127 when reading and when asked for faults.
 */
#include "theory/KxNoteRange.h"

#include <typeinfo>

void KxNoteRange::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(_rangeName);
    coder.encodeInt32(_top);
    coder.encodeInt32(_bottom);
}

void KxNoteRange::initWithCoder(vd::ArchiveReader& coder) {
    std::string name = coder.decodeString();
    const std::int32_t top = coder.decodeInt32();
    const std::int32_t bottom = coder.decodeInt32();
    // Fields are assigned only after both checks, so a failed decode leaves the range as it was.
    if (coder.failed()) return;
    // The piano roll marks notes against these, so they must be MIDI notes.
    if (top < 0 || top > 127 || bottom < 0 || bottom > 127) {
        coder.fail("note range outside the MIDI notes 0..127");
        return;
    }
    _rangeName = std::move(name);
    _top = top;
    _bottom = bottom;
}

std::optional<std::string> KxNoteRange::archiveFault() const {
    // Only an exact KxNoteRange is judged; a derived object gets nullopt.
    if (typeid(*this) != typeid(KxNoteRange)) return std::nullopt;
    if (_top < 0 || _top > 127 || _bottom < 0 || _bottom > 127)
        return std::string("note range outside the MIDI notes 0..127");
    return std::string();
}
