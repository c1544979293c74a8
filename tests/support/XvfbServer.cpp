/*
 * Runs Xvfb, and openbox when asked, as child processes and ends them again. start() spawns the
 * server, reads its display number from a pipe and may then call startWindowManager(), which
 * watches the root window until openbox has taken it. Both children append to one temporary log. A
 * failed step goes through fail(), which puts that log into the error text before stop() ends the
 * children and deletes the file.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace vdtest {

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a loaded two-core machine may take seconds to start a server.
constexpr auto kStartLimit = std::chrono::seconds(30);

// Takes the first match in PATH order. An empty entry, as in the middle of "/bin::/opt", means the
// current directory; an empty result means nothing was found.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Starts a program whose output goes to the log. Everything the child runs
// between fork and exec is async-signal-safe: the test may have threads.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& display,
            const std::string& log, int inheritedFd = -1) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once args is complete, since a later insertion could move the
    // strings and leave argv pointing at freed memory. The same goes for envp below.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Read before the fork: if the parent dies before the child's prctl takes effect, no signal
    // comes, and only a changed getppid() shows it.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Ends with the thread that started it, whatever way that goes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDONLY);
    // Append mode lets the server and the window manager share the log without overwriting each
    // other, as each has its own file offset.
    const int out = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (devNull >= 0) ::dup2(devNull, 0);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    // The pipe was opened close-on-exec. Clearing the flag here, in the child alone, keeps the
    // descriptor open under the number given to -displayfd.
    if (inheritedFd >= 0) ::fcntl(inheritedFd, F_SETFD, 0);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

// Asks first, then kills after five seconds, and waits for the child either way. The guard matters
// because kill() with 0 or -1 signals a whole group or every process it may; the closing -1 makes
// a second call do nothing.
void end(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

bool running(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

}  // namespace

// The log is read first because stop() deletes it. The false result lets callers write return
// fail(...).
bool XvfbServer::fail(const std::string& why, bool missing) {
    std::ifstream log(_log);
    std::ostringstream text;
    text << log.rdbuf();
    _error = why + (text.str().empty() ? "" : "\n" + text.str());
    _missing = missing;
    stop();
    return false;
}

bool XvfbServer::start(const Options& options) {
    stop();
    _error.clear();
    _missing = false;
    const std::string xvfb = onPath("Xvfb");
    if (xvfb.empty()) return fail("Xvfb is not installed", true);
    char logName[] = "/tmp/vd-xvfb-XXXXXX";
    const int logFd = ::mkstemp(logName);
    if (logFd < 0) return fail("no log file for the X server");
    ::close(logFd);
    _log = logName;

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return fail("no pipe for the display number");
    // The server writes its display number there once it accepts
    // connections. Without -noreset it would reset whenever its last client
    // left, and a connection made meanwhile would fail.
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    _server = spawn(xvfb, {"-displayfd", std::to_string(pipe[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", screen},
                    {}, _log, pipe[1]);
    ::close(pipe[1]);
    // With the parent's write end closed, a server that exits brings end-of-file here instead of a
    // wait for the full limit.
    std::string number;
    const auto limit = Clock::now() + kStartLimit;
    // The newline proves the number whole: 12 cut to 1 would name another display. 12 and a
    // newline become ":12".
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        pollfd p{pipe[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        char c;
        if (::read(pipe[0], &c, 1) != 1) break;  // the server ended
        number += c;
    }
    ::close(pipe[0]);
    if (number.empty() || number.back() != '\n') return fail("Xvfb named no display");
    number.pop_back();
    _display = ":" + number;
    if (options.windowManager && !startWindowManager()) return false;
    return true;
}

bool XvfbServer::startWindowManager() {
    const std::string openbox = onPath("openbox");
    if (openbox.empty()) return fail("openbox is not installed", true);
    _windowManager = spawn(openbox, {"--sm-disable"}, _display, _log);
    // It has taken the screen once the root names its check window.
    Display* d = XOpenDisplay(_display.c_str());
    if (!d) return fail("no connection to " + _display);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto limit = Clock::now() + kStartLimit;
    bool ready = false;
    while (!ready && running(_windowManager) && Clock::now() < limit) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // A root without the property still gives Success with a count of 0, so the count decides,
        // not the status.
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success)
            ready = count == 1;
        if (data) XFree(data);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
    return ready || fail("openbox did not take the screen of " + _display);
}

void XvfbServer::stop() {
    end(_windowManager);
    end(_server);
    _display.clear();
    if (!_log.empty()) ::unlink(_log.c_str());
    _log.clear();
}

}  // namespace vdtest
