/*
 * Answers the model through KxPhrase: catalog entries are reduced to path, style, name and
 * instrument type, and a phrase is converted only when it proves to be a KxPhrase, so null or
 * another kind gives a null sentence.
 */
#include "phrases/KxPhraseServices.h"

#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseIndex.h"

std::vector<KxPhraseIndexEntry> KxPhraseServices::phraseCatalog() const {
    std::vector<KxPhraseIndexEntry> out;
    for (const auto& e : KxPhrase::phraseCatalog())
        out.push_back({e->path(), e->phraseStyle(), e->phraseName(), e->instrumentType()});
    return out;
}

std::shared_ptr<KxSentence> KxPhraseServices::convertToSentenceFrom(const std::shared_ptr<KxPhraseProtocol>& phrase,
                                                                    KxDocumentProtocol* document) {
    auto p = std::dynamic_pointer_cast<KxPhrase>(phrase);
    return p ? KxPhrase::convertToSentenceFrom(*p, document) : nullptr;
}

KxPhraseServices& KxPhraseServices::shared() {
    static KxPhraseServices services;
    return services;
}
