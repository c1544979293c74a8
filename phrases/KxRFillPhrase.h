/*
 * Declares a phrase whose rendering has a memory: captureContentsAt() leaves the chosen bar in
 * _curTop for the calls that follow, so the windows of a bar have to be rendered in order,
 * starting with its first.
 */
#pragma once
// A fill: the phrase holds 1-bar variations; every bar of a rendering takes
// one at random.

#include "phrases/KxPhrase.h"

class KxRFillPhrase : public KxPhrase {
public:
    static constexpr const char* kClassName = "KxRFillPhrase";

    static std::shared_ptr<KxRFillPhrase> convertToPhraseFrom(const KxSentenceProtocol& sentence,
                                                              const KxTrack& instrument, int first, int count) {
        return makeFrom<KxRFillPhrase>(sentence, instrument, first, count);
    }

    int initialNoOfBars() const override { return 1; }
    int curTop() const { return _curTop; }
    Rendered captureContentsAt(int bar, int beat, int duration, KxPhraseContainer& container) override;

    std::string archiveClassName() const override { return kClassName; }

protected:
    std::shared_ptr<KxPhrase> makeEmpty() const override { return std::make_shared<KxRFillPhrase>(); }

private:
    // Phrase tick where the bar in use begins, a multiple of the bar length; 0 until one is drawn.
    int _curTop = 0;
};
