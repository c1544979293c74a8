#pragma once
// One staff group of a LilyPond export configuration, as the document stores
// it: its names, what it writes (0 melody, 1 chord names, 2 chord
// components), the parts it takes its tracks from (part number + 1, 0 for
// none), its flags and the octave shift of chord components.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Archive.h"

class LilyStaff : public vd::Archivable {
public:
    static constexpr const char* kClassName = "LilyStaff";
    static constexpr int kArchiveVersion = 1;
    static constexpr int kMelody = 0;
    static constexpr int kChordName = 1;
    static constexpr int kChordCompornent = 2;

    LilyStaff() = default;
    LilyStaff(int type, std::string name);

    // The eight stored fields; the texts start empty, the identifiers unset.
    std::shared_ptr<LilyStaff> copy() const;

    // The three template staves, Melody, ChordName and ChordCompornent, from
    // which new staves are made. Built once.
    static const std::vector<std::shared_ptr<LilyStaff>>& templates();

    // Identifiers from a suffix: the melody one by type ("melody", "chord",
    // "compornent"; another type keeps the old one), "left" and "dynamics".
    // Each is both a LilyPond variable and a part file's name.
    void setMelodyIdentifier(const std::string& suffix);
    void setLeftHandIdentifier(const std::string& suffix);
    void setDynamicsIdentifier(const std::string& suffix);
    const std::string& melodyIdentifier() const { return _melodyIdentifier; }
    const std::string& leftHandIdentifier() const { return _leftHandIdentifier; }
    const std::string& dynamicsIdentifier() const { return _dynamicsIdentifier; }

    // The part texts the LilyPond writer builds; never archived.
    std::string& melodyString() { return _melodyString; }
    std::string& leftHandString() { return _leftHandString; }
    std::string& dynamicsString() { return _dynamicsString; }
    const std::string& melodyString() const { return _melodyString; }
    const std::string& leftHandString() const { return _leftHandString; }
    const std::string& dynamicsString() const { return _dynamicsString; }

    const std::optional<std::string>& name() const { return _name; }
    void setName(std::optional<std::string> name) { _name = std::move(name); }
    const std::optional<std::string>& instrumentName() const { return _instrumentName; }
    void setInstrumentName(std::optional<std::string> name) { _instrumentName = std::move(name); }
    int type() const { return _type; }
    void setType(int type) { _type = type; }
    int melodyTrack() const { return _melodyTrack; }
    void setMelodyTrack(int track) { _melodyTrack = track; }
    int leftHandTrack() const { return _leftHandTrack; }
    void setLeftHandTrack(int track) { _leftHandTrack = track; }
    bool withDynamics() const { return _withDynamics; }
    void setWithDynamics(bool value) { _withDynamics = value; }
    bool withArticulations() const { return _withArticulations; }
    void setWithArticulations(bool value) { _withArticulations = value; }
    int octShift() const { return _octShift; }
    void setOctShift(int shift) { _octShift = shift; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    // Why the reader refuses these values; null when it takes them.
    static const char* fieldFault(int type, int melodyTrack, int leftHandTrack, int octShift);

    std::optional<std::string> _name;
    std::optional<std::string> _instrumentName;
    int _type = kMelody;
    int _melodyTrack = 0;
    int _leftHandTrack = 0;
    bool _withDynamics = false;
    bool _withArticulations = false;
    int _octShift = 0;
    std::string _melodyString;
    std::string _leftHandString;
    std::string _dynamicsString;
    std::string _melodyIdentifier;
    std::string _leftHandIdentifier;
    std::string _dynamicsIdentifier;
};
