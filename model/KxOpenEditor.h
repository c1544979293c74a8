#pragma once
// An open sentence editor as the rest of the program sees it: what the model,
// the player and the MIDI input each ask of it, in one type the editor
// implements. Whoever keeps one keeps a plain, non-owning pointer and lets go
// of it when KxEditorSession announces its close.
//
// An editor is opened in the session when its window opens and closed there
// when its window closes, at the latest in its own destructor (while it is
// still whole, so that observers of the close may still ask it).

#include "model/KxMIDIInputEditor.h"
#include "model/KxPlayerEditorProtocol.h"
#include "model/KxSentenceEditorProtocol.h"

class KxOpenEditor : public KxSentenceEditorProtocol,
                                  public KxPlayerEditorProtocol,
                                  public KxMIDIInputEditor {
public:
    ~KxOpenEditor() override = default;
    // One override answers all three bases.
    KxSentenceProtocol* selectedSentence() const override = 0;
};
