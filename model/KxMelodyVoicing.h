#pragma once
// The chord voicing under one melody note: the chord that covers the most of
// the note (or of its tie chain), voice-led toward it, with the melody on
// top and four or more voices in all.

#include <memory>
#include <vector>

class KxNote;
class KxNoteContainer;
class KxSentenceProtocol;

class KxMelodyVoicing {
public:
    using NoteList = std::vector<std::shared_ptr<KxNote>>;
    using Source = std::vector<std::shared_ptr<KxNoteContainer>>;

    // Highest first; holds the melody note object itself and new notes.
    // Empty when the index is outside the source, the note has no pitch or
    // no chord covers it.
    static NoteList voicing(const KxSentenceProtocol& sentence, const Source& source, int index);
};
