/*
 * Drives the editor's sheets the way a user does: a test opens an editor on a sentence, focuses a
 * track and beat, runs a menu action, fills in the sheet's fields and presses OK or Cancel. It
 * then checks the sentence, the undo stack and the count of beeps. The rule behind the tests is
 * that an accepted change is one named undo step, refused input beeps and leaves the sheet open,
 * and Cancel leaves no trace. The tempo field and stepper in the editor window are held to similar
 * rules, and the last test saves pictures of the sheets.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "EditorTestSupport.h"
#include "editor/KxBarsSheet.h"
#include "editor/KxChangeProgSheet.h"
#include "editor/KxChangeTempoSheet.h"
#include "editor/KxInstrumentSettingSheet.h"
#include "editor/KxOrderInstrumentsSheet.h"
#include "editor/KxRhythmSettingSheet.h"
#include "editor/KxSentenceEditorSheets.h"
#include "editor/KxSentenceSettingSheet.h"
#include "app/KxDocumentTypes.h"
#include "model/KxContainer.h"
#include "platform/CapsLock.h"
#include "theory/KxNotesForAnalyze.h"
#include "theory/KxStaff.h"
#include "views/KxNoteTrackView.h"

using namespace editortest;

namespace {

// An editor on one sentence whose rows can take the keyboard.
class Sheets : public EditorWithSheets {
protected:
    // The sheet the action opened.
    template <class Sheet>
    Sheet* run(const char* action) {
        // The menu item must be enabled before the action is sent, so a test cannot open a sheet
        // that the menu would not offer.
        EXPECT_EQ(editor->validateMenuItem(action), true) << action;
        editor->performAction(action);
        flush();
        // The cast gives null when no sheet is open or when it is of another class. The checks
        // below do not stop the test, so callers assert the returned pointer before using it.
        auto* sheet = dynamic_cast<Sheet*>(sheets().openSheet());
        EXPECT_TRUE(sheet) << action;
        EXPECT_TRUE(sheet && sheet->windowModality() == Qt::WindowModal && sheet->parentWidget() == editor->window()) << action;
        return sheet;
    }
    // OK must end the sheet as one undo step of that name.
    void okAsOneStep(KxSheet* sheet, const char* name) {
        // Both counters keep running through a test, so they are read just before OK and compared
        // by difference. One more step, however many fields were edited, shows that the changes
        // were grouped.
        const std::size_t before = undo()->undoCount();
        const int beeps = vd::Beep::count();
        press(sheet, QDialogButtonBox::Ok);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(vd::Beep::count(), beeps);
        EXPECT_EQ(undo()->undoCount(), before + 1);
        EXPECT_EQ(undo()->undoActionName(), name);
    }
    // OK is refused: the beep, the sheet still open, nothing done.
    void okRefused(KxSheet* sheet) {
        // Taken anew on each call, so a loop over several bad values expects one beep for each of
        // them.
        const int beeps = vd::Beep::count();
        const std::size_t before = undo()->undoCount();
        press(sheet, QDialogButtonBox::Ok);
        EXPECT_EQ(vd::Beep::count(), beeps + 1);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(undo()->undoCount(), before);
    }
    // Bars of the entries of one kind, in the order of the track's contents and with repeats kept.
    // Notes, program changes and tempo marks share that one list, hence the filter.
    static std::vector<int> barsOf(const KxTrack& t, int kind = KxContainer::kNote) {
        std::vector<int> out;
        for (const auto& c : t.contents())
            if (c->kind() == kind) out.push_back(c->bar());
        return out;
    }
};

std::vector<int> enabledColumns(KxSentenceSettingSheet* sheet) {
    std::vector<int> out;
    for (int c = 0; c < 8; ++c)
        if (sheet->numeratorCell(c)->isEnabled()) out.push_back(c);
    return out;
}

// Returns a list and not a single index, so that two checked cells, or none, fail the comparison
// too.
std::vector<int> checkedColumns(KxSentenceSettingSheet* sheet) {
    std::vector<int> out;
    for (int c = 0; c < 8; ++c)
        if (sheet->numeratorCell(c)->isChecked()) out.push_back(c);
    return out;
}

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// ---- Sentence setting ----

TEST_F(Sheets, TheDenominatorDecidesTheNumeratorCellsAndTheModeTheKeys) {
    openOn(sentence("S", 3, 4, 8));
    auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->denominatorCell(4)->isChecked());
    EXPECT_EQ(enabledColumns(sheet), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(sheet->numerator(), 3);
    // Columns 0 to 5 start at numerator 2 when the denominator is 4: column 1 is 3, and column 5,
    // picked further down, is 7.
    EXPECT_EQ(checkedColumns(sheet), std::vector<int>{1});
    EXPECT_TRUE(sheet->o_withNote->isChecked());
    EXPECT_EQ(sheet->o_noOfBars->text(), "8");

    struct Case {
        int denominator;
        std::vector<int> enabled;
        int selected;
        int numerator;
    };
    // Each pass starts from the state the previous one left. A denominator brings its own default
    // numerator: the sheet opened on 3/4, yet coming back to 4 at the end selects column 2, that
    // is 4/4, and not the earlier 3.
    for (const Case& c : {Case{8, {4, 6, 7}, 4, 6}, Case{2, {0}, 0, 2}, Case{4, {0, 1, 2, 3, 4, 5}, 2, 4}}) {
        QTest::mouseClick(sheet->denominatorCell(c.denominator), Qt::LeftButton);
        EXPECT_EQ(enabledColumns(sheet), c.enabled) << c.denominator;
        EXPECT_EQ(checkedColumns(sheet), std::vector<int>{c.selected}) << c.denominator;
        EXPECT_EQ(sheet->numerator(), c.numerator);
        EXPECT_EQ(sheet->denominator(), c.denominator);
    }
    // Picking a numerator leaves exactly that one on.
    QTest::mouseClick(sheet->numeratorCell(5), Qt::LeftButton);
    EXPECT_EQ(checkedColumns(sheet), std::vector<int>{5});
    EXPECT_EQ(sheet->numerator(), 7);

    // Button 1 is minor and button 0 major. A change of mode swaps the whole key list and selects
    // that mode's default key, A for minor and C for major.
    QTest::mouseClick(sheet->o_keyMode->button(1), Qt::LeftButton);
    EXPECT_EQ(items(sheet->o_rootKey), KxSentenceSettingSheet::minorKeys());
    EXPECT_EQ(sheet->o_rootKey->count(), 15);
    // Key names are two characters wide, so a natural key carries a trailing space.
    EXPECT_EQ(sheet->rootKey(), "A ");
    QTest::mouseClick(sheet->o_keyMode->button(0), Qt::LeftButton);
    EXPECT_EQ(items(sheet->o_rootKey), KxSentenceSettingSheet::majorKeys());
    EXPECT_EQ(sheet->rootKey(), "C ");
    press(sheet, QDialogButtonBox::Cancel);
}

TEST_F(Sheets, AKeyChangeMovesTheNotesOnlyWithTheCheckBox) {
    // Both passes change C to D; only the check box differs.
    for (bool withNote : {true, false}) {
        SCOPED_TRACE(withNote);
        auto sen = sentence("S", 4, 4, 4);
        auto melody = addTrack(*sen, 0);
        auto note = addNote(*melody, "E ", 4, 2, 0, 0, 960);
        openOn(sen);
        // Read before the sheet opens, as the base for both the moved and the unmoved case.
        const int pitch = note->note()->realNoteNumber();
        const std::size_t barInfos = melody->barInfoArray().size();
        auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
        ASSERT_TRUE(sheet);
        // The text must match with its trailing space, or findText gives -1 and the box ends up
        // with no key selected.
        sheet->o_rootKey->setCurrentIndex(sheet->o_rootKey->findText("D "));
        sheet->o_withNote->setChecked(withNote);
        okAsOneStep(sheet, "Sentence Setting");
        EXPECT_EQ(s->rootKey(), "D ");
        EXPECT_EQ(s->numeratorOfTimeSig(), 4);
        EXPECT_EQ(s->noOfBars(), 4);
        EXPECT_EQ(melody->barInfoArray().size(), barInfos);
        // The note is read again from the track and not through `note`, so the check looks at what
        // the track holds now, even if the sheet put a new container there.
        const auto& now = melody->contents();
        ASSERT_EQ(now.size(), 1u);
        const auto* moved = static_cast<const KxNoteContainer*>(now.front().get());
        // D lies two semitones above C, so the E goes up by 2 with the box checked and keeps its
        // pitch without it.
        EXPECT_EQ(moved->note()->realNoteNumber(), withNote ? pitch + 2 : pitch);

        undo()->undo();
        flush();
        EXPECT_EQ(s->rootKey(), "C ");
        ASSERT_EQ(melody->contents().size(), 1u);
        EXPECT_EQ(static_cast<const KxNoteContainer*>(melody->contents().front().get())->note()->realNoteNumber(),
                  pitch);
        // GoogleTest calls these once around the whole test. The loop calls them by hand so that
        // the next pass starts with a fresh fixture, with no undo steps or editor left over.
        TearDown();
        SetUp();
    }
}

TEST_F(Sheets, ATimeSignatureBarsAndModeChangeIsOneStepThatUndoRestores) {
    openOn(sentence("S", 4, 4, 8));
    auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
    ASSERT_TRUE(sheet);
    // The click also picks the numerator, which is why 6/8 is expected below although no numerator
    // cell is clicked.
    QTest::mouseClick(sheet->denominatorCell(8), Qt::LeftButton);
    sheet->o_noOfBars->setText("12");
    // The mode has to come before the key: switching to minor refills the key list and selects A,
    // which would overwrite an E chosen earlier.
    QTest::mouseClick(sheet->o_keyMode->button(1), Qt::LeftButton);
    sheet->o_rootKey->setCurrentIndex(sheet->o_rootKey->findText("E "));
    okAsOneStep(sheet, "Sentence Setting");
    EXPECT_EQ(s->numeratorOfTimeSig(), 6);
    EXPECT_EQ(s->denominatorOfTimeSig(), 8);
    EXPECT_EQ(s->noOfBars(), 12);
    EXPECT_EQ(s->keyMode(), 1);
    EXPECT_EQ(s->rootKey(), "E ");
    // The bar infos have to grow along with the bar count, or the added bars would have no entry
    // of their own.
    EXPECT_EQ(s->chordNotesTrack()->barInfoArray().size(), 12u);
    EXPECT_TRUE(editor->keyDisp()->text().contains("minor"));

    // A single undo has to bring back the time signature, the bars, the mode and the key together.
    undo()->undo();
    flush();
    EXPECT_EQ(s->numeratorOfTimeSig(), 4);
    EXPECT_EQ(s->denominatorOfTimeSig(), 4);
    EXPECT_EQ(s->noOfBars(), 8);
    EXPECT_EQ(s->keyMode(), 0);
    EXPECT_EQ(s->rootKey(), "C ");
    EXPECT_EQ(s->chordNotesTrack()->barInfoArray().size(), 8u);
    EXPECT_TRUE(editor->keyDisp()->text().contains("major")) << "the editor is laid out again";
}

TEST_F(Sheets, BadBarCountsAreRefusedAndCancelChangesNothing) {
    openOn(sentence("S", 4, 4, 8));
    auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
    ASSERT_TRUE(sheet);
    // An edit that stays pending through the refused attempts; after Cancel the denominator must
    // still be 4.
    QTest::mouseClick(sheet->denominatorCell(8), Qt::LeftButton);
    // Zero, a negative number, an empty field and 10000 are all refused. The last is one more than
    // 9999, the count at which adding bars stops as well.
    for (const char* bars : {"0", "-3", "", "10000"}) {
        sheet->o_noOfBars->setText(bars);
        okRefused(sheet);
    }
    sheet->o_noOfBars->setText("9999");
    press(sheet, QDialogButtonBox::Cancel);
    EXPECT_FALSE(sheet->isVisible());
    // The refused attempts must not leave a step behind either, not even an empty one.
    EXPECT_EQ(undo()->undoCount(), 0u);
    EXPECT_EQ(s->noOfBars(), 8);
    EXPECT_EQ(s->denominatorOfTimeSig(), 4);
}

TEST_F(Sheets, ATimeSignatureWithoutCellsIsKeptUnlessCellsArePicked) {
    openOn(sentence("S", 5, 8, 4));
    auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
    ASSERT_TRUE(sheet);
    // With denominator 8 only columns 4, 6 and 7 are enabled, and none of them gives 5. The sheet
    // therefore has to report the sentence's own numerator, and OK must not replace it with the
    // default 6.
    EXPECT_EQ(sheet->numerator(), 5);
    EXPECT_EQ(sheet->denominator(), 8);
    sheet->o_noOfBars->setText("6");
    okAsOneStep(sheet, "Sentence Setting");
    EXPECT_EQ(s->numeratorOfTimeSig(), 5);
    EXPECT_EQ(s->denominatorOfTimeSig(), 8);
    EXPECT_EQ(s->noOfBars(), 6);
}

// Notes entered after the sheet changed the sentence's shape, from the keys
// and from MIDI, lie inside the sentence and come back from a reopen.
TEST_F(Sheets, NotesEnteredAfterAShapeChangeStayInsideTheSentence) {
    struct Case {
        const char* name;
        int n, d, bars;          // before
        // A denominator of 0 means that no denominator cell is clicked.
        int denominator, column;  // the cells picked (column -1: none)
        const char* newBars;
        std::vector<int> entry;  // bar, beat, position
    };
    // Each entry point is valid in the old shape and outside the new one: bar 6 of 2 bars; beat 3
    // where 3/4 has beats 0 to 2; bar 8 of 3 bars with position 1440, which fits a half-note beat
    // of 1920 ticks but not an eighth of 480.
    const Case cases[] = {
        {"8 bars to 2", 4, 4, 8, 0, -1, "2", {6, 2, 0}},
        {"4/4 to 3/4", 4, 4, 8, 4, 1, "8", {3, 3, 480}},
        {"2/2 to 6/8, shorter", 2, 2, 8, 8, -1, "3", {8, 1, 1440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sen = sentence("S", c.n, c.d, c.bars);
        auto melody = addTrack(*sen, 0, 2, "Lead");
        melody->setNoteDisp(false);
        melody->setWriteEnabled(true);
        openOn(sen);
        auto* row = dynamic_cast<KxNoteTrackView*>(focus(melody.get()));
        ASSERT_TRUE(row);
        // Puts the entry point in place before the shape changes, without an undo step, so that
        // the sheet leaves it pointing outside the sentence.
        row->entryNoteContainer()->setBar_noUndo(c.entry[0], c.entry[1], c.entry[2], 240);

        auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
        ASSERT_TRUE(sheet);
        // The denominator goes first because its click selects a default numerator. In the 3/4
        // case it selects 4, and the numerator click then changes that to 3.
        if (c.denominator) QTest::mouseClick(sheet->denominatorCell(c.denominator), Qt::LeftButton);
        if (c.column >= 0) QTest::mouseClick(sheet->numeratorCell(c.column), Qt::LeftButton);
        sheet->o_noOfBars->setText(c.newBars);
        okAsOneStep(sheet, "Sentence Setting");

        focus(melody.get());
        // The switch is static state, so it is on just for the key presses and put back before the
        // MIDI input and the next case.
        vd::CapsLock::setSwitchState(true);
        for (int i = 0; i < 3; ++i) QTest::keyClick(row, Qt::Key_Return);
        vd::CapsLock::setSwitchState(false);
        KxNotesForAnalyze keys;
        // Two keys held together, numbered 0 and 1 by the last argument; they make two notes,
        // besides the three from the Return key.
        keys.setNotesInf(64, 100, 480, false, 0);
        keys.setNotesInf(67, 100, 480, false, 1);
        row->createNotesFromMIDIInput(keys);
        flush();

        // Taken after the sheet has closed, so it is the length of a beat in the new time
        // signature.
        const int beatTicks = s->beatDuration();
        int notes = 0;
        for (const auto& n : melody->contents()) {
            ++notes;
            // Bars count from 1, so the last bar is allowed; beats and positions count from 0 and
            // must stay below their limits.
            EXPECT_LE(n->bar(), s->noOfBars());
            EXPECT_LT(n->beat(), s->numeratorOfTimeSig());
            EXPECT_LT(n->position(), beatTicks);
        }
        // Three Returns and two MIDI keys. An exact count shows that no note was dropped to keep
        // the others inside.
        EXPECT_EQ(notes, 5);
        EXPECT_EQ(vd::Beep::count(), 0);

        std::vector<std::uint8_t> data;
        std::string error;
        // The notes also have to survive saving: the document is written in its native form and
        // read into a second one, which must give no notice and hold the same number of notes.
        ASSERT_TRUE(doc->dataOfType(KxDocumentTypes::kNativeType, data, error)) << error;
        MyDocument reopened;
        ASSERT_TRUE(reopened.readFromData(data, KxDocumentTypes::kNativeType, error)) << error;
        EXPECT_EQ(reopened.takeReadNotice(), "");
        ASSERT_EQ(reopened.sentences().size(), 1u);
        // The lead track was added after the chord notes, so it is the last one in the reopened
        // sentence.
        EXPECT_EQ(reopened.sentences()[0]->instruments().back()->contents().size(), std::size_t(notes));
        TearDown();
        SetUp();
    }
}

// ---- Tempo field and stepper ----

TEST_F(Sheets, TheTempoFieldAndStepperSetTheTempoWithinLimits) {
    openOn(sentence("S", 4, 4, 4));
    QLineEdit* field = editor->tempoText();
    QSpinBox* stepper = editor->tempoStepper();
    ASSERT_FALSE(field->isReadOnly());
    ASSERT_TRUE(stepper->isEnabled());
    const int old = s->tempo();
    field->setText("120");
    // QLineEdit::setText does not emit editingFinished, so the test emits it to stand for the end
    // of typing.
    emit field->editingFinished();
    flush();
    EXPECT_EQ(s->tempo(), 120);
    EXPECT_EQ(stepper->value(), 120);
    EXPECT_EQ(undo()->undoCount(), 1u);

    // 29 and 301 lie just outside the limits of 30 and 300. A bad entry beeps, leaves the tempo
    // alone and puts the old text back in the field.
    for (const char* bad : {"0", "-5", "29", "301", "fast"}) {
        field->setText(bad);
        emit field->editingFinished();
        flush();
        EXPECT_EQ(s->tempo(), 120) << bad;
        EXPECT_EQ(field->text(), "120") << bad;
    }
    // One beep for each of the five bad entries, and still only the undo step of the change to
    // 120.
    EXPECT_EQ(vd::Beep::count(), 5);
    EXPECT_EQ(undo()->undoCount(), 1u);

    stepper->stepUp();
    flush();
    EXPECT_EQ(s->tempo(), 121);
    EXPECT_EQ(field->text(), "121");
    // QSpinBox clamps a value above its maximum, so 400 arrives as 300 and is a valid change, with
    // no refusal.
    stepper->setValue(400);
    flush();
    EXPECT_EQ(s->tempo(), 300) << "the stepper's bounds";

    // The steps so far are 120, 121 and 300. Two undos take back 300 and 121, and the third one
    // returns to the tempo before the test.
    undo()->undo();
    undo()->undo();
    flush();
    EXPECT_EQ(s->tempo(), 120);
    undo()->undo();
    flush();
    EXPECT_EQ(s->tempo(), old);
    EXPECT_EQ(field->text(), QString::number(old)) << "the field follows an undo";
}

// ---- Instrument setting ----

TEST_F(Sheets, TheInstrumentSheetChangesTheTrackInOneStep) {
    auto sen = sentence("S", 4, 4, 4);
    auto melody = addTrack(*sen, 0, 2, "Flute");
    openOn(sen);
    focus(melody.get());
    auto* sheet = run<KxInstrumentSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isForNew());
    EXPECT_EQ(sheet->o_title->text(), "Flute");
    EXPECT_EQ(sheet->o_trackNo->currentIndex(), melody->trackNo());
    // The combo index is the staff type less 1: the track has type 2, and index 0 chosen below is
    // stored as type 1.
    EXPECT_EQ(sheet->o_staffType->currentIndex(), 1);
    EXPECT_TRUE(sheet->viewTypeCell(0)->isChecked());
    // The view type of an existing track is shown but cannot be changed; the new-instrument sheet
    // allows a choice.
    EXPECT_FALSE(sheet->viewTypeCell(0)->isEnabled());
    EXPECT_TRUE(sheet->o_staffType->isEnabled());
    // Two spaces are the entry for no transposition, which the track itself holds as an empty
    // optional.
    EXPECT_EQ(sheet->keyShiftTitle(), "  ");
    EXPECT_EQ(sheet->o_noteRange->count(), int(KxStaff::noteRanges().size()));

    sheet->o_title->setText("Oboe");
    sheet->o_trackNo->setCurrentIndex(9);
    sheet->o_staffType->setCurrentIndex(0);
    // The octave shift of 11 is the only bad field here. The refusal must keep the other edits, as
    // the title, track number and staff type are not entered again before the OK that succeeds.
    sheet->o_octaveShift->setText("11");
    okRefused(sheet);
    sheet->o_octaveShift->setText("-1");
    const QString range = QString::fromStdString(KxStaff::noteRanges()[3]->rangeName());
    sheet->o_noteRange->setCurrentIndex(3);
    sheet->o_transInst->setCurrentIndex(sheet->o_transInst->findText("Eb"));
    okAsOneStep(sheet, "Instrument Setting");
    EXPECT_EQ(melody->title(), "Oboe");
    EXPECT_EQ(melody->trackNo(), 9);
    EXPECT_EQ(melody->staffType(), 1);
    EXPECT_EQ(melody->octShift(), -1);
    EXPECT_EQ(melody->keyShift(), "Eb");
    ASSERT_TRUE(melody->noteRange());
    EXPECT_EQ(QString::fromStdString(melody->noteRange()->rangeName()), range);
    EXPECT_EQ(QApplication::focusWidget(), rowOf(melody.get())) << "the row has the keyboard again";

    // One undo has to restore every field, including the transposition, which goes back to unset.
    undo()->undo();
    flush();
    EXPECT_EQ(melody->title(), "Flute");
    EXPECT_EQ(melody->staffType(), 2);
    EXPECT_EQ(melody->octShift(), 0);
    EXPECT_FALSE(melody->keyShift());
}

TEST_F(Sheets, TheChordNotesTransposition_TakesTheChordTrackAlong) {
    openOn(sentence("S", 4, 4, 4));
    KxTrack* notes = s->chordNotesTrack();
    ASSERT_TRUE(notes);
    // Both passes run on the same sentence: the first sets a transposition and the second takes it
    // away again.
    for (const char* shift : {"Bb", "  "}) {
        focus(notes);
        auto* sheet = run<KxInstrumentSettingSheet>("instrumentSetting:");
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(sheet->o_staffType->isEnabled()) << "a chord-notes row has its own staff";
        sheet->o_transInst->setCurrentIndex(sheet->o_transInst->findText(shift));
        okAsOneStep(sheet, "Instrument Setting");
        // The blank entry must be stored as no value and not as a string of two spaces.
        const std::optional<std::string> expected =
            std::string(shift) == "  " ? std::nullopt : std::optional<std::string>(shift);
        EXPECT_EQ(notes->keyShift(), expected);
        // The chord track follows although only the chord-notes row was edited, and okAsOneStep
        // has shown that both changes share one undo step.
        EXPECT_EQ(s->chordTrack()->keyShift(), expected);
    }
}

TEST_F(Sheets, ANewInstrumentStartsFromTheCounterAndGoesAfterTheFocusedTrack) {
    auto sen = sentence("S", 4, 4, 4);
    auto melody = addTrack(*sen, 0, 2, "Flute");
    auto last = addTrack(*sen, 0, 1, "Bass");
    // Two updates bring the sentence's instrument counter to 3, so the numbers proposed by the
    // sheet can be told from a plain starting value.
    sen->updateInstrumentNo();
    sen->updateInstrumentNo();
    openOn(sen);
    const int n = s->instrumentNo();
    ASSERT_EQ(n, 3);
    focus(melody.get());
    auto* sheet = run<KxInstrumentSettingSheet>("newInstrument:");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isForNew());
    // The counter of 3 gives combo index 2, as the list starts at 0, and it also appears in the
    // proposed title.
    EXPECT_EQ(sheet->o_trackNo->currentIndex(), 2);
    EXPECT_TRUE(sheet->o_title->text().contains("3"));
    EXPECT_TRUE(sheet->viewTypeCell(0)->isChecked());
    for (int tag : {0, 2, 3}) EXPECT_TRUE(sheet->viewTypeCell(tag)->isEnabled()) << tag;
    EXPECT_FALSE(sheet->viewTypeCell(1)->isEnabled()) << "no second chord-notes track";
    // The focused Flute has staff type 2 and the Bass, last in the list, has type 1. Index 1
    // therefore shows that the sheet copies from the focused track.
    EXPECT_EQ(sheet->o_staffType->currentIndex(), 1) << "the focused track's staff";
    EXPECT_FALSE(sheet->o_octaveShift->isEnabled());
    EXPECT_TRUE(sheet->o_staffType->isEnabled());

    // A rhythm track has none of the four settings checked here. Switching to view type 2 must
    // enable the note range again, and the return to 3 is the choice that OK applies.
    QTest::mouseClick(sheet->viewTypeCell(3), Qt::LeftButton);
    for (QWidget* w : std::initializer_list<QWidget*>{sheet->o_staffType, sheet->o_octaveShift, sheet->o_transInst,
                                                      sheet->o_noteRange})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(sheet->viewTypeCell(2), Qt::LeftButton);
    EXPECT_TRUE(sheet->o_noteRange->isEnabled());
    QTest::mouseClick(sheet->viewTypeCell(3), Qt::LeftButton);

    const std::size_t before = s->instruments().size();
    okAsOneStep(sheet, "New Instrument");
    ASSERT_EQ(s->instruments().size(), before + 1);
    auto it = std::find(s->instruments().begin(), s->instruments().end(), melody);
    // The Bass stood right after the Flute. The new track must come between them, which also tells
    // it from one appended at the end.
    ASSERT_NE(it + 1, s->instruments().end());
    // A shared pointer of its own keeps the track alive after the undo takes it out of the
    // sentence, so the last check can still look for its row.
    const std::shared_ptr<KxTrack> added = *(it + 1);
    EXPECT_NE(added, last);
    EXPECT_EQ(added->viewType(), 3);
    EXPECT_EQ(added->trackNo(), 2);
    EXPECT_FALSE(added->isNoteDisp()) << "piano roll";
    EXPECT_EQ(added->drumsetMap().size(), KxStaff::defalutDrumSet().size());
    EXPECT_EQ(added->octShift(), 0);
    EXPECT_EQ(added->barInfoArray().size(), 4u);
    // The counter moves on with OK, so the next new instrument is offered another number.
    EXPECT_EQ(s->instrumentNo(), 4);
    EXPECT_TRUE(rowOf(added.get())) << "the editor shows it";

    undo()->undo();
    flush();
    EXPECT_EQ(s->instruments().size(), before);
    EXPECT_FALSE(rowOf(added.get()));
}

TEST_F(Sheets, TheDrumSetSheetEditsARhythmTrack) {
    auto sen = sentence("S", 4, 4, 4);
    auto drums = addTrack(*sen, 3, 1, "Drums");
    {
        vd::UndoManager none;
        drums->setDrumsetMap(KxStaff::defalutDrumSet());
    }
    openOn(sen);
    const std::size_t lanes = drums->drumsetMap().size();
    // With no lanes, the comparisons of map sizes below would pass without showing anything.
    ASSERT_GT(lanes, 0u);
    focus(drums.get());
    // The same action as for a melodic track; the focused track's view type decides which sheet
    // opens.
    auto* sheet = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->o_title_r->text(), "Drums");
    EXPECT_EQ(sheet->drumsetMap().size(), lanes);
    EXPECT_TRUE(sheet->drumsetArea());
    sheet->o_title_r->setText("Kit");
    sheet->o_trackNo_r->setCurrentIndex(9);
    okAsOneStep(sheet, "Instrument Setting");
    EXPECT_EQ(drums->title(), "Kit");
    EXPECT_EQ(drums->trackNo(), 9);
    EXPECT_EQ(drums->drumsetMap().size(), lanes);
    // The closed sheet is still read here, so it has to outlive its own OK.
    EXPECT_TRUE(sheet->drumsetMap().empty()) << "the working map goes with the sheet";
    undo()->undo();
    EXPECT_EQ(drums->title(), "Drums");
}

TEST_F(Sheets, AHeaderDoubleClickOpensTheSheetOfItsTrack) {
    auto sen = sentence("S", 4, 4, 4);
    auto flute = addTrack(*sen, 0, 2, "Flute");
    auto drums = addTrack(*sen, 3, 1, "Drums");
    openOn(sen);
    // The same double click has to lead to a different sheet class, depending on the track under
    // the header.
    for (const auto& [track, rhythm] : {std::pair{flute, false}, std::pair{drums, true}}) {
        KxClefTrackView* header = nullptr;
        for (KxClefTrackView* h : editor->headers())
            if (h->instrument() == track.get()) header = h;
        ASSERT_TRUE(header);
        QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(40, 20));
        flush();
        KxSheet* sheet = sheets().openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(dynamic_cast<KxRhythmSettingSheet*>(sheet) != nullptr, rhythm);
        // Both sheet classes give their title field the object name "title", which lets one lookup
        // serve both.
        EXPECT_EQ(sheet->findChild<QLineEdit*>("title")->text(), QString::fromStdString(track->title()));
        press(sheet, QDialogButtonBox::Cancel);
        // The keyboard goes back to the track's row after Cancel too, not only after OK.
        EXPECT_EQ(QApplication::focusWidget(), rowOf(track.get()));
    }
}

TEST_F(Sheets, TheOrderSheetOpensAndClosesWithoutAStep) {
    openOn(sentence("S", 4, 4, 4));
    auto* sheet = run<KxOrderInstrumentsSheet>("orderInstrument:");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->instrumentsArea()->isVisible());
    // Unlike the other sheets, OK here must leave no undo step, because nothing was reordered.
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(undo()->undoCount(), 0u);
}

// ---- Bars ----

TEST_F(Sheets, AddingBarsMovesAllTracksOrOnlyTheFocusedOne) {
    for (bool only : {false, true}) {
        SCOPED_TRACE(only);
        auto sen = sentence("S", 4, 4, 8);
        auto a = addTrack(*sen, 0, 2, "A");
        auto b = addTrack(*sen, 0, 2, "B");
        addNote(*a, "C ", 4, 3, 0, 0, 960);
        addNote(*b, "C ", 4, 3, 0, 0, 960);
        addNote(*b, "C ", 4, 1, 0, 0, 960);
        openOn(sen);
        // The second argument counts beats from 0 through the whole sentence, so bar b of a 4/4
        // sentence starts at (b - 1) * 4; here that is 8.
        focus(a.get(), (3 - 1) * 4);  // the first beat of bar 3
        auto* sheet = run<KxBarsSheet>("addBars:");
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->o_no->text(), "0");
        EXPECT_FALSE(sheet->onlySelected());
        // 64 is refused although 8 + 64 bars would be far below the sentence's own limit, so the
        // field has a bound of its own.
        for (const char* bad : {"0", "64", "-1", "x"}) {
            sheet->o_no->setText(bad);
            okRefused(sheet);
        }
        // Two bars go in before bar 3. The notes of bar 3 move to bar 5 and the note of bar 1
        // stays; with only the focused track selected, `b` keeps its notes in bars 1 and 3.
        sheet->o_no->setText("2");
        sheet->o_onlySelected->setChecked(only);
        okAsOneStep(sheet, "Add Bars");
        EXPECT_EQ(s->noOfBars(), 10);
        EXPECT_EQ(barsOf(*a), std::vector<int>{5});
        EXPECT_EQ(barsOf(*b), only ? (std::vector<int>{1, 3}) : (std::vector<int>{1, 5}));
        EXPECT_EQ(a->barInfoArray().size(), 10u);
        // Even when its notes do not move, `b` gets ten bar infos, since the bar count belongs to
        // the whole sentence.
        EXPECT_EQ(b->barInfoArray().size(), 10u);

        undo()->undo();
        flush();
        EXPECT_EQ(s->noOfBars(), 8);
        EXPECT_EQ(barsOf(*a), std::vector<int>{3});
        EXPECT_EQ(barsOf(*b), (std::vector<int>{1, 3}));
        TearDown();
        SetUp();
    }
}

TEST_F(Sheets, DeletingBarsKeepsTheBarCount) {
    for (bool only : {false, true}) {
        SCOPED_TRACE(only);
        auto sen = sentence("S", 4, 4, 8);
        auto a = addTrack(*sen, 0, 2, "A");
        auto b = addTrack(*sen, 0, 2, "B");
        for (int bar : {2, 4}) {
            addNote(*a, "C ", 4, bar, 0, 0, 960);
            addNote(*b, "C ", 4, bar, 0, 0, 960);
        }
        openOn(sen);
        focus(a.get(), (2 - 1) * 4);
        auto* sheet = run<KxBarsSheet>("delBars:");
        ASSERT_TRUE(sheet);
        for (const char* bad : {"0", "8", "-2"}) {  // 2 + 8 - 1 reaches past bar 8
            sheet->o_no->setText(bad);
            okRefused(sheet);
        }
        // Bars 2 and 3 go: the note in bar 2 is removed and the one in bar 4 moves to 4 - 2 = 2.
        // With only the focused track selected, `b` keeps both notes.
        sheet->o_no->setText("2");
        sheet->o_onlySelected->setChecked(only);
        okAsOneStep(sheet, "Delete Bars");
        EXPECT_EQ(s->noOfBars(), 8);
        EXPECT_EQ(barsOf(*a), std::vector<int>{2});
        EXPECT_EQ(barsOf(*b), only ? (std::vector<int>{2, 4}) : (std::vector<int>{2}));
        // Two bar infos are removed but the track still has eight, so the end is filled up to the
        // sentence's length.
        EXPECT_EQ(a->barInfoArray().size(), 8u);

        // The undo must bring back the removed note as well as move the other one back to bar 4.
        undo()->undo();
        flush();
        EXPECT_EQ(barsOf(*a), (std::vector<int>{2, 4}));
        EXPECT_EQ(barsOf(*b), (std::vector<int>{2, 4}));
        TearDown();
        SetUp();
    }
}

TEST_F(Sheets, BarSheetsNeedABarStartSelected) {
    auto sen = sentence("S", 4, 4, 8);
    auto a = addTrack(*sen, 0, 2, "A");
    openOn(sen);
    // With four beats to a bar, beat 5 is the second beat of bar 2, so it is a valid selection but
    // not the start of a bar.
    for (int beat : {-1, 5}) {  // nothing, or a beat inside bar 2
        focus(a.get(), beat);
        for (const char* action : {"addBars:", "delBars:"}) {
            EXPECT_FALSE(editor->validateMenuItem(action)) << action;
            // Calls the sheets directly, past the disabled menu item, to show that the action
            // itself refuses with a beep as well.
            sheets().perform(action);
            EXPECT_FALSE(sheets().openSheet());
        }
    }
    // Two selections times two actions, one beep each.
    EXPECT_EQ(vd::Beep::count(), 4);
    EXPECT_EQ(undo()->undoCount(), 0u);
}

TEST_F(Sheets, AddingBarsStopsAtTheBarLimit) {
    auto sen = sentence("S", 4, 4, 9990);
    auto a = addTrack(*sen, 0, 2, "A");
    openOn(sen);
    focus(a.get(), 0);
    auto* sheet = run<KxBarsSheet>("addBars:");
    ASSERT_TRUE(sheet);
    // 9990 + 10 would be 10000 and is refused; 9990 + 9 = 9999 is the largest count allowed.
    sheet->o_no->setText("10");
    okRefused(sheet);
    sheet->o_no->setText("9");
    okAsOneStep(sheet, "Add Bars");
    EXPECT_EQ(s->noOfBars(), 9999);
}

// ---- Program change and tempo marks ----

TEST_F(Sheets, AProgramChangeMarkTakesMidiDataBytesOnly) {
    auto sen = sentence("S", 4, 4, 4);
    auto a = addTrack(*sen, 0, 2, "A");
    openOn(sen);
    focus(a.get(), 5);  // bar 2, beat 1
    auto* sheet = run<KxChangeProgSheet>("changeProg:");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->o_changeProg_no->text(), "0");
    EXPECT_EQ(sheet->o_changeProg_b00->text(), "0");
    struct Case {
        const char *program, *msb, *lsb;
    };
    // Each case has one bad field and two valid ones, so each of the three fields has to be
    // checked for itself. A MIDI data byte has seven bits, which makes 128 the first value too
    // large.
    for (const Case& c : {Case{"128", "0", "0"}, Case{"-1", "0", "0"}, Case{"0", "128", "0"}, Case{"0", "0", "-1"},
                          Case{"", "0", "0"}}) {
        sheet->o_changeProg_no->setText(c.program);
        sheet->o_changeProg_b00->setText(c.msb);
        sheet->o_changeProg_b32->setText(c.lsb);
        okRefused(sheet);
    }
    // The upper bound of 127 must be accepted for both the program and a bank byte.
    sheet->o_changeProg_no->setText("127");
    sheet->o_changeProg_b00->setText("1");
    sheet->o_changeProg_b32->setText("127");
    okAsOneStep(sheet, "Insert ProgChange");
    ASSERT_EQ(barsOf(*a, KxContainer::kProgramChange), std::vector<int>{2});
    // The line above has shown that the entry is a program change, so the first entry can be read
    // as a note container.
    const auto* mark = static_cast<const KxNoteContainer*>(a->contents().front().get());
    EXPECT_EQ(mark->prgChange(), 127);
    // Selected beat 5 in 4/4 is 4 + 1: bar 2 counted from 1, and beat 1 counted from 0.
    EXPECT_EQ(mark->beat(), 1);
    undo()->undo();
    EXPECT_TRUE(a->contents().empty());
}

TEST_F(Sheets, ATempoMarkTakes30To300) {
    auto sen = sentence("S", 4, 4, 4);
    auto a = addTrack(*sen, 0, 2, "A");
    openOn(sen);
    focus(a.get(), 4);
    auto* sheet = run<KxChangeTempoSheet>("changeTempo:");
    ASSERT_TRUE(sheet);
    // The sheet proposes the sentence's current tempo, so an OK without an edit would insert a
    // mark at the same speed.
    EXPECT_EQ(sheet->o_changeTempo->text(), QString::number(s->tempo()));
    // The same limits as the tempo field in the editor, but here a bad value keeps the sheet open
    // and stays in the field.
    for (const char* bad : {"29", "301", "0", ""}) {
        sheet->o_changeTempo->setText(bad);
        okRefused(sheet);
    }
    sheet->o_changeTempo->setText("300");
    okAsOneStep(sheet, "Insert Tempo");
    ASSERT_EQ(barsOf(*a, KxContainer::kTempo), std::vector<int>{2});
    // A tempo mark is kept in a note container and carries its value in dynamic().
    EXPECT_EQ(static_cast<const KxNoteContainer*>(a->contents().front().get())->dynamic(), 300);

    // Not on a chord-notes row.
    focus(s->chordNotesTrack(), 4);
    EXPECT_FALSE(editor->validateMenuItem("changeTempo:"));
    // The restriction belongs to tempo marks alone; a program change stays available on the same
    // row and beat.
    EXPECT_TRUE(editor->validateMenuItem("changeProg:"));
}

// ---- Cancel ----

TEST_F(Sheets, CancelOfEverySheetChangesNothing) {
    auto sen = sentence("S", 4, 4, 8);
    auto a = addTrack(*sen, 0, 2, "A");
    auto drums = addTrack(*sen, 3, 1, "Drums");
    addNote(*a, "C ", 4, 3, 0, 0, 960);
    openOn(sen);
    struct Case {
        const KxTrack* track;
        const char* action;
        std::function<void(KxSheet*)> edit;
    };
    // Builds the edit for one case: find the field by object name and set its text. The strings
    // are captured as pointers, which is fine for the literals passed in, as they live as long as
    // the program.
    auto text = [](const char* name, const char* value) {
        return [=](KxSheet* sheet) {
            auto* field = sheet->findChild<QLineEdit*>(name);
            // An ASSERT leaves only this lambda, so a missing field fails the case but the loop
            // goes on to close the sheet.
            ASSERT_TRUE(field) << name;
            field->setText(value);
        };
    };
    const std::vector<Case> cases{
        {a.get(), "sentenceSetting:", text("noOfBars", "3")},
        {a.get(), "instrumentSetting:", text("title", "Changed")},
        {a.get(), "newInstrument:", text("title", "Another")},
        {drums.get(), "instrumentSetting:", text("title", "Changed")},
        {a.get(), "orderInstrument:", [](KxSheet*) {}},
        {a.get(), "addBars:", text("count", "2")},
        {a.get(), "delBars:", text("count", "2")},
        {a.get(), "changeProg:", text("program", "5")},
        {a.get(), "changeTempo:", text("tempo", "200")},
    };
    for (const Case& c : cases) {
        // Beat 8 is the start of bar 3, which the two bar sheets need; the other sheets open on it
        // as well.
        focus(c.track, 8);
        editor->performAction(c.action);
        flush();
        KxSheet* sheet = sheets().openSheet();
        ASSERT_TRUE(sheet) << c.action;
        c.edit(sheet);
        // A second sheet cannot open over it.
        EXPECT_FALSE(editor->validateMenuItem("sentenceSetting:"));
        // A sheet without a Cancel button, for which button() returns null, is closed with OK, and
        // that must change nothing either.
        QDialogButtonBox::StandardButton cancel =
            sheet->buttons()->button(QDialogButtonBox::Cancel) ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok;
        press(sheet, cancel);
        EXPECT_FALSE(sheets().openSheet()) << c.action;
    }
    // Checked once after all cases: no sheet may have left an undo step, a beep or a changed
    // value.
    EXPECT_EQ(undo()->undoCount(), 0u);
    EXPECT_EQ(vd::Beep::count(), 0);
    EXPECT_EQ(s->noOfBars(), 8);
    EXPECT_EQ(s->instruments().size(), 3u);
    EXPECT_EQ(a->title(), "A");
    EXPECT_EQ(drums->title(), "Drums");
    EXPECT_EQ(barsOf(*a), std::vector<int>{3});
}

// Whatever the musician types first replaces the value the sheet shows.
TEST_F(Sheets, EverySheetOpensOnItsTextFieldWithTheTextSelected) {
    auto sen = sentence("S", 4, 4, 8);
    auto a = addTrack(*sen, 0, 2, "A");
    auto drums = addTrack(*sen, 3, 1, "Drums");
    openOn(sen);
    const struct {
        const KxTrack* track;
        const char* action;
        const char* field;
    } cases[]{
        {a.get(), "sentenceSetting:", "noOfBars"},     {a.get(), "instrumentSetting:", "title"},
        {a.get(), "newInstrument:", "title"},          {drums.get(), "instrumentSetting:", "title"},
        {a.get(), "addBars:", "count"},                {a.get(), "changeTempo:", "tempo"},
    };
    for (const auto& c : cases) {
        // Again the start of bar 3, so that the sheet for adding bars can open too.
        focus(c.track, 8);
        editor->performAction(c.action);
        flush();
        KxSheet* sheet = sheets().openSheet();
        ASSERT_TRUE(sheet) << c.action;
        auto* field = sheet->findChild<QLineEdit*>(c.field);
        ASSERT_TRUE(field) << c.action;
        // Asks the sheet for its own focus child and not the application, so the check does not
        // depend on the sheet being the active window.
        EXPECT_EQ(sheet->focusWidget(), field) << c.action;
        // An empty field would match an empty selection, so the text must be present for the next
        // check to mean something.
        EXPECT_FALSE(field->text().isEmpty()) << c.action;
        EXPECT_EQ(field->selectedText(), field->text()) << c.action;
        press(sheet, QDialogButtonBox::Cancel);
    }
}

TEST_F(Sheets, ASheetEndingOnAnotherShownSentenceChangesNothing) {
    auto first = sentence("A", 4, 4, 8);
    auto second = sentence("B", 4, 4, 8);
    // The test needs two sentences, so it sets the fixture's document, editor and sentence itself;
    // run() and undo() work on these members.
    doc = open({first, second});
    editor = openEditor(doc);
    ASSERT_TRUE(editor);
    s = first;
    undo()->removeAllActions();
    auto* sheet = run<KxSentenceSettingSheet>("sentenceSetting:");
    ASSERT_TRUE(sheet);
    sheet->o_noOfBars->setText("3");
    // The other sentence is chosen while the sheet is still open on the first.
    select(doc, 1);
    ASSERT_EQ(editor->shownSentence(), second.get());
    // OK has to close the sheet and drop the 3 bars typed in, applying them neither to the
    // sentence it opened on nor to the one now shown.
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(first->noOfBars(), 8);
    EXPECT_EQ(second->noOfBars(), 8);
    EXPECT_EQ(undo()->documentUndoCount(), 0u) << "choosing the sentence is no change";
}

// ---- Pictures ----

// The sheet as shown, saved for a look, with one probe of what it shows.
QImage shoot(KxSheet* sheet, const QString& name) {
    // Gives the sheet the size its layout asks for before the picture is taken.
    sheet->adjustSize();
    QImage image = sheet->grab().toImage();
    const QDir dir(qEnvironmentVariable("VERDANTO_SCREENSHOT_DIR"));
    QDir().mkpath(dir.path());
    EXPECT_TRUE(image.save(dir.filePath(name + ".png")));
    return image;
}

// A field's inside is painted in the base colour, unlike the sheet around it.
void expectFieldAt(const QImage& image, KxSheet* sheet, QWidget* field) {
    ASSERT_TRUE(field->isVisible());
    // The field may sit inside nested widgets, so its corner is mapped to the sheet's coordinates,
    // which the picture starts from.
    const QRect r(field->mapTo(sheet, QPoint(0, 0)), field->size());
    // The grabbed image is measured in device pixels and the widget in logical ones; dividing by
    // the pixel ratio makes the two comparable. A field cut off by the sheet's edge fails here.
    ASSERT_TRUE(QRect(QPoint(0, 0), image.size() / image.devicePixelRatio()).contains(r));
    // Four pixels in from the right edge at half height, inside the border and where a short text
    // leaves the background bare.
    const QColor inside = image.pixelColor(r.right() - 4, r.center().y());
    // The sheet's top left corner, inside its margin, stands for the plain background.
    const QColor outside = image.pixelColor(2, 2);
    EXPECT_NE(inside, outside) << field->objectName().toStdString();
}

TEST_F(Sheets, EverySheetRendersItsControls) {
    // In 3/4 a bar has three beats, so beat 3 used below is the start of bar 2, as the bar sheets
    // require.
    auto sen = sentence("S", 3, 4, 8);
    auto a = addTrack(*sen, 0, 2, "Flute");
    auto drums = addTrack(*sen, 3, 1, "Drums");
    openOn(sen);

    focus(a.get(), 3);
    auto* setting = run<KxSentenceSettingSheet>("sentenceSetting:");
    ASSERT_TRUE(setting);
    QImage image = shoot(setting, "sheet_sentence_setting");
    expectFieldAt(image, setting, setting->o_noOfBars);
    // Column 7 belongs to denominator 8 and must stay disabled for a sentence in 3/4.
    EXPECT_FALSE(setting->numeratorCell(7)->isEnabled());
    press(setting, QDialogButtonBox::Cancel);

    focus(a.get(), 3);
    auto* inst = run<KxInstrumentSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(inst);
    image = shoot(inst, "sheet_instrument_setting");
    expectFieldAt(image, inst, inst->o_title);
    press(inst, QDialogButtonBox::Cancel);

    focus(a.get(), 3);
    inst = run<KxInstrumentSettingSheet>("newInstrument:");
    ASSERT_TRUE(inst);
    image = shoot(inst, "sheet_new_instrument");
    expectFieldAt(image, inst, inst->o_title);
    press(inst, QDialogButtonBox::Cancel);

    // Beat 4 lies inside bar 2, which is enough here because this sheet does not depend on a bar
    // start.
    focus(drums.get(), 4);
    auto* rhythm = run<KxRhythmSettingSheet>("instrumentSetting:");
    ASSERT_TRUE(rhythm);
    image = shoot(rhythm, "sheet_drum_set");
    expectFieldAt(image, rhythm, rhythm->o_title_r);
    EXPECT_GE(rhythm->drumsetArea()->width(), 400);
    press(rhythm, QDialogButtonBox::Cancel);

    auto* order = run<KxOrderInstrumentsSheet>("orderInstrument:");
    ASSERT_TRUE(order);
    image = shoot(order, "sheet_order_instruments");
    EXPECT_GE(order->instrumentsArea()->height(), 240);
    press(order, QDialogButtonBox::Ok);

    for (const char* action : {"addBars:", "delBars:"}) {
        focus(a.get(), 3);
        auto* bars = run<KxBarsSheet>(action);
        ASSERT_TRUE(bars);
        // One class serves both actions; its kind picks the file name, so the second picture does
        // not overwrite the first.
        image = shoot(bars, bars->kind() == KxBarsSheet::Kind::Add ? "sheet_add_bars" : "sheet_delete_bars");
        expectFieldAt(image, bars, bars->o_no);
        press(bars, QDialogButtonBox::Cancel);
    }

    focus(a.get(), 3);
    auto* prog = run<KxChangeProgSheet>("changeProg:");
    ASSERT_TRUE(prog);
    image = shoot(prog, "sheet_program_change");
    // The probe looks at the second bank field, so the picture has to reach as far as that
    // control.
    expectFieldAt(image, prog, prog->o_changeProg_b32);
    press(prog, QDialogButtonBox::Cancel);

    focus(a.get(), 3);
    auto* tempo = run<KxChangeTempoSheet>("changeTempo:");
    ASSERT_TRUE(tempo);
    image = shoot(tempo, "sheet_tempo");
    expectFieldAt(image, tempo, tempo->o_changeTempo);
    press(tempo, QDialogButtonBox::Cancel);
}

}  // namespace
