// The player window under the offscreen platform, driving a player of a fake
// document on the fake MIDI back-end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <any>
#include <cstdlib>

#include "tests/midi/PlayerTestSupport.h"
#include "midi/ui/KxMidiConsole.h"
#include "midi/ui/KxPlayerWindow.h"
#include "app/MyAppDelegate.h"
#include "midi/PlayerNotifications.h"
#include "platform/Beep.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace playertest;
using miditest::Message;

// Puts a player window on the fixture's player and records the scroll and beat notifications meant
// for the editor. The gate clock can hold the player's thread at a chosen time, so a test can
// examine a run in progress without racing it.
class KxPlayerWindowTest : public PlayerFixture {
protected:
    // The base is constructed before the gate member, so its constructor may keep this reference
    // but must not use the clock yet.
    KxPlayerWindowTest() : PlayerFixture(gate) {}
    void SetUp() override {
        PlayerFixture::SetUp();
        player->setMidiInput(&input);
        window = std::make_unique<KxPlayerWindow>(*player);
        // The beep count is shared by the whole process, so each test starts from zero.
        vd::Beep::resetCount();
        auto& center = vd::NotificationCenter::defaultCenter();
        for (const char* name : {kNeedsScrollNotification, kBeatChangeNotification})
            observers.emplace_back(center, center.addObserver(name, nullptr, [this](const vd::Notification& n) {
                                       // Posts without a playmarker are ignored. The name, target
                                       // and bar are copied out because the marker is only
                                       // borrowed from the notification.
                                       auto it = n.userInfo.find(kPlaymarkerKey);
                                       if (it == n.userInfo.end()) return;
                                       const auto& m = std::any_cast<const KxPlaymarker&>(it->second);
                                       posts.push_back({n.name, m.targetSentence(), int(m.needsDisplayRect().x)});
                                   }));
    }
    void TearDown() override {
        // Release comes first: a thread still held by the gate could not finish, and
        // waitUntilStopped would block for good. The window refers to the player, so it goes
        // before the base tears the player down.
        gate.release();
        if (player->isPlaying()) window->closeWindow();
        player->waitUntilStopped();
        observers.clear();
        window.reset();
        PlayerFixture::TearDown();
    }

    // Two sentences of 4 and 2 bars in 4/4 (one track each), the first shown
    // in the editor, the list of both given to the player.
    void twoPerformances() {
        first = makeSentence(*doc, 1, 4, 4, 4);
        first->setSentenceName("Verse");
        second = makeSentence(*doc, 1, 4, 4, 2);
        second->setSentenceName("Chorus");
        // The editor shows only the first sentence. Tests rely on this, since clicks in the editor
        // and Rec count only for the sentence it shows.
        editor.shown = first.get();
        player->setPlayPerformances(doc, KxPlayer::Performances{first, second}, &editor, true);
    }
    QWidget* shown() {
        // Tests that need the window call this first; the song position test deliberately runs
        // once without it.
        QWidget* w = window->window();
        w->show();
        return w;
    }
    // One recorded notification, reduced to what the tests compare.
    struct Post {
        std::string name;
        KxSentenceProtocol* target;
        int bar;  // the fake editor's rectangles carry the bar as x
    };
    // Writes the window's picture to $VERDANTO_SCREENSHOT_DIR (default: the
    // build's test output folder).
    static QImage screenshot(QWidget* w, const QString& name) {
        // Lets pending layout and paint events run, so the picture shows the current state.
        QApplication::processEvents();
        const QString path = vdtest::screenshotPath(name);
        const QImage image = w->grab().toImage();
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }
    // Looks through all the recorded posts regardless of order; clear posts first to check a
    // single step.
    bool posted(const std::string& name, int bar) const {
        for (const auto& p : posts)
            if (p.name == name && p.bar == bar) return true;
        return false;
    }
    // The performance counts from 0, like the table rows, and the bar from 1.
    std::pair<int, int> start() const { return {player->playingSentence(), player->playingBar()}; }
    // Starts and holds the thread in the wait after the first sounding beat
    // (a lead-in beat of 500 ms at 120 bpm comes first).
    void holdInFirstBeat() { gate.holdAfter(gate.now() + 600'000'000ull); }
    void playHeld() {
        // The hold is set before the click, or the thread could run past it. At 120 bpm a beat
        // lasts 500 ms, so 600 ms falls 100 ms into the first sounding beat. The ASSERT below
        // leaves only this helper, not the calling test.
        holdInFirstBeat();
        window->o_startStop->click();
        ASSERT_TRUE(gate.waitHeld());
    }
    void endRun() {
        // The thread must be free before it is waited for, and the drain comes last because the
        // player's notices reach the window through the main queue. Check the buttons only after
        // this.
        gate.release();
        player->waitUntilStopped();
        vd::MainThread::defaultQueue().drain();
    }

    GateClock gate;
    FakeInput input;
    FakeEditor editor;
    std::unique_ptr<KxPlayerWindow> window;
    // Keeps the sentences alive, as editor.shown is only a raw pointer.
    std::shared_ptr<KxSentence> first, second;
    std::vector<vd::ObserverToken> observers;
    std::vector<Post> posts;
};

// Start with every part on no destination says in the window where to
// choose one, without a dialog; a start that can sound clears it.
TEST_F(KxPlayerWindowTest, APlayThatCannotSoundSaysWhereToChooseADestination) {
    twoPerformances();
    addNote(*first->instruments()[0], 1, 0, 0, 960, 64);
    shown();
    EXPECT_TRUE(window->o_message->isHidden());
    // Destination 0 means none, so the note on part 1 has nowhere to go.
    doc->info()->setDestId(0, 1);
    window->o_startStop->click();
    player->waitUntilStopped();
    // The message appears only once the queued notice has been delivered.
    vd::MainThread::defaultQueue().drain();
    EXPECT_FALSE(window->o_message->isHidden());
    EXPECT_NE(window->o_message->text().indexOf("MIDI Console"), -1) << window->o_message->text().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // With a real destination the same start can sound, and that must also hide the earlier
    // message.
    doc->info()->setDestId(std::int32_t(dest_), 1);
    window->o_startStop->click();
    player->waitUntilStopped();
    vd::MainThread::defaultQueue().drain();
    EXPECT_TRUE(window->o_message->isHidden());
}

TEST_F(KxPlayerWindowTest, StartPlaysTheListOnTheBackEndAndStopSilencesIt) {
    twoPerformances();
    addNote(*first->instruments()[0], 1, 0, 0, 960, 64);
    shown();
    EXPECT_EQ(window->o_playPerformances->rowCount(), 2);
    EXPECT_EQ(window->o_playPerformances->item(1, 0)->text(), "Chorus");
    EXPECT_EQ(window->o_docName->text(), "Song");

    // Held in the first beat, the run stays active while the button states and the sent bytes are
    // examined.
    playHeld();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(window->o_startStop->isChecked());
    EXPECT_EQ(window->o_startStop->text(), "Stop");
    EXPECT_FALSE(window->o_rewind->isEnabled());
    EXPECT_FALSE(window->o_rewindTop->isEnabled());
    // The mask 0xF0 drops the channel, leaving 0x90 for note on. The velocity must be above 0,
    // because a note on with velocity 0 is a note off in MIDI.
    bool noteOn = false;
    for (const Message& m : sent())
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[1] == 64 && m.bytes[2] > 0) noteOn = true;
    EXPECT_TRUE(noteOn) << "the first beat's note went out";

    // Emptied here so that the message found below can only come from the stop.
    fake_->clearEvents();
    window->o_startStop->click();  // Stop
    // The player counts as stopped at once, though its thread is still held; the button goes back
    // to Start only after endRun delivers the notice.
    EXPECT_FALSE(player->isPlaying());
    endRun();
    EXPECT_FALSE(window->o_startStop->isChecked());
    EXPECT_EQ(window->o_startStop->text(), "Start");
    EXPECT_TRUE(window->o_rewind->isEnabled());
    // Controller 120 is All Sound Off in the MIDI standard.
    bool allSoundOff = false;
    for (const Message& m : sent())
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 120) allSoundOff = true;
    EXPECT_TRUE(allSoundOff);

    // The window's own closing (its close button, Hide Player) stops the run
    // and keeps the list for the space bar.
    holdInFirstBeat();
    QTest::keyClick(window->o_playPerformances, Qt::Key_Space);
    ASSERT_TRUE(gate.waitHeld());
    window->hideWindow();
    EXPECT_FALSE(window->isWindowVisible());
    EXPECT_FALSE(player->isPlaying());
    // Hiding keeps both performances, in contrast to closeWindow below, which leaves the list and
    // the table empty.
    EXPECT_EQ(player->playPerformances().size(), 2u);
    endRun();
    shown();

    // The space bar in the table starts as the button does; closing the
    // window because its document changed stops the run and empties the list.
    holdInFirstBeat();
    QTest::keyClick(window->o_playPerformances, Qt::Key_Space);
    ASSERT_TRUE(gate.waitHeld());
    EXPECT_TRUE(player->isPlaying());
    window->closeWindow();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->playPerformances().empty());
    EXPECT_EQ(window->o_playPerformances->rowCount(), 0);
    endRun();
}

TEST_F(KxPlayerWindowTest, ArrowsAndRewindsMoveTheStartAndTheEditorFollows) {
    twoPerformances();
    shown();
    // Drops the posts made while the list was set, so that those below come from the moves.
    posts.clear();

    // Right stops at the last bar, left at bar 1.
    for (int i = 0; i < 5; ++i) QTest::keyClick(window->o_playPerformances, Qt::Key_Right);
    // Five steps from bar 1 go 2, 3, 4, 4, 4, since the first sentence has four bars.
    EXPECT_EQ(start(), std::make_pair(0, 4));
    EXPECT_EQ(window->o_startBar->text(), "4");
    EXPECT_EQ(player->playingSamBar(), 4);
    EXPECT_TRUE(posted(kNeedsScrollNotification, 4));
    // The last real step went from bar 3 to bar 4, so both bars need drawing: the new one through
    // the scroll post and the old one through the beat post.
    EXPECT_TRUE(posted(kBeatChangeNotification, 3)) << "the bar the mark left is redrawn";
    for (const auto& p : posts) EXPECT_EQ(p.target, first.get());
    for (int i = 0; i < 5; ++i) window->keyDown(Qt::Key_Left);
    EXPECT_EQ(start(), std::make_pair(0, 1));

    // Down selects the next row at its bar 1 and stays on the last; up too.
    window->moveRight();
    // The start was at bar 2 of row 0, so reaching (1, 1) shows that changing the row resets the
    // bar.
    QTest::keyClick(window->o_playPerformances, Qt::Key_Down);
    EXPECT_EQ(start(), std::make_pair(1, 1));
    EXPECT_EQ(window->o_playPerformances->currentRow(), 1);
    window->moveRight();
    // Already on the last row, so nothing changes and even bar 2 is kept.
    window->moveDown();
    EXPECT_EQ(start(), std::make_pair(1, 2));
    window->moveUp();
    EXPECT_EQ(start(), std::make_pair(0, 1));
    posts.clear();
    window->moveUp();
    EXPECT_EQ(start(), std::make_pair(0, 1));
    EXPECT_TRUE(posted(kNeedsScrollNotification, 1)) << "up on the first row still updates the editor";

    // Rewind keeps the performance; rewind-to-previous on row 0 stays on it.
    window->moveRight();
    window->moveRight();
    window->o_rewind->click();
    EXPECT_EQ(start(), std::make_pair(0, 1));
    window->moveDown();
    window->moveRight();
    // From (1, 2) this goes to the previous performance at bar 1, unlike o_rewind, which stays in
    // the same row.
    window->o_rewindTop->click();
    EXPECT_EQ(start(), std::make_pair(0, 1));
    EXPECT_EQ(window->o_playPerformances->currentRow(), 0);
    window->moveRight();
    window->rewindTop();
    EXPECT_EQ(start(), std::make_pair(0, 1));

    // A click in the table chooses the start performance at bar 1.
    const QRect row1 = window->o_playPerformances->visualItemRect(window->o_playPerformances->item(1, 0));
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(window->o_playPerformances->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(start(), std::make_pair(1, 1));
    // Moves that run into either end are silent; beeps are for moves refused during a run.
    EXPECT_EQ(vd::Beep::count(), 0);
}

TEST_F(KxPlayerWindowTest, ClicksInTheEditorMoveTheStartBarOnlyForTheCurrentSentence) {
    twoPerformances();
    shown();
    // Posts what a click in the editor would. The bar travels as std::any, so the tests can also
    // pass values that are no bar.
    auto click = [](std::any bar) {
        vd::NotificationCenter::defaultCenter().post(kPlayBarDidChangeNotification, nullptr,
                                                     {{kPlayBarKey, std::move(bar)}});
    };
    click(3);
    EXPECT_EQ(start(), std::make_pair(0, 3));
    EXPECT_EQ(window->o_startBar->text(), "3");
    // The window has to check the type before it reads the value, as a plain any_cast to int would
    // throw. Bar 0 is refused because bars start at 1.
    click(std::string("2"));  // not a bar
    click(0);
    EXPECT_EQ(start(), std::make_pair(0, 3));
    window->moveDown();  // the editor shows the first sentence, not this one
    // Row 1 is now current while the editor still shows the first sentence, so the click is
    // ignored and bar 1 stays.
    click(2);
    EXPECT_EQ(start(), std::make_pair(1, 1));
}

TEST_F(KxPlayerWindowTest, SongPositionsChooseThePerformanceAndBar) {
    twoPerformances();
    // A 4/4 bar has 3840 ticks, which makes the first sentence 15360 ticks long. Position 7780
    // lies 100 ticks into its third bar, and 15360 itself already belongs to the second sentence.
    const long long firstLength = 4 * 3840;
    struct Case {
        long long ticks;
        std::pair<int, int> expected;
    } cases[] = {{0, {0, 1}},
                 {2 * 3840 + 100, {0, 3}},
                 {firstLength, {1, 1}},
                 {firstLength + 3840, {1, 2}},
                 {firstLength + 2 * 3840, {1, 2}},  // past the end: nothing changes
                 {-240, {1, 2}}};
    // The order of the cases matters: the last two expect the start left by the case before them.
    // The first round runs before the window is shown, the second with it.
    for (bool loaded : {false, true}) {
        if (loaded) shown();
        for (const Case& c : cases) {
            window->moveAtSongPosition(c.ticks);
            EXPECT_EQ(start(), c.expected) << c.ticks << (loaded ? " with the window" : " without it");
        }
        // Back to the top, so that the second round starts as the first did.
        window->moveAtSongPosition(0);
    }
    EXPECT_EQ(window->o_playPerformances->currentRow(), 0);
}

TEST_F(KxPlayerWindowTest, WhilePlayingNothingMovesTheStart) {
    twoPerformances();
    shown();
    // Starts away from bar 1, so that a rewind or a step left would be noticed if it were let
    // through.
    window->moveRight();
    playHeld();
    const auto before = start();
    window->moveLeft();
    window->moveRight();
    window->moveUp();
    window->moveDown();
    window->rewind();
    window->rewindTop();
    // One beep for each of the six refused moves; the refused click in the table makes the
    // seventh.
    EXPECT_EQ(vd::Beep::count(), 6);
    const QRect row1 = window->o_playPerformances->visualItemRect(window->o_playPerformances->item(1, 0));
    QTest::mouseClick(window->o_playPerformances->viewport(), Qt::LeftButton, {}, row1.center());
    EXPECT_EQ(vd::Beep::count(), 7) << "the table refuses the click";
    window->changeStartBar(3);
    window->moveAtSongPosition(3840);
    EXPECT_EQ(start(), before);
    // The selection has to stay as well, or the table would point to a performance other than the
    // one playing.
    EXPECT_EQ(window->o_playPerformances->currentRow(), 0);
    window->o_startStop->click();
    endRun();
}

// Rec needs a list of exactly one performance, of the sentence the editor shows. Within that,
// switching on either Rec or Loop disables the other until it is switched off again.
TEST_F(KxPlayerWindowTest, RecAndLoopExcludeEachOther) {
    auto s = makeSentence(*doc, 1);
    editor.shown = s.get();
    shown();
    player->setPlayPerformances(doc, KxPlayer::Performances{s}, &editor, true);
    EXPECT_TRUE(window->o_rec->isEnabled());
    EXPECT_TRUE(window->o_loop->isEnabled());

    window->o_loop->click();
    EXPECT_TRUE(window->o_loop->isChecked());
    EXPECT_FALSE(window->o_rec->isEnabled());
    window->o_loop->click();
    EXPECT_TRUE(window->o_rec->isEnabled());

    window->o_rec->click();
    EXPECT_TRUE(window->o_rec->isChecked());
    EXPECT_TRUE(player->isRecordingReady());
    EXPECT_FALSE(window->o_loop->isEnabled());
    window->o_rec->click();
    EXPECT_FALSE(window->o_rec->isChecked());
    EXPECT_FALSE(player->isRecordingReady());
    EXPECT_TRUE(window->o_loop->isEnabled());

    // The input refuses while it converts: Rec goes back off with a beep.
    input.accept = false;
    window->o_rec->click();
    // The click itself checks the button, so the window has to uncheck it when the player does not
    // become ready to record.
    EXPECT_FALSE(window->o_rec->isChecked());
    EXPECT_EQ(vd::Beep::count(), 1);

    // Two performances of the shown sentence, or one of another: no Rec.
    player->setPlayPerformances(doc, KxPlayer::Performances{s, s}, &editor, true);
    EXPECT_FALSE(window->o_rec->isEnabled());
    auto other = makeSentence(*doc, 1);
    // A single performance is not enough: the editor still shows s, not this sentence.
    player->setPlayPerformances(doc, KxPlayer::Performances{other}, &editor, true);
    EXPECT_FALSE(window->o_rec->isEnabled());

    // The send-clock switch is the player's.
    window->o_sync->click();
    EXPECT_TRUE(player->isSyncSend());
}

TEST_F(KxPlayerWindowTest, TheWindowFollowsOnlyDocumentWindows) {
    twoPerformances();
    shown();
    QWidget other;
    // An unknown window leaves the editor alone, whereas a null window clears it, and the undo
    // manager goes with it.
    window->setMainWindow(&other);  // no document window: nothing changes
    EXPECT_EQ(player->sentenceEditor(), &editor);
    window->setMainWindow(nullptr);
    EXPECT_EQ(player->sentenceEditor(), nullptr);
    EXPECT_EQ(window->windowWillReturnUndoManager(), nullptr);

    window->syncState(true);
    EXPECT_EQ(window->o_syncState->text(), KxPlayerWindow::kSyncStateText);
    window->syncState(false);
    EXPECT_TRUE(window->o_syncState->text().isEmpty());
}

TEST_F(KxPlayerWindowTest, HooksReachThePlayerFromTheDelegateAndTheConsole) {
    // The shared window stands for the shared player: nothing plays here.
    KxPlayerWindow::installHooks([](KxPlayerDocumentProtocol*) -> KxMidiConsoleDocument* { return nullptr; });
    const auto& h = MyAppDelegate::hooks();
    ASSERT_TRUE(h.createPlayer && h.isPlaying && h.isRecordingReady);
    h.createPlayer();
    EXPECT_FALSE(h.isPlaying());
    EXPECT_FALSE(h.isRecordingReady());
    // The console is shared between tests, so its player callbacks are removed here.
    KxMidiConsole::setPlayer({});
}

TEST_F(KxPlayerWindowTest, Screenshot) {
    twoPerformances();
    auto bridge = makeSentence(*doc, 1, 3, 4, 8);
    bridge->setSentenceName("Bridge");
    // Four rows, with the first sentence at both ends; the two steps right then put the start at
    // bar 3 of row 0.
    player->setPlayPerformances(doc, KxPlayer::Performances{first, second, bridge, first}, &editor, true);
    QWidget* w = shown();
    window->syncState(true);
    window->moveRight();
    window->moveRight();
    const QImage image = screenshot(w, "player-window.png");
    EXPECT_GT(image.width(), 300);
    // The area of a child widget in the window's picture.
    auto area = [w](QWidget* child) { return QRect(child->mapTo(w, QPoint(0, 0)), child->size()); };
    QTableWidget* table = window->o_playPerformances;
    // The ink limits are low because text covers little of its area; they tell a drawn widget from
    // a blank one without depending on exact glyphs.
    EXPECT_GT(vdtest::inkShare(image, area(table)), 0.005) << "the performances are written in the table";
    // Item rectangles are relative to the viewport and have to be moved to window coordinates to
    // match the picture.
    const QRect selected = table->visualItemRect(table->item(player->playingSentence(), 0))
                               .translated(table->viewport()->mapTo(w, QPoint(0, 0)));
    const int highlighted = vdtest::countPixels(image, vdtest::isColoured, selected);
    EXPECT_GT(highlighted, selected.width() * selected.height() / 2) << "the start performance's row is highlighted";
    // The start is on row 0, so a row below it exists for the comparison. It must hold no coloured
    // pixel at all, yet still show its text.
    const QRect other = table->visualItemRect(table->item(player->playingSentence() + 1, 0))
                            .translated(table->viewport()->mapTo(w, QPoint(0, 0)));
    EXPECT_EQ(vdtest::countPixels(image, vdtest::isColoured, other), 0) << "only that row";
    EXPECT_GT(vdtest::inkShare(image, other), 0.01) << "the next performance is written";
    EXPECT_GT(vdtest::inkShare(image, area(window->o_syncState)), 0.01) << "the clock-follow label is drawn";
    EXPECT_GT(vdtest::inkShare(image, area(window->o_startStop)), 0.005) << "the Start button has its title";

    // Playing a single performance with Rec armed.
    player->setPlayPerformances(doc, KxPlayer::Performances{first}, &editor, true);
    // Rec can be armed because the list now holds just the sentence shown in the editor.
    window->o_rec->click();
    // The run is held while the picture is taken, so the recording state cannot end halfway
    // through.
    playHeld();
    EXPECT_TRUE(window->o_rec->isChecked()) << "armed Rec shows while it records";
    EXPECT_FALSE(window->o_rec->isEnabled());
    const QImage recording = screenshot(w, "player-window-recording.png");
    EXPECT_NE(recording, image) << "the recording window looks different";
    // Stops the run before the gate is released, so that the thread ends instead of playing on.
    window->o_startStop->click();
    endRun();
}

}  // namespace
