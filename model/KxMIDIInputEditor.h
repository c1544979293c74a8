#pragma once
// What the MIDI input asks of the open sentence editor, on the main thread
// only.

#include <memory>

class KxSentenceProtocol;
class KxTrack;

// The five remote keys, in the order of the key-assignment table.
enum class KxRemoteKey { rightArrow = 0, leftArrow = 1, returnKey = 2, cKey = 3, deleteKey = 4 };

class KxMIDIInputEditor {
public:
    virtual ~KxMIDIInputEditor() = default;
    // The sentence shown, or null.
    virtual KxSentenceProtocol* selectedSentence() const = 0;
    // The track step input enters into (the chord-notes track, or the track
    // of the first-responder note view), or null.
    virtual std::shared_ptr<KxTrack> activeTrack() const = 0;
    // Right arrow, left arrow, C key and Delete, acted on the editor's first
    // responder (Return is answered by "decideMIDIInput").
    virtual void performRemoteKey(KxRemoteKey key) = 0;
};
