// An editor stand-in opened and closed many times on a document while the
// chord palette, the player with its window and the MIDI input follow the
// editor session. Each closes in another way; after each close every
// follower is made to use its editor again, so that one left holding the
// closed editor reads freed memory (run under the Sanitize build to see it).

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>
#include <filesystem>

#include "app/KxDocumentController.h"
#include "midi/ui/KxPlayerWindow.h"
#include "app/MyDocument.h"
#include "midi/KxMIDIInput.h"
#include "midi/KxPlayer.h"
#include "model/KxEditorSession.h"
#include "model/KxSentence.h"
#include "model/ModelNotifications.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "tests/support/FakeSentenceEditor.h"
#include "app/KxWindowController.h"

namespace {

KxDocumentController& dc() { return KxDocumentController::sharedDocumentController(); }

// The editor's window: closing it closes the editor in the session, as the
// sentence editor does.
class EditorStandIn : public KxWindowController, public FakeSentenceEditor {
public:
    void windowWillClose() override { KxEditorSession::shared().close(*this); }
};

class EditorSessionFollow : public ::testing::Test {
protected:
    void SetUp() override {
        dc().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
        doc = static_cast<MyDocument*>(dc().newDocument());
        auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
        s->setDocument(doc);
        doc->addSentence(s, nullptr);
        sentence = s.get();
        QMainWindow* w = doc->docWindowController()->window();
        w->show();
        playerWindow = std::make_unique<KxPlayerWindow>(player);
        playerWindow->setMainWindow(w);
        input = std::make_unique<KxMIDIInput>(backend, &player);
        favorites = ::testing::TempDir() + "editor-session-follow-favorites";
        palette = std::make_unique<KxChordPalette>(favorites);
        palette->windowDidLoad();
    }
    void TearDown() override {
        palette.reset();
        input.reset();
        playerWindow.reset();
        for (const auto& d : dc().documents()) d->markSaved();
        dc().closeAllDocuments();
        vd::MainThread::defaultQueue().drain();
        QCoreApplication::processEvents();
        std::filesystem::remove(favorites);
    }
    // Every follower asks its editor, if it still holds one.
    void useEditors() {
        auto& center = vd::NotificationCenter::defaultCenter();
        center.post(kSentenceDidChangeForEditorNotification, sentence);
        center.post(kSentenceDidChangeForControllerNotification, doc);
        input->midiThroughDidChange();
        player.visibleUpdateEditorView();
        (void)player.selectedSentence();
        playerWindow->setMainWindow(doc->docWindowController()->window());
    }

    vd::FakeMidiBackend backend;
    KxPlayer player;
    std::unique_ptr<KxPlayerWindow> playerWindow;
    std::unique_ptr<KxMIDIInput> input;
    std::unique_ptr<KxChordPalette> palette;
    std::string favorites;
    MyDocument* doc = nullptr;
    KxSentence* sentence = nullptr;
};

}  // namespace

TEST_F(EditorSessionFollow, HundredsOfOpensAndClosesLeaveNoFollowerHoldingAClosedEditor) {
    auto& session = KxEditorSession::shared();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto editor = std::make_shared<EditorStandIn>();
        editor->sentence = sentence;
        editor->track = sentence->instruments().empty() ? nullptr : sentence->instruments().front();
        KxOpenEditor* opened = editor.get();
        ASSERT_TRUE(doc->addSentenceEditor(editor, opened));
        ASSERT_EQ(doc->sentenceEditor(), static_cast<KxSentenceEditorProtocol*>(opened));
        ASSERT_EQ(palette->sentenceEditor(), static_cast<KxSentenceEditorProtocol*>(opened));
        ASSERT_EQ(input->sentenceEditor(), static_cast<KxMIDIInputEditor*>(opened));
        ASSERT_EQ(player.sentenceEditor(), static_cast<KxPlayerEditorProtocol*>(opened));
        ASSERT_FALSE(doc->addSentenceEditor(std::make_shared<EditorStandIn>(), opened)) << "one editor per document";
        useEditors();
        EXPECT_EQ(palette->selectedSentence(), sentence);

        switch (round % 3) {
            case 0:  // its window closes, and it leaves the document
                editor->close();
                doc->removeWindowController(editor.get());
                break;
            case 1:  // the document reads its file again
            {
                std::string error;
                MyDocument::Bytes data;
                ASSERT_TRUE(doc->dataOfType("VerdantoFormat", data, error)) << error;
                ASSERT_TRUE(doc->readFromData(data, "VerdantoFormat", error)) << error;
                sentence = doc->sentences().front().get();
                break;
            }
            default:  // it goes without being closed first
                doc->removeWindowController(editor.get());
                break;
        }
        editor.reset();
        EXPECT_FALSE(session.isOpen(opened));
        EXPECT_EQ(doc->sentenceEditor(), nullptr);
        EXPECT_EQ(palette->sentenceEditor(), nullptr);
        EXPECT_EQ(input->sentenceEditor(), nullptr);
        EXPECT_EQ(player.sentenceEditor(), nullptr);
        useEditors();
    }
}
