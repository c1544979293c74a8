/*
 * Copies, archives and restores one export configuration. Writing and reading share one fixed
 * field order, so a change to either needs the same change in the other. The octave check serves
 * both directions: archiveFault() applies it to the fields held, initWithCoder() to the values
 * just decoded. Reading gathers everything in locals and assigns the fields only at the end, so a
 * failed read leaves the object as it was.
 */
#include "model/KxLilyConfig.h"

#include <algorithm>
#include <typeinfo>

#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "model/ModelArchive.h"

// Copy construction brings over the fields but leaves both lists pointing at the original's
// entries and staves; the loops then swap each pointer for a copy. Neither list may hold null
// here, since every element is dereferenced.
std::shared_ptr<KxLilyConfig> KxLilyConfig::copy() const {
    auto c = std::make_shared<KxLilyConfig>(*this);
    for (auto& e : c->_lilyArray) e = e->copy();
    for (auto& s : c->_lilyStaffArray) s = s->copy();
    return c;
}

void KxLilyConfig::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(optionalString(_configName));
    coder.encodeObject(optionalString(_pluginName));
    coder.encodeObject(optionalString(_title));
    coder.encodeObject(optionalString(_composer));
    coder.encodeInt8(_needsInstName ? 1 : 0);
    coder.encodeObject(optionalString(_papersize));
    coder.encodeObjectList(_lilyArray);
    coder.encodeObjectList(_lilyStaffArray);
    coder.encodeInt8(_isLandscape ? 1 : 0);
    coder.encodeInt8(_isSmallPrint ? 1 : 0);
    coder.encodeInt8(_needsC ? 1 : 0);
    coder.encodeInt8(_needsBb ? 1 : 0);
    coder.encodeInt8(_needsEb ? 1 : 0);
    coder.encodeInt32(_octBb);
    coder.encodeInt32(_octEb);
    // Written last because the reader expects it only from version 2 on; the fields before it keep
    // their places in every accepted version.
    coder.encodeObject(optionalString(_subTitle));
}

namespace {
// Each octave value picks one of the two columns of the panel's matrix.
const char* octaveFault(int octBb, int octEb) {
    if (octBb < 0 || octBb > 1 || octEb < 0 || octEb > 1) return "LilyPond configuration: octave choice is neither 0 nor 1";
    return nullptr;
}
}  // namespace

std::optional<std::string> KxLilyConfig::archiveFault() const {
    // A derived class gets nullopt instead of a verdict, since these checks cover only the fields
    // of this exact class.
    if (typeid(*this) != typeid(KxLilyConfig)) return std::nullopt;
    if (const char* fault = octaveFault(_octBb, _octEb)) return std::string(fault);
    // A missing entry or staff reads as an object of the wrong class.
    auto anyNull = [](const auto& list) { return std::any_of(list.begin(), list.end(), [](const auto& e) { return !e; }); };
    if (anyNull(_lilyArray) || anyNull(_lilyStaffArray)) return std::string("a list holds an object of the wrong class");
    return std::string();
}

void KxLilyConfig::initWithCoder(vd::ArchiveReader& coder) {
    const int version = coder.versionForClassName(kClassName);
    // Versions 0 to 2 are accepted; any other fails before a single field is decoded.
    if (version < 0 || version > kArchiveVersion)
        return coder.fail("LilyPond configuration: unknown class version " + std::to_string(version));
    auto configName = decodeOptionalString(coder, "LilyPond configuration: the name");
    auto pluginName = decodeOptionalString(coder, "LilyPond configuration: the plug-in name");
    auto title = decodeOptionalString(coder, "LilyPond configuration: the title");
    auto composer = decodeOptionalString(coder, "LilyPond configuration: the composer");
    const bool needsInstName = coder.decodeInt8() != 0;
    auto papersize = decodeOptionalString(coder, "LilyPond configuration: the paper size");
    auto entries = coder.decodeObjectList<LilyInfo>();
    auto staves = coder.decodeObjectList<LilyStaff>();
    const bool isLandscape = coder.decodeInt8() != 0;
    const bool isSmallPrint = coder.decodeInt8() != 0;
    const bool needsC = coder.decodeInt8() != 0;
    const bool needsBb = coder.decodeInt8() != 0;
    const bool needsEb = coder.decodeInt8() != 0;
    const int octBb = coder.decodeInt32();
    const int octEb = coder.decodeInt32();
    // Stays unset for versions 0 and 1, and the assignment below then clears any subtitle the
    // object had.
    std::optional<std::string> subTitle;
    if (version >= 2) subTitle = decodeOptionalString(coder, "LilyPond configuration: the subtitle");
    // Must precede the range check and the assignments: after a failed read the decoded values
    // mean nothing.
    if (coder.failed()) return;

    if (const char* fault = octaveFault(octBb, octEb)) return coder.fail(fault);

    _configName = std::move(configName);
    _pluginName = std::move(pluginName);
    _title = std::move(title);
    _subTitle = std::move(subTitle);
    _composer = std::move(composer);
    _needsInstName = needsInstName;
    _papersize = std::move(papersize);
    _isLandscape = isLandscape;
    _lilyArray = std::move(entries);
    _lilyStaffArray = std::move(staves);
    _isSmallPrint = isSmallPrint;
    _needsC = needsC;
    _needsBb = needsBb;
    _needsEb = needsEb;
    _octBb = octBb;
    _octEb = octEb;
}
