// The notes inspector with an open editor: its panels and size per focused
// row, the enabling for each kind of selection, edits reaching the row as
// one undo step, SysEx errors, following the focus and the main window, and
// a picture of each panel set.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "EditorTestSupport.h"
#include "editor/KxChordTrackView.h"
#include "editor/KxNotesEditor.h"
#include "model/KxChordContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "platform/UserDefaults.h"
#include "views/KxTrackView.h"

using namespace editortest;

namespace {

using Panel = KxNotesEditor::Panel;

// A phrase container with fixed options, standing in for the phrase library's.
class FakePhraseContainer final : public KxPhraseContainerBase {
public:
    std::shared_ptr<KxPhraseProtocol> phrase() const override { return nullptr; }
    const Rendered& capturedContents() const override { return _rendered; }
    std::optional<Rendered> contentsInBar(int, int, int) const override { return std::nullopt; }
    // The two options differ on purpose of the check: TheRowsFillTheControls expects one check box
    // on and the other off, which would expose a mix-up between them.
    bool needsTransform() const override { return true; }
    bool needsProgChange() const override { return false; }

private:
    Rendered _rendered;
};

// The tracks cover the inspector's panel sets: noteTrack has view type 0, and the three expert
// tracks of type 2 differ by their create kind. One container of each sort is ready to be
// selected. The numbers given here are the ones the tests read back from the controls, so a change
// to them must be carried into the expectations.
class NotesInspector : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        s = sentence("Verse", 4, 4, 4);
        noteTrack = addTrack(*s, 0, 1, "Melody");
        expertNotes = addTrack(*s, 2, 1, "Expert");
        controller = addTrack(*s, 2, 1, "Controller");
        sysex = addTrack(*s, 2, 1, "SysEx");
        for (const auto& t : {noteTrack, expertNotes, controller, sysex}) {
            t->setWriteEnabled(true);
            t->setNoteDisp(false);
        }
        // The create kind decides the middle panel of an expert row: 7 brings the MIDI message
        // panel and kSysEx the SysEx panel, while expertNotes keeps its initial kind and gets the
        // velocity panel.
        controller->setCreateKindStatus(7);
        sysex->setCreateKindStatus(KxContainer::kSysEx);
        // Bar 1, beat 1, position 240 within the beat, duration 480. The position is off the
        // quarter grid, which the quantise test needs.
        note = addNote(*expertNotes, "E ", 5, 1, 1, 240, 480);
        note->setVcoeff(60);
        rest = addNote(*expertNotes, "C ", 5, 2, 0, 0, 960, KxContainer::kRest);
        // addNote makes plain KxNoteContainer objects, so the phrase is put together by hand in
        // the same order: track, note and place first, then the track's contents.
        phrase = std::make_shared<FakePhraseContainer>();
        phrase->setTrack(expertNotes.get());
        phrase->setNote_noUndo(std::make_shared<KxNote>("G ", 5, 100, KxNote::kPlain));
        phrase->setBar_noUndo(3, 0, 0, 960);
        expertNotes->addContents(phrase);
        message = addNote(*controller, "C ", 5, 1, 2, 0, 10, 7, 64);
        sysexMessage = addNote(*sysex, "C ", 5, 1, 0, 0, 10, KxContainer::kSysEx);
        // The bytes are stored without the F0 and F7 that frame a SysEx message, and the inspector
        // shows them as 411042.
        sysexMessage->setSysExData(KxNoteContainer::Bytes{0x41, 0x10, 0x42});
        doc = open({s});
        e = openEditor(doc);
        ASSERT_TRUE(e);
        e->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
        // Opening and activating may have left undo actions; the tests look at canUndo and need an
        // empty stack.
        doc->undoManager()->removeAllActions();
        // The inspector is one shared object that outlives the test, so it has to be pointed at
        // this test's editor, and settings such as the quantise columns carry over from test to
        // test.
        inspector = &KxNotesEditor::sharedInstance();
        inspector->setMainWindow(e->window());
    }

    // Gives null when the track has no view yet or its view is not a KxTrackView; focusAndSelect
    // reports that as a failure.
    KxTrackView* row(const std::shared_ptr<KxTrack>& t) const { return dynamic_cast<KxTrackView*>(t->noteView()); }
    // Focuses a row and selects containers in it, as clicks would.
    KxTrackView* focusAndSelect(const std::shared_ptr<KxTrack>& t,
                                const std::vector<std::shared_ptr<KxContainer>>& selection) {
        KxTrackView* r = row(t);
        EXPECT_TRUE(r);
        if (!r) return nullptr;
        // Focus comes first, because a row without it does not fill the inspector. The flush lets
        // the focus change arrive before the selection is made.
        r->setFocus();
        flush();
        // selectContainer adds to what is selected, so the old selection has to go first. An empty
        // list therefore leaves the row focused with nothing selected.
        r->clearSelection();
        for (const auto& c : selection) r->selectContainer(c);
        flush();
        // From here canUndo tells of the test's own edits.
        doc->undoManager()->removeAllActions();
        return r;
    }

    // Shared pointers let a test read a container's values after edits and undo, whatever the
    // track does with its contents.
    std::shared_ptr<KxSentence> s;
    std::shared_ptr<KxTrack> noteTrack, expertNotes, controller, sysex;
    std::shared_ptr<KxNoteContainer> note, rest, message, sysexMessage;
    std::shared_ptr<FakePhraseContainer> phrase;
    MyDocument* doc = nullptr;
    KxSentenceEditor* e = nullptr;
    KxNotesEditor* inspector = nullptr;
};

// The panels stacked for the focused view, bottom to top, and the window
// as wide as the widest and as high as all of them.
TEST_F(NotesInspector, PanelsAndWindowSizeFollowTheFocusedView) {
    // The widget is looked up when its case runs, not when the table is built. The panels are
    // listed from the bottom up.
    struct Case {
        const char* what;
        std::function<QWidget*()> focus;
        std::vector<Panel> panels;
    };
    const std::vector<Case> cases{
        {"chord strip", [&] { return static_cast<QWidget*>(e->chordStrip()); }, {Panel::Basic, Panel::Chord}},
        {"note row", [&] { return static_cast<QWidget*>(row(noteTrack)); }, {Panel::Basic, Panel::Velocity, Panel::Normal}},
        {"expert notes", [&] { return static_cast<QWidget*>(row(expertNotes)); }, {Panel::Basic, Panel::Velocity, Panel::Expert}},
        {"controller", [&] { return static_cast<QWidget*>(row(controller)); }, {Panel::Basic, Panel::MidiMessage, Panel::Expert}},
        {"SysEx", [&] { return static_cast<QWidget*>(row(sysex)); }, {Panel::Basic, Panel::SysEx, Panel::Expert}},
        {"content view", [&] { return e->window()->centralWidget(); }, {Panel::Basic}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* target = c.focus();
        ASSERT_TRUE(target);
        target->setFocus();
        flush();
        // The content view posts nothing: the next look at the focus decides.
        inspector->firstResponderChanged();
        EXPECT_EQ(inspector->shownPanels(), c.panels);
        // y grows downwards, so the walk starts at the window's height and climbs. In a window 300
        // high, a basic panel 100 high has its top at 200 and bottom() at 299, as QRect's bottom
        // is top plus height minus one; 299 + 1 matches 300, and the next panel must end at 200.
        int width = 0, height = 0, bottom = inspector->window()->height();
        for (Panel p : c.panels) {
            QWidget* w = inspector->panel(p);
            EXPECT_TRUE(w->isVisibleTo(inspector->window()));
            EXPECT_EQ(w->geometry().bottom() + 1, bottom) << "stacked directly on the one below";
            EXPECT_EQ(w->x(), 0);
            bottom = w->geometry().top();
            width = std::max(width, w->width());
            height += w->height();
        }
        // The last panel's top has to reach the window's upper edge, so no gap is left above it.
        EXPECT_EQ(bottom, 0);
        EXPECT_EQ(inspector->window()->size(), QSize(width, height));
        // Basic is missing from this list because it belongs to every case above.
        for (Panel p : {Panel::Chord, Panel::Normal, Panel::Expert, Panel::MidiMessage, Panel::SysEx, Panel::Velocity})
            if (std::find(c.panels.begin(), c.panels.end(), p) == c.panels.end()) {
                EXPECT_FALSE(inspector->panel(p)->isVisibleTo(inspector->window()));
            }
    }
}

// What each kind of selection enables in the inspector.
TEST_F(NotesInspector, EnablingPerSelectionKind) {
    // The enabled list must be complete: a control of the inspector that is not named in it is
    // expected to be disabled.
    struct Case {
        const char* what;
        std::function<void()> select;
        std::vector<QWidget*> enabled;
    };
    KxNotesEditor& n = *inspector;
    // The controls for a container's place in the bar, shared by notes, phrases, messages and
    // SysEx. A rest keeps just the quantise unit and triplet choice.
    const std::vector<QWidget*> place{n.expertBar(), n.expertBeat(), n.expertPosition(), n.expertQuantiseButton(),
                                      n.expertQuantiseUnit(), n.expertTripretQuantise()};
    // The first list is taken by value, so place and velocity stay unchanged for the cases that
    // follow.
    auto with = [](std::vector<QWidget*> a, const std::vector<QWidget*>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Duration sits in this group because it can be edited for notes and phrases, but not for
    // messages and SysEx.
    const std::vector<QWidget*> velocity{n.velocitySlider(), n.velocityText(), n.relativeVelocity(),
                                         n.pitchBendTypePop(), n.expertDuration()};
    // The order matters at the end: the case with two chords extends the selection left by the
    // case with one.
    const std::vector<Case> cases{
        {"note", [&] { focusAndSelect(expertNotes, {note}); }, with(place, velocity)},
        {"rest", [&] { focusAndSelect(expertNotes, {rest}); },
         {n.expertQuantiseUnit(), n.expertTripretQuantise()}},
        {"phrase", [&] { focusAndSelect(expertNotes, {phrase}); },
         with(with(place, velocity), {n.sensitiveChord(), n.needProgChange()})},
        {"message", [&] { focusAndSelect(controller, {message}); }, with(place, {n.messageValue()})},
        {"SysEx", [&] { focusAndSelect(sysex, {sysexMessage}); },
         with(place, {n.sysExTextView(), n.sysExSet()})},
        {"one chord",
         [&] {
             // The strip is not a KxTrackView, so focusAndSelect cannot serve here and its steps
             // are repeated: focus, flush, clear, select.
             e->chordStrip()->setFocus();
             flush();
             e->chordStrip()->clearSelection();
             e->chordStrip()->selectContainer(
                 std::static_pointer_cast<KxChordContainer>(s->chordTrack()->contents()[0]));
         },
         {n.chordDivideButton()}},
        {"two neighbouring chords",
         [&] {
             // Without clearing first, this adds the second chord to the first. Dividing needs a
             // single chord, while joining and swapping need the pair.
             e->chordStrip()->selectContainer(
                 std::static_pointer_cast<KxChordContainer>(s->chordTrack()->contents()[1]));
         },
         {n.chordJoinButton(), n.swapButton()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        flush();
        // Walking through the inspector's whole list also catches a control that was enabled by
        // mistake.
        for (QWidget* control : n.controls()) {
            // The chord strip leaves the switch as the rows left it.
            if (control == n.relativeVelocity() && std::string(c.what).find("chord") != std::string::npos) continue;
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), control) != c.enabled.end();
            EXPECT_EQ(control->isEnabled(), expected) << control->metaObject()->className() << " "
                                                      << control->objectName().toStdString() << " at "
                                                      << control->parentWidget()->objectName().toStdString();
        }
    }
}

// The values the rows fill in.
TEST_F(NotesInspector, TheRowsFillTheControls) {
    focusAndSelect(expertNotes, {note});
    EXPECT_EQ(inspector->expertBar()->text(), "1");
    EXPECT_EQ(inspector->expertBeat()->text(), "1");
    EXPECT_EQ(inspector->expertPosition()->text(), "240");
    EXPECT_EQ(inspector->expertDuration()->text(), "480");
    EXPECT_EQ(inspector->velocitySlider()->value(), 60);
    EXPECT_EQ(inspector->velocityText()->text(), "60");
    focusAndSelect(expertNotes, {phrase});
    // These follow the fake phrase's needsTransform, which is true, and needsProgChange, which is
    // false.
    EXPECT_TRUE(inspector->sensitiveChord()->isChecked());
    EXPECT_FALSE(inspector->needProgChange()->isChecked());
    focusAndSelect(controller, {message});
    EXPECT_EQ(inspector->messageValue()->text(), "64");
    EXPECT_EQ(inspector->expertDuration()->text(), "10") << "shown, not editable";
    focusAndSelect(sysex, {sysexMessage});
    EXPECT_EQ(inspector->sysExTextView()->toPlainText(), "411042");
    EXPECT_FALSE(inspector->sysExTextView()->isReadOnly());
}

// A note row reaches the same window through its editor: the marks and the
// velocity of its selected note.
TEST_F(NotesInspector, ANoteRowFillsTheMarksAndVelocity) {
    // The note goes straight into the model while the editor is open; focusAndSelect then clears
    // the undo stack, so adding it leaves no step behind.
    auto melody = addNote(*noteTrack, "G ", 5, 2, 0, 0, 960);
    melody->setVcoeff(80);
    focusAndSelect(noteTrack, {melody});
    EXPECT_TRUE(inspector->normalButton()->isEnabled());
    EXPECT_TRUE(inspector->velocitySlider()->isEnabled());
    EXPECT_EQ(inspector->velocitySlider()->value(), 80);
    EXPECT_EQ(inspector->velocityText()->text(), "80");
    // The row keeps the focus, so it is the empty selection that switches the marks off.
    focusAndSelect(noteTrack, {});
    EXPECT_FALSE(inspector->normalButton()->isEnabled());
}

// A field typed into the inspector changes the row's selection in one undo
// step of the document, which the inspector's undo reaches.
TEST_F(NotesInspector, FieldEditsReachTheRowAsOneUndoStep) {
    vd::UndoManager* undo = doc->undoManager();
    focusAndSelect(expertNotes, {note});
    ASSERT_EQ(inspector->windowWillReturnUndoManager(), undo);

    // setText alone does not commit the field; the Return key does. The flush then closes the user
    // action, so that the edit stands as a finished undo step.
    inspector->expertPosition()->setText("480");
    QTest::keyClick(inspector->expertPosition(), Qt::Key_Return);
    flush();
    EXPECT_EQ(note->position(), 480);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(note->position(), 240);
    // Had the edit been recorded in several steps, the single undo would have left some on the
    // stack.
    EXPECT_FALSE(undo->canUndo()) << "one step";
    undo->removeAllActions();

    // Velocity, absolute then relative (the slider returns to 0).
    inspector->velocityText()->setText("90");
    QTest::keyClick(inspector->velocityText(), Qt::Key_Return);
    flush();
    EXPECT_EQ(note->vcoeff(), 90);
    // The switch turns the slider from an absolute velocity into an offset from -20 to 20,
    // starting at 0.
    inspector->relativeVelocity()->click();
    EXPECT_EQ(inspector->velocitySlider()->minimum(), -20);
    EXPECT_EQ(inspector->velocitySlider()->maximum(), 20);
    EXPECT_EQ(inspector->velocitySlider()->value(), 0);
    // triggerAction moves the slider as a user would, one page step down from 0. With a page step
    // of 10, for example, the velocity would go from 90 to 80, and the slider would return to 0
    // ready for the next offset.
    inspector->velocitySlider()->triggerAction(QAbstractSlider::SliderPageStepSub);
    flush();
    EXPECT_EQ(note->vcoeff(), 90 - inspector->velocitySlider()->pageStep());
    EXPECT_EQ(inspector->velocitySlider()->value(), 0) << "reset after a relative change";
    inspector->relativeVelocity()->click();
    EXPECT_EQ(inspector->velocitySlider()->minimum(), 20);
    // Compared with the text field rather than a constant, since the velocity now depends on the
    // page step.
    EXPECT_EQ(inspector->velocitySlider()->value(), inspector->velocityText()->text().toInt());

    // Pitch-bend type 0 disables length and depth, any other enables them.
    inspector->changePitchBendType(2);
    EXPECT_EQ(note->pitchBendType(), 2);
    EXPECT_TRUE(inspector->pitchBendLengthSlider()->isEnabled());
    EXPECT_TRUE(inspector->pitchBendDepthSlider()->isEnabled());
    inspector->changePitchBendType(0);
    EXPECT_EQ(note->pitchBendType(), 0);
    EXPECT_FALSE(inspector->pitchBendLengthSlider()->isEnabled());
    EXPECT_FALSE(inspector->pitchBendDepthSlider()->isEnabled());

    // A mark button relays through the row's command.
    inspector->staccatoButton()->setEnabled(true);
    inspector->staccatoButton()->click();
    EXPECT_EQ(note->accent(), 1);

    // The message value.
    undo->removeAllActions();
    focusAndSelect(controller, {message});
    inspector->messageValue()->setText("100");
    QTest::keyClick(inspector->messageValue(), Qt::Key_Return);
    flush();
    EXPECT_EQ(message->dynamic(), 100);
    undo->undo();
    EXPECT_EQ(message->dynamic(), 64);
}

// The quantise unit and its triplet form.
TEST_F(NotesInspector, QuantiseValueAndAction) {
    // A straight value is 120 doubled once per column, so column 3 gives 120 * 8 = 960, a quarter
    // note. The triplet form is a third of it: 960 / 3 = 320.
    const int straight[] = {120, 240, 480, 960, 1920, 3840};
    const int triplet[] = {40, 80, 160, 320, 640, 1280};
    for (int column = 0; column < 6; ++column) {
        inspector->setQuantiseColumns(column, 0);
        EXPECT_EQ(inspector->quantiseValue(), straight[column]);
        inspector->setQuantiseColumns(column, 1);
        EXPECT_EQ(inspector->quantiseValue(), triplet[column]);
    }
    inspector->setQuantiseColumns(3, 1);
    EXPECT_EQ(inspector->quantiseValue(), 320);
    // The editor reports the inspector's setting, so both must give the same number.
    EXPECT_EQ(e->quantiseValue(), 320) << "the rows' grid";
    // Back to the straight quarter of 960 before quantising. The note lies 240 after beat 1, less
    // than half of 960, so it moves back to position 0 and stays in beat 1.
    inspector->setQuantiseColumns(3, 0);
    focusAndSelect(expertNotes, {note});
    inspector->expertQuantiseButton()->click();
    flush();
    EXPECT_EQ(note->beat(), 1);
    EXPECT_EQ(note->position(), 0) << "240 snaps to the quarter";
    // The inspector is shared between tests, so the columns are set to the straight value of 240
    // again.
    inspector->setQuantiseColumns(1, 0);
}

// A SysEx text that is no message shows why and changes nothing.
TEST_F(NotesInspector, BadSysExShowsTheErrorAndChangesNothing) {
    vd::UndoManager* undo = doc->undoManager();
    focusAndSelect(sysex, {sysexMessage});
    // Taken before the loop, so that beeps from the set-up do not count towards the check after
    // it.
    const int beeps = vd::Beep::count();
    // The first text is framed properly but holds 90, whose top bit is set; MIDI allows data bytes
    // up to 7F only. The second is not hexadecimal.
    for (const char* bad : {"F0 41 90 10 F7", "zz", ""}) {
        SCOPED_TRACE(bad);
        inspector->sysExTextView()->setPlainText(QString::fromLatin1(bad));
        inspector->sysExSet()->click();
        flush();
        EXPECT_FALSE(inspector->sysExError().isEmpty());
        // The stored bytes are still those from SetUp, and no empty step has been put on the undo
        // stack.
        EXPECT_EQ(sysexMessage->sysExString(), "411042");
        EXPECT_FALSE(undo->canUndo());
    }
    EXPECT_GT(vd::Beep::count(), beeps);
    // The loop has ended, so this reads the message left by its last text.
    EXPECT_NE(inspector->sysExError().toStdString().find("no data"), std::string::npos)
        << inspector->sysExError().toStdString();

    // The frame bytes F0 and F7 are accepted in the text but not stored, which leaves 7E7F0901.
    inspector->sysExTextView()->setPlainText("F0 7E 7F 09 01 F7");
    EXPECT_TRUE(inspector->setSysEx());
    EXPECT_TRUE(inspector->sysExError().isEmpty());
    EXPECT_EQ(sysexMessage->sysExString(), "7E7F0901");
    // setSysEx was called without a flush, so the user action is still open and has to be ended by
    // hand before undoing.
    undo->endUserAction();
    undo->undo();
    EXPECT_EQ(sysexMessage->sysExString(), "411042");
}

// Clicking from row to row and into the chord strip moves the inspector's
// edits with the focus; a closed editor leaves every control disabled.
TEST_F(NotesInspector, FollowsTheFocusAndForgetsAClosedEditor) {
    focusAndSelect(controller, {message});
    // Panels are listed from the bottom up, so back() is the topmost one.
    EXPECT_EQ(inspector->shownPanels().back(), Panel::Expert);
    EXPECT_TRUE(inspector->messageValue()->isEnabled());
    focusAndSelect(expertNotes, {note});
    EXPECT_FALSE(inspector->messageValue()->isEnabled()) << "the old row's controls go";
    // The field is disabled now, so a Return key would not reach it; changeValue is called
    // directly to show that the edit goes to the focused row and leaves the old row's message at
    // 64.
    inspector->messageValue()->setText("5");
    inspector->changeValue();
    EXPECT_EQ(message->dynamic(), 64) << "edits reach the focused row only";
    // This changes the selection of a row that has lost the focus, and the inspector must go on
    // showing the note's position of 240.
    row(controller)->selectContainer(message);
    EXPECT_FALSE(inspector->messageValue()->isEnabled()) << "a row without the focus leaves the inspector alone";
    EXPECT_EQ(inspector->expertPosition()->text(), "240");
    e->chordStrip()->setFocus();
    flush();
    EXPECT_EQ(inspector->shownPanels(), (std::vector<Panel>{Panel::Basic, Panel::Chord}));
    EXPECT_FALSE(inspector->velocitySlider()->isEnabled());

    // Another window of the program (not a document's) changes nothing.
    QWidget tool;
    tool.show();
    // The editor stays attached here although the new main window belongs to no document.
    inspector->setMainWindow(&tool);
    EXPECT_EQ(inspector->sentenceEditor(), e);

    e->performClose();
    // The inspector is read after the flush, once what closing has queued is done.
    flush();
    EXPECT_EQ(inspector->sentenceEditor(), nullptr);
    EXPECT_EQ(inspector->windowWillReturnUndoManager(), nullptr);
    // The relative switch is left out because, as with the chord strip, its enabled state is not
    // reset.
    for (QWidget* control : inspector->controls())
        if (control != inspector->relativeVelocity()) {
            EXPECT_FALSE(control->isEnabled());
        }
    EXPECT_EQ(inspector->shownPanels(), std::vector<Panel>{Panel::Basic});
    // With no editor attached, these calls must return without reaching for one.
    inspector->magniUp();  // goes nowhere
    inspector->changeVelocity(50);

    // The document window without an editor: still none.
    inspector->setMainWindow(docWindow(doc)->window());
    EXPECT_EQ(inspector->sentenceEditor(), nullptr);
}

// A key-pressure message takes a note of its track from the pop-up.
TEST_F(NotesInspector, KeyPressureNoteFromThePopUp) {
    // The track arrives after the editor has opened, so it gets its row from the setUpView call
    // below; focusAndSelect needs that row.
    auto pressure = addTrack(*s, 2, 1, "Pressure");
    pressure->setWriteEnabled(true);
    // Covers setting the create kind and adding the notes, which do not switch registration off
    // themselves as addTrack does.
    doc->undoManager()->disableUndoRegistration();
    pressure->setCreateKindStatus(6);
    // G goes in before C, so the order found in the pop-up must come from sorting and not from
    // insertion.
    addNote(*pressure, "G ", 5, 2, 0, 0, 480);
    addNote(*pressure, "C ", 5, 1, 0, 0, 480);
    auto touch = addNote(*pressure, "C ", 5, 1, 1, 0, 10, 6, 90);
    doc->undoManager()->enableUndoRegistration();
    e->setUpView(true);
    flush();
    focusAndSelect(pressure, {touch});
    EXPECT_TRUE(inspector->messageNote()->isEnabled());
    // The track holds three containers but the pop-up has two entries: the pressure message,
    // itself on C, adds none.
    ASSERT_EQ(inspector->messageNotePop()->count(), 2);
    EXPECT_EQ(inspector->messageNotePop()->itemText(0), "5C ") << "sorted by pitch";
    EXPECT_EQ(inspector->messageNotePop()->itemText(1), "5G ");
    // Choosing an entry does not change the message yet; the button beside it applies the choice.
    inspector->messageNotePop()->setCurrentIndex(1);
    inspector->messageNote()->click();
    flush();
    ASSERT_TRUE(touch->note());
    EXPECT_EQ(touch->note()->noteName(), "G ");
}

// The space bar and the arrows reach the player and the chord strip.
TEST_F(NotesInspector, ArrowKeysMoveTheChordSelection) {
    KxChordTrackView* strip = e->chordStrip();
    strip->setFocus();
    flush();
    auto first = std::static_pointer_cast<KxChordContainer>(s->chordTrack()->contents()[0]);
    auto second = std::static_pointer_cast<KxChordContainer>(s->chordTrack()->contents()[1]);
    strip->selectContainer(first);
    // The key goes to the inspector's window, not to the strip, so it has to be passed on from
    // there.
    QTest::keyClick(inspector->window(), Qt::Key_Right);
    EXPECT_TRUE(strip->isSelectedContainer(second.get()));
    // The selection moves rather than grows. With both chords selected, dividing would be disabled
    // below.
    EXPECT_FALSE(strip->isSelectedContainer(first.get()));
    EXPECT_TRUE(inspector->chordDivideButton()->isEnabled()) << "the strip's handler";
    QTest::keyClick(inspector->window(), Qt::Key_Left);
    EXPECT_TRUE(strip->isSelectedContainer(first.get()));
}

// The editor's command shows and hides the inspector; its zoom buttons act
// on the editor.
TEST_F(NotesInspector, EditorCommandTogglesItAndZoomRelays) {
    EXPECT_TRUE(inspector->window()->isVisible()) << "shown with the editor";
    EXPECT_TRUE(e->validateMenuItem("showEditorPalette:"));
    e->performAction("showEditorPalette:");
    EXPECT_FALSE(inspector->window()->isVisible());
    e->performAction("showEditorPalette:");
    EXPECT_TRUE(inspector->window()->isVisible());
    const double before = e->magnification();
    // The button is found by its object name, which the panel has to keep.
    inspector->panel(Panel::Basic)->findChild<QAbstractButton*>("magniUp")->click();
    // Each zoom step is a factor of two, which floating point represents exactly, so the values
    // can be compared with plain equality.
    EXPECT_EQ(e->magnification(), before * 2);
    inspector->magniDown();
    EXPECT_EQ(e->magnification(), before);
}

// The inspector floats above the editor it works on (the window manager
// keeps a tool window above its owner) and follows the user to another
// document's editor, keeping its place and its show/hide command.
TEST_F(NotesInspector, FloatsAboveTheEditorItWorksOn) {
    QWidget* w = inspector->window();
    ASSERT_TRUE(w->isVisible());
    // A widget has a QWindow only once its native window exists, and transientParent is asked of
    // that QWindow.
    ASSERT_TRUE(w->windowHandle());
    // The inspector's own record of its owner and Qt's parent relation are checked separately,
    // since one could change without the other.
    EXPECT_EQ(inspector->owner(), e->window());
    EXPECT_EQ(w->windowHandle()->transientParent(), e->window()->windowHandle());
    inspector->setMainWindow(docWindow(doc)->window());
    EXPECT_EQ(inspector->owner(), e->window()) << "its document's window keeps it on the editor";

    // An arbitrary place, so that a return to a default position would be noticed after the owner
    // changes and after hiding and showing.
    w->move(123, 77);
    auto other = sentence("Chorus", 4, 4, 4);
    addTrack(*other, 0, 1);
    MyDocument* second = open({other});
    // The first document and its editor stay open, so the inspector has to choose between two live
    // editors.
    KxSentenceEditor* e2 = openEditor(second);
    ASSERT_TRUE(e2);
    inspector->setMainWindow(e2->window());
    EXPECT_EQ(inspector->owner(), e2->window());
    EXPECT_EQ(w->windowHandle()->transientParent(), e2->window()->windowHandle());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), QPoint(123, 77));

    // The command comes from the first editor while the inspector belongs to the second. It hides
    // the one shared window, and showing it again must not hand it back to the first.
    e->performAction("showEditorPalette:");
    EXPECT_FALSE(w->isVisible());
    // By the time the inspector is hidden, its frame has been written to the user defaults under
    // this name.
    EXPECT_FALSE(vd::UserDefaults::standard().stringForKey(KxNotesEditor::kFrameAutosaveName).empty());
    e->performAction("showEditorPalette:");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowHandle()->transientParent(), e2->window()->windowHandle());
    EXPECT_EQ(w->pos(), QPoint(123, 77));

    // The owner closes while the first editor is still open. The parent must be cleared, because
    // the inspector outlives the window it was attached to.
    e2->performClose();
    flush();
    EXPECT_EQ(w->windowHandle()->transientParent(), nullptr) << "no owner left dangling";
}

// Pictures of the five panel sets, with probes of what they show.
TEST_F(NotesInspector, Screenshots) {
    // Does nothing when the directory is already there.
    std::filesystem::create_directories(VD_RENDER_DIR);
    struct Shot {
        const char* name;
        std::function<void()> focus;
        QAbstractButton* button;  // a control that must be drawn
    };
    // The buttons are fetched once for the whole table, so they must survive the switching of
    // panels.
    const std::vector<Shot> shots{
        {"chord", [&] { e->chordStrip()->setFocus(); }, inspector->chordDivideButton()},
        {"normal", [&] { focusAndSelect(noteTrack, {}); }, inspector->staccatoButton()},
        {"expert_velocity", [&] { focusAndSelect(expertNotes, {note}); }, inspector->expertQuantiseButton()},
        {"message", [&] { focusAndSelect(controller, {message}); }, inspector->messageNote()},
        {"sysex", [&] { focusAndSelect(sysex, {sysexMessage}); }, inspector->sysExSet()},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        shot.focus();
        flush();
        inspector->firstResponderChanged();
        QWidget* w = inspector->window();
        const QImage image = w->grab().toImage();
        // grab() renders in device pixels: at a ratio of 2, a window of 400 by 300 gives an image
        // of 800 by 600.
        ASSERT_EQ(image.size(), w->size() * image.devicePixelRatio());
        image.save(QString("%1/notes_inspector_%2.png").arg(VD_RENDER_DIR, shot.name));
        // The button is drawn where it sits: its area is not one flat colour.
        const QRect area(shot.button->mapTo(w, QPoint(0, 0)), shot.button->size());
        // mapTo turns the button's corner into window coordinates; a button cut off by the
        // window's edge fails here, before its pixels are read.
        ASSERT_TRUE(w->rect().contains(area)) << "inside the window";
        std::set<QRgb> colours;
        // Every second pixel in both directions is enough: a button of 100 by 20 gives 500
        // samples. An undrawn area would yield a single colour, while a border, a face and a
        // smoothed title yield more than three.
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 3u) << "the button's face and title";
        // The basic panel is at the bottom edge.
        QWidget* basic = inspector->panel(Panel::Basic);
        // QRect's bottom() is the last row inside the panel, hence the height minus one.
        EXPECT_EQ(basic->geometry().bottom(), w->height() - 1);
    }
}

}  // namespace
