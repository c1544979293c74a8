#pragma once
// Runs an outside tool (LilyPond and its helpers) as a separate process and
// waits for it: the program and its arguments go to the tool as they are,
// never through a shell, so no text of a document can become a command. The
// tool gets no input, runs in the given folder, and is ended (with every
// process it started) when it outlives its time limit. What it printed comes
// back with its exit code; the exit code decides success.
//
// ProcessRunner is the interface the callers hold; PosixProcessRunner runs
// real programs and FakeProcessRunner answers tests with prepared results.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vd {

// Every field after the program has its default, so a request may name only
// the first few: {program, arguments, folder, time limit}.
struct ProcessRequest {
    // A name looked up along PATH, or a path.
    std::string program;
    std::vector<std::string> arguments{};
    // Empty: the caller's current folder.
    std::string workingDirectory{};
    std::chrono::milliseconds timeLimit{std::chrono::minutes(5)};
    // Called on the runner's thread with each piece of output as it arrives,
    // from either stream in the order read (what is kept is unchanged).
    std::function<void(const std::string&)> onOutput{};
    // Polled while the tool runs: once true, the tool and its helpers are
    // killed and the outcome is Cancelled. Must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct ProcessResult {
    enum class Outcome {
        Exited,       // ran to its end; exitCode holds its code
        Signalled,    // ended by a signal it did not ask for
        TimedOut,     // outlived the time limit and was killed
        NotStarted,   // could not be started at all (see error)
        Cancelled,    // stopped on the caller's request
    };
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    int signal = 0;
    std::string standardOutput;
    std::string standardError;
    // Why the tool did not start or was stopped, in words for the user.
    std::string error;
    // True when more was printed than is kept (the start is kept).
    bool outputTruncated = false;

    bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Blocks until the tool has ended or been stopped. Safe to call from any
    // thread; each call runs its own process.
    virtual ProcessResult run(const ProcessRequest& request) = 0;
};

}  // namespace vd
