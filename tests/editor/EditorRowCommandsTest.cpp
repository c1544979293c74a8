#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "EditorTestSupport.h"
#include "editor/KxVoicingSheet.h"
#include "platform/Pasteboard.h"
#include "views/KxNoteTrackView.h"
#include "model/KxTrack.h"
#include "views/KxClefTrackView.h"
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

// An expert row's secondary click opens the editor's expert menu, whose
// items validate and act through the focused row.
TEST_F(RowCommands, TheExpertMenuOffersTheRowsCommandsOnlyOnAnEditablePianoRoll) {
    auto s = sentence("A", 4, 4, 4);
    auto track = addTrack(*s, 2);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    vd::UndoManager* undo = s->undoManager();
    undo->disableUndoRegistration();
    track->setNoteDisp(false);
    track->setWriteEnabled(false);
    auto note = addNote(*track, "C ", 5, 1, 0, 0, 960);
    undo->enableUndoRegistration();
    auto* row = dynamic_cast<KxTrackView*>(track->noteView());
    ASSERT_TRUE(row);
    row->setFocus();
    flush();

    QMenu* menu = e->contextMenuForExpertTrack();
    ASSERT_TRUE(menu);
    EXPECT_EQ(e->contextMenuForExpertTrack(), menu) << "made once";
    auto click = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30), row->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(row, &event);
        flush();
        const bool shown = menu->isVisible();
        menu->hide();
        flush();
        return shown;
    };
    EXPECT_FALSE(click()) << "locked";
    track->setWriteEnabled(true);
    EXPECT_TRUE(click());

    // Opened as the user opens it, and chosen from while it shows.
    row->setSelectedContainers({note});
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30), row->mapToGlobal(QPoint(30, 30)));
    QApplication::sendEvent(row, &event);
    flush();
    ASSERT_TRUE(menu->isVisible());
    std::map<std::string, std::pair<QString, bool>> items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items[a->data().toString().toStdString()] = {a->text(), a->isEnabled()};
    EXPECT_EQ(items["delete:"], std::make_pair(QString("Delete(Note)"), true));
    EXPECT_EQ(items["cut:"], std::make_pair(QString("Cut(Note)"), false)) << "no beat is selected";
    EXPECT_TRUE(items["selectAll:"].second);
    EXPECT_TRUE(items.count("capturePhrase:"));
    EXPECT_TRUE(items.count("showPhrasePalette:"));
    for (QAction* a : menu->actions())
        if (a->data().toString() == "delete:") a->trigger();
    menu->hide();
    flush();
    EXPECT_TRUE(track->contents().empty());
    EXPECT_EQ(undo->undoActionName(), "Delete(Note)");
}

// The expert header draws nothing while the window is being resized.
TEST_F(RowCommands, HeadersAndRowsWaitForTheEndOfALiveResize) {
    for (int viewType : {0, 2}) {
        SCOPED_TRACE(viewType);
        auto s = sentence("A", 4, 4, 4);
        auto track = addTrack(*s, viewType, 1, "Lead");
        MyDocument* doc = open({s});
        KxSentenceEditor* e = openEditor(doc);
        ASSERT_TRUE(e);
        auto* header = dynamic_cast<KxClefTrackView*>(track->clefView());
        auto* row = dynamic_cast<KxTrackView*>(track->noteView());
        ASSERT_TRUE(header && row);
        auto marks = [](QWidget* view, auto draw) {
            QImage image(view->size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            draw(painter);
            painter.end();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            return n;
        };
        auto headerMarks = [&] { return marks(header, [&](QPainter& p) { header->render(p); }); };
        auto rowMarks = [&] { return marks(row, [&](QPainter& p) { row->render(p); }); };
        EXPECT_GT(headerMarks(), 1000) << "staff and title";
        EXPECT_GT(rowMarks(), 500) << "staff lines";
        e->window()->resize(e->window()->size() + QSize(40, 0));
        ASSERT_TRUE(e->sentenceWindow()->inLiveResize());
        EXPECT_EQ(headerMarks(), 0);
        EXPECT_EQ(rowMarks(), 0);
        e->sentenceWindow()->endLiveResize();
        EXPECT_GT(headerMarks(), 1000);
        EXPECT_GT(rowMarks(), 500);
        TearDown();
        SetUp();
    }
}

// A note row's secondary click opens the editor's note menu; its voicing item
// follows the note clipboard and opens the voicing sheet from that row.
TEST_F(RowCommands, TheNoteMenuOpensTheVoicingSheetOnceNotesAreCopied) {
    auto s = sentence("A", 4, 4, 4);
    auto track = addTrack(*s, 0);
    MyDocument* doc = open({s});
    KxSentenceEditor* e = openEditor(doc);
    ASSERT_TRUE(e);
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    vd::UndoManager* undo = s->undoManager();
    undo->disableUndoRegistration();
    track->setNoteDisp(false);
    track->setWriteEnabled(true);
    auto note = addNote(*track, "C ", 5, 1, 0, 0, 960);
    undo->enableUndoRegistration();
    auto* row = dynamic_cast<KxTrackView*>(track->noteView());
    ASSERT_TRUE(row);
    row->setFocus();
    flush();
    vd::Pasteboard::general().clearContents();

    QMenu* menu = e->contextMenuForNoteTrack();
    ASSERT_TRUE(menu);
    auto voicingItem = [&]() -> QAction* {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30), row->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(row, &event);
        flush();
        for (QAction* a : menu->actions())
            if (a->data().toString() == "voicingNotes:") return menu->isVisible() ? a : nullptr;
        return nullptr;
    };
    QAction* item = voicingItem();
    ASSERT_TRUE(item) << "the menu shows with a voicing item";
    EXPECT_FALSE(item->isEnabled()) << "nothing copied";
    menu->hide();
    flush();

    row->setSelectedBeats({0, 1, 2, 3});
    row->setSelectedContainers({note});
    e->performAction("copy:");
    flush();
    ASSERT_TRUE(vd::Pasteboard::general().hasType("Note"));
    item = voicingItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    menu->hide();
    flush();
    ASSERT_TRUE(e->voicingSheet());
    EXPECT_TRUE(e->voicingSheet()->isVisible());
    EXPECT_EQ(static_cast<KxTrackView*>(e->voicingSourceView()), row);
    e->voicingSheet()->reject();
    flush();
}

}  // namespace
