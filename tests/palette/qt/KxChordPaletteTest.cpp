// The palette window driven on a real sentence: its chord track stands in a
// small chord strip that keeps a selection and announces it as the editor's
// chord track will, so the palette sees only the notifications and the strip.
// Screenshots of the whole window go to VERDANTO_PALETTE_SHOTS (or the test
// temp folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <fstream>
#include <QTimer>
#include <QMessageBox>
#include <QDropEvent>
#include <QMimeData>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../FakeAuditionOutput.h"
#include "model/KxChordContainer.h"
#include "model/KxChordTrackViewProtocol.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"
#include "model/ModelNotifications.h"
#include "theory/KxNotesForAnalyze.h"
#include "palette/ui/KxChordMatrixView.h"
#include "palette/ui/KxChordPalette.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "tests/support/Screenshot.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

// The chord strip: one selected container, moved as the editor's strip moves it.
struct Strip : KxChordTrackViewProtocol {
    // Borrowed from the fixture and used without a null check, so it must be set before a method
    // that reads the track is called.
    KxSentence* sentence = nullptr;
    // Some tests assign this directly to select several containers at once. That posts nothing, so
    // they call the palette's containerChanged() themselves.
    std::vector<std::shared_ptr<KxChordContainer>> selection;

    // Builds a new list from the track on each call, so an index stays good only until the track
    // changes. The cast relies on the chord track holding nothing but chord containers.
    std::vector<std::shared_ptr<KxChordContainer>> all() const {
        std::vector<std::shared_ptr<KxChordContainer>> out;
        for (const auto& c : sentence->chordTrack()->contents())
            out.push_back(std::static_pointer_cast<KxChordContainer>(c));
        return out;
    }
    // Compares by identity, not by content. Null, or a container that has left the track, gives
    // -1, and the callers below count on that.
    int indexOf(const KxChordContainer* c) const {
        const auto list = all();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == c) return int(i);
        return -1;
    }
    // An index outside the track leaves the selection empty, and the notification is still posted.
    void select(int index) {
        const auto list = all();
        selection.clear();
        if (index >= 0 && index < int(list.size())) selection.push_back(list[std::size_t(index)]);
        // Posted after the selection is in place, so an observer that asks selectedContainer()
        // gets the new one.
        vd::NotificationCenter::defaultCenter().post(kContainerDidChangeNotification,
                                                     static_cast<KxChordTrackViewProtocol*>(this));
    }
    void forwardSelect(KxChordContainer* c) override {
        // Stops at the last container: with two of them, index 1 gives min(2, 1) = 1, which
        // selects it again and posts again. A container not in the track gives -1 + 1 = 0, the
        // first one. On an empty track the result is -1, so the selection is cleared.
        select(std::min(indexOf(c) + 1, int(all().size()) - 1));
    }
    // The first container stays selected, and one that is not in the track leads to the first as
    // well, since max(-2, 0) is 0.
    void backwardSelect(KxChordContainer* c) override { select(std::max(indexOf(c) - 1, 0)); }
    void invalidateContainer(KxChordContainer*, bool) override {}
    std::vector<std::shared_ptr<KxChordContainer>> selectedContainer() const override { return selection; }
    std::shared_ptr<KxChordContainer> beforeContainer(const KxChordContainer* c) const override {
        const int i = indexOf(c);
        // The first container (0) and an unknown one (-1) both have no predecessor.
        return i > 0 ? all()[std::size_t(i - 1)] : nullptr;
    }
};

// Gives the palette its sentence and its strip; the remaining calls of the protocol do nothing
// here.
struct Editor : KxSentenceEditorProtocol {
    KxSentenceProtocol* shown = nullptr;
    Strip strip;
    KxSentenceProtocol* selectedSentence() const override { return shown; }
    // The accessor is const while callers need a strip they can move, so the const is cast away.
    KxChordTrackViewProtocol* chordTrackView() const override { return const_cast<Strip*>(&strip); }
    void checkOverlap() override {}
    void muteUpdate(bool, KxTrack*) override {}
    void setUpView(bool) override {}
};

struct Document : KxDocumentProtocol {
    // Mutable because the const accessor below hands out a writable manager.
    mutable vd::UndoManager undo;
    std::shared_ptr<KxMidiInfo> info = std::make_shared<KxMidiInfo>();
    Editor* editor = nullptr;
    vd::UndoManager* undoManager() const override { return &undo; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return info; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return editor; }
};

QString shotPath(const QString& name) {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("VERDANTO_PALETTE_SHOTS"); env && *env)
        return QDir(QString::fromLocal8Bit(env)).filePath(name);
    return vdtest::screenshotPath(name);
}

// Wires one sentence, document, editor strip and palette together for each test. Tests change the
// strip or the track and then read the palette's controls, the chords in the containers, the undo
// manager and the notes counted by the output.
class ChordPaletteWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelArchiveClasses();
        // The process id keeps test runs of other build trees on the same
        // machine away from this run's file.
        favoritesPath = ::testing::TempDir() + "palette-window-favorites-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A file left under the same name would otherwise be taken for this test's favourites.
        std::filesystem::remove(favoritesPath);
        sentence = std::make_shared<KxSentence>();
        sentence->setDocument(&doc);
        doc.editor = &editor;
        editor.shown = sentence.get();
        editor.strip.sentence = sentence.get();
        // Built only once sentence, document, editor and strip point at one another, so the
        // palette is handed a complete editor.
        palette = std::make_unique<KxChordPalette>(favoritesPath);
        palette->setAuditionOutput(&output);
        palette->setMainWindow(&editor);
        palette->windowDidLoad();
    }
    void TearDown() override {
        // The palette goes first, while the editor and output it points to still exist, and its
        // favourites file is removed after it.
        palette.reset();
        std::filesystem::remove(favoritesPath);
    }

    // Whole-bar chord containers from bar 1 on ("" for an empty one), in C.
    void setChords(const std::vector<std::string>& chords, const std::string& key = "C ") {
        KxTrack& track = *sentence->chordTrack();
        // Walks a copy of the list, because removeContents() changes the one the track holds.
        for (const auto& c : KxTrack::ContainerList(track.contents())) track.removeContents(c);
        int bar = 1;
        for (const auto& name : chords) {
            auto c = std::make_shared<KxChordContainer>();
            // The name is a degree read in the key: with "C ", " 0-IV" comes out as F and " 0-VIm"
            // as Am.
            if (!name.empty()) c->setChord(std::make_shared<KxChord>(name, key));
            // Bars count from 1 and go up by one for each name, empty ones included, so index i of
            // the list lies in bar i + 1.
            c->setBar_noUndo(bar++, 0, 0, KxSentenceProtocol::kWholeNoteTicks);
            c->setSentence(sentence.get());
            track.addContents(c);
        }
        // Forgets the steps left by the setup, so that canUndo() and undoCount() tell only of what
        // the test does next.
        doc.undo.removeAllActions();
    }
    // There is no range check: the index must lie within the track as it is now.
    std::shared_ptr<KxChordContainer> container(int i) const { return editor.strip.all()[std::size_t(i)]; }
    // A missing chord reads as "-", so a comparison fails with a readable text instead of
    // dereferencing null.
    static std::string name(const std::shared_ptr<KxChord>& c) { return c ? c->chordNameInKey() : "-"; }
    std::string containerName(int i) const { return name(container(i)->chord()); }
    // Bars count from 1 and beats from 0; the duration is in ticks, 960 for one beat. The note
    // goes to the second instrument track.
    void addMelodyNote(int bar, int beat, int duration, int number) {
        KxTrack& melody = *sentence->instruments()[1];
        auto c = std::make_shared<KxNoteContainer>();
        c->setNote_noUndo(std::make_shared<KxNote>(number, 100, 0));
        c->setBar_noUndo(bar, beat, 0, duration);
        c->setTrack(&melody);
        melody.addContents(c);
    }
    // Edits made since the last step belong to one open group until this is called; a single
    // undo() then takes them all back.
    void closeStep() { doc.undo.endUserAction(); }

    // Members are destroyed from the bottom up, so the palette and the sentence go before the
    // editor and the document they point to.
    Document doc;
    Editor editor;
    std::shared_ptr<KxSentence> sentence;
    FakeAuditionOutput output;
    std::string favoritesPath;
    std::unique_ptr<KxChordPalette> palette;
};

TEST_F(ChordPaletteWindow, FollowsTheSelectedContainerAndItsPredecessorThroughTheLock) {
    setChords({" 0-I", " 0-IV", ""});
    // Locked before the selection is made, to show that following a container sets the previous
    // chord in spite of the lock.
    palette->setBeforeLock(true);
    editor.strip.select(1);

    EXPECT_EQ(palette->curContainer(), container(1));
    EXPECT_EQ(palette->selectedChordView(), KxChordViewRole::Container);
    EXPECT_EQ(name(palette->targetChord()), "F");
    EXPECT_NE(palette->targetChord(), container(1)->chord());  // a copy, not the container's chord
    EXPECT_EQ(name(palette->beforeChord()), "C");              // set even though the lock was on
    EXPECT_TRUE(palette->isBeforeLock());
    // Slots 0 to 2 of an F chord are F, A and C; a checked cell is a note that is not omitted.
    EXPECT_EQ(palette->omitCell(0)->text(), "F");
    EXPECT_EQ(palette->omitCell(1)->text(), "A");
    EXPECT_TRUE(palette->omitCell(2)->isChecked());
    EXPECT_FALSE(palette->isInversionEnabled(4));  // no note in slot 4
    EXPECT_TRUE(palette->targetSmoothingButton()->isEnabled());
    EXPECT_FALSE(palette->overRideButton()->isEnabled());  // the container view is selected

    // An empty container: no target, the controls cleared and disabled.
    editor.strip.select(2);
    EXPECT_FALSE(palette->targetChord());
    EXPECT_EQ(palette->omitCell(0)->text(), "");
    EXPECT_FALSE(palette->isInversionEnabled(0));
    EXPECT_EQ(name(palette->beforeChord()), "F");

    // The editor closes: nothing of it is kept.
    vd::NotificationCenter::defaultCenter().post("SentenceEditorwillClose", &editor);
    EXPECT_FALSE(palette->curContainer());
    EXPECT_FALSE(palette->sentenceEditor());
    EXPECT_FALSE(palette->analyzeButton()->isEnabled());
}

TEST_F(ChordPaletteWindow, ReturnWritesTheCurrentChordAndMovesOnUndoably) {
    setChords({" 0-I", " 0-IV"});
    editor.strip.select(0);

    // No current chord: nothing written, no step.
    QTest::keyClick(palette.get(), Qt::Key_Return);
    EXPECT_EQ(containerName(0), "C");
    EXPECT_FALSE(doc.undo.canUndo());

    // Row 8, column 3 is G7 in C; row 7, column 1, used further down, is the C chord.
    auto g7 = KxChord::createChordFromMatrixRow(8, 3, "C ");
    palette->selectCurChordView();
    palette->setCurChord(g7);
    EXPECT_TRUE(palette->overRideButton()->isEnabled());
    QTest::keyClick(palette.get(), Qt::Key_Return);
    EXPECT_EQ(containerName(0), "G7");
    EXPECT_NE(container(0)->chord(), g7);  // the container has its own copy
    EXPECT_EQ(palette->curContainer(), container(1));
    // Moving on makes the container just written the predecessor, so its new chord shows up as the
    // previous one.
    EXPECT_EQ(name(palette->beforeChord()), "G7");
    EXPECT_EQ(doc.undo.undoActionName(), "Set Chord");

    // The last container keeps the selection.
    palette->setCurChord(KxChord::createChordFromMatrixRow(7, 1, "C "));
    // The strip cannot go past its last container, so the chord is written there and the same
    // container is selected again.
    palette->sendChordToContainer();
    EXPECT_EQ(containerName(1), "C");
    EXPECT_EQ(palette->curContainer(), container(1));

    closeStep();
    // Both writes fall into the step closed just above, so one undo brings back C and F together.
    doc.undo.undo();
    EXPECT_EQ(containerName(0), "C");
    EXPECT_EQ(containerName(1), "F");
}

// The selected view decides what a voicing control edits: the container's chord through the undo
// manager, the current chord in place, or nothing at all.
TEST_F(ChordPaletteWindow, VoicingControlsEditTheContainerWithUndoAndTheCurrentChordWithout) {
    setChords({" 0-I", " 0-V"});
    editor.strip.select(1);

    // Container chord view: the container changes, with a named step.
    palette->selectInversion(1);
    EXPECT_EQ(container(1)->chord()->inversion(), 1);
    EXPECT_EQ(palette->selectedInversionColumn(), 1);
    EXPECT_EQ(doc.undo.undoActionName(), "Inversion");
    // Closed here so that the undo below takes back the inversion and the later tension edits form
    // a step of their own.
    closeStep();
    doc.undo.undo();
    EXPECT_EQ(container(1)->chord()->inversion(), 0);
    EXPECT_EQ(palette->selectedInversionColumn(), 0);  // the controls followed the undo

    palette->addTension(0, "9");
    EXPECT_EQ(container(1)->chord()->componentNote(4), 3);
    // In omits() a 1 silences a slot and a 0 lets it sound. Adding the 9th opens slot 4 and closes
    // slot 0; "none" turns both round again.
    EXPECT_EQ(container(1)->chord()->omits()[4], 0);
    EXPECT_EQ(container(1)->chord()->omits()[0], 1);  // the 9th replaces the root
    EXPECT_EQ(doc.undo.undoActionName(), "Add Tension");
    palette->addTension(0, "none");
    EXPECT_EQ(container(1)->chord()->omits()[4], 1);
    EXPECT_EQ(container(1)->chord()->omits()[0], 0);
    closeStep();

    // Current-chord view: the current chord alone changes, no step.
    auto cur = KxChord::createChordFromMatrixRow(7, 1, "C ");
    palette->selectCurChordView();
    palette->setCurChord(cur);
    // Taken after the container's step is closed, so that a step recorded by the edits below would
    // raise the count.
    const std::size_t steps = doc.undo.undoCount();
    const auto containerChord = container(1)->chord();
    palette->selectInversion(2);
    palette->chgOct(KxChordPalette::kBassOctTag, 1);
    EXPECT_EQ(cur->inversion(), 2);
    EXPECT_EQ(cur->bassOct(), 1);
    // The bass tag sends the change to bassOct() alone; the octaves of the single notes stay at
    // their initial values.
    EXPECT_EQ(cur->noteOcts(), (KxChord::Slots{}));
    EXPECT_EQ(doc.undo.undoCount(), steps);
    EXPECT_EQ(container(1)->chord(), containerChord);

    // Omit the fifth of the current chord through its cell.
    palette->selectOmit({1, 1, 0, 0, 0, 0});
    // The list given to selectOmit() has 1 for a note that is kept, the reverse of omits(): its
    // third entry is 0, so omits()[2] becomes 1.
    EXPECT_EQ(cur->omits()[2], 1);
    EXPECT_FALSE(palette->omitCell(2)->isChecked());

    // Nothing selected: nothing changes.
    palette->setSelectedChordView(KxChordViewRole::None);
    palette->selectInversion(0);
    EXPECT_EQ(cur->inversion(), 2);
}

TEST_F(ChordPaletteWindow, MelodyUnderTheContainerRanksCandidates) {
    struct Case {
        const char* key;
        int mode;
        std::vector<int> melody;  // one beat each
        // The name expected at the top of the list. The notes 72, 76, 79 are C, E, G and give C;
        // 64, 68, 71, 74 are E, G sharp, B, D and give E7.
        const char* best;
    } cases[] = {
        {"C ", 0, {72, 76, 79, 76}, "C"},
        {"A ", 1, {64, 68, 71, 74}, "E7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sentence->setRootKey(c.key, 0);
        sentence->setKeyMode(c.mode);
        // Both cases run on one sentence, and setChords() replaces only the chord track, so the
        // notes of the case before have to go here.
        for (const auto& t : sentence->instruments())
            for (const auto& n : KxTrack::ContainerList(t->contents())) t->removeContents(n);
        setChords({"", ""}, c.key);
        int beat = 0;
        for (int number : c.melody) addMelodyNote(1, beat++, 960, number);
        // The palette is told of the key after root and mode are both set and before it ranks
        // anything in that key.
        palette->keyChanged();
        editor.strip.select(0);
        palette->analyzeChordFromMeloday();
        EXPECT_EQ(name(palette->curChord()), c.best);
        EXPECT_EQ(palette->selectedChordView(), KxChordViewRole::Current);
        // Stops the test if the rows are missing, since the lines below read items from rows 0 and
        // 1.
        ASSERT_EQ(palette->candidatesTable()->rowCount(), 15);
        EXPECT_EQ(palette->candidatesTable()->item(0, 0)->text().toStdString(), c.best);

        // A click on a row makes that candidate current and sounds it.
        const std::string second = palette->candidatesTable()->item(1, 0)->text().toStdString();
        // Counted just before the click, so that notes sounded earlier do not pass for the
        // candidate's.
        const int sounded = output.onCount();
        palette->selectCandidate(1);
        EXPECT_EQ(name(palette->curChord()), second);
        EXPECT_GT(output.onCount(), sounded);

        // No notes under the second container: no current chord, no rows.
        editor.strip.select(1);
        palette->analyzeChordFromMeloday();
        EXPECT_FALSE(palette->curChord());
        EXPECT_EQ(palette->candidatesTable()->rowCount(), 0);
    }
}

TEST_F(ChordPaletteWindow, PlayedNotesRankWhileThePaletteIsShown) {
    setChords({"", ""});
    editor.strip.select(0);
    KxNotesForAnalyze played;
    // The notes 55, 59, 62, 65 are G, B, D, F, hence the G7 expected below.
    for (int number : {55, 59, 62, 65}) played.setNotesInf(std::uint8_t(number), 100, 960, false, played.noOfNotes());
    auto& center = vd::NotificationCenter::defaultCenter();
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    // The sentence editor routes played notes: the palette does not take
    // them itself, so no chord is analysed twice.
    center.post("commingNotesForAnalyze", &played);
    EXPECT_FALSE(palette->curChord());
    palette->analyzeChord(played);
    EXPECT_EQ(name(palette->curChord()), "G7");
    EXPECT_EQ(palette->candidatesTable()->rowCount(), 15);
    EXPECT_TRUE(palette->candidatesTable()->selectedItems().isEmpty()) << "an analysis selects no row";

    // A candidate sounds while the button is held on its row, is marked in
    // the matrix, and leaves the keys to the matrix.
    palette->activateWindow();
    // The focus check at the end needs an active window: without one QApplication::focusWidget()
    // is null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(palette.get()));
    QTableWidget* table = palette->candidatesTable();
    // The point is in viewport coordinates, and the mouse events go to the viewport too, because
    // that is where an item view receives them.
    const QPoint second = table->visualRect(table->model()->index(1, 0)).center();
    const std::string secondName = table->item(1, 0)->text().toStdString();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(name(palette->curChord()), secondName);
    EXPECT_GT(output.hanging(), 0) << "sounding while held";
    // Keeps the event loop running for 700 ms, so that a timer ending the note within that time
    // would show.
    QTest::qWait(700);
    EXPECT_GT(output.hanging(), 0) << "a held candidate is not cut short";
    // Table rows and kept candidates share one order, so index 1 is the row that was pressed.
    const auto& kept = *palette->candidates().selectedCandidates()[1];
    EXPECT_EQ(std::pair(palette->matrixView()->selectedRow(), palette->matrixView()->selectedColumn()),
              std::pair(kept.row(), kept.column()));
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(output.hanging(), 0);
    EXPECT_EQ(QApplication::focusWidget(), palette->matrixView());
    palette->hide();
}

TEST_F(ChordPaletteWindow, ContainerRemovedWithoutNoticeIsNeverUsed) {
    setChords({" 0-I", " 0-IV"});
    editor.strip.select(1);
    // The strip and the track let go of the container without telling anyone.
    editor.strip.selection.clear();
    // The strip's selection and the track each hold a shared pointer, so both have to let go
    // before the container can disappear. container(1) is looked up while it is still in the
    // track.
    sentence->chordTrack()->removeContents(container(1));
    // Clears a step the removal may have left, so the last check speaks only for the palette.
    doc.undo.removeAllActions();
    EXPECT_FALSE(palette->curContainer());
    // Gives the palette a chord to send, so that it is the missing container that stops the write
    // and not a missing chord.
    palette->setCurChord(KxChord::createChordFromMatrixRow(8, 3, "C "));
    palette->sendChordToContainer();
    palette->selectInversion(1);
    palette->analyzeChordFromMeloday();
    EXPECT_FALSE(doc.undo.canUndo());
}

TEST_F(ChordPaletteWindow, FavoriteProgressionIsWrittenIntoTheChordTrack) {
    setChords({" 0-I", " 0-VIm", " 0-IIm", " 0-V", ""});
    // Four containers at once, which select() cannot do, so the palette is told by a direct call.
    // Their chords become one row of favourites.
    editor.strip.selection = {container(0), container(1), container(2), container(3)};
    palette->containerChanged(&editor.strip);
    palette->addProgression();
    ASSERT_EQ(palette->favorites().numberOfRows(), 1);
    ASSERT_EQ(palette->favoritesTable()->rowCount(), 1);

    // Fresh, empty containers: the chords found in them below can only have come from the
    // favourite.
    setChords({"", "", "", "", ""});
    editor.strip.select(0);
    palette->favoritesTable()->selectRow(0);
    // With 1 the selected row is written from the selected container onwards, one chord to a
    // container. Four chords fill indices 0 to 3 and leave the fifth empty.
    palette->settingDidEnd(1);
    EXPECT_EQ(containerName(0), "C");
    EXPECT_EQ(containerName(3), "G");
    EXPECT_EQ(container(4)->chord(), nullptr);
    EXPECT_EQ(palette->curContainer(), container(3));  // four chords: the selection stays on the last one

    // The double click sounds it chord by chord, every half second.
    palette->startFavoriteAudition(0);
    EXPECT_TRUE(palette->isFavoriteAuditionRunning());
    // Returns as soon as two notes have been started; the 30 seconds are only the limit for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return output.onCount() >= 2; }, 30000));
    palette->stopFavoriteAudition();
    EXPECT_EQ(output.hanging(), 0);

    palette->favoritesTable()->selectRow(0);
    // The argument is the answer to whether to delete: false keeps the row, true removes it.
    palette->deleteProgression(false);
    EXPECT_EQ(palette->favorites().numberOfRows(), 1);
    palette->deleteProgression(true);
    EXPECT_EQ(palette->favorites().numberOfRows(), 0);
}

TEST_F(ChordPaletteWindow, FavoritesReorderByDragAndStepWithTheArrows) {
    setChords({" 0-I", " 0-IV", " 0-V", " 0-VIm", ""});
    auto add = [&](int first, int second) {
        editor.strip.selection = {container(first), container(second)};
        palette->containerChanged(&editor.strip);
        palette->addProgression();
    };
    // The three rows start as C F, G C and Am G; the order checks below rest on this.
    add(0, 1);
    add(2, 0);
    add(3, 2);
    QTableWidget* table = palette->favoritesTable();
    palette->favoriteWindow()->show();
    ASSERT_EQ(table->rowCount(), 3);
    auto rows = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < table->rowCount(); ++r) out.push_back(table->item(r, 0)->text().toStdString());
        return out;
    };
    const auto before = rows();

    // Drags row 0 to a point of the viewport: above a row, or below them all.
    auto dragFirstTo = [&](int row) {
        // Made anew for each drag and owned here, since the drag events only point to the data. It
        // carries row 0.
        std::unique_ptr<QMimeData> data(table->model()->mimeData({table->model()->index(0, 0)}));
        EXPECT_TRUE(data);
        QPoint pos;
        // One pixel below a row's top edge means the place above that row; a row number equal to
        // the count means 20 pixels below the last row.
        if (row < table->rowCount())
            pos = table->visualRect(table->model()->index(row, 0)).topLeft() + QPoint(5, 1);
        else
            pos = QPoint(5, table->visualRect(table->model()->index(table->rowCount() - 1, 0)).bottom() + 20);
        // Enter, move and drop are sent in the order of a real drag.
        QDragEnterEvent enter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &move);
        // Read from the move event, before the drop. The drop is sent even when the move was
        // refused, so unchanged rows also show that such a drop does nothing.
        const bool offered = move.isAccepted();
        QDropEvent drop(QPointF(pos), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &drop);
        return offered;
    };
    EXPECT_FALSE(dragFirstTo(0)) << "above itself";
    EXPECT_FALSE(dragFirstTo(1)) << "right after itself";
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(dragFirstTo(3));
    // Row 0 dropped below the last row turns the order 0, 1, 2 into 1, 2, 0.
    EXPECT_EQ(rows(), (std::vector<std::string>{before[1], before[2], before[0]}));
    EXPECT_TRUE(table->selectedItems().isEmpty());
    // A second reader on the same path checks what is on disk, not what the palette holds in
    // memory.
    KxFavoriteProgressions reread(favoritesPath);
    ASSERT_TRUE(reread.loadFavorites());
    ASSERT_EQ(reread.numberOfRows(), 3);
    EXPECT_EQ(reread.objectValue(KxFavoriteProgressions::kChordColumn, 0), before[1]) << "saved in the order shown";

    // The arrows step through the rows and stop at the ends.
    table->setFocus();
    table->clearSelection();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(palette->curChord(), nullptr) << "nothing selected: nothing to step from";
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 1);
    // After the drag the rows are G C, Am G and C F, so Down from row 0 reaches Am. The next Down
    // reaches C, and one more stays on row 2.
    EXPECT_EQ(name(palette->curChord()), "Am") << "the first chord of the row";
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(name(palette->curChord()), "C");
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->currentRow(), 1);
    const QImage favorites = palette->favoriteWindow()->grab().toImage();
    EXPECT_TRUE(favorites.save(shotPath("palette-favorites.png")));
    EXPECT_GT(vdtest::inkShare(favorites), 0.01) << "the progressions are written";
    palette->favoriteWindow()->close();
}

// A favourites file that does not decode is reported once and never written over.
TEST_F(ChordPaletteWindow, CorruptFavoritesAreReportedAndKept) {
    {
        // The inner block closes the stream, so the text is on disk before a palette reads it.
        std::ofstream out(favoritesPath, std::ios::binary);
        out << "not a list of progressions";
    }
    // The palette from SetUp() was made before this text existed, so a new one is built on the
    // file.
    palette = std::make_unique<KxChordPalette>(favoritesPath);
    palette->setMainWindow(&editor);
    QString said;
    auto answer = [&] {
        // Queued before showFavorite() is called: a modal box runs its own event loop, and the
        // timer fires inside it to read the text and accept it. If no box is up, the text stays
        // empty.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                box->accept();
            }
        });
    };
    answer();
    palette->showFavorite();
    EXPECT_TRUE(said.contains(QString::fromStdString(favoritesPath))) << said.toStdString();
    palette->favoriteWindow()->close();
    said.clear();
    palette->showFavorite();
    EXPECT_TRUE(said.isEmpty()) << "said once";
    palette->favoriteWindow()->close();

    setChords({" 0-I", " 0-V"});
    editor.strip.selection = {container(0), container(1)};
    palette->containerChanged(&editor.strip);
    palette->addProgression();
    // The progression was added in memory, yet the file must still hold the same bytes.
    std::ifstream in(favoritesPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a list of progressions");
}

// A favourites file that cannot be saved is said, not only beeped.
TEST_F(ChordPaletteWindow, AFailedFavoritesSaveIsSaid) {
    std::filesystem::create_directories(favoritesPath);  // a folder where the file should be
    setChords({" 0-I", " 0-V"});
    editor.strip.selection = {container(0), container(1)};
    palette->containerChanged(&editor.strip);
    palette->addProgression();
    // This box does not block: addProgression() has already returned, and the box can be examined
    // while it is open.
    QMessageBox* box = palette->saveFailureBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(QString::fromStdString(favoritesPath))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("A folder of that name is in the way.")) << box->text().toStdString();
    // A second failure while it is shown updates the one box.
    palette->addProgression();
    // The same pointer means the open box was used again and no second one was put on top.
    EXPECT_EQ(palette->saveFailureBox(), box);
    box->accept();
    // The folder is empty, so a plain remove() is enough to clear the path.
    std::filesystem::remove(favoritesPath);
}

TEST_F(ChordPaletteWindow, Screenshots) {
    // The previous and the container's chord written into the chord track; a
    // melody under the container analysed into the current chord.
    struct Scene {
        const char* file;
        const char* key;
        int mode;
        const char* previous;
        const char* containerChord;
        std::vector<int> melody;
        // Checked before the picture is taken, so that a wrong analysis ends the test instead of
        // being saved as a screenshot.
        const char* best;
    } scenes[] = {
        {"palette-window-c-major.png", "C ", 0, " 0-IIm7", " 0-I", {67, 71, 74, 77}, "G7"},
        {"palette-window-a-minor.png", "A ", 1, " 0-IIm7(b5)", " 0-Im", {64, 68, 71, 74}, "E7"},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.file);
        sentence->setRootKey(s.key, 0);
        sentence->setKeyMode(s.mode);
        for (const auto& t : sentence->instruments())
            for (const auto& n : KxTrack::ContainerList(t->contents())) t->removeContents(n);
        setChords({s.previous, s.containerChord}, s.key);
        int beat = 0;
        // Bar 2 lies under the second container, the one selected below; the first only supplies
        // the previous chord.
        for (int number : s.melody) addMelodyNote(2, beat++, 960, number);
        palette->keyChanged();
        palette->setSmoothing(true);
        editor.strip.select(1);
        palette->analyzeChordFromMeloday();
        ASSERT_EQ(name(palette->curChord()), s.best);
        palette->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
        // Twice the window's size in pixels with a ratio of 2: the palette still draws in its own
        // coordinates, but at double resolution.
        QImage image(palette->size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        // A new QImage has undefined pixels, so it gets the window colour before anything is
        // measured on it.
        image.fill(palette->palette().color(QPalette::Window));
        palette->render(&image);
        EXPECT_TRUE(image.save(shotPath(s.file)));
        // The matrix, the candidates and the staves drew something.
        auto areaOf = [&](QWidget* child) {
            // Maps the child into the window and doubles position and size to match the image: a
            // child at (10, 20) of 100 by 50 covers (20, 40) and 200 by 100 pixels.
            const QRect r(child->mapTo(palette.get(), QPoint(0, 0)), child->size());
            return QRect(r.topLeft() * 2, r.size() * 2);
        };
        EXPECT_GT(vdtest::inkShare(image, areaOf(palette->matrixView())), 0.01);
        EXPECT_GT(vdtest::countPixels(image, vdtest::isColoured, areaOf(palette->matrixView())), 2000)
            << "the functions are coloured";
        EXPECT_GT(vdtest::distinctColours(image, areaOf(palette->matrixView())), 3);
        EXPECT_GT(vdtest::inkShare(image, areaOf(palette->candidatesTable()->viewport())), 0.005)
            << "the candidates are listed";
        // Hidden so that the next scene shows the window afresh and waits for it again.
        palette->hide();
    }
}

}  // namespace
