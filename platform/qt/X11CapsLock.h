#pragma once
#include <optional>

namespace vd {

// Reads the Caps Lock state from an X server through its keyboard extension
// (the locked Lock modifier of the core keyboard). Opens its own
// connection, so it works whatever Qt's platform plug-in is.
class X11CapsLock {
public:
    // displayName null: the DISPLAY of the environment.
    explicit X11CapsLock(const char* displayName = nullptr);
    ~X11CapsLock();
    X11CapsLock(const X11CapsLock&) = delete;
    X11CapsLock& operator=(const X11CapsLock&) = delete;

    // Whether the server was reached and has the keyboard extension.
    bool isAvailable() const { return _display != nullptr; }
    // The state, or nothing without a server.
    std::optional<bool> state() const;

    // Makes an X11 reader the system provider of CapsLock when the app runs
    // on X11 and the server answers; true when installed. Without it the
    // editor's stand-in switch decides.
    static bool installProvider();

private:
    void* _display = nullptr;
};

}  // namespace vd
