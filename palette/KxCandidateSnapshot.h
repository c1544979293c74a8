#pragma once
// What the candidate list needs of the palette's sentence and state, copied
// on the main thread when a build or an analysis starts. The candidate thread
// reads only these copies, never a sentence that an editor may close under it.

#include <memory>
#include <optional>
#include <string>

#include "theory/KxNotesForAnalyze.h"

class KxChord;

// The key name and mode (0 major, any other value minor) of a sentence.
struct KxSentenceKey {
    std::string key;
    int keyMode = 0;
    bool operator==(const KxSentenceKey&) const = default;
};

struct KxAnalysisSnapshot {
    // Absent when the palette has no sentence: nothing is analysed.
    std::optional<KxSentenceKey> sentence;
    // The written notes under the current chord or the notes played.
    KxNotesForAnalyze notes;
    // The palette's previous chord (a copy), and its smoothing switch: on
    // leads the best chord toward that chord, off toward the notes.
    std::shared_ptr<const KxChord> beforeChord;
    bool smoothing = false;
};
