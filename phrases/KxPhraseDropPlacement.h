#pragma once
// The phrase library's answer to a phrase dropped on a staff row.

#include "model/KxPhrasePlacement.h"

class KxPhraseDropPlacement final : public KxPhrasePlacement {
public:
    void preparePhrase(KxPhraseProtocol& phrase, const std::string& path, const std::string& rootKey) override;
    int phraseBars(const KxPhraseProtocol& phrase) const override;
    std::shared_ptr<KxPhraseContainerBase> makeContainer() const override;
    bool setPhrase(KxPhraseContainerBase& container, const std::shared_ptr<KxPhraseProtocol>& phrase) override;

    static KxPhraseDropPlacement& shared();
};
