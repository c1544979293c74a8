/*
 * Lists the shared MIDI services' destinations in a pop-up and reads the chosen id back from the
 * item data. There is no "None" item, so without destinations the pop-up stays empty and the id
 * read is 0.
 */
#include "app/KxMIDIOutputPopUp.h"

#include <QComboBox>

#include "app/KxMidiServices.h"

bool KxMIDIOutputPopUp::buildMIDIOutputPopUp(QComboBox* popUp, std::uint32_t outputID) {
    if (!popUp) return false;
    popUp->clear();
    bool selected = false;
    for (const vd::MidiEndpoint& e : KxMidiServices::shared().destinations()) {
        popUp->addItem(QString::fromStdString(e.name), QVariant::fromValue(e.uniqueId));
        // An outputID of 0 means no choice and matches nothing, even an endpoint whose id is 0.
        if (e.uniqueId == outputID && outputID != 0) {
            popUp->setCurrentIndex(popUp->count() - 1);
            selected = true;
        }
    }
    return selected;
}

std::uint32_t KxMIDIOutputPopUp::selectedOutputID(const QComboBox* popUp) {
    if (!popUp || popUp->currentIndex() < 0) return 0;
    return popUp->currentData().value<std::uint32_t>();
}
