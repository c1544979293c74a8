#pragma once
// What a staff row asks of the phrase library when a phrase is dropped on
// it: the phrase made ready for the sentence, a new phrase container, and
// an existing container given another phrase. The phrase library installs
// the one implementation; rows reach it here, below the library.

#include <memory>
#include <string>

class KxPhraseContainerBase;
class KxPhraseProtocol;

class KxPhrasePlacement {
public:
    virtual ~KxPhrasePlacement() = default;
    // Names the phrase after its file and, unless it is a rhythm phrase,
    // brings it into the key (nothing when it is in it already, as a phrase
    // shared with an earlier drop is).
    virtual void preparePhrase(KxPhraseProtocol& phrase, const std::string& path, const std::string& rootKey) = 0;
    // The phrase's own length in bars (at least 1).
    virtual int phraseBars(const KxPhraseProtocol& phrase) const = 0;
    // A container of no place yet; null for an object that is no library phrase.
    virtual std::shared_ptr<KxPhraseContainerBase> makeContainer() const = 0;
    // Gives the container the phrase and renders it (undoable); false, with
    // nothing changed, for an object that is no library phrase.
    virtual bool setPhrase(KxPhraseContainerBase& container, const std::shared_ptr<KxPhraseProtocol>& phrase) = 0;

    // The installed implementation, or null before the phrase library starts.
    static KxPhrasePlacement* shared();
    static void setShared(KxPhrasePlacement* placement);
};
