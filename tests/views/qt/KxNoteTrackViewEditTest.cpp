/*
 * Exercises editing on note, expert and rhythm rows: pitch moves, the entry note, copy, cut,
 * paste, delete, select all, menu validation and voicing. A test builds a sentence, track and row
 * with use(), places notes, selects notes or beats, and then calls the row's commands directly or
 * through key events. Results are read from the track's contents, the undo stack, the beep count
 * and the commands handed to the editor. The clipboard is shared by the whole process, so it is
 * reset before a test, while use() leaves it alone and a payload can be pasted into the next row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "RowEditTestSupport.h"
#include "model/DocumentArchive.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxWindowInfo.h"
#include "platform/Pasteboard.h"
#include "platform/qt/QtPasteboard.h"
#include "theory/KxStaff.h"
#include "views/KxRhythmTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// The sentence editor as a command responder: what a row hands on.
class RespondingEditor : public FakeSentenceEditor, public vd::CommandResponder {
public:
    // Enables whatever reaches it, so a Disabled or NotMine answer in a test comes from the row
    // itself.
    Answer validateCommand(const vd::Command&, std::string*) const override { return Answer::Enabled; }
    // Records the action and does nothing else. The list is not cleared by use(), as one responder
    // serves the successive rows of a test.
    void performCommand(const vd::Command& command) override { handed.push_back(command.action); }
    std::vector<std::string> handed;
};

// A sentence that archives as a record no clipboard payload holds.
class LeakySentence : public SongSentence {
public:
    using SongSentence::SongSentence;
    // Puts a window record where a sentence is expected, so an archive that reaches this sentence
    // through a track carries a class foreign to the clipboard.
    std::shared_ptr<vd::Archivable> archivedSentence() const override { return std::make_shared<KxWindowInfo>(); }
};

// Fixture that puts a real row over the base fixture's track. Calling use() again within a test
// gives an empty track, and another row type if wanted.
class NoteEditTest : public EditRowTest {
public:
    // The pasteboard is reset first, so a copy made by an earlier test cannot be pasted here. The
    // default row is a note row of eight bars.
    void SetUp() override {
        EditRowTest::SetUp();
        vd::Pasteboard::setGeneral(nullptr);
        use(0);
    }
    // The row is a member of this class and is destroyed before the base's track, so the track's
    // pointer to it is cleared first.
    void TearDown() override {
        if (track) track->setNoteView(nullptr);
        EditRowTest::TearDown();
    }
    // A real row of a view type (0 note, 2 expert, 3 rhythm) over the track,
    // in a sentence of the given bars.
    void use(int viewType, int bars = 8) {
        // Makes the sentence and track that the lines below connect, so it has to come first.
        make(4, 4, bars);
        track->setViewType(viewType);
        if (viewType == 3) view = std::make_unique<KxRhythmTrackView>();
        else if (viewType == 2) view = std::make_unique<KxExpertTrackView>();
        else view = std::make_unique<KxNoteTrackView>();
        view->setSentenceEdtior(&responder);
        responder.shown = sentence.get();
        view->setInstrument(track.get());
        track->setNoteView(view.get());
        view->initEntryContainer();
        // Gives the row the full width of its bars and leaves the height it chose for itself.
        view->resize(KxTrackGeometry::sentenceWidth(1, 4, 4, bars), int(view->height()));
        settle();
    }
    // A note of the track with the bounds the row gives it.
    std::shared_ptr<KxNoteContainer> note(int bar, int beat, int position, int duration, int kind = 0,
                                          const std::string& name = "C ", int oct = 5) {
        // The base helper adds the note to the track. The bounds are set here from the row's
        // layout, as with notes already drawn.
        auto c = EditRowTest::note(bar, beat, position, duration, kind, name, oct);
        c->setBounds(view->convertRect(c.get()));
        return c;
    }
    void selectNotes(const std::vector<std::shared_ptr<KxNoteContainer>>& notes) {
        view->setSelectedContainers({notes.begin(), notes.end()});
    }
    // Turns a bar counted from 1 and a beat counted from 0 into the sentence-wide beat of a 4/4
    // selection: bar 2 beat 0 is 4, bar 5 beat 1 is 17.
    int beatOf(int bar, int beat) const { return 4 * (bar - 1) + beat; }
    // Casts without checking the class, so use it just for tracks whose contents are note
    // containers. Messages such as dynamics are note containers of another kind.
    std::vector<std::shared_ptr<KxNoteContainer>> notes() const {
        std::vector<std::shared_ptr<KxNoteContainer>> out;
        for (const auto& c : track->contents()) out.push_back(std::static_pointer_cast<KxNoteContainer>(c));
        return out;
    }
    // Returns the title the row gives a menu item. A dash means the row left the title alone.
    std::string title(const std::string& action, vd::CommandResponder::Answer* answer = nullptr) {
        std::string t = "-";
        const auto a = view->validateCommand({action, 0}, &t);
        if (answer) *answer = a;
        return t;
    }
    // Puts a payload on the clipboard under a type.
    void putPayload(const std::string& type, KxNoteCopyObj::Contents contents, int bar = 1, int beat = 0,
                    int sourceViewType = 0) {
        // Bar and beat say where the notes were copied from. A paste shifts the contents by the
        // distance from there to the selected beat.
        KxNoteCopyObj payload;
        payload.setNumeratorOfTimeSig(4);
        payload.setDenominatorOfTimeSig(4);
        payload.setSelectedBar(bar);
        payload.setSelectedBeat(beat);
        payload.setSelectedBeatCount(1);
        payload.setSourceViewType(sourceViewType);
        payload.setContents(std::move(contents));
        // A failed ASSERT leaves this helper but not the calling test, which then goes on and
        // fails at its own checks.
        ASSERT_TRUE(payload.writeToPasteboard(vd::Pasteboard::general(), type));
    }
    // A note that belongs to no track, for payloads and voicing sources. The setters without undo
    // keep the undo stack as it is.
    static std::shared_ptr<KxNoteContainer> loose(int bar, int beat, int position, int duration, int kind = 0,
                                                  const std::string& name = "C ", int oct = 5) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setKind(kind);
        c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 127, KxNote::kPlain));
        c->setBar_noUndo(bar, beat, position, duration);
        return c;
    }

    // Declared before the row, so the editor the row points to is destroyed after it.
    RespondingEditor responder;
    std::unique_ptr<KxNoteTrackView> view;
};

// A move changes the pitch by a semitone and picks the spelling by direction: up from C gives C#,
// down from C gives Cb and not B. Where the natural neighbour is a semitone away going up, as from
// E, the result is F.
TEST_F(NoteEditTest, SemitoneMovesRespellThroughTheSharpAndFlatRows) {
    struct Case {
        const char* name;
        int oct;
        bool up;
        const char* expected;
    };
    const Case cases[] = {
        {"C ", 5, true, "C#"}, {"E ", 5, true, "F "}, {"Bb", 4, true, "B "}, {"C ", 5, false, "Cb"},
        {"F ", 5, false, "Fb"}, {"D#", 5, false, "D "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.up ? " up" : " down"));
        // A new track for the case, so notes of earlier cases cannot collide with this one.
        use(0);
        auto n = note(1, 0, 0, 960, 0, c.name, c.oct);
        const int pitch = n->note()->realNoteNumber();
        selectNotes({n});
        // The helper leaves the note where it was, so the move is made once more below for the
        // result. The pitch is therefore one semitone off and not two.
        expectOneUndoStep("ChangePitch", [&] { c.up ? view->moveUp() : view->moveDown(); });
        c.up ? view->moveUp() : view->moveDown();
        EXPECT_EQ(n->note()->noteName(), c.expected);
        EXPECT_EQ(n->note()->realNoteNumber(), pitch + (c.up ? 1 : -1));
    }
}

// A note at the edge of the drawable rows stays put silently while the rest of the selection
// moves. A note that would land on an unselected one goes back to its pitch with a beep, and the
// rest still moves.
TEST_F(NoteEditTest, MovesStopAtTheDrawableRowsAndCollisionsRevert) {
    // A note the row can draw whose next semitone up it cannot.
    const int top = int(view->QWidget::height()) - 8;
    // The height at which the row would draw a note, used to find the edge from the row's own
    // layout and not from a fixed pitch.
    auto y = [&](const std::shared_ptr<KxNote>& n) { return view->convertHeightFromNote(n, 1).height; };
    int highest = -1;
    for (int p = 0; p < 128; ++p) {
        auto n = std::make_shared<KxNote>(p, 127, 0);
        if (y(n) > top || y(n) < KxTrackGeometry::noteMargin) continue;
        // Going from C to C# raises the note by a semitone. The first drawable pitch whose raised
        // form lies above the top is the one wanted.
        if (highest < 0 && y(KxNote::transNoteFrom(*n, "C ", "C#", true)) > top) highest = p;
    }
    ASSERT_GE(highest, 0);
    auto stuck = note(1, 0, 0, 960);
    stuck->setNote(std::make_shared<KxNote>(highest, 127, 0));
    auto free = note(1, 1, 0, 960, 0, "E ", 5);
    selectNotes({stuck, free});
    expectOneUndoStep("ChangePitch", [&] { view->moveUp(); });
    view->moveUp();
    EXPECT_EQ(stuck->note()->realNoteNumber(), highest);
    EXPECT_EQ(free->note()->noteName(), "F ");
    // Reaching the edge is no error, so there is no beep, unlike the collision below.
    EXPECT_EQ(vd::Beep::count(), 0);


    // C# is written on C's row: the raised C would lie on the unselected C#.
    use(0);
    auto c = note(1, 0, 0, 960, 0, "C ", 5);
    note(1, 0, 0, 960, 0, "C#", 5);
    auto e = note(1, 2, 0, 960, 0, "E ", 5);
    selectNotes({c, e});
    settle();
    view->moveUp();
    EXPECT_EQ(c->note()->noteName(), "C ");
    EXPECT_EQ(e->note()->noteName(), "F ");
    EXPECT_EQ(vd::Beep::count(), 1);
}

// The first note opens a tie with mark 1, but the next one has no closing mark 3. The move is
// refused with a beep and the pitch stays.
TEST_F(NoteEditTest, AnOpenTieChainBlocksTheMove) {
    auto a = note(1, 0, 0, 960);
    note(1, 1, 0, 960);
    a->setTie(1);
    selectNotes({a});
    settle();
    view->moveUp();
    EXPECT_EQ(a->note()->noteName(), "C ");
    EXPECT_EQ(vd::Beep::count(), 1);
}

// The entry note can be moved directly, by the arrow keys in entry-note mode, or by MIDI input.
// The selected note and the entry note must not move together.
TEST_F(NoteEditTest, EntryNoteMovesInEntryNoteModeAndTheLetterKeysStillMoveTheSelection) {
    auto entry = view->entryNoteContainer();
    entry->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 127, 0));
    // False moves by a semitone and true by an octave. One semitone down from C5 crosses into the
    // lower octave and gives B4.
    view->moveDownEntryNote(false);
    EXPECT_EQ(entry->note()->noteName(), "B ");
    EXPECT_EQ(entry->note()->oct(), 4);
    view->moveUpEntryNote(false);
    view->moveUpEntryNote(false);
    EXPECT_EQ(entry->note()->noteName(), "C#");
    view->moveUpEntryNote(true);
    EXPECT_EQ(entry->note()->oct(), 6);

    auto n = note(1, 0, 0, 960);
    selectNotes({n});
    // Caps Lock switches entry-note mode on, which sends the arrow keys to the entry note.
    vd::CapsLock::setSwitchState(true);
    const int entryPitch = entry->note()->realNoteNumber();
    QTest::keyClick(view.get(), Qt::Key_Up);  // the arrow: the entry note
    EXPECT_EQ(n->note()->noteName(), "C ");
    EXPECT_EQ(entry->note()->realNoteNumber(), entryPitch + 1);
    QTest::keyClick(view.get(), 'U');  // the letter: the selection
    EXPECT_EQ(n->note()->noteName(), "C#");
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);  // an octave, the entry note
    // Counted from the pitch before the keys: one semitone up by the arrow, then twelve down with
    // Shift.
    EXPECT_EQ(entry->note()->realNoteNumber(), entryPitch + 1 - 12);
    EXPECT_EQ(n->note()->noteName(), "C#");
    view->moveEntryNoteByMIDIInput(64);
    EXPECT_EQ(entry->note()->realNoteNumber(), 64);
}

// Copies a quarter, a slurred triplet start and a swung eighth of bar 2 and
// pastes them at a beat of bar 5.
TEST_F(NoteEditTest, PasteAtTheSameOrAnotherBeatOnNoteAndExpertRows) {
    // Positions and durations are listed in the order quarter, triplet, eighth.
    struct Case {
        const char* what;
        int viewType;
        int targetBeat;
        std::vector<int> positions, durations;
        int slur;
    };
    // On another beat a note row straightens to sixteenths of 240 ticks: the triplet at 320 moves
    // to 240, and the quarter and the eighth shrink to 240. An expert row keeps the triplet at 320
    // and shortens the plain notes to nine tenths, 960 to 864 and 480 to 432.
    const Case cases[] = {
        {"note row, same beat", 0, 0, {0, 320, 0}, {960, 320, 480}, 1},
        {"note row, another beat", 0, 1, {0, 240, 0}, {240, 240, 240}, 0},
        // Performance notes: never straightened, plain ones sound 9/10.
        {"expert row, another beat", 2, 1, {0, 320, 0}, {864, 320, 432}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use(c.viewType);
        auto quarter = note(2, 0, 0, 960, 0, "C ", 5);
        auto triplet = note(2, 0, 320, 320, 0, "E ", 5);
        triplet->setSlur(1);
        auto swung = note(2, 1, 0, 480, 0, "G ", 5);
        swung->setSwing(true);
        selectNotes({quarter, triplet, swung});
        // The beat selected while copying is the origin of the payload. From beat 4 to beat 17,
        // for example, the notes move on by 13 beats.
        view->setSelectedBeats({beatOf(2, 0)});
        view->copy();
        ASSERT_TRUE(vd::Pasteboard::general().hasType("Note"));
        view->setSelectedBeats({beatOf(5, c.targetBeat)});
        expectOneUndoStep("Paste(Note)", [&] { view->paste(); });
        view->paste();
        std::vector<std::shared_ptr<KxNoteContainer>> pasted;
        for (const auto& n : notes())
            if (n->bar() == 5) pasted.push_back(n);
        ASSERT_EQ(pasted.size(), 3u);
        std::vector<int> positions, durations;
        for (const auto& n : pasted) {
            positions.push_back(n->position());
            durations.push_back(n->noteDuration());
        }
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(durations, c.durations);
        EXPECT_EQ(pasted[1]->beat(), c.targetBeat);
        // An open slur loses its mark whatever the row; same beat keeps the rest.
        EXPECT_EQ(pasted[1]->slur(), 0);
        // Swing survives just on a note row pasted at the same beat. Straightened notes and
        // performance notes lose it.
        EXPECT_EQ(pasted[2]->swing(), c.viewType == 0 && c.targetBeat == 0);
        EXPECT_EQ(pasted[0]->accent(), c.viewType == 0 ? 0 : 2);
    }
}

// The sentence has four bars and the paste moves the notes on by three. The whole note starts at
// bar 4 beat 2 with two beats left, so 3840 ticks become 1920. The second note would start in bar
// 5 and is left out.
TEST_F(NoteEditTest, PasteClampsAtTheEndDropsWhatStartsPastItAndReplacesWhatLiesUnder) {
    // Copied from beat 2 and pasted at beat 2: nothing is straightened.
    use(0, 4);
    auto whole = note(1, 2, 0, 3840, 0, "C ", 5);
    auto late = note(2, 2, 0, 960, 0, "E ", 5);
    selectNotes({whole, late});
    view->setSelectedBeats({beatOf(1, 2)});
    view->copy();
    // Two beats before the end: the whole note is cut to end there, the
    // note a bar later has no bar left; the note under the paste goes.
    auto under = note(4, 2, 0, 480, 0, "C ", 5);
    view->setSelectedBeats({beatOf(4, 2)});
    settle();
    view->paste();
    std::vector<std::shared_ptr<KxNoteContainer>> bar4;
    for (const auto& n : notes())
        if (n->bar() == 4) bar4.push_back(n);
    ASSERT_EQ(bar4.size(), 1u);
    EXPECT_NE(bar4[0], under);
    EXPECT_EQ(bar4[0]->noteDuration(), 1920);
    // The two originals and the shortened copy. The note that lay under the paste is gone.
    EXPECT_EQ(notes().size(), 3u);
}

// The tied quarters become one note of 960 + 960 = 1920 ticks without a tie mark, at full length
// and not nine tenths of it. The staccato quarter, accent 1, becomes 480 ticks. Both notes end up
// with accent 2.
TEST_F(NoteEditTest, ExpertRowsTurnTiedQuartersIntoOneNoteAndStaccatoIntoHalfLength) {
    use(2);
    auto a = loose(1, 0, 0, 960), b = loose(1, 1, 0, 960), s = loose(1, 2, 0, 960, 0, "E ", 5);
    a->setTie(1);
    b->setTie(3);
    s->setAccent(1);
    putPayload("Note", {a, b, s});
    view->setSelectedBeats({beatOf(2, 0)});
    view->paste();
    const auto pasted = notes();
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0]->noteDuration(), 1920);
    EXPECT_EQ(pasted[0]->tie(), 0);
    EXPECT_EQ(pasted[0]->accent(), 2);
    EXPECT_EQ(pasted[1]->noteDuration(), 480);
    EXPECT_EQ(pasted[1]->accent(), 2);
}

// Dynamics may go into a note track, program changes may not and are handed on as the editor's
// paste. A track set to program changes accepts them.
TEST_F(NoteEditTest, TheClipboardFamilyRuleDecidesWhatPastesAndTheRestGoesToTheEditor) {
    view->setSelectedBeats({0});
    // Dynamics into a note track.
    putPayload("Dynamics", {loose(1, 0, 0, 0, KxContainer::kDynamics)});
    view->paste();
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(notes()[0]->kind(), KxContainer::kDynamics);
    // Program changes into a note track: the editor's paste.
    putPayload("ProgramChange", {loose(1, 0, 0, 0, KxContainer::kProgramChange)});
    view->paste();
    EXPECT_EQ(responder.handed, std::vector<std::string>{"paste:"});
    EXPECT_EQ(notes().size(), 1u);

    // Into a program-change track one replaces the one at its place.
    use(2);
    track->setCreateKindStatus(KxContainer::kProgramChange);
    auto old = note(1, 1, 0, 0, KxContainer::kProgramChange);
    view->setSelectedBeats({1});
    settle();
    view->paste();
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(notes()[0], old);
    EXPECT_EQ(notes()[0]->beat(), 1);
    EXPECT_EQ(sentence->undo.undoActionName(), "Paste(ProgramChange)");
}

// A payload is taken whole or not at all: one bad note keeps the good one beside it out as well. A
// refusal leaves the track's bytes and the undo stack alone and beeps once.
TEST_F(NoteEditTest, ForeignClipboardDataIsRefusedWholeWithABeep) {
    // Gives the track some contents, so the comparison would also notice a note that was removed
    // or changed.
    note(1, 0, 0, 960, 0, "G ", 5);
    auto overRange = loose(1, 0, 0, 960, 0, "C ", 12);  // above MIDI 127
    auto beforeStart = loose(1, 0, 0, 960);             // before the copied beat
    struct Case {
        const char* what;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"bytes that are no archive",
         [] { vd::Pasteboard::general().setData("Note", {'V', 'R', 'D', 'N', 1, 2, 3}); }},
        {"an archive of another class",
         [] {
             vd::Pasteboard::general().clearContents();
             vd::Pasteboard::general().setData("Note", modeltest::archive(vd::ArchiveValue(std::make_shared<KxTrack>())));
         }},
        {"a pitch above the MIDI range", [&] { putPayload("Note", {loose(1, 0, 0, 960), overRange}); }},
        {"a note before the sentence", [&] { putPayload("Note", {loose(1, 2, 0, 960), beforeStart}, 1, 2); }},
        {"a message kind in the note family", [&] { putPayload("Note", {loose(1, 0, 0, 0, 7)}); }},
        {"a class the clipboard never holds",
         [&] {
             // The note's track reference (read and dropped) leads to a
             // window record: the document's reader would take it.
             LeakySentence leaky;
             auto t = leaky.addTrack(0);
             auto n = loose(1, 0, 0, 960);
             n->setTrack(t.get());
             putPayload("Note", {n});
             n->setTrack(nullptr);
             // The plain read accepts this payload, so the refusal checked below comes from the
             // paste itself.
             ASSERT_TRUE(KxNoteCopyObj::readFromPasteboard(vd::Pasteboard::general(), "Note"));
         }},
    };
    // The paste at bar 2 puts bar 1's notes before the start only for the
    // payload copied from beat 2.
    view->setSelectedBeats({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        // Clears the previous case's beep, so the count of one belongs to this case.
        settle();
        const auto before = state();
        view->paste();
        sentence->undo.endUserAction();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(sentence->undo.undoCount(), 0u);
        EXPECT_EQ(vd::Beep::count(), 1);
    }
}

// Covers the three commands on notes and select all on a message track. With nothing selected,
// delete beeps.
TEST_F(NoteEditTest, DeleteCutAndSelectAllAreOneStepEach) {
    auto a = note(1, 0, 0, 960);
    auto b = note(1, 1, 0, 960);
    a->setTie(1);
    b->setTie(3);
    selectNotes({a});
    view->setSelectedBeats({0});
    // Half a tie chain: its partner loses the mark.
    expectOneUndoStep("Delete(Note)", [&] { view->deleteSelection(); });
    view->deleteSelection();
    // Compares pointers: the partner is the same container as before, not a new one.
    EXPECT_EQ(notes(), std::vector<std::shared_ptr<KxNoteContainer>>{b});
    EXPECT_EQ(b->tie(), 0);
    EXPECT_TRUE(view->selectedContainers().empty());
    settle();
    view->deleteSelection();
    EXPECT_EQ(vd::Beep::count(), 1);

    selectNotes({b});
    // The helper leaves the note in the track again, but the clipboard keeps what the cut put
    // there.
    expectOneUndoStep("Cut(Note)", [&] { view->cut(); });
    EXPECT_TRUE(vd::Pasteboard::general().hasType("Note"));

    // A message track selects only its messages, and beat 0.
    use(2);
    track->setCreateKindStatus(7);
    addMessage(*track, 7, 64, 1, 0);
    addMessage(*track, 10, 64, 1, 1);
    settle();
    view->selectAll();
    sentence->undo.endUserAction();
    ASSERT_EQ(view->selectedContainers().size(), 1u);
    EXPECT_EQ(view->selectedContainers()[0]->kind(), 7);
    EXPECT_EQ(view->selectedBeats(), std::set<int>{0});
    EXPECT_EQ(sentence->undo.undoCount(), 1u);
    EXPECT_EQ(sentence->undo.undoActionName(), "Select(" + KxStaff::createKindString(7) + ")");
}

// Enabled and Disabled mean the row owns the item, live or greyed. NotMine passes it on to the
// editor. The answer depends on the selection, the clipboard and whether the track shows a score.
TEST_F(NoteEditTest, MenuItemsAreRetitledAfterTheKindAndHandedOnWhenTheyDoNotApply) {
    using A = vd::CommandResponder::Answer;
    A answer{};
    // Nothing selected in an editable piano roll: titled, greyed.
    EXPECT_EQ(title("copy:", &answer), "Copy(Note)");
    EXPECT_EQ(answer, A::Disabled);
    auto n = note(1, 0, 0, 960);
    selectNotes({n});
    view->setSelectedBeats({0});
    EXPECT_EQ(title("cut:", &answer), "Cut(Note)");
    EXPECT_EQ(answer, A::Enabled);
    EXPECT_EQ(title("delete:", &answer), "Delete(Note)");
    EXPECT_EQ(answer, A::Enabled);
    title("paste:", &answer);
    EXPECT_EQ(answer, A::NotMine);  // an empty clipboard: the staff paste
    // Fills the clipboard from this note row, which turns the paste from NotMine into Enabled.
    view->copy();
    EXPECT_EQ(title("paste:", &answer), "Paste(Note)");
    EXPECT_EQ(answer, A::Enabled);
    title("voicingNotes:", &answer);
    EXPECT_EQ(answer, A::Enabled);
    title("selectAll:", &answer);
    EXPECT_EQ(answer, A::Enabled);
    // Notes copied from an expert row are not pasted into a note row.
    putPayload("Note", {loose(1, 0, 0, 960)}, 1, 0, 2);
    title("paste:", &answer);
    EXPECT_EQ(answer, A::NotMine);

    // Score display: the editor's staff commands.
    track->setNoteDisp(true);
    for (const char* action : {"cut:", "copy:", "delete:"}) {
        EXPECT_EQ(title(action, &answer), "-") << action;
        EXPECT_EQ(answer, A::NotMine) << action;
    }
    title("selectAll:", &answer);
    EXPECT_EQ(answer, A::Disabled);
    view->deleteSelection();
    EXPECT_EQ(responder.handed, std::vector<std::string>{"delete:"});
    EXPECT_EQ(notes().size(), 1u);
}

// Copies through the real Qt clipboard, to check that the type is named after the track's kind and
// that the row can paste its own data back.
TEST_F(NoteEditTest, CopyPutsTheKindNamedTypeOnTheSystemClipboard) {
    vd::Pasteboard::setGeneral(std::make_unique<vd::QtPasteboard>());
    for (int kind : {KxContainer::kNote, 7}) {
        use(2);
        track->setCreateKindStatus(kind);
        const std::string name = KxStaff::createKindString(kind);
        SCOPED_TRACE(name);
        auto n = kind == 7 ? addMessage(*track, 7, 64, 1, 0) : note(1, 0, 0, 960);
        selectNotes({n});
        view->setSelectedBeats({0});
        view->copy();
        // Owned by the clipboard, so it is neither kept nor deleted here.
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(mime);
        EXPECT_TRUE(mime->hasFormat(QString::fromStdString(vd::Pasteboard::mimeTypeForType(name))));
        view->setSelectedBeats({1});
        view->paste();
        EXPECT_EQ(notes().size(), 2u);
    }
    // Goes back from the system clipboard, so later code does not read or change it.
    vd::Pasteboard::setGeneral(nullptr);
}

// A pasted pitch without a lane would lie below the drawn lanes, so the paste has to give the
// track another map.
TEST_F(NoteEditTest, ARhythmRowChoosesANewDrumMapForPastedNotesItCannotShow) {
    use(3);
    // A pitch outside the drum map lies below the lanes.
    auto stray = loose(1, 0, 0, 240, 0, "C ", 1);
    putPayload("Note", {stray});
    view->setSelectedBeats({0});
    // A copy by value, so a change to the track's own map shows up in the comparison.
    const auto before = track->drumsetMap();
    view->paste();
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_NE(track->drumsetMap(), before);
}

}  // namespace

namespace {

// The kind picks a note of the voicing, and the octave argument is added to that note's octave.
// Timing, accent and velocity follow the source, hence 127 and not the voicing's 90.
TEST_F(NoteEditTest, AVoicedNoteTakesItsPitchFromTheVoicingAndReplacesWhatLiesUnder) {
    auto source = loose(1, 0, 0, 960, 0, "C ", 5);
    source->setAccent(1);
    const std::vector<std::shared_ptr<KxNote>> voicing{std::make_shared<KxNote>("E ", 4, 90, 0),
                                                       std::make_shared<KxNote>("G ", 4, 90, 0)};
    auto under = note(1, 0, 0, 480, 0, "G ", 5);
    struct Case {
        int kind, oct;
        const char* name;
        int octave;
    };
    // Kind 2 takes the second voice, G4, and one octave up makes it G5. Kind 7 has no voice in a
    // voicing of two, so the source's C5 is kept and goes down to C4.
    for (const Case& c : {Case{2, 1, "G ", 5}, Case{7, -1, "C ", 4}}) {
        view->addVoicingNoteFromSource(*source, voicing, c.kind, c.oct);
        // Relies on the added note being the last one in the track's contents.
        const auto added = notes().back();
        EXPECT_EQ(added->note()->noteName(), c.name);
        EXPECT_EQ(added->note()->oct(), c.octave);
        EXPECT_EQ(added->note()->velocity(), 127);
        EXPECT_EQ(added->accent(), 1);
    }
    const auto all = notes();
    // The first case lands on the G5 at the same place, so that note is replaced. The C4 has
    // another pitch and stays beside the new G5, which leaves two notes.
    EXPECT_EQ(std::count(all.begin(), all.end(), under), 0);
    EXPECT_EQ(all.size(), 2u);
}

}  // namespace
