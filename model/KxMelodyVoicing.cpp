/*
 * Builds the voices in stages: find the time span of the melody note or its tie chain, ask the
 * sentence for the chord that matters most there, voice-lead a copy of that chord, then fit the
 * melody on top. The list is kept sorted from high to low throughout, because the later steps take
 * its front as the highest voice and its back as the lowest.
 */
#include "model/KxMelodyVoicing.h"

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

// Tie values: 0 is untied, and 2 is handled like an end when looking back for the start of the
// chain.
constexpr int kTieStart = 1;
constexpr int kTieEnd = 3;

int pitchOf(const KxNoteContainer& c) { return c.note() ? c.note()->realNoteNumber() : -1; }

// Semitones below the lowest voice for the added fourth voice, by the
// voice's place in the key (1 the tonic, 5 the major third, 8 the fifth).
int dropBelow(int degree) {
    // Over a C root, a lowest E gets the C four semitones below, a G the E three below and a C the
    // A three below. Any other degree gives 0, which makes the caller double the lowest voice.
    if (degree == 5) return 4;
    if (degree == 8 || degree == 1) return 3;
    return 0;
}

}  // namespace

KxMelodyVoicing::NoteList KxMelodyVoicing::voicing(const KxSentenceProtocol& sentence, const Source& source,
                                                   int index) {
    if (index < 0 || std::size_t(index) >= source.size() || !source[std::size_t(index)]) return {};
    const KxNoteContainer& m = *source[std::size_t(index)];
    if (!m.note()) return {};

    // The span of the note, or of the tie chain it belongs to.
    std::size_t s = std::size_t(index);
    if (m.tie() == 2 || m.tie() == kTieEnd) {
        s = 0;
        // Testing before decrementing starts the walk just before the note and ends it at 0
        // without wrapping the unsigned index. Going backwards finds the nearest start of this
        // pitch, not that of an earlier chain.
        for (std::size_t i = std::size_t(index); i-- > 0;) {
            if (source[i] && source[i]->tie() == kTieStart && pitchOf(*source[i]) == pitchOf(m)) {
                s = i;
                break;
            }
        }
    }
    if (!source[s] || !source[s]->note()) return {};
    const KxNoteContainer& start = *source[s];
    const auto& melody = start.note();
    const int from = sentence.convertFrombar(start.bar(), start.beat(), start.position());
    int to = from + start.noteDuration();
    if (start.tie() != 0) {
        const KxNoteContainer* end = source.back().get();
        for (std::size_t i = s + 1; i < source.size(); ++i) {
            if (source[i] && source[i]->tie() == kTieEnd && pitchOf(*source[i]) == pitchOf(start)) {
                end = source[i].get();
                break;
            }
        }
        // The chain ends where its last note stops sounding: a start at 0 and an end note at 480
        // lasting 240 give a span of 0 to 720.
        if (end) to = sentence.convertFrombar(end->bar(), end->beat(), end->position()) + end->noteDuration();
    }

    auto covering = sentence.mostImportantChordfrom(from, to);
    if (!covering) return {};
    // Voice leading is applied to a copy, not to the chord object the sentence returned.
    auto chord = covering->copy();
    NoteList refs{melody};
    chord->smoothingByNotesArray(&refs);
    NoteList voices;
    chord->componentKxNotes(voices);
    if (voices.empty()) return {};
    sortNotesDescending(voices);

    const int top = melody->realNoteNumber();
    // A top voice above the melody goes down an octave as a new note, and the list is sorted
    // again. With melody 72, voices 76 72 71 67 become 72 71 67 64.
    if (voices.front()->realNoteNumber() > top) {
        const KxNote& high = *voices.front();
        voices.front() = std::make_shared<KxNote>(high.noteName(), high.oct() - 1, 127, KxNote::kPlain);
        sortNotesDescending(voices);
    }
    // A melody more than three semitones above the top voice is added over it; a closer one
    // replaces it. Over a top voice of 76, melody 80 is added and 79 replaces. The lowest voice is
    // dropped either way.
    if (top > voices.front()->realNoteNumber() + 3) voices.insert(voices.begin(), melody);
    else voices.front() = melody;
    voices.pop_back();

    // Continuing with 72 71 67 over a C root: the lowest voice is the fifth, so 64 is added three
    // semitones below it.
    if (voices.size() == 3) {
        const KxNote& low = *voices.back();
        const int below = dropBelow(KxChord::degreeByName(low.noteName(), chord->rootKey()));
        voices.push_back(below == 0 ? std::make_shared<KxNote>(low.noteName(), low.oct(), 127, KxNote::kPlain)
                                    : std::make_shared<KxNote>(low.realNoteNumber() - below, 127, KxNote::kPlain));
    }
    return voices;
}
