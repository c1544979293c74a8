#pragma once
// What a sentence asks of the document that holds it, held as a plain,
// possibly null pointer: a sentence being built, imported or converted has
// no document yet, and then registers no undo and reaches no editor or MIDI
// set-up.

#include <memory>

class KxMidiInfo;
class KxSong;
class KxSentenceEditorProtocol;

namespace vd {
class UndoManager;
}

class KxDocumentProtocol {
public:
    virtual ~KxDocumentProtocol() = default;
    virtual vd::UndoManager* undoManager() const = 0;
    // The document's current 32-part set-up; the document replaces it whole.
    virtual std::shared_ptr<const KxMidiInfo> midiInfo() const = 0;
    // The document's open sentence editor, or null.
    virtual KxSentenceEditorProtocol* sentenceEditor() const = 0;
    // The song whose commands change this document's model (its lock), or
    // null.
    virtual KxSong* song() const { return nullptr; }
};
