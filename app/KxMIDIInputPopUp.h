#pragma once
#include <cstdint>
#include <optional>

#include "platform/MidiBackend.h"

class QComboBox;

// The pop-up of MIDI input sources: "None", the real sources online or in
// use, and the program's virtual destination. Each item carries its
// endpoint's unique id as item data (0 for "None").
class KxMIDIInputPopUp {
public:
    // The source or the virtual destination with that id; none for 0.
    static std::optional<vd::MidiEndpoint> endPointFromID(std::uint32_t uniqueId);
    // Empties and fills the pop-up, then selects the item of inputID.
    // Answers whether it was found; otherwise "None" stays selected.
    static bool buildMIDIInputPopUp(QComboBox* popUp, std::uint32_t inputID);
    // The unique id of the selected item's endpoint; 0 for "None" or no selection.
    static std::uint32_t selectedInputID(const QComboBox* popUp);
};
