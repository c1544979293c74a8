/*
 * Drives a note row widget with keys, clicks, direct calls and MIDI step input, and checks what it
 * does to the track. The fixture builds a sentence with one track and one row, and connects them
 * to an editor, an inspector and a transport that record what they are told. Tests place notes,
 * clear the traces of that setup with settle(), send one command to the row, and then compare
 * ticks, selection, undo steps, beeps and recordings. Ticks count 960 to a quarter note, so a 4/4
 * bar has 3840 and a sixteenth has 240; bars are numbered from 1, beats from 0.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <map>

#include "RowEditTestSupport.h"
#include "app/KxTransport.h"
#include "theory/KxNotesForAnalyze.h"
#include "views/KxExpertTrackView.h"
#include "views/KxNoteControls.h"
#include "views/KxRhythmTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

using Control = KxNoteControls::Control;

// Keeps the last value the row wrote to each control, so a test can read back what the inspector
// would show. Only relative is an input: the tests set it and the row reads it.
class FakeInspector : public KxNoteControls {
public:
    void setControlEnabled(Control control, bool on) override { enabled[control] = on; }
    bool isRelativeVelocity() const override { return relative; }
    void setVelocitySliderValue(int value) override { slider = value; }
    void setVelocityText(const std::string& value) override { text = value; }
    // The curve items are tagged by their index.
    int selectPitchBendType(int type) override { return pitchBendType = type; }
    void setPitchBendLengthValue(int value) override { length = value; }
    void setPitchBendDepthValue(int value) override { depth = value; }
    // A control that was never reported reads as off, so clearing the map is the same as switching
    // everything off.
    bool on(Control control) const { return enabled.count(control) && enabled.at(control); }

    std::map<Control, bool> enabled;
    bool relative = false;
    // These starting values, like "unset" below, differ from what the tests expect, so a match
    // shows that the row really wrote the field.
    int slider = -1, pitchBendType = -1, length = -1, depth = -1;
    std::string text = "unset";
};

// Records the bars and rectangles the row reports when it moves to another place. The inspector is
// a plain pointer that is not owned here; the fixture supplies it.
class EntryEditor : public FakeSentenceEditor {
public:
    void playBarDidChange(int bar) override { bars.push_back(bar); }
    void visibleUpdate(const vd::Rect& rect) override { scrolls.push_back(rect); }
    KxNoteControls* noteInspector() const override { return inspector; }
    std::vector<int> bars;
    std::vector<vd::Rect> scrolls;
    KxNoteControls* inspector = nullptr;
};

// Logs the left and right commands that the row passes on to the player. The other commands do
// nothing, and the player reports itself as stopped, without a document or a window.
class RecordingTransport : public KxTransport {
public:
    bool isPlaying() const override { return false; }
    void changeStartStopState() override {}
    void startStop() override {}
    void moveLeft() override { calls.push_back("left"); }
    void moveRight() override { calls.push_back("right"); }
    void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol>, const std::vector<std::shared_ptr<KxPerformance>>&,
                             KxPlayerEditorProtocol*, bool) override {}
    KxPlayerDocumentProtocol* curDocument() const override { return nullptr; }
    bool isWindowVisible() const override { return false; }
    void showWindow() override {}
    void closeWindow() override {}
    std::vector<std::string> calls;
};

enum class Row { Note, Expert, Rhythm };

// Holds one row and everything it is connected to. A test may call make() again for a new
// sentence, track and row, as the table tests do for each case; notes and selections from before
// then belong to the old track.
class NoteEntryTest : public ::testing::Test {
public:
    void make(Row kind = Row::Note, int numerator = 4, int denominator = 4, int bars = 4) {
        // The track is held by a shared pointer and can outlive its row, so it is detached from
        // the old row before that row is replaced.
        if (track) track->setNoteView(nullptr);
        sentence = std::make_unique<SongSentence>(true, numerator, denominator, bars);
        track = sentence->addTrack(kind == Row::Note ? 0 : kind == Row::Expert ? 2 : 3);
        // Assigned in place, so the editor keeps its address but loses its recordings and
        // pointers. That is why shown and inspector are set again, and before the row is attached.
        editor = EntryEditor();
        editor.shown = sentence.get();
        editor.inspector = &inspector;
        switch (kind) {
        case Row::Note: row = std::make_unique<KxNoteTrackView>(); break;
        case Row::Expert: row = std::make_unique<KxExpertTrackView>(); break;
        case Row::Rhythm: row = std::make_unique<KxRhythmTrackView>(); break;
        }
        attachRow(*row, *track, editor, numerator, denominator, bars);
        settle();
    }
    // Caps Lock and the transport are global to the process. Clearing the provider leaves the
    // switch state to the tests, and the transport is installed before the first row is made.
    void SetUp() override {
        vd::CapsLock::setProvider(nullptr);
        vd::CapsLock::setSwitchState(false);
        KxTransport::install(&transport);
        make();
    }
    // Takes the fixture's objects out of global reach: the installed transport is a member that
    // dies with this test, and a Caps Lock left on would change what keys do in the next one.
    void TearDown() override {
        if (track) track->setNoteView(nullptr);
        vd::CapsLock::setSwitchState(false);
        KxTransport::install(nullptr);
    }
    // Draws the line between setup and the command under test. The open user action is ended
    // first, so that its steps are in the history when that is emptied and cannot join the
    // command's own step. The selection, the entry note and the inspector's values stay as they
    // are.
    void settle() {
        sentence->undo.endUserAction();
        sentence->undo.removeAllActions();
        vd::Beep::resetCount();
        editor.bars.clear();
        editor.scrolls.clear();
        transport.calls.clear();
    }
    std::shared_ptr<KxNoteContainer> note(int bar, int beat, int position, int duration, const std::string& name = "C ",
                                          int oct = 5, int kind = 0) {
        auto n = addNote(*track, bar, beat, position, duration, kind, name, oct);
        n->setNote_noUndo(n->note());  // its staff half and bounds in this row
        return n;
    }
    // Replaces the whole selection, in the order given; selection() returns that order, and
    // comparisons depend on it.
    void select(const std::vector<std::shared_ptr<KxNoteContainer>>& notes) {
        row->setSelectedContainers({notes.begin(), notes.end()});
    }
    // The entry note at a place and pitch.
    void entryAt(int bar, int beat, int position, int duration, const std::string& name = "C ", int oct = 5) {
        // The entry note gets a new KxNote each time, so changing its pitch here cannot alter a
        // note that was handed out before.
        const auto& entry = row->entryNoteContainer();
        entry->setNote_noUndo(std::make_shared<KxNote>(name, oct, 127, KxNote::kPlain));
        entry->setBar_noUndo(bar, beat, position, duration);
    }
    // Turns bar, beat and position into one tick count from the start of the sentence. In 4/4, bar
    // 2, beat 1, position 0 gives 3840 + 960 = 4800.
    int tick(const KxContainer& c) const { return sentence->convertFrombar(c.bar(), c.beat(), c.position()); }
    int entryTick() const { return tick(*row->entryNoteContainer()); }
    // The track in archived form, so that one comparison covers whatever the archive stores and
    // not just the properties a test thinks of.
    std::vector<std::uint8_t> state() { return archive(vd::ArchiveValue(track)); }
    // Bare pointers, so comparisons ask for the very same containers and not for equal ones.
    std::vector<KxContainer*> selection() const {
        std::vector<KxContainer*> out;
        for (const auto& c : row->selectedContainers()) out.push_back(c.get());
        return out;
    }
    // The last selected container, taken as the newly created one. The selection must not be
    // empty, and that container must be a note, as the cast is unchecked.
    std::shared_ptr<KxNoteContainer> added() const {
        return std::static_pointer_cast<KxNoteContainer>(row->selectedContainers().back());
    }
    // A key to the row, with Caps Lock as given.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool capsLock = false) {
        // Set on each call and left that way afterwards, so a later call without the argument
        // turns Caps Lock off again.
        vd::CapsLock::setSwitchState(capsLock);
        QTest::keyClick(row.get(), k, modifiers);
    }
    // Runs a command as one user action: one undo step of that name, which
    // takes back the track byte for byte and the selection made before.
    template <class F>
    void expectOneUndoStep(const std::string& name, F&& command) {
        // Starts from an empty history, so a count of 1 below can only come from the command.
        // Beeps are reset here too, which lets callers count the command's beeps afterwards.
        settle();
        const auto before = state();
        const auto selectedBefore = selection();
        command();
        sentence->undo.endUserAction();
        EXPECT_EQ(sentence->undo.undoCount(), 1u) << name;
        EXPECT_EQ(sentence->undo.undoActionName(), name);
        sentence->undo.undo();
        EXPECT_EQ(state(), before) << name << " is not undone exactly";
        EXPECT_EQ(selection(), selectedBefore) << name << " does not restore the selection";
        // The command is done again, so the caller finds its result in place and checks the state
        // after a redo, not merely after the first run.
        sentence->undo.redo();
    }

    // Members are destroyed in reverse order: the row goes first, while the track, sentence,
    // editor, transport and inspector it works with still exist. Keep row last.
    FakeInspector inspector;
    RecordingTransport transport;
    EntryEditor editor;
    std::unique_ptr<SongSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxNoteTrackView> row;
};

// Builds the input of a chord played on a keyboard: one entry per pair, numbered from 0 in the
// order given, which is also the order the step input tests expect for the new notes.
KxNotesForAnalyze keys(const std::vector<std::pair<int, int>>& numberAndVelocity) {
    KxNotesForAnalyze notes;
    int i = 0;
    for (const auto& [number, velocity] : numberAndVelocity)
        notes.setNotesInf(std::uint8_t(number), velocity, 960, true, i++);
    return notes;
}

// ---- Creating at the entry note ----

TEST_F(NoteEntryTest, ANoteAtTheEntryNoteTakesAChordsRhythmAndIsOneUndoStep) {
    struct Case {
        const char* what;
        Row row;
        int createKind;
        bool chord;  // a staccato, swung half note "E " there already
        int kind, duration, accent;
        bool swing;
    };
    // The entry note is 480 long. On an empty place the new note keeps that length, with accent 0
    // in the note row but 2 in the expert and rhythm rows. Where a chord already stands, its
    // length 1920, accent 1 and swing win. In the last case the chord is there too, yet the mark
    // keeps 480 and takes neither accent nor swing.
    const Case cases[] = {
        {"note row, empty place", Row::Note, 0, false, 0, 480, 0, false},
        {"note row, onto a chord", Row::Note, 0, true, 0, 1920, 1, true},
        {"expert row: tenuto", Row::Expert, 0, false, 0, 480, 2, false},
        {"expert row, onto a chord", Row::Expert, 0, true, 0, 1920, 1, true},
        {"rhythm row: tenuto", Row::Rhythm, 0, false, 0, 480, 2, false},
        {"dynamics track: a mark, nothing adopted", Row::Note, 2, true, 2, 480, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.row);
        track->setCreateKindStatus(c.createKind);
        auto earlier = note(1, 0, 0, 240, "A ");
        if (c.chord) {
            auto chord = note(2, 1, 0, 1920, "E ");
            chord->setAccent(1);
            chord->setSwing(true);
        }
        entryAt(2, 1, 0, 480, "C ", 5);
        // Selecting another note beforehand gives undo something to restore, and shows that
        // creating replaces the selection instead of adding to it.
        select({earlier});
        const std::size_t count = track->contents().size();
        expectOneUndoStep("Create(Note)", [&] { row->createNoteWithShiftKey(false); });
        ASSERT_EQ(track->contents().size(), count + 1);
        ASSERT_EQ(row->selectedContainers().size(), 1u);
        auto made = added();
        EXPECT_EQ(made->kind(), c.kind);
        EXPECT_EQ(made->note()->noteName(), "C ");
        EXPECT_EQ(made->note()->oct(), 5);
        // Tick 4800 is bar 2, beat 1. With the chord's length of 1920 the entry note then moves on
        // to 6720; with its own 480 it moves to 5280.
        EXPECT_EQ(tick(*made), 4 * 960 + 960);
        EXPECT_EQ(made->noteDuration(), c.duration);
        EXPECT_EQ(made->accent(), c.accent);
        EXPECT_EQ(made->swing(), c.swing);
        // The entry note waits at the new note's end, with its own length.
        EXPECT_EQ(entryTick(), 4 * 960 + 960 + c.duration);
        EXPECT_EQ(row->entryNoteContainer()->noteDuration(), 480);
        // The two must not share a KxNote, or a later change of the entry note's pitch could reach
        // the note already created.
        EXPECT_NE(made->note(), row->entryNoteContainer()->note());
    }
}

TEST_F(NoteEntryTest, ANoteOnAnotherBeepsAndChangesNothing) {
    // This note covers ticks 1920 to 2880. The entry note at 2160 to 2400 lies inside it and is
    // refused, while the later try at beat 3 starts at 2880, exactly where this one ends, and is
    // accepted: touching is not overlapping.
    auto there = note(1, 2, 0, 960, "C ", 5);
    entryAt(1, 2, 240, 240, "C ", 5);  // inside the other note, same pitch
    select({there});
    settle();
    const auto before = state();
    key(Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(selection(), std::vector<KxContainer*>{there.get()});
    EXPECT_EQ(entryTick(), 2 * 960 + 240);
    // Return with Caps Lock at a free place creates through the key map.
    entryAt(1, 3, 0, 240, "C ", 5);
    key(Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(track->contents().size(), 2u);
}

TEST_F(NoteEntryTest, ADoubleClickCreatesANoteWhereItFalls) {
    const auto pitch = std::make_shared<KxNote>("E ", 5, 127, KxNote::kPlain);
    const double y = row->convertHeightFromNote(pitch, 2).height;
    // Pitch heights count up from the bottom of the row and widget coordinates count down from the
    // top, hence the flip. The click lands 5 pixels right of beat 1, yet the note must start
    // exactly on tick 4800.
    const QPoint at(row->convertXposFrombar(2, 1, 0) + 5, row->QWidget::height() - 1 - int(y));
    expectOneUndoStep("Create(Note)", [&] { QTest::mouseDClick(row.get(), Qt::LeftButton, Qt::NoModifier, at); });
    ASSERT_EQ(track->contents().size(), 1u);
    EXPECT_EQ(added()->note()->realNoteNumber(), 76);
    EXPECT_EQ(tick(*added()), 4 * 960 + 960);
}

TEST_F(NoteEntryTest, ALockedOrScoreRowCreatesNothing) {
    for (bool locked : {true, false}) {
        make();
        // One obstacle at a time: the first pass locks the track without score display, the second
        // shows the score on a writable track. Either alone must stop both ways of creating.
        track->setWriteEnabled(!locked);
        track->setNoteDisp(!locked);
        settle();
        row->createNoteWithShiftKey(false);
        row->createNotesFromMIDIInput(keys({{60, 100}}));
        EXPECT_TRUE(track->contents().empty());
    }
}

// ---- MIDI step input ----

TEST_F(NoteEntryTest, StepInputMakesOneSelectedNotePerKeyAndAdvancesOnce) {
    struct Case {
        const char* what;
        // The shift is taken off the key played: with 1, key 72 makes a note sounding at 60.
        int octShift;
        std::vector<std::pair<int, int>> keys;  // number, velocity
        std::vector<int> pitches;               // sounding pitches made
        // The velocity as a percentage of 127, rounded down: 64 gives 50 and 100 gives 78. The
        // soft key of velocity 10 would come to 7 but gives 20.
        std::vector<int> vcoeffs;
        int beeps;
        // The entry note moves once for the whole chord, not once per key. It stays when the last
        // key makes no note, as with 127 in the third case, even though 62 was created; a refused
        // first key, as in the fourth, does not hold it back.
        bool advances;
    };
    const Case cases[] = {
        {"a triad", 0, {{60, 127}, {64, 64}, {67, 10}}, {60, 64, 67}, {100, 50, 20}, 0, true},
        {"an octave down", 1, {{72, 127}, {76, 127}}, {60, 64}, {100, 100}, 0, true},
        {"keys off the row skipped, the last one too", 0, {{0, 100}, {62, 100}, {127, 100}}, {62}, {78}, 0, false},
        {"a key on a note beeps, the others go on", 0, {{55, 100}, {65, 100}}, {65}, {78}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        track->setOctShift(c.octShift);
        // It is as long as the entry note, so the new notes are 480 long whether or not they take
        // over its length. Only a key sounding at 55 collides with it.
        auto taken = note(1, 1, 0, 480, "G ", 3);  // 55, where the entry note is
        entryAt(1, 1, 0, 480);
        select({taken});
        const std::size_t count = track->contents().size();
        expectOneUndoStep("Create(Note)", [&] { row->createNotesFromMIDIInput(keys(c.keys)); });
        EXPECT_EQ(vd::Beep::count(), c.beeps);
        ASSERT_EQ(track->contents().size(), count + c.pitches.size());
        std::vector<int> pitches, vcoeffs;
        for (const auto& s : row->selectedContainers()) {
            auto n = std::static_pointer_cast<KxNoteContainer>(s);
            pitches.push_back(n->note()->realNoteNumber());
            vcoeffs.push_back(n->vcoeff());
            EXPECT_EQ(tick(*n), 960);
            EXPECT_EQ(n->noteDuration(), 480);
        }
        // The selection holds just the new notes, in the order of the keys; the note selected
        // before is gone from it.
        EXPECT_EQ(pitches, c.pitches);
        EXPECT_EQ(vcoeffs, c.vcoeffs);
        EXPECT_EQ(entryTick(), c.advances ? 960 + 480 : 960);
    }
}

TEST_F(NoteEntryTest, StepInputOntoAChordTakesItsRhythm) {
    make(Row::Expert);
    auto chord = note(1, 0, 0, 1440, "E ", 4);
    // An expert row gives a new note accent 2 on an empty place, so finding 0 on the new notes
    // shows that it came from this chord.
    chord->setAccent(0);
    entryAt(1, 0, 0, 240);
    settle();
    row->createNotesFromMIDIInput(keys({{67, 100}, {72, 100}}));
    ASSERT_EQ(row->selectedContainers().size(), 2u);
    for (const auto& s : row->selectedContainers()) {
        auto n = std::static_pointer_cast<KxNoteContainer>(s);
        EXPECT_EQ(n->noteDuration(), 1440);
        EXPECT_EQ(n->accent(), 0);
    }
    // The step follows the adopted length of 1440, not the entry note's own 240.
    EXPECT_EQ(entryTick(), 1440);
}

// ---- The notes inspector ----

TEST_F(NoteEntryTest, TheInspectorFollowsTheSelection) {
    const std::vector<Control> all{
        Control::normalButton,     Control::staccatoButton,   Control::tenutoButton,         Control::slurButton,
        Control::tieButton,        Control::tripretButton,    Control::restButton,           Control::partButton,
        Control::reverseButton,    Control::swingButton,      Control::velocitySlider,       Control::velocityText,
        Control::relativeVelocity, Control::pitchBendTypePop, Control::pitchBendLengthSlider, Control::pitchBendDepthSlider,
    };
    auto n = note(1, 0, 480, 480, "D ");
    n->setVcoeff(70);
    n->setPitchBendType(1);
    n->setPitchBendLength(30);
    n->setPitchBendDepth(5);

    // A locked track disables everything and empties the value.
    for (Control c : all) inspector.enabled[c] = true;
    track->setWriteEnabled(false);
    row->selectContainer(n);
    for (Control c : all) EXPECT_FALSE(inspector.on(c)) << int(c);
    // The text started as "unset", so an empty string means the row actively cleared it.
    EXPECT_EQ(inspector.text, "");

    // A note: the note controls, its velocity and pitch-bend curve; swing,
    // as an off-beat eighth.
    track->setWriteEnabled(true);  // which clears the selection
    row->selectContainer(n);
    for (Control c : {Control::normalButton, Control::staccatoButton, Control::tenutoButton, Control::partButton,
                      Control::reverseButton, Control::velocitySlider, Control::velocityText, Control::relativeVelocity,
                      Control::pitchBendTypePop, Control::pitchBendLengthSlider, Control::pitchBendDepthSlider,
                      Control::swingButton})
        EXPECT_TRUE(inspector.on(c)) << int(c);
    // Rest stays off for a single plain note; the runs test below shows it going on for a triplet.
    EXPECT_FALSE(inspector.on(Control::restButton));
    EXPECT_EQ(inspector.slider, 70);
    EXPECT_EQ(inspector.text, "70");
    EXPECT_EQ(inspector.pitchBendType, 1);
    EXPECT_EQ(inspector.length, 30);
    EXPECT_EQ(inspector.depth, 5);

    // Relative velocity leaves the slider; a change of the selected note
    // reaches the inspector.
    inspector.relative = true;
    // The test calls nothing on the row here: the change has to travel from the note through its
    // row to the inspector.
    n->setVcoeff(40);
    EXPECT_EQ(inspector.slider, 70);
    EXPECT_EQ(inspector.text, "40");

    // Nothing selected: the sixteen off, rest and swing included.
    row->clearSelection();
    for (Control c : all) EXPECT_FALSE(inspector.on(c)) << int(c);
}

TEST_F(NoteEntryTest, RunsEnableTieSlurTripletSwingAndRest) {
    struct Case {
        const char* what;
        int numerator, denominator;
        // Ticks within bar 1, counted from the beat and not from the bar, because whether a note
        // is off the beat decides about swing.
        std::vector<std::array<int, 4>> notes;  // beat, position, duration, pitch step (0 C, 1 D)
        int triplet;                            // marks 1, 2, 3 on the notes when 1
        std::map<Control, bool> expected;
    };
    // The third run adds up to 480 + 480 + 960 = 1920, two whole beats; three eighths make only
    // 1440 and are no triplet material. The marked triplet fills one beat, 3 x 320 = 960. The last
    // two runs have the same ticks, but in 6/8 a beat is 480 long, so the second note falls on a
    // beat and swing stays off.
    const Case cases[] = {
        {"same pitch: tie", 4, 4, {{0, 0, 960, 0}, {1, 0, 960, 0}}, 0,
         {{Control::tieButton, true}, {Control::slurButton, false}, {Control::tripretButton, false}}},
        {"other pitch: slur", 4, 4, {{0, 0, 960, 0}, {1, 0, 960, 1}}, 0,
         {{Control::tieButton, false}, {Control::slurButton, true}}},
        {"480 480 960 from the beat: triplet material", 4, 4, {{0, 0, 480, 0}, {0, 480, 480, 1}, {1, 0, 960, 0}}, 0,
         {{Control::tripretButton, true}, {Control::restButton, false}}},
        {"three eighths: no triplet", 4, 4, {{0, 0, 480, 0}, {0, 480, 480, 1}, {1, 0, 480, 0}}, 0,
         {{Control::tripretButton, false}}},
        {"a triplet: triplet and rest", 4, 4, {{0, 0, 320, 0}, {0, 320, 320, 1}, {0, 640, 320, 0}}, 1,
         {{Control::tripretButton, true}, {Control::restButton, true}, {Control::swingButton, false}}},
        {"eighths at 0 and 480: swing", 4, 4, {{0, 0, 480, 0}, {0, 480, 480, 1}}, 0, {{Control::swingButton, true}}},
        {"a beat long in 6/8: no swing", 6, 8, {{0, 0, 480, 0}, {1, 0, 480, 1}}, 0, {{Control::swingButton, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(Row::Note, c.numerator, c.denominator);
        std::vector<std::shared_ptr<KxNoteContainer>> run;
        int mark = 1;
        for (const auto& [beat, position, duration, step] : c.notes) {
            run.push_back(note(1, beat, position, duration, step ? "D " : "C "));
            if (c.triplet) run.back()->setTriplet(mark++);
        }
        // Forgets what was reported while the run was being built, so the checks see only the
        // state for the finished selection.
        inspector.enabled.clear();
        select(run);
        row->setEnabledNoteAction();
        for (const auto& [control, on] : c.expected) EXPECT_EQ(inspector.on(control), on) << int(control);
    }
}

// ---- Moving left and right ----

TEST_F(NoteEntryTest, LeftAndRightSelectTheNeighbouringOnsetOfTheLane) {
    auto a = note(1, 0, 0, 960, "C ");
    auto b1 = note(2, 1, 0, 960, "E ");
    auto b2 = note(2, 1, 0, 960, "G ");
    // It starts together with b1 and b2 but must not be selected with them, since moving stays
    // within the lane of the selected note.
    auto bass = note(2, 1, 0, 960, "C ", 3);  // the lower staff: another lane
    auto rest = note(3, 0, 0, 960, "C ", 5, KxContainer::kRest);
    ASSERT_NE(bass->inGclef(), a->inGclef());
    select({a});
    expectOneUndoStep("Selection Change", [&] { key(Qt::Key_Right); });
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{b1.get(), b2.get()}));
    EXPECT_EQ(editor.bars, std::vector<int>{2});
    ASSERT_EQ(editor.scrolls.size(), 1u);
    // The rectangle asked for starts at the first beat of bar 2, not at beat 1 where the selected
    // notes stand.
    EXPECT_EQ(editor.scrolls[0], row->convertFrombar(2, 0, 0, 960));
    // Rests are notes for the way on, not for the way back.
    settle();
    // Period and comma act like the right and left arrows. After the redo above, the selection is
    // b1 and b2 again, so the next onset to the right is the rest.
    key(Qt::Key_Period);
    EXPECT_EQ(selection(), std::vector<KxContainer*>{rest.get()});
    key(Qt::Key_Left);
    EXPECT_EQ(selection(), std::vector<KxContainer*>{rest.get()});
    // With only b2 selected, going left must skip b1, which has the same onset, and reach the note
    // at the start of bar 1.
    select({b2});
    key(Qt::Key_Comma);
    EXPECT_EQ(selection(), std::vector<KxContainer*>{a.get()});
    // From the first note of the lane: nothing changes, nothing is posted.
    settle();
    key(Qt::Key_Left);
    EXPECT_EQ(selection(), std::vector<KxContainer*>{a.get()});
    EXPECT_TRUE(editor.bars.empty());
    EXPECT_FALSE(sentence->undo.canUndo());
    // With a note selected, the key is not handed to the player even when there is nothing further
    // to the left.
    EXPECT_TRUE(transport.calls.empty());
}

TEST_F(NoteEntryTest, LeftAndRightMoveTheEntryNoteWithCapsLockElseThePlayer) {
    struct Case {
        const char* what;
        bool score, locked, capsLock, selected;
        Qt::Key key;
        std::vector<std::string> player;
        // Right jumps by the entry note's own length, 1440 to 1920; left goes back by a fixed 240,
        // to 1200.
        int entryTick;  // from 960 + 480 (bar 1), 480 long
    };
    const Case cases[] = {
        {"Caps Lock, right: to its end", false, false, true, true, Qt::Key_Right, {}, 960 + 480 + 480},
        {"Caps Lock, left: a sixteenth back", false, false, true, true, Qt::Key_Left, {}, 960 + 240},
        {"nothing selected: the player", false, false, false, false, Qt::Key_Right, {"right"}, 1440},
        {"score display: the player", true, false, true, true, Qt::Key_Left, {"left"}, 1440},
        {"locked: the player", false, true, false, true, Qt::Key_Right, {"right"}, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        auto n = note(1, 0, 0, 960);
        // A neighbour for the first note, so that moving the selection would be possible and the
        // Caps Lock and player cases really have to take precedence over it.
        note(2, 0, 0, 960);
        track->setNoteDisp(c.score);
        track->setWriteEnabled(!c.locked);
        entryAt(1, 1, 480, 480);
        // Selected only after the track's write and display states are set, because switching
        // writing on or off can clear the selection.
        if (c.selected) select({n});
        settle();
        key(c.key, Qt::NoModifier, c.capsLock);
        EXPECT_EQ(transport.calls, c.player);
        EXPECT_EQ(entryTick(), c.entryTick);
        // A moved entry note reports its bar, which is 1 for both targets; a key passed to the
        // player reports none.
        EXPECT_EQ(editor.bars, c.player.empty() ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(selection().size(), c.selected ? 1u : 0u);
    }
}

TEST_F(NoteEntryTest, TheEntryNoteStopsAtTheSentencesEnds) {
    // The MIDI input's arrows work in any display state.
    track->setNoteDisp(true);
    // Score display is on, a state in which the arrow keys go to the player, yet the two calls
    // below still move the entry note.
    settle();
    entryAt(1, 0, 0, 240);
    row->moveLeftByMIDIInput();
    EXPECT_EQ(entryTick(), 0);
    EXPECT_EQ(editor.bars, std::vector<int>{1});
    row->moveRightByMIDIInput();
    EXPECT_EQ(entryTick(), 240);
    // Starts at 3 x 3840 + 3 x 960 + 720 = 15120 and ends at 15360, the end of the four bars, so
    // there is no room to the right.
    entryAt(4, 3, 720, 240);
    row->moveRightByMIDIInput();
    EXPECT_EQ(entryTick(), 16 * 960 - 240);
    // Each call reports its bar, including the two that could not move the entry note.
    EXPECT_EQ(editor.bars, (std::vector<int>{1, 1, 4}));
    EXPECT_EQ(editor.scrolls.back(), row->convertFrombar(4, 0, 0, 960));
    EXPECT_FALSE(sentence->undo.canUndo());
}

// ---- A sixteenth earlier or later ----

TEST_F(NoteEntryTest, OneNoteShiftsBySixteenths) {
    struct Case {
        const char* what;
        Row row;
        bool forward;
        int tick, duration;
        int resultTick, resultDuration;
    };
    // The note row sets the length to 240 as well as moving the start, while the expert row leaves
    // the length alone. Going from 240 to 0 is the limit case: landing exactly on the start is
    // allowed.
    const Case cases[] = {
        {"note row, forward: a sixteenth later, a sixteenth long", Row::Note, true, 960, 960, 1200, 240},
        {"note row, backward", Row::Note, false, 960, 960, 720, 240},
        {"expert row keeps the length", Row::Expert, true, 960, 960, 1200, 960},
        {"backward from just after the start", Row::Expert, false, 240, 240, 0, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.row);
        // Splits the tick into beat and position within bar 1, so ticks in the table must stay
        // below 3840.
        auto n = note(1, c.tick / 960, c.tick % 960, c.duration);
        select({n});
        expectOneUndoStep("Move Note", [&] { key(c.forward ? Qt::Key_Period : Qt::Key_Comma, Qt::ShiftModifier); });
        EXPECT_EQ(tick(*n), c.resultTick);
        EXPECT_EQ(n->noteDuration(), c.resultDuration);
        EXPECT_EQ(selection(), std::vector<KxContainer*>{n.get()});
        EXPECT_EQ(vd::Beep::count(), 0);
    }
}

TEST_F(NoteEntryTest, ASixteenthShiftIsRefusedWithABeep) {
    struct Case {
        const char* what;
        bool forward;
        int tick;
        // Puts a mark on the note before the attempt; none leaves it plain where the refusal comes
        // from its place or from the number of notes selected.
        std::function<void(KxNoteContainer&)> mark;
        bool twoSelected;
    };
    const auto none = [](KxNoteContainer&) {};
    const Case cases[] = {
        {"a tie", true, 960, [](KxNoteContainer& c) { c.setTie(1); }, false},
        {"a slur", false, 960, [](KxNoteContainer& c) { c.setSlur(3); }, false},
        {"a triplet", true, 960, [](KxNoteContainer& c) { c.setTriplet(2); }, false},
        {"swing", true, 960, [](KxNoteContainer& c) { c.setSwing(true); }, false},
        {"backward at the start", false, 0, none, false},
        {"forward within a sixteenth of the end", true, 16 * 960 - 240, none, false},
        {"two selected", true, 960, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        // Tick 15120 becomes bar 1 + 3 = 4, beat 3600 / 960 = 3 and position 720. Moved on by 240,
        // the note would start at 15360, the very end of the sentence.
        auto n = note(1 + c.tick / 3840, c.tick % 3840 / 960, c.tick % 960, 240);
        c.mark(*n);
        if (c.twoSelected) select({n, note(2, 0, 0, 240, "E ")});
        else select({n});
        settle();
        const auto before = state();
        if (c.forward) row->moveForwardAndModifySelection();
        else row->moveBackwardAndModifySelection();
        // One beep per refused command, and the track stays byte for byte the same.
        EXPECT_EQ(vd::Beep::count(), 1);
        EXPECT_EQ(state(), before);
    }
    // With Caps Lock the entry note moves instead.
    make();
    entryAt(1, 1, 0, 480);
    // The entry note moves by its length of 480 to 1440, then back a sixteenth to 1200, just as
    // with the arrow keys. There is no selected note here, and no beep either.
    key(Qt::Key_Greater, Qt::ShiftModifier, true);
    EXPECT_EQ(entryTick(), 1440);
    key(Qt::Key_Less, Qt::ShiftModifier, true);
    EXPECT_EQ(entryTick(), 1200);
    EXPECT_EQ(vd::Beep::count(), 0);
}

}  // namespace
