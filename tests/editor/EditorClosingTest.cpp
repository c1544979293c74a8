// Closing the sentence editor and keeping its window's frame.

#include "EditorTestSupport.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxNotesEditor.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxChordContainer.h"
#include "model/KxEditorSession.h"
#include "model/KxWindowInfo.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/qt/WindowPlacement.h"

using namespace editortest;

namespace {

using Closing = EditorTest;

// The frame as the document keeps it.
vd::Rect frameOf(const QRect& r) { return vd::bottomLeftFromQtFrame(r); }

TEST_F(Closing, TheStepsRunInTheirOrderAndTheDocumentKeepsNoEditor) {
    auto s = sentence("Verse", 4, 4, 4);
    auto melody = addTrack(*s, 0, 1, "Melody");
    addTrack(*s, 2, 1, "Drums");
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    e->window()->setGeometry(70, 80, 820, 540);
    flush();
    e->sentenceWindow()->endLiveResize();
    KxChordPalette::sharedChordPalette().show();
    ASSERT_TRUE(KxNotesEditor::exists());
    QWidget* inspector = KxNotesEditor::sharedInstance().window();
    ASSERT_TRUE(inspector->isVisible());

    std::vector<std::string> steps;
    KxSentenceEditor::setWindowCloser("showPhrasePalette:", [&] {
        steps.push_back(KxChordPalette::sharedChordPalette().isVisible() ? "phrase palette before chord palette"
                                                                         : "phrase palette");
    });
    const QRect frame = e->window()->frameGeometry();
    auto& center = vd::NotificationCenter::defaultCenter();
    vd::ObserverToken closing(center, center.addObserver(kSentenceEditorWillCloseNotification, nullptr,
                                                         [&](const vd::Notification&) {
        steps.push_back("will close");
        // Already stored; the inspector and the rows still there.
        EXPECT_EQ(doc->windowInfo()->windowFrame(), frameOf(frame));
        EXPECT_TRUE(inspector->isVisible());
        EXPECT_TRUE(melody->noteView());
    }));
    EXPECT_TRUE(e->performClose());
    flush();
    KxSentenceEditor::setWindowCloser("showPhrasePalette:", nullptr);

    EXPECT_EQ(steps, (std::vector<std::string>{"phrase palette", "will close"}));
    EXPECT_FALSE(KxChordPalette::sharedChordPalette().isVisible());
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_FALSE(KxPlayerWindow::sharedInstance().isWindowVisible());
    EXPECT_EQ(doc->sentenceEditor(), nullptr);
    for (const auto& c : doc->windowControllers()) EXPECT_NE(c.get(), static_cast<KxWindowController*>(e));
    for (const auto& t : s->instruments()) {
        EXPECT_EQ(t->noteView(), nullptr);
        EXPECT_EQ(t->clefView(), nullptr);
    }
}

// The rows register their selection changes with themselves as the target;
// the model registers its own changes. Only the former must go.
TEST_F(Closing, UndoKeepsTheModelsStepsAndDropsTheRows) {
    auto s = sentence("Verse", 4, 4, 4);
    auto melody = addTrack(*s, 0, 1, "Melody");
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    vd::UndoManager* um = doc->undoManager();
    std::vector<KxTrackView*> rows = e->rows();
    ASSERT_EQ(rows.size(), 2u);
    int rowsReached = 0;
    melody->setTitle("Lead");  // the model's own step
    for (KxTrackView* row : rows) um->registerUndo(row, [&] { ++rowsReached; });
    um->setActionName("Title");
    flush();
    um->registerUndo(static_cast<KxTrackGeometry*>(rows[1]), [&] { ++rowsReached; });
    um->setActionName("Selection Change");
    flush();

    EXPECT_TRUE(e->performClose());
    flush();
    ASSERT_TRUE(um->canUndo());
    while (um->canUndo()) um->undo();
    EXPECT_EQ(rowsReached, 0);
    EXPECT_EQ(melody->title(), "Melody") << "the model's change was undone";
}

TEST_F(Closing, MovingOrClosingKeepsTheFrameForTheNextOpening) {
    auto s = sentence("Verse", 4, 4, 4);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc, {700, 450});
    ASSERT_TRUE(e);
    e->window()->move(130, 90);
    flush();
    const QRect moved = e->window()->frameGeometry();
    EXPECT_EQ(doc->windowInfo()->windowFrame(), frameOf(moved)) << "a move alone is kept";

    // A resize is kept when it ends; closing keeps the frame as it is then
    // (inside the tests' 800 x 600 screen, where it opens again as it was).
    e->window()->resize(620, 430);
    flush();
    e->sentenceWindow()->endLiveResize();
    const QRect last = e->window()->frameGeometry();
    EXPECT_EQ(doc->windowInfo()->windowFrame(), frameOf(last));
    EXPECT_TRUE(e->performClose());
    flush();
    EXPECT_EQ(doc->windowInfo()->windowFrame(), frameOf(last));

    docWindow(doc)->sentenceDoubleAction();
    auto* again = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
    ASSERT_TRUE(again);
    flush();
    EXPECT_EQ(again->window()->frameGeometry(), last);
}

// Looking at a song is no edit of it: the document stays as saved through
// opening the editor, scrolling, zooming, selecting, moving the window and
// closing it, and the frame is kept all the same. The tempo mark stands
// above its row, which the layout corrects each time.
TEST_F(Closing, LookingThroughTheEditorLeavesTheSongUnedited) {
    auto s = sentence("Verse", 4, 4, 8);
    auto melody = addTrack(*s, 0, 1, "Melody");
    addNote(*melody, "C ", 5, 1, 0, 0, 960);
    auto tempo = addNote(*melody, "C ", 9, 2, 0, 0, 0, KxContainer::kTempo, 132);
    MyDocument* doc = open({s});
    doc->markSaved();
    KxSentenceEditor* e = openEditor(doc, {700, 450});
    ASSERT_TRUE(e);
    EXPECT_FALSE(doc->isDocumentEdited()) << "opening";
    EXPECT_LT(tempo->note()->oct(), 9) << "the mark was brought into its row";
    doc->markSaved();  // each look on its own

    const std::vector<std::pair<const char*, std::function<void()>>> looks{
        {"scrolling", [&] { e->sentenceScrollView()->horizontalScrollBar()->setValue(200); }},
        {"zooming", [&] {
             e->upMagnification();
             e->downMagnification();
         }},
        {"selecting a note", [&] {
             KxTrackView* row = e->rows().back();
             ASSERT_EQ(row->instrument(), melody.get());
             row->setFocus(Qt::OtherFocusReason);
             row->selectContainerAction(melody->contents().front());
         }},
        {"selecting a chord", [&] {
             auto* strip = static_cast<KxChordTrackView*>(e->chordTrackView());
             strip->selectContainer(std::static_pointer_cast<KxChordContainer>(s->chordTrack()->contents().front()));
         }},
        {"moving the window", [&] { e->window()->move(120, 70); }},
        {"resizing the window", [&] {
             e->window()->resize(760, 480);
             flush();
             e->sentenceWindow()->endLiveResize();
         }},
    };
    for (const auto& [what, look] : looks) {
        look();
        flush();
        EXPECT_FALSE(doc->isDocumentEdited()) << what;
        doc->markSaved();
    }
    const QRect last = e->window()->frameGeometry();
    EXPECT_TRUE(e->performClose());
    flush();
    EXPECT_FALSE(doc->isDocumentEdited()) << "closing";
    EXPECT_EQ(doc->windowInfo()->windowFrame(), frameOf(last)) << "the frame is kept for the next save";
}

}  // namespace
