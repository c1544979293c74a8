/*
 * Runs the voicing sheet end to end as a user would: copy a bar of a source row, open the sheet
 * from that row, choose target tracks, then press OK or Cancel. The results are read from the
 * tracks, the undo stack, the beep counter and the focus. The fixture builds the sentence but
 * opens no editor, so a test can add its tracks first. Copying comes before pressing OK, because
 * the clipboard supplies the melody. Snapshots hold plain values rather than containers, so they
 * stay comparable after notes are replaced or undone.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "EditorTestSupport.h"
#include "editor/KxVoicingSheet.h"
#include "model/KxChordContainer.h"
#include "model/KxContainer.h"
#include "model/KxNoteCopyObj.h"
#include "theory/KxChord.h"
#include "views/KxNoteTrackView.h"

using namespace editortest;

namespace {

// Staff types, the third argument of addTrack. The second argument picks the sort of row: the
// tests pass 0 for note, 2 for expert and 3 for rhythm tracks.
constexpr int kGrandStaff = 1;
constexpr int kTreble = 2;

// One sounding note of a track: where it starts, how long, its pitch.
struct Placed {
    // Bars count from 1, beats and positions from 0. A quarter note lasts 960, so a whole 4/4 bar
    // is 3840.
    int bar, beat, position, duration, pitch, kind;
    // The defaulted comparison covers all six members, so comparing snapshots also catches a moved
    // start or a changed kind, not just a wrong pitch.
    bool operator==(const Placed&) const = default;
};
// Keeps the order of the track's contents, so a comparison is sensitive to order too. A container
// without a note gets pitch -1.
std::vector<Placed> placed(const KxTrack& t) {
    std::vector<Placed> out;
    for (const auto& c : t.contents()) {
        // The cast is unchecked: pass only tracks whose contents are note containers, not the
        // chord track.
        const auto& n = static_cast<const KxNoteContainer&>(*c);
        out.push_back({n.bar(), n.beat(), n.position(), n.noteDuration(), n.note() ? n.note()->realNoteNumber() : -1,
                       n.kind()});
    }
    return out;
}
// Filters by kind, so a dynamics mark, which also carries a note, doesn't show up among the
// pitches.
std::vector<int> pitches(const KxTrack& t) {
    std::vector<int> out;
    for (const auto& p : placed(t))
        if (p.kind == KxContainer::kNote) out.push_back(p.pitch);
    return out;
}

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// A 4/4 sentence of two bars over C major, a melody row (treble staff) and
// target staves, all editable piano rolls unless a case says otherwise.
class Voicing : public EditorOnSentence {
protected:
    std::shared_ptr<KxTrack> melody;

    // Calls EditorTest::SetUp directly, bypassing any set-up of EditorOnSentence, because s must
    // be the sentence made here.
    void SetUp() override {
        EditorTest::SetUp();
        s = sentence("S", 4, 4, 2);
        // Each chord is set to the same C major, so the expected voicings depend on the melody
        // note alone.
        for (const auto& c : s->chordTrack()->contents())
            static_cast<KxChordContainer&>(*c).setChord(std::make_shared<KxChord>(" 0-I", "C "));
        melody = editable(addTrack(*s, 0, kTreble, "Melody"));
        // Quarter notes whose voicings over C are known:
        // G4 67 64 60 57, F4 65 60 55 52, B4 71 67 64 60, D4 62 55 52 48.
        int beat = 0;
        // Note names are padded to two characters. Octave 4 starts at 60, so G4 is 60 + 7 = 67;
        // beat++ puts the four notes on beats 0 to 3.
        for (auto [name, oct] : {std::pair{"G ", 4}, {"F ", 4}, {"B ", 4}, {"D ", 4}})
            addNote(*melody, name, oct, 1, beat++, 0, 960);
    }
    // Hands back the track it was given, so it can wrap addTrack. Piano roll means that note
    // display is off, hence the inverted flag.
    static std::shared_ptr<KxTrack> editable(std::shared_ptr<KxTrack> t, bool pianoRoll = true, bool writable = true) {
        t->setNoteDisp(!pianoRoll);
        t->setWriteEnabled(writable);
        return t;
    }
    void openEditorWindow() { openOn(s); }
    // Null if the track has no row or its row is not a note track view, so callers check the
    // result.
    KxNoteTrackView* rowOf(const KxTrack* t) const {
        return qobject_cast<KxNoteTrackView*>(EditorOnSentence::rowOf(t));
    }
    // The sheet tags its targets by place among the sentence's instruments; -1 stands for a track
    // that is not among them.
    int indexOf(const KxTrack* t) const {
        for (std::size_t i = 0; i < s->instruments().size(); ++i)
            if (s->instruments()[i].get() == t) return int(i);
        return -1;
    }
    // Copies the whole first bar of a track as the user does: its notes and
    // its four beats selected in its row.
    void copyBar(const KxTrack* t) {
        KxNoteTrackView* row = rowOf(t);
        // A failed ASSERT here leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(row);
        row->setFocus(Qt::OtherFocusReason);
        // Beats 0 to 3 are the first bar, matching the bar() == 1 filter that gathers the notes.
        row->setSelectedBeats({0, 1, 2, 3});
        std::vector<std::shared_ptr<KxContainer>> notes;
        for (const auto& c : t->contents())
            if (c->bar() == 1) notes.push_back(c);
        row->setSelectedContainers(notes);
        row->copy();
        flush();
        // Confirms that the copy arrived, so that a later failure points at the sheet and not at
        // an empty clipboard.
        ASSERT_TRUE(vd::Pasteboard::general().hasType("Note"));
    }
    // Opens the sheet from the source row's menu command.
    KxVoicingSheet* openSheet(const KxTrack* source) {
        KxNoteTrackView* row = rowOf(source);
        EXPECT_TRUE(row);
        // ASSERT macros can't be used in a function that returns a value, so the null row is
        // handled by hand and callers must test the returned pointer.
        if (!row) return nullptr;
        // The command is meant to act on the focused row, which the last check compares with the
        // source the editor remembers.
        row->setFocus(Qt::OtherFocusReason);
        flush();
        EXPECT_TRUE(editor->validateMenuItem("voicingNotes:"));
        editor->performAction("voicingNotes:");
        flush();
        KxVoicingSheet* sheet = editor->voicingSheet();
        // The null test leads the chain, so a missing sheet fails the check without being
        // dereferenced.
        EXPECT_TRUE(sheet && sheet->isVisible() && sheet->windowModality() == Qt::WindowModal &&
                    sheet->parentWidget() == editor->window());
        EXPECT_EQ(editor->voicingSourceView(), row);
        return sheet;
    }
    // Rows count from 1 here, while the sheet's o_staff array counts from 0. Reading the tag back
    // proves that the row really took the track.
    void target(KxVoicingSheet* sheet, int row, const KxTrack* t) {
        sheet->selectTarget(row, indexOf(t));
        ASSERT_EQ(sheet->targetTag(row), indexOf(t));
    }
    // Clicks the real button, so the sheet's own accept and reject handling runs, then lets
    // pending events finish before the caller checks anything.
    static void press(KxVoicingSheet* sheet, QDialogButtonBox::StandardButton which) {
        sheet->buttons()->button(which)->click();
        flush();
    }
};

TEST_F(Voicing, PresetOneWritesTheFourVoicesAndTheLeadAnOctaveLower) {
    std::vector<std::shared_ptr<KxTrack>> staves;
    // One staff for each of the sheet's five rows.
    for (int i = 1; i <= 5; ++i) staves.push_back(editable(addTrack(*s, 0, kTreble, "Staff " + std::to_string(i))));
    auto untouched = editable(addTrack(*s, 0, kTreble, "Untouched"));
    addNote(*untouched, "C ", 5, 1, 0, 0, 960);
    openEditorWindow();
    const auto untouchedBefore = placed(*untouched);
    copyBar(melody.get());
    const auto melodyBefore = placed(*melody);

    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->presetTag(), 1) << "the first preset is applied on opening";
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(sheet->targetTag(r), KxVoicingSheet::kNoTarget) << r;
    for (int r = 1; r <= 5; ++r) target(sheet, r, staves[std::size_t(r - 1)].get());
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(editor->voicingSourceView(), nullptr);

    // Each inner list is one row over the four melody notes, so a voicing reads down a column: G4
    // gives 67, 64, 60, 57. Row five is the lead minus 12: 67 becomes 55, 65 becomes 53, 71
    // becomes 59 and 62 becomes 50.
    const std::vector<std::vector<int>> expected{
        {67, 65, 71, 62}, {64, 60, 67, 55}, {60, 55, 64, 52}, {57, 52, 60, 48}, {55, 53, 59, 50}};
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(pitches(*staves[r]), expected[r]) << "row " << r + 1;
        int beat = 0;
        // The note's own pitch goes into the expected value because pitches were checked above;
        // what is tested here is the start, length and kind, one quarter per beat.
        for (const auto& p : placed(*staves[r])) EXPECT_EQ(p, (Placed{1, beat++, 0, 960, p.pitch, 0})) << "row " << r + 1;
        for (const auto& c : staves[r]->contents())
            EXPECT_EQ(static_cast<const KxNoteContainer&>(*c).note()->velocity(), 127);
    }
    EXPECT_EQ(placed(*untouched), untouchedBefore) << "a track no row names stays as it was";
    EXPECT_EQ(placed(*melody), melodyBefore);
    EXPECT_EQ(QApplication::focusWidget(), rowOf(melody.get())) << "the keyboard goes back to the source row";
}

TEST_F(Voicing, TheWholeApplyIsOneUndoStep) {
    auto staff = editable(addTrack(*s, 0, kTreble, "Staff"));
    auto other = editable(addTrack(*s, 0, kTreble, "Other"));
    // Both old notes lie within the copied beats, so the apply must remove them as well as add new
    // ones, and undo has to reverse both.
    addNote(*staff, "A ", 3, 1, 1, 0, 1920);
    addNote(*other, "C ", 3, 1, 0, 0, 3840);
    openEditorWindow();
    copyBar(melody.get());
    const auto staffBefore = placed(*staff), otherBefore = placed(*other);

    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    target(sheet, 2, staff.get());
    target(sheet, 4, other.get());
    // Counted just before OK, so steps recorded earlier don't matter.
    const std::size_t steps = undo()->undoCount();
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(undo()->undoCount(), steps + 1);
    EXPECT_EQ(undo()->undoActionName(), "Voicing Setting");
    EXPECT_EQ(pitches(*staff), (std::vector<int>{64, 60, 67, 55}));
    EXPECT_EQ(pitches(*other), (std::vector<int>{57, 52, 60, 48}));
    const auto staffAfter = placed(*staff), otherAfter = placed(*other);

    // A single undo must restore both tracks; the later redo is compared with the snapshots taken
    // after the apply.
    undo()->undo();
    flush();
    EXPECT_EQ(placed(*staff), staffBefore);
    EXPECT_EQ(placed(*other), otherBefore);
    undo()->redo();
    flush();
    EXPECT_EQ(placed(*staff), staffAfter);
    EXPECT_EQ(placed(*other), otherAfter);
}

// The copied beats of every target are cleared over the target's own
// height: on a grand staff above a single-staff source that reaches notes
// the source row's height would miss. Dynamics marks and what lies outside
// the copied beats stay.
TEST_F(Voicing, TargetsLoseWhatTheyHoldInTheCopiedBeatsButTheirDynamics) {
    auto grand = editable(addTrack(*s, 0, kGrandStaff, "Grand"));
    auto high = addNote(*grand, "A ", 5, 1, 2, 0, 960);
    auto low = addNote(*grand, "C ", 3, 1, 3, 0, 480);
    // Stands on beat 1, inside the copied beats, so only its kind can save it. The E5 below
    // survives because it is in bar 2.
    auto mark = addNote(*grand, "C ", 4, 1, 1, 0, 0, KxContainer::kDynamics, 3);
    auto later = addNote(*grand, "E ", 5, 2, 0, 0, 960);
    openEditorWindow();
    // These two checks guard the premise: if the rows were equally high, the test would pass
    // without proving anything about height.
    ASSERT_GT(rowOf(grand.get())->height(), rowOf(melody.get())->height());
    ASSERT_GT(high->bounds().y, rowOf(melody.get())->height()) << "the fixture must hold a note above the source's height";
    copyBar(melody.get());

    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    target(sheet, 1, grand.get());
    press(sheet, QDialogButtonBox::Ok);
    const auto& contents = grand->contents();
    // Compares pointers, so a newly made note of equal value doesn't count as the old one.
    auto holds = [&](const std::shared_ptr<KxNoteContainer>& c) {
        return std::find(contents.begin(), contents.end(), c) != contents.end();
    };
    EXPECT_FALSE(holds(high));
    EXPECT_FALSE(holds(low));
    EXPECT_TRUE(holds(mark));
    EXPECT_TRUE(holds(later));
    // The closing 76 is the E5 of bar 2. It comes last although it was added first, so the new
    // notes must be inserted in time order.
    EXPECT_EQ(pitches(*grand), (std::vector<int>{67, 65, 71, 62, 76}));
}

TEST_F(Voicing, ExpertTargetsTakePerformanceNotes) {
    auto expert = editable(addTrack(*s, 2, kTreble, "Expert"));
    openEditorWindow();
    copyBar(melody.get());
    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    target(sheet, 3, expert.get());
    press(sheet, QDialogButtonBox::Ok);
    std::vector<int> durations;
    // Takes in containers of any kind, so four entries also show that nothing besides the notes
    // was written. 960 * 9 / 10 is 864.
    for (const auto& p : placed(*expert)) durations.push_back(p.duration);
    EXPECT_EQ(pitches(*expert), (std::vector<int>{60, 55, 64, 52}));
    EXPECT_EQ(durations, (std::vector<int>{864, 864, 864, 864})) << "plain notes sound for nine tenths";
}

// Targets: note and expert staves, editable, in piano roll, creating notes;
// from an expert source no notation staff.
TEST_F(Voicing, OnlyEditablePianoRollsThatCreateNotesAreTargets) {
    // Besides the two eligible tracks, each one added here misses a single condition: Score shows
    // notation, Locked is not writable, Rhythm is of another sort and Dynamics creates marks.
    editable(addTrack(*s, 0, kTreble, "Note"));
    editable(addTrack(*s, 0, kTreble, "Score"), false);
    editable(addTrack(*s, 0, kTreble, "Locked"), true, false);
    auto expert = editable(addTrack(*s, 2, kTreble, "Expert"));
    editable(addTrack(*s, 3, kTreble, "Rhythm"));
    auto dynamics = editable(addTrack(*s, 0, kTreble, "Dynamics"));
    dynamics->setCreateKindStatus(KxContainer::kDynamics);
    ASSERT_EQ(dynamics->createKindString(), "Dynamics");
    // Gives the expert row something to copy when it serves as the source further down.
    addNote(*expert, "G ", 4, 1, 0, 0, 960);
    openEditorWindow();

    copyBar(melody.get());
    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    for (QComboBox* staff : sheet->o_staff)
        EXPECT_EQ(items(staff), (QStringList{"None", "Melody", "Note", "Expert"}));
    // The item's data is the instrument index, not its place in the list; they differ here because
    // Score and Locked are skipped.
    EXPECT_EQ(sheet->o_staff[0]->itemData(3).toInt(), indexOf(expert.get()));
    press(sheet, QDialogButtonBox::Cancel);

    copyBar(expert.get());
    sheet = openSheet(expert.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(items(sheet->o_staff[4]), (QStringList{"None", "Expert"}));
    // A target that became ineligible while the sheet was open takes nothing.
    target(sheet, 1, expert.get());
    // Locked after being chosen, so the tag is still set and OK itself has to check again.
    expert->setWriteEnabled(false);
    const auto before = placed(*expert);
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(placed(*expert), before);
}

TEST_F(Voicing, ThePresetPopUpFillsTheRows) {
    openEditorWindow();
    copyBar(melody.get());
    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    // Reads the rows back through the editor as pairs of voice and octave shift; {1, -1} is the
    // lead an octave down.
    auto rows = [&] {
        std::vector<std::pair<int, int>> out;
        for (int r = 1; r <= 5; ++r) out.push_back({editor->voicingKindAtIndex(r), editor->voicingOctAtIndex(r)});
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, -1}}));
    // Presets are looked up by tag, since a tag need not equal the position in the list.
    const int index = sheet->o_voicingType->findData(4);
    sheet->o_voicingType->setCurrentIndex(index);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits it.
    emit sheet->o_voicingType->activated(index);
    EXPECT_EQ(rows(), (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {1, -1}, {2, -1}, {4, -1}}));
    // Tag 9 matches no preset and must leave the rows as preset 4 filled them.
    editor->performCommand({"selectVoicingType:", 9});
    EXPECT_EQ(rows(), (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {1, -1}, {2, -1}, {4, -1}}));
    EXPECT_TRUE(editor->validateMenuItem("selectVoicingType:"));
    // Valid rows are 1 to 5; an index on either side gives 0 or null.
    EXPECT_EQ(editor->voicingKindAtIndex(0), 0);
    EXPECT_EQ(editor->voicingOctAtIndex(6), 0);
    EXPECT_EQ(editor->voicingTargetViewAtIndex(6), nullptr);

    // An octave that is no integer is refused and the sheet stays.
    sheet->o_oct[2]->setText("x");
    // The beep counter keeps running, so only the difference counts.
    const int beeps = vd::Beep::count();
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(vd::Beep::count(), beeps + 1);
    EXPECT_TRUE(sheet->isVisible());
    press(sheet, QDialogButtonBox::Cancel);
}

// What is on the clipboard when OK is pressed decides; anything that is not
// a melody of this sentence changes nothing, and so does Cancel.
TEST_F(Voicing, CancelOrUnusableClipboardDataChangeNothing) {
    auto staff = editable(addTrack(*s, 0, kTreble, "Staff"));
    addNote(*staff, "C ", 5, 1, 0, 0, 960);
    openEditorWindow();

    // Builds a well-formed clipboard entry with one quarter note, so that metre or bar is the only
    // thing wrong with it.
    auto payload = [](int numerator, int bar) {
        KxNoteCopyObj p;
        p.setNumeratorOfTimeSig(numerator);
        p.setDenominatorOfTimeSig(4);
        p.setSelectedBar(bar);
        p.setSelectedBeatCount(4);
        auto c = std::make_shared<KxNoteContainer>();
        c->setNote_noUndo(std::make_shared<KxNote>("E ", 5, 100, KxNote::kPlain));
        c->setBar_noUndo(bar, 0, 0, 960);
        p.setContents({c});
        vd::Pasteboard::general().clearContents();
        ASSERT_TRUE(p.writeToPasteboard(vd::Pasteboard::general(), "Note"));
    };
    // The clipboard function runs after the sheet is open and before the button is pressed. beeps
    // is the expected number: missing data is silent, unusable data beeps once.
    struct Case {
        const char* what;
        std::function<void()> clipboard;
        QDialogButtonBox::StandardButton button;
        int beeps;
    } cases[] = {
        {"cancel", [] {}, QDialogButtonBox::Cancel, 0},
        {"no note data", [] { vd::Pasteboard::general().clearContents(); }, QDialogButtonBox::Ok, 0},
        {"damaged data",
         [] {
             // Half of a real copy starts out valid and breaks off, which exercises a different
             // path from plain garbage.
             auto bytes = vd::Pasteboard::general().dataForType("Note").value();
             bytes.resize(bytes.size() / 2);
             vd::Pasteboard::general().setData("Note", bytes);
         },
         QDialogButtonBox::Ok, 1},
        {"garbage", [] { vd::Pasteboard::general().setData("Note", {0xde, 0xad, 0xbe, 0xef}); }, QDialogButtonBox::Ok, 1},
        {"another metre", [&] { payload(3, 1); }, QDialogButtonBox::Ok, 1},
        {"a bar past the end", [&] { payload(4, 5); }, QDialogButtonBox::Ok, 1},
    };
    for (const auto& k : cases) {
        // Copied anew each round, because the previous case may have spoiled the clipboard.
        copyBar(melody.get());
        const auto before = placed(*staff);
        const std::size_t steps = undo()->undoCount();
        KxVoicingSheet* sheet = openSheet(melody.get());
        ASSERT_TRUE(sheet) << k.what;
        target(sheet, 1, staff.get());
        k.clipboard();
        const int beeps = vd::Beep::count();
        press(sheet, k.button);
        // Unlike a bad octave, unusable clipboard data closes the sheet.
        EXPECT_FALSE(sheet->isVisible()) << k.what;
        EXPECT_EQ(vd::Beep::count(), beeps + k.beeps) << k.what;
        EXPECT_EQ(placed(*staff), before) << k.what;
        EXPECT_EQ(undo()->undoCount(), steps) << k.what;
        EXPECT_EQ(editor->voicingSourceView(), nullptr) << k.what;
    }
}

// The sheet belongs to the sentence and editor it was opened on: another
// sentence shown meanwhile takes nothing, and an editor closing with the
// sheet open takes it along.
TEST_F(Voicing, TheSheetOutlivesNeitherItsSentenceNorItsEditor) {
    auto staff = editable(addTrack(*s, 0, kTreble, "Staff"));
    auto second = sentence("T", 4, 4, 2);
    // Opens its own document instead of calling openEditorWindow, because it needs a second
    // sentence to switch to.
    doc = open({s, second});
    editor = openEditor(doc);
    ASSERT_TRUE(editor);
    editor->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    copyBar(melody.get());
    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    target(sheet, 1, staff.get());
    // Switches sentence while the sheet is open with a valid target, so only the change of
    // sentence can stop OK from writing.
    select(doc, 1);
    ASSERT_EQ(editor->shownSentence(), second.get());
    press(sheet, QDialogButtonBox::Ok);
    EXPECT_TRUE(staff->contents().empty());
    EXPECT_EQ(editor->voicingSourceView(), nullptr);

    select(doc, 0);
    sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    // A QPointer turns null when its object is destroyed, which a plain pointer couldn't show.
    QPointer<KxVoicingSheet> alive(sheet);
    target(sheet, 1, staff.get());
    editor->performClose();
    flush();
    // Deletions requested with deleteLater may wait for an outer event loop, so they are delivered
    // explicitly before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    flush();
    EXPECT_FALSE(alive) << "the sheet went with its editor";
    EXPECT_TRUE(staff->contents().empty());
}

// The sheet as the user sees it, saved for a look.
TEST_F(Voicing, SheetRendersItsRows) {
    for (const char* title : {"Lead", "Second", "Third"}) editable(addTrack(*s, 0, kTreble, title));
    openEditorWindow();
    copyBar(melody.get());
    KxVoicingSheet* sheet = openSheet(melody.get());
    ASSERT_TRUE(sheet);
    // Picks the last three instruments: with four in all, rows 1 to 3 get indices 1 to 3 and the
    // melody at 0 is left out.
    for (int r = 1; r <= 3; ++r) sheet->selectTarget(r, int(s->instruments().size()) - 4 + r);
    flush();
    const QImage image = sheet->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
    // Saving an image doesn't create missing folders.
    QDir().mkpath(VD_RENDER_DIR);
    EXPECT_TRUE(image.save(QString(VD_RENDER_DIR) + "/voicing.png"));
    EXPECT_EQ(sheet->o_staff[0]->currentText(), "Lead");
    EXPECT_EQ(sheet->o_staff[3]->currentText(), "None");
    press(sheet, QDialogButtonBox::Cancel);
}

}  // namespace
