/*
 * Drives the preferences panel through its real widgets and checks three places against each
 * other: the fields on screen, the shared preferences object and a newly reopened defaults store.
 * The fixture counts change notifications and opens the panel without blocking, so a test can fill
 * fields, click a button and look at the outcome. Tests that write raw defaults call
 * discardDisplayedValues() before opening a panel, so that the shared object takes them up. The
 * last test goes through the blocking entry point and acts from a timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/support/ConsoleTestSupport.h"
#include "app/KxPreferencesPanel.h"
#include "app/MyPreferences.h"
#include "theory/KxNotesForAnalyze.h"
#include "platform/Beep.h"
#include "platform/NotificationCenter.h"

namespace {

class PreferencesPanel : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        // The preferences object is one shared instance that outlives a test, so it is brought
        // back in step with the store here. Both calls come before the observer is added, which
        // keeps a notification from this commit out of _posts.
        prefs().discardDisplayedValues();
        prefs().commitDisplayedValues();
        vd::Beep::resetCount();
        _posts = 0;
        // Filtering on the sender counts notifications from the shared preferences alone. The
        // callback captures this, so the token has to be released before the fixture goes away.
        _observer = vd::ObserverToken(vd::NotificationCenter::defaultCenter(),
                                      vd::NotificationCenter::defaultCenter().addObserver(
                                          kPreferencesDidChangeNotification, &prefs(),
                                          [this](const vd::Notification&) { ++_posts; }));
    }
    void TearDown() override {
        // Released first, so nothing posted while the base class tears down can reach the counter.
        _observer.reset();
        ConsoleFixture::TearDown();
    }
    static MyPreferences& prefs() { return MyPreferences::sharedInstance(); }

    // A panel shown window-modally, so the test keeps running.
    std::unique_ptr<KxPreferencesPanel> openPanel() {
        auto panel = std::make_unique<KxPreferencesPanel>(prefs());
        panel->open();
        panel->activateWindow();
        // Typing and focus checks need an active window, because QApplication::focusWidget() is
        // null without one. EXPECT is used since ASSERT cannot return from a function that yields
        // a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        return panel;
    }

    int _posts = 0;
    vd::ObserverToken _observer;
};

TEST_F(PreferencesPanel, ShowsTheStoredValuesAndTheEndpointsOfTheMoment) {
    vd::UserDefaults::standard().setInteger("MetronomeChannelKey", 3);
    vd::UserDefaults::standard().setInteger("BassPlayBackTrack", 20);
    vd::UserDefaults::standard().setInteger("ReturnAssignStatusKey", 4);
    vd::UserDefaults::standard().setInteger("MetronomeEndPointKey", std::int64_t(_synthB));
    vd::UserDefaults::standard().setInteger("InputEndPointKey", std::int64_t(_keyboard));
    prefs().discardDisplayedValues();
    auto panel = openPanel();
    // The channel is stored counting from 0 and shown counting from 1, so the stored 3 reads "4".
    // The playback track below is compared by its list index, 20 for 20.
    EXPECT_EQ(panel->o_MetronomeChannel->currentText(), "4");
    EXPECT_EQ(panel->o_BassPlayBackTrack->currentIndex(), 20);
    EXPECT_EQ(panel->o_assignStatus[2]->currentText(), "Note On");
    // These two were not written above, so they show the defaults, 34 and 60.
    EXPECT_EQ(panel->o_MetronomeTopBeatNote->text(), "34");
    EXPECT_EQ(panel->o_InitialVelocity->text(), "60");
    // The output list holds just the two destinations, while the input list puts "None" ahead of
    // the real endpoints.
    EXPECT_EQ(panel->o_MetronomeDest->count(), 2);
    EXPECT_EQ(panel->o_MetronomeDest->currentText(), "Synth B");
    EXPECT_EQ(panel->o_dest->itemText(0), "None");
    EXPECT_EQ(panel->o_dest->currentText(), "Keyboard");
    screenshot(panel.get(), "preferences.png");
}

TEST_F(PreferencesPanel, OkRefusesValuesOutOfRangeWithABeepAndStoresNothing) {
    auto panel = openPanel();
    struct Case {
        QLineEdit* field;
        const char* text;
    };
    // One step outside each range: 101 and 128 are too high where the OK test has 100 and 127
    // accepted, and -1 is too low.
    const Case refused[] = {{panel->o_MarcatoVelocity, "101"},
                            {panel->o_InitialVelocity, "-1"},
                            {panel->o_assignValue[3], "128"},
                            {panel->o_MetronomeOffBeatNote, "-1"}};
    for (const Case& c : refused) {
        const QString before = c.field->text();
        c.field->setText(c.text);  // past the field's own guard, as pasted text could be
        const int beeps = vd::Beep::count();
        QTest::mouseClick(panel->o_ok, Qt::LeftButton);
        EXPECT_EQ(vd::Beep::count(), beeps + 1) << c.text;
        EXPECT_TRUE(panel->isVisible()) << c.text;
        // Putting the valid text back leaves the next case with a single reason to be refused.
        c.field->setText(before);
    }
    EXPECT_EQ(_posts, 0);
    // The two checks differ on purpose: nothing at all is stored under the key, yet a lookup
    // through the preferences still gives the default 90.
    EXPECT_FALSE(reopenDefaults()->storedValue("MarcatoVelocity"));
    EXPECT_EQ(prefs().integerForKey("MarcatoVelocity"), 90);

    // Typing cannot make a value out of range either.
    panel->o_assignValue[0]->clear();
    // "1" and "12" are accepted as typed; the "8" would make 128, past 127, and is dropped.
    QTest::keyClicks(panel->o_assignValue[0], "128");
    EXPECT_EQ(panel->o_assignValue[0]->text(), "12");
    QTest::keyClicks(panel->o_InitialVelocity, "-");
    // Four refused clicks plus the refused "8" and "-" make six beeps since the reset in SetUp.
    // More are tolerated.
    EXPECT_GE(vd::Beep::count(), 6);
}

TEST_F(PreferencesPanel, OkCommitsSavesAndAnnouncesTheValues) {
    auto panel = openPanel();
    panel->o_MarcatoVelocity->setText("100");
    panel->o_assignValue[3]->setText("127");
    panel->o_InitialVelocity->setText("abc");  // not a number: 0
    panel->o_assignStatus[0]->setCurrentIndex(6);
    panel->o_MetronomeChannel->setCurrentIndex(0);
    panel->o_HornPlayBackTrack->setCurrentIndex(31);
    // Index 1 is the second destination, but what gets stored is its endpoint id, as the _synthB
    // comparison below shows.
    panel->o_MetronomeDest->setCurrentIndex(1);
    panel->o_LilyDir->setText("/tmp/scores");
    QTest::mouseClick(panel->o_ok, Qt::LeftButton);

    EXPECT_FALSE(panel->isVisible());
    // One notification covers the whole commit, however many fields changed.
    EXPECT_EQ(_posts, 1);
    EXPECT_EQ(prefs().integerForKey("MarcatoVelocity"), 100);
    auto file = reopenDefaults();
    EXPECT_EQ(file->integerForKey("MarcatoVelocity"), 100);
    EXPECT_EQ(file->integerForKey("CkeyAssignValueKey"), 127);
    EXPECT_EQ(file->integerForKey("InitialVelocity"), 0);
    EXPECT_EQ(file->integerForKey("RightArrowAssignStatusKey"), 6);
    EXPECT_EQ(file->integerForKey("MetronomeChannelKey"), 0);
    EXPECT_EQ(file->integerForKey("HornPlayBackTrack"), 31);
    EXPECT_EQ(file->integerForKey("MetronomeEndPointKey"), std::int64_t(_synthB));
    EXPECT_EQ(file->integerForKey("InputEndPointKey"), 0);
    EXPECT_EQ(file->stringForKey("LilyDir"), "/tmp/scores");
    // Comparing the complete objects also covers preferences that are not checked one by one
    // above.
    EXPECT_EQ(MyPreferences::preferencesFromDefaults(*file), *prefs().preferences());
}

TEST_F(PreferencesPanel, ResetStoresEveryDefaultAndCancelKeepsTheCurrentValues) {
    auto panel = openPanel();
    panel->o_InitialVelocity->setText("77");
    QTest::mouseClick(panel->o_ok, Qt::LeftButton);
    ASSERT_EQ(prefs().integerForKey("InitialVelocity"), 77);

    panel = openPanel();
    EXPECT_EQ(panel->o_InitialVelocity->text(), "77");
    panel->o_InitialVelocity->setText("12");
    QTest::mouseClick(panel->o_cancel, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(prefs().integerForKey("InitialVelocity"), 77);
    // Still the single post from the first OK: cancelling announces nothing.
    EXPECT_EQ(_posts, 1);
    panel = openPanel();
    EXPECT_EQ(panel->o_InitialVelocity->text(), "77");

    // Reset needs no OK after it. It stores the defaults, posts once more and closes the panel.
    QTest::mouseClick(panel->o_reset, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(_posts, 2);
    auto file = reopenDefaults();
    // Presence is tested on its own, because a lookup can give a default for a key that was never
    // stored. "LilyDir" is the one key read as a string; std::get throws on the wrong type, so
    // another string default would need its own branch.
    for (const auto& [key, value] : MyPreferences::defaultValues()) {
        EXPECT_EQ(file->storedValue(key).has_value(), true) << key;
        if (key == "LilyDir")
            EXPECT_EQ(file->stringForKey(key), std::get<std::string>(value));
        else
            EXPECT_EQ(file->integerForKey(key), std::get<std::int64_t>(value)) << key;
    }
    EXPECT_EQ(prefs().integerForKey("InitialVelocity"), 60);
}

TEST_F(PreferencesPanel, AnEndpointThatWentOfflineIsKeptUnlessTheUserPicksAnother) {
    // An id that belongs to no listed endpoint. The input gets gone + 1, so mixing up the two
    // lists would show.
    const std::uint32_t gone = 0x1234567;
    vd::UserDefaults::standard().setInteger("MetronomeEndPointKey", gone);
    vd::UserDefaults::standard().setInteger("InputEndPointKey", gone + 1);
    prefs().discardDisplayedValues();

    auto panel = openPanel();
    EXPECT_EQ(panel->o_MetronomeDest->currentText(), "Not connected (kept)");
    QTest::mouseClick(panel->o_ok, Qt::LeftButton);
    EXPECT_EQ(reopenDefaults()->integerForKey("MetronomeEndPointKey"), gone);
    EXPECT_EQ(reopenDefaults()->integerForKey("InputEndPointKey"), gone + 1);

    panel = openPanel();
    // A key press counts as the user's choice and makes QComboBox emit activated, which
    // setCurrentIndex() does not.
    QTest::keyClick(panel->o_MetronomeDest, Qt::Key_Home);  // the user picks the first destination
    QTest::keyClick(panel->o_dest, Qt::Key_Home);           // and no input
    QTest::mouseClick(panel->o_ok, Qt::LeftButton);
    EXPECT_EQ(reopenDefaults()->integerForKey("MetronomeEndPointKey"), std::int64_t(_synthA));
    EXPECT_EQ(reopenDefaults()->integerForKey("InputEndPointKey"), 0);
}

TEST_F(PreferencesPanel, APlayedNoteFillsTheNoteFieldBeingEdited) {
    auto panel = openPanel();
    auto post = [](const KxNotesForAnalyze& notes) {
        // The notification carries a pointer to the caller's notes, and the field is checked right
        // after post() returns, so delivery has to be immediate.
        vd::NotificationCenter::defaultCenter().post(kCommingNotesForAnalyzeNotification, &notes);
    };
    KxNotesForAnalyze middleC;
    middleC.setNotesInf(60, 100, 0, false, 0);
    KxNotesForAnalyze chord;
    // Builds the notes 55, 59 and 63. The field ends up with 63, which is both the highest and the
    // last added.
    for (int i = 0; i < 3; ++i) chord.setNotesInf(std::uint8_t(55 + 4 * i), 90, 0, false, i);
    const KxNotesForAnalyze none;

    panel->o_assignValue[3]->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), panel->o_assignValue[3]);
    post(middleC);
    EXPECT_EQ(panel->o_assignValue[3]->text(), "60");
    // An empty set of notes leaves the earlier 60 in place.
    post(none);
    EXPECT_EQ(panel->o_assignValue[3]->text(), "60");
    panel->o_MetronomeTopBeatNote->setFocus();
    post(chord);
    EXPECT_EQ(panel->o_MetronomeTopBeatNote->text(), "63");
    // The folder field has the focus but takes text, so a played note must not overwrite it.
    panel->o_LilyDir->setFocus();
    const QString dir = panel->o_LilyDir->text();
    post(middleC);
    EXPECT_EQ(panel->o_LilyDir->text(), dir);

    QTest::mouseClick(panel->o_cancel, Qt::LeftButton);
    panel->o_assignValue[3]->setFocus();
    post(chord);  // closed: no longer listening
    EXPECT_EQ(panel->o_assignValue[3]->text(), "60");
}

TEST_F(PreferencesPanel, TheFolderChooserFillsTheFolderFieldOnlyWithOk) {
    auto panel = openPanel();
    const QString before = panel->o_LilyDir->text();
    // referDir() returns while the chooser is still open, which lets the test reject it by hand.
    panel->referDir();
    ASSERT_TRUE(panel->o_folderChooser);
    panel->o_folderChooser->reject();
    EXPECT_EQ(panel->o_LilyDir->text(), before);

    // Calls the chooser's completion step directly with an accepted result. The trailing slash is
    // dropped from the path.
    panel->savePanelDidEnd(QDialog::Accepted, _dir.path() + "/scores/");
    EXPECT_EQ(panel->o_LilyDir->text(), _dir.path() + "/scores");
    EXPECT_EQ(prefs().stringForKey("LilyDir"), before.toStdString()) << "stored only with OK";
}

TEST_F(PreferencesPanel, ShowPanelRunsModallyUntilOk) {
    bool sawPanel = false;
    // showPanel() blocks until the panel closes, so the timer has to be set beforehand; it fires
    // inside the modal event loop and finds the panel as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* panel = dynamic_cast<KxPreferencesPanel*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        sawPanel = true;
        panel->o_MarcatoVelocity->setText("95");
        QTest::mouseClick(panel->o_ok, Qt::LeftButton);
    });
    KxPreferencesPanel::showPanel(prefs());
    // Proves that the callback ran while showPanel() was blocking, not that the call merely
    // returned.
    EXPECT_TRUE(sawPanel);
    EXPECT_EQ(_posts, 1);
    EXPECT_EQ(reopenDefaults()->integerForKey("MarcatoVelocity"), 95);
}

}  // namespace
