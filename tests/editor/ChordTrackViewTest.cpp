// The chord strip in an open editor: its geometry, the ordered selection,
// the knob, the chord clipboard, delete, the chord palette writing through
// it, and a picture of it.

#include <QDir>
#include <QImage>
#include <QMenu>

#include "EditorTestSupport.h"
#include "midi/ui/KxPlayerWindow.h"
#include "midi/KxPlayer.h"
#include "editor/KxChordTrackView.h"
#include "model/KxChordContainer.h"
#include "model/KxSong.h"
#include "model/ModelArchive.h"
#include "model/ModelNotifications.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "theory/KxChord.h"
#include "theory/TheoryArchive.h"

using namespace editortest;

namespace {

using Containers = std::vector<std::shared_ptr<KxChordContainer>>;

// Gives "-" both for a null container and for a box without a chord, so a test can compare a plain
// string for a named box ("F") and for an empty one.
std::string nameOf(const std::shared_ptr<KxChordContainer>& c) {
    return c && c->chord() ? c->chord()->chordNameInKey() : "-";
}

// Opens a document with one 4/4 sentence of eight bars, which starts with one empty box of 3840
// ticks per bar, and drives the strip through real Qt events and commands. The helpers read the
// track through s afresh on each call, so an index means the box that stands there now, also after
// a paste has replaced containers.
class ChordStrip : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        s = sentence("Verse", 4, 4, 8);
        doc = open({s});
        e = openEditor(doc);
        // A fatal failure here makes the framework skip the test body, so the tests use e and
        // strip without checking them.
        ASSERT_TRUE(e);
        strip = e->chordStrip();
        ASSERT_TRUE(strip);
    }

    Containers chords() const {
        Containers out;
        for (const auto& c : s->chordTrack()->contents()) out.push_back(std::static_pointer_cast<KxChordContainer>(c));
        return out;
    }
    // The index is not checked, so it must lie within the track. The returned pointer keeps the
    // container alive even after it has left the track.
    std::shared_ptr<KxChordContainer> chord(int i) const { return chords()[std::size_t(i)]; }
    // Names the first chords, without undo.
    void name(const std::vector<std::string>& degrees) {
        // Registration is off while the names are set, so tests can still check undo names and
        // canUndo() for the step under test alone.
        doc->undoManager()->disableUndoRegistration();
        for (std::size_t i = 0; i < degrees.size(); ++i)
            chord(int(i))->setChord(std::make_shared<KxChord>(degrees[i], "C "));
        doc->undoManager()->enableUndoRegistration();
        flush();
    }
    // The chord track laid out anew as (ticks) spans from bar 1, without undo.
    void layout(const std::vector<int>& durations) {
        // The running tick sum gives each box its start, so the boxes follow one another without
        // gaps. In 4/4, {1920, 5760} gives a box at bar 1 beat 0 and one at bar 1 beat 2, which
        // ends with bar 2.
        std::vector<std::shared_ptr<KxContainer>> list;
        int tick = 0;
        for (int d : durations) {
            auto c = std::make_shared<KxChordContainer>();
            int bar, beat, position;
            s->convertDuration(tick, bar, beat, position);
            c->setBar_noUndo(bar, beat, position, d);
            c->setSentence(s.get());
            list.push_back(c);
            tick += d;
        }
        s->chordTrack()->setContents(list);
        s->chordTrack()->repairBarInfo();
        // Empties the whole undo stack, including steps a test made before calling this.
        doc->undoManager()->removeAllActions();
    }
    // Takes a snapshot by value as bar, beat, position and duration in ticks, so a result taken
    // before an edit can be compared with the track after it. Bars count from 1 and beats from 0.
    std::vector<std::array<int, 4>> spans() const {
        std::vector<std::array<int, 4>> out;
        for (const auto& c : chords()) out.push_back({c->bar(), c->beat(), c->position(), c->noteDuration()});
        return out;
    }
    // A widget position of a y-up point of the strip.
    QPoint at(double x, double y) const { return QPoint(int(x), strip->height() - int(y)); }
    // The box rectangle is y-up, while Qt events count y from the top, so the centre goes through
    // at() before it is used in an event.
    QPoint centreOf(const std::shared_ptr<KxChordContainer>& c) const {
        const vd::Rect r = strip->convertFrombar(c->bar(), c->beat(), c->position(), c->noteDuration());
        return at(r.x + r.width / 2, r.y + r.height / 2);
    }
    void mouse(QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = {}) {
        // Qt reports in buttons() what is still held after the event, so a release has to carry no
        // button there, while a press or move carries the left one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, strip->mapToGlobal(p), Qt::LeftButton, held, mods);
        QApplication::sendEvent(strip, &event);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, p, mods);
        mouse(QEvent::MouseButtonRelease, p, mods);
        flush();
    }
    // Sends the whole way as a single move, with no steps in between, and flushes only after the
    // release.
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
        flush();
    }
    // Validates before performing, as a menu would, and returns false when the command is not
    // enabled. True means only that it was sent: a paste of unreadable data also returns true, and
    // beeps.
    bool perform(const char* action) {
        strip->setFocus();
        if (strip->validateCommand({action, 0}, nullptr) != vd::CommandResponder::Answer::Enabled) return false;
        strip->performCommand({action, 0});
        flush();
        return true;
    }

    // A test may point this at another sentence; chords(), name() and layout() then work on that
    // one.
    std::shared_ptr<KxSentence> s;
    MyDocument* doc = nullptr;
    KxSentenceEditor* e = nullptr;
    KxChordTrackView* strip = nullptr;
};

// ---- Geometry ----

struct GeometryCase {
    // The time signature. A beat is one d-th note, so it has 960 ticks in 4/4 and 480 in 6/8.
    int n, d;
    double magnification;
    int bar, beat, position, duration;
    // The box is 2 px narrower than the time it spans: 1920 ticks in 4/4 at 56 px a beat are 112
    // px, and the box is 110.
    double x, width;  // the span's box
    int ticks;        // its absolute start
};

// Checks each row in both directions, from time to pixels and ticks and back again, then the
// answers of a strip that has no editor behind it.
TEST_F(ChordStrip, ConversionsFollowTheEvenHalfBeatGrid) {
    // The first row traced: bar 2 starts at 224 px, beat 1 adds 56 and 240 of 960 ticks add 14,
    // which makes 294. In ticks that is 3840 + 960 + 240 = 5040. In the second row two bars of 36
    // px, four beats of 6 and half a beat of 3 make 99.
    const GeometryCase cases[] = {
        {4, 4, 1.0, 2, 1, 240, 1920, 294, 110, 5040},  // beat 56 px, half beats of 28
        {6, 8, 0.25, 3, 4, 240, 720, 99, 7, 7920},     // beat 7 px rounded down to 6
        {3, 4, 2.0, 1, 2, 480, 480, 280, 54, 2400},    // beat 112 px
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " at " << c.magnification);
        auto other = sentence("Other", c.n, c.d, 8);
        other->setDocument(doc);
        {
            KxSong::Command command(doc->song());
            doc->addSentence(other, nullptr);
        }
        // The sentence just added is taken to be the last in the document, so the row's own time
        // signature is the one shown.
        select(doc, int(doc->sentences().size()) - 1);
        e->setMagnification(c.magnification);
        e->setUpView(true);
        flush();
        const vd::Rect r = strip->convertFrombar(c.bar, c.beat, c.position, c.duration);
        // The box reaches from the bottom up to the band of bar numbers, which takes the top 26
        // px.
        EXPECT_EQ(r, (vd::Rect{c.x, 0, c.width, double(strip->height() - 26)}));
        EXPECT_EQ(e->convertFrombar(c.bar, c.beat, c.position, c.duration), r) << "the player's marker uses the strip";
        int bar, beat, position;
        // The 0.9 must not count. In the first row 14.9 px into the beat would be about 255 ticks,
        // but the expected position is the 240 of the whole pixel.
        strip->convertPoint({c.x + 0.9, 5}, bar, beat, position);
        EXPECT_EQ((std::array{bar, beat, position}), (std::array{c.bar, c.beat, c.position}));
        EXPECT_EQ(strip->convertFrombar(c.bar, c.beat, c.position), c.ticks);
        strip->convertDuration(c.ticks, bar, beat, position);
        EXPECT_EQ((std::array{bar, beat, position}), (std::array{c.bar, c.beat, c.position}));
    }
    // Without a sentence.
    KxChordTrackView alone(nullptr);
    // Left without values on purpose: convertPoint has to write all three even when it has no
    // sentence to convert with.
    int bar, beat, position;
    alone.convertPoint({100, 5}, bar, beat, position);
    EXPECT_EQ((std::array{bar, beat, position}), (std::array{-1, -1, -1}));
    EXPECT_EQ(alone.convertFrombar(2, 0, 0), -1);
    EXPECT_EQ(alone.convertFrombar(2, 0, 0, 960), vd::Rect{});
    EXPECT_FALSE(alone.containerUnderPoint({100, 5}));
}

// At this zoom an eighth is only 6 px and a half beat 3, so a small disagreement between drawing
// and hit testing would find the neighbour. The left edge, the middle and a point just inside the
// right edge of each box must all find that box.
TEST_F(ChordStrip, AClickOnADrawnBoxFindsItsChordAtQuarterZoomInEighths) {
    auto other = sentence("Eighths", 6, 8, 4);
    other->setDocument(doc);
    {
        KxSong::Command command(doc->song());
        doc->addSentence(other, nullptr);
    }
    select(doc, 1);
    // From here the fixture's helpers have to work on the sentence that is shown, not on the one
    // from SetUp.
    s = other;
    // The first three boxes fill bar 1 of 6 * 480 = 2880 ticks (480 + 720 + 1680), and the other
    // three take one bar each, which makes the sentence's four bars.
    layout({480, 720, 1680, 2880, 2880, 2880});  // 1, 1.5, 3.5 and 6 beats
    e->setMagnification(0.25);
    e->setUpView(true);
    flush();
    for (const auto& c : chords()) {
        const vd::Rect r = strip->convertFrombar(c->bar(), c->beat(), c->position(), c->noteDuration());
        for (double x : {r.x, r.x + r.width / 2, r.maxX() - 0.5}) {
            EXPECT_EQ(strip->containerUnderPoint({x, 10}), c) << "bar " << c->bar() << " beat " << c->beat() << " x " << x;
        }
    }
}

TEST_F(ChordStrip, AClickInTheBarStripMovesThePlayBarAndSelectsNothing) {
    int posted = -1;
    auto& center = vd::NotificationCenter::defaultCenter();
    vd::ObserverToken token(center, center.addObserver(kPlayBarDidChangeNotification, nullptr,
                                                        [&](const vd::Notification& n) {
                                                            posted = std::any_cast<int>(n.userInfo.at(kPlayBarKey));
                                                        }));
    // Something has to be selected first, or the empty selection checked below would prove nothing
    // about the click.
    strip->selectContainer(chord(0));
    const int barWidth = 4 * 56;
    // 5 * 224 + 10 = 1130 px is 10 px into the sixth bar, and bars count from 1. Five pixels from
    // the top lies inside the 26 px band, above the boxes.
    click(at(barWidth * 5 + 10, strip->height() - 5));  // in bar 6's numbers
    EXPECT_EQ(posted, 6);
    EXPECT_TRUE(strip->selectedContainer().empty());
    EXPECT_EQ(QApplication::focusWidget(), strip);
}

// ---- Selection ----

TEST_F(ChordStrip, SelectionKeepsItsOrderAndMovesForwardAndBackward) {
    std::vector<const void*> objects;
    auto& center = vd::NotificationCenter::defaultCenter();
    vd::ObserverToken token(center, center.addObserver(kContainerDidChangeNotification, nullptr,
                                                        [&](const vd::Notification& n) { objects.push_back(n.object); }));
    click(centreOf(chord(2)));
    click(centreOf(chord(0)), Qt::ShiftModifier);
    click(centreOf(chord(1)), Qt::ShiftModifier);
    EXPECT_EQ(strip->selectedContainer(), (Containers{chord(2), chord(0), chord(1)}));
    ASSERT_FALSE(objects.empty());
    // The notification carries the address of the protocol part of the view, which need not equal
    // the address of the view itself. The cast to the protocol has to come before the one to void,
    // or the two pointers could differ for the same object.
    EXPECT_EQ(objects.back(), static_cast<const void*>(static_cast<KxChordTrackViewProtocol*>(strip)));
    click(centreOf(chord(0)), Qt::ShiftModifier);  // shift on a selected one deselects it
    EXPECT_EQ(strip->selectedContainer(), (Containers{chord(2), chord(1)}));

    // The arrows move from the first selected, alone; the ends stay put.
    strip->setFocus();
    // The first selected is chord 2, picked first, although chord 1 lies before it in the track.
    // The step therefore goes to chord 3, and chord 1 drops out.
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(3)});
    // Moves on from the container passed in, not from the selection: chord 3 is selected here, yet
    // the result is chord 7, the last one, which has no successor.
    strip->forwardSelect(chord(7).get());
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(7)});
    strip->backwardSelect(chord(0).get());
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(0)});
    strip->moveLeft();
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(0)});

    // Dragging across boxes adds them.
    drag(centreOf(chord(4)), centreOf(chord(5)));
    EXPECT_EQ(strip->selectedContainer(), (Containers{chord(4), chord(5)}));
    // The container before one, only when it holds a chord.
    EXPECT_FALSE(strip->beforeContainer(chord(5).get()));
    // Fills boxes 0 to 4, so chord 4, which was refused as an empty box above, now counts as the
    // one before chord 5.
    name({" 0-I", " 0-IV", " 0-V7", " 0-I", " 0-VIm"});
    EXPECT_EQ(strip->beforeContainer(chord(5).get()), chord(4));
    EXPECT_FALSE(strip->beforeContainer(chord(0).get()));
}

TEST_F(ChordStrip, AnotherSentenceShownDropsTheSelection) {
    auto other = sentence("Chorus", 3, 4, 4);
    other->setDocument(doc);
    {
        KxSong::Command command(doc->song());
        doc->addSentence(other, nullptr);
    }
    // The palette is one shared instance, so the test hides it again at the end.
    KxChordPalette& palette = KxChordPalette::sharedChordPalette();
    palette.show();
    strip->selectContainer(chord(2));
    flush();
    EXPECT_EQ(palette.curContainer(), chord(2));
    select(doc, 1);
    EXPECT_TRUE(strip->selectedContainer().empty());
    EXPECT_FALSE(palette.curContainer()) << "the palette lets go of a chord no longer shown";
    palette.hide();
}

// The editor lays itself out anew on a change of the shown sentence (or of
// what is shown) and starts from no chord selected; a change of another
// sentence leaves it alone.
TEST_F(ChordStrip, AChangeOfTheShownSentenceClearsTheSelection) {
    auto other = sentence("Chorus", 3, 4, 4);
    other->setDocument(doc);
    {
        KxSong::Command command(doc->song());
        doc->addSentence(other, nullptr);
    }
    flush();
    // The rows differ only in the object the notification is posted with. The address of the table
    // itself serves as an object that is no sentence at all.
    const struct {
        const char* what;
        const void* object;
        bool cleared;
    } changes[] = {
        {"another sentence", other.get(), false},
        {"the shown sentence", s.get(), true},
        {"no sentence named", nullptr, true},
        {"the sentence table", &changes, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Each row starts from the same two selected chords, since the row before may have cleared
        // them and an empty selection would then pass for a cleared one.
        strip->clearSelection();
        strip->selectContainer(chord(1));
        strip->selectContainer(chord(3));
        vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification, c.object);
        EXPECT_EQ(strip->selectedContainer().empty(), c.cleared);
        EXPECT_EQ(e->shownSentence(), s.get());
    }
}

// The table fixes when each flag is set: the first for exactly one selected box, the second for
// two neighbours in either order, the third for two boxes whether or not they touch. With none or
// three selected, no flag is set.
TEST_F(ChordStrip, TheChordButtonsFollowTheSelection) {
    std::vector<KxChordTrackView::ChordActions> seen;
    // The handler belongs to the class, not to one strip, and refers to the local vector, so it is
    // taken out again at the end of the test.
    KxChordTrackView::setChordActionHandler([&](const auto& a) { seen.push_back(a); });
    using A = KxChordTrackView::ChordActions;
    const struct {
        std::vector<int> selected;
        A expected;
    } table[] = {
        {{}, {false, false, false}},     {{3}, {true, false, false}},   {{3, 4}, {false, true, true}},
        {{4, 3}, {false, true, true}},   {{1, 4}, {false, false, true}}, {{1, 2, 3}, {false, false, false}},
    };
    for (const auto& row : table) {
        strip->clearSelection();
        for (int i : row.selected) strip->selectContainer(chord(i));
        EXPECT_EQ(strip->chordActions(), row.expected) << row.selected.size() << " selected";
        // In the first row nothing has been selected yet, so a report must already have come from
        // setting the handler or from clearing an empty selection.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), row.expected);
    }
    KxChordTrackView::setChordActionHandler(nullptr);
}

// ---- The knob ----

TEST_F(ChordStrip, TheKnobMovesAStartByHalfBeatsWithItsPredecessorAsOneUndoStep) {
    vd::UndoManager* um = doc->undoManager();
    const auto before = spans();
    // Each knob drag is preceded by a click that selects the box; the press then lands 2 px inside
    // its left edge.
    click(centreOf(chord(1)));
    // Bar 2's knob dragged back to bar 1 beat 1: bar 2's chord grows by three
    // beats and bar 1's shrinks to one beat.
    drag(at(224 + 2, 10), at(56 + 10, 10));
    EXPECT_EQ(spans()[0], (std::array{1, 0, 0, 960}));
    // The end stays at tick 7680 while the start goes from 3840 to 960, so the length becomes 3840
    // + 2880 = 6720.
    EXPECT_EQ(spans()[1], (std::array{1, 1, 0, 6720}));
    EXPECT_EQ(um->undoActionName(), "ReSize Chord");
    um->undo();
    flush();
    EXPECT_EQ(spans(), before) << "one step undoes both";

    // Forward by a half beat: the predecessor grows by the same.
    click(centreOf(chord(1)));
    // The start moves from 3840 to 4320 ticks: the predecessor gains 480 and the chord itself
    // loses 480, down to 3360.
    drag(at(224 + 2, 10), at(224 + 28 + 2, 10));
    EXPECT_EQ(spans()[0], (std::array{1, 0, 0, 4320}));
    EXPECT_EQ(spans()[1], (std::array{2, 0, 480, 3360}));
    um->undo();
    flush();

    // Where the predecessor would fall below a beat nothing moves.
    click(centreOf(chord(1)));
    // The target falls on the start of bar 1, which would leave the predecessor no length.
    drag(at(224 + 2, 10), at(10, 10));
    EXPECT_EQ(spans(), before);
    // The first chord has no knob, and a chord never gets shorter than a beat.
    EXPECT_EQ(strip->knobUnderPoint({2, 10}, *chord(0)), 0);
    // The chord ends at 448 px and the target is 438, so at most half a beat would be left of it.
    EXPECT_FALSE(strip->changeStartOfContainer(chord(1), {224 + 4 * 56 - 10, 10}));
    // A point left of the strip has no place in time and is refused like the others.
    EXPECT_FALSE(strip->changeStartOfContainer(chord(1), {-1, 10}));
    EXPECT_EQ(spans(), before);
    // The bar index follows the moves: the chord sounding in bar 1 beat 2.
    strip->changeStartOfContainer(chord(1), {56 * 2 + 3, 10});
    name({" 0-I", " 0-IV"});
    // Beat 2 of bar 1 belonged to the first chord before the move. An index left as it was would
    // still give C here instead of F.
    EXPECT_EQ(s->chordInBar(1, 2, 0)->chordNameInKey(), "F");
    // A start moved right whose predecessor cannot follow (its end would
    // pass the strip's right edge) stays put: the track never gets a gap.
    layout({3840, 7 * 3840});
    const auto whole = spans();
    // The target at 337 px now lies beyond the 300 px the strip is wide, although the sentence
    // itself goes on to bar 8.
    strip->resize(300, strip->height());
    EXPECT_FALSE(strip->changeStartOfContainer(chord(1), {224 + 4 * 28 + 1, 10}));
    EXPECT_EQ(spans(), whole);
    e->setUpView(true);
    flush();
    layout({3840, 3840, 3840, 3840, 3840, 3840, 3840, 3840});
    // Puts the second box's start at 112 px, which is where the drag at the end of the test looks
    // for the knob.
    strip->changeStartOfContainer(chord(1), {56 * 2 + 3, 10});
    name({" 0-I", " 0-IV"});
    // A knob pressed and let go in place leaves the last step's name alone.
    strip->selectContainer(chord(0));
    // Leaves a step with a name other than that of a resize on top of the stack, so a step
    // registered by the idle knob would show.
    ASSERT_TRUE(perform("delete:"));
    click(centreOf(chord(1)));
    // Both points lie in the same half beat, so the start has nowhere to go and no step may be
    // registered.
    drag(at(112 + 1, 10), at(112 + 2, 10));
    EXPECT_EQ(um->undoActionName(), "Delete Chord");
}

// ---- Clipboard and delete ----

TEST_F(ChordStrip, PasteReplacesAnEqualRunElseCopiesTheNamesInSelectionOrder) {
    layout({1920, 5760, 3840, 3840, 3840, 3840, 3840, 3840});
    name({" 0-I", " 0-V7", " 0-IV", " 0-IIm", " 0-VIm"});
    vd::UndoManager* um = doc->undoManager();
    // Picked back to front, so the order of the pasted boxes shows whether the copy follows the
    // track or the selection.
    strip->selectContainer(chord(1));
    strip->selectContainer(chord(0));
    ASSERT_TRUE(perform("copy:"));
    // Copies go in track order whatever the selection's order.

    // Two bars selected, two bars on the clipboard: the boxes are replaced.
    strip->clearSelection();
    strip->selectContainer(chord(3));
    strip->selectContainer(chord(2));
    const auto before = spans();
    // The copied boxes last 1920 + 5760 = 7680 ticks and the two selected bars 2 * 3840 = 7680, so
    // this paste replaces boxes.
    ASSERT_TRUE(perform("paste:"));
    EXPECT_EQ(spans()[2], (std::array{3, 0, 0, 1920}));
    EXPECT_EQ(spans()[3], (std::array{3, 2, 0, 5760}));
    EXPECT_EQ(nameOf(chord(2)), "C");
    EXPECT_EQ(nameOf(chord(3)), "G7");
    EXPECT_EQ(nameOf(chord(4)), "Am") << "the chord after the run stays";
    // The containers have to be copies: one object standing at two places in the track would take
    // each later change at both.
    EXPECT_NE(chord(2), chord(0)) << "pasted boxes are new containers";
    EXPECT_TRUE(strip->selectedContainer().empty()) << "nothing selected that left the track";
    EXPECT_EQ(um->undoActionName(), "Paste Chord");
    um->undo();
    flush();
    EXPECT_EQ(spans(), before);
    EXPECT_EQ(nameOf(chord(2)), "F");

    // Any other total: only the names land, in selection order, boxes unchanged.
    strip->clearSelection();
    strip->selectContainer(chord(6));
    strip->selectContainer(chord(5));
    strip->selectContainer(chord(4));
    // Three bars are 11520 ticks against 7680 on the clipboard, so only names are written: C to
    // the box picked first, G7 to the second, and none is left for the third.
    ASSERT_TRUE(perform("paste:"));
    EXPECT_EQ(spans(), before);
    EXPECT_EQ(nameOf(chord(6)), "C");
    EXPECT_EQ(nameOf(chord(5)), "G7");
    EXPECT_EQ(nameOf(chord(4)), "Am") << "more selected than pasted: the rest stays";
    um->undo();
    flush();
    EXPECT_EQ(nameOf(chord(6)), "-");

    // Boxes off this strip's half-beat grid (copied from a sentence in
    // eighths) never replace a run of the same length: their names land.
    Containers offGrid;
    // Together 3840 ticks, just as long as the one bar selected below, so length alone would allow
    // a replacement. But 720 is no multiple of the 480 ticks of a half beat in 4/4.
    for (int d : {720, 3120}) {
        auto c = std::static_pointer_cast<KxChordContainer>(chord(0)->copy());
        c->setBar_noUndo(1, 0, 0, d);
        offGrid.push_back(c);
    }
    registerTheoryArchiveClasses();
    registerModelArchiveClasses();
    vd::Pasteboard::general().clearContents();
    // Written by hand in the form a paste reads, a list of chord containers under the strip's own
    // type, because copying from this strip could not yield such lengths.
    vd::Pasteboard::general().setData(KxChordTrackView::kCopyType,
                                      vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(offGrid)));
    strip->clearSelection();
    strip->selectContainer(chord(6));
    ASSERT_TRUE(perform("paste:"));
    EXPECT_EQ(spans(), before);
    EXPECT_EQ(nameOf(chord(6)), "C");
}

// Each payload is refused as a whole: one beep, no box or name changed and no undo step.
TEST_F(ChordStrip, BadClipboardDataChangesNothing) {
    name({" 0-I", " 0-IV"});
    registerTheoryArchiveClasses();
    registerModelArchiveClasses();
    auto track = std::make_shared<KxTrack>();
    auto shortChord = std::static_pointer_cast<KxChordContainer>(chord(0)->copy());
    // A container of the right class in a proper list, so only its length of 0 can be the reason
    // to refuse it.
    shortChord->setBar_noUndo(1, 0, 0, 0);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> payloads = {
        {"garbage", {1, 2, 3, 4, 5}},
        {"empty", {}},
        {"a track", vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(std::vector{track}))},
        {"a bare chord", vd::ArchiveWriter::archivedData(vd::ArchiveValue(chord(0)->chord()))},
        {"no chords", vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(Containers{}))},
        {"a chord of no length", vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(Containers{shortChord}))},
    };
    strip->selectContainer(chord(0));
    strip->selectContainer(chord(1));
    const auto before = spans();
    for (const auto& [what, bytes] : payloads) {
        SCOPED_TRACE(what);
        vd::Pasteboard::general().clearContents();
        vd::Pasteboard::general().setData(KxChordTrackView::kCopyType, bytes);
        const int beeps = vd::Beep::count();
        // The command is enabled by the type on the clipboard, even for unreadable bytes; the
        // refusal comes only when it is performed.
        EXPECT_TRUE(perform("paste:"));
        EXPECT_EQ(vd::Beep::count(), beeps + 1);
        EXPECT_EQ(spans(), before);
        EXPECT_EQ(nameOf(chord(0)), "C");
        EXPECT_EQ(nameOf(chord(1)), "F");
        EXPECT_FALSE(doc->undoManager()->canUndo());
    }
}

TEST_F(ChordStrip, DeleteAndCutClearTheChordsAndKeepTheBoxes) {
    name({" 0-I", " 0-IV", " 0-V7"});
    vd::UndoManager* um = doc->undoManager();
    const auto before = spans();
    std::string title;
    EXPECT_EQ(strip->validateCommand({"delete:", 0}, &title), vd::CommandResponder::Answer::Disabled);
    strip->selectContainer(chord(3));  // no chord
    EXPECT_EQ(strip->validateCommand({"delete:", 0}, &title), vd::CommandResponder::Answer::Disabled);
    EXPECT_EQ(title, "Delete");
    // Adds to the selection, which still holds the empty box 3. One box with a chord among those
    // selected is enough to enable the command.
    strip->selectContainer(chord(1));
    strip->selectContainer(chord(2));
    EXPECT_EQ(strip->validateCommand({"delete:", 0}, &title), vd::CommandResponder::Answer::Enabled);
    EXPECT_EQ(title, "Delete Chord");
    ASSERT_TRUE(perform("delete:"));
    EXPECT_EQ(spans(), before);
    EXPECT_EQ(nameOf(chord(1)), "-");
    EXPECT_EQ(nameOf(chord(2)), "-");
    EXPECT_EQ(nameOf(chord(0)), "C");
    EXPECT_EQ(um->undoActionName(), "Delete Chord");
    um->undo();
    flush();
    EXPECT_EQ(nameOf(chord(1)), "F");
    EXPECT_EQ(nameOf(chord(2)), "G7");
    // The delete keys do the same.
    strip->setFocus();
    // Nothing is selected anew here: the selection has outlived both the delete and its undo, so
    // the key works on the same boxes.
    QTest::keyClick(strip, Qt::Key_Backspace);
    flush();
    EXPECT_EQ(nameOf(chord(1)), "-");
    um->undo();
    flush();

    ASSERT_TRUE(perform("cut:"));
    EXPECT_EQ(nameOf(chord(1)), "-");
    EXPECT_EQ(um->undoActionName(), "Cut Chord");
    EXPECT_TRUE(vd::Pasteboard::general().hasType(KxChordTrackView::kCopyType));
    // The boxes are still selected after the cut, so the paste has a target.
    EXPECT_EQ(strip->validateCommand({"paste:", 0}, &title), vd::CommandResponder::Answer::Enabled);
    EXPECT_EQ(title, "Paste Chord");
    // Its context menu: the Edit commands, titled for the chords.
    strip->setFocus();
    flush();
    QMenu* menu = e->contextMenuForChordTrack();
    ASSERT_TRUE(menu);
    // The menu is never opened here, so the signal that comes before opening is sent by hand to
    // bring titles and enabled states up to date.
    emit menu->aboutToShow();
    std::map<std::string, std::pair<QString, bool>> items;
    for (QAction* a : menu->actions()) items[a->data().toString().toStdString()] = {a->text(), a->isEnabled()};
    // Copy stays enabled although the chords are gone, since boxes without chords can be copied
    // too; delete needs a chord.
    EXPECT_EQ(items["copy:"], std::make_pair(QString("Copy Chord"), true));
    EXPECT_EQ(items["delete:"], std::make_pair(QString("Delete"), false)) << "the selected chords were cut";
    // Emptied first, so that the type found afterwards can only come from the triggered menu item.
    vd::Pasteboard::general().clearContents();
    for (QAction* a : menu->actions())
        if (a->data().toString() == "copy:") a->trigger();
    flush();
    EXPECT_TRUE(vd::Pasteboard::general().hasType(KxChordTrackView::kCopyType));
    // The editor's chain hands the Edit commands to the focused strip.
    strip->setFocus();
    flush();
    QString menuTitle;
    // Goes through the editor rather than the strip, so it works only if the editor passes the
    // command on to the view with the focus.
    EXPECT_TRUE(e->validateMenuItem("selectAll:", &menuTitle));
    e->performAction("selectAll:");
    EXPECT_EQ(strip->selectedContainer().size(), 8u);
}

// ---- The chord palette through the strip ----

TEST_F(ChordStrip, SetChordInThePaletteWritesTheSelectedContainerAndUndoes) {
    name({" 0-I", " 0-IV"});
    KxChordPalette& palette = KxChordPalette::sharedChordPalette();
    palette.show();
    flush();
    EXPECT_EQ(palette.sentenceEditor(), static_cast<KxSentenceEditorProtocol*>(e));
    // A double click selects the box and brings up the palette.
    palette.hide();
    // The order in which Qt delivers a double click: a full first click, then the double-click
    // event in place of the second press, then a release.
    mouse(QEvent::MouseButtonPress, centreOf(chord(1)));
    mouse(QEvent::MouseButtonRelease, centreOf(chord(1)));
    mouse(QEvent::MouseButtonDblClick, centreOf(chord(1)));
    mouse(QEvent::MouseButtonRelease, centreOf(chord(1)));
    flush();
    EXPECT_TRUE(palette.isVisible());
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(1)});
    EXPECT_EQ(palette.curContainer(), chord(1));
    EXPECT_EQ(nameOf(chord(0)), "C");
    EXPECT_EQ(palette.beforeChord() ? palette.beforeChord()->chordNameInKey() : "-", "C");

    // G B D F played: the best candidate is picked and set.
    KxNotesForAnalyze notes;
    int index = 0;
    // The running index numbers the four notes from 0, in the order in which they are handed over.
    for (int key : {55, 59, 62, 65}) notes.setNotesInf(std::uint8_t(key), 100, 480, false, index++);
    palette.analyzeChord(notes);
    palette.selectCandidate(0);
    ASSERT_TRUE(palette.curChord());
    const std::string picked = palette.curChord()->chordNameInKey();
    EXPECT_EQ(picked, "G7");
    // Writes the picked chord to the current container and moves the selection one box on, so
    // chords can be set one after another without a click in between.
    palette.sendChordToContainer();
    flush();
    EXPECT_EQ(nameOf(chord(1)), picked);
    EXPECT_EQ(strip->selectedContainer(), Containers{chord(2)}) << "the selection moves on";
    EXPECT_EQ(palette.curContainer(), chord(2));
    EXPECT_EQ(palette.beforeChord() ? palette.beforeChord()->chordNameInKey() : "-", picked)
        << "the palette shows the chord just set before the next one";
    EXPECT_EQ(doc->undoManager()->undoActionName(), "Set Chord");
    doc->undoManager()->undo();
    flush();
    EXPECT_EQ(nameOf(chord(1)), "F");
    palette.hide();
}

// ---- Picture ----

TEST_F(ChordStrip, PictureShowsBarNumbersBoxesNamesAndTheSelection) {
    name({" 0-I", " 0-VIm", " 0-IV", " 0-V7"});
    strip->selectContainer(chord(1));
    // The player stands at bar 3 of this sentence.
    std::shared_ptr<MyDocument> shared;
    // The player takes shared ownership, while the fixture has only a raw pointer. The owning
    // pointer is looked up in the document list, because a new shared pointer made from the raw
    // one would delete the document a second time.
    for (const auto& d : dc().documents())
        if (d.get() == doc) shared = std::static_pointer_cast<MyDocument>(d);
    KxPlayer& player = KxPlayer::sharedInstance();
    player.setPlayPerformances(shared, KxPlayer::Performances{s}, e, true);
    player.setStartPosition(0, 3);
    flush();
    // The fixed pixel offsets below hold at both zooms: names, knob and marker do not shrink with
    // the bars, which go from 224 px to 56.
    for (double magnification : {1.0, 0.25}) {
        SCOPED_TRACE(magnification);
        e->setMagnification(magnification);
        e->setUpView(true);
        flush();
        const int beat = KxTrackGeometry::evenBeatWidth(magnification, 4);
        const int bar = 4 * beat;
        const QImage image = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(VD_RENDER_DIR);
        const QString name = QString("chord_strip_4_4_%1x").arg(magnification);
        EXPECT_TRUE(image.save(QDir(VD_RENDER_DIR).filePath(name + ".png")));
        // The first bars enlarged, to look at.
        image.copy(0, 0, std::min(image.width(), 2 * bar + 52), image.height())
            .scaled(3 * std::min(image.width(), 2 * bar + 52), image.height() * 3)
            .save(QDir(VD_RENDER_DIR).filePath(name + "_zoom.png"));
        const int h = strip->height();
        // Counts y from the bottom like the strip itself: 0 is the last row of the image, h - 1
        // the first.
        auto pixel = [&](int x, int yUp) { return QColor(image.pixel(x, h - 1 - yUp)); };
        // Counts dark pixels in a half-open area, so the checks ask for some ink in a place and do
        // not depend on the exact shapes of the font.
        auto darkIn = [&](int x0, int x1, int y0, int y1) {
            int dark = 0;
            for (int x = x0; x < x1; ++x)
                for (int y = y0; y < y1; ++y) dark += qGray(pixel(x, y).rgb()) < 100;
            return dark;
        };
        // The bar strip is orange, the box area green.
        const QColor band = pixel(bar - 8, h - 3);
        // Colours are compared channel against channel with a margin, so a small change of shade
        // does not fail the test.
        EXPECT_GT(band.red(), band.blue() + 40);
        const QColor lower = pixel(bar - 1, 33);
        EXPECT_GT(lower.green(), lower.red() + 40);
        // Bar numbers at the start of each bar, in the band.
        for (int b = 0; b < 4; ++b) EXPECT_GT(darkIn(b * bar + 1, b * bar + 12, 34, h - 2), 3) << "bar " << b + 1;
        // A bar line runs down to the bottom; a beat tick stops after 9 px.
        EXPECT_LT(qGray(pixel(2 * bar, 33).rgb()), 90);
        EXPECT_LT(qGray(pixel(beat, h - 5).rgb()), 90);
        // Row 33 lies just under the band. The bar line is still dark there, while the beat's tick
        // has ended.
        EXPECT_GT(qGray(pixel(beat, 33).rgb()), 150);
        // Each named box shows its name at its left, an empty one none.
        for (int i = 0; i < 4; ++i)
            EXPECT_GT(darkIn(i * bar + 7, i * bar + 40, 4, 26), 10) << "name of chord " << i;
        EXPECT_LT(darkIn(4 * bar + 7, 4 * bar + 40, 4, 26), 3) << "no name in an empty box";
        EXPECT_LT(qGray(pixel(bar + bar / 2, 0).rgb()), 150) << "box frame";
        // The selected box is red, the others are not.
        const QColor selected = pixel(bar + bar * 3 / 4, 15);
        // Three quarters across the box is clear of the name: in the small zoom that is 42 px,
        // past the 40 where the name check ends. The same point in the selected and in a plain box
        // makes the two comparable.
        const QColor plain = pixel(2 * bar + bar * 3 / 4, 15);
        EXPECT_GT(selected.red(), selected.green() + 40);
        EXPECT_GT(plain.green(), plain.red());
        // The knob at the selected box's left edge is light.
        EXPECT_GT(qGray(pixel(bar + 3, 15).rgb()), 150);
        // The play marker: a red disc with a white dot, 10 px into bar 3.
        const QColor disc = pixel(2 * bar + 12, h - 12);
        EXPECT_GT(disc.red(), 200);
        EXPECT_LT(disc.green(), 80);
        EXPECT_GT(qGray(pixel(2 * bar + 17, h - 8).rgb()), 200);
    }
    // The player is a shared instance that was handed this test's document and editor, so it is
    // stopped before the test gives them up.
    player.playAbort();
}

}  // namespace
