#pragma once
// Takes the values that playback and click-to-hear send of a note container.
// Call it while the container cannot change (on the main thread, or on the
// playback thread under the document's model lock).

#include "model/KxPlayContainer.h"

class KxNoteContainer;
class KxTrack;

class KxPlayContainerFactory {
public:
    // The container at its own place: its start tick through its sentence, a
    // plain container's note or a pattern slot's captured notes.
    static KxPlayContainer make(const KxNoteContainer& container);
    // The container as its track plays it: the same, except that a pattern
    // slot of a sentence's chord-notes track sounds the chord in force
    // rather than what it last captured (nothing may have captured since the
    // song was opened or the chord changed).
    static KxPlayContainer makeToPlay(const KxTrack& track, const KxNoteContainer& container);
};
