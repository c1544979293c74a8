// The chord-note row's editing: chord changes, pattern creation, moves, the
// pattern clipboard, ties, the display mode and menu validation.

#include <gtest/gtest.h>

#include <QTest>

#include "RowEditTestSupport.h"
#include "model/KxChordContainer.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxMidiOutput.h"
#include "model/KxPatternContainer.h"
#include "model/ModelNotifications.h"
#include "platform/Pasteboard.h"
#include "theory/KxChord.h"
#include "views/KxChordNoteView.h"

namespace viewstest {
namespace {

// Test double for the row. It makes ownAudition callable with a phase and a point, and it logs the
// direction of a play-bar move, true for forward, so that no player is needed.
class ChordNoteRow : public KxChordNoteView {
public:
    using KxChordNoteView::KxChordNoteView;
    using KxChordNoteView::ownAudition;
    void movePlayBar(bool forward) override { playerMoves.push_back(forward); }
    std::vector<bool> playerMoves;
};

// Puts a four-bar sentence, one track and one row together. The members are declared in order of
// dependence, so on destruction the row goes first, then the track and the sentence it shows.
class ChordNoteViewTest : public ::testing::Test {
public:
    // Caps lock, the general pasteboard and the pass hooks are shared beyond one fixture, so they
    // are put in a known state first. A fresh memory pasteboard keeps one test's copied patterns
    // out of the next. make() comes last, and its settle() clears the passes that the setup sets
    // off.
    void SetUp() override {
        vd::CapsLock::setProvider(nullptr);
        vd::CapsLock::setSwitchState(false);
        vd::Pasteboard::setGeneral(std::make_unique<vd::MemoryPasteboard>());
        KxChordNoteView::setPasses({[this](KxChordNoteView&, int bar, bool notation) {
                                        chordPasses.push_back({bar, notation});
                                    },
                                    [this](KxChordNoteView&, int bar) { imagePasses.push_back(bar); }});
        make();
    }
    // The track lets go of the row before the members are destroyed. The hooks are emptied because
    // their lambdas hold a pointer to this fixture.
    void TearDown() override {
        if (track) track->setNoteView(nullptr);
        KxChordNoteView::setPasses({});
        vd::CapsLock::setSwitchState(false);
    }
    // May be called again inside a test, to start a case from nothing or in another time
    // signature. The old track drops its row, then the row is destroyed, and after that the
    // sentence is replaced, so the track is not left pointing at a dead row. Bars 1 and 2 hold the
    // chord I, bar 3 IV and bar 4 V, which gives the tests equal and different neighbours.
    void make(int numerator = 4, int denominator = 4, int bars = 4) {
        if (track) track->setNoteView(nullptr);
        row.reset();
        sentence = std::make_unique<SongSentence>(true, numerator, denominator, bars);
        sentence->makeChordTrack({" 0-I", " 0-I", " 0-IV", " 0-V"});
        track = sentence->addTrack(1);
        track->setStaffType(KxTrackGeometry::kGrandStaff, false);
        editor.shown = sentence.get();
        row = std::make_unique<ChordNoteRow>();
        attachRow(*row, *track, editor, numerator, denominator, bars);
        settle();
    }
    // Separates the setup from the command under test. The open undo group is closed before the
    // stack is emptied, so that the setup's changes cannot turn up later as a step of their own.
    void settle() {
        sentence->undo.endUserAction();
        sentence->undo.removeAllActions();
        vd::Beep::resetCount();
        chordPasses.clear();
        imagePasses.clear();
    }
    // Puts a pattern on the track without recording undo for its note and place. Bars count from
    // 1, beats from 0, and a beat has 960 ticks, so (2, 1, 0, 480) is an eighth on the second beat
    // of bar 2. The note is a placeholder, in octave 5 for the upper half and 2 for the lower; the
    // sounding pitches are read from notes(). captureContents() runs once track, note and place
    // are set.
    std::shared_ptr<KxPatternContainer> pattern(int bar, int beat, int position, int duration, bool upper = true,
                                                const std::string& name = "C ") {
        auto p = std::make_shared<KxPatternContainer>();
        p->setTrack(track.get());
        p->setKind(KxContainer::kNote);
        p->setInGclef(upper);
        p->setNote_noUndo(std::make_shared<KxNote>(name, upper ? 5 : 2, 127, KxNote::kPlain));
        p->setBar_noUndo(bar, beat, position, duration);
        track->addContents(p);
        p->captureContents();
        return p;
    }
    void select(const std::vector<std::shared_ptr<KxPatternContainer>>& list) {
        row->setSelectedContainers({list.begin(), list.end()});
    }
    std::vector<std::uint8_t> state() { return modeltest::archive(vd::ArchiveValue(track)); }
    // Absolute tick from the start of the sentence. In 4/4 a bar has 3840 ticks, so bar 2, beat 1,
    // position 0 gives 3840 + 960 = 4800.
    int tick(const KxContainer& c) const { return sentence->convertFrombar(c.bar(), c.beat(), c.position()); }
    std::size_t patterns() const { return track->contents().size(); }
    // Relies on make() writing one chord per bar, so bar n is element n - 1. The cast is unchecked
    // and needs the chord track to hold chords alone.
    KxChordContainer& chordOfBar(int bar) {
        return static_cast<KxChordContainer&>(*sentence->chords->contents()[std::size_t(bar - 1)]);
    }
    // The command has to leave one undo step of the given name, judged by comparing archives of
    // the track. It ends up undone, so a test checks the result inside the lambda or calls redo()
    // first.
    template <class F>
    void expectOneUndoStep(const std::string& name, F&& command) {
        expectOneUndoStepOf(sentence->undo, [this] { return state(); }, [this] { settle(); }, name,
                            std::forward<F>(command));
    }
    std::string title(const std::string& action, vd::CommandResponder::Answer* answer = nullptr) {
        std::string t;
        const auto a = row->validateCommand({action, 0}, &t);
        if (answer) *answer = a;
        return t;
    }

    FakeSentenceEditor editor;
    std::unique_ptr<SongSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<ChordNoteRow> row;
    std::vector<std::pair<int, bool>> chordPasses;
    std::vector<int> imagePasses;
};

std::vector<int> pitches(const KxPatternContainer& p) {
    std::vector<int> out;
    for (const auto& n : p.notes()) out.push_back(n->realNoteNumber());
    return out;
}

// ---- Chord changes ----

TEST_F(ChordNoteViewTest, AChordChangeRedecidesItsBarAndTheNext) {
    std::vector<std::shared_ptr<KxPatternContainer>> bars;
    for (int bar = 1; bar <= 4; ++bar) bars.push_back(pattern(bar, 0, 0, 960));
    // Bars 2 to 4 now sound V; only bars 2 and 3 are redone for bar 2.
    for (int bar = 2; bar <= 4; ++bar) chordOfBar(bar).setChord(std::make_shared<KxChord>(" 0-V", "C "));
    const auto v = pitches(*bars[3]);
    settle();
    row->ChordChanged(&chordOfBar(2));
    EXPECT_EQ(chordPasses, (std::vector<std::pair<int, bool>>{{2, false}}));
    EXPECT_EQ(pitches(*bars[1]), pitches(*bars[2]));
    EXPECT_NE(pitches(*bars[1]), pitches(*bars[0]));
    EXPECT_EQ(pitches(*bars[3]), v) << "bar 4 is not redone";

    // Nil (or a sender that is no chord of this sentence) redoes every bar,
    // and pattern display in notation asks for the stems too.
    track->setPatternDisplay(true);
    track->setNoteDisp(true);
    settle();
    // The address of a plain int stands for a sender that matches no chord. It and the null sender
    // both log bar -1, which means the whole sentence.
    int other = 0;
    row->ChordChanged(&other);
    row->ChordChanged(nullptr);
    EXPECT_EQ(chordPasses, (std::vector<std::pair<int, bool>>{{-1, true}, {-1, true}}));
}

// Chord changes reach the row through the notification centre, and setInstrument starts and stops
// the observing. A pooled row that went on listening would still log passes.
TEST_F(ChordNoteViewTest, TheRowFollowsChordChangesOnlyWhileItShowsATrack) {
    auto& center = vd::NotificationCenter::defaultCenter();
    center.post(kChordDidChangeNotification, nullptr);
    EXPECT_EQ(chordPasses.size(), 1u);
    // Back to the pool, then taken again for a track.
    row->setInstrument(nullptr);
    center.post(kChordDidChangeNotification, nullptr);
    EXPECT_EQ(chordPasses.size(), 1u);
    row->setInstrument(track.get());
    // Giving the same track twice must not add a second observer, or the next post would log two
    // passes and bring the count to 3.
    row->setInstrument(track.get());
    center.post(kChordDidChangeNotification, nullptr);
    EXPECT_EQ(chordPasses.size(), 2u) << "observed once however often it is given the track";
}

TEST_F(ChordNoteViewTest, ATieRunIsKeptOnlyWhileItsPatternsSoundAlike) {
    struct Case {
        const char* bar2;
        bool kept;
    };
    for (const Case& c : {Case{" 0-I", true}, Case{" 0-IV", false}}) {
        SCOPED_TRACE(c.bar2);
        make();
        auto a = pattern(1, 3, 0, 960), b = pattern(2, 0, 0, 960);
        a->setTie(1);
        b->setTie(3);
        chordOfBar(2).setChord(std::make_shared<KxChord>(c.bar2, "C "));
        settle();
        row->ChordChanged(&chordOfBar(2));
        EXPECT_EQ(a->tie(), c.kept ? 1 : 0);
        EXPECT_EQ(b->tie(), c.kept ? 3 : 0);
        if (!c.kept) {
            sentence->undo.endUserAction();
            sentence->undo.undo();
            EXPECT_EQ(a->tie(), 1) << "cleared ties are undoable";
        }
    }
}

// The second argument asks for a reset. Without it a failed check leaves the ties alone; with it
// the check still returns false but sets the marks to 0.
TEST_F(ChordNoteViewTest, CheckTieFailsOnAnyTieAndClearsThemOnReset) {
    auto a = pattern(1, 0, 0, 960), b = pattern(1, 1, 0, 960), c = pattern(1, 2, 0, 960);
    EXPECT_TRUE(row->checkTie({a, b, c}, true));
    a->setTie(1);
    b->setTie(3);  // a complete run still fails: pitches are not the pattern's
    EXPECT_FALSE(row->checkTie({a, b, c}, false));
    EXPECT_EQ(a->tie(), 1);
    EXPECT_FALSE(row->checkTie({a, b, c}, true));
    EXPECT_EQ(a->tie() + b->tie() + c->tie(), 0);
}

// ---- The notes inspector ----

TEST_F(ChordNoteViewTest, TheInspectorFollowsTheSelectedPatterns) {
    using NA = KxChordNoteView::NoteActions;
    std::vector<NA> received;
    // The receiver is shared by the class and writes into a local vector, so it has to be taken
    // out again before the test returns.
    KxChordNoteView::setNoteActionsReceiver([&](const NA& a) { received.push_back(a); });
    auto quarter1 = pattern(2, 2, 0, 960), quarter2 = pattern(2, 3, 0, 960), nextBar = pattern(3, 0, 0, 960);
    auto s1 = pattern(1, 0, 0, 240), s2 = pattern(1, 0, 240, 240), e3 = pattern(1, 0, 480, 480);
    auto swung = pattern(4, 0, 480, 480);
    quarter1->setVcoeff(90);
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<KxPatternContainer>> selection;
        bool notes, tie, triplet, swing;
    };
    for (const Case& c : {Case{"none", {}, false, false, false, false},
                          Case{"same chord", {quarter1, quarter2}, true, true, false, false},
                          Case{"I to IV", {quarter2, nextBar}, true, false, false, false},
                          Case{"sixteenths and an eighth", {s1, s2, e3}, true, true, true, false},
                          Case{"an off-beat eighth", {swung}, true, false, false, true}}) {
        SCOPED_TRACE(c.what);
        received.clear();
        // Patterns are selected one at a time, so the last report is the one that describes the
        // full selection. The empty case depends on clearSelection() sending a report too.
        row->clearSelection();
        for (const auto& p : c.selection) row->selectContainer(p);
        ASSERT_FALSE(received.empty());
        const NA& a = received.back();
        EXPECT_EQ(a.normal && a.staccato && a.tenuto && a.rest && a.reverse && a.velocity, c.notes);
        EXPECT_FALSE(a.part);
        EXPECT_EQ(a.tie, c.tie);
        EXPECT_EQ(a.triplet, c.triplet);
        EXPECT_EQ(a.swing, c.swing);
        // One side is made a string so that the text is compared and not two char pointers.
        if (c.what == std::string("same chord")) {
            EXPECT_EQ(a.velocityText, "90");
        }
        if (c.selection.empty()) {
            EXPECT_EQ(a.velocityText, "");
        }
    }
    KxChordNoteView::setNoteActionsReceiver(nullptr);
}

// ---- Chord audition ----

class AuditionRecorder : public KxMidiOutput {
public:
    std::vector<vd::MidiEndpoint> destinations() const override { return {}; }
    void resetAllController(std::uint32_t, int) override {}
    void sendProgramChange(std::uint32_t, int, int program, int, int) override {
        log.push_back("program " + std::to_string(program));
    }
    void sendReverbChange(std::uint32_t, int, int) override {}
    void sendChorusChange(std::uint32_t, int, int) override {}
    void sendPanChange(std::uint32_t, int, int) override {}
    void sendPicthBendRenge(std::uint32_t, int, int) override {}
    void sendAllNoteOff(std::uint32_t, int) override {}
    void sendSysEx(std::uint32_t, const std::vector<std::uint8_t>*) override {}
    void midiMessegeSend(const std::uint8_t*, std::size_t, std::uint32_t) override {}
    void sendMIDIFlushOutput(std::uint32_t) override {}
    void initDynamic() override {}
    void sendNotes(std::uint32_t, int, const std::vector<KxPlayContainer>&, int, std::uint64_t, int, int, int) override {}
    void sendVolumeChange(std::uint32_t, int, int) override {}
    void sendExpression(std::uint32_t, int, int) override {}
    // Starts and stops are counted apart, so a note left hanging shows as a difference between the
    // totals after the release.
    void sendNoteOn(std::uint32_t, int, int, int, std::uint64_t) override { ++on; }
    void sendNoteOff(std::uint32_t, int, int, int, std::uint64_t) override { ++off; }
    std::vector<std::string> log;
    int on = 0, off = 0;
};

TEST_F(ChordNoteViewTest, DraggingAcrossChordsSoundsEachInTurn) {
    AuditionRecorder out;
    // The output is shared by the class and points at a local object, so it is set back to null at
    // the end.
    KxChordNoteView::setChordAuditionOutput(&out);
    auto inBar = [&](int bar) { return vd::Point{double(row->convertXposFrombar(bar, 0, 0) + 20), 60}; };
    using Phase = KxTrackView::TrackingPhase;
    EXPECT_TRUE(row->ownAudition(Phase::Press, inBar(1)));
    const int chordI = out.on;
    EXPECT_GT(chordI, 0);
    row->ownAudition(Phase::Drag, inBar(2));  // the same chord again: nothing new
    EXPECT_EQ(out.on, chordI);
    row->ownAudition(Phase::Drag, inBar(3));
    EXPECT_EQ(out.off, chordI);
    EXPECT_GT(out.on, chordI);
    row->ownAudition(Phase::Release, inBar(3));
    EXPECT_EQ(out.off, out.on) << "every note started is stopped";
    EXPECT_EQ(out.log.size(), 2u) << "the program in force goes before each chord";

    // Through the mouse: a press in notation display sounds, the release stops.
    track->setNoteDisp(true);
    out.on = out.off = 0;
    const QPoint at(int(inBar(4).x), row->QWidget::height() / 2);
    QTest::mousePress(row.get(), Qt::LeftButton, {}, at);
    EXPECT_GT(out.on, 0);
    QTest::mouseRelease(row.get(), Qt::LeftButton, {}, at);
    EXPECT_EQ(out.off, out.on);
    // Pattern display leaves the press to the base's note audition.
    track->setPatternDisplay(true);
    EXPECT_FALSE(row->ownAudition(Phase::Press, inBar(1)));
    KxChordNoteView::setChordAuditionOutput(nullptr);
}

// ---- Creation ----

TEST_F(ChordNoteViewTest, ACreatedPatternHoldsTheKeyInItsHalfsOctave) {
    // The entry note's octave picks the half but is not copied: 7 gives the upper half with octave
    // 5. The second case has key F and an entry note C, which shows that the pattern's name comes
    // from the key.
    struct Case {
        const char* key;
        int entryOct;
        bool upper;
        int placeholderOct;
    };
    for (const Case& c : {Case{"C ", 7, true, 5}, Case{"F ", 2, false, 2}}) {
        SCOPED_TRACE(c.entryOct);
        make();
        sentence->key = c.key;
        row->entryNoteContainer()->setNote_noUndo(std::make_shared<KxNote>("C ", c.entryOct, 127, KxNote::kPlain));
        // Beat 1 of bar 2 is tick 4800. The eighth made there moves the entry note on by its own
        // length, to 5280.
        row->entryNoteContainer()->setBar_noUndo(2, 1, 0, 480);
        expectOneUndoStep("Create Pattern", [&] { row->createNoteWithShiftKey(false); });
        sentence->undo.redo();
        ASSERT_EQ(patterns(), 1u);
        auto p = std::static_pointer_cast<KxPatternContainer>(track->contents().front());
        EXPECT_EQ(p->note()->noteName(), c.key);
        EXPECT_EQ(p->note()->oct(), c.placeholderOct);
        EXPECT_EQ(p->inGclef(), c.upper);
        EXPECT_EQ(p->noteDuration(), 480);
        EXPECT_EQ(tick(*p), 3840 + 960);
        EXPECT_TRUE(row->isSelectedContainer(p.get()));
        EXPECT_EQ(tick(*row->entryNoteContainer()), 3840 + 960 + 480) << "the entry note moves on";
        EXPECT_EQ(imagePasses, std::vector<int>{2});
    }
}

TEST_F(ChordNoteViewTest, ACreatedPatternOnAnotherOfItsHalfBeepsButTakesTheMarksBeside) {
    row->entryNoteContainer()->setBar_noUndo(1, 0, 0, 240);
    // The neighbour starts at the same tick in the same half, but its placeholder is G. The new
    // pattern on C therefore does not collide with it and takes over its accent, slur and tie.
    auto beside = pattern(1, 0, 0, 960, true, "G ");
    beside->setAccent(2);
    beside->setSlur(1);
    beside->setTie(1);
    settle();
    row->createNoteWithShiftKey(false);
    ASSERT_EQ(patterns(), 2u);
    // Both patterns start at tick 0, so their order in the list is not relied on: the new one is
    // whichever is not the neighbour.
    auto made = std::static_pointer_cast<KxNoteContainer>(track->contents()[0] == beside ? track->contents()[1]
                                                                                        : track->contents()[0]);
    EXPECT_EQ(made->accent(), 2);
    EXPECT_EQ(made->slur(), 1);
    EXPECT_EQ(made->tie(), 1);

    // The same place again: same placeholder, same height, overlapping.
    settle();
    const auto before = state();
    // Creating moved the entry note on to tick 240. It is put back, since the second pattern would
    // otherwise land beside the first and not on it.
    row->entryNoteContainer()->setBar_noUndo(1, 0, 0, 240);
    row->createNoteWithShiftKey(false);
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(state(), before);
    // The group is closed first, so that even an empty step left by the refused creation would be
    // found.
    sentence->undo.endUserAction();
    EXPECT_FALSE(sentence->undo.canUndo());
}

// ---- Moves ----

TEST_F(ChordNoteViewTest, KeyboardStepsMoveOnePlainPatternBy240) {
    struct Case {
        const char* what;
        int startTick;
        bool forward;
        int mark;  // 1 slur, 2 tie, 3 triplet, 4 swing
        int expected;  // -1: refused
    };
    const int end = 4 * 3840;
    // The sentence ends at 4 * 3840 = 15360. From 15120 a step of 240 would reach the end, and
    // tick 0 has nothing before it. The marked patterns stand at 960 with room ahead, so their
    // refusal comes from the mark alone.
    for (const Case& c : {Case{"forward", 0, true, 0, 240}, Case{"backward", 960, false, 0, 720},
                          Case{"first tick", 0, false, 0, -1}, Case{"last sixteenth", end - 240, true, 0, -1},
                          Case{"tied", 960, true, 2, -1}, Case{"slurred", 960, true, 1, -1},
                          Case{"triplet", 960, true, 3, -1}, Case{"swing", 960, true, 4, -1}}) {
        SCOPED_TRACE(c.what);
        make();
        int bar = 0, beat = 0, position = 0;
        sentence->convertDuration(c.startTick, bar, beat, position);
        // Refused cases are 240 ticks long, so that the one at 15120 still fits the sentence.
        // Accepted cases start with 960, which makes the shortening to 240 visible.
        auto p = pattern(bar, beat, position, c.expected < 0 ? 240 : 960);
        if (c.mark == 1) p->setSlur(1);
        if (c.mark == 2) p->setTie(1);
        if (c.mark == 3) p->setTriplet(1);
        if (c.mark == 4) p->setSwing(true);
        select({p});
        if (c.expected < 0) {
            settle();
            const auto before = state();
            c.forward ? row->moveForwardAndModifySelection() : row->moveBackwardAndModifySelection();
            EXPECT_EQ(vd::Beep::count(), 1);
            EXPECT_EQ(state(), before);
            continue;
        }
        expectOneUndoStep("Move Note", [&] {
            c.forward ? row->moveForwardAndModifySelection() : row->moveBackwardAndModifySelection();
            EXPECT_EQ(tick(*p), c.expected);
            EXPECT_EQ(p->noteDuration(), 240) << "a moved pattern is a sixteenth";
        });
    }
    // Two selected patterns are no single step.
    make();
    auto a = pattern(1, 0, 0, 240), b = pattern(1, 1, 0, 240);
    select({a, b});
    row->moveForwardAndModifySelection();
    EXPECT_EQ(vd::Beep::count(), 1);
}

TEST_F(ChordNoteViewTest, MoveContainerStaysInsideTheSentenceAndOffOtherPatterns) {
    auto p = pattern(1, 0, 0, 480), other = pattern(2, 0, 0, 960);
    const int end = 4 * 3840;
    struct Case {
        int tick;
        int expectedTick;
        int expectedDuration;
    };
    // Four targets leave the pattern as it was: -240 is before the start, 15240 has 120 ticks left
    // where a sixteenth takes 240, 3840 belongs to the other pattern, and 0 is where it already
    // stands. The move to 1200 goes through and cuts the length from 480 to 240. It comes last
    // because that length stays.
    for (const Case& c : {Case{-240, 0, 480}, Case{end - 120, 0, 480}, Case{3840, 0, 480}, Case{0, 0, 480},
                          Case{1200, 1200, 240}}) {
        SCOPED_TRACE(c.tick);
        row->moveContainer(p, std::make_shared<KxNote>("A ", 3, 127, KxNote::kPlain), c.tick);
        EXPECT_EQ(tick(*p), c.expectedTick);
        EXPECT_EQ(p->noteDuration(), c.expectedDuration);
        EXPECT_EQ(p->note()->oct(), 5) << "a pattern keeps its placeholder";
        if (c.tick == 1200) row->moveContainer(p, p->note(), 0);
    }
    (void)other;
}

TEST_F(ChordNoteViewTest, SidewaysMovesGoToThePlayerInNotationOrWhenLocked) {
    // b and lower start at the same tick in different halves, so the time alone cannot decide
    // which of them is selected next.
    auto a = pattern(1, 0, 0, 960), b = pattern(1, 2, 0, 960), lower = pattern(1, 2, 0, 960, false);
    select({a});
    row->moveRight();
    EXPECT_TRUE(row->playerMoves.empty());
    EXPECT_TRUE(row->isSelectedContainer(b.get()));
    EXPECT_FALSE(row->isSelectedContainer(lower.get())) << "the selection stays in its half";
    EXPECT_FALSE(row->isSelectedContainer(a.get()));
    row->moveLeft();
    EXPECT_TRUE(row->isSelectedContainer(a.get()));

    // Three situations send the move to the player: notation display, a track locked against
    // writing, and an empty selection. Each is undone before the next is tried, so the log shows
    // them one by one.
    track->setNoteDisp(true);
    row->moveRight();
    track->setNoteDisp(false);
    track->setWriteEnabled(false);
    row->moveLeft();
    track->setWriteEnabled(true);
    row->clearSelection();
    row->moveRight();
    EXPECT_EQ(row->playerMoves, (std::vector<bool>{true, false, true}));
}

// ---- Clipboard ----

TEST_F(ChordNoteViewTest, PastingAtTheSameBeatKeepsPatternsAndAnotherBeatStraightensThem) {
    struct Case {
        int targetBeat;  // absolute
        int firstTick, firstDuration, triplet;
    };
    // Copied from beat 1 (the second of bar 1): a triplet at 0, 320, 640.
    for (const Case& c : {Case{5, 3840 + 960, 320, 1}, Case{6, 3840 + 1920, 240, 0}}) {
        SCOPED_TRACE(c.targetBeat);
        make();
        std::vector<std::shared_ptr<KxPatternContainer>> triplet{pattern(1, 1, 0, 320), pattern(1, 1, 320, 320),
                                                                 pattern(1, 1, 640, 320)};
        for (int i = 0; i < 3; ++i) triplet[std::size_t(i)]->setTriplet(i + 1);
        select(triplet);
        row->setSelectedBeats({1});
        ASSERT_TRUE(row->copyPatterns());
        row->setSelectedBeats({c.targetBeat});
        expectOneUndoStep("Paste Pattern", [&] { ASSERT_TRUE(row->pastePatterns()); });
        sentence->undo.redo();
        ASSERT_EQ(patterns(), 6u);
        std::vector<int> ticks, durations, triplets;
        for (const auto& p : track->contents()) {
            // The three sources in bar 1 are skipped; whatever starts at 3840 or later was pasted.
            if (tick(*p) < 3840) continue;
            const auto& n = static_cast<const KxNoteContainer&>(*p);
            ticks.push_back(tick(n));
            durations.push_back(n.noteDuration());
            triplets.push_back(n.triplet());
        }
        const int step = c.triplet ? 320 : 240;
        EXPECT_EQ(ticks, (std::vector<int>{c.firstTick, c.firstTick + step, c.firstTick + 2 * step}));
        EXPECT_EQ(durations, std::vector<int>(3, c.firstDuration));
        EXPECT_EQ(triplets, c.triplet ? (std::vector<int>{1, 2, 3}) : std::vector<int>(3, 0));
    }
}

TEST_F(ChordNoteViewTest, APasteRemovesWhatItOverlapsAndStopsAtTheEnd) {
    auto source = pattern(1, 0, 0, 960);
    select({source});
    row->setSelectedBeats({0});
    ASSERT_TRUE(row->copyPatterns());
    // The occupant fills ticks 14400 to 15360, exactly where beat 15 pastes. It has to go, which
    // leaves two patterns: the source and its copy.
    auto occupant = pattern(4, 3, 0, 960);
    row->setSelectedBeats({15});  // the last beat of the sentence
    settle();
    ASSERT_TRUE(row->pastePatterns());
    EXPECT_EQ(patterns(), 2u);
    for (const auto& c : track->contents()) EXPECT_NE(c, occupant);
    const auto& pasted = static_cast<const KxNoteContainer&>(*track->contents().back());
    EXPECT_EQ(tick(pasted), 15 * 960);
    EXPECT_LE(tick(pasted) + pasted.noteDuration(), 4 * 3840);
}

TEST_F(ChordNoteViewTest, BadClipboardDataBeepsAndChangesNothing) {
    auto p = pattern(1, 0, 0, 960);
    row->setSelectedBeats({2});
    auto note = std::make_shared<KxNoteContainer>();  // not a pattern
    note->setKind(KxContainer::kNote);
    note->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 127, KxNote::kPlain));
    note->setBar_noUndo(1, 0, 0, 240);
    // It can be unpacked and has the row's own 4/4, so the class of its content is what remains to
    // object to. With another time signature the row would pass it on to the staff paste.
    KxNoteCopyObj wrongClass;
    wrongClass.setNumeratorOfTimeSig(4);
    wrongClass.setDenominatorOfTimeSig(4);
    wrongClass.setSelectedBar(1);
    wrongClass.setContents({note});
    // The first payload is four raw bytes, the second a proper copy object with the wrong kind of
    // container. Both carry the pattern identifier, so the row has to look inside to turn them
    // down.
    const std::vector<std::function<void()>> payloads{
        [] { vd::Pasteboard::general().setData(KxChordNoteView::kPatternCopyIdentifier, {1, 2, 3, 4}); },
        [&] { wrongClass.writeToPasteboard(vd::Pasteboard::general(), KxChordNoteView::kPatternCopyIdentifier); },
    };
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE(i);
        vd::Pasteboard::general().clearContents();
        payloads[i]();
        settle();
        const auto before = state();
        EXPECT_TRUE(row->pastePatterns());
        EXPECT_EQ(vd::Beep::count(), 1);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(title("paste:"), "Paste Staff");
    }
    // Another time signature goes on to the staff paste.
    select({p});
    row->setSelectedBeats({0});
    row->copyPatterns();
    // The general pasteboard outlives the sentence, so the 4/4 copy is still there when the row is
    // rebuilt in 3/4.
    make(3, 4, 4);
    row->setSelectedBeats({1});
    EXPECT_FALSE(row->pastePatterns());
    EXPECT_EQ(patterns(), 0u);
}

TEST_F(ChordNoteViewTest, CutAndDeleteAreOneStepEach) {
    auto a = pattern(1, 0, 0, 960), b = pattern(1, 1, 0, 960);
    a->setTie(1);  // an open run: its tie is cleared with the pattern
    select({a, b});
    row->setSelectedBeats({0, 1});
    expectOneUndoStep("Delete Pattern", [&] {
        row->deletePatterns();
        EXPECT_EQ(patterns(), 0u);
    });
    // Undo has put the same two containers back on the track, so they can be selected again for
    // the cut.
    select({a, b});
    expectOneUndoStep("Cut Pattern", [&] {
        row->cutPatterns();
        EXPECT_EQ(patterns(), 0u);
    });
    // Undoing the cut restores the track but leaves the copy on the pasteboard.
    EXPECT_TRUE(vd::Pasteboard::general().hasType(KxChordNoteView::kPatternCopyIdentifier));
}

// ---- Mode and validation ----

TEST_F(ChordNoteViewTest, ModeChangeTogglesPatternDisplayInNotationOnly) {
    vd::CommandResponder::Answer answer{};
    title("modeChange:", &answer);
    EXPECT_EQ(answer, vd::CommandResponder::Answer::Disabled);
    track->setNoteDisp(true);
    title("modeChange:", &answer);
    EXPECT_EQ(answer, vd::CommandResponder::Answer::Enabled);
    const bool before = track->isPatternDisplay();
    row->performCommand({"modeChange:", 0});
    EXPECT_NE(track->isPatternDisplay(), before);
    // modeChange takes the present state and returns the flipped one. The command above left the
    // display at !before, so this call leads back to before.
    EXPECT_EQ(row->modeChange(track->isPatternDisplay()), before);
    EXPECT_EQ(track->isPatternDisplay(), before);
}

TEST_F(ChordNoteViewTest, MenuTitlesFollowSelectionAndDisplay) {
    using A = vd::CommandResponder::Answer;
    auto p = pattern(1, 0, 0, 960);
    struct Case {
        const char* what;
        bool containers, beats, notation;
        const char* action;
        const char* title;
        A answer;
    };
    // NotMine goes with a staff title and leaves the command to another handler. With nothing
    // selected, copy is disabled in the piano roll but becomes a staff copy in notation. Delete
    // works without selected beats, while the cut without them goes to the staff. Paste reads
    // Staff as long as no patterns have been copied.
    for (const Case& c : {Case{"copy", true, true, false, "copy:", "Copy Pattern", A::Enabled},
                          Case{"copy roll", false, false, false, "copy:", "Copy Pattern", A::Disabled},
                          Case{"copy notation", false, false, true, "copy:", "Copy Staff", A::NotMine},
                          Case{"cut", true, true, false, "cut:", "Cut Pattern", A::Enabled},
                          Case{"cut no beats", true, false, true, "cut:", "Cut Staff", A::NotMine},
                          Case{"delete", true, false, false, "delete:", "Delete Pattern", A::Enabled},
                          Case{"delete none", false, false, true, "delete:", "Delete Staff", A::NotMine},
                          Case{"paste empty", false, true, false, "paste:", "Paste Staff", A::NotMine},
                          Case{"select all", false, false, false, "selectAll:", "", A::Enabled},
                          Case{"select all notation", false, false, true, "selectAll:", "", A::Disabled}}) {
        SCOPED_TRACE(c.what);
        track->setNoteDisp(c.notation);
        row->clearSelection();
        row->clearBeats();
        if (c.containers) select({p});
        if (c.beats) row->setSelectedBeats({0});
        A answer{};
        EXPECT_EQ(title(c.action, &answer), c.title);
        EXPECT_EQ(answer, c.answer);
    }
    track->setNoteDisp(false);
    select({p});
    row->setSelectedBeats({0});
    row->copyPatterns();
    A answer{};
    EXPECT_EQ(title("paste:", &answer), "Paste Pattern");
    EXPECT_EQ(answer, A::Enabled);
    row->clearSelection();
    // Empties the undo stack, so the step name read below can come from selectAll() alone.
    settle();
    row->selectAll();
    sentence->undo.endUserAction();
    EXPECT_EQ(sentence->undo.undoActionName(), "Select Pattern");
    EXPECT_TRUE(row->isSelectedContainer(p.get()));
    EXPECT_EQ(row->selectedBeats(), std::set<int>{0});
}

}  // namespace
}  // namespace viewstest
