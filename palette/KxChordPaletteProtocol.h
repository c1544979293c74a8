#pragma once
// What the palette's views (the chord matrix, the chord views and the
// candidate and favourites tables) ask of the chord palette, held as a plain,
// possibly null pointer. Main thread.

#include <memory>
#include <optional>

#include "palette/KxCandidateSnapshot.h"
#include "theory/KxAuditionOutput.h"

class KxChord;

// The chord view on which the voicing controls act.
enum class KxChordViewRole { None, Container, Current };

// Where a chord picked in the palette sounds: the chord-notes track of the
// palette's sentence; no output when there is no such track.
struct KxChordAudition {
    KxAuditionOutput* output = nullptr;
    KxAuditionPart part;
    explicit operator bool() const { return output != nullptr; }
};

class KxChordPaletteProtocol {
public:
    virtual ~KxChordPaletteProtocol() = default;

    // The key and mode of the sentence shown; absent without one.
    virtual std::optional<KxSentenceKey> sentenceKey() const = 0;
    virtual KxChordAudition chordNotesAudition() const = 0;
    // The smoothing switch: on leads a new current chord toward the previous one.
    virtual bool isSmoothing() const = 0;

    virtual KxChordViewRole selectedChordView() const = 0;
    virtual void setSelectedChordView(KxChordViewRole view) = 0;
    void selectCurChordView() { setSelectedChordView(KxChordViewRole::Current); }

    // A new copy of the current container's chord; null without one.
    virtual std::shared_ptr<KxChord> selectedChord() const = 0;
    virtual std::shared_ptr<KxChord> curChord() const = 0;
    virtual std::shared_ptr<KxChord> beforeChord() const = 0;
    virtual void setCurChord(std::shared_ptr<KxChord> chord) = 0;
    // Takes effect only while the previous-chord lock is off.
    virtual void setBeforeChord(std::shared_ptr<KxChord> chord) = 0;
    virtual void setTargetChord(std::shared_ptr<KxChord> chord) = 0;

    // Return: writes the current chord into the current container.
    virtual void sendChordToContainer() = 0;
    // Space: toggles the player's Start/Stop state and acts on it.
    virtual void startStop() = 0;
    // Left and right arrows: the chord track's selection moves.
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
};
