/*
 * Connects the general drop interface to KxPhrase and KxPhraseContainer by casting at run time;
 * objects of other classes are left alone.
 */
#include "phrases/KxPhraseDropPlacement.h"

#include <algorithm>

#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseContainer.h"

// Changes the given phrase in place. A rhythm phrase keeps its key; others are transposed, notes
// included, when their key differs.
void KxPhraseDropPlacement::preparePhrase(KxPhraseProtocol& phrase, const std::string& path,
                                          const std::string& rootKey) {
    auto* kx = dynamic_cast<KxPhrase*>(&phrase);
    if (!kx) return;
    kx->setPhraseName(path);
    if (kx->instrumentType() != KxPhrase::kRhythm && kx->rootKey() != rootKey) kx->setRootKey(rootKey, 1);
}

// At least one bar is reported, even for a phrase that gives zero.
int KxPhraseDropPlacement::phraseBars(const KxPhraseProtocol& phrase) const {
    const auto* kx = dynamic_cast<const KxPhrase*>(&phrase);
    return kx ? std::max(1, kx->initialNoOfBars()) : 1;
}

std::shared_ptr<KxPhraseContainerBase> KxPhraseDropPlacement::makeContainer() const {
    return std::make_shared<KxPhraseContainer>();
}

// False means a cast failed and the container is unchanged; on success it registers undo and
// renders.
bool KxPhraseDropPlacement::setPhrase(KxPhraseContainerBase& container,
                                      const std::shared_ptr<KxPhraseProtocol>& phrase) {
    auto* c = dynamic_cast<KxPhraseContainer*>(&container);
    auto kx = std::dynamic_pointer_cast<KxPhrase>(phrase);
    if (!c || !kx) return false;
    c->setPhrase(std::move(kx));
    return true;
}

KxPhraseDropPlacement& KxPhraseDropPlacement::shared() {
    static KxPhraseDropPlacement placement;
    return placement;
}
