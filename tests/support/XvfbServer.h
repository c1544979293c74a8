#pragma once
// A private X server for a test: Xvfb on a display number the server picks
// itself (-displayfd), so that no two tests or machines' servers collide,
// optionally with openbox as its window manager. Both end with the object,
// and with the test process if that dies first (a crash, a time-out's kill).
//
// Plain POSIX: it starts before the test makes its QApplication, which then
// connects to display(). Not thread-safe; one object per server.

#include <string>
#include <sys/types.h>

namespace vdtest {

class XvfbServer {
public:
    struct Options {
        int width = 1280;
        int height = 1024;
        bool windowManager = false;
    };

    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    // True once the server accepts connections (and the window manager has
    // taken the screen, when asked for). Otherwise false with error() set;
    // missing() then tells whether a program is not installed, which a test
    // takes as a reason to skip, not to fail.
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    // Ends the window manager and the server and waits for both.
    void stop();

    // ":N", empty until started.
    const std::string& display() const { return _display; }
    const std::string& error() const { return _error; }
    bool missing() const { return _missing; }

private:
    bool fail(const std::string& why, bool missing = false);
    bool startWindowManager();

    pid_t _server = -1;
    pid_t _windowManager = -1;
    std::string _display;
    std::string _error;
    std::string _log;
    bool _missing = false;
};

}  // namespace vdtest
