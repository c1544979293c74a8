#include "model/LilyStaff.h"

#include "model/KxTrack.h"
#include "model/ModelArchive.h"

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

void LilyStaff::initWithCoder(vd::ArchiveReader& coder) {
    auto name = decodeOptionalString(coder, "LilyPond staff: the name");
    auto instrumentName = decodeOptionalString(coder, "LilyPond staff: the instrument name");
    const int type = coder.decodeInt32();
    const int melodyTrack = coder.decodeInt32();
    const int leftHandTrack = coder.decodeInt32();
    const bool withDynamics = coder.decodeInt8() != 0;
    const bool withArticulations = coder.decodeInt8() != 0;
    const int octShift = coder.decodeInt32();
    if (coder.failed()) return;

    // The tracks are parts plus one and pick tracks by part; the type picks
    // the writer.
    if (type < kMelody || type > kChordCompornent) return coder.fail("LilyPond staff: unknown type");
    if (melodyTrack < 0 || melodyTrack > KxTrack::kPartCount || leftHandTrack < 0 ||
        leftHandTrack > KxTrack::kPartCount)
        return coder.fail("LilyPond staff: track outside the 32 parts");
    if (octShift < -1 || octShift > 1) return coder.fail("LilyPond staff: octave shift outside -1 to 1");

    _name = std::move(name);
    _instrumentName = std::move(instrumentName);
    _type = type;
    _melodyTrack = melodyTrack;
    _leftHandTrack = leftHandTrack;
    _withDynamics = withDynamics;
    _withArticulations = withArticulations;
    _octShift = octShift;
}
