/*
 * Forwards the shell's MIDI service calls to two singletons: output, destinations and the
 * metronome go to KxMIDIManager, and the buffer reset goes to KxMIDIInput. The object holds no
 * state of its own.
 */
#include "midi/ui/KxMidiEngineServices.h"

#include "midi/KxMIDIInput.h"
#include "midi/output/KxMIDIManager.h"

KxMidiEngineServices& KxMidiEngineServices::sharedInstance() {
    static KxMidiEngineServices shared;
    return shared;
}

// Called just to reach the shared manager; the reference it returns is dropped.
void KxMidiEngineServices::start() { KxMIDIManager::sharedInstance(); }

std::vector<vd::MidiEndpoint> KxMidiEngineServices::destinations() const {
    return KxMIDIManager::sharedInstance().destinations();
}

vd::ObserverToken KxMidiEngineServices::observeDestinations(std::function<void()> changed) {
    auto& center = vd::NotificationCenter::defaultCenter();
    // The manager is given as the notification's object, and the returned token carries the
    // registration to the caller.
    return vd::ObserverToken(center, center.addObserver(kMIDIDidChangeNotification, &KxMIDIManager::sharedInstance(),
                                                        [changed = std::move(changed)](const vd::Notification&) {
                                                            // An empty callback is accepted: calling an empty
                                                            // std::function would throw std::bad_function_call.
                                                            if (changed) changed();
                                                        }));
}

void KxMidiEngineServices::sendGMsytemOn(std::uint32_t destId, int type) {
    KxMIDIManager::sharedInstance().sendGMsytemOn(destId, type);
}

void KxMidiEngineServices::sendAllNoteOff(std::uint32_t destId, int channel) {
    KxMIDIManager::sharedInstance().sendAllNoteOff(destId, channel);
}

void KxMidiEngineServices::resetAllController(std::uint32_t destId, int channel) {
    KxMIDIManager::sharedInstance().resetAllController(destId, channel);
}

bool KxMidiEngineServices::setMetronomeOnOff(bool itemIsOn) {
    return KxMIDIManager::sharedInstance().setMetronomeOnOff(itemIsOn);
}

void KxMidiEngineServices::resetBuffer() { KxMIDIInput::sharedInstance().resetBuffer(); }
