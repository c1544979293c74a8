#pragma once
// What the player asks of the document whose performances it plays (the
// document, below the MIDI engine, implements it).

#include <memory>
#include "model/KxModelLock.h"
#include <string>

class KxMidiInfo;

class KxPlayerDocumentProtocol {
public:
    virtual ~KxPlayerDocumentProtocol() = default;
    // The model lock: the main thread holds it around every change of the
    // document's sentences, tracks and containers, the playback thread while
    // it reads a beat. Nobody holds it while waiting for another thread, and
    // the main thread does not hold it when it drives the player.
    virtual KxModelLock& modelLock() const = 0;
    // The document's 32-part MIDI set-up (replaced whole by the document).
    virtual std::shared_ptr<const KxMidiInfo> midiInfo() const = 0;
    virtual std::string displayName() const = 0;
};
