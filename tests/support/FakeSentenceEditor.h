#pragma once
// A stand-in for an open sentence editor: answers with what a test sets and
// counts what it is asked to do.

#include <memory>
#include <vector>

#include "model/KxEditorSession.h"
#include "model/KxOpenEditor.h"
#include "platform/Geometry.h"

class FakeSentenceEditor : public KxOpenEditor {
public:
    KxSentenceProtocol* sentence = nullptr;
    KxChordTrackViewProtocol* chordTrack = nullptr;
    std::shared_ptr<KxTrack> track;
    vd::Rect visible{0, 0, 100, 100};
    int overlapChecks = 0;
    int mutes = 0;
    int setUps = 0;
    int recordings = 0;
    std::vector<KxRemoteKey> keys;

    // Like the real editor, it is announced closed at the latest when it goes.
    ~FakeSentenceEditor() override { KxEditorSession::shared().close(*this); }

    KxSentenceProtocol* selectedSentence() const override { return sentence; }
    KxChordTrackViewProtocol* chordTrackView() const override { return chordTrack; }
    void checkOverlap() override { ++overlapChecks; }
    void muteUpdate(bool, KxTrack*) override { ++mutes; }
    void setUpView(bool) override { ++setUps; }
    vd::Rect visibleRect() const override { return visible; }
    vd::Rect convertFrombar(int bar, int, int, int duration) const override {
        return {double(bar) * 10, 0, double(duration) / 96, 10};
    }
    void recordingDidFinish() override { ++recordings; }
    std::shared_ptr<KxTrack> activeTrack() const override { return track; }
    void performRemoteKey(KxRemoteKey key) override { keys.push_back(key); }
};
