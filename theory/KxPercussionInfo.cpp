/*
 * Builds, copies and archives one drum entry. Note number, name and lane position are written and
 * read in the same order, and reading changes the object only once all three have been accepted.
 */
#include "theory/KxPercussionInfo.h"

#include <typeinfo>

KxPercussionInfo::KxPercussionInfo(int noteNumber, std::string name)
    : _noteNumber(static_cast<std::uint8_t>(noteNumber)), _name(std::move(name)) {}

std::shared_ptr<KxPercussionInfo> KxPercussionInfo::copy() const {
    return std::make_shared<KxPercussionInfo>(_noteNumber, _name);
}

void KxPercussionInfo::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // Numbers 0..127 pass through the signed byte unchanged, while higher ones turn negative: 200
    // becomes -56, which initWithCoder refuses.
    coder.encodeInt8(static_cast<std::int8_t>(_noteNumber));
    coder.encodeObject(_name);
    coder.encodeFloat(_noteHeight);
}

void KxPercussionInfo::initWithCoder(vd::ArchiveReader& coder) {
    const std::int8_t number = coder.decodeInt8();
    std::string name = coder.decodeString();
    const float height = coder.decodeFloat();
    if (coder.failed()) return;
    // The note number goes out as a MIDI data byte.
    if (number < 0) {
        coder.fail("drum note number out of range 0..127");
        return;
    }
    _noteNumber = static_cast<std::uint8_t>(number);
    _name = std::move(name);
    _noteHeight = height;
    // Reset explicitly, because the object being decoded into may already hold a count and a
    // replaced note.
    _noOfNotes = 0;
    _beforeNumber = -1;
}

std::optional<std::string> KxPercussionInfo::archiveFault() const {
    // The verdict covers only this class's own fields, so a derived object gets nullopt.
    if (typeid(*this) != typeid(KxPercussionInfo)) return std::nullopt;
    // Written as a signed byte, which the reader takes from 0 up.
    if (static_cast<std::int8_t>(_noteNumber) < 0) return std::string("drum note number out of range 0..127");
    return std::string();
}
