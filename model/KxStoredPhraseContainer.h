#pragma once
// A phrase container as documents store it, kept so that they load, play
// their stored rendering and save unchanged before the phrase library
// provides the class that renders. Rendering again keeps the stored notes.

#include <memory>
#include <optional>
#include <vector>

#include "model/KxPhraseContainerBase.h"

class KxStoredPhraseContainer : public KxPhraseContainerBase {
public:
    KxStoredPhraseContainer() = default;

    std::shared_ptr<KxPhraseProtocol> phrase() const override { return _phrase; }
    const Rendered& capturedContents() const override { return _capturedContents; }
    std::optional<Rendered> contentsInBar(int bar, int beat, int duration) const override;

    // The note container's copy, the same phrase and no rendering.
    std::shared_ptr<KxContainer> copy() const override;

    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;

private:
    // The phrase, as stored (for writing back) and as the model reads it.
    std::shared_ptr<vd::Archivable> _phraseObject;
    std::shared_ptr<KxPhraseProtocol> _phrase;
    bool _needsTransform = true;
    Rendered _capturedContents;
    // One entry per rendered bar: bar x 10000 + index of its first container.
    std::vector<int> _capturedContentsIndex;
    bool _needsProgChange = false;
};
