// Expert rows: phrases dropped from the palette, chord changes re-rendering
// what follows the chords, and note ends dragged to a new length.

#include <QMimeData>
#include <QTest>

#include "RowEditTestSupport.h"
#include "model/KxPatternContainer.h"
#include "model/KxPhraseDrag.h"
#include "model/ModelNotifications.h"
#include "platform/Archive.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/QtMimeData.h"
#include "tests/phrases/PhraseLibraryFixture.h"
#include "theory/KxPercussionInfo.h"
#include "views/KxExpertTrackView.h"
#include "views/KxRhythmClefTrackView.h"
#include "views/KxRhythmTrackView.h"

namespace {

using viewstest::SongSentence;

// An expert row that counts the inspector's refreshes.
class CountingRow : public KxExpertTrackView {
public:
    // Counts the call and skips the base class's work, so a test reads how often the row asked the
    // inspector to refresh.
    void setEnabledNoteAction() override { ++refreshes; }
    int refreshes = 0;
};

// The areas a widget was asked to paint.
class PaintLog : public QObject {
public:
    // Watches the widget from outside through an event filter, so the widget's own painting code
    // stays as it is.
    explicit PaintLog(QWidget* w) { w->installEventFilter(this); }
    // Joins the areas of successive paint events into one region. Returning false passes the event
    // on, so the widget still paints itself.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion region;
};

// A pattern block that counts its renderings.
class CountingPattern : public KxPatternContainer {
public:
    // Does not call the base, so a block in these tests counts the request and renders nothing.
    void captureContents() override { ++captures; }
    int captures = 0;
};

// Fixture of eight 4/4 bars with one chord a bar, a track and an expert row showing that track.
// The tests edit through the row, then compare the track's archive, the undo stack and the beep
// count.
class ExpertRowTest : public phrasetest::PhraseLibraryFixture {
protected:
    // The library fixture comes first because phrases are later written into its folders. settle()
    // comes last, so whatever the setup recorded or beeped does not count in a test.
    void SetUp() override {
        PhraseLibraryFixture::SetUp();
        sentence = std::make_unique<SongSentence>(true, 4, 4, 8);
        sentence->makeChordTrack({"C", "F", "G", "C", "C", "F", "G", "C"});
        track = sentence->addTrack(2);
        editor.shown = sentence.get();
        row = std::make_unique<KxExpertTrackView>();
        attachRow(*row, *track, editor, 4, 4, 8);
        settle();
    }
    // The track's pointer to the row is cleared before the row is destroyed, since the track
    // outlives it.
    void TearDown() override {
        track->setNoteView(nullptr);
        row.reset();
        PhraseLibraryFixture::TearDown();
    }
    // Starts the bookkeeping afresh: the open user action is closed first, then the stack is
    // emptied, and the beeps go back to zero. Call it after preparing a scene and before the edit
    // whose undo steps or beeps are counted.
    void settle() {
        sentence->undo.endUserAction();
        sentence->undo.removeAllActions();
        vd::Beep::resetCount();
    }
    // The track as archived bytes. Comparing two of them shows whether an undo or a refused edit
    // left everything that gets archived as it was.
    std::vector<std::uint8_t> state() { return modeltest::archive(vd::ArchiveValue(track)); }
    // A point in the middle of the row's height at a bar's first beat.
    vd::Point at(int bar) const { return {double(row->convertXposFrombar(bar, 0, 0) + 4), row->height() / 2}; }
    // A palette drag of a library file.
    std::unique_ptr<vd::MemoryPasteboard> drag(const std::string& file, int bars = 4) {
        // One chord entry stands for one bar, so the number of entries sets the phrase's length:
        // bars = 2 makes a phrase of 7680 ticks.
        phrasetest::PhraseSpec spec;
        spec.chords.assign(std::size_t(bars), " 0-I");
        const auto path = writePhrase(file, spec);
        // The palette keeps the catalog that tells drops of one phrase apart.
        KxPhrase::createPhraseCatalog();
        auto pb = std::make_unique<vd::MemoryPasteboard>();
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(KxPhraseDrag::writePath(path.string(), *pb));
        return pb;
    }
    // Picks the phrase containers in the order the track holds them. The class check is what makes
    // the static cast valid.
    std::vector<std::shared_ptr<KxPhraseContainerBase>> phraseContainers() const {
        std::vector<std::shared_ptr<KxPhraseContainerBase>> list;
        for (const auto& c : track->contents())
            if (c->containerClass() == KxContainerClass::Phrase)
                list.push_back(std::static_pointer_cast<KxPhraseContainerBase>(c));
        return list;
    }

    // Declared before the row, so it is destroyed after it. Its shown pointer refers to the
    // sentence without owning it.
    viewstest::FakeSentenceEditor editor;
    std::unique_ptr<SongSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxExpertTrackView> row;
};

// The phrase has four bars, but from bar 7 only bars 7 and 8 are left, so the container gets 2 *
// 3840 = 7680 ticks. One undo must bring back the track's exact bytes.
TEST_F(ExpertRowTest, DropMakesAContainerClippedAtTheEndInOneUndoStep) {
    auto pb = drag("Jazz/Walk-A.vrdz2", 4);
    const auto before = state();
    ASSERT_TRUE(row->performDragOperation(*pb, at(7)));
    sentence->undo.endUserAction();
    auto list = phraseContainers();
    // Fatal, because the lines below index the list and would read past its end if the drop had
    // made nothing.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->bar(), 7);
    EXPECT_EQ(list[0]->beat(), 0);
    EXPECT_EQ(list[0]->noteDuration(), 2 * 3840);  // 4 bars at bar 7 of 8
    EXPECT_EQ(list[0]->accent(), 2);
    ASSERT_TRUE(list[0]->phrase());
    EXPECT_EQ(list[0]->phrase()->phraseName(), "Walk-A");
    EXPECT_EQ(sentence->undo.undoCount(), 1u);
    EXPECT_EQ(sentence->undo.undoActionName(), "DragPhrase");
    sentence->undo.undo();
    EXPECT_EQ(state(), before);
}

// Sends the same palette drag as Qt events, to check the path from the widget's event handlers to
// the placed phrase.
TEST_F(ExpertRowTest, AWidgetDropOfThePaletteDragPlacesThePhrase) {
    auto pb = drag("Jazz/Walk-A.vrdz2", 2);
    // Must outlive both events, as Qt's drag events keep a plain pointer to the mime data and do
    // not own it.
    std::unique_ptr<QMimeData> mime(vd::mimeDataFromPasteboard(*pb));
    const vd::Point p = at(3);
    // The row measures y from its bottom edge and Qt from the top, so the height minus y converts
    // one into the other.
    const QPointF widgetPoint(p.x, row->height() - p.y);
    QDropEvent drop(widgetPoint, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // The application hands a drop only to the widget the drag entered.
    QDragEnterEvent enter(widgetPoint.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QApplication::sendEvent(row.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    auto list = phraseContainers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->bar(), 3);
}

// The phrase is written in C and the sentence is in D, so its notes 48 and 50 move up two
// semitones to 50 and 52. A second drop must reuse the moved phrase: moving it again would give 52
// and 54.
TEST_F(ExpertRowTest, SecondDropOfOnePhraseSharesItAndDropOnAContainerReplacesItsPhrase) {
    // Set before the first drop, because the drop is what brings the phrase into the sentence's
    // key.
    sentence->key = "D ";
    auto walk = drag("Jazz/Walk-A.vrdz2", 2);
    // The phrase's own notes, 48 and 50 as written in C.
    auto pitches = [](const KxPhraseProtocol& p) {
        std::vector<int> out;
        for (const auto& c : p.instruments().front()->contents())
            if (c->containerClass() == KxContainerClass::Note)
                out.push_back(static_cast<const KxNoteContainer&>(*c).note()->realNoteNumber());
        return out;
    };
    ASSERT_TRUE(row->performDragOperation(*walk, at(1)));
    EXPECT_EQ(pitches(*phraseContainers()[0]->phrase()), (std::vector<int>{50, 52})) << "brought into D";
    ASSERT_TRUE(row->performDragOperation(*walk, at(5)));
    auto list = phraseContainers();
    ASSERT_EQ(list.size(), 2u);
    // Compares the pointers, so two equal copies of the phrase would fail here.
    EXPECT_EQ(list[0]->phrase(), list[1]->phrase());
    EXPECT_EQ(list[0]->phrase()->rootKey(), "D ");
    EXPECT_EQ(pitches(*list[0]->phrase()), (std::vector<int>{50, 52})) << "not moved a second time";

    // A rhythm phrase keeps its own key.
    phrasetest::PhraseSpec drums;
    drums.type = 1;
    const auto drumPath = writePhrase("Jazz/Drums-A.vrdz1", drums);
    // The catalog is built again because this file was written directly and not through drag().
    KxPhrase::createPhraseCatalog();
    vd::MemoryPasteboard drumDrag;
    ASSERT_TRUE(KxPhraseDrag::writePath(drumPath.string(), drumDrag));
    ASSERT_TRUE(row->performDragOperation(drumDrag, at(7)));
    for (const auto& c : phraseContainers())
        if (c->bar() == 7) {
            // The sentence is in D, yet the drum phrase still reports C, so it was not transposed.
            EXPECT_EQ(c->phrase()->rootKey(), "C ");
        }

    // Forgets the three drops above, so the undo count at the end covers just the replacement.
    settle();
    // Four bars dropped on a container of two. The container takes the new phrase and keeps its
    // own length, 7680 ticks.
    auto other = drag("Jazz/Other-B.vrdz2", 4);
    ASSERT_TRUE(row->performDragOperation(*other, at(1)));
    sentence->undo.endUserAction();
    list = phraseContainers();
    ASSERT_EQ(list.size(), 3u);
    // Drops the third entry, then takes whichever of the other two starts at bar 1, so the order
    // of those two does not matter.
    list.erase(list.begin() + 2, list.end());
    auto first = list[0]->bar() == 1 ? list[0] : list[1];
    EXPECT_EQ(first->phrase()->phraseName(), "Other-B");
    EXPECT_EQ(first->noteDuration(), 2 * 3840);  // its span stays
    ASSERT_EQ(row->selectedContainers().size(), 1u);
    EXPECT_EQ(row->selectedContainers()[0].get(), first.get());
    EXPECT_EQ(sentence->undo.undoCount(), 1u);
    EXPECT_EQ(sentence->undo.undoActionName(), "DragPhrase");
}

// Tries a path outside the library, bytes that are no archive, an empty pasteboard, an overlap and
// a locked row. In none of these cases may the track gain a container.
TEST_F(ExpertRowTest, RefusedDropsChangeNothing) {
    // A file outside the library, named by a drag that is not ours.
    const auto outside = _home / "outside.vrdz2";
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the drag names it.
        std::ofstream(outside, std::ios::binary).write("x", 1);
    }
    vd::MemoryPasteboard foreign;
    // A well-formed archive of a path to a file that exists, so the refusal has to come from where
    // the file lies.
    foreign.setData(KxPhraseDrag::kDragType,
                    vd::ArchiveWriter::archivedData(vd::ArchiveValue(std::string(outside.string()))));
    vd::MemoryPasteboard garbage;
    garbage.setData(KxPhraseDrag::kDragType, {1, 2, 3, 4});
    vd::MemoryPasteboard empty;
    auto good = drag("Jazz/Walk-A.vrdz2", 2);
    // Fills bars 3 and 4. The state saved below therefore includes this container, and a later
    // drop has something to run into.
    ASSERT_TRUE(row->performDragOperation(*good, at(3)));
    settle();
    const auto before = state();
    EXPECT_FALSE(row->performDragOperation(foreign, at(1)));
    EXPECT_FALSE(row->performDragOperation(garbage, at(1)));
    EXPECT_FALSE(row->performDragOperation(empty, at(1)));
    // Overlapping the container at bar 3 from bar 2: the beep.
    EXPECT_FALSE(row->performDragOperation(*good, at(2)));
    // Four refusals but one beep: the three drags without a usable phrase are turned down
    // silently, and the overlap is the one heard.
    EXPECT_EQ(vd::Beep::count(), 1);
    sentence->undo.endUserAction();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(sentence->undo.undoCount(), 0u);
    // A locked row beeps and takes nothing.
    track->setWriteEnabled(false);
    // Bars 6 and 7 are free, so the lock is the one thing that can stop this drop.
    EXPECT_FALSE(row->performDragOperation(*good, at(6)));
    EXPECT_EQ(vd::Beep::count(), 2);
    EXPECT_EQ(phraseContainers().size(), 1u);
}

// A notification that names a chord renders the blocks of that chord's bar again. One with a null
// object renders both blocks.
TEST_F(ExpertRowTest, ChordChangeRecapturesTheBlocksOfItsBar) {
    auto p1 = std::make_shared<CountingPattern>();
    auto p3 = std::make_shared<CountingPattern>();
    for (auto& [p, bar] : {std::pair{p1, 1}, std::pair{p3, 3}}) {
        p->setTrack(track.get());
        p->setBar_noUndo(bar, 0, 0, 3840);
        p->setNote_noUndo(std::make_shared<KxNote>("C ", 4, 100, 0));
        track->addContents(p);
    }
    // Setting notes and adding the blocks may already have asked for renderings, so the counts
    // restart here.
    p1->captures = p3->captures = 0;
    auto& center = vd::NotificationCenter::defaultCenter();
    // The chords lie one to a bar, so index 2 is the chord of bar 3.
    const KxContainer* chord3 = sentence->chordTrack()->contents()[2].get();
    center.post(kChordDidChangeNotification, chord3);
    EXPECT_EQ(p1->captures, 0);
    EXPECT_EQ(p3->captures, 1);
    // No chord is named, so the counts go from 0 to 1 for bar 1 and from 1 to 2 for bar 3.
    center.post(kChordDidChangeNotification, nullptr);
    EXPECT_EQ(p1->captures, 1);
    EXPECT_EQ(p3->captures, 2);
}

// Drags the end of a quarter at beat 0 to just past the start of beat 2, which makes it 2 * 960 =
// 1920 ticks long. Its start must not move.
TEST_F(ExpertRowTest, DraggingANoteEndSetsItsDurationInOneUndoStep) {
    auto c = modeltest::addNote(*track, 1, 0, 0, 960, 0, "C ", 5);
    // The grip below is taken from the container, so the container first needs the bounds the
    // row's layout gives it.
    c->setBounds(row->convertRect(c.get()));
    row->setSelectedContainers({c});
    settle();
    const auto before = state();
    const vd::Rect grip = c->draggingRect();
    const auto widgetPoint = [&](double x, double y) { return QPoint(int(x), int(row->height() - y)); };
    const double y = grip.y + grip.height / 2;
    QTest::mousePress(row.get(), Qt::LeftButton, {}, widgetPoint(grip.x + 2, y));
    const int target = row->convertXposFrombar(1, 2, 0) + 1;
    // Built by hand so that it reports the left button as held. No button changes during a move,
    // hence NoButton as the first of the two.
    QMouseEvent move(QEvent::MouseMove, widgetPoint(target, y), row->mapToGlobal(widgetPoint(target, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.get(), &move);
    QTest::mouseRelease(row.get(), Qt::LeftButton, {}, widgetPoint(target, y));
    sentence->undo.endUserAction();
    EXPECT_EQ(c->noteDuration(), 2 * 960);
    EXPECT_EQ(c->bar(), 1);
    EXPECT_EQ(sentence->undo.undoCount(), 1u);
    EXPECT_EQ(sentence->undo.undoActionName(), "ChangeDuration");
    sentence->undo.undo();
    EXPECT_EQ(state(), before);
}

TEST_F(ExpertRowTest, WithCommandAClickPutsTheEntryNoteOnTheFineGrid) {
    // 1000 ticks into bar 1: beat 1, position 40, between the quarter's
    // sixteenths of the inspector's grid.
    const double x = row->convertXposFrombar(1, 1, 40) + 0.5;
    // The row has its own height(), so the widget's whole-pixel height is asked for by its
    // qualified name.
    const QPoint p(int(std::lround(x)), row->QWidget::height() / 2);
    const auto& entry = row->entryNoteContainer();
    // Qt reports the Command key of macOS as ControlModifier.
    QTest::mouseClick(row.get(), Qt::LeftButton, Qt::ControlModifier, p);
    // Within a pixel (17 ticks) of it, on the 10-tick grid.
    EXPECT_EQ(std::tuple(entry->bar(), entry->beat()), std::tuple(1, 1));
    // One pixel covers about 17 ticks and the grid then rounds to tens, so the click may land up
    // to 20 ticks from 40.
    EXPECT_NEAR(entry->position(), 40, 20);
    EXPECT_EQ(entry->position() % 10, 0);
    QTest::mouseClick(row.get(), Qt::LeftButton, Qt::NoModifier, p, 300);
    EXPECT_EQ(entry->beat(), 1);
    // A quarter has 960 ticks, so sixteenths lie 240 apart and the 40 reached with Command is no
    // longer allowed.
    EXPECT_EQ(entry->position() % 240, 0) << "the inspector's grid without Command";
    EXPECT_FALSE(row->withCommandKey());
}

// The track starts empty, so one call must leave a single pattern block that already has notes,
// and one undo must empty the track again.
TEST_F(ExpertRowTest, ShiftCreateMakesAChordToneBlockInOneUndoStep) {
    const auto before = state();
    row->createNoteWithShiftKey(true);
    sentence->undo.endUserAction();
    ASSERT_EQ(track->contents().size(), 1u);
    const auto& c = track->contents()[0];
    ASSERT_EQ(c->containerClass(), KxContainerClass::Pattern);
    EXPECT_FALSE(static_cast<const KxPatternContainer&>(*c).notes().empty());
    EXPECT_EQ(sentence->undo.undoCount(), 1u);
    sentence->undo.undo();
    EXPECT_EQ(state(), before);
}

// Capturing takes the phrase container off the track and puts its rendered notes there as ordinary
// notes, in one undo step.
TEST_F(ExpertRowTest, CapturePhraseReplacesTheContainerByItsNotes) {
    auto walk = drag("Jazz/Walk-A.vrdz2", 2);
    ASSERT_TRUE(row->performDragOperation(*walk, at(1)));
    auto list = phraseContainers();
    ASSERT_EQ(list.size(), 1u);
    // Counted in advance, because the container is gone from the track after the capture.
    const auto rendered = list[0]->capturedContents().size();
    ASSERT_GT(rendered, 0u);
    row->setSelectedContainers({list[0]});
    settle();
    const auto before = state();
    row->capturePhrase();
    sentence->undo.endUserAction();
    EXPECT_TRUE(phraseContainers().empty());
    EXPECT_GE(track->contents().size(), rendered);
    for (const auto& c : track->contents()) EXPECT_EQ(c->containerClass(), KxContainerClass::Note);
    // The selection must not keep the container that has just left the track.
    EXPECT_TRUE(row->selectedContainers().empty());
    sentence->undo.undo();
    EXPECT_EQ(state(), before);
}

// The row sits 200 pixels down in an area 600 high and as wide as the row. A change to one note
// must repaint the full row and the area above and below it, not just the note's rectangle.
TEST_F(ExpertRowTest, AContainerChangeRedrawsTheWholeRowAndItsStaffColumnAndRefreshesTheInspector) {
    QWidget area;
    area.resize(row->width(), 600);
    CountingRow counting;
    // The area becomes the parent but does not delete the row: the row was declared later, so it
    // is destroyed first and leaves its parent by itself.
    counting.setParent(&area);
    counting.setSentenceEdtior(&editor);
    counting.setInstrument(track.get());
    counting.setGeometry(0, 200, row->width(), int(counting.height()));
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Lets the first paints of the shown window pass before the logs are attached.
    QApplication::processEvents();
    PaintLog rowPaint(&counting), areaPaint(&area);
    // Not selected: a note row would leave the inspector alone.
    auto c = modeltest::addNote(*track, 2, 0, 0, 960, 0, "C ", 5);
    counting.refreshes = 0;
    counting.invalidateContainer(c.get());
    QApplication::processEvents();
    EXPECT_EQ(rowPaint.region.boundingRect(), counting.rect());
    EXPECT_EQ(areaPaint.region.boundingRect(), area.rect()) << "the column at the staff area's full height";
    EXPECT_EQ(counting.refreshes, 1);
}

// A rhythm row of its own track in the expert row's sentence.
class RhythmCaptureTest : public ExpertRowTest {
protected:
    // Adds a second track with drums 35, 36 and 38, shown by a rhythm row and its header. It
    // settles again because this work comes after the base fixture's own settle().
    void SetUp() override {
        ExpertRowTest::SetUp();
        drums = sentence->addTrack(3);
        // The header lays the lanes out, as the editor's pairing does.
        header.setSentenceEdtior(&editor);
        header.setInstrument(drums.get());
        drums->setClefView(&header);
        KxTrack::DrumMap map;
        for (int n : {35, 36, 38}) map.push_back(std::make_shared<KxPercussionInfo>(n, "Drum" + std::to_string(n)));
        drums->setDrumsetMap(map);
        rhythm = std::make_unique<KxRhythmTrackView>();
        rhythm->setSentenceEdtior(&editor);
        rhythm->setInstrument(drums.get());
        drums->setNoteView(rhythm.get());
        rhythm->initEntryContainer();
        rhythm->resize(row->width(), int(rhythm->height()));
        drums->setNoteDisp(false);
        drums->setWriteEnabled(true);
        sentence->editor = &layout;
        settle();
    }
    // The track lets go of its header and row before the row is destroyed, and the base fixture is
    // taken down last.
    void TearDown() override {
        drums->setClefView(nullptr);
        drums->setNoteView(nullptr);
        rhythm.reset();
        ExpertRowTest::TearDown();
    }
    // The drum notes in the order of the map, which is the order the tests expect of the lanes.
    std::vector<int> lanes() const {
        std::vector<int> out;
        for (const auto& d : drums->drumsetMap()) out.push_back(d->noteNumber());
        return out;
    }

    modeltest::FakeEditor layout;
    KxRhythmClefTrackView header;
    std::shared_ptr<KxTrack> drums;
    std::unique_ptr<KxRhythmTrackView> rhythm;
};

// After the capture the track plays 36 from its own hit and 48 and 50 from the phrase, so the
// lanes become those three. Drums 35 and 38 are not played and lose their lanes. One undo restores
// both the map and the contents.
TEST_F(RhythmCaptureTest, CapturingAPhraseLaysTheLanesOutForTheDrumsItPlays) {
    // The phrase's hits are notes 48 and 50, drums the map does not have.
    phrasetest::PhraseSpec beat;
    beat.type = 1;
    const auto path = writePhrase("Rock/Beat-A.vrdz1", beat);
    KxPhrase::createPhraseCatalog();
    vd::MemoryPasteboard pb;
    ASSERT_TRUE(KxPhraseDrag::writePath(path.string(), pb));
    ASSERT_TRUE(rhythm->performDragOperation(pb, {double(rhythm->convertXposFrombar(1, 0, 0) + 4), 50}));
    auto hit = modeltest::addNote(*drums, 4, 0, 0, 480, 0, "C ", 2);  // note 36, kept
    hit->setNote_noUndo(std::make_shared<KxNote>(36, 127, KxNote::kChordVoice));
    std::shared_ptr<KxContainer> phrase;
    for (const auto& c : drums->contents())
        if (c->containerClass() == KxContainerClass::Phrase) phrase = c;
    ASSERT_TRUE(phrase);
    rhythm->setSelectedContainers({phrase});
    settle();
    // state() would archive the expert row's track, so the drum track is archived here directly.
    const auto before = modeltest::archive(vd::ArchiveValue(drums));
    rhythm->capturePhrase();
    sentence->undo.endUserAction();
    EXPECT_EQ(lanes(), (std::vector<int>{36, 48, 50}));
    // The new lanes must make the editor lay its view out once.
    EXPECT_EQ(layout.calls, (modeltest::Calls{"setUpView 1"}));
    // The captured hits sit in their new lanes, not at the bottom.
    for (const auto& c : drums->contents()) {
        const auto& n = static_cast<const KxNoteContainer&>(*c);
        EXPECT_GT(n.bounds().y, 20) << n.note()->realNoteNumber();
    }
    sentence->undo.undo();
    EXPECT_EQ(lanes(), (std::vector<int>{35, 36, 38}));
    EXPECT_EQ(modeltest::archive(vd::ArchiveValue(drums)), before);

    // An expert row keeps its staff as it is.
    layout.calls.clear();
    // Both tracks share the sentence, and with it the recording editor, so a layout request from
    // the expert row would show up in the calls.
    auto walk = drag("Jazz/Walk-A.vrdz2", 2);
    ASSERT_TRUE(row->performDragOperation(*walk, at(1)));
    row->setSelectedContainers({phraseContainers()[0]});
    row->capturePhrase();
    EXPECT_TRUE(layout.calls.empty());
}

}  // namespace
