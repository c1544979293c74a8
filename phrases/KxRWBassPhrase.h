#pragma once
// A walking bass: the phrase holds 2-bar variations; every rendering picks
// one at random at the container's start and one beat before each 2-bar
// boundary, and leads into each downbeat with a chromatic approach note.

#include "phrases/KxPhrase.h"

class KxRWBassPhrase : public KxPhrase {
public:
    static constexpr const char* kClassName = "KxRWBassPhrase";

    static std::shared_ptr<KxRWBassPhrase> convertToPhraseFrom(const KxSentenceProtocol& sentence,
                                                               const KxTrack& instrument, int first, int count) {
        return makeFrom<KxRWBassPhrase>(sentence, instrument, first, count);
    }

    int initialNoOfBars() const override { return 2; }
    int curTop() const { return _curTop; }
    Rendered captureContentsAt(int bar, int beat, int duration, KxPhraseContainer& container) override;

    std::string archiveClassName() const override { return kClassName; }

protected:
    std::shared_ptr<KxPhrase> makeEmpty() const override { return std::make_shared<KxRWBassPhrase>(); }

private:
    // Phrase tick where the variation in use begins; not archived.
    int _curTop = 0;
};
