// Saving selected bars of an expert or rhythm row as a phrase file of the
// library through the editor's save dialog, capturing phrase containers as
// notes, and when both commands are offered. HOME points at a fresh folder
// so that the library is the test's own.

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "EditorTestSupport.h"
#include "editor/KxPhraseSaveAccessory.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxChordContainer.h"
#include "model/KxPhraseDrag.h"
#include "model/KxPhraseLibrary.h"
#include "model/KxPhraseWriter.h"
#include "phrases/KxPhrase.h"
#include "phrases/PhraseArchive.h"
#include "platform/NotificationCenter.h"
#include "theory/KxChord.h"
#include "views/KxExpertTrackView.h"

using namespace editortest;
namespace fs = std::filesystem;

namespace {

// Builds an eight-bar 4/4 song with a melody, an expert and a rhythm track, opens an editor on it,
// and checks both what the save commands write to disk and what they leave untouched. A test
// selects beats on a focused row, then either drives the real dialog or calls its end handler
// directly, and reads the resulting file back through the library. The bar selection has to be in
// place before the save ends, because the bars are taken at that point. A notification observer
// counts finished saves, so a test can tell a written phrase from a cancelled or failed one.
class PhraseSave : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        registerPhraseArchiveClasses();
        const char* home = std::getenv("HOME");
        // Copied into a string because the later setenv may invalidate the pointer that getenv
        // returned.
        oldHome = home ? home : "";
        // The process id keeps test processes running at the same time in separate folders;
        // clearing the folder first drops anything left by an earlier process with the same id.
        home_ = fs::temp_directory_path() / ("verdanto-phrase-save-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // Asked for after HOME has been changed, otherwise the path would be the one of the user's
        // real library.
        library = KxPhraseLibrary::libraryFolder();
        saved = 0;
        observer = vd::NotificationCenter::defaultCenter().addObserver(
            kPhraseDidSaveNotification, nullptr, [this](const vd::Notification&) { ++saved; });

        s = sentence("Verse", 4, 4, 8);
        std::vector<std::shared_ptr<KxContainer>> chords;
        const char* degrees[] = {" 0-I", " 0-IV", " 0-V", " 0-I", " 0-VIm", " 0-IIm", " 0-V", " 0-I"};
        for (int bar = 1; bar <= 8; ++bar) {
            auto c = std::make_shared<KxChordContainer>();
            c->setSentence(s.get());
            c->setChord(std::make_shared<KxChord>(degrees[bar - 1], "C "));
            // One chord fills each bar: 4 beats of 960 ticks make 3840. A saved range of two bars
            // therefore carries exactly two chords, which the tests count.
            c->setBar_noUndo(bar, 0, 0, 3840);
            chords.push_back(c);
        }
        s->chordTrack()->setContents(chords);
        s->chordTrack()->repairBarInfo();
        melody = addTrack(*s, 0, 1, "Melody");
        expert = addTrack(*s, 2, 2, "Keys");  // one treble staff
        rhythm = addTrack(*s, 3, 1, "Drums");
        for (const auto& t : {melody, expert, rhythm}) t->setWriteEnabled(true);
        // The rhythm track stays without notes, so tests that count notes in a saved phrase use
        // the expert track. Beats count from 0: the first note starts bar 2, the second starts on
        // the third beat of bar 3.
        for (const auto& t : {melody, expert}) {
            t->setNoteDisp(false);
            addNote(*t, "C ", 4, 2, 0, 0, 960);
            addNote(*t, "E ", 4, 3, 2, 0, 1920);  // runs into bar 4
        }
        doc = open({s});
        e = openEditor(doc);
        ASSERT_TRUE(e);
        // A widget gets the keyboard focus only in an active window, and the menu commands look at
        // the focused row, so the tests cannot start before activation has gone through.
        e->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
        undo = doc->undoManager();
    }
    // Message boxes and an open dialog are ended while the editor still exists, and the observer
    // is removed because its callback writes to this fixture. A test that closes the editor itself
    // must set e to null, which the checks here rely on.
    void TearDown() override {
        for (QMessageBox* box : e ? e->window()->findChildren<QMessageBox*>() : QList<QMessageBox*>()) box->close();
        if (e && e->phraseSavePanel()) e->phraseSavePanel()->reject();
        flush();
        vd::NotificationCenter::defaultCenter().removeObserver(observer);
        EditorTest::TearDown();
        ::setenv("HOME", oldHome.c_str(), 1);
        std::error_code ec;
        // The error code overload keeps a failed cleanup from throwing out of the teardown.
        fs::remove_all(home_, ec);
    }

    KxTrackView* rowOf(const std::shared_ptr<KxTrack>& t) const { return dynamic_cast<KxTrackView*>(t->noteView()); }
    // Focuses the track's row and selects whole bars [first, first + count).
    KxTrackView* selectBars(const std::shared_ptr<KxTrack>& t, int first, int count) {
        KxTrackView* row = rowOf(t);
        row->setFocus();
        row->clearBeats();
        for (int beat = 4 * (first - 1); beat < 4 * (first - 1 + count); ++beat) row->selectBeat(beat);
        flush();
        return row;
    }
    // The dialog of a menu item, accepted under a file name typed into it.
    void saveThroughDialog(int tag, const QString& name, int phraseType = 0, int program = 0) {
        e->performAction("registPhrase:" + std::to_string(tag));
        flush();
        QFileDialog* panel = e->phraseSavePanel();
        ASSERT_TRUE(panel);
        KxPhraseSaveAccessory* a = e->phraseSaveAccessory();
        a->o_phraseType->setCurrentIndex(a->o_phraseType->findData(phraseType));
        a->o_phraseProg_no->setCurrentIndex(program);
        type(panel, name);
        // QFileDialog declares accept as protected; calling it through QDialog, where it is
        // public, still reaches the file dialog's own override.
        static_cast<QDialog*>(panel)->accept();  // as its Save button does
        flush();
    }
    // A name typed into the dialog's file name field.
    static void type(QFileDialog* panel, const QString& name) {
        auto* field = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(field);
        field->setText(name);
    }
    // Returns null after recording a failure, since a fatal assertion cannot be used in a function
    // that returns a value. Callers assert the result before using it.
    std::shared_ptr<KxPhrase> read(const fs::path& path) {
        std::string error;
        auto p = std::dynamic_pointer_cast<KxPhrase>(KxPhraseLibrary::readPhraseFile(path.string(), &error));
        EXPECT_TRUE(p) << path << ": " << error;
        return p;
    }
    // A library folder that does not exist yet counts as empty. The names are sorted because
    // directory iteration has no defined order and the tests compare whole lists.
    std::vector<std::string> libraryFiles() const {
        std::vector<std::string> out;
        if (fs::exists(library))
            for (const auto& entry : fs::directory_iterator(library)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Mid-staff at a bar's start.
    static vd::Point dropPoint(const KxTrackView& row, int bar) {
        return {double(row.convertXposFrombar(bar, 0, 0) + 4), row.height() / 2};
    }
    bool enabled(const std::string& action) const { return e->validateMenuItem(action); }
    // The dialog's end for a name in the library, as if the dialog had it.
    void saveAs(const std::string& name) {
        fs::create_directories(library);
        e->savePhraseDidEnd(1, (library / name).string());
        flush();
    }

    fs::path home_, library;
    std::string oldHome;
    // Raised by the observer once per phrase-saved notification; tests compare it with the number
    // of saves they expect.
    int saved = 0;
    vd::NotificationCenter::Token observer = 0;
    std::shared_ptr<KxSentence> s;
    std::shared_ptr<KxTrack> melody, expert, rhythm;
    MyDocument* doc = nullptr;
    KxSentenceEditor* e = nullptr;
    vd::UndoManager* undo = nullptr;
};

// ---- The dialog ----

TEST_F(PhraseSave, TheDialogOpensInTheLibraryFilledForTheTag) {
    // The folder must be absent at first, so that finding it later shows that opening the dialog
    // created it.
    ASSERT_FALSE(fs::exists(library));
    selectBars(expert, 2, 2);
    const struct {
        int tag;
        const char* suffix;
        int programs;          // items of the program pop-up
        const char* firstProgram;
        const char* rehearsal;  // the audition part selected
        const char* shown;      // and the words it shows
    } table[] = {
        {3, "vrdz3", 128, "Acoustic Grand Piano", "StringPlayBackTrack", "Strings"},
        {1, "vrdz1", 9, "Standard Set", "RyhthmPlayBackTrack", "Rhythm"},
        {5, "vrdz5", 128, "Acoustic Grand Piano", "HornPlayBackTrack", "Horns"},
        // No part of its own: the first rather than none.
        {0, "vrdz", 9, "Standard Set", "RyhthmPlayBackTrack", "Rhythm"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.tag);
        e->performAction("registPhrase:" + std::to_string(row.tag));
        flush();
        QFileDialog* panel = e->phraseSavePanel();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->parentWidget(), e->window());
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(panel->defaultSuffix(), row.suffix);
        EXPECT_TRUE(fs::is_directory(library));
        EXPECT_EQ(fs::path(panel->directory().absolutePath().toStdString()), library);
        EXPECT_TRUE(panel->selectedFiles().isEmpty() ||
                    fs::path(panel->selectedFiles().front().toStdString()) == library);

        KxPhraseSaveAccessory* a = e->phraseSaveAccessory();
        EXPECT_TRUE(panel->isAncestorOf(a));
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(a->o_phraseProg_no->count(), row.programs);
        EXPECT_EQ(a->o_phraseProg_no->itemText(0).toStdString(), row.firstProgram);
        EXPECT_EQ(a->rehearsalKey(), row.rehearsal);
        EXPECT_EQ(a->o_phraseTrack->currentText().toStdString(), row.shown);
        EXPECT_EQ(a->o_phraseStyle->currentIndex(), 0);
        EXPECT_EQ(a->phraseType(), 0);
        EXPECT_EQ(a->bank00(), 0);
        EXPECT_EQ(a->bank32(), 0);
        // What this round leaves must not carry over into the next.
        a->o_phraseProg_b00->setValue(5);
        a->o_phraseProg_b32->setValue(7);
        a->o_phraseStyle->setCurrentIndex(3);
        a->o_phraseType->setCurrentIndex(2);
        panel->reject();
        flush();
        EXPECT_FALSE(e->phraseSavePanel());
        EXPECT_FALSE(panel->isAncestorOf(a));
    }
    EXPECT_TRUE(libraryFiles().empty());
    EXPECT_EQ(saved, 0);
}

TEST_F(PhraseSave, SavingWritesThePhraseOfTheChosenKindForEveryExtension) {
    const struct {
        int tag;
        int phraseType;
        const char* className;
    } table[] = {
        {0, 0, "KxPhrase"},       {1, 2, "KxRFillPhrase"}, {2, 0, "KxPhrase"},
        {3, 0, "KxPhrase"},       {4, 1, "KxRWBassPhrase"}, {5, 0, "KxPhrase"},
    };
    int count = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(row.tag);
        // Tag 1 is saved from the rhythm row, the others from the expert row; both rows accept the
        // command.
        selectBars(row.tag == 1 ? rhythm : expert, 2, 2);
        const QString name = QString("phrase%1").arg(row.tag);
        saveThroughDialog(row.tag, name, row.phraseType, 2);
        const fs::path file = library / (name.toStdString() + "." + KxPhraseWriter::kExtensions[row.tag]);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(saved, ++count);
        auto p = read(file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->archiveClassName(), row.className);
        EXPECT_EQ(p->instrumentType(), row.tag);
        EXPECT_EQ(p->phraseStyle(), "Pops");
        EXPECT_EQ(p->noOfBars(), 2);
        EXPECT_EQ(p->phraseDuration(), 2 * 3840);
        // Drum sets store their program number, other types the index.
        EXPECT_EQ(p->progNo(), row.tag > 1 ? 2 : KxMIDIManager::drmPatchNoFromIndex(2));
        // Rehearsal keys start at tag 1, hence the shift by one: tag 3 reads entry 2. Tag 0 has no
        // entry and gets the first key.
        EXPECT_EQ(p->rehearsaltrackName(), row.tag == 0 ? "RyhthmPlayBackTrack" : KxPhrase::kRehearsalKeys[row.tag - 1]);
        ASSERT_EQ(p->chordTrack()->contents().size(), 2u);
        // Positions are moved so that the phrase starts at bar 1, although the selection began at
        // bar 2 of the song.
        EXPECT_EQ(p->chordTrack()->contents()[0]->bar(), 1);
        if (row.tag != 1) {
            // The note of bar 2 at bar 1; the one of bar 3 cut at the end.
            ASSERT_EQ(p->instrumentTrack()->contents().size(), 2u);
            EXPECT_EQ(p->instrumentTrack()->contents()[0]->bar(), 1);
            EXPECT_EQ(p->instrumentTrack()->contents()[1]->noteDuration(), 960 * 2);
        }
    }
    // Saving only reads the song, so six saves leave nothing to undo.
    EXPECT_EQ(undo->undoCount(), 0u);
}

TEST_F(PhraseSave, TheDrumSetAndTheBanksAreStored) {
    selectBars(rhythm, 1, 1);
    e->performAction("registPhrase:1");
    flush();
    KxPhraseSaveAccessory* a = e->phraseSaveAccessory();
    a->o_phraseProg_no->setCurrentIndex(1);  // "Room Set"
    a->o_phraseProg_b00->setValue(121);
    a->o_phraseProg_b32->setValue(3);
    a->o_phraseStyle->setCurrentIndex(a->o_phraseStyle->findText("Jazz"));
    type(e->phraseSavePanel(), "room");
    static_cast<QDialog*>(e->phraseSavePanel())->accept();
    flush();
    auto p = read(library / "room.vrdz1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->progNo(), 8);
    EXPECT_EQ(p->progB00(), 121);
    EXPECT_EQ(p->progB32(), 3);
    EXPECT_EQ(p->phraseStyle(), "Jazz");
    EXPECT_EQ(p->instrumentTrack()->viewType(), 3);
}

TEST_F(PhraseSave, TheTypeFollowsTheExtensionOfTheChosenName) {
    selectBars(expert, 2, 1);
    const struct {
        const char* name;
        // The dialog is opened for tag 3 each time, yet no row expects 3: the extension decides.
        // An unknown, missing or bare extension gives 0, and so does the upper-case one, as the
        // match is case-sensitive.
        int type;
    } table[] = {{"changed.vrdz5", 5}, {"other.mid", 0}, {"upper.VRDZ2", 0}, {"plain.vrdz", 0}, {"none", 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        e->performAction("registPhrase:3");
        flush();
        ASSERT_TRUE(e->phraseSavePanel());
        e->savePhraseDidEnd(1, (library / row.name).string());
        auto p = read(library / row.name);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->instrumentType(), row.type);
        // Calling the end handler directly does not close the dialog, so it is rejected here
        // before the next round opens another.
        e->phraseSavePanel()->reject();
        flush();
    }
    EXPECT_EQ(saved, 5);
}

TEST_F(PhraseSave, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    selectBars(expert, 2, 2);
    // Two ways to fail: the target name is already a folder, or the parent folder does not exist.
    // The file written next to them is a bystander that has to survive both.
    fs::create_directories(library / "taken.vrdz2");  // a folder where the file would go
    std::ofstream(library / "keep.vrdz2") << "older contents";
    const struct {
        fs::path path;
        const char* shown;
    } table[] = {
        {library / "taken.vrdz2", "taken.vrdz2"},
        {library / "missing" / "x.vrdz2", "x.vrdz2"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.path);
        e->savePhraseDidEnd(1, row.path.string());
        flush();
        QMessageBox* box = e->window()->findChild<QMessageBox*>();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->text().contains(row.shown));
        EXPECT_FALSE(box->informativeText().isEmpty());
        box->close();
        flush();
        // The message box may have taken the activation, and the row can only get its focus back
        // in an active window. The next round needs that row and its selected bars again.
        e->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(e->window()));
        rowOf(expert)->setFocus();
    }
    EXPECT_EQ(saved, 0);
    // The exact list also rules out a partial or temporary file left by the failed writes.
    EXPECT_EQ(libraryFiles(), (std::vector<std::string>{"keep.vrdz2", "taken.vrdz2"}));
    EXPECT_TRUE(fs::is_directory(library / "taken.vrdz2"));
    EXPECT_FALSE(fs::exists(library / "missing"));
    std::ifstream kept(library / "keep.vrdz2");
    std::string contents((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "older contents");
}

TEST_F(PhraseSave, CancelOrNoBarsWritesNothing) {
    selectBars(expert, 2, 2);
    e->performAction("registPhrase:2");
    flush();
    type(e->phraseSavePanel(), "cancelled");
    e->phraseSavePanel()->reject();
    flush();
    // The selection given up while nothing asked for it.
    rowOf(expert)->clearBeats();
    e->savePhraseDidEnd(1, (library / "nobars.vrdz2").string());
    flush();
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_TRUE(libraryFiles().empty());
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(e->window()->findChild<QMessageBox*>());
}

TEST_F(PhraseSave, ClosingTheEditorWithTheDialogOpenSavesNothing) {
    selectBars(expert, 2, 2);
    e->performAction("registPhrase:2");
    flush();
    // A guarded pointer, because closing the editor may destroy the dialog. It turns null in that
    // case; if the dialog survives, accepting it afterwards must still write nothing.
    QPointer<QFileDialog> panel = e->phraseSavePanel();
    ASSERT_TRUE(panel);
    type(panel, "unsaved");
    e->performClose();
    // Keeps the teardown from reaching into the closed editor.
    e = nullptr;
    flush();
    if (panel) static_cast<QDialog*>(panel.data())->accept();
    flush();
    EXPECT_FALSE(doc->sentenceEditorController());
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(libraryFiles().empty());
}

// ---- Capturing ----

TEST_F(PhraseSave, CapturingIsOneUndoStep) {
    // A phrase of the library dropped into bar 5 of the keyboard track.
    selectBars(expert, 2, 2);
    saveAs("comp.vrdz2");
    // The catalog is rebuilt after the file is written, so that the new phrase is known when it is
    // dropped.
    KxPhrase::createPhraseCatalog();
    vd::MemoryPasteboard drag;
    ASSERT_TRUE(KxPhraseDrag::writePath((library / "comp.vrdz2").string(), drag));
    auto* row = static_cast<KxExpertTrackView*>(rowOf(expert));
    ASSERT_TRUE(row->performDragOperation(drag, dropPoint(*row, 5)));
    flush();
    std::shared_ptr<KxContainer> phrase;
    for (const auto& c : expert->contents())
        if (c->containerClass() == KxContainerClass::Phrase) phrase = c;
    ASSERT_TRUE(phrase);
    row->clearBeats();
    row->setSelectedContainers({phrase});
    // Forgets the drop, so that the count of 1 below belongs to the capture alone.
    undo->removeAllActions();
    flush();
    const std::size_t before = expert->contents().size();

    ASSERT_TRUE(enabled("capturePhrase:"));
    e->performAction("capturePhrase:");
    flush();
    EXPECT_EQ(std::count_if(expert->contents().begin(), expert->contents().end(),
                            [](const auto& c) { return c->containerClass() == KxContainerClass::Phrase; }),
              0);
    // The phrase's two notes, where it placed them over bars 5 and 6.
    std::vector<std::pair<int, int>> captured;
    for (const auto& c : expert->contents())
        if (c->bar() >= 5) captured.push_back({c->bar(), c->beat()});
    // The phrase came from bars 2 and 3 and was dropped at bar 5, a shift of three bars: bar 2
    // beat 0 lands on bar 5 beat 0, and bar 3 beat 2 on bar 6 beat 2.
    EXPECT_EQ(captured, (std::vector<std::pair<int, int>>{{5, 0}, {6, 2}}));
    // One phrase container goes and its two notes come, a net gain of one.
    EXPECT_EQ(expert->contents().size(), before + 1);
    EXPECT_EQ(undo->undoCount(), 1u);
    EXPECT_EQ(undo->undoActionName(), "Capture Phrase");
    undo->undo();
    flush();
    EXPECT_EQ(expert->contents().size(), before);
    // Compared by pointer: undo brings back the same container object, not an equal copy.
    EXPECT_TRUE(std::find(expert->contents().begin(), expert->contents().end(), phrase) != expert->contents().end());
}

// ---- Validation ----

TEST_F(PhraseSave, TheCommandsAreOfferedOnlyWhereTheyApply) {
    EXPECT_FALSE(enabled("registPhrase:2"));  // no focused row
    EXPECT_FALSE(enabled("capturePhrase:"));

    KxTrackView* keys = selectBars(expert, 2, 2);
    EXPECT_TRUE(enabled("registPhrase:2"));
    EXPECT_TRUE(enabled("registPhrase:0"));
    EXPECT_FALSE(enabled("registPhrase:9"));
    EXPECT_FALSE(enabled("capturePhrase:"));  // no phrase container selected

    keys->clearBeats();
    // Beats 5 to 11 leave out beat 4, the first of bar 2, so the selection does not consist of
    // whole bars and cannot be saved.
    for (int beat = 5; beat < 12; ++beat) keys->selectBeat(beat);  // from the second beat of bar 2
    EXPECT_FALSE(enabled("registPhrase:2"));
    keys->clearBeats();
    EXPECT_FALSE(enabled("registPhrase:2"));

    selectBars(rhythm, 1, 1);
    EXPECT_TRUE(enabled("registPhrase:1"));
    selectBars(melody, 1, 1);  // a note row
    EXPECT_FALSE(enabled("registPhrase:3"));

    // A selected phrase container: captured, not saved again.
    selectBars(expert, 2, 1);
    saveAs("part.vrdz2");
    KxPhrase::createPhraseCatalog();
    vd::MemoryPasteboard drag;
    ASSERT_TRUE(KxPhraseDrag::writePath((library / "part.vrdz2").string(), drag));
    auto* row = static_cast<KxExpertTrackView*>(keys);
    ASSERT_TRUE(row->performDragOperation(drag, dropPoint(*row, 6)));
    std::vector<std::shared_ptr<KxContainer>> both;
    // Collects the dropped phrase and the plain note of bar 2, so the selection is mixed. One
    // phrase container in it is enough to offer capturing and to refuse saving, even with whole
    // bars selected.
    for (const auto& c : expert->contents())
        if (c->containerClass() == KxContainerClass::Phrase || c->bar() == 2) both.push_back(c);
    row->setSelectedContainers(both);
    selectBars(expert, 2, 2);
    EXPECT_FALSE(enabled("registPhrase:2"));
    EXPECT_TRUE(enabled("capturePhrase:"));
    // Capturing changes the track, so it is withdrawn while the track is write-protected.
    expert->setWriteEnabled(false);
    EXPECT_FALSE(enabled("capturePhrase:"));
    expert->setWriteEnabled(true);
    e->window()->setFocus();  // the row gives up the focus
    EXPECT_FALSE(enabled("capturePhrase:"));
}

// ---- What the dialog looks like ----

TEST_F(PhraseSave, TheDialogShowsItsAccessoryBelowTheFiles) {
    selectBars(expert, 2, 2);
    e->performAction("registPhrase:3");
    flush();
    QFileDialog* panel = e->phraseSavePanel();
    ASSERT_TRUE(panel);
    panel->resize(640, 560);
    flush();
    KxPhraseSaveAccessory* a = e->phraseSaveAccessory();
    // Mapped into the dialog's coordinates, so that the accessory's place can be compared with the
    // dialog's own rectangle: at a height of 560 its top must lie below 280.
    const QRect inPanel(a->mapTo(panel, QPoint(0, 0)), a->size());
    EXPECT_TRUE(panel->rect().contains(inPanel));
    EXPECT_GT(inPanel.top(), panel->height() / 2);
    // A height under the size hint would mean the layout had squeezed the controls.
    EXPECT_GE(a->height(), a->sizeHint().height());
    const QImage shot = panel->grab().toImage();
    // QImage::save does not create missing folders. The picture is written for viewing and is not
    // compared with anything.
    fs::create_directories(VD_RENDER_DIR);
    ASSERT_TRUE(shot.save(QString(VD_RENDER_DIR) + "/phrasesave.png"));
}

}  // namespace
