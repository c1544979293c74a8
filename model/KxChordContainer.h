#pragma once
#include <optional>
// One chord of a sentence's chord track, placed at a bar, beat and position
// and lasting a number of ticks. It answers the container operations with
// constants (part 0, G clef, kind "note") so that the chord track is an
// ordinary track, and announces its changes so that the chord palette and
// the chord-note views follow while the editor shows a sentence.

#include <memory>
#include <string>

#include "model/KxContainer.h"

class KxChord;
class KxSentenceEditorProtocol;

class KxChordContainer : public KxContainer {
public:
    static constexpr int kArchiveVersion = 1;
    static constexpr const char* kClassName = "KxChordContainer";

    KxChordContainer() = default;
    KxChordContainer(const KxChordContainer&) = delete;
    KxChordContainer& operator=(const KxChordContainer&) = delete;

    // ---- KxContainer ----
    KxContainerClass containerClass() const override { return KxContainerClass::Chord; }
    int bar() const override { return _bar; }
    int beat() const override { return _beat; }
    int position() const override { return _position; }
    int noteDuration() const override { return _duration; }
    int part() const override { return 0; }
    bool inGclef() const override { return true; }
    int kind() const override { return kNote; }
    void setBar(int bar, int beat, int position, int duration) override;
    void setBar_noUndo(int bar, int beat, int position, int duration) override;
    void invalidate() override;
    vd::UndoManager* undoManager() const override;
    // Moves the chord by the interval into the target key; no undo.
    void transpose(int interval, const std::string& fromKey, const std::string& toKey) override;
    // Re-derives the chord's degree for a key, keeping its sounding root.
    void changeRoot(const std::string& key) override;
    // A copy holds a copy of the chord: no two containers share one.
    std::shared_ptr<KxContainer> copy() const override;
    KxSentenceProtocol* placingSentence() const override { return _sentence; }

    const std::shared_ptr<KxChord>& chord() const { return _chord; }
    void setChord(std::shared_ptr<KxChord> chord);
    void setRootKey(const std::string& key);
    void setComponentNote(int code, int index);
    // 1 selects the next chord container in the strip, anything else the one before.
    void selectChange(int direction);

    KxSentenceProtocol* sentence() const { return _sentence; }
    void setSentence(KxSentenceProtocol* sentence) { _sentence = sentence; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    // The editor when it shows a sentence, else null.
    KxSentenceEditorProtocol* showingEditor() const;
    void postChange(KxSentenceEditorProtocol* editor, bool containerChanged);

    std::shared_ptr<KxChord> _chord;
    int _bar = 0;
    int _beat = 0;
    int _position = 0;
    int _duration = 0;
    KxSentenceProtocol* _sentence = nullptr;
};
