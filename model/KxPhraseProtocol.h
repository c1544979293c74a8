#pragma once
// What the model asks of a library phrase: its catalog identity, besides
// being the sentence of its own two tracks. The phrase library answers it.

#include <string>

#include "model/KxSentenceProtocol.h"

class KxPhraseProtocol : public KxSentenceProtocol {
public:
    virtual std::string phraseStyle() const = 0;
    virtual std::string phraseName() const = 0;
    // 0 none, 1 rhythm, 2 keyboard, 3 string, 4 bass, 5 horn.
    virtual int instrumentType() const = 0;
};
