#pragma once
// What the model asks of the phrase library, answered by it: the catalog
// entries and the opening of a phrase file as a sentence.

#include "model/KxPhraseConversion.h"
#include "model/KxPhraseLibrary.h"

class KxPhraseServices final : public KxPhraseLibrary, public KxPhraseConversion {
public:
    std::vector<KxPhraseIndexEntry> phraseCatalog() const override;
    std::shared_ptr<KxSentence> convertToSentenceFrom(const std::shared_ptr<KxPhraseProtocol>& phrase,
                                                      KxDocumentProtocol* document) override;

    // The services of the program, installed by registerPhraseArchiveClasses().
    static KxPhraseServices& shared();
};
