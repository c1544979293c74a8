/*
 * Checks that the preferences start from a fixed table of defaults, take stored values over them,
 * survive being saved and read back, and change for readers only on a commit. The static
 * conversions between a Values map and a defaults store are tested on local stores. The singleton
 * tests first replace the standard store with one in memory, because sharedInstance() works on
 * that store and lives on from test to test. Displayed values are the editable copy: a commit
 * publishes them to readers, saving writes them to the store, and discarding throws uncommitted
 * edits away.
 */
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/MyPreferences.h"
#include "platform/qt/QtDefaultsStore.h"

namespace {

using Values = MyPreferences::Values;

// The LilyPond folder starts as the desktop's documents folder (~/Documents
// on an English desktop).
std::string documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(); }

const std::vector<std::pair<std::string, std::int64_t>>& integerDefaults() {
    static const std::vector<std::pair<std::string, std::int64_t>> table = {
        {"RightArrowAssignStatusKey", 0}, {"RightArrowAssignValueKey", 0}, {"LeftArrowAssignStatusKey", 0},
        {"LeftArrowAssignValueKey", 0},   {"ReturnAssignStatusKey", 0},    {"ReturnAssignValueKey", 0},
        {"CkeyAssignStatusKey", 0},       {"CkeyAssignValueKey", 0},       {"DeleteAssignStatusKey", 0},
        {"DeleteAssignValueKey", 0},      {"InputEndPointKey", 0},         {"MetronomeEndPointKey", 0},
        {"MetronomeChannelKey", 9},       {"MetronomeTopBeatNoteKey", 34}, {"MetronomeOffBeatNoteKey", 33},
        {"RyhthmPlayBackTrack", 9},       {"KeyBoardPlayBackTrack", 10},   {"StringPlayBackTrack", 11},
        {"BassPlayBackTrack", 12},        {"HornPlayBackTrack", 13},       {"InitialVelocity", 60},
        {"MarcatoVelocity", 90},
    };
    return table;
}

void expectDefaults(const Values& values) {
    // The table holds the integer keys alone, and LilyDir is the one more. Comparing sizes also
    // catches a key that was added to the preferences but not to the table.
    EXPECT_EQ(values.size(), integerDefaults().size() + 1);
    for (auto& [key, value] : integerDefaults()) {
        auto it = values.find(key);
        // The fatal check leaves this helper before the next line would dereference the end
        // iterator.
        ASSERT_NE(it, values.end()) << key;
        EXPECT_EQ(it->second, vd::DefaultsValue(value)) << key;
    }
    ASSERT_TRUE(values.count("LilyDir"));
    EXPECT_EQ(values.at("LilyDir"), vd::DefaultsValue(documents()));
}

// Values unlike every default, of the types the panel stores.
Values changedValues() {
    // Starting from the defaults gives exactly the known keys, so a key added later joins the
    // round trip without a change here.
    Values v = MyPreferences::defaultValues();
    // The counter gives each integer key its own number from 101 up, above the largest default,
    // 90. Two keys mixed up in storage would therefore show.
    std::int64_t n = 1;
    for (auto& [key, value] : v)
        if (key != "LilyDir") value = std::int64_t(100 + n++);
    // The space, the quotes and the non-ASCII letter must come through the settings file's quoting
    // and encoding unchanged.
    v["LilyDir"] = std::string("/tmp/Lily Pond/exports \"ä\"");
    return v;
}

TEST(MyPreferences, EveryKeyHasItsDefault) {
    expectDefaults(MyPreferences::defaultValues());
    vd::UserDefaults empty(std::make_unique<vd::MemoryDefaultsStore>());
    expectDefaults(MyPreferences::preferencesFromDefaults(empty));
}

TEST(MyPreferences, TheSingletonRegistersTheDefaultsAndReadsThemOnAFirstStart) {
    // Comes before sharedInstance(), so that defaults registered by creating the singleton go into
    // memory and not into the user's own settings.
    vd::UserDefaults::setStandardStore(std::make_unique<vd::MemoryDefaultsStore>());
    MyPreferences& prefs = MyPreferences::sharedInstance();
    EXPECT_EQ(&prefs, &MyPreferences::sharedInstance());
    for (auto& [key, value] : integerDefaults()) EXPECT_EQ(vd::UserDefaults::standard().integerForKey(key), value);
    EXPECT_EQ(vd::UserDefaults::standard().stringForKey("LilyDir"), documents());
    EXPECT_EQ(prefs.integerForKey("MetronomeChannelKey"), 9);
    EXPECT_EQ(prefs.integerForKey("InitialVelocity"), 60);
    EXPECT_EQ(prefs.stringForKey("LilyDir"), documents());
}

TEST(MyPreferences, AStoredKeyReadsAsStoredAndTheOthersAsDefaults) {
    vd::UserDefaults defaults(std::make_unique<vd::MemoryDefaultsStore>());
    defaults.setInteger("MetronomeChannelKey", 3);
    // The text "72" has to come out as the integer 72, because the comparison below also looks at
    // the type held in the value.
    defaults.setString("InitialVelocity", "72");  // as an INI file gives it back
    defaults.setString("LilyDir", "/music");
    const Values values = MyPreferences::preferencesFromDefaults(defaults);
    EXPECT_EQ(values.at("MetronomeChannelKey"), vd::DefaultsValue(std::int64_t(3)));
    EXPECT_EQ(values.at("InitialVelocity"), vd::DefaultsValue(std::int64_t(72)));
    EXPECT_EQ(values.at("LilyDir"), vd::DefaultsValue(std::string("/music")));
    EXPECT_EQ(values.at("MarcatoVelocity"), vd::DefaultsValue(std::int64_t(90)));
    EXPECT_EQ(values.at("MetronomeTopBeatNoteKey"), vd::DefaultsValue(std::int64_t(34)));
}

TEST(MyPreferences, EveryKeySurvivesARoundTripThroughTheStores) {
    const Values changed = changedValues();

    vd::UserDefaults memory(std::make_unique<vd::MemoryDefaultsStore>());
    MyPreferences::savePreferencesToDefaults(changed, memory);
    EXPECT_EQ(MyPreferences::preferencesFromDefaults(memory), changed);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Verdanto.conf");
    {
        // The block destroys this store before the same path is opened again, so the values
        // compared afterwards have to come from the file.
        vd::UserDefaults file(std::make_unique<vd::QtDefaultsStore>(path));
        MyPreferences::savePreferencesToDefaults(changed, file);
    }
    vd::UserDefaults reopened(std::make_unique<vd::QtDefaultsStore>(path));
    EXPECT_EQ(MyPreferences::preferencesFromDefaults(reopened), changed);
}

TEST(MyPreferences, OnlyACommitChangesWhatReadersSee) {
    vd::UserDefaults::setStandardStore(std::make_unique<vd::MemoryDefaultsStore>());
    MyPreferences& prefs = MyPreferences::sharedInstance();
    // The singleton may still hold values from an earlier test. Discarding reads the fresh, empty
    // store, and committing makes those defaults what readers see.
    prefs.discardDisplayedValues();
    prefs.commitDisplayedValues();
    auto before = prefs.preferences();

    prefs.displayedValues()["MetronomeChannelKey"] = std::int64_t(5);
    EXPECT_EQ(prefs.integerForKey("MetronomeChannelKey"), 9);
    prefs.commitDisplayedValues();
    EXPECT_EQ(prefs.integerForKey("MetronomeChannelKey"), 5);
    // The set fetched before the commit still says 9 while the singleton answers 5, so a commit
    // publishes a new set and leaves the one already handed out alone.
    EXPECT_EQ(before->at("MetronomeChannelKey"), vd::DefaultsValue(std::int64_t(9))) << "a reader's set never changes";

    prefs.saveDefaults();
    EXPECT_EQ(vd::UserDefaults::standard().storedValue("MetronomeChannelKey"), vd::DefaultsValue(std::int64_t(5)));
    // This 7 is never committed, so discarding it brings back 5, which by now is both committed
    // and stored.
    prefs.displayedValues()["MetronomeChannelKey"] = std::int64_t(7);
    prefs.discardDisplayedValues();
    EXPECT_EQ(prefs.displayedValues().at("MetronomeChannelKey"), vd::DefaultsValue(std::int64_t(5)));
}

}  // namespace
