/*
 * Runs an external program and gathers its output and its exit code, signal or error text in one
 * ProcessResult. run() makes two pipes, spawns the tool in a process group of its own, then loops:
 * it checks whether the tool has ended, applies the time limit and the cancel flag, polls the
 * pipes and reads what is there. When the tool ends, its group is killed before the tool is
 * reaped, and what is left in the pipes is read after that. The calling thread is blocked
 * throughout and is also the one that runs request.onOutput.
 */
#include "platform/PosixProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

extern char** environ;

namespace vd {
namespace {

using Clock = std::chrono::steady_clock;

// Once the tool has ended or been killed, pipes still held open by a process
// that left its group are read for at most this long.
constexpr auto kDrainGrace = std::chrono::seconds(2);

// Owns one descriptor. The -1 left by reset() prevents a second close and tells the loop in run()
// that this pipe is finished.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Ties the destroy calls of both spawn objects to the scope, so the return after a failed spawn
// releases them too.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

std::string errorText(int error) { return std::strerror(error); }

// Reads a non-blocking pipe until it is empty for now, or closes fd at its end. Bytes past the
// limit are still read and passed to onOutput, since a tool facing a full pipe would stall; only
// the stored copy stops growing. With a limit of 10 and 8 bytes stored, a read of 5 keeps 2 and
// sets truncated.
void readAvailable(Fd& fd, std::string& into, std::size_t limit, bool& truncated,
                   const std::function<void(const std::string&)>& onOutput) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n > 0) {
            if (onOutput) onOutput(std::string(buffer, std::size_t(n)));
            const std::size_t room = into.size() < limit ? limit - into.size() : 0;
            if (std::size_t(n) > room) truncated = true;
            into.append(buffer, std::min(room, std::size_t(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        fd.reset();  // end of file or a read error: nothing more comes
        return;
    }
}

}  // namespace

ProcessResult PosixProcessRunner::run(const ProcessRequest& request) {
    ProcessResult result;
    if (request.program.empty()) {
        result.error = "no program to run";
        return result;
    }

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these descriptors out of the tool. The copies that dup2 makes below do
    // not carry the flag, so they stay open as its standard output and error.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        result.error = "cannot make a pipe: " + errorText(errno);
        return result;
    }
    Fd outRead{outPipe[0]}, outWrite{outPipe[1]};
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.error = "cannot make a pipe: " + errorText(errno);
        return result;
    }
    Fd errRead{errPipe[0]}, errWrite{errPipe[1]};

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errWrite.fd, STDERR_FILENO);
    if (!request.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingDirectory.c_str());

    // A group of its own, so a time-out reaches the tool's own helpers; a
    // clean signal state whatever the calling thread had blocked or ignored.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args;
    args.reserve(request.arguments.size() + 1);
    args.push_back(request.program);
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    // These pointers lead into the strings of args, so args must not change until the spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawnError = ::posix_spawnp(&pid, request.program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    // The write ends must be closed here: while this process holds one, its read end never reports
    // end of file.
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        result.error = "cannot start " + request.program + ": " + errorText(spawnError);
        return result;
    }

    ::fcntl(outRead.fd, F_SETFL, ::fcntl(outRead.fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(errRead.fd, F_SETFL, ::fcntl(errRead.fd, F_GETFL) | O_NONBLOCK);

    const auto deadline = Clock::now() + request.timeLimit;
    std::optional<Clock::time_point> drainUntil;
    bool reaped = false, timedOut = false, cancelled = false;
    int status = 0;

    // Reaps the tool once it has ended. Its helpers are killed first, while
    // the unreaped tool still holds its process id, so the group signalled
    // can never be a stranger's that took the id over.
    auto reapIfEnded = [&](bool block) {
        // Zeroed because waitid with WNOHANG also returns 0 while the tool is still running;
        // si_pid then stays 0 and fails the comparison with pid below.
        siginfo_t info{};
        const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        int r;
        while ((r = ::waitid(P_PID, id_t(pid), &info, options)) < 0 && errno == EINTR) {
        }
        if (r < 0 || info.si_pid != pid) return false;
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        return true;
    };

    for (;;) {
        // The grace period counts from the reaping, not from a kill, and a tool that ended by
        // itself gets it too.
        if (!reaped && reapIfEnded(false) && !drainUntil) drainUntil = Clock::now() + kDrainGrace;
        if (reaped && outRead.fd < 0 && errRead.fd < 0) break;

        const auto now = Clock::now();
        // The kill does not leave the loop: a later round reaps the tool, and output already in
        // the pipes is still collected.
        if (!reaped && !timedOut && now >= deadline) {
            timedOut = true;
            ::kill(-pid, SIGKILL);
        }
        if (!reaped && !timedOut && !cancelled && request.cancel && request.cancel->load()) {
            cancelled = true;
            ::kill(-pid, SIGKILL);
        }
        if (drainUntil && now >= *drainUntil) break;

        pollfd fds[2];
        int count = 0;
        if (outRead.fd >= 0) fds[count++] = {outRead.fd, POLLIN, 0};
        if (errRead.fd >= 0) fds[count++] = {errRead.fd, POLLIN, 0};
        // Short waits: the tool's end is noticed by waitpid, not only by its
        // pipes closing.
        auto wait = std::chrono::milliseconds(50);
        if (!timedOut) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            // Cuts the wait to the time left: with 20 ms to go, poll waits 20 and not 50. The
            // floor of 1 ms matters once the deadline is past, as a negative time-out would make
            // poll wait without end.
            if (left < wait) wait = std::max(left, std::chrono::milliseconds(1));
        }
        if (count == 0) {
            if (!reaped) reapIfEnded(true);  // pipes closed: only the exit is left
            break;
        }
        const int ready = ::poll(fds, nfds_t(count), int(wait.count()));
        if (ready < 0 && errno != EINTR) break;
        // Both pipes are tried whatever poll reported; being non-blocking, an empty one returns at
        // once.
        if (outRead.fd >= 0) readAvailable(outRead, result.standardOutput, _outputLimit, result.outputTruncated,
                                                request.onOutput);
        if (errRead.fd >= 0) readAvailable(errRead, result.standardError, _outputLimit, result.outputTruncated,
                                                request.onOutput);
    }
    // A poll error can end the loop while the tool still runs, so it is killed before the blocking
    // wait.
    if (!reaped) {
        ::kill(-pid, SIGKILL);
        reapIfEnded(true);
    }

    // Tested before the wait status, because a tool killed here would otherwise count as
    // Signalled. Cancelled goes first since both flags can be set, when the deadline passes
    // between the cancel and the reaping.
    if (cancelled) {
        result.outcome = ProcessResult::Outcome::Cancelled;
        result.error = request.program + " was stopped";
    } else if (timedOut) {
        result.outcome = ProcessResult::Outcome::TimedOut;
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.1f", double(request.timeLimit.count()) / 1000.0);
        result.error = request.program + " did not finish within " + limit + " s and was stopped";
    } else if (WIFEXITED(status)) {
        result.outcome = ProcessResult::Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.outcome = ProcessResult::Outcome::Signalled;
        result.signal = WTERMSIG(status);
        result.error = request.program + " was ended by signal " + std::to_string(result.signal);
    }
    return result;
}

}  // namespace vd
