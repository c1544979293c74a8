// The editor following a playing sentence: a player on the fake MIDI
// back-end, held by a gate clock inside a beat, posts its position to the
// real editor of a document window.

#include "../midi/PlayerTestSupport.h"
#include "EditorTestSupport.h"

using namespace editortest;

namespace {

class EditorFollowsPlayer : public playertest::PlayerFixture {
protected:
    EditorFollowsPlayer() : PlayerFixture(gate) {}
    void SetUp() override {
        PlayerFixture::SetUp();
        dc().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
        KxSentenceEditor::install();
    }
    void TearDown() override {
        gate.release();
        if (player->isPlaying()) press(false);
        player->waitUntilStopped();
        vd::MainThread::defaultQueue().drain();
        for (const auto& d : dc().documents()) d->markSaved();
        for (const auto& d : dc().documents())
            if (auto* md = dynamic_cast<MyDocument*>(d.get()))
                if (KxWindowController* e = md->sentenceEditorController()) e->performClose();
        dc().closeAllDocuments();
        flush();
        PlayerFixture::TearDown();
    }
    playertest::GateClock gate;
};

TEST_F(EditorFollowsPlayer, MarkerAndScrollFollowThePlayedBar) {
    auto* doc = static_cast<MyDocument*>(dc().newDocument());
    auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, 32);
    s->setDocument(doc);
    doc->addSentence(s, nullptr);
    auto info = doc->midiInfo()->copy();
    for (int part = 0; part < 32; ++part) info->setDestId(std::int32_t(dest_), part);
    doc->setMidiInfo(info);
    auto* docWindow = static_cast<KxDocWindowController*>(doc->docWindowController());
    docWindow->window()->show();
    docWindow->sentenceTable()->selectRow(0, false);
    flush();
    docWindow->sentenceDoubleAction();
    auto* e = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
    ASSERT_TRUE(e);
    e->window()->setWindowState(Qt::WindowNoState);
    e->window()->resize(700, 400);
    flush();
    e->sentenceWindow()->endLiveResize();

    std::shared_ptr<MyDocument> shared;
    for (const auto& d : dc().documents())
        if (d.get() == doc) shared = std::static_pointer_cast<MyDocument>(d);
    player->setPlayPerformances(shared, KxPlayer::Performances{s}, doc->sentenceEditor() ? e : nullptr, true);
    player->setStartPosition(0, 12);  // off screen
    player->visibleUpdateEditorView();
    vd::MainThread::defaultQueue().drain();
    const vd::Rect bar12 = e->convertFrombar(12, 0, 0, 3840);
    EXPECT_EQ(e->sentenceScrollView()->horizontalScrollBar()->value(), int(bar12.x));
    e->sentenceScrollView()->horizontalScrollBar()->setValue(0);

    // Play at 96 bpm: a lead-in beat of 625 ms, then held inside the first
    // beat of bar 12.
    gate.holdAfter(gate.now() + 900'000'000ull);
    press(true);
    ASSERT_TRUE(gate.waitHeld());
    ASSERT_TRUE(player->isPlaying());
    for (int i = 0; i < 5; ++i) {
        vd::MainThread::defaultQueue().drain();
        QCoreApplication::processEvents();
    }
    EXPECT_GE(e->playMarkerRect().x, bar12.x) << "the beat being played is marked in the chord strip";
    EXPECT_LT(e->playMarkerRect().x, bar12.maxX());
    EXPECT_EQ(e->chordScrollView()->horizontalScrollBar()->value(), int(bar12.x));

    // Closing the editor while playing stops the player and leaves it no editor.
    gate.release();
    e->performClose();
    flush();
    player->waitUntilStopped();
    EXPECT_EQ(player->sentenceEditor(), nullptr);
}

}  // namespace
