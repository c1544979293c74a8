/*
 * Fixtures build the sentences, tracks and notes by hand, put them in a real document and open the
 * editor through the document window's own double-click action. Tracks and notes normally go on
 * first, then open shows the document and openEditor brings up the editor;
 * EditorOnSentence::openOn chains these with routeApart in between. flush stands between steps
 * because queued work and Qt events must have run before a result is read. The undo stack is
 * emptied after the set-up steps, so that a test finds its own edits there and not the fixture's.
 */
#pragma once
// A document window with sentences made for the editor's tests, and the
// editor opened on it, under the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "app/KxDocWindowController.h"
#include "app/KxDocumentController.h"
#include "app/KxSentenceTableView.h"
#include "app/MyDocument.h"
#include "editor/KxSentenceEditor.h"
#include "editor/KxSentenceEditorSheets.h"
#include "editor/KxSheet.h"
#include "editor/KxSentenceWin.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "theory/KxNote.h"
#include "views/KxClefTrackView.h"
#include "views/KxTrackView.h"

namespace editortest {

inline KxDocumentController& dc() { return KxDocumentController::sharedDocumentController(); }

// As the event loop does between two user actions.
inline void flush() {
    // The queue drains first, so that events posted by its work are delivered in the same call.
    // Undo grouping closes last, so that edits made by that work or by event handlers still belong
    // to the action that ends here.
    vd::MainThread::defaultQueue().drain();
    QCoreApplication::processEvents();
    vd::UndoManager::endUserActionOfAll();
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        vd::Pasteboard::setGeneral(std::make_unique<vd::MemoryPasteboard>());
        // open casts the new document to MyDocument without a check and relies on this factory.
        dc().setDocumentFactory([] { return std::make_shared<MyDocument>(); });
        KxSentenceEditor::install();
        // The count is shared by the whole process and would carry over from the test before.
        vd::Beep::resetCount();
    }
    void TearDown() override {
        // Documents are marked saved before anything closes, so that no close meets unsaved edits.
        // The editors then close ahead of the documents they work on.
        for (const auto& d : dc().documents()) d->markSaved();
        for (const auto& d : dc().documents())
            if (auto* md = dynamic_cast<MyDocument*>(d.get()))
                if (KxWindowController* e = md->sentenceEditorController()) e->performClose();
        dc().closeAllDocuments();
        // What closing has queued runs here, while the hooks cleared below are still set.
        flush();
        KxDocWindowController::setSentenceEditorOpener(nullptr);
        KxDocWindowController::setViewPoolCleaner(nullptr);
    }

    // A sentence of a key, time signature and bar count; its own chord-notes
    // track is kept (view type 1).
    static std::shared_ptr<KxSentence> sentence(const std::string& name, int n, int d, int bars) {
        auto s = std::make_shared<KxSentence>("C ", 0, n, d, bars);
        s->setSentenceName(name);
        return s;
    }
    // Adds an instrument track after the last one, without undo.
    static std::shared_ptr<KxTrack> addTrack(KxSentence& s, int viewType, int staffType = 1,
                                              const std::string& title = "Track") {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(&s);
        t->setViewType(viewType);
        t->initTrack();
        // A sentence may have no undo manager, and then there is nothing to switch off. The enable
        // below must match this disable, or the test's later edits would not be recorded.
        vd::UndoManager* um = s.undoManager();
        if (um) um->disableUndoRegistration();
        t->setStaffType(staffType, false);
        t->setTitle(title);
        // A null predecessor stands for the empty list; otherwise the new track follows the last
        // one, so the order of calls is the order of the instruments.
        s.addInstrument(t, s.instruments().empty() ? nullptr : s.instruments().back());
        if (um) um->enableUndoRegistration();
        return t;
    }
    // The container is filled through the _noUndo setters before the track receives it.
    // addContents runs with undo registration as it stands, so on an open document the caller
    // switches that off or clears the stack afterwards.
    static std::shared_ptr<KxNoteContainer> addNote(KxTrack& t, const std::string& name, int oct, int bar, int beat,
                                                    int position, int duration, int kind = 0, int value = 0) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setKind(kind);
        c->setDynamic(value);
        c->setTrack(&t);
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, KxNote::kPlain));
        c->setBar_noUndo(bar, beat, position, duration);
        t.addContents(c);
        return c;
    }

    // A new document window holding the sentences (the first selected).
    MyDocument* open(const std::vector<std::shared_ptr<KxSentence>>& sentences) {
        auto* doc = static_cast<MyDocument*>(dc().newDocument());
        for (const auto& s : sentences) {
            s->setDocument(doc);
            doc->addSentence(s, nullptr);
        }
        // Adding the sentences was set-up, not an edit of the test's.
        doc->undoManager()->removeAllActions();
        doc->markSaved();
        QMainWindow* w = docWindow(doc)->window();
        w->show();
        w->activateWindow();
        // Keyboard focus works only in an active window, and activation arrives asynchronously.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        if (!sentences.empty()) docWindow(doc)->sentenceTable()->selectRow(0, false);
        doc->undoManager()->removeAllActions();
        flush();
        return doc;
    }
    static KxDocWindowController* docWindow(MyDocument* doc) {
        return static_cast<KxDocWindowController*>(doc->docWindowController());
    }
    // The editor as the document window's double click opens it.
    static KxSentenceEditor* openEditor(MyDocument* doc, QSize size = {1000, 700}) {
        // The action takes no sentence, so the row to edit must already be selected, by open or by
        // select.
        docWindow(doc)->sentenceDoubleAction();
        auto* editor = static_cast<KxSentenceEditor*>(doc->sentenceEditorController());
        if (!editor) return nullptr;
        QMainWindow* w = editor->window();
        // A maximised window would not keep the requested size, so the state is reset before
        // resizing.
        w->setWindowState(Qt::WindowNoState);
        w->resize(size);
        flush();
        // The flush above has delivered the resize. Ending the live resize and rebuilding the view
        // then gives the rows their final geometry before a test measures them.
        editor->sentenceWindow()->endLiveResize();
        editor->setUpView(true);
        flush();
        return editor;
    }
    static void select(MyDocument* doc, int row) {
        docWindow(doc)->sentenceTable()->selectRow(row, false);
        flush();
    }
    // Every destination and channel distinct so that no track is marked.
    static void routeApart(MyDocument* doc) {
        // The changes go into a copy, which the document receives as a whole through setMidiInfo.
        auto info = doc->midiInfo()->copy();
        for (int part = 0; part < 32; ++part) {
            info->setDestId(1000, part);
            info->setChannel(part % 16, part);
        }
        doc->setMidiInfo(info);
        doc->undoManager()->removeAllActions();
    }

    // Rows' top edges and heights in the staff area, in instrument order.
    static std::vector<std::pair<int, int>> stack(const KxSentenceEditor& e) {
        // Rows that touch have a top equal to the previous top plus height, as in {0, 100}
        // followed by {100, 80}.
        std::vector<std::pair<int, int>> out;
        for (KxTrackView* r : e.rows()) out.push_back({r->geometry().top(), r->geometry().height()});
        return out;
    }
    static std::vector<std::pair<int, int>> headerStack(const KxSentenceEditor& e) {
        std::vector<std::pair<int, int>> out;
        for (KxClefTrackView* h : e.headers()) out.push_back({h->geometry().top(), h->geometry().height()});
        return out;
    }
};

// An active editor on one sentence, the document's MIDI parts routed apart,
// whose rows take the keyboard.
class EditorOnSentence : public EditorTest {
protected:
    MyDocument* doc = nullptr;
    KxSentenceEditor* editor = nullptr;
    std::shared_ptr<KxSentence> s;

    // The ASSERT macros need a void function, and a failure leaves this function, not the test
    // that called it.
    void openOn(std::shared_ptr<KxSentence> sentence) {
        s = std::move(sentence);
        doc = open({s});
        routeApart(doc);
        editor = openEditor(doc);
        ASSERT_TRUE(editor);
        editor->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
        undo()->removeAllActions();
    }
    vd::UndoManager* undo() const { return doc->undoManager(); }
    // Compares track pointers, so an equal but different track is not found; null means that the
    // track has no row.
    KxTrackView* rowOf(const KxTrack* t) const {
        for (KxTrackView* r : editor->rows())
            if (r->instrument() == t) return r;
        return nullptr;
    }
    // The track's row takes the keyboard, with one beat selected (-1: none).
    KxTrackView* focus(const KxTrack* t, int beat = -1) {
        KxTrackView* row = rowOf(t);
        EXPECT_TRUE(row);
        if (!row) return nullptr;
        row->setFocus(Qt::OtherFocusReason);
        // With the default of -1 the empty set clears an earlier beat selection.
        row->setSelectedBeats(beat >= 0 ? std::set<int>{beat} : std::set<int>{});
        flush();
        EXPECT_EQ(QApplication::focusWidget(), row);
        return row;
    }
};

// The same editor, whose sheets are reached through it.
class EditorWithSheets : public EditorOnSentence {
protected:
    // This hides the base's openOn, which is not virtual, so it must be called through this class
    // to get the check.
    void openOn(std::shared_ptr<KxSentence> sentence) {
        EditorOnSentence::openOn(std::move(sentence));
        ASSERT_TRUE(editor->sheets());
    }
    KxSentenceEditorSheets& sheets() const { return *editor->sheets(); }
    static void press(KxSheet* sheet, QDialogButtonBox::StandardButton which) {
        // The sheet must have the requested button, since a button box returns null for one it
        // lacks.
        sheet->buttons()->button(which)->click();
        flush();
    }
};

}  // namespace editortest
