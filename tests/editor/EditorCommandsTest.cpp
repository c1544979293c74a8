// The sentence editor's commands: chord divide, join and swap, collapsing
// every track, the staff clipboard, the routing of MIDI step input and the
// track MIDI through plays.

#include <array>

#include "EditorTestSupport.h"
#include "app/KxTransport.h"
#include "model/KxPerformance.h"
#include "editor/KxChordTrackView.h"
#include "midi/MidiInputNotifications.h"
#include "model/DocumentArchive.h"
#include "model/KxChordContainer.h"
#include "model/KxCopyTrackObj.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxSong.h"
#include "model/KxWindowInfo.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "theory/KxChord.h"
#include "theory/KxNotesForAnalyze.h"
#include "views/KxNoteTrackView.h"

using namespace editortest;

namespace {

using Containers = std::vector<std::shared_ptr<KxChordContainer>>;
using Span = std::array<int, 4>;

// Gives "-" for a null container as well as for one without a chord, so tests can compare names
// without checking either first.
std::string nameOf(const std::shared_ptr<KxChordContainer>& c) {
    return c && c->chord() ? c->chord()->chordNameInKey() : "-";
}

// The current count is passed as the slot of the next key, so {60, 64, 67} fill slots 0, 1 and 2.
// The repeated flag applies to the whole strike: it is what separates held keys from a strike that
// writes notes.
KxNotesForAnalyze played(const std::vector<int>& keys, bool repeated = false) {
    KxNotesForAnalyze notes;
    for (int key : keys) notes.setNotesInf(std::uint8_t(key), 100, 960, repeated, notes.noOfNotes());
    return notes;
}

// The members below are empty until a test calls start(). After that, tests send commands through
// perform() and read the result back from the model with chords(), spans() and titles().
class EditorCommands : public EditorTest {
protected:
    // The melody track is added before the document opens, so the editor finds it in its first
    // layout. Tracks added after start() need setUpView(true) to get a row.
    void start(int n, int d, int bars) {
        s = sentence("Verse", n, d, bars);
        melody = addTrack(*s, 0, 1, "Melody");
        doc = open({s});
        e = openEditor(doc);
        ASSERT_TRUE(e);
        // Many tests depend on which widget has the focus, and Qt gives a widget the keyboard
        // focus only while its window is active. Hence the wait here.
        e->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
        strip = e->chordStrip();
        undo = doc->undoManager();
    }
    // The cast is unchecked and relies on the chord track holding nothing but chord containers.
    // The list is built anew on each call, so it shows the track as it is after the latest command
    // or undo.
    Containers chords() const {
        Containers out;
        for (const auto& c : s->chordTrack()->contents()) out.push_back(std::static_pointer_cast<KxChordContainer>(c));
        return out;
    }
    // The index is looked up at the time of the call and is not range-checked. After a divide at
    // 0, chord(1) is the new half and no longer the old neighbour.
    std::shared_ptr<KxChordContainer> chord(int i) const { return chords()[std::size_t(i)]; }
    // A span is bar, beat, position, duration. Bars count from 1 and beats from 0, and the
    // position is the ticks left over within the beat: in 4/4, tick 2400 is two beats of 960 plus
    // 480, so {1, 2, 480, ...}.
    std::vector<Span> spans() const {
        std::vector<Span> out;
        for (const auto& c : chords()) out.push_back({c->bar(), c->beat(), c->position(), c->noteDuration()});
        return out;
    }
    // The chord track anew as spans of ticks from bar 1, named by degree, without undo.
    void layout(const std::vector<int>& durations, const std::vector<std::string>& degrees = {}) {
        std::vector<std::shared_ptr<KxContainer>> list;
        int tick = 0;
        // Each chord starts where the one before it ends. With {960, 2880} the second starts at
        // tick 960, which in 4/4 is bar 1, beat 1.
        for (std::size_t i = 0; i < durations.size(); ++i) {
            auto c = std::make_shared<KxChordContainer>();
            int bar, beat, position;
            s->convertDuration(tick, bar, beat, position);
            c->setBar_noUndo(bar, beat, position, durations[i]);
            c->setSentence(s.get());
            // A degree list shorter than the durations leaves the remaining containers without a
            // chord; with no list at all the strip is laid out with empty chords.
            if (i < degrees.size()) c->setChord(std::make_shared<KxChord>(degrees[i], "C "));
            list.push_back(c);
            tick += durations[i];
        }
        s->chordTrack()->setContents(list);
        s->chordTrack()->repairBarInfo();
        // With the undo stack emptied, a later canUndo() or undoActionName() speaks of the command
        // under test and not of the setup. The selection is cleared because it could still hold
        // containers that were just replaced.
        undo->removeAllActions();
        strip->clearSelection();
        flush();
    }
    // Null when the track has no note view, which is the case while the editor shows no row for
    // it.
    KxTrackView* rowOf(const std::shared_ptr<KxTrack>& t) const {
        return t->noteView() ? dynamic_cast<KxTrackView*>(t->noteView()) : nullptr;
    }
    // A command as the menus send it, through the editor's chain.
    bool perform(const std::string& action) {
        // False means the item is not offered. True means the command was sent, not that it
        // changed anything: a command that refuses with a beep returns true as well.
        if (!e->validateMenuItem(action)) return false;
        e->performAction(action);
        flush();
        return true;
    }
    // Titles in the order of the instruments, so comparing two lists checks both which tracks
    // exist and where they sit.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& t : s->instruments()) out.push_back(t->title());
        return out;
    }

    // The sentence and the melody are shared, so they outlive an undo that takes them out of the
    // model. The raw pointers below own nothing and must be set again by start() after a
    // TearDown().
    std::shared_ptr<KxSentence> s;
    std::shared_ptr<KxTrack> melody;
    MyDocument* doc = nullptr;
    KxSentenceEditor* e = nullptr;
    KxChordTrackView* strip = nullptr;
    vd::UndoManager* undo = nullptr;
};

// ---- Divide, join, swap ----

TEST_F(EditorCommands, DivideSplitsIntoWholeHalfBeatsOrBeeps) {
    // The chord is cut at its middle, and the table accepts halves that are multiples of 480
    // ticks: 2880 gives 1440 twice. The refused rows would need halves of 720 (from 1440) and 240
    // (from 480).
    const struct {
        int n, d;
        std::vector<int> durations;
        int index;
        std::vector<Span> expected;  // empty: a beep and no change
    } table[] = {
        {4, 4, {3840}, 0, {{1, 0, 0, 1920}, {1, 2, 0, 1920}}},
        {4, 4, {960, 2880}, 1, {{1, 0, 0, 960}, {1, 1, 0, 1440}, {1, 2, 480, 1440}}},  // the last chord
        {4, 4, {1920, 1920}, 0, {{1, 0, 0, 960}, {1, 1, 0, 960}, {1, 2, 0, 1920}}},
        {4, 4, {1440, 2400}, 0, {}},  // one and a half beats
        {6, 8, {2880}, 0, {{1, 0, 0, 1440}, {1, 3, 0, 1440}}},
        {6, 8, {480, 2400}, 0, {}},  // a single beat
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.n) + "/" + std::to_string(row.d) + " chord " + std::to_string(row.index));
        start(row.n, row.d, 1);
        // All chords get the same degree, which reads as F in C, so the name check below holds for
        // whichever index the row divides.
        layout(row.durations, std::vector<std::string>(row.durations.size(), " 0-IV"));
        const auto before = spans();
        strip->selectContainer(chord(row.index));
        vd::Beep::resetCount();
        // The item is offered for the refused lengths too; the beep comes from the command itself,
        // which is why perform() must succeed in both cases.
        ASSERT_TRUE(perform("chordDivide:"));
        if (row.expected.empty()) {
            EXPECT_EQ(vd::Beep::count(), 1);
            EXPECT_EQ(spans(), before);
            EXPECT_FALSE(undo->canUndo());
        } else {
            EXPECT_EQ(vd::Beep::count(), 0);
            EXPECT_EQ(spans(), row.expected);
            EXPECT_EQ(nameOf(chord(row.index + 1)), "F") << "the new half carries a copy of the chord";
            // Equal names but different objects: if the halves shared one chord, changing it in
            // one would change the other.
            EXPECT_NE(chord(row.index + 1)->chord(), chord(row.index)->chord());
            EXPECT_EQ(undo->undoActionName(), "Divide Chord");
            undo->undo();
            flush();
            EXPECT_EQ(spans(), before) << "one undo step";
        }
        // Runs the fixture's teardown and setup by hand so the next row starts with a fresh
        // document. The last SetUp() is matched by the TearDown() that the test framework calls
        // after the body.
        TearDown();
        SetUp();
    }
}

TEST_F(EditorCommands, JoinKeepsTheEarlierStartAndTheFirstSelectedChord) {
    start(4, 4, 4);
    // Two half-bar chords fill bar 1, followed by three chords of a whole bar each.
    layout({1920, 1920, 3840, 3840, 3840}, {" 0-I", " 0-V", " 0-IV", " 0-VIm", " 0-I"});
    // Selected right to left: the position of the left one, the chord of the right one.
    strip->selectContainer(chord(1));
    strip->selectContainer(chord(0));
    ASSERT_TRUE(perform("chordJoin:"));
    // 1920 + 1920 gives 3840 ticks, exactly one 4/4 bar, which is still allowed.
    EXPECT_EQ(spans().front(), (Span{1, 0, 0, 3840}));
    EXPECT_EQ(chords().size(), 4u);
    EXPECT_EQ(nameOf(chord(0)), "G");
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(0)}) << "the removed chord leaves the selection";
    EXPECT_EQ(undo->undoActionName(), "Join Chord");
    undo->undo();
    flush();
    EXPECT_EQ(chords().size(), 5u);
    EXPECT_EQ(nameOf(chord(0)), "C");
    EXPECT_EQ(spans()[1], (Span{1, 2, 0, 1920}));

    // Two whole bars make more than a bar: beep, nothing changes.
    strip->clearSelection();
    // The undo restored all five chords, so indices 2 and 3 are the chords of bars 2 and 3. Joined
    // they would last 7680 ticks against the 3840 of a bar.
    strip->selectContainer(chord(2));
    strip->selectContainer(chord(3));
    vd::Beep::resetCount();
    const auto before = spans();
    ASSERT_TRUE(perform("chordJoin:"));
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(spans(), before);
    // Chords that are no neighbours are not offered.
    strip->clearSelection();
    // The chord at index 3 lies between these two, so validation already turns the command down
    // and no beep is involved.
    strip->selectContainer(chord(2));
    strip->selectContainer(chord(4));
    EXPECT_FALSE(e->validateMenuItem("chordJoin:"));
}

TEST_F(EditorCommands, SwapExchangesTheChordsOfTheFirstTwoSelectedInOneStep) {
    start(4, 4, 4);
    layout({3840, 3840, 3840, 3840}, {" 0-I", " 0-IV", " 0-V", " 0-I"});
    strip->selectContainer(chord(3));
    strip->selectContainer(chord(1));
    // Divide works on a single chord and is not offered while two are selected.
    EXPECT_FALSE(e->validateMenuItem("chordDivide:"));
    ASSERT_TRUE(perform("swapChord:"));
    EXPECT_EQ(nameOf(chord(1)), "C");
    EXPECT_EQ(nameOf(chord(3)), "F");
    EXPECT_EQ(undo->undoActionName(), "Swap Chord");
    undo->undo();
    flush();
    EXPECT_EQ(nameOf(chord(1)), "F");
    EXPECT_EQ(nameOf(chord(3)), "C");
}

// ---- Collapsing every track ----

TEST_F(EditorCommands, MuteAllCollapsesEveryTrackInOneUndoStep) {
    start(4, 4, 4);
    addTrack(*s, 2, 1, "Pattern");
    // The pattern track was added while the editor was already open, so the rows are laid out
    // again before all of them are collapsed.
    e->setUpView(true);
    flush();
    // The number after the colon picks the direction: 0 collapses the tracks and 1 expands them.
    // Collapsing is checked both in the layout, as a row height of 18, and in the model.
    ASSERT_TRUE(perform("allStuffMute:0"));
    for (const auto& [top, height] : stack(*e)) EXPECT_EQ(height, 18);
    for (const auto& t : s->instruments()) EXPECT_FALSE(t->isExpand());
    EXPECT_EQ(undo->undoActionName(), "Mute all");
    undo->undo();
    flush();
    for (const auto& t : s->instruments()) EXPECT_TRUE(t->isExpand()) << t->title();
    ASSERT_TRUE(perform("allStuffMute:1"));
    EXPECT_EQ(undo->undoActionName(), "Expand all");
}

// A drop of dragged rows in the sentence table leaves no row selected, and
// the editor keeps showing its sentence without laying out again. An undo
// then takes an added track out, and a later edit frees it: the track's
// header must reach it neither from a click on its buttons nor when the
// editor lays out again (the sanitizer build saw the layout read it).
TEST_F(EditorCommands, AHeaderLetsGoOfATrackAnUndoTookOutAndAnEditFreed) {
    start(4, 4, 4);
    auto added = std::make_shared<KxTrack>();
    added->setSentence(s.get());
    added->setViewType(2);
    added->initTrack();
    {
        // The command object lives only for this block, so the edit is closed before the events
        // are processed and the undo below can take it back.
        KxSong::Command command(s->song());
        s->addInstrument(added, s->instruments().back());
    }
    flush();
    KxClefTrackView* header = nullptr;
    for (KxClefTrackView* h : e->headers())
        if (h->instrument() == added.get()) header = h;
    ASSERT_TRUE(header);

    // Without a selected row the undo brings no new layout, so the header found above stays in
    // place and still refers to the track that was taken out.
    docWindow(doc)->sentenceTable()->deselectAllQuietly();
    undo->undo();
    flush();
    // Watches the track without keeping it alive. Once the test's own reference is dropped, the
    // redo stack is what still holds it.
    const std::weak_ptr<KxTrack> gone = added;
    added.reset();
    {
        KxSong::Command command(s->song());
        s->setTempo(s->tempo() + 1);  // clears the redo stack that held the track
    }
    flush();
    // The rest of the test means something only if the track is really gone, so a track still
    // alive here ends it.
    ASSERT_TRUE(gone.expired());

    // Stands for a click on the header's button; the header must notice that its track no longer
    // exists instead of using it.
    header->expand(false);
    EXPECT_EQ(header->instrument(), nullptr) << "the header let go of the freed track";
    select(doc, 0);
    // The second way to the freed track: a new layout goes over the existing headers and must end
    // with one for each instrument.
    e->setUpView(true);
    flush();
    EXPECT_EQ(e->headers().size(), s->instruments().size());
}

// ---- The staff clipboard ----

TEST_F(EditorCommands, StaffCopyAndPasteAdaptTheBarsAndLandAfterTheFocusedTrack) {
    start(4, 4, 8);
    addNote(*melody, "C ", 5, 1, 0, 0, 960);
    // This note lies in bar 6 of 8, so it tells the two targets apart: a sentence of 4 bars has no
    // place for it, one of 12 has.
    addNote(*melody, "E ", 5, 6, 2, 0, 960);
    auto bass = addTrack(*s, 0, 2, "Bass");
    e->setUpView(true);
    flush();
    rowOf(melody)->setFocus();
    flush();
    EXPECT_TRUE(perform("copy:"));
    EXPECT_TRUE(vd::Pasteboard::general().hasType("instrumentCopyIdentifier"));

    const struct {
        int bars;
        std::size_t notes;
    } targets[] = {{4, 1}, {12, 2}};
    for (const auto& target : targets) {
        auto other = sentence("Target", 4, 4, target.bars);
        auto first = addTrack(*other, 0, 1, "First");
        addTrack(*other, 0, 1, "Last");
        other->setDocument(doc);
        {
            KxSong::Command command(doc->song());
            doc->addSentence(other, nullptr);
        }
        select(doc, int(doc->sentences().size()) - 1);
        ASSERT_EQ(e->shownSentence(), other.get());
        undo->removeAllActions();
        // The target holds the chord notes track, First and Last. With First focused the paste
        // must land at index 2, before Last, and not at the end.
        rowOf(first)->setFocus();
        flush();
        ASSERT_TRUE(perform("paste:"));
        ASSERT_EQ(other->instruments().size(), 4u);
        const auto& pasted = other->instruments()[2];
        EXPECT_EQ(pasted->title(), "Melody") << "right after the focused track";
        EXPECT_EQ(pasted->sentence(), other.get());
        EXPECT_EQ(pasted->contents().size(), target.notes) << target.bars << " bars";
        // The copied staff had 8 bars; its bar information is cut or extended to the 4 or 12 bars
        // of the sentence it is pasted into.
        EXPECT_EQ(pasted->barInfoArray().size(), std::size_t(target.bars));
        EXPECT_TRUE(pasted->noteView()) << "the editor shows a row for it";
        EXPECT_EQ(undo->undoActionName(), "Paste Staff");
        undo->undo();
        flush();
        EXPECT_EQ(other->instruments().size(), 3u);
    }
}

TEST_F(EditorCommands, StaffPasteRefusesPlacesTheTimeSignatureLacksAndBadData) {
    start(3, 4, 4);
    auto source = sentence("Four", 4, 4, 4);
    auto copied = addTrack(*source, 0, 1, "Copied");
    auto onBeat = addNote(*copied, "C ", 5, 1, 2, 0, 960);
    // The record is filled in by hand and not by a copy command, so its 4/4 can be set against the
    // 3/4 of the open sentence.
    KxCopyTrackObj record;
    record.setNumeratorOfTimeSig(4);
    record.setDenominatorOfTimeSig(4);
    record.setNoOfBars(4);
    record.setCopyTrack(copied);
    // Writes the record as it is now. It has to be called again after the note moves, because the
    // pasteboard holds the earlier archive.
    auto put = [&] { ASSERT_TRUE(record.writeToPasteboard(vd::Pasteboard::general(), "instrumentCopyIdentifier")); };
    rowOf(melody)->setFocus();
    flush();
    const auto before = titles();

    // Beat 3 of 4/4 fits 3/4.
    put();
    vd::Beep::resetCount();
    ASSERT_TRUE(perform("paste:"));
    EXPECT_EQ(vd::Beep::count(), 0);
    EXPECT_EQ(s->instruments().size(), before.size() + 1);
    undo->undo();
    flush();

    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
    };
    std::vector<Case> cases;
    // Beat 4 does not exist in 3/4.
    onBeat->setBar_noUndo(1, 3, 0, 960);
    put();
    // The bytes are copied out because the cases that follow write to the same pasteboard type.
    cases.push_back({"beat 4 in 3/4", *vd::Pasteboard::general().dataForType("instrumentCopyIdentifier")});
    cases.push_back({"garbage", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}});
    {
        // A well-formed record of the wrong kind, stored under the staff identifier: the type name
        // alone must not make the paste accept it.
        KxNoteCopyObj notes;
        notes.setNumeratorOfTimeSig(4);
        notes.setDenominatorOfTimeSig(4);
        notes.setSelectedBar(1);
        ASSERT_TRUE(notes.writeToPasteboard(vd::Pasteboard::general(), "instrumentCopyIdentifier"));
        cases.push_back({"a note clipboard", *vd::Pasteboard::general().dataForType("instrumentCopyIdentifier")});
    }
    {
        // A class a copied staff never holds, though the program knows it.
        KxWindowInfo info;
        ASSERT_TRUE(writeRecordToPasteboard(info, vd::Pasteboard::general(), "instrumentCopyIdentifier", nullptr));
        cases.push_back({"window information", *vd::Pasteboard::general().dataForType("instrumentCopyIdentifier")});
    }
    for (const auto& c : cases) {
        vd::Pasteboard::general().setData("instrumentCopyIdentifier", c.data);
        vd::Beep::resetCount();
        // Sent without validation, unlike perform(), so the command itself has to refuse the data
        // whatever the menu would say.
        e->performAction("paste:");
        flush();
        EXPECT_EQ(vd::Beep::count(), 1) << c.what;
        EXPECT_EQ(titles(), before) << c.what;
    }
    EXPECT_FALSE(undo->canUndo()) << "a refused paste leaves no undo step";
}

TEST_F(EditorCommands, StaffDeleteAndCutKeepTheChordNotesTrack) {
    start(4, 4, 4);
    auto bass = addTrack(*s, 0, 2, "Bass");
    e->setUpView(true);
    flush();
    const auto before = titles();
    KxTrack* chordNotes = s->chordNotesTrack();
    ASSERT_TRUE(chordNotes);
    static_cast<KxTrackView*>(dynamic_cast<KxTrackView*>(chordNotes->noteView()))->setFocus();
    flush();
    vd::Beep::resetCount();
    // The cut is offered on the chord notes row. Its copying half takes place, and its deleting
    // half is refused with the beep.
    ASSERT_TRUE(perform("cut:"));
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(titles(), before);
    EXPECT_TRUE(vd::Pasteboard::general().hasType("instrumentCopyIdentifier")) << "a cut still copies";

    rowOf(melody)->setFocus();
    flush();
    ASSERT_TRUE(perform("delete:"));
    // before[0] is the chord notes track, so just the melody is gone.
    EXPECT_EQ(titles(), (std::vector<std::string>{before[0], "Bass"}));
    EXPECT_EQ(undo->undoActionName(), "Delete Staff");
    EXPECT_EQ(e->rows().size(), 2u);
    undo->undo();
    flush();
    EXPECT_EQ(titles(), before) << "back in its place";

    rowOf(bass)->setFocus();
    flush();
    ASSERT_TRUE(perform("cut:"));
    EXPECT_EQ(undo->undoActionName(), "Cut Staff");
    // Bass stood directly after the melody, so pasting with the melody focused restores the
    // original order.
    rowOf(melody)->setFocus();
    flush();
    ASSERT_TRUE(perform("paste:"));
    EXPECT_EQ(titles(), before) << "pasted after the focused track";
}

// ---- Commands passed to the focused row ----

TEST_F(EditorCommands, NoteCommandsReachOnlyTheFocusedRow) {
    start(4, 4, 4);
    // Switching to the piano roll and unlocking the track stay off the undo stack, so the single
    // undo at the end concerns the accent alone.
    undo->disableUndoRegistration();
    melody->setNoteDisp(false);
    melody->setWriteEnabled(true);
    auto note = addNote(*melody, "C ", 5, 1, 0, 0, 960);
    undo->enableUndoRegistration();
    KxTrackView* row = rowOf(melody);
    row->setSelectedContainers({note});
    // Puts the focus inside the window but on no row. The row keeps its selected note, which shows
    // that a selection alone does not attract the command.
    e->window()->centralWidget()->setFocus();
    flush();
    e->forwardToFocusedRow("noteAccentChange:", 1);
    EXPECT_EQ(note->accent(), 0) << "no focused row: nothing";
    row->setFocus();
    flush();
    row->setSelectedContainers({note});
    // As the notes inspector sends it (staccato).
    e->forwardToFocusedRow("noteAccentChange:", 1);
    EXPECT_EQ(note->accent(), 1);
    // forwardToFocusedRow() is called directly here, so the test ends the user action itself
    // before undoing it.
    undo->endUserAction();
    undo->undo();
    EXPECT_EQ(note->accent(), 0) << "one undo step";
}

// ---- The player ----

struct FakeTransport final : KxTransport {
    // Stands in for the player: it plays nothing, and records the calls and flags the test asks
    // about.
    bool playing = false, visible = false, startStopState = false;
    int startStops = 0;
    std::vector<std::pair<std::vector<KxSentence*>, bool>> lists;  // sentences, rewind
    bool isPlaying() const override { return playing; }
    void changeStartStopState() override { startStopState = !startStopState; }
    void startStop() override { ++startStops; }
    void moveLeft() override {}
    void moveRight() override {}
    void setPlayPerformances(std::shared_ptr<KxPlayerDocumentProtocol>,
                             const std::vector<std::shared_ptr<KxPerformance>>& performances, KxPlayerEditorProtocol*,
                             bool rewind) override {
        std::vector<KxSentence*> sentences;
        // Performances are reduced to their sentences so that a list can be compared directly with
        // the shown sentence.
        for (const auto& p : performances) sentences.push_back(p->sentence().get());
        lists.push_back({sentences, rewind});
        // Being handed a new list counts as stopping. After Play Sentence the test is therefore in
        // the stopped state without setting it.
        playing = false;
    }
    KxPlayerDocumentProtocol* curDocument() const override { return nullptr; }
    bool isWindowVisible() const override { return visible; }
    void showWindow() override { visible = true; }
    void closeWindow() override { visible = false; }
};

TEST_F(EditorCommands, ThePlayerTakesTheShownSentenceAndTheSpaceBarToggles) {
    FakeTransport transport;
    // Installed before the editor opens, and taken out again at the end because the transport is a
    // local object and the installed pointer would outlast it.
    KxTransport::install(&transport);
    start(4, 4, 4);
    using Lists = std::vector<std::pair<std::vector<KxSentence*>, bool>>;
    // Playing: Show Player only shows the window; Play Sentence stops and rewinds.
    transport.playing = true;
    ASSERT_TRUE(perform("showPlayer:"));
    EXPECT_TRUE(transport.visible);
    EXPECT_TRUE(transport.lists.empty());
    ASSERT_TRUE(perform("showPlayer:"));
    EXPECT_FALSE(transport.visible);
    ASSERT_TRUE(perform("sentencePlay:"));
    EXPECT_EQ(transport.lists, (Lists{{{s.get()}, true}}));
    EXPECT_TRUE(transport.visible);
    // Show Player toggles the window, so it is hidden by hand first; otherwise the next command
    // would close it.
    transport.visible = false;
    ASSERT_TRUE(perform("showPlayer:"));
    EXPECT_EQ(transport.lists.back(), (std::pair<std::vector<KxSentence*>, bool>{{s.get()}, false}))
        << "stopped: the sentence, keeping the player's place";

    // A space that no view takes toggles the transport.
    e->window()->centralWidget()->setFocus();
    QTest::keyClick(e->window()->centralWidget(), Qt::Key_Space);
    EXPECT_EQ(transport.startStops, 1);
    EXPECT_TRUE(transport.startStopState);
    KxTransport::install(nullptr);
}

// ---- MIDI step input ----

// A note row that records what step input asks of it.
struct StepRow : KxNoteTrackView {
    std::vector<int> entryKeys;
    std::vector<int> createdCounts;
    void createNotesFromMIDIInput(const KxNotesForAnalyze& notes) override { createdCounts.push_back(notes.noOfNotes()); }
    void moveEntryNoteByMIDIInput(std::uint8_t key) override { entryKeys.push_back(key); }
};

TEST_F(EditorCommands, StepInputGoesToThePaletteTheRowOrItsEntryNote) {
    { KxSentenceEditor poolsMade; }  // the pools are set up with the first editor
    auto* spy = new StepRow;
    // Must come before start(): the editor takes its note rows from the pool while it lays out,
    // and the melody's row is the next one taken. The check after the layout confirms that it is
    // the spy.
    KxSentenceEditor::resarveNoteTrackView(spy);  // the next note row taken
    start(4, 4, 4);
    layout({3840, 3840, 3840, 3840});
    ASSERT_EQ(rowOf(melody), spy);
    auto post = [](const KxNotesForAnalyze& notes) {
        // Posts a pointer to the caller's notes, which are temporaries, so the events are
        // processed here while the notes still exist.
        vd::NotificationCenter::defaultCenter().post(kCommingNotesForAnalyzeNotification, &notes);
        flush();
    };
    undo->disableUndoRegistration();
    melody->setNoteDisp(false);
    melody->setWriteEnabled(true);
    undo->enableUndoRegistration();
    spy->setFocus();
    flush();
    EXPECT_EQ(e->activeTrack(), melody);

    // Held keys move the entry note to the highest key, 60 and then 67. The repeated strike goes
    // to note creation instead and adds no third entry key.
    post(played({60}));
    post(played({60, 64, 67}));
    post(played({60, 64, 67}, true));
    EXPECT_EQ(spy->entryKeys, (std::vector<int>{60, 67})) << "the highest key held";
    EXPECT_EQ(spy->createdCounts, (std::vector<int>{3})) << "a repeated strike adds every key";
    ASSERT_TRUE(e->notesForAnalyze());
    EXPECT_EQ(e->notesForAnalyze()->noOfNotes(), 3);

    // Notation display, a collapsed or a locked track take nothing.
    const std::function<void(bool)> states[] = {[&](bool on) { melody->setNoteDisp(on); },
                                                [&](bool on) { melody->setExpand(!on); },
                                                [&](bool on) { melody->setWriteEnabled(!on); }};
    for (const auto& set : states) {
        undo->disableUndoRegistration();
        set(true);
        undo->enableUndoRegistration();
        spy->setFocus();
        flush();
        post(played({62}));
        post(played({62}, true));
        undo->disableUndoRegistration();
        set(false);
        undo->enableUndoRegistration();
    }
    // The counts are the same as before the loop, so none of the six strikes reached the row, held
    // or repeated.
    EXPECT_EQ(spy->entryKeys.size(), 2u);
    EXPECT_EQ(spy->createdCounts.size(), 1u);

    // The remote's Return with a note row focused does nothing.
    KxChordPalette& palette = KxChordPalette::sharedChordPalette();
    palette.show();
    // Selects an empty chord that the final Return must fill. It stays selected while the focus
    // moves between the row and the strip.
    strip->selectContainer(chord(1));
    flush();
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    spy->setFocus();
    flush();
    vd::NotificationCenter::defaultCenter().post(kDecideMIDIInputNotification);
    flush();
    EXPECT_FALSE(chord(1)->chord());
    post(played({55, 59, 62, 65}));
    EXPECT_FALSE(palette.curChord()) << "a note row's notes are not for the palette";

    // The chord strip: hidden palette, nothing; shown, analysed; Return sets it.
    strip->setFocus();
    flush();
    EXPECT_EQ(e->activeTrack().get(), s->chordNotesTrack()) << "MIDI through plays the chord notes";
    palette.hide();
    post(played({55, 59, 62, 65}));
    EXPECT_FALSE(palette.curChord());
    palette.show();
    flush();
    // Showing the palette can take activation away from the editor's window, and the strip needs
    // an active window to get the focus.
    e->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
    strip->setFocus();
    flush();
    // The keys 55, 59, 62 and 65 are G, B, D and F, which the analysis must name G7.
    post(played({55, 59, 62, 65}));
    ASSERT_TRUE(palette.curChord());
    EXPECT_EQ(palette.curChord()->chordNameInKey(), "G7");
    vd::NotificationCenter::defaultCenter().post(kDecideMIDIInputNotification);
    flush();
    EXPECT_EQ(nameOf(chord(1)), "G7");
    EXPECT_EQ(undo->undoActionName(), "Set Chord");
    // The palette is shared by the whole program, so it is hidden again before other tests run.
    palette.hide();

    // Nothing of the window focused: no track for MIDI through.
    e->window()->centralWidget()->setFocus();
    flush();
    EXPECT_FALSE(e->activeTrack());
}

TEST_F(EditorCommands, ARepeatedStrikeWritesNotesIntoTheFocusedRowsTrack) {
    start(4, 4, 4);
    undo->disableUndoRegistration();
    melody->setNoteDisp(false);
    melody->setWriteEnabled(true);
    undo->enableUndoRegistration();
    // Here the row is the editor's own and not the recording one, so the strike is followed all
    // the way into the track's contents.
    rowOf(melody)->setFocus();
    flush();
    auto post = [](const KxNotesForAnalyze& notes) {
        vd::NotificationCenter::defaultCenter().post(kCommingNotesForAnalyzeNotification, &notes);
        flush();
    };
    post(played({60, 64, 67}));
    EXPECT_TRUE(melody->contents().empty()) << "held keys only move the entry note";
    post(played({60, 64, 67}, true));
    // One strike of three keys gives three notes; the held strike before it added none.
    EXPECT_EQ(melody->contents().size(), 3u);
}

}  // namespace
