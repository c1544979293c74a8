#pragma once
// One staff group of a LilyPond export configuration, as the document stores
// it: its names, what it writes (0 melody, 1 chord names, 2 chord
// components), the parts it takes its tracks from (part number + 1, 0 for
// none), its flags and the octave shift of chord components.

#include <optional>
#include <string>

#include "platform/Archive.h"

class LilyStaff : public vd::Archivable {
public:
    static constexpr const char* kClassName = "LilyStaff";
    static constexpr int kArchiveVersion = 1;
    static constexpr int kMelody = 0;
    static constexpr int kChordName = 1;
    static constexpr int kChordCompornent = 2;

    LilyStaff() = default;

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

private:
    std::optional<std::string> _name;
    std::optional<std::string> _instrumentName;
    int _type = kMelody;
    int _melodyTrack = 0;
    int _leftHandTrack = 0;
    bool _withDynamics = false;
    bool _withArticulations = false;
    int _octShift = 0;
};
