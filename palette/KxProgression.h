#pragma once
// A favourite chord progression: up to eight chords in order (the progression
// ends at the first empty slot), the mode of the sentence it was taken from,
// its name (the chords' roman names, each followed by " - ") and the user's
// comment.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/Archive.h"

class KxChord;

class KxProgression final : public vd::Archivable {
public:
    static constexpr int kArchiveVersion = 2;
    static constexpr int kSlots = 8;
    // The kind of every progression the palette makes.
    static constexpr int kPaletteType = 4;

    KxProgression() = default;

    int mode() const { return _mode; }
    void setMode(int mode) { _mode = mode; }
    int type() const { return _progression_type; }
    void setType(int type) { _progression_type = type; }
    int order() const { return _order; }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    const std::optional<std::string>& comment() const { return _comment; }
    void setComment(std::optional<std::string> comment) { _comment = std::move(comment); }
    // Index 0 to 7; any other index is ignored.
    void setChordobj(std::shared_ptr<KxChord> chord, int index);
    // Null for an empty slot or an index outside 0 to 7.
    std::shared_ptr<KxChord> chordAtIndex(int index) const;

    std::string archiveClassName() const override { return "KxProgression"; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    // Version 1 archives carry no comment.
    void initWithCoder(vd::ArchiveReader& coder) override;
    // The reader takes whatever values the fields hold.
    std::optional<std::string> archiveFault() const override;

private:
    int _mode = 0;
    int _progression_type = 0;
    int _order = 0;
    std::string _name;
    std::optional<std::string> _comment;
    std::array<std::shared_ptr<KxChord>, kSlots> _chordArray;
};
