// The export run with the real convert-ly and lilypond: three runs, each in
// its own folder so they can go side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "LilySongFixture.h"
#include "lilypond/LilyExportRun.h"
#include "platform/PosixProcessRunner.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// `path` is only named here, not created: the first test makes it itself, the other two hand it to
// write() while it does not exist yet. Its space and parentheses go through the whole export.
struct ExportFolder {
    ExportFolder() {
        // mkdtemp puts the real name over the X's in place, so it needs a writable string, not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "verdanto-export-tools-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        path = root / "Song(Lead sheet)";
    }
    ~ExportFolder() {
        // After a failed check the folder stays on disk, with the scores and whatever the tools
        // left in it.
        if (!::testing::Test::HasFailure()) fs::remove_all(root);
    }
    fs::path root, path;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Call write() before tools(): tools() names no folder, so `run` has to carry what write() set up
// over to the launch. `log` gathers the output of both tools.
struct RealExport {
    lilytest::SongFixture song;
    LilyExportRun run;
    vd::PosixProcessRunner runner;
    std::string log;

    // The flags in `scores` start with C, then Bb: {false, true, false} gives score_Bb. If the
    // template does not load, writeFiles is not called and `error` stays empty.
    bool write(const fs::path& folder, LilyExportRun::Scores scores) {
        auto tmpl = LilyScoreWriter::loadTemplate(VERDANTO_LILY_TEMPLATE);
        std::string error;
        const bool ok = tmpl && run.writeFiles(*song.config, LilyScoreWriter::valuesFor(*song.config, "Song"), scores,
                                               *tmpl, folder.string(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    LilyExportRun::Outcome tools(std::chrono::milliseconds limit = 180s) {
        auto found = LilyExportRun::findTools();
        EXPECT_TRUE(found) << "lilypond and convert-ly are installed";
        // Missing tools fail the test through the check above; the default Outcome only lets the
        // caller go on.
        if (!found) return {};
        return run.launchLilypond(runner, *found, limit, nullptr, [&](const std::string& s) { log += s; });
    }
};

}  // namespace

TEST(LilyExportTools, OnlyTheBbScoreGivesExactlyItsPdfAndTheUsersFilesStay) {
    ExportFolder folder;
    // A folder whose name ends in .pdf: a search by extension alone would count it as a score.
    // This call also creates the export folder that notes.txt needs.
    fs::create_directories(folder.path / "d.pdf");
    std::ofstream(folder.path / "notes.txt") << "mine";
    RealExport e;
    ASSERT_TRUE(e.write(folder.path, {false, true, false}));
    auto outcome = e.tools();
    EXPECT_TRUE(outcome.succeeded) << outcome.summary() << "\n" << e.log;

    std::set<std::string> pdfs, others;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        const auto name = entry.path().filename().string();
        const auto ext = entry.path().extension().string();
        EXPECT_NE(ext, ".ps") << name;
        EXPECT_NE(ext, ".ly~") << name;
        if (ext == ".pdf" && entry.is_regular_file()) pdfs.insert(name);
    }
    EXPECT_EQ(pdfs, std::set<std::string>{"score_Bb.pdf"});
    EXPECT_TRUE(fs::is_directory(folder.path / "d.pdf"));
    EXPECT_EQ(readAll(folder.path / "notes.txt"), "mine");
    // convert-ly rewrote the version line of every file written.
    for (const auto& file : e.run.lyFiles()) {
        const auto text = readAll(folder.path / file);
        EXPECT_EQ(text.find("2.10.33"), std::string::npos) << file;
        // A file that could not be read gives an empty text, which passes the check above but not
        // this one.
        EXPECT_NE(text.find("\\version \"2."), std::string::npos) << file;
    }
    EXPECT_NE(e.log.find("convert-ly"), std::string::npos) << e.log;
}

TEST(LilyExportTools, ABrokenScoreIsReportedAsAFailure) {
    ExportFolder folder;
    RealExport e;
    ASSERT_TRUE(e.write(folder.path, {true, false, false}));
    // Added after write() and before the launch. The last brace closes \relative, so \score is
    // still open at the end of the file and lilypond cannot parse it.
    std::ofstream(folder.path / "score_C.ly", std::ios::app) << "\n\\score { \\relative { c4 d( e } \n";
    auto outcome = e.tools();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_NE(outcome.summary().find("lilypond failed on score_C.ly"), std::string::npos) << outcome.summary();
    EXPECT_NE(e.log.find("error"), std::string::npos) << e.log;
}

TEST(LilyExportTools, ARunOverItsTimeLimitIsStoppedAndReported) {
    ExportFolder folder;
    RealExport e;
    ASSERT_TRUE(e.write(folder.path, {true, true, true}));
    // The clock starts after the files are written, so the ten seconds cover only the tools and
    // the time it takes to stop them.
    const auto start = std::chrono::steady_clock::now();
    auto outcome = e.tools(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_NE(outcome.summary().find("time limit"), std::string::npos) << outcome.summary();
    EXPECT_TRUE(outcome.pdfs.empty());
}
