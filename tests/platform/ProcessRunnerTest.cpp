/*
 * Runs real tools through the POSIX runner and checks what comes back: outcome, exit code, the two
 * output streams and the error text. Most tests go through runTool, which fills a request and runs
 * it; those needing an output cap or a cancel flag build the runner themselves. The timing checks
 * use bounds well below the 30 second sleeps, so a runner that waited for a leftover process would
 * fail them. One test covers the fake runner, which starts nothing and answers from a queue or a
 * handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>

#include "platform/FakeProcessRunner.h"
#include "platform/PosixProcessRunner.h"

using namespace std::chrono_literals;
using vd::ProcessRequest;
using vd::ProcessResult;

namespace {

// Builds a new runner for each call, so the output cap is the default one and no state passes
// between calls. The 10 second limit keeps a hanging tool from stalling the tests.
ProcessResult runTool(std::string program, std::vector<std::string> args, std::chrono::milliseconds limit = 10s,
                      std::string folder = {}) {
    vd::PosixProcessRunner runner;
    ProcessRequest request;
    request.program = std::move(program);
    request.arguments = std::move(args);
    request.timeLimit = limit;
    request.workingDirectory = std::move(folder);
    return runner.run(request);
}

}  // namespace

TEST(PosixProcessRunner, ArgumentsReachTheToolAsTheyStandWithNoShellInBetween) {
    // printf reuses its format for the remaining arguments, so five arguments give five pieces,
    // each closed by a bar. A shell in between would have expanded $HOME and `id` and split at the
    // semicolon.
    auto r = runTool("printf", {"%s|", "a b", "$HOME", "; touch /tmp/never", "`id`", "\"q\""});
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited) << r.error;
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.standardOutput, "a b|$HOME|; touch /tmp/never|`id`|\"q\"|");
}

TEST(PosixProcessRunner, ExitCodeAndBothStreamsComeBackApart) {
    auto r = runTool("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    ASSERT_EQ(r.outcome, ProcessResult::Outcome::Exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.standardOutput, "out\n");
    EXPECT_EQ(r.standardError, "err\n");
}

TEST(PosixProcessRunner, RunsInTheGivenFolderWithNoInput) {
    // cat copies its input until the end, so "done" right after the folder shows that the input
    // was empty. With an inherited terminal it would wait until the time limit.
    auto r = runTool("/bin/sh", {"-c", "pwd; cat; echo done"}, 10s, "/tmp");
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.standardOutput, "/tmp\ndone\n");
}

TEST(PosixProcessRunner, AMissingProgramOrFolderIsReportedAsNotStarted) {
    auto missing = runTool("verdanto-no-such-tool", {});
    EXPECT_EQ(missing.outcome, ProcessResult::Outcome::NotStarted);
    EXPECT_NE(missing.error.find("verdanto-no-such-tool"), std::string::npos);
    auto badFolder = runTool("/bin/true", {}, 10s, "/nonexistent/folder");
    EXPECT_EQ(badFolder.outcome, ProcessResult::Outcome::NotStarted);
    EXPECT_FALSE(runTool("", {}).succeeded());
}

TEST(PosixProcessRunner, ATimeOutKillsTheToolAndEverythingItStarted) {
    // The background sleep keeps both pipes open: only killing the whole
    // group lets the runner come back.
    const auto start = std::chrono::steady_clock::now();
    auto r = runTool("/bin/sh", {"-c", "echo started; sleep 30 & sleep 30"}, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.outcome, ProcessResult::Outcome::TimedOut);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.standardOutput, "started\n");
    // The message gives the limit in seconds, so 300 ms reads as 0.3 s. Output written before the
    // kill is kept in the result.
    EXPECT_NE(r.error.find("0.3 s"), std::string::npos) << r.error;
    EXPECT_LT(took, 5s);
}

TEST(PosixProcessRunner, HelpersLeftBehindDoNotHoldTheRunner) {
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipes, so they reach no end of file for 30 seconds.
    // The runner has to return on the exit of the shell instead, well within the 20 second limit.
    auto r = runTool("/bin/sh", {"-c", "sleep 30 & echo bye"}, 20s);
    EXPECT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.standardOutput, "bye\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(PosixProcessRunner, LongOutputNeitherBlocksTheToolNorGrowsWithoutEnd) {
    // Three million bytes are far more than a pipe holds, so head could never finish if the runner
    // read only after the exit.
    auto whole = runTool("head", {"-c", "3000000", "/dev/zero"});
    ASSERT_TRUE(whole.succeeded()) << whole.error;
    EXPECT_EQ(whole.standardOutput.size(), 3000000u);
    EXPECT_FALSE(whole.outputTruncated);

    // Only the first 1000 bytes are kept, but the rest must still be read: head has to write all
    // 500000 to exit with success.
    vd::PosixProcessRunner small(1000);
    ProcessRequest request{"head", {"-c", "500000", "/dev/zero"}, {}, 10s};
    auto cut = small.run(request);
    EXPECT_TRUE(cut.succeeded());
    EXPECT_EQ(cut.standardOutput.size(), 1000u);
    EXPECT_TRUE(cut.outputTruncated);
}

TEST(PosixProcessRunner, ASignalledToolIsNotASuccess) {
    // $$ is the shell's own process id, so the tool ends by the signal and has no exit code of its
    // own.
    auto r = runTool("/bin/sh", {"-c", "kill -TERM $$"});
    EXPECT_EQ(r.outcome, ProcessResult::Outcome::Signalled);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_FALSE(r.succeeded());
}

TEST(FakeProcessRunner, RecordsRequestsAndAnswersQueuedResultsThenTheHandler) {
    vd::FakeProcessRunner fake;
    fake.queueResult(vd::FakeProcessRunner::exited(1, "", "error: bad"));
    fake.setHandler([](const ProcessRequest& r) { return vd::FakeProcessRunner::exited(0, r.program); });
    ProcessRequest a{"lilypond", {"-o", "x", "score_C.ly"}, "/out", 60s};
    // Queued results go first. The second run finds the queue empty and reaches the handler, which
    // returns the program name as output.
    EXPECT_EQ(fake.run(a).exitCode, 1);
    auto second = fake.run(ProcessRequest{"convert-ly", {}, {}, 1s});
    EXPECT_TRUE(second.succeeded());
    EXPECT_EQ(second.standardOutput, "convert-ly");
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].arguments, (std::vector<std::string>{"-o", "x", "score_C.ly"}));
    EXPECT_EQ(fake.requests()[0].workingDirectory, "/out");
}

TEST(PosixProcessRunner, OutputStreamsToTheCallerAsItComesAndACancelStopsTheTool) {
    vd::PosixProcessRunner runner;
    std::atomic<bool> cancel{false};
    std::string seen;
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "echo first; echo second >&2; sleep 30 & sleep 30"};
    request.timeLimit = 20s;
    // The request holds only the address, so the flag must outlive the run.
    request.cancel = &cancel;
    // The first lines arrive while the tool still runs; the cancel follows.
    request.onOutput = [&](const std::string& piece) {
        seen += piece;
        // The search covers all text so far, because a piece may end in the middle of a word.
        // "second" comes from the error stream, so the callback must receive both streams.
        if (seen.find("second") != std::string::npos) cancel = true;
    };
    const auto start = std::chrono::steady_clock::now();
    auto r = runner.run(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(r.outcome, ProcessResult::Outcome::Cancelled);
    EXPECT_FALSE(r.succeeded());
    EXPECT_NE(seen.find("first\n"), std::string::npos);
    EXPECT_NE(seen.find("second\n"), std::string::npos);
    // The callback gets both streams mixed, but the result still keeps them apart.
    EXPECT_EQ(r.standardOutput, "first\n");
}
