/*
 * Reads the Caps Lock state over a connection that the constructor opens and the destructor
 * closes; built without VERDANTO_HAVE_X11 the pointer stays null, so state() answers nothing and
 * installProvider() returns false.
 */
#include "platform/qt/X11CapsLock.h"

#include <memory>

#include <QGuiApplication>

#include "platform/CapsLock.h"

// Xlib's macros (Bool, Status, None) clash with Qt's names: it comes last.
#ifdef VERDANTO_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace vd {

X11CapsLock::X11CapsLock(const char* displayName) {
#ifdef VERDANTO_HAVE_X11
    int major = XkbMajorVersion, minor = XkbMinorVersion, event = 0, error = 0, reason = 0;
    Display* display = XkbOpenDisplay(const_cast<char*>(displayName), &event, &error, &major, &minor, &reason);
    _display = display;
#else
    (void)displayName;
#endif
}

X11CapsLock::~X11CapsLock() {
#ifdef VERDANTO_HAVE_X11
    if (_display) XCloseDisplay(static_cast<Display*>(_display));
#endif
}

std::optional<bool> X11CapsLock::state() const {
#ifdef VERDANTO_HAVE_X11
    if (!_display) return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(static_cast<Display*>(_display), XkbUseCoreKbd, &state) != Success) return std::nullopt;
    // locked_mods leaves out a key merely held down. LockMask is 2, so 0x12 gives true and 0x10
    // false.
    return (state.locked_mods & LockMask) != 0;
#else
    return std::nullopt;
#endif
}

bool X11CapsLock::installProvider() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto reader = std::make_shared<X11CapsLock>();
    if (!reader->isAvailable()) return false;
    // The captured shared pointer keeps the connection open for as long as the provider is held.
    CapsLock::setProvider([reader] { return reader->state(); });
    return true;
}

}  // namespace vd
