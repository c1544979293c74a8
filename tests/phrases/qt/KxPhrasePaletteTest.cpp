// The phrase palette window under the offscreen platform: its tables and
// cells, following the editor's sentence, rebuilding after a phrase was
// saved, the audition on the fake MIDI back-end, the drag, the space bar,
// and its picture.

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "../PhraseLibraryFixture.h"
#include "../../support/FakeSentenceEditor.h"
#include "../../support/Screenshot.h"
#include "midi/output/KxMIDIManager.h"
#include "model/KxMidiInfo.h"
#include "model/KxPhraseDrag.h"
#include "phrases/KxPhraseIndex.h"
#include "phrases/ui/KxPhraseListView.h"
#include "phrases/ui/KxPhrasePalette.h"
#include "platform/FakeMidiBackend.h"
#include "tests/support/FakeMidiManager.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtMimeData.h"

using namespace phrasetest;

namespace {

// Sets up a four-bar 4/4 sentence, an editor showing it and two fake MIDI destinations. The
// palette is not created here: tests write their phrase files first and then call open.
class PhrasePaletteTest : public PhraseLibraryFixture {
protected:
    void SetUp() override {
        PhraseLibraryFixture::SetUp();
        vd::MainThread::setCurrentThreadAsMain();
        // Fills rhythmOut and bassOut with the destination ids, so it has to run before the
        // setDestId calls that use them.
        midi = testsupport::installFakeMidi({{"Drums", &rhythmOut}, {"Bass", &bassOut}});
        // The key is also the rehearsal value given to writePhrase and must be spelled the same in
        // both places. It leads from the phrase to its output: this name gives 9, and the document
        // maps 9 to rhythmOut, just as the bass key leads through 3 to bassOut.
        vd::UserDefaults::standard().setInteger("RyhthmPlayBackTrack", 9);
        vd::UserDefaults::standard().setInteger("BassPlayBackTrack", 3);
        doc.info->setDestId(std::int32_t(rhythmOut), 9);
        doc.info->setDestId(std::int32_t(bassOut), 3);
        sentence = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
        sentence->setDocument(&doc);
        editor.sentence = sentence.get();
    }
    void TearDown() override {
        // The palette goes first, while the editor, the session and the fake MIDI it works with
        // still exist.
        palette.reset();
        KxEditorSession::shared().close(editor);
        testsupport::removeFakeMidi();
        PhraseLibraryFixture::TearDown();
    }
    KxPhrasePalette& open() {
        // The session is opened before the palette is built, so the palette finds the editor and
        // its document from the start. The returned reference is valid until the palette is reset
        // or open is called again.
        KxEditorSession::shared().open(editor, doc);
        palette = std::make_unique<KxPhrasePalette>();
        return *palette;
    }
    static QString cell(QTableWidget* table, int row, int column) {
        auto* item = table->item(row, column);
        return item ? item->text() : QString("<none>");
    }
    static QStringList column0(QTableWidget* table) {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r) out << cell(table, r, 0);
        return out;
    }
    // The note-on times (ns) sent to a destination.
    std::vector<std::uint64_t> noteOns(std::uint32_t destination) const {
        std::vector<std::uint64_t> out;
        for (const auto& e : midi->eventsTo(destination))
            for (std::size_t i = 0; i < e.data.size();) {
                // One event may carry several messages, so the loop steps from status byte to
                // status byte. It expects every message to bring its own status byte.
                const std::uint8_t status = e.data[i];
                // A note-on with velocity 0 means note-off in MIDI and is not counted. The length
                // check keeps a message cut short from being read past its end.
                if ((status & 0xF0) == 0x90 && i + 2 < e.data.size() && e.data[i + 2] > 0) out.push_back(e.timeStamp);
                // Program change (0xC0) and channel pressure (0xD0) have one data byte, the rest
                // are stepped over as three bytes. For example 0xD5 & 0xE0 is 0xC0, so 2, while
                // 0x99 & 0xE0 is 0x80, so 3.
                i += (status & 0xE0) == 0xC0 ? 2 : 3;
            }
        return out;
    }

    // Set in SetUp and not to be used once TearDown has removed the fake MIDI.
    vd::FakeMidiBackend* midi = nullptr;
    std::uint32_t rhythmOut = 0, bassOut = 0;
    modeltest::FakeDocument doc;
    std::shared_ptr<KxSentence> sentence;
    FakeSentenceEditor editor;
    std::unique_ptr<KxPhrasePalette> palette;
};

}  // namespace

// File names are split at the dashes: G-V-C is group G, variation V and a third part C that ends
// up in the entry's label. The subfolder plays no part in the grouping.
TEST_F(PhrasePaletteTest, GroupsVariationsAndEntriesComeFromTheFileNames) {
    writePhrase("G-V.vrdz2", {.type = 2, .rehearsal = "KeyBoardPlayBackTrack"});
    writePhrase("G.vrdz2", {.type = 2});
    writePhrase("Bass/G-V-C.vrdz4", {.type = 4, .tempo = 90, .rehearsal = "BassPlayBackTrack",
                                     .chords = {" 0-I", " 0-IV", " 0-V"}});
    writePhrase("Waltz-A.vrdz2", {.numerator = 3});
    KxPhrasePalette& p = open();

    EXPECT_EQ(column0(p.groupTable()), QStringList({"G"})) << "the 3/4 phrase is not offered";
    p.groupTable()->selectRow(0);
    // G.vrdz2 has no variation part, so the group's name stands in for it.
    EXPECT_EQ(column0(p.variationTable()), QStringList({"G", "V"}));
    p.variationTable()->selectRow(1);
    ASSERT_EQ(p.entryTable()->rowCount(), 2);
    // Without a third part in the name the label is the plain instrument; G-V-C gets its C in
    // brackets.
    EXPECT_EQ(cell(p.entryTable(), 0, 1), "Keyboard");
    EXPECT_EQ(cell(p.entryTable(), 1, 1), "Bass(C)");
    EXPECT_EQ(cell(p.entryTable(), 1, 3), "4/4");
    EXPECT_EQ(cell(p.entryTable(), 1, 4), "3");
    EXPECT_EQ(cell(p.entryTable(), 1, 5), "90");
    p.entryTable()->selectRow(1);
    EXPECT_TRUE(p.chordField()->text().contains("--")) << p.chordField()->text().toStdString();

    // Tempo class and the sentence's time signature refilter.
    p.tempoMenu()->setCurrentIndex(p.tempoMenu()->findData(KxPhrasePaletteModel::kTempoSlow));
    EXPECT_EQ(p.lists().phraseCatalog().size(), 1u);
    // Takes the tempo filter away again, so that only the time signature decides which phrases the
    // next check sees.
    p.tempoMenu()->setCurrentIndex(0);
    auto waltz = std::make_shared<KxSentence>("C ", 0, 3, 4, 4);
    FakeSentenceEditor other;
    other.sentence = waltz.get();
    p.setMainWindow(&other);
    EXPECT_EQ(column0(p.groupTable()), QStringList({"Waltz"}));
    // The editor and its sentence are locals that end with this test, whereas the palette lives
    // until TearDown, so it has to let go of them here.
    p.sentenceEditorClosed();
    EXPECT_EQ(p.groupTable()->rowCount(), 0) << "without an editor nothing is offered";
    EXPECT_EQ(p.windowWillReturnUndoManager(), nullptr);
}

// The same notification has two effects: a visible palette rebuilds its tables immediately, a
// hidden one only notes that it must.
TEST_F(PhrasePaletteTest, ASavedPhraseIsListedAtOnceWhenVisibleElseOnTheNextShow) {
    writePhrase("A.vrdz4", {.type = 4});
    KxPhrasePalette& p = open();
    p.show();
    // The palette has to be really on screen before the first notification, since being visible is
    // what selects the immediate rebuild.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    writePhrase("B.vrdz4", {.type = 4});
    vd::NotificationCenter::defaultCenter().post(kPhraseDidSaveNotification);
    EXPECT_EQ(column0(p.groupTable()), QStringList({"A", "B"}));

    p.hide();
    writePhrase("C.vrdz4", {.style = "Rock", .type = 4});
    vd::NotificationCenter::defaultCenter().post(kPhraseDidSaveNotification);
    EXPECT_TRUE(p.needsCatalogRecreate());
    // Three files are on disk by now, but the hidden tables still show the old two groups.
    EXPECT_EQ(p.groupTable()->rowCount(), 2);
    // Showing the window through this call does the postponed rebuild and clears the flag.
    p.showWindow();
    EXPECT_FALSE(p.needsCatalogRecreate());
    EXPECT_EQ(column0(p.groupTable()), QStringList({"A", "B", "C"}));
    EXPECT_GE(p.styleMenu()->findText("Rock"), 0) << "the style pop-up follows the catalog";
}

TEST_F(PhrasePaletteTest, DamagedFilesAreNamedInTheWindowNotListed) {
    writePhrase("A.vrdz4", {.type = 4});
    // Three bytes that cannot be read as a phrase. One such file must not keep the others from
    // being listed.
    write("B.vrdz4", {0, 1, 2});
    KxPhrasePalette& p = open();
    EXPECT_EQ(column0(p.groupTable()), QStringList({"A"}));
    EXPECT_FALSE(p.messageLabel()->text().isEmpty());
    EXPECT_TRUE(p.messageLabel()->toolTip().contains("B.vrdz4"));
}

// Marks phrases for the rehearsal slots, plays them and checks the times at which notes reach the
// fake outputs, then checks stopping both during play and during the pause before it.
TEST_F(PhrasePaletteTest, MarkedPhrasesSoundTogetherAtTheHighestTempoWithoutBlocking) {
    writePhrase("Beat-A.vrdz1", {.type = 1, .tempo = 100, .rehearsal = "RyhthmPlayBackTrack"});
    writePhrase("Beat-A-walk.vrdz4", {.type = 4, .tempo = 120, .rehearsal = "BassPlayBackTrack"});
    writePhrase("Beat-A-two.vrdz4", {.type = 4, .tempo = 100, .rehearsal = "BassPlayBackTrack"});
    KxPhrasePalette& p = open();
    p.groupTable()->selectRow(0);
    p.variationTable()->selectRow(0);
    ASSERT_EQ(p.entryTable()->rowCount(), 3);
    // Catalog order: Beat-A, Beat-A-two, Beat-A-walk. Two bass marks: the
    // later one in the list keeps the slot.
    p.setRehearsalMark(0, true);
    p.setRehearsalMark(2, true);
    p.setRehearsalMark(1, true);
    // The slot is the phrase type minus one: the type 1 rhythm is in slot 0 and the type 4 bass in
    // slot 3. Row 1 was marked last but row 2 still wins, so list position counts and not the
    // order of marking.
    EXPECT_EQ(p.lists().rehearsalList()[0]->phraseName(), "Beat-A");
    ASSERT_TRUE(p.lists().rehearsalList()[3]);
    EXPECT_EQ(p.lists().rehearsalList()[3]->phraseName(), "Beat-A-walk");
    EXPECT_EQ(cell(p.rehearsalTable(), 3, 1), "Beat-A-walk");
    EXPECT_EQ(cell(p.rehearsalTable(), 1, 3), "0/0") << "an empty slot";

    midi->clearEvents();
    p.playPhrase();
    EXPECT_TRUE(p.isAuditionPending()) << "the pause runs on the event loop";
    EXPECT_TRUE(noteOns(rhythmOut).empty());
    // Read directly after playPhrase returns, so the silencing must have been done inside the call
    // and not after the pause.
    const auto flushes = midi->flushes();
    EXPECT_NE(std::find(flushes.begin(), flushes.end(), bassOut), flushes.end()) << "silenced first";
    // qWait keeps the event loop running, which the delayed start depends on; a plain sleep would
    // hold it up. The loop gives up after about two seconds.
    for (int waited = 0; p.isAuditionPending() && waited < 2000; waited += 10) QTest::qWait(10);
    EXPECT_FALSE(p.isAuditionPending());
    const auto drums = noteOns(rhythmOut), bass = noteOns(bassOut);
    // Two notes are needed to measure a distance. At its own 100 BPM the rhythm would have them
    // 600 ms apart (60000 / 100), so 500 ms shows that it took over the bass's 120.
    ASSERT_EQ(drums.size(), 2u);
    ASSERT_EQ(bass.size(), 2u);
    // A beat apart at 120 BPM: 500 ms, also for the 100 BPM rhythm phrase.
    EXPECT_NEAR(double(drums[1] - drums[0]) / 1e6, 500.0, 1.0);
    EXPECT_NEAR(double(bass[1] - bass[0]) / 1e6, 500.0, 1.0);

    // Stopping reaches both parts even when the files have gone.
    fs::remove_all(library);
    // Dropping the earlier events makes sure the flushes found below come from the stop and not
    // from playPhrase.
    midi->clearEvents();
    p.stopPhrase();
    const auto stopped = midi->flushes();
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), rhythmOut), stopped.end());
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), bassOut), stopped.end());

    // A stop during the pause cancels the start.
    p.playPhrase();
    midi->clearEvents();
    p.stopPhrase();
    // Waits 80 ms longer than the pause, so that a start which had not been cancelled would have
    // sent its notes by now.
    QTest::qWait(KxPhrasePalette::kAuditionPauseMilliseconds + 80);
    EXPECT_TRUE(noteOns(rhythmOut).empty());
}

// Passes the drag data through a pasteboard and reads it with the receiving side's functions, so
// both ends are checked against each other.
TEST_F(PhrasePaletteTest, OneEntryRowDragsItsPathAndNothingElseDrags) {
    const fs::path file = writePhrase("Walk-A.vrdz4", {.type = 4});
    writePhrase("Walk-A-soft.vrdz4", {.type = 4});
    KxPhrasePalette& p = open();
    p.groupTable()->selectRow(0);
    p.variationTable()->selectRow(0);
    ASSERT_EQ(p.entryTable()->rowCount(), 2);

    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(p.mimeDataForRows(p.entryTable(), {0}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(QString::fromStdString(vd::Pasteboard::mimeTypeForType("phraseDragIdentifier"))));
    vd::MemoryPasteboard pb;
    vd::pasteboardFromMimeData(data.get(), pb);
    EXPECT_TRUE(KxPhraseDrag::isFromThisProcess(pb));
    // The accepted path has its links resolved, and the temporary folder may itself be reached
    // through one, so the expected path is made canonical too.
    EXPECT_EQ(KxPhraseDrag::acceptedPath(pb), fs::canonical(file).string());
    EXPECT_TRUE(KxPhraseDrag::readPhrase(pb));

    // Null means that no drag starts: here for two rows at once, then for a table other than the
    // entries, then for row 5 of a table with two rows.
    EXPECT_EQ(p.mimeDataForRows(p.entryTable(), {0, 1}), nullptr);
    EXPECT_EQ(p.mimeDataForRows(p.groupTable(), {0}), nullptr);
    EXPECT_EQ(p.mimeDataForRows(p.entryTable(), {5}), nullptr);
    EXPECT_FALSE(KxPhraseListView::phraseImage().isNull());
}

TEST_F(PhrasePaletteTest, TheSpaceBarTogglesTheTransportFromTheListAndTheWindow) {
    writePhrase("Walk-A.vrdz4", {.type = 4});
    KxPhrasePalette& p = open();
    int toggles = 0;
    // The handler refers to a local variable while the palette outlives the test body, so no key
    // may reach it after this function ends.
    p.setStartStopHandler([&] { ++toggles; });
    QTest::keyClick(p.entryTable(), Qt::Key_Space);
    QTest::keyClick(&p, Qt::Key_Space);
    QTest::keyClick(p.groupTable(), Qt::Key_Space);
    QTest::keyClick(p.rehearsalTable(), Qt::Key_Space);
    QTest::keyClick(p.entryTable(), Qt::Key_A);
    QTest::keyClick(p.groupTable(), Qt::Key_Down);
    // One for each of the four space presses, wherever the focus was. The letter and the arrow key
    // must add nothing.
    EXPECT_EQ(toggles, 4);
}

TEST_F(PhrasePaletteTest, Screenshot) {
    writePhrase("Swing-A.vrdz1", {.type = 1, .tempo = 140, .rehearsal = "RyhthmPlayBackTrack"});
    writePhrase("Swing-A-walking.vrdz4", {.type = 4, .tempo = 140, .rehearsal = "BassPlayBackTrack",
                                          .chords = {" 0-I", " 0-VI", " 0-II", " 0-V"}});
    writePhrase("Swing-B.vrdz2", {.type = 2, .tempo = 140, .rehearsal = "KeyBoardPlayBackTrack"});
    writePhrase("Bossa-A.vrdz3", {.style = "Latin", .type = 3, .tempo = 130});
    KxPhrasePalette& p = open();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    // The groups are not in alphabetical order, and the row numbers used from here on rely on
    // Swing being the first.
    ASSERT_EQ(column0(p.groupTable()), QStringList({"Swing", "Bossa"}));
    p.groupTable()->selectRow(0);
    p.variationTable()->selectRow(0);
    p.setRehearsalMark(0, true);
    p.setRehearsalMark(1, true);
    p.entryTable()->selectRow(1);
    // Lets pending layout and paint events finish before the picture is taken.
    QApplication::processEvents();
    const QImage shot = p.grab().toImage();
    const QString path = vdtest::screenshotPath("phrase-palette.png");
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();

    // The picture shows the whole window, so a rectangle inside a widget is first moved to window
    // coordinates.
    auto inWindow = [&](QWidget* w, QRect r) { return QRect(w->mapTo(&p, r.topLeft()), r.size()); };
    // Lightness runs from 0 to 255; below 110 a pixel counts as ink, which leaves out pale
    // backgrounds and faint edges of letters.
    auto dark = [](QColor c) { return c.lightness() < 110; };
    auto viewportRect = [&](QTableWidget* t, int row) {
        // Row positions are relative to the viewport, which lies below the table's header, so
        // mapping from the table itself would measure the wrong strip.
        return inWindow(t->viewport(), QRect(0, t->rowViewportPosition(row), t->viewport()->width(), t->rowHeight(row)));
    };
    // The chords of the chosen phrase are written out.
    EXPECT_GT(vdtest::countPixels(shot, dark, inWindow(p.chordField(), p.chordField()->rect())), 30);
    // The rhythm and bass slots hold their phrases; the string slot is
    // empty but for its zeros, far fewer marks.
    const int rhythm = vdtest::countPixels(shot, dark, viewportRect(p.rehearsalTable(), 0));
    const int bass = vdtest::countPixels(shot, dark, viewportRect(p.rehearsalTable(), 3));
    const int strings = vdtest::countPixels(shot, dark, viewportRect(p.rehearsalTable(), 2));
    // Compared with the empty slot and not with a fixed number, so that whatever every row draws
    // cancels out and the surplus is the phrase's own text.
    EXPECT_GT(rhythm, strings + 40);
    EXPECT_GT(bass, strings + 40);
    // Both entry rows carry text; the groups table lists both groups.
    EXPECT_GT(vdtest::countPixels(shot, dark, viewportRect(p.entryTable(), 0)), 40);
    // Row 1 holds just the short name Bossa, hence the lower limit.
    EXPECT_GT(vdtest::countPixels(shot, dark, viewportRect(p.groupTable(), 1)), 20);
}
