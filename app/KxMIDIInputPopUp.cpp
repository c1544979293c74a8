/*
 * Fills a pop-up with the MIDI backend's sources and its virtual destination, and translates
 * between items and endpoints by unique id. The id travels as 32-bit item data, so selection does
 * not depend on names or positions.
 */
#include "app/KxMIDIInputPopUp.h"

#include <QComboBox>
#include <QCoreApplication>

std::optional<vd::MidiEndpoint> KxMIDIInputPopUp::endPointFromID(std::uint32_t uniqueId) {
    // 0 means "None", and a virtual destination that is absent also has id 0, so without this test
    // 0 could match that empty endpoint.
    if (uniqueId == 0) return std::nullopt;
    const vd::MidiBackend& backend = vd::MidiSystem::backend();
    for (const vd::MidiEndpoint& e : backend.sources())
        if (e.uniqueId == uniqueId) return e;
    const vd::MidiEndpoint own = backend.virtualDestination();
    if (own.uniqueId == uniqueId) return own;
    return std::nullopt;
}

bool KxMIDIInputPopUp::buildMIDIInputPopUp(QComboBox* popUp, std::uint32_t inputID) {
    if (!popUp) return false;
    popUp->clear();
    popUp->addItem(QCoreApplication::translate("KxMIDIInputPopUp", "None"), QVariant::fromValue(std::uint32_t(0)));
    const vd::MidiBackend& backend = vd::MidiSystem::backend();
    const std::vector<vd::MidiEndpoint> sources = backend.sources();
    for (const vd::MidiEndpoint& e : sources)
        popUp->addItem(QString::fromStdString(e.name), QVariant::fromValue(e.uniqueId));
    if (sources.size() > 1) popUp->insertSeparator(popUp->count());
    const vd::MidiEndpoint own = backend.virtualDestination();
    if (own.uniqueId != 0) popUp->addItem(QString::fromStdString(own.name), QVariant::fromValue(own.uniqueId));

    const auto found = endPointFromID(inputID);
    if (!found) return false;
    // The item is found by its data because positions vary: with two sources the separator takes
    // index 3 and the virtual destination index 4.
    const int index = popUp->findData(QVariant::fromValue(found->uniqueId));
    if (index < 0) return false;
    popUp->setCurrentIndex(index);
    return true;
}

std::uint32_t KxMIDIInputPopUp::selectedInputID(const QComboBox* popUp) {
    // An empty pop-up has index -1 and reads as "None".
    if (!popUp || popUp->currentIndex() < 0) return 0;
    return popUp->currentData().value<std::uint32_t>();
}
