#include <gtest/gtest.h>

#include <QTest>

#include "EditorTestSupport.h"
#include "model/KxTrack.h"
#include "views/KxTrackView.h"

using namespace editortest;

namespace {

using RowCommands = EditorTest;

// The focused row answers its menu commands and the remote's duration key
// through the editor's responder chain, as one undo step of the document.
TEST_F(RowCommands, MenuCommandsAndTheRemoteDurationKeyReachTheFocusedRow) {
    auto s = sentence("A", 4, 4, 4);
    auto track = addTrack(*s, 0);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    vd::UndoManager* undo = s->undoManager();
    ASSERT_TRUE(undo);
    undo->disableUndoRegistration();
    track->setNoteDisp(false);
    track->setWriteEnabled(true);
    auto first = addNote(*track, "C ", 5, 1, 0, 0, 960);
    auto second = addNote(*track, "E ", 5, 1, 1, 0, 960);
    undo->enableUndoRegistration();
    KxTrackView* row = track->noteView() ? dynamic_cast<KxTrackView*>(track->noteView()) : nullptr;
    ASSERT_TRUE(row);
    row->setFocus();
    flush();
    row->setSelectedContainers({first, second});

    EXPECT_TRUE(e->validateMenuItem("tieNotes:"));
    e->performAction("tieNotes:");
    EXPECT_EQ(first->tie(), 1);
    EXPECT_EQ(second->tie(), 3);
    undo->endUserAction();
    EXPECT_EQ(undo->undoActionName(), "ChangeTie");
    undo->undo();
    EXPECT_EQ(first->tie(), 0);

    e->performRemoteKey(KxRemoteKey::cKey);
    EXPECT_EQ(first->noteDuration(), 1440) << "the remote key extends past the next note";
    undo->endUserAction();
    EXPECT_EQ(undo->undoActionName(), "ChangeDuration");
}

}  // namespace
