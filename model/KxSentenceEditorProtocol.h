#pragma once
// What the model asks of a document's open sentence editor, held as a plain,
// possibly null pointer.

class KxChordTrackViewProtocol;
class KxSentenceProtocol;
class KxTrack;

class KxSentenceEditorProtocol {
public:
    virtual ~KxSentenceEditorProtocol() = default;
    // The sentence shown, or null when the sentence table has no selection.
    virtual KxSentenceProtocol* selectedSentence() const = 0;
    // The chord strip; alive while the editor is open.
    virtual KxChordTrackViewProtocol* chordTrackView() const = 0;
    // Recomputes the caution mark of every instrument track shown.
    virtual void checkOverlap() = 0;
    // Restacks the rows after a track was expanded or collapsed.
    virtual void muteUpdate(bool expand, KxTrack* track) = 0;
    // Lays the editor out again; true also recomputes every container's bounds.
    virtual void setUpView(bool recomputeBounds) = 0;
};
