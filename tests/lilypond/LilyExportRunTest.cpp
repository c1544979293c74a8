// The export run against a fake tool runner: which files it writes and
// removes, which tools it starts on what, and how failures are reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>

#include "LilySongFixture.h"
#include "lilypond/LilyExportRun.h"
#include "platform/FakeProcessRunner.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vd::ProcessResult;

namespace {

// Exercises LilyExportRun with a fake runner in place of the tools, so its choice of files,
// commands and failure messages can be checked exactly. exportWith() first calls writeFiles() and
// then launchLilypond() on what was written; the handler from toolLike() leaves the files real
// tools would leave. The tests then compare the outcome, the recorded requests, the collected log
// and the names in the folder. The temporary folder goes away with its object.
struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "verdanto-export-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

// Goes one level deep; the set sorts the names, so the order in which the system lists them does
// not matter.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Behaves like the tools: convert-ly leaves a backup, lilypond a PDF and a
// PostScript file beside the score.
vd::FakeProcessRunner::Handler toolLike(int lilypondExit = 0, bool makesPdf = true) {
    // Captured by value because the handler is called long after this function has returned.
    return [=](const vd::ProcessRequest& r) {
        // Both tools get one option and then the file; at() throws if the file is missing.
        const fs::path file = r.arguments.at(1);
        if (r.program == "convert-ly") {
            touch(file.string() + "~");
            return vd::FakeProcessRunner::exited(0, "convert-ly (GNU LilyPond) 2.24\n");
        }
        // The PDF does not depend on the exit code, so a tool that fails and still leaves a PDF
        // can be played, and so can one that succeeds without.
        if (makesPdf) {
            touch(fs::path(r.workingDirectory) / (file.stem().string() + ".pdf"));
            touch(fs::path(r.workingDirectory) / (file.stem().string() + ".ps"));
        }
        return vd::FakeProcessRunner::exited(lilypondExit, {}, "Processing `" + file.string() + "'\n");
    };
}

class ExportRunTest : public ::testing::Test {
protected:
    lilytest::SongFixture song;
    // Members are initialised in the order they are declared: the values need the song, and the
    // folder below needs temp.
    LilyScoreWriter::ScoreValues values = LilyScoreWriter::valuesFor(*song.config, "Song");
    TempFolder temp;
    // Not created here: writeFiles() makes it, and a test may put something in its place first.
    fs::path folder = temp.path / "Song(Lead sheet)";
    LilyExportRun run;
    vd::FakeProcessRunner runner;
    LilyExportRun::Tools tools{"convert-ly", "lilypond"};
    std::string log;

    // The three flags stand for C, Bb and Eb in this order, so {false, true, false} asks for Bb
    // alone.
    LilyExportRun::Outcome exportWith(LilyExportRun::Scores scores) {
        std::string error;
        EXPECT_TRUE(run.writeFiles(*song.config, values, scores, "\\version \"2.10.33\"\n$INCLUDE", folder.string(),
                                   &error))
            << error;
        // The null pointer means that this run cannot be cancelled. The text is appended, so the
        // log grows over several exports in one test.
        return run.launchLilypond(runner, tools, 60s, nullptr, [&](const std::string& s) { log += s; });
    }
};

}  // namespace

TEST_F(ExportRunTest, OnlyTheTickedScoreIsEngravedAndOnlyOurOwnFileNamesAreRemoved) {
    // Creates the export folder along with a folder whose name ends like a PDF, which the clean-up
    // must not take for one.
    fs::create_directories(folder / "d.pdf");
    // These have the endings of our files but not our names, so the export has to leave them
    // alone.
    for (const char* mine : {"notes.txt", "old.pdf", "x.ly", "x.ps"}) touch(folder / mine);
    touch(folder / "score_C.pdf");  // an earlier export's
    touch(folder / "melodyA.ly~");
    runner.setHandler(toolLike());

    auto outcome = exportWith({false, true, false});
    EXPECT_TRUE(outcome.succeeded) << outcome.summary();
    EXPECT_EQ(outcome.pdfs, std::vector<std::string>{"score_Bb.pdf"});
    EXPECT_EQ(outcome.summary(), "Export finished: score_Bb.pdf");

    std::set<std::string> expected{"d.pdf", "notes.txt", "old.pdf", "x.ly", "x.ps", "score_Bb.ly", "score_Bb.pdf"};
    // Adds the names of the parts. A score listed twice does no harm in a set.
    for (const auto& part : run.lyFiles()) expected.insert(part);
    EXPECT_EQ(entries(folder), expected) << "no backup, no PostScript, no stale score";
    EXPECT_TRUE(fs::is_directory(folder / "d.pdf"));

    // convert-ly on every file written, then lilypond on the score alone,
    // each with its full path and in the folder.
    const auto requests = runner.requests();
    // One convert-ly for each written file and a single lilypond, so four files would give five
    // requests.
    ASSERT_EQ(requests.size(), run.lyFiles().size() + 1);
    EXPECT_GE(run.lyFiles().size(), 4u);
    for (std::size_t i = 0; i < run.lyFiles().size(); ++i) {
        EXPECT_EQ(requests[i].program, "convert-ly");
        EXPECT_EQ(requests[i].arguments,
                  (std::vector<std::string>{"-e", (folder / run.lyFiles()[i]).string()}));
        EXPECT_EQ(requests[i].workingDirectory, folder.string());
    }
    EXPECT_EQ(requests.back().program, "lilypond");
    EXPECT_EQ(requests.back().arguments, (std::vector<std::string>{"-fpdf", (folder / "score_Bb.ly").string()}));

    // The tools' output streams between the markers.
    EXPECT_EQ(log.rfind(LilyExportRun::kStartMarker, 0), 0u);
    EXPECT_NE(log.find("Processing `"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - std::strlen(LilyExportRun::kEndMarker)), LilyExportRun::kEndMarker);
}

TEST_F(ExportRunTest, MarcatoFollowsTheVelocityOfThePreference) {
    runner.setHandler(toolLike());
    auto& defaults = vd::UserDefaults::standard();
    // The melody has one note at velocity 100, the others at 60.
    auto marcatosAt = [&](std::optional<int> velocity) {
        if (velocity) defaults.setInteger("MarcatoVelocity", *velocity);
        else defaults.removeObjectForKey("MarcatoVelocity");
        // Exports into the same folder again, so melodyA.ly is replaced before it is counted.
        exportWith({true, false, false});
        std::ifstream in(folder / "melodyA.ly");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int count = 0;
        // Steps on by two, the length of "-^", so no mark is counted twice.
        for (auto at = text.find("-^"); at != std::string::npos; at = text.find("-^", at + 2)) ++count;
        return count;
    };
    EXPECT_EQ(marcatosAt(std::nullopt), 1) << "90 when none is set";
    // The loudest note has 100: it passes the default of 90 but not 101.
    EXPECT_EQ(marcatosAt(101), 0);
    // At 60 the notes of exactly that velocity are marked too, so the limit itself counts.
    EXPECT_GT(marcatosAt(60), 1);
    // The standard defaults are shared beyond this test, so the key is taken out again.
    defaults.removeObjectForKey("MarcatoVelocity");
}

TEST_F(ExportRunTest, AFailedToolOrAMissingPdfIsAFailureNamedInTheSummary) {
    runner.setHandler(toolLike(1, true));
    auto failed = exportWith({true, false, false});
    // The PDF is there, yet the exit code alone makes the run a failure.
    EXPECT_FALSE(failed.succeeded);
    EXPECT_NE(failed.summary().find("lilypond failed on score_C.ly (exit code 1)"), std::string::npos)
        << failed.summary();

    runner.setHandler(toolLike(0, false));
    auto noPdf = exportWith({true, false, true});
    EXPECT_FALSE(noPdf.succeeded);
    // One message for each score asked for, in the order C, Eb; the Bb that was not asked for is
    // not missed.
    EXPECT_EQ(noPdf.failures, (std::vector<std::string>{"no score_C.pdf was made", "no score_Eb.pdf was made"}));
    EXPECT_TRUE(noPdf.pdfs.empty());
}

TEST_F(ExportRunTest, ATimeOutOrACancelStopsTheRunWithoutStartingMoreTools) {
    runner.queueResult(vd::FakeProcessRunner::exited(0));
    ProcessResult timedOut;
    timedOut.outcome = ProcessResult::Outcome::TimedOut;
    runner.queueResult(timedOut);
    auto outcome = exportWith({true, true, true});
    EXPECT_FALSE(outcome.succeeded);
    // The first tool succeeded and the second ran out of time. Further files and three scores were
    // waiting, but nothing else was started.
    EXPECT_EQ(runner.requests().size(), 2u);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_NE(outcome.failures[0].find("time limit"), std::string::npos);

    // Set before the launch, so the run has to look at it before starting its first tool. The
    // count of requests stays at the 2 from above.
    std::atomic<bool> cancel{true};
    auto cancelled = run.launchLilypond(runner, tools, 60s, &cancel, nullptr);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.succeeded);
    EXPECT_EQ(cancelled.summary(), "The export was cancelled.");
    EXPECT_EQ(runner.requests().size(), 2u) << "nothing more started";
}

TEST_F(ExportRunTest, APlainFileWhereTheFolderShouldBeIsRefusedAndKept) {
    touch(folder, "mine");
    std::string error;
    EXPECT_FALSE(run.writeFiles(*song.config, values, {true, true, true}, "$INCLUDE", folder.string(), &error));
    EXPECT_NE(error.find("is a file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(folder));
    // Just the plain file is there, so nothing was written beside it either.
    EXPECT_EQ(entries(temp.path).size(), 1u);
}

TEST(LilyExportRunNames, TheProposedFolderNameIsOneSafeName) {
    // Slashes and control characters become "_", then leading dots and dashes go: "../../etc"
    // turns into ".._.._etc" and ends as "_.._etc". Dots further in stay. An empty song name
    // becomes "LilyPond", but ".." is not empty and leaves just "(..)".
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"Song", "Parts"}, "Song(Parts)"},
        {{"AC/DC", "x"}, "AC_DC(x)"},
        {{"..", ".."}, "(..)"},
        {{"../../etc", "p"}, "_.._etc(p)"},
        {{"-rf", "p"}, "rf(p)"},
        {{".hidden", "p"}, "hidden(p)"},
        {{"", ""}, "LilyPond()"},
        {{"a\nb", "c\td"}, "a_b(c_d)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(LilyExportRun::proposedFolderName(in.first, in.second), out);
}

TEST(LilyExportRunNames, ToolsAreLookedUpAlongThePathOnlyInAbsoluteFolders) {
    TempFolder bin;
    touch(bin.path / "lilypond");
    touch(bin.path / "convert-ly");
    ::chmod((bin.path / "lilypond").c_str(), 0755);
    // One usable tool is not enough: the answer is empty unless both are found.
    EXPECT_FALSE(LilyExportRun::findTools(bin.path.string())) << "convert-ly is not executable";
    ::chmod((bin.path / "convert-ly").c_str(), 0755);
    // The path begins with two empty entries and a relative one; they are passed over and the
    // search goes on to the absolute folder.
    auto tools = LilyExportRun::findTools("::relative:" + bin.path.string());
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->lilypond, (bin.path / "lilypond").string());
    EXPECT_FALSE(LilyExportRun::findOnPath("lilypond", "relative"));
    // The folder is absolute here, but a name with a path in it finds nothing.
    EXPECT_FALSE(LilyExportRun::findOnPath("../lilypond", bin.path.string()));
}
