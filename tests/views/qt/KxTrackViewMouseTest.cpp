// Selection and mouse tracking of a staff row, driven by synthetic mouse
// events on an offscreen row. Points are given in the row's y-up
// coordinates and turned into widget positions here.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ViewsTestSupport.h"
#include "views/KxTrackDrawing.h"
#include "views/KxTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// Qt mouse events sent straight to a staff row that is not on screen drive its selecting,
// dragging, sounding and cursor code. The tests then read the result from the row, the containers,
// the undo stack and the recorded calls. show() builds the sentence, track and row and joins them
// to the editor; note() adds a placed note and empties the history, so that later undo counts
// start from zero. drag(), click() and doubleClick() send whole gestures and end the user action,
// because undo steps are counted per user action. The editor and row are recording subclasses
// whose hooks write down what they were asked for.
constexpr int kSwitch = 101;
constexpr int kPitchBend = 303;

// An editor that records the player's start bar a click asks for.
class RecordingEditor : public FakeSentenceEditor {
public:
    // Kept in order of arrival, so a test can check a run of clicks with one comparison.
    void playBarDidChange(int bar) override { playBars.push_back(bar); }
    std::vector<int> playBars;
};

// A row that records the hooks the note rows and the mark commands fill.
class RecordingRow : public KxTrackView {
public:
    // The hook really clears the tie as well as recording the call: the drag test expects 0 after
    // the move and 1 again after a single undo.
    void resetTie(KxNoteContainer* c) override {
        calls.push_back("resetTie");
        c->setTie(0);
    }
    void resetSlur(KxNoteContainer* c) override {
        calls.push_back("resetSlur");
        c->setSlur(0);
    }
    // The triplet test reads the cleared value from the note itself, so recording the call alone
    // would not be enough.
    void resetTriplet(KxNoteContainer* c) override {
        calls.push_back("resetTriplet");
        c->setTriplet(0);
    }
    using KxTrackView::changeDurationContainerWithEvent;
    // Starts empty after each show(), which builds a new row; tests compare the whole list, so an
    // extra call fails them too.
    Calls calls;

protected:
    // Records the request and the Shift state but adds no note, so a double click leaves the
    // track's contents as they were.
    void createNoteWithShiftKey(bool shift) override { calls.push_back(shift ? "create shift" : "create"); }
    // Returns null because no message is made here; the row has to cope with that result.
    std::shared_ptr<KxNoteContainer> createMIDImessage(vd::Point, bool) override {
        calls.push_back("createMessage");
        return nullptr;
    }
    void changeDurationContainerWithEvent(TrackingPhase phase, vd::Point, bool) override {
        // Recorded for the press alone, so a press and release on the handle leave one entry
        // however many phases the row passes on.
        if (phase == TrackingPhase::Press) calls.push_back("duration");
    }
};

// Places a container in its row (its half and bounds), as the editor does.
void laidOut(KxNoteContainer& c) {
    // Both setters get the container's own values back; storing them again is what places it.
    // Without this, bounds() would not give in() a usable point to press.
    c.setNote_noUndo(c.note());
    c.setBar_noUndo(c.bar(), c.beat(), c.position(), c.noteDuration());
}

// Bars count from 1, beats within a bar and selected beats from 0. A beat is 56 points wide and
// 960 ticks long, so bar 2 begins at x = 4 * 56 = 224 and at tick 4 * 960 = 3840. A test may call
// show() again to start over with another kind of row.
class MouseTest : public ::testing::Test {
protected:
    // A writable 4/4 piano-roll row of 4 bars in a sentence with a document.
    void show(int viewType = 0, int staffType = KxTrackGeometry::kTrebleStaff, int createKind = 0) {
        // The sentence owns the undo manager, so a second show() also starts a new history.
        sentence = std::make_unique<FakeSentence>(true, 4, 4, 4);
        track = sentence->addTrack(viewType);
        track->setStaffType(staffType, false);
        // Notation display must be off for editing: with it on, a press only sounds the note, as
        // the locked-row test checks.
        track->setNoteDisp(false);
        track->setWriteEnabled(true);
        track->setCreateKindStatus(createKind);
        editor.shown = sentence.get();
        row = std::make_unique<RecordingRow>();
        row->setSentenceEdtior(&editor);
        row->setInstrument(track.get());
        // The link goes both ways: the row knows its track, and the track knows the row showing
        // it, which is how an undone selection finds a row to act on.
        track->setNoteView(row.get());
        // The row must span all 4 bars, since a drag to a point outside its bounds moves nothing.
        row->resize(KxTrackGeometry::sentenceWidth(1, 4, 4, 4), int(row->height()));
        row->initEntryContainer();
        undo().removeAllActions();
    }

    void TearDown() override {
        // The row is destroyed before the track, so the track drops its pointer first. The check
        // covers a test that never called show().
        if (track) track->setNoteView(nullptr);
    }

    // The reference holds only until the next show(), which replaces the sentence and its manager.
    vd::UndoManager& undo() { return sentence->undo; }

    // Empties the whole undo history, not just its own step, so notes have to be added before the
    // actions a test counts. Marks set on the note afterwards need another removeAllActions().
    std::shared_ptr<KxNoteContainer> note(int bar, int beat, int duration = 960, const std::string& name = "C ",
                                          int oct = 4) {
        auto c = addNote(*track, bar, beat, 0, duration, 0, name, oct);
        laidOut(*c);
        undo().removeAllActions();
        return c;
    }

    // Qt counts y downwards from the top, the row upwards from the bottom: in a widget 200 high, y
    // = 130 becomes 70.
    QPointF widgetPoint(vd::Point p) const { return {p.x, row->QWidget::height() - p.y}; }

    // button is the one that caused the event, buttons are those held down after it. sendEvent
    // delivers at once, so the row has handled the event on return and the event can live on the
    // stack.
    void send(QEvent::Type type, vd::Point p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods) {
        const QPointF at = widgetPoint(p);
        QMouseEvent event(type, at, row->mapToGlobal(at), button, buttons, mods);
        QApplication::sendEvent(row.get(), &event);
    }

    // Press at the first point, drag through the rest, release at the last;
    // then the event loop's end of the user action.
    void drag(std::vector<vd::Point> points, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, points.front(), button, button, mods);
        // A move has no causing button but keeps the pressed one among those held, which is how Qt
        // reports a drag. With a single point the loop does not run, leaving a plain click. The
        // list must hold at least one point.
        for (std::size_t i = 1; i < points.size(); ++i) send(QEvent::MouseMove, points[i], Qt::NoButton, button, mods);
        send(QEvent::MouseButtonRelease, points.back(), button, Qt::NoButton, mods);
        undo().endUserAction();
    }
    void click(vd::Point p, Qt::KeyboardModifiers mods = Qt::NoModifier) { drag({p}, mods); }
    // Follows Qt's order for a double click: press, release, double-click event, release, with no
    // second press event. The points in then are dragged through while the second press is held,
    // and the release comes at the last of them.
    void doubleClick(vd::Point p, std::vector<vd::Point> then = {}) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // The first click ends as a user action of its own, so any step it leaves is separate from
        // what the double click does.
        undo().endUserAction();
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        for (const auto& q : then) send(QEvent::MouseMove, q, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, then.empty() ? p : then.back(), Qt::LeftButton, Qt::NoButton,
             Qt::NoModifier);
        undo().endUserAction();
    }

    // A point inside a container, a little in from its start.
    static vd::Point in(const std::shared_ptr<KxNoteContainer>& c) {
        // Two points in from the start, so a drag by 56 ends two points into the next beat. The
        // result goes stale once the container moves; tests that drag again ask for it anew.
        const vd::Rect b = c->bounds();
        return {b.x + 2, b.y + b.height / 2};
    }

    // Plain pointers in the order of selection, so comparisons go by identity and two notes of
    // equal pitch stay distinct.
    std::vector<KxContainer*> selection() const {
        std::vector<KxContainer*> out;
        for (const auto& c : row->selectedContainers()) out.push_back(c.get());
        return out;
    }

    // Ticks from the start of the sentence: bar 2, beat 1, position 0 gives 4 * 960 + 960 = 4800.
    int tickOf(const KxNoteContainer& c) const { return sentence->convertFrombar(c.bar(), c.beat(), c.position()); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // row goes while the track, sentence and editor it points at still exist.
    RecordingEditor editor;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<RecordingRow> row;
    // Its entries are strings: "/-1" marks a note that starts to sound, "/0" one that is silenced.
    // It is not renewed by show(), so looping tests empty it themselves.
    FakeAudition audition;
};

TEST_F(MouseTest, SelectionIsOneUndoStepThatLeavesTheDocumentUnchanged) {
    show();
    auto a = note(1, 0);
    auto b = note(2, 0);
    click(in(a));
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{a.get()}));
    EXPECT_EQ(undo().undoCount(), 1u);
    // undoCount() includes selection steps while documentUndoCount() leaves them out, so clicking
    // around does not make the document count as changed.
    EXPECT_EQ(undo().documentUndoCount(), 0u);
    EXPECT_EQ(undo().undoActionName(), "Selection Change");

    // A plain click elsewhere moves the selection in one step too.
    click(in(b));
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{b.get()}));
    EXPECT_EQ(undo().undoCount(), 2u);
    EXPECT_EQ(undo().documentUndoCount(), 0u);

    // The two steps are walked back from b to a to the empty selection before the first click,
    // then forward again.
    undo().undo();
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{a.get()}));
    undo().undo();
    EXPECT_TRUE(selection().empty());
    undo().redo();
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{a.get()}));
    undo().redo();
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{b.get()}));
    EXPECT_EQ(undo().documentUndoCount(), 0u);
}

TEST_F(MouseTest, SelectionUndoFindsTheTracksCurrentRowNotAGoneOne) {
    show();
    auto a = note(1, 0);
    click(in(a));
    // The row goes away (back to a pool); another shows the track.
    track->setNoteView(nullptr);
    // The first row is freed while its selection step is still on the undo stack.
    row.reset();
    auto other = std::make_unique<RecordingRow>();
    other->setSentenceEdtior(&editor);
    other->setInstrument(track.get());
    track->setNoteView(other.get());
    other->selectContainerAction(a);
    undo().endUserAction();
    undo().undo();  // the second row's selection
    undo().undo();  // the first row's: reaches the second row, not the freed one
    EXPECT_TRUE(other->selectedContainers().empty());
    // Redoing the step made by the freed row selects the note in the second row, found through the
    // track.
    undo().redo();
    EXPECT_EQ(other->selectedContainers().size(), 1u);
    // The second row is a local that dies before TearDown() runs, so the track has to let go of it
    // here.
    track->setNoteView(nullptr);
}

TEST_F(MouseTest, ShiftClickAddsAndRemovesAndAPlainClickSelectsOneAlone) {
    show();
    auto a = note(1, 0);
    auto b = note(2, 0);
    auto c = note(3, 0);
    click(in(b));
    click(in(a), Qt::ShiftModifier);
    click(in(c), Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{b.get(), a.get(), c.get()}));  // in the order chosen
    click(in(a), Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{b.get(), c.get()}));
    // The rest of a Shift-click that deselects moves nothing.
    const int before = tickOf(*a);
    // b is selected, so the Shift-press takes it out and leaves c. The two-beat drag that follows
    // (112 points) has nothing to lead it.
    drag({in(b), {in(b).x + 112, in(b).y}}, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{c.get()}));
    EXPECT_EQ(tickOf(*a), before);
    click(in(a), Qt::ShiftModifier);
    // At this point c and a are selected and b is not, so the plain click replaces both.
    click(in(b));
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{b.get()}));
}

TEST_F(MouseTest, RubberBandSelectsTheContainersItMeetsAndMovesTheEntryNote) {
    show();
    auto a = note(1, 0, 480);
    auto b = note(2, 0, 480);
    auto high = note(2, 2, 480, "C ", 6);
    auto far = note(4, 0, 480);
    // From empty space left of a, below and right across b, short of far.
    const vd::Point from{a->bounds().x - 10, a->bounds().maxY() + 6};
    const vd::Point to{b->bounds().maxX() + 60, a->bounds().y - 6};
    ASSERT_LT(to.y, high->bounds().y);
    drag({from, {from.x + 30, from.y - 10}, to});
    // Compared as a set because the order in which a band picks up containers does not matter
    // here.
    std::set<KxContainer*> chosen;
    for (auto* c : selection()) chosen.insert(c);
    EXPECT_EQ(chosen, (std::set<KxContainer*>{a.get(), b.get()}));
    EXPECT_TRUE(row->rubberbandRect().isEmpty());
    EXPECT_EQ(undo().undoCount(), 1u);  // one step for the press, the band and the release
    EXPECT_EQ(undo().documentUndoCount(), 0u);
    // The entry note went to the release point.
    int bar = 0, beat = 0, position = 0;
    // The row's own conversion of the release point gives the expected place, so the check does
    // not repeat its rounding.
    row->convertPoint(to, bar, beat, position);
    EXPECT_EQ(row->entryNoteContainer()->bar(), bar);
    EXPECT_EQ(row->entryNoteContainer()->beat(), beat);
    // A band on an empty row selects nothing and does no harm.
    undo().undo();
    track->removeContents(a);
    track->removeContents(b);
    track->removeContents(high);
    track->removeContents(far);
    // The undo has already emptied the selection, so whatever is selected after this band would
    // come from the band itself.
    drag({{10, 10}, {300, 120}});
    EXPECT_TRUE(selection().empty());
}

TEST_F(MouseTest, ShiftDragInEmptySpaceSelectsBeatsAndWhatSoundsInThem) {
    show();
    auto a = note(2, 0, 240);
    auto b = note(3, 1, 240, "C ", 6);
    auto outside = note(4, 0, 240);
    // From beat 0 of bar 2 to beat 1 of bar 3, at a height with no note.
    drag({{4 * 56 + 10, 130}, {4 * 56 + 100, 128}, {9 * 56 + 20, 125}}, Qt::ShiftModifier);
    // Beats are numbered through the sentence: bar 2 beat 0 is 4, bar 3 beat 1 is 2 * 4 + 1 = 9.
    // The band goes by time alone, which is why b is chosen although it lies two octaves above a.
    EXPECT_EQ(row->selectedBeats(), (std::set<int>{4, 5, 6, 7, 8, 9}));
    std::set<KxContainer*> chosen;
    for (auto* c : selection()) chosen.insert(c);
    EXPECT_EQ(chosen, (std::set<KxContainer*>{a.get(), b.get()}));
    EXPECT_FALSE(row->isSelectedContainer(outside.get()));
    EXPECT_TRUE(row->rubberbandBeats().empty());
}

TEST_F(MouseTest, BeatAnswersForTheEditorsCommands) {
    show();
    struct Case {
        std::set<int> beats;
        int bar;
        vd::Range bars;
        int tick;
    };
    // A bar answers only for a single beat that opens it: beat 8 opens bar 3, beat 9 opens none.
    // The bar range is a first bar and a count, and needs the lowest beat to open a bar and the
    // highest to close one: 4 and 15 give bar 2 and 3 bars, even with the beats between them
    // unselected. 5 and 7 start inside a bar and give nothing. A tick is given for one beat only,
    // otherwise -1.
    for (const Case& c : {Case{{8}, 3, {0, 0}, 8 * 960}, Case{{9}, 0, {0, 0}, 9 * 960},
                          Case{{4, 15}, 0, {2, 3}, -1}, Case{{4, 5, 6, 7}, 0, {2, 1}, -1},
                          Case{{5, 7}, 0, {0, 0}, -1}, Case{{}, 0, {0, 0}, -1}}) {
        row->setSelectedBeats(c.beats);
        EXPECT_EQ(row->selectedBar(), c.bar);
        EXPECT_EQ(row->selectedBars(), c.bars);
        EXPECT_EQ(row->selectedBeatPosition(), c.tick);
    }
    // Beats past the sentence's end are never selected by a band.
    EXPECT_EQ(row->beatIntersectingRect({15 * 56 + 10, 10, 200, 10}), (std::set<int>{15}));
}

TEST_F(MouseTest, DraggingANoteMovesTimeAndPitchInOneStepWithItsMarksReset) {
    struct Case {
        int viewType;
        int duration;  // after the move
    };
    // In view type 0 a moved note takes the row's note length, 240 here; in view type 2 it keeps
    // its own 960.
    for (const Case& k : {Case{0, 240}, Case{2, 960}}) {
        SCOPED_TRACE(k.viewType);
        show(k.viewType);
        auto n = note(1, 0, 960);
        n->setTie(1);
        n->setSlur(1);
        undo().removeAllActions();
        const int pitch = n->note()->realNoteNumber();
        const vd::Point p = in(n);
        // The points add up to 56 to the right, one beat, so tick 0 becomes 960; the 8 points
        // upwards raise the pitch.
        drag({p, {p.x + 30, p.y + 4}, {p.x + 56, p.y + 8}});
        EXPECT_EQ(tickOf(*n), 960);
        EXPECT_GT(n->note()->realNoteNumber(), pitch);
        EXPECT_EQ(n->note()->velocity(), 100);  // a new pitch, the same touch
        EXPECT_EQ(n->noteDuration(), k.duration);
        EXPECT_EQ(n->tie(), 0);
        EXPECT_EQ(n->slur(), 0);
        EXPECT_NE(std::find(row->calls.begin(), row->calls.end(), "resetTie"), row->calls.end());
        EXPECT_EQ(row->moveingContainer(), nullptr);
        // Selecting the note, clearing its marks and moving it share one step, so the single undo
        // below restores the tie and slur and also empties the selection.
        EXPECT_EQ(undo().undoCount(), 1u);
        EXPECT_EQ(undo().undoActionName(), "Move(Note)");
        // The note sounded while dragged and is silent now.
        ASSERT_FALSE(audition.calls.empty());
        EXPECT_NE(audition.calls.back().find("/0"), std::string::npos) << audition.calls.back();

        undo().undo();
        EXPECT_EQ(tickOf(*n), 0);
        EXPECT_EQ(n->note()->realNoteNumber(), pitch);
        EXPECT_EQ(n->noteDuration(), 960);
        EXPECT_EQ(n->tie(), 1);
        EXPECT_EQ(n->slur(), 1);
        EXPECT_TRUE(selection().empty());
        // The recorder outlives the second show(), so without this the next case could pass on the
        // sounds of this one.
        audition.calls.clear();
    }
}

TEST_F(MouseTest, SeveralSelectedNotesMoveInTimeTogetherAndKeepTheirPitch) {
    show(2);
    auto lead = note(1, 0, 480);
    auto other = note(2, 1, 480, "E ", 4);
    click(in(lead));
    const int leadPitch = lead->note()->realNoteNumber(), otherPitch = other->note()->realNoteNumber();
    // A Shift-press on a note adds it and drags the whole selection, led by
    // the note chosen first.
    const vd::Point p = in(other);
    // The press lands on the second note, yet the first chosen one leads. Both go one beat later;
    // the 20 points upwards are ignored because more than one note is selected.
    drag({p, {p.x + 56, p.y + 20}}, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<KxContainer*>{lead.get(), other.get()}));
    EXPECT_EQ(tickOf(*lead), 960);
    EXPECT_EQ(tickOf(*other), 4 * 960 + 960 + 960);
    EXPECT_EQ(lead->note()->realNoteNumber(), leadPitch);
    EXPECT_EQ(other->note()->realNoteNumber(), otherPitch);
}

TEST_F(MouseTest, ANoteNeverMovesPastTheEndOrOntoAnother) {
    show();
    auto n = note(4, 2, 960);
    auto blocker = note(3, 0, 240);
    // Onto another note at the same height: it stays where it was.
    vd::Point p = in(n);
    // The target is at the note's own height, so pitch cannot keep the two apart and the move is
    // refused.
    drag({p, {blocker->bounds().x + 2, p.y}});
    EXPECT_EQ(tickOf(*n), 3 * 3840 + 2 * 960);
    // To the sentence's last tick: skipped, the last valid place holds.
    p = in(n);
    // The first step reaches beat 3 of bar 4 and is accepted. The second, at the row's right edge,
    // is skipped without taking the first one back.
    drag({p, {p.x + 56, p.y}, {double(row->width() - 1), p.y}});
    EXPECT_EQ(tickOf(*n), 3 * 3840 + 3 * 960);
    EXPECT_EQ(n->noteDuration(), 240);
    // Out of the row's bounds: nothing moves.
    p = in(n);
    // One point below the row, one left of it and one far to the right.
    drag({p, {p.x, -30}, {-50, p.y}, {p.x + 3000, p.y}});
    EXPECT_EQ(tickOf(*n), 3 * 3840 + 3 * 960);
    // A short note never grows past the end when it takes the note length.
    auto last = note(4, 3, 60, "G ", 5);
    // At tick 15240 a length of 240 would end at 15480, past the sentence's 15360. The note stays
    // at tick 14400 with its 60 ticks.
    row->moveContainer(last, last->note(), 4 * 3840 - 120);
    EXPECT_EQ(tickOf(*last), 3 * 3840 + 3 * 960);
    EXPECT_EQ(last->noteDuration(), 60);
}

TEST_F(MouseTest, MessageDragsSetValuesByGroup) {
    struct Case {
        int kind;
        double y;
        int value;
    };
    // The pointer's height sets the value, by a rule that depends on the kind. For the switch one
    // point decides: 73 gives 0 and 74 gives 127, with nothing between.
    for (const Case& c : {Case{kPitchBend, 74, 8192}, Case{kSwitch, 73, 0}, Case{kSwitch, 74, 127},
                          Case{13, 60, 50}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.y);
        show(0, KxTrackGeometry::kTrebleStaff, c.kind);
        // The starting values differ from the expected ones, so a drag that failed to set the
        // value would show. The message starts at tick 960 and is dragged one beat.
        auto m = addMessage(*track, c.kind, c.kind == kPitchBend ? 0 : 64, 1, 1);
        undo().removeAllActions();
        const vd::Rect b = m->bounds();
        const vd::Point p{b.x + 1, b.y + b.height / 2};
        drag({p, {p.x + 56, c.y}});
        EXPECT_EQ(m->dynamic(), c.value);
        EXPECT_EQ(tickOf(*m), 2 * 960);
        EXPECT_EQ(undo().undoCount(), 1u);
        EXPECT_EQ(undo().undoActionName(), "Move(" + track->createKindString() + ")");
    }
}

TEST_F(MouseTest, AMessageIsNotDraggedOntoAnotherOfItsKind) {
    show(0, KxTrackGeometry::kTrebleStaff, 13);
    auto m = addMessage(*track, 13, 40, 1, 0);
    addMessage(*track, 13, 90, 1, 2);
    undo().removeAllActions();
    const vd::Rect b = m->bounds();
    // 112 points are two beats, exactly onto the second message. The refusal covers the value as
    // well as the time: the new height leaves it at 40.
    drag({{b.x + 1, b.y + 2}, {b.x + 1 + 112, 50}});
    EXPECT_EQ(tickOf(*m), 0);
    EXPECT_EQ(m->dynamic(), 40);
}

TEST_F(MouseTest, TheSplitLineDragIsClampedAndOneStep) {
    show(0, KxTrackGeometry::kGrandStaff);
    const int split = track->clefDivergingAtBar(2);
    const vd::Point belt{4 * 56 + 30, double(split - 10)};
    // Guards the setup: if the point missed the belt, the drags below would be testing something
    // else.
    ASSERT_TRUE(row->isClickInRedBelt(belt));
    // The split follows the pointer in steps of 4 and stops at the limits.
    std::vector<vd::Point> up, down;
    // The offsets run from 2 to 59 upwards and from 3 to 60 downwards, far enough to meet the
    // limits of 116 and 84.
    for (int dy = 2; dy <= 60; dy += 3) up.push_back({belt.x, belt.y + dy});
    for (int dy = 3; dy <= 60; dy += 3) down.push_back({belt.x, belt.y - dy});
    // The split is dragged with the second press of a double click held down.
    doubleClick(belt, up);
    EXPECT_EQ(track->clefDivergingAtBar(2), 116);
    EXPECT_FALSE(row->clickPoint().has_value());
    EXPECT_EQ(undo().undoActionName(), "move ClefDiverg");
    // The drag came in twenty moves, yet one undo brings the split all the way back.
    undo().undo();
    EXPECT_EQ(track->clefDivergingAtBar(2), split);

    doubleClick(belt, down);
    EXPECT_EQ(track->clefDivergingAtBar(2), 84);
    EXPECT_EQ(track->clefDivergingAtBar(1), split);  // other bars keep theirs
}

TEST_F(MouseTest, DoubleClickCreatesAtTheEntryNoteOrAMessage) {
    show();
    // x = 3 * 56 + 4 lies in beat 3 of bar 1, where the entry note must be by the time the note is
    // asked for.
    doubleClick({3 * 56 + 4, 60});
    EXPECT_EQ(row->calls, (Calls{"create"}));
    EXPECT_EQ(row->entryNoteContainer()->bar(), 1);
    EXPECT_EQ(row->entryNoteContainer()->beat(), 3);

    // With create kind 13 in place of 0, the same double click asks for a message.
    show(0, KxTrackGeometry::kTrebleStaff, 13);
    doubleClick({3 * 56 + 4, 60});
    EXPECT_EQ(row->calls, (Calls{"createMessage"}));
}

TEST_F(MouseTest, ALockedRowOrAnAuditionClickOnlySounds) {
    struct Case {
        const char* what;
        bool locked;
        Qt::KeyboardModifiers mods;
        Qt::MouseButton button;
        bool notation;
    };
    for (const Case& c : {Case{"locked", true, Qt::NoModifier, Qt::LeftButton, false},
                          Case{"alt", false, Qt::AltModifier, Qt::LeftButton, false},
                          Case{"middle button", false, Qt::NoModifier, Qt::MiddleButton, false},
                          Case{"notation", false, Qt::NoModifier, Qt::LeftButton, true}}) {
        SCOPED_TRACE(c.what);
        show();
        auto n = note(1, 1, 480);
        if (c.locked) track->setWriteEnabled(false);
        if (c.notation) track->setNoteDisp(true);
        undo().removeAllActions();
        audition.calls.clear();
        const vd::Point p = in(n);
        // Two beats across and 12 points up would move an editable note in both time and pitch, so
        // an unchanged tick shows that the drag was not taken as an edit.
        drag({p, {p.x + 112, p.y + 12}}, c.mods, c.button);
        EXPECT_EQ(tickOf(*n), 960);
        // Only document steps are ruled out here; a selection step would not count.
        EXPECT_EQ(undo().documentUndoCount(), 0u);
        EXPECT_TRUE(row->calls.empty());
        // Sounded at the press, silenced at the release.
        const auto on = std::find_if(audition.calls.begin(), audition.calls.end(),
                                     [](const std::string& s) { return s.find("/-1") != std::string::npos; });
        EXPECT_NE(on, audition.calls.end());
        ASSERT_FALSE(audition.calls.empty());
        EXPECT_NE(audition.calls.back().find("/0"), std::string::npos) << audition.calls.back();
    }
}

TEST_F(MouseTest, ShiftAuditionSoundsEveryTrack) {
    show();
    auto mine = note(1, 0, 960);
    auto otherTrack = sentence->addTrack(0);
    RecordingRow otherRow;
    otherRow.setSentenceEdtior(&editor);
    otherRow.setInstrument(otherTrack.get());
    otherTrack->setNoteView(&otherRow);
    laidOut(*addNote(*otherTrack, 1, 0, 0, 960, 0, "G ", 4));
    undo().removeAllActions();
    // Both tracks have a note at the start of bar 1, so the press must start two sounds, one of
    // them on a track that was not clicked.
    drag({in(mine)}, Qt::AltModifier | Qt::ShiftModifier);
    int ons = 0;
    for (const auto& call : audition.calls) ons += call.find("/-1") != std::string::npos;
    EXPECT_EQ(ons, 2);
    // The sentence keeps the second track, but its row is a local about to be destroyed.
    otherTrack->setNoteView(nullptr);
}

TEST_F(MouseTest, AClickMovesThePlayersStartBar) {
    show();
    click({2 * 224 + 60, 20});   // inside bar 3
    click({2 * 224 + 1, 20});    // the first tick of bar 3 reads as the end of bar 2
    click({10, 20});
    EXPECT_EQ(editor.playBars, (std::vector<int>{3, 2, 1}));
}

TEST_F(MouseTest, APressWithoutASentenceDoesNothing) {
    show();
    auto n = note(1, 0);
    editor.shown = nullptr;
    // Starts on a note and ends outside the row, so press, move and release all have to cope with
    // the missing sentence.
    drag({in(n), {200, 40}, {-20, 500}});
    doubleClick({20, 60});
    EXPECT_TRUE(selection().empty());
    EXPECT_TRUE(editor.playBars.empty());
    EXPECT_EQ(undo().undoCount(), 0u);
    editor.shown = sentence.get();
    // A drag of the duration handle is handed to the row on expert tracks.
    show(2);
    auto e = note(1, 0, 960);
    const vd::Rect handle = e->draggingRect();
    // A press on the note's handle goes to the duration hook instead of starting a move.
    drag({{handle.x + 1, handle.y + 2}});
    EXPECT_EQ(row->calls, (Calls{"duration"}));
}

TEST_F(MouseTest, TheRowAnnouncesItselfAsFirstResponderAndLetsGoOfItsSelection) {
    show();
    auto n = note(1, 0);
    QWidget window;
    row->setParent(&window);
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes take effect only in an active window, which some platforms never grant.
    if (!QTest::qWaitForWindowActive(&window)) GTEST_SKIP() << "no active window on this platform";
    PostRecorder posts(kChangeFirstResponderNotification);
    click(in(n));
    EXPECT_TRUE(row->hasFocus());
    // The notification carries the row as its protocol base. That pointer may differ in address
    // from the row's own, hence the cast before comparing.
    EXPECT_EQ(posts.objects, (std::vector<const void*>{static_cast<KxTrackViewProtocol*>(row.get())}));
    other.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(selection().empty());
    // A widget deletes its children, and the fixture owns the row too, so the row leaves the
    // window before the window is destroyed.
    row->setParent(nullptr);
}

TEST_F(MouseTest, ATripletNoteDraggedKeepsItsTimeAndLosesItsTripletOnlyAcrossTheSplit) {
    show(0, KxTrackGeometry::kGrandStaff);
    // 320 ticks are a third of a 960-tick beat.
    auto n = note(1, 1, 320, "E ", 5);
    n->setTriplet(1);
    undo().removeAllActions();
    const int pitch = n->note()->realNoteNumber();
    vd::Point p = in(n);
    // The drag goes two beats to the right, but a triplet note accepts only the change of pitch
    // and stays at tick 960.
    drag({p, {p.x + 112, p.y + 4}});
    EXPECT_EQ(tickOf(*n), 960);
    EXPECT_NE(n->note()->realNoteNumber(), pitch);
    EXPECT_EQ(n->triplet(), 1);
    EXPECT_EQ(n->noteDuration(), 320);
    // Down onto the lower staff: the triplet goes.
    p = in(n);
    drag({p, {p.x, 40}});
    EXPECT_FALSE(n->inGclef());
    EXPECT_EQ(n->triplet(), 0);
    EXPECT_EQ(tickOf(*n), 960);
}

TEST_F(MouseTest, ARowTakenForAnotherTrackForgetsItsSelection) {
    show();
    auto n = note(1, 0);
    click(in(n));
    row->setSelectedBeats({4});
    auto other = sentence->addTrack(0);
    // The old track lets go before the row is given to the new one, so no two tracks point at the
    // same row.
    track->setNoteView(nullptr);
    row->setInstrument(other.get());
    EXPECT_TRUE(row->selectedContainers().empty());
    EXPECT_TRUE(row->selectedBeats().empty());
    // TearDown() clears the row from whatever track holds, so it has to be the one now showing it.
    track = other;
    track->setNoteView(row.get());
}

TEST_F(MouseTest, ADragPastTheVisibleAreaScrollsAndTheCursorShowsWhatAPressWouldDo) {
    show(2, KxTrackGeometry::kGrandStaff);
    auto n = note(1, 0, 960);
    QScrollArea area;
    area.resize(300, 260);
    // The scroll area takes ownership of the row, which the fixture also owns; takeWidget() at the
    // end gives it back before the area is destroyed.
    area.setWidget(row.get());
    area.show();
    ASSERT_EQ(area.horizontalScrollBar()->value(), 0);
    // The area is 300 wide, so x = 500 lies well past its visible part and the view has to follow.
    drag({{150, 200}, {250, 190}, {500, 180}});
    EXPECT_GT(area.horizontalScrollBar()->value(), 0);

    const auto hover = [&](vd::Point p) {
        // No button is held, so this is a hover and not a drag; the row changes its cursor while
        // handling the event.
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        return row->cursor().shape();
    };
    const int split = track->clefDivergingAtBar(1);
    // Each point stands for one kind of press: just under the split line, on the duration handle,
    // on the note's body and in empty space.
    EXPECT_EQ(hover({100, double(split - 5)}), Qt::SplitVCursor);
    const vd::Rect handle = n->draggingRect();
    EXPECT_EQ(hover({handle.x + 1, handle.y + 2}), Qt::SizeHorCursor);
    EXPECT_EQ(hover(in(n)), Qt::OpenHandCursor);
    EXPECT_EQ(hover({600, 200}), Qt::ArrowCursor);
    area.takeWidget();
}

TEST_F(MouseTest, ARowHiddenDuringADragEndsItAsOneStep) {
    show();
    auto n = note(1, 0, 960);
    // Hiding a widget that was never shown sends no hide event, so the row has to be visible
    // first.
    row->show();
    const vd::Point p = in(n);
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, {p.x + 56, p.y}, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    row->hide();  // no release follows
    undo().endUserAction();
    // The group opened by the press must be closed although no release came; left open, it would
    // take in later actions too.
    EXPECT_EQ(undo().groupingLevel(), 0);
    EXPECT_EQ(row->moveingContainer(), nullptr);
    EXPECT_EQ(undo().undoActionName(), "Move(Note)");
    // The next press starts afresh.
    click({600, 20});
    EXPECT_TRUE(selection().empty());
    // One step for the interrupted drag and one for the click that deselects the note.
    EXPECT_EQ(undo().undoCount(), 2u);
}

TEST_F(MouseTest, SeveralMessagesMoveTogetherAndKeepTheirValues) {
    show(0, KxTrackGeometry::kTrebleStaff, 13);
    auto lead = addMessage(*track, 13, 40, 1, 0);
    auto other = addMessage(*track, 13, 90, 1, 2);
    undo().removeAllActions();
    const vd::Rect a = lead->bounds(), b = other->bounds();
    click({a.x + 1, a.y + 2});
    // Both messages go one beat later, led by the one clicked first. The height of 20 is ignored,
    // since several messages keep their values.
    drag({{b.x + 1, b.y + 2}, {b.x + 1 + 56, 20}}, Qt::ShiftModifier);
    EXPECT_EQ(tickOf(*lead), 960);
    EXPECT_EQ(tickOf(*other), 3 * 960);
    EXPECT_EQ(lead->dynamic(), 40);
    EXPECT_EQ(other->dynamic(), 90);
}

TEST_F(MouseTest, BandsAreDrawnWhileDraggedAndGoneAfter) {
    show();
    // The rubber band's frame, in row coordinates from (30, 100) to (200, 130).
    send(QEvent::MouseButtonPress, {30, 100}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent one by one instead of through drag(), so the row can be painted while the button is
    // still down.
    send(QEvent::MouseMove, {200, 130}, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QImage image = renderOf(*row);
    save(image, "row_rubberband_drag");
    // A grey frame (its 1 px line falls between pixel rows and blends).
    for (const QColor& edge : {at(image, 30, 115), at(image, 120, 130), at(image, 200, 110)}) {
        EXPECT_FALSE(isWhite(edge));
        EXPECT_EQ(edge.red(), edge.blue());
    }
    // The middle stays white, so the band is a frame without a fill.
    EXPECT_TRUE(isWhite(at(image, 120, 115)));
    send(QEvent::MouseButtonRelease, {200, 130}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    undo().endUserAction();
    image = renderOf(*row);
    EXPECT_TRUE(isWhite(at(image, 30, 115)));

    // The beat band shades the beats it spans, 4 to 6, and then selects them.
    send(QEvent::MouseButtonPress, {4 * 56 + 10, 110}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseMove, {6 * 56 + 10, 112}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    image = renderOf(*row);
    save(image, "row_beatband_drag");
    // Sampled 28 points in, the middle of each beat, away from the beat lines; the neighbouring
    // beats 3 and 7 must stay white.
    for (int beat : {4, 5, 6}) EXPECT_EQ(at(image, beat * 56 + 28, 110), KxTrackDrawing::beatShadingColor()) << beat;
    EXPECT_TRUE(isWhite(at(image, 3 * 56 + 28, 110)));
    EXPECT_TRUE(isWhite(at(image, 7 * 56 + 28, 110)));
    send(QEvent::MouseButtonRelease, {6 * 56 + 10, 112}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(row->selectedBeats(), (std::set<int>{4, 5, 6}));
    EXPECT_TRUE(row->rubberbandBeats().empty());
}

}  // namespace
