#pragma once
// A note container that plays a library phrase over the chords of an expert
// track. What the model reads of it: its phrase, the containers it renders
// and the rendered containers of one beat. The phrase library provides the
// class that renders.

#include <memory>
#include <optional>
#include <vector>

#include "model/KxNoteContainer.h"

class KxPhraseProtocol;

class KxPhraseContainerBase : public KxNoteContainer {
public:
    static constexpr int kArchiveVersion = 2;
    static constexpr const char* kClassName = "KxPhraseContainer";

    using Rendered = std::vector<std::shared_ptr<KxNoteContainer>>;

    KxContainerClass containerClass() const override { return KxContainerClass::Phrase; }
    std::string archiveClassName() const override { return kClassName; }

    // The phrase played; containers of one track may share it.
    virtual std::shared_ptr<KxPhraseProtocol> phrase() const = 0;
    // The rendered containers in time order.
    virtual const Rendered& capturedContents() const = 0;
    // The rendered containers that start in [tick(bar, beat, 0), + duration);
    // nothing when the bar has no rendering.
    virtual std::optional<Rendered> contentsInBar(int bar, int beat, int duration) const = 0;
    // Lets the pattern containers of the rendering take their chord notes
    // afresh (after loading).
    virtual void recapturePatterns() {}
    // The rendering options a row sets (undoable): follow the chords in
    // force, send the phrase's program change.
    virtual void setNeedsTransform(bool /*flag*/) {}
    virtual void setNeedsProgChange(bool /*flag*/) {}
    // ---- Read by the notes inspector ----
    virtual bool needsTransform() const { return false; }
    virtual bool needsProgChange() const { return false; }
};
