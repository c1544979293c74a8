#pragma once
// Turns a library phrase into a sentence of a document (a phrase file opened
// as a document). The phrase library, which sits above the model, installs
// it; until it does, phrase files do not open.

#include <memory>

class KxDocumentProtocol;
class KxPhraseProtocol;
class KxSentence;

class KxPhraseConversion {
public:
    virtual ~KxPhraseConversion() = default;

    // A new sentence of the document with the phrase's key, mode, time
    // signature and bar count, its chords and its notes; null when the
    // phrase cannot become one.
    virtual std::shared_ptr<KxSentence> convertToSentenceFrom(const std::shared_ptr<KxPhraseProtocol>& phrase,
                                                              KxDocumentProtocol* document) = 0;

    // The installed conversion (not owned), or null.
    static KxPhraseConversion* shared();
    static void setShared(KxPhraseConversion* conversion);
};
