/*
 * Copies, names and archives one staff group. The writer puts eight values into the archive in a
 * fixed order and the reader takes them back in that order, holding them in locals until they
 * pass, so a refused archive leaves the staff as it was. The reader and archiveFault share one
 * range check and so agree on what is valid. Identifiers and part texts are neither copied nor
 * archived.
 */
#include "model/LilyStaff.h"

#include <typeinfo>

#include "model/KxTrack.h"
#include "model/ModelArchive.h"

LilyStaff::LilyStaff(int type, std::string name) : _name(std::move(name)), _type(type) {}

std::shared_ptr<LilyStaff> LilyStaff::copy() const {
    auto c = std::make_shared<LilyStaff>();
    c->_name = _name;
    c->_instrumentName = _instrumentName;
    c->_type = _type;
    c->_melodyTrack = _melodyTrack;
    c->_leftHandTrack = _leftHandTrack;
    c->_withDynamics = _withDynamics;
    c->_withArticulations = _withArticulations;
    c->_octShift = _octShift;
    return c;
}

// The list is const but its staves are not: a change made through one of these pointers shows for
// every later caller, so take a copy() before editing.
const std::vector<std::shared_ptr<LilyStaff>>& LilyStaff::templates() {
    static const std::vector<std::shared_ptr<LilyStaff>> list = {
        std::make_shared<LilyStaff>(kMelody, "Melody"),
        std::make_shared<LilyStaff>(kChordName, "ChordName"),
        std::make_shared<LilyStaff>(kChordCompornent, "ChordCompornent"),
    };
    return list;
}

// Reads the type at the time of the call, so set the type first: type 1 with suffix "A" gives
// "chordA", and a later setType leaves that name standing.
void LilyStaff::setMelodyIdentifier(const std::string& suffix) {
    switch (_type) {
        case kMelody: _melodyIdentifier = "melody" + suffix; break;
        case kChordName: _melodyIdentifier = "chord" + suffix; break;
        case kChordCompornent: _melodyIdentifier = "compornent" + suffix; break;
        default: break;
    }
}

void LilyStaff::setLeftHandIdentifier(const std::string& suffix) { _leftHandIdentifier = "left" + suffix; }

void LilyStaff::setDynamicsIdentifier(const std::string& suffix) { _dynamicsIdentifier = "dynamics" + suffix; }

void LilyStaff::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(optionalString(_name));
    coder.encodeObject(optionalString(_instrumentName));
    coder.encodeInt32(_type);
    coder.encodeInt32(_melodyTrack);
    coder.encodeInt32(_leftHandTrack);
    coder.encodeInt8(_withDynamics ? 1 : 0);
    coder.encodeInt8(_withArticulations ? 1 : 0);
    coder.encodeInt32(_octShift);
}

const char* LilyStaff::fieldFault(int type, int melodyTrack, int leftHandTrack, int octShift) {
    // The tracks are parts plus one and pick tracks by part; the type picks
    // the writer.
    if (type < kMelody || type > kChordCompornent) return "LilyPond staff: unknown type";
    // Tracks are stored as part plus one, so the upper bound is inclusive: 1 is part 0, kPartCount
    // is the last part, and 0 passes as no track.
    if (melodyTrack < 0 || melodyTrack > KxTrack::kPartCount || leftHandTrack < 0 ||
        leftHandTrack > KxTrack::kPartCount)
        return "LilyPond staff: track outside the 32 parts";
    if (octShift < -1 || octShift > 1) return "LilyPond staff: octave shift outside -1 to 1";
    return nullptr;
}

std::optional<std::string> LilyStaff::archiveFault() const {
    // Only an exact LilyStaff is judged. A derived class gets null, because this check knows
    // nothing of fields it may add.
    if (typeid(*this) != typeid(LilyStaff)) return std::nullopt;
    const char* fault = fieldFault(_type, _melodyTrack, _leftHandTrack, _octShift);
    return std::string(fault ? fault : "");
}

void LilyStaff::initWithCoder(vd::ArchiveReader& coder) {
    auto name = decodeOptionalString(coder, "LilyPond staff: the name");
    auto instrumentName = decodeOptionalString(coder, "LilyPond staff: the instrument name");
    const int type = coder.decodeInt32();
    const int melodyTrack = coder.decodeInt32();
    const int leftHandTrack = coder.decodeInt32();
    const bool withDynamics = coder.decodeInt8() != 0;
    const bool withArticulations = coder.decodeInt8() != 0;
    const int octShift = coder.decodeInt32();
    // Must come before the range check, so that values from a failed read are neither judged nor
    // stored.
    if (coder.failed()) return;

    if (const char* fault = fieldFault(type, melodyTrack, leftHandTrack, octShift)) return coder.fail(fault);

    _name = std::move(name);
    _instrumentName = std::move(instrumentName);
    _type = type;
    _melodyTrack = melodyTrack;
    _leftHandTrack = leftHandTrack;
    _withDynamics = withDynamics;
    _withArticulations = withArticulations;
    _octShift = octShift;
}
