/*
 * Holds its state in plain fields that a test sets and reads back. Setters store what they are
 * given, getters hand it out, and the send, start/stop and step commands only raise a counter
 * under their name. Stored chords are shared pointers, so a view and the test work on one object;
 * only the container's chord goes out as a copy.
 */
#pragma once
// A chord palette for the views: it keeps the chords and the selected view,
// honours the previous-chord lock, and counts the commands it receives.
#include <map>
#include <string>

#include "../FakeAuditionOutput.h"
#include "palette/KxChordPaletteProtocol.h"
#include "theory/KxChord.h"

struct FakeChordPalette : KxChordPaletteProtocol {
    std::optional<KxSentenceKey> sentence = KxSentenceKey{"C ", 0};
    FakeAuditionOutput output;
    KxAuditionPart part{11, 3, 100, 0};
    bool hasTrack = true;
    bool smoothing = false;
    bool beforeLock = false;
    KxChordViewRole view = KxChordViewRole::None;
    std::shared_ptr<KxChord> containerChord, cur, before, target;
    std::map<std::string, int> commands;

    std::optional<KxSentenceKey> sentenceKey() const override { return sentence; }
    KxChordAudition chordNotesAudition() const override {
        // The method is const but the audition takes a writable output, hence the cast.
        return hasTrack ? KxChordAudition{const_cast<FakeAuditionOutput*>(&output), part} : KxChordAudition{};
    }
    bool isSmoothing() const override { return smoothing; }
    KxChordViewRole selectedChordView() const override { return view; }
    void setSelectedChordView(KxChordViewRole v) override { view = v; }
    std::shared_ptr<KxChord> selectedChord() const override { return containerChord ? containerChord->copy() : nullptr; }
    std::shared_ptr<KxChord> curChord() const override { return cur; }
    std::shared_ptr<KxChord> beforeChord() const override { return before; }
    void setCurChord(std::shared_ptr<KxChord> c) override {
        cur = c;
        // In the current view the target shares the object in cur; in another view it stays as it
        // was.
        if (view == KxChordViewRole::Current) target = cur;
    }
    void setBeforeChord(std::shared_ptr<KxChord> c) override {
        // A chord that arrives under the lock is dropped, not kept for later.
        if (!beforeLock) before = std::move(c);
    }
    void setTargetChord(std::shared_ptr<KxChord> c) override { target = std::move(c); }
    void sendChordToContainer() override { ++commands["send"]; }
    void startStop() override { ++commands["startStop"]; }
    void moveLeft() override { ++commands["left"]; }
    void moveRight() override { ++commands["right"]; }
};
