#pragma once
// The voicing sheet: spreads a melody from the note clipboard over up to
// five staves as chord voices. Each of its five rows names a target track
// ("None" skips the row), the voice it takes (V1 the melody, V2 to V4 the
// chord voices below it) and an octave offset; a preset pop-up fills the
// rows with common spreads, which the user may then change row by row.
//
// The sheet only holds the choices: the editor fills it, applies the
// presets and writes the voices.

#include <array>
#include <functional>

#include "editor/KxSheet.h"

class QComboBox;
class QLineEdit;

class KxVoicingSheet : public KxSheet {
public:
    static constexpr int kRows = 5;
    static constexpr int kNoTarget = -1;
    static constexpr int kPresetCount = 6;
    // How far an octave offset may reach either way.
    static constexpr int kMaxOctaveOffset = 10;

    explicit KxVoicingSheet(QWidget* window);

    // The preset pop-up's action: called with the tag of the chosen preset.
    void setPresetAction(std::function<void(int tag)> action) { _presetAction = std::move(action); }

    // ---- Rows, numbered 1 to 5 ----
    // Empties every target pop-up down to "None" (tag -1).
    void clearTargets();
    // Adds a track to every target pop-up, with its index as tag.
    void addTarget(const QString& title, int tag);
    void selectTarget(int row, int tag);
    // The chosen target's tag, kNoTarget for "None" or a row outside 1 to 5.
    int targetTag(int row) const;
    // Selects "V1" to "V4" by tag; other tags leave the row as it is.
    void selectVoice(int row, int voice);
    // The voice tag, 0 for a row outside 1 to 5.
    int voiceTag(int row) const;
    void setOctave(int row, int octave);
    // The octave offset, 0 for a row outside 1 to 5 or a field without an
    // integer.
    int octave(int row) const;

    // ---- Presets ----
    void selectPreset(int tag);
    // The selected preset's tag, 0 when none is selected.
    int presetTag() const;

    // The controls, as the layout names them.
    QComboBox* o_voicingType = nullptr;
    std::array<QComboBox*, kRows> o_staff{};
    std::array<QComboBox*, kRows> o_voice{};
    std::array<QLineEdit*, kRows> o_oct{};

protected:
    // Every octave field holds an integer within the offset bounds.
    bool validate() const override;

private:
    static bool inRange(int row) { return row >= 1 && row <= kRows; }
    std::function<void(int)> _presetAction;
};
