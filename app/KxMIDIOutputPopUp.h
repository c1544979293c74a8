#pragma once
#include <cstdint>

class QComboBox;

// Pop-ups of the shared MIDI manager's destinations. Each item carries its
// endpoint's unique id as item data.
class KxMIDIOutputPopUp {
public:
    // Empties the pop-up, adds one item per destination under its display
    // name, and selects the item of outputID. Answers whether one was
    // selected; otherwise the selection is the pop-up's own (its first item).
    static bool buildMIDIOutputPopUp(QComboBox* popUp, std::uint32_t outputID);
    // The unique id of the selected item's endpoint; 0 without a selection.
    static std::uint32_t selectedOutputID(const QComboBox* popUp);
};
