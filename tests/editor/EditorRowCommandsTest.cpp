/*
 * Drives a real editor window through menu commands, context menus and remote keys, and checks
 * what reaches the row, chord strip or sheet that should answer. Most tests begin with a helper
 * that opens a one-track sentence and focuses its row, because the commands are routed by keyboard
 * focus. Setup edits are kept out of the undo history, so the action name read after a command
 * belongs to that command. Beeps are counted as differences from a starting value, and they stand
 * for a refused key.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "EditorTestSupport.h"
#include "editor/KxChordTrackView.h"
#include "midi/ui/KxPlayerWindow.h"
#include "model/KxChordContainer.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"
#include "theory/KxChord.h"
#include "editor/KxVoicingSheet.h"
#include "platform/Pasteboard.h"
#include "views/KxNoteTrackView.h"
#include "model/KxTrack.h"
#include "views/KxClefTrackView.h"
#include "views/KxTrackView.h"

using namespace editortest;

namespace {

// One track of a view type shown in piano roll in an active editor, its
// notes added without undo, its row focused.
class RowCommands : public EditorTest {
protected:
    // The tests unpack this by position with structured bindings, so the order of the members
    // matters. The sentence, track and notes are shared; the editor, row and undo manager are
    // plain pointers that own nothing.
    struct Shown {
        std::shared_ptr<KxSentence> s;
        std::shared_ptr<KxTrack> track;
        KxSentenceEditor* e = nullptr;
        KxTrackView* row = nullptr;
        vd::UndoManager* undo = nullptr;
        std::vector<std::shared_ptr<KxNoteContainer>> notes;
    };
    // When the editor can't be opened this returns early with e, row and undo still null, and row
    // is also null if the track's view is of another type, so callers assert on them first. The
    // named notes fall on successive beats of bar 1, each 960 ticks long: "C " and "E " start at
    // ticks 0 and 960.
    Shown showRow(int viewType, bool writable, std::initializer_list<const char*> quarterNotes) {
        Shown r;
        r.s = sentence("A", 4, 4, 4);
        r.track = addTrack(*r.s, viewType);
        r.e = openEditor(open({r.s}));
        if (!r.e) return r;
        r.e->window()->activateWindow();
        // Qt gives keyboard focus only to widgets of the active window, so the setFocus below
        // would not take effect until activation is complete.
        EXPECT_TRUE(QTest::qWaitForWindowActive(r.e->window()));
        r.undo = r.s->undoManager();
        r.undo->disableUndoRegistration();
        r.track->setNoteDisp(false);
        r.track->setWriteEnabled(writable);
        int beat = 0;
        for (const char* name : quarterNotes) r.notes.push_back(addNote(*r.track, name, 5, 1, beat++, 0, 960));
        r.undo->enableUndoRegistration();
        r.row = dynamic_cast<KxTrackView*>(r.track->noteView());
        if (r.row) r.row->setFocus();
        flush();
        return r;
    }
};

// The focused row answers its menu commands and the remote's duration key
// through the editor's responder chain, as one undo step of the document.
TEST_F(RowCommands, MenuCommandsAndTheRemoteDurationKeyReachTheFocusedRow) {
    auto [s, track, e, row, undo, notes] = showRow(0, true, {"C ", "E "});
    ASSERT_TRUE(e && row && undo);
    auto first = notes[0];
    auto second = notes[1];
    // Both notes have to be selected, since the tie marks its two ends differently: 1 on the first
    // note and 3 on the second, against 0 for a note without one.
    row->setSelectedContainers({first, second});

    EXPECT_TRUE(e->validateMenuItem("tieNotes:"));
    e->performAction("tieNotes:");
    EXPECT_EQ(first->tie(), 1);
    EXPECT_EQ(second->tie(), 3);
    // Closes the open group of changes, so that the name and the undo below deal with the whole
    // command as one finished step.
    undo->endUserAction();
    EXPECT_EQ(undo->undoActionName(), "ChangeTie");
    undo->undo();
    EXPECT_EQ(first->tie(), 0);

    // The key lengthens the first note by half, from 960 to 1440 ticks, although the second note
    // already starts at tick 960.
    e->performRemoteKey(KxRemoteKey::cKey);
    EXPECT_EQ(first->noteDuration(), 1440) << "the remote key extends past the next note";
    undo->endUserAction();
    EXPECT_EQ(undo->undoActionName(), "ChangeDuration");
}

// An expert row's secondary click opens the editor's expert menu, whose
// items validate and act through the focused row.
TEST_F(RowCommands, TheExpertMenuOffersTheRowsCommandsOnlyOnAnEditablePianoRoll) {
    auto [s, track, e, row, undo, notes] = showRow(2, false, {"C "});
    ASSERT_TRUE(e && row);
    auto note = notes[0];

    QMenu* menu = e->contextMenuForExpertTrack();
    ASSERT_TRUE(menu);
    EXPECT_EQ(e->contextMenuForExpertTrack(), menu) << "made once";
    // Sends the event straight to the row and reads visibility afterwards, which works only while
    // the menu opens without blocking. The menu is hidden again before returning, so a later click
    // can't pass on a menu left open.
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
    // Items are keyed by the command string in their data, since their text changes with the
    // selection. Looking up a missing command with [] yields an empty, disabled entry, which fails
    // the checks on text or state; count is used where only presence matters.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items[a->data().toString().toStdString()] = {a->text(), a->isEnabled()};
    EXPECT_EQ(items["delete:"], std::make_pair(QString("Delete(Note)"), true));
    EXPECT_EQ(items["cut:"], std::make_pair(QString("Cut(Note)"), false)) << "no beat is selected";
    EXPECT_TRUE(items["selectAll:"].second);
    EXPECT_TRUE(items.count("capturePhrase:"));
    EXPECT_TRUE(items.count("showPhrasePalette:"));
    // The item is triggered while the menu is still up, and the deletion must reach the row that
    // opened it.
    for (QAction* a : menu->actions())
        if (a->data().toString() == "delete:") a->trigger();
    menu->hide();
    flush();
    EXPECT_TRUE(track->contents().empty());
    EXPECT_EQ(undo->undoActionName(), "Delete(Note)");
}

// While the window is being resized, headers and rows keep drawing the
// layout they had; the layout follows at the end of the resize.
TEST_F(RowCommands, HeadersAndRowsKeepTheirDrawingDuringALiveResize) {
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
        // Counts the pixels that are not white in a picture the size of the view. If the layout is
        // held while the view grows wider, the extra width stays white and the count does not
        // change.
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
        // The lower bounds keep the later comparison meaningful: two blank pictures would also
        // have equal counts.
        const int header0 = headerMarks();
        const int row0 = rowMarks();
        EXPECT_GT(header0, 1000) << "staff and title";
        EXPECT_GT(row0, 500) << "staff lines";
        e->window()->resize(e->window()->size() + QSize(40, 0));
        // Resizing starts the live state, which lasts until endLiveResize is called; without it
        // the equal counts below would prove nothing about holding the layout.
        ASSERT_TRUE(e->sentenceWindow()->inLiveResize());
        EXPECT_EQ(headerMarks(), header0);
        EXPECT_EQ(rowMarks(), row0);
        e->sentenceWindow()->endLiveResize();
        EXPECT_GT(headerMarks(), 1000);
        EXPECT_GT(rowMarks(), 500);
        // Gives the second view type a fresh fixture. After the last round SetUp has run once
        // more, which leaves the framework's own TearDown something to take down.
        TearDown();
        SetUp();
    }
}

// A note row's secondary click opens the editor's note menu; its voicing item
// follows the note clipboard and opens the voicing sheet from that row.
TEST_F(RowCommands, TheNoteMenuOpensTheVoicingSheetOnceNotesAreCopied) {
    auto [s, track, e, row, undo, notes] = showRow(0, true, {"C "});
    ASSERT_TRUE(e && row);
    auto note = notes[0];
    // The general pasteboard is shared by the whole process, so notes copied by an earlier test
    // would enable the item too soon.
    vd::Pasteboard::general().clearContents();

    QMenu* menu = e->contextMenuForNoteTrack();
    ASSERT_TRUE(menu);
    // Opens the menu anew each time, so the item's state reflects the pasteboard at that moment. A
    // null result means either that the menu did not show or that it has no voicing item.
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

    // Beats are selected along with the note because the clipboard commands depend on them: the
    // expert menu leaves cut disabled when only a note is selected.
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

// The remote's keys act on the editor window's first responder by its kind:
// the arrows step a staff row's entry note in any display and announce its
// bar; Delete takes the selected notes of an editable piano roll and never
// the staff.
TEST_F(RowCommands, TheRemotesArrowsAndDeleteActOnTheFocusedStaffRow) {
    for (int viewType : {0, 2, 3}) {
        SCOPED_TRACE(viewType);
        auto [s, track, e, row, undo, notes] = showRow(viewType, true, {"C ", "E "});
        ASSERT_TRUE(e && row);
        std::vector<int> bars;
        auto& center = vd::NotificationCenter::defaultCenter();
        // The token is declared after the vector and so destroyed before it in each round, while
        // the callback still has a valid place to write. The bar must be posted as an int, or
        // any_cast throws.
        vd::ObserverToken token(center, center.addObserver(kPlayBarDidChangeNotification, nullptr,
                                                            [&](const vd::Notification& n) {
                                                                bars.push_back(std::any_cast<int>(n.userInfo.at(kPlayBarKey)));
                                                            }));
        const auto entry = row->entryNoteContainer();
        // Folds bar, beat and position into one tick count from the start of the sentence: bar 1,
        // beat 0 is 0 and bar 2, beat 0 is 3840.
        auto tickOfEntry = [&] { return s->convertFrombar(entry->bar(), entry->beat(), entry->position()); };
        ASSERT_EQ(tickOfEntry(), 0);

        e->performRemoteKey(KxRemoteKey::rightArrow);
        EXPECT_EQ(tickOfEntry(), entry->noteDuration());
        e->performRemoteKey(KxRemoteKey::leftArrow);
        EXPECT_EQ(tickOfEntry(), 0);
        track->setNoteDisp(true);
        // One press moves the entry note by its own duration, so a bar takes 3840 divided by that
        // duration: 4 presses at 960, 8 at 480. The exact landing needs a duration that divides
        // 3840.
        for (int i = 0; i < 3840 / entry->noteDuration(); ++i) e->performRemoteKey(KxRemoteKey::rightArrow);
        EXPECT_EQ(tickOfEntry(), 3840) << "in notation too";
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.front(), 1);
        EXPECT_EQ(bars.back(), 2);

        // A note is selected here, so the beep comes from the notation display and not from an
        // empty selection. The same key on the same note succeeds once the piano roll is back.
        row->setSelectedContainers({notes[0]});
        const int beeps = vd::Beep::count();
        e->performRemoteKey(KxRemoteKey::deleteKey);
        EXPECT_EQ(vd::Beep::count(), beeps + 1) << "notation";
        EXPECT_EQ(track->contents().size(), 2u);
        ASSERT_EQ(s->instruments().back().get(), track.get()) << "the staff stays";

        track->setNoteDisp(false);
        row->setSelectedContainers({notes[0]});
        e->performRemoteKey(KxRemoteKey::deleteKey);
        ASSERT_EQ(track->contents().size(), 1u);
        EXPECT_EQ(track->contents().front(), notes[1]);
        EXPECT_TRUE(row->selectedContainers().empty());
        undo->endUserAction();
        EXPECT_EQ(undo->undoActionName(), "Delete(Note)");
        e->performRemoteKey(KxRemoteKey::deleteKey);
        // The total is two over the start: one beep from notation and one from this empty
        // selection. The successful deletion between them added none.
        EXPECT_EQ(vd::Beep::count(), beeps + 2) << "nothing selected";
        EXPECT_EQ(track->contents().size(), 1u);
    }
}

// On the chord strip the remote's arrows move the chord selection and Delete
// clears the selected chord; a chord-notes row has nothing for the arrows,
// and its staff is never deleted.
TEST_F(RowCommands, TheRemotesKeysOnTheChordStripAndTheChordNotesRow) {
    auto [s, track, e, row, undo, notes] = showRow(0, true, {});
    ASSERT_TRUE(e);
    KxChordTrackView* strip = e->chordStrip();
    auto chord = [&](int i) {
        return std::static_pointer_cast<KxChordContainer>(s->chordTrack()->contents()[std::size_t(i)]);
    };
    // Only the first container is given a chord, outside the undo history, so the arrows below
    // show that selection moves by container whether or not this test filled it.
    undo->disableUndoRegistration();
    chord(0)->setChord(std::make_shared<KxChord>("I", "C "));
    undo->enableUndoRegistration();
    strip->setFocus();
    flush();
    strip->selectContainer(chord(0));
    e->performRemoteKey(KxRemoteKey::rightArrow);
    ASSERT_EQ(strip->selectedContainer().size(), 1u);
    EXPECT_EQ(strip->selectedContainer().front(), chord(1));
    e->performRemoteKey(KxRemoteKey::leftArrow);
    ASSERT_EQ(strip->selectedContainer().size(), 1u);
    EXPECT_EQ(strip->selectedContainer().front(), chord(0));
    e->performRemoteKey(KxRemoteKey::deleteKey);
    // Delete empties the container but leaves it in the chord track, which is why it can still be
    // read at the same index.
    EXPECT_FALSE(chord(0)->chord());
    undo->endUserAction();
    EXPECT_EQ(undo->undoActionName(), "Delete Chord");

    KxTrack* chordNotes = s->chordNotesTrack();
    ASSERT_TRUE(chordNotes);
    auto* patterns = dynamic_cast<KxTrackView*>(chordNotes->noteView());
    ASSERT_TRUE(patterns);
    patterns->setFocus();
    flush();
    const auto entry = patterns->entryNoteContainer();
    const int bar = entry->bar(), position = entry->position();
    // A right and a left step would cancel out and leave the entry note where it began, so its
    // position alone can't show that the keys did nothing. The count of posted bar changes can.
    int posted = 0;
    auto& center = vd::NotificationCenter::defaultCenter();
    vd::ObserverToken token(center, center.addObserver(kPlayBarDidChangeNotification, nullptr,
                                                        [&](const vd::Notification&) { ++posted; }));
    e->performRemoteKey(KxRemoteKey::rightArrow);
    e->performRemoteKey(KxRemoteKey::leftArrow);
    EXPECT_EQ(std::make_pair(entry->bar(), entry->position()), std::make_pair(bar, position));
    EXPECT_EQ(posted, 0);
    const int beeps = vd::Beep::count();
    const std::size_t staves = s->instruments().size();
    // The key is refused with one beep, and the unchanged number of staves shows that it did not
    // fall through to deleting the row.
    e->performRemoteKey(KxRemoteKey::deleteKey);
    EXPECT_EQ(vd::Beep::count(), beeps + 1);
    EXPECT_EQ(s->instruments().size(), staves);
}

}  // namespace
