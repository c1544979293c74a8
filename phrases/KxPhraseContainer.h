#pragma once
// A phrase placed on an expert track: a note container whose span is where
// the phrase loops and whose note only marks the block's height. It renders
// the phrase once, beat by beat, into ordinary note containers with a per-bar
// index, and answers playback, export and the views from that rendering.
//
// Each rendering is published whole as an immutable snapshot that replaces
// the previous one atomically: the playback thread reads a beat's notes from
// whichever snapshot it loaded while the main thread renders the next one.

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "model/KxPhraseContainerBase.h"

class KxNote;
class KxPhrase;

class KxPhraseContainer : public KxPhraseContainerBase {
public:
    // Index entries are archived as bar x kIndexBarFactor + first index.
    static constexpr int kIndexBarFactor = 10000;

    struct Rendering {
        Rendered contents;
        // One entry per rendered bar: the bar and the index in contents of
        // the first container rendered for it.
        std::vector<std::pair<int, std::size_t>> index;
    };

    KxPhraseContainer();

    // ---- KxPhraseContainerBase ----
    std::shared_ptr<KxPhraseProtocol> phrase() const override;
    // The current snapshot's contents: main thread, valid until it renders again.
    const Rendered& capturedContents() const override { return rendering()->contents; }
    std::optional<Rendered> contentsInBar(int bar, int beat, int duration) const override;
    void recapturePatterns() override;

    const std::shared_ptr<KxPhrase>& kxPhrase() const { return _phrase; }
    // The snapshot in force; any thread.
    std::shared_ptr<const Rendering> rendering() const { return _rendering.load(); }
    // The archived form of the index.
    std::vector<int> capturedContentsIndex() const;

    bool needsTransform() const { return _needsTransform; }
    bool needsProgChange() const { return _needsProgChange; }
    const std::shared_ptr<KxNote>& beforeNote() const { return _beforeNote; }

    // Undoable (the old phrase is registered always), then renders.
    void setPhrase(std::shared_ptr<KxPhrase> phrase);
    // Undoable when changed, then render.
    void setNeedsTransform(bool flag) override;
    void setNeedsProgChange(bool flag) override;
    // Plain stores.
    void setCaptured(Rendering rendering);
    void setBeforeNote(std::shared_ptr<KxNote> note) { _beforeNote = std::move(note); }

    // Renders the phrase over the container's span (main thread).
    void captureContents() override;
    // The marker moves with the key; a phrase other than a rhythm phrase is
    // brought into the new key.
    void transpose(int interval, const std::string& fromKey, const std::string& toKey) override;
    // A block sounds nothing when clicked.
    void clickNoteOnAtBar(int, int, int) override {}
    void clickNoteOff() override {}
    // The note container's copy with the same phrase, the same options and no
    // rendering.
    std::shared_ptr<KxContainer> copy() const override;

    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

    // An index rebuilt from a rendering's own places: each bar's first container.
    static std::vector<std::pair<int, std::size_t>> indexOf(const Rendered& contents);

private:
    void publish(Rendering rendering);

    std::shared_ptr<KxPhrase> _phrase;
    bool _needsTransform = true;
    std::atomic<std::shared_ptr<const Rendering>> _rendering;
    bool _needsProgChange = false;
    std::shared_ptr<KxNote> _beforeNote;
};
