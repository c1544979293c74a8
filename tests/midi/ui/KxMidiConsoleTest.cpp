/*
 * Drives the shared MIDI console with synthetic clicks and keys, then checks its widgets, its
 * working set-up and the bytes that reach the fake MIDI back-end. The fixture maps plain widgets
 * to two fake documents; mainWindowChanged looks the window up there and fills the strips from a
 * copy of that document's set-up. Edits change only the copy until Save hands it to setMidiInfo,
 * whose notification reloads the console. The console is a singleton that outlives each test, so
 * set-up puts it in a known state and tear-down detaches it before the documents go. The last test
 * stands apart and checks that a window's size is saved and restored.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <map>

#include "tests/support/ConsoleTestSupport.h"
#include "midi/ui/KxMidiConsole.h"
#include "app/KxMidiConsoleDocument.h"
#include "app/KxWindowSupport.h"
#include "app/MyAppDelegate.h"
#include "model/KxMidiInfo.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A document with a set-up, as the console sees it; setMidiInfo does what
// the song document must do.
class FakeConsoleDocument : public KxMidiConsoleDocument {
public:
    // Starts with a default set-up because info() dereferences the pointer without a check.
    FakeConsoleDocument() : _info(std::make_shared<KxMidiInfo>()) {}
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return _info; }
    void setMidiInfo(std::shared_ptr<KxMidiInfo> info) override {
        auto old = _info;
        // The closure holds the old set-up alive and goes back through this same method, so an
        // undo registers its own reverse and notifies the console too.
        _undo.registerUndo(this, [this, old] { setMidiInfo(old); });
        _info = std::move(info);
        // Must follow the assignment: the console reads midiInfo() again when told, and would
        // otherwise reload the old set-up.
        midiInfoDidChangeForConsole();
    }
    vd::UndoManager* documentUndoManager() const override { return &_undo; }
    void close() { midiConsoleDocumentDidClose(); }
    // Writes here bypass both undo and notification, so tests change a set-up this way before the
    // console takes the document.
    KxMidiInfo& info() { return *_info; }

private:
    std::shared_ptr<KxMidiInfo> _info;
    mutable vd::UndoManager _undo;
};

class MidiConsole : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        _docA = std::make_unique<FakeConsoleDocument>();
        _docB = std::make_unique<FakeConsoleDocument>();
        // Documents A and B differ only in this program, 0 against 40, which is how the tests tell
        // whose set-up the strips show.
        _docB->info().setProg(40, 0);
        _windows[&_windowA] = _docA.get();
        _windows[&_windowB] = _docB.get();
        // A window missing from the map gives nullopt, which differs from a null document: the
        // console then keeps the document it has.
        KxMidiConsole::setDocumentForWindow([this](QWidget* w) -> std::optional<KxMidiConsoleDocument*> {
            auto it = _windows.find(w);
            if (it == _windows.end()) return std::nullopt;
            return it->second;
        });
        // The callbacks read the fixture's fields when called, so a test can change _playerDoc
        // later. Left and right share one counter, which therefore holds the net movement.
        KxMidiConsole::setPlayer({[this] { return _playerDoc; }, [this] { ++_startStops; }, [this] { --_bar; },
                                  [this] { ++_bar; }});
        console().window();
        console().mainWindowChanged(&_windowA);
        // The slider choice belongs to the shared console, and an earlier test may have left it on
        // Pan.
        console().choiceSlider(KxMidiInfo::kVolume);
        // Drain before clearing, so that work queued by the set-up cannot add messages to the
        // first sent() of a test.
        vd::MainThread::defaultQueue().drain();
        _fake->clearEvents();
    }
    void TearDown() override {
        // The console lets go of its document while both documents still exist; the player
        // callbacks, which capture this fixture, are replaced before it is destroyed.
        console().mainWindowChanged(nullptr);
        _docA.reset();
        _docB.reset();
        KxMidiConsole::setPlayer({});
        ConsoleFixture::TearDown();
    }
    static KxMidiConsole& console() { return KxMidiConsole::sharedInstance(); }
    const KxMidiConsole::Strip& strip(int part) { return console().strip(part); }
    // The messages sent since the last look, as bytes.
    std::vector<Bytes> sent() {
        // Reading also empties the log, so a bare call to sent() discards earlier messages and the
        // next one returns only what followed.
        std::vector<Bytes> out;
        for (const auto& e : _fake->events()) out.push_back(e.data);
        _fake->clearEvents();
        return out;
    }

    // _toolWindow is left out of _windows and so stands for a window without a document.
    QWidget _windowA, _windowB, _toolWindow;
    std::unique_ptr<FakeConsoleDocument> _docA, _docB;
    std::map<QWidget*, KxMidiConsoleDocument*> _windows;
    KxMidiConsoleDocument* _playerDoc = nullptr;
    int _startStops = 0;
    int _bar = 0;
};

// Covers the defaults. The destination list holds two synths and then None, so None has index 2.
// Parts 9 and 25 are drum parts and offer 9 sets instead of 128 programs. Part 20 shows channel 5
// because channels repeat after 16 parts and are displayed from 1: 20 - 16 + 1 = 5.
TEST_F(MidiConsole, ShowsTheMainDocumentsSetUpInAllStrips) {
    EXPECT_EQ(console().document(), _docA.get());
    EXPECT_EQ(strip(0).dst->currentText(), "Synth A");
    EXPECT_EQ(strip(0).dst->count(), 3);
    EXPECT_EQ(strip(0).dst->itemText(2), "None");
    EXPECT_EQ(strip(20).dst->currentText(), "None");
    EXPECT_EQ(strip(20).channel->currentText(), "5");
    EXPECT_EQ(strip(0).slider->value(), 80);
    EXPECT_EQ(strip(0).text->text(), "80");
    EXPECT_EQ(strip(9).program->count(), 9);
    EXPECT_EQ(strip(25).program->currentText(), "Standard Set");
    EXPECT_EQ(strip(8).program->count(), 128);

    console().mainWindowChanged(&_windowB);
    EXPECT_EQ(console().document(), _docB.get());
    EXPECT_EQ(console().midiInfo()->prog(0), 40);
    EXPECT_EQ(strip(0).program->currentIndex(), 40);
    console().mainWindowChanged(&_toolWindow);  // not a document window
    EXPECT_EQ(console().document(), _docB.get());
}

TEST_F(MidiConsole, FollowsTheWindowThatBecomesActive) {
    // B comes first so that the loop ends on A, and the program index must go from 40 back to 0.
    // Activating the console's own window afterwards must not replace document A.
    for (QWidget* w : {&_windowB, &_windowA}) {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(console().document(), _windows[w]);
    }
    EXPECT_EQ(strip(0).program->currentIndex(), 0);
    console().showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console().window()));
    EXPECT_EQ(console().document(), _docA.get());
    console().window()->close();
}

TEST_F(MidiConsole, MovingAPanSliderSendsControllerTenAtOnceAndSavesWithUndo) {
    QTest::mouseClick(console().o_sliderChoice->button(KxMidiInfo::kPan), Qt::LeftButton);
    EXPECT_EQ(strip(2).slider->value(), 64);
    // Drops anything sent by the change of slider kind, leaving only the key press to be checked.
    sent();
    QTest::keyClick(strip(2).slider, Qt::Key_Right);
    EXPECT_EQ(strip(2).text->text(), "65");
    // 0xB2 is a control change (0xB0) on channel index 2, then controller 10 for pan and the new
    // value, 64 + 1.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xB2, 10, 65}}));
    EXPECT_EQ(console().midiInfo()->control(KxMidiInfo::kPan, 2), 65);
    EXPECT_EQ(console().midiInfo()->control(KxMidiInfo::kVolume, 2), 80);
    EXPECT_EQ(_docA->info().control(KxMidiInfo::kPan, 2), 64) << "the document keeps its set-up until Save";
    EXPECT_TRUE(console().isSaveEnabled());
    EXPECT_TRUE(console().o_save->isEnabled());

    QTest::mouseClick(console().o_save, Qt::LeftButton);
    EXPECT_EQ(_docA->info().control(KxMidiInfo::kPan, 2), 65);
    EXPECT_FALSE(console().o_save->isEnabled());
    EXPECT_NE(console().midiInfo(), &_docA->info()) << "works on a fresh copy";
    vd::UndoManager* undo = console().windowWillReturnUndoManager();
    ASSERT_EQ(undo, _docA->documentUndoManager());
    // Closes the current user action, so that the Save counts as one undo step.
    undo->endUserAction();
    EXPECT_EQ(undo->undoActionName(), "Change MidiInfo");
    EXPECT_EQ(undo->undoCount(), 1u);

    // Undo calls the document's setMidiInfo with the old set-up; its notification alone brings the
    // slider and text back to 64.
    undo->undo();
    EXPECT_EQ(_docA->info().control(KxMidiInfo::kPan, 2), 64);
    EXPECT_EQ(strip(2).slider->value(), 64);
    EXPECT_EQ(strip(2).text->text(), "64");
    console().showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console().window()));
    screenshot(console().window(), "midi-console.png");
    console().window()->close();
}

TEST_F(MidiConsole, ProgramsBanksAndChannelsSendAsTheyAreChosen) {
    QTest::keyClick(strip(9).program, Qt::Key_Down);  // the second drum set
    EXPECT_EQ(console().midiInfo()->prog(9), 8);
    // One packet carries bank select high (controller 0), bank select low (controller 32) and the
    // program change. That order matters, as a synth applies the bank at the program change. The
    // second drum set has list index 1 but program number 8.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xB9, 0, 0, 0xB9, 32, 0, 0xC9, 8}}));

    QTest::keyClick(strip(4).program, Qt::Key_End);
    EXPECT_EQ(console().midiInfo()->prog(4), 127);
    QTest::keyClick(strip(4).bs00, Qt::Key_Up);
    EXPECT_EQ(console().midiInfo()->bank00(4), 1);
    sent();
    QTest::keyClick(strip(4).channel, Qt::Key_Down);
    EXPECT_EQ(console().midiInfo()->channel(4), 5);
    EXPECT_TRUE(sent().empty()) << "a channel is only stored";
    QTest::keyClick(strip(4).bs32, Qt::Key_Up);
    // The first message after the channel change uses the new channel, 5, and repeats the whole
    // state: bank 1/1 and program 127.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xB5, 0, 1, 0xB5, 32, 1, 0xC5, 127}}));

    // Banks cannot go past the MIDI range.
    strip(4).bs32->setValue(500);
    // 500 is cut to 127, and a further step up stays there, since a MIDI data byte holds 7 bits.
    EXPECT_EQ(console().midiInfo()->bank32(4), 127);
    QTest::keyClick(strip(4).bs32, Qt::Key_Up);
    EXPECT_EQ(console().midiInfo()->bank32(4), 127);
    EXPECT_EQ(strip(4).slider->maximum(), 127);
}

TEST_F(MidiConsole, ADrumStripShowsTheFirstSetForAProgramThatIsNoSet) {
    // Set before the window change because info() does not notify. Program 5 matches no drum set,
    // so the list falls back to its first entry, while 16 is the Power Set.
    _docB->info().setProg(5, 9);
    _docB->info().setProg(16, 25);
    console().mainWindowChanged(&_windowB);
    EXPECT_EQ(strip(9).program->currentIndex(), 0);
    EXPECT_EQ(strip(25).program->currentText(), "Power Set");
}

TEST_F(MidiConsole, FollowsThePlayersDocumentWhileItHoldsOne) {
    // The player's document wins over the main window: B becomes main, yet the console shows A.
    _playerDoc = _docA.get();
    console().mainWindowChanged(&_windowB);
    EXPECT_EQ(console().document(), _docA.get());
    _playerDoc = _docB.get();
    // The notification makes the console ask the player callback again.
    vd::NotificationCenter::defaultCenter().post("ChangedocumentForMidiConsole");
    EXPECT_EQ(console().document(), _docB.get());
    EXPECT_EQ(strip(0).program->currentIndex(), 40);
    _playerDoc = nullptr;
    vd::NotificationCenter::defaultCenter().post("ChangedocumentForMidiConsole");
    // Once the player lets go, the console is left without a document and does not return to that
    // of the main window. Space must still reach the player in that state.
    EXPECT_EQ(console().document(), nullptr);

    QTest::keyClick(console().window(), Qt::Key_Space);
    EXPECT_EQ(_startStops, 1);
}

// The keys go where the user's focus is: opening the console or using its
// sliders and pop-ups leaves space and the arrows to the player.
TEST_F(MidiConsole, SpaceAndArrowsReachThePlayerAfterUsingTheControls) {
    console().showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console().window()));
    // Sends the key to whatever holds the focus, unlike the tests that name a widget, so a control
    // that kept the focus would swallow it and fail the test.
    auto press = [](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    };
    press(Qt::Key_Space);
    EXPECT_EQ(_startStops, 1);
    QTest::mouseClick(console().o_sliderChoice->button(KxMidiInfo::kPan), Qt::LeftButton);
    QTest::mouseClick(strip(3).slider, Qt::LeftButton);
    sent();
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    // Right, right, left gives 1 + 1 - 1 = 1.
    EXPECT_EQ(_bar, 1);
    EXPECT_TRUE(sent().empty()) << "no slider moved";
    press(Qt::Key_Space);
    EXPECT_EQ(_startStops, 2);

    // A typed bank goes out once, when the field is left.
    QTest::mouseClick(strip(5).bs00, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), strip(5).bs00);
    strip(5).bs00->selectAll();
    QTest::keyClicks(strip(5).bs00, "64");
    QTest::keyClick(strip(5).bs00, Qt::Key_Return);
    // Sending on every keystroke would also have sent bank 6 before 64.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xB5, 0, 64, 0xB5, 32, 0, 0xC5, 0}}));
    press(Qt::Key_Space);
    EXPECT_EQ(_startStops, 3) << "Return in a bank field gives the keys back";
    console().window()->close();
}

TEST_F(MidiConsole, ForgetsADocumentThatClosesOrGoesAway) {
    _docA->close();
    EXPECT_EQ(console().document(), nullptr);
    EXPECT_EQ(console().windowWillReturnUndoManager(), nullptr);
    // The map still leads from this window to document A, so the console itself has to refuse it.
    console().mainWindowChanged(&_windowA);
    EXPECT_EQ(console().document(), nullptr) << "a closed document is never taken again";

    console().mainWindowChanged(&_windowB);
    ASSERT_EQ(console().document(), _docB.get());
    // The map holds raw pointers, so the entry goes before the document. No close() is called
    // here: destruction alone must make the console forget it.
    _windows.erase(&_windowB);
    _docB.reset();
    EXPECT_EQ(console().document(), nullptr);
    QTest::keyClick(strip(1).slider, Qt::Key_Right);  // edits a default set-up that is never stored
    QTest::mouseClick(console().o_save, Qt::LeftButton);
    EXPECT_EQ(console().midiInfo()->control(KxMidiInfo::kVolume, 1), 81);
}

TEST_F(MidiConsole, ASetUpChangeReloadsOnlyTheConsoleShowingThatDocument) {
    QTest::keyClick(strip(1).slider, Qt::Key_Right);
    auto other = std::make_shared<KxMidiInfo>();
    other->setProg(50, 0);
    _docB->setMidiInfo(other);
    EXPECT_EQ(console().document(), _docA.get());
    // The unsaved step from 80 to 81 shows that the change to B caused no reload.
    EXPECT_EQ(console().midiInfo()->control(KxMidiInfo::kVolume, 1), 81) << "the working copy stays";
    EXPECT_EQ(console().midiInfo()->prog(0), 0);

    auto shown = std::make_shared<KxMidiInfo>();
    shown->setProg(30, 0);
    _docA->setMidiInfo(shown);
    EXPECT_EQ(console().midiInfo()->prog(0), 30);
    EXPECT_EQ(strip(0).program->currentIndex(), 30);
    // A new set-up in the shown document replaces the working copy, so the unsaved 81 is lost and
    // the default 80 returns.
    EXPECT_EQ(console().midiInfo()->control(KxMidiInfo::kVolume, 1), 80);
}

TEST_F(MidiConsole, ADisconnectedDestinationShowsAsNoneAndKeepsItsId) {
    _fake->removeEndpoint(_synthA);
    // The console learns of the removed endpoint through the main queue. Its list shrinks to Synth
    // B and None, but showing None must not overwrite the stored id; only a choice by the user
    // does, and None is then stored as 0.
    vd::MainThread::defaultQueue().drain();
    EXPECT_EQ(strip(0).dst->count(), 2);
    EXPECT_EQ(strip(0).dst->currentText(), "None");
    EXPECT_EQ(console().midiInfo()->destId(0), std::int32_t(_synthA));

    QTest::keyClick(strip(0).dst, Qt::Key_Home);  // the user picks Synth B
    EXPECT_EQ(console().midiInfo()->destId(0), std::int32_t(_synthB));
    QTest::keyClick(strip(0).dst, Qt::Key_End);  // and then None
    EXPECT_EQ(console().midiInfo()->destId(0), 0);
}

TEST_F(MidiConsole, TheMenuHooksShowTheConsoleWindow) {
    KxMidiConsole::installHooks();
    auto& h = MyAppDelegate::hooks();
    ASSERT_TRUE(h.createMidiConsole && h.midiConsoleWindow && h.showMidiConsoleWindow);
    h.showMidiConsoleWindow(nullptr);
    EXPECT_EQ(h.midiConsoleWindow(), console().window());
    EXPECT_TRUE(console().window()->isVisible());
    console().window()->close();
    // h refers to the shared hook table, so this empties it for the tests that follow.
    h = {};
}

// The utility windows come back where the user left them.
TEST(WindowFrame, SavedWhenHiddenAndRestoredNextTime) {
    // Stored defaults can outlast a run, and a leftover frame would make the first call return
    // true.
    vd::UserDefaults::standard().removeObjectForKey("testFrame");
    QWidget first;
    EXPECT_FALSE(autosaveWindowFrame(&first, "testFrame")) << "nothing saved yet";
    first.resize(333, 222);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    // Hiding is what writes the frame: the first call found nothing to restore but set up the
    // saving.
    first.hide();
    QWidget second;
    EXPECT_TRUE(autosaveWindowFrame(&second, "testFrame"));
    EXPECT_EQ(second.size(), QSize(333, 222));
    vd::UserDefaults::standard().removeObjectForKey("testFrame");
}

}  // namespace
