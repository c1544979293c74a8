#pragma once
// A fake MIDI back-end with two destinations and a source, user defaults in
// an INI file of the test's own, and where screenshots go.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "midi/output/KxMIDIManager.h"
#include "midi/ui/KxMidiEngineServices.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtDefaultsStore.h"

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _ini = _dir.filePath("Verdanto.conf");
        vd::UserDefaults::setStandardStore(std::make_unique<vd::QtDefaultsStore>(_ini));
        auto fake = std::make_unique<vd::FakeMidiBackend>();
        _fake = fake.get();
        _synthA = _fake->addDestination("Synth A");
        _synthB = _fake->addDestination("Synth B");
        _keyboard = _fake->addSource("Keyboard");
        KxMIDIManager::useBackend(std::move(fake));
        KxMidiServices::install(&KxMidiEngineServices::sharedInstance());
        vd::MainThread::defaultQueue().drain();
        _fake->clearEvents();
    }
    void TearDown() override {
        KxMidiServices::install(nullptr);
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
        vd::UserDefaults::setStandardStore(std::make_unique<vd::MemoryDefaultsStore>());
    }

    // The settings as a fresh reader of the INI file sees them.
    std::unique_ptr<vd::UserDefaults> reopenDefaults() const {
        vd::UserDefaults::standard().synchronize();
        return std::make_unique<vd::UserDefaults>(std::make_unique<vd::QtDefaultsStore>(_ini));
    }

    // Writes a window's picture to $VERDANTO_SCREENSHOT_DIR (default: the
    // test temp folder) and answers the path.
    static QString screenshot(QWidget* window, const QString& name) {
        const char* env = std::getenv("VERDANTO_SCREENSHOT_DIR");
        const QString dir = env && *env ? QString::fromLocal8Bit(env) : QString::fromStdString(::testing::TempDir());
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(name);
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        return path;
    }

    QTemporaryDir _dir;
    QString _ini;
    vd::FakeMidiBackend* _fake = nullptr;
    std::uint32_t _synthA = 0;
    std::uint32_t _synthB = 0;
    std::uint32_t _keyboard = 0;
};
