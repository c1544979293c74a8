/*
 * Gives each test a private phrase library on disk and builds the archived phrases that go into
 * it. SetUp moves HOME before it asks for the library folder, since the answer depends on the
 * environment. A PhraseSpec describes a phrase in plain values; writePhrase turns it into bytes
 * with archivedPhrase and hands them to write, which stores whatever bytes it gets. TearDown puts
 * HOME back and deletes the folder.
 */
#pragma once
// A phrase library of the test's own: HOME points at a fresh folder whose
// library holds the phrase files a test writes, archived as the program
// saves them.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PhraseTestSupport.h"
#include "model/KxPhraseLibrary.h"

namespace phrasetest {

namespace fs = std::filesystem;

struct PhraseSpec {
    std::string style = "Jazz";
    int type = 2;
    int tempo = 120;
    int numerator = 4;
    int denominator = 4;
    std::optional<std::string> rehearsal = std::nullopt;
    std::vector<std::string> chords{" 0-I", " 0-V"};
};

class PhraseLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerPhraseArchiveClasses();
        const char* home = std::getenv("HOME");
        _oldHome = home ? home : "";
        // The process id keeps test processes that run at once apart. Tests of one process share
        // the path, so leftovers are removed before use.
        _home = fs::temp_directory_path() / ("verdanto-phrase-palette-" + std::to_string(::getpid()));
        fs::remove_all(_home);
        ::setenv("HOME", _home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        library = KxPhraseLibrary::libraryFolder();
        fs::create_directories(library);
    }
    void TearDown() override {
        ::setenv("HOME", _oldHome.c_str(), 1);
        // The error code overloads do not throw. A test may have taken rights away from the
        // folder, so they are added again before the removal.
        std::error_code ec;
        fs::permissions(_home, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(_home, ec);
    }

    static std::vector<std::uint8_t> archivedPhrase(const PhraseSpec& spec) {
        const int bars = int(spec.chords.size());
        // A 6/8 bar is 6 * 480 = 2880 ticks, the default 4/4 bar 3840. Each chord fills one bar,
        // so the two default chords make a phrase of 7680.
        const int barTicks = spec.numerator * (3840 / spec.denominator);
        auto p = std::make_shared<KxPhrase>();
        p->setNumeratorOfTimeSig(spec.numerator);
        p->setDenominatorOfTimeSig(spec.denominator);
        p->setNoOfBars(bars);
        p->setPhraseDuration(bars * barTicks);
        p->setInstrumentType(spec.type);
        p->setPhraseStyle(spec.style);
        p->setTempo(spec.tempo);
        p->setRehearsaltrackName(spec.rehearsal);
        KxTrack& ct = *p->chordTrack();
        ct.initTrack();
        for (std::size_t i = 0; i < spec.chords.size(); ++i)
            ct.addContents(chordAt(*p, int(i) + 1, spec.chords[i], barTicks));
        p->instrumentTrack()->setViewType(2);
        p->instrumentTrack()->initTrack();
        // Two notes a beat apart: their distance shows the tempo played.
        patternNote(*p, 1, 0, 48);
        patternNote(*p, 1, 1, 50);
        std::string error;
        auto data = vd::ArchiveWriter::archivedData(V(std::shared_ptr<KxPhrase>(p)), &error);
        // EXPECT, not ASSERT: the fatal form returns void and would not compile in a function with
        // a result.
        EXPECT_TRUE(error.empty()) << error;
        return data;
    }
    // A file of the library by its name relative to the folder.
    fs::path write(const fs::path& relative, const std::vector<std::uint8_t>& data) {
        const fs::path path = library / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }
    fs::path writePhrase(const fs::path& relative, const PhraseSpec& spec = {}) {
        return write(relative, archivedPhrase(spec));
    }

    fs::path library;
    fs::path _home;
    std::string _oldHome;
};

}  // namespace phrasetest
