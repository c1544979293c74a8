/*
 * Plays a user's input to an X display over one connection and reads back what the display shows.
 * Pointer and key actions queue XTEST events and end in a sync, so the server has processed them
 * before the call returns. Property changes arrive as events on the same connection and are
 * tallied when asked for, so a window must be watched first. Window manager state is read from
 * window properties through one shared helper.
 */
#include "XUser.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vdtest {

XUser::XUser(const std::string& display) {
    _d = XOpenDisplay(display.c_str());
    if (!_d) return;
    int event, error, major, minor;
    // Stays false without a display or without the extension; the other methods use _d unchecked,
    // so isReady() must hold before they are called.
    _ready = XTestQueryExtension(_d, &event, &error, &major, &minor);
}

XUser::~XUser() {
    if (_d) XCloseDisplay(_d);
}

// False keeps queued events, which the property counts still need.
void XUser::sync() { XSync(_d, False); }

unsigned long XUser::atom(const std::string& name) { return XInternAtom(_d, name.c_str(), False); }

void XUser::moveTo(int x, int y) {
    XTestFakeMotionEvent(_d, -1, x, y, CurrentTime);
    sync();
}

void XUser::click(int x, int y, int count) {
    XTestFakeMotionEvent(_d, -1, x, y, CurrentTime);
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(_d, Button1, True, CurrentTime);
        XTestFakeButtonEvent(_d, Button1, False, CurrentTime);
    }
    sync();
}

void XUser::drag(int x0, int y0, int x1, int y1, std::initializer_list<const char*> modifiers) {
    for (const char* m : modifiers) keyEvent(m, true);
    XTestFakeMotionEvent(_d, -1, x0, y0, CurrentTime);
    XTestFakeButtonEvent(_d, Button1, True, CurrentTime);
    constexpr int steps = 8;
    // Starting at 1 skips the point already reached, and multiplying before dividing lands the
    // last step exactly on the end: from 10 to 30 gives 12, 15, 17 and so on to 30.
    for (int i = 1; i <= steps; ++i)
        XTestFakeMotionEvent(_d, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
    XTestFakeButtonEvent(_d, Button1, False, CurrentTime);
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) keyEvent(*m, false);
    sync();
}

void XUser::wheel(int x, int y, int button, int notches) {
    XTestFakeMotionEvent(_d, -1, x, y, CurrentTime);
    for (int i = 0; i < notches; ++i) {
        XTestFakeButtonEvent(_d, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(_d, unsigned(button), False, CurrentTime);
    }
    sync();
}

void XUser::keyEvent(const std::string& name, bool down) {
    const KeySym sym = XStringToKeysym(name.c_str());
    // An unknown name or a key missing from the keyboard map yields 0, and nothing is sent.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(_d, sym);
    if (code) XTestFakeKeyEvent(_d, code, down, CurrentTime);
}

void XUser::key(const std::string& name, std::initializer_list<const char*> modifiers) {
    for (const char* m : modifiers) keyEvent(m, true);
    keyEvent(name, true);
    keyEvent(name, false);
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) keyEvent(*m, false);
    sync();
}

std::vector<unsigned> XUser::pixels(int x, int y, int width, int height) {
    std::vector<unsigned> out(std::size_t(width * height), 0);
    XImage* image = XGetImage(_d, DefaultRootWindow(_d), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // Without an image the result keeps its full size, filled with 0, so pixel() still has a
    // front().
    if (!image) return out;
    // A 24-bit TrueColor screen: red, green and blue masks as in 0xRRGGBB.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out[std::size_t(row * width + column)] = unsigned(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    return out;
}

void XUser::watchProperties(unsigned long window) {
    XSelectInput(_d, window, PropertyChangeMask);
    sync();
    for (auto it = _changes.begin(); it != _changes.end();)
        it = it->first.first == window ? _changes.erase(it) : std::next(it);
    // What was queued before the watch began does not count.
    XEvent event;
    while (XCheckWindowEvent(_d, window, PropertyChangeMask, &event)) {
    }
}

int XUser::propertyChanges(unsigned long window, const std::string& name) {
    sync();
    XEvent event;
    // Changes to other properties are tallied too, so asking about one name loses nothing for the
    // next: after two title changes and one icon change, the two questions give 2 and 1.
    while (XCheckWindowEvent(_d, window, PropertyChangeMask, &event))
        if (event.type == PropertyNotify) ++_changes[{window, event.xproperty.atom}];
    return _changes[{window, atom(name)}];
}

void XUser::askToClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(_d, window, False, NoEventMask, &event);
    sync();
}

std::vector<long> XUser::longs(unsigned long window, const std::string& property, unsigned long type) {
    std::vector<long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 4096 items of 32 bits; a missing property or one of another type gives an
    // empty result.
    if (XGetWindowProperty(_d, window, atom(property), 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        // Xlib hands out format 32 items as C longs, even where a long has 64 bits.
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

XUser::Box XUser::screen() {
    return {0, 0, DisplayWidth(_d, DefaultScreen(_d)), DisplayHeight(_d, DefaultScreen(_d))};
}

XUser::Box XUser::frameOf(unsigned long window) {
    sync();
    XWindowAttributes a{};
    if (!XGetWindowAttributes(_d, window, &a)) return {};
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, which may be the window manager's
    // frame, so the origin is translated to the root.
    XTranslateCoordinates(_d, window, DefaultRootWindow(_d), 0, 0, &x, &y, &child);
    // Left, right, top, bottom.
    std::vector<long> extents = longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // Missing extents become zeros, which makes the frame equal to clientOf().
    extents.resize(4, 0);
    // A client area at (100, 130) of 640 by 400 with extents 4, 4, 24, 4 gives (96, 106) and 648
    // by 428.
    return {x - int(extents[0]), y - int(extents[2]), a.width + int(extents[0] + extents[1]),
            a.height + int(extents[2] + extents[3])};
}

XUser::Box XUser::clientOf(unsigned long window) {
    sync();
    XWindowAttributes a{};
    if (!XGetWindowAttributes(_d, window, &a)) return {};
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(_d, window, DefaultRootWindow(_d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

std::vector<unsigned long> XUser::stacking() {
    sync();
    std::vector<unsigned long> out;
    for (long w : longs(DefaultRootWindow(_d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) out.push_back(static_cast<unsigned long>(w));
    return out;
}

unsigned long XUser::activeWindow() {
    sync();
    const std::vector<long> active = longs(DefaultRootWindow(_d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : static_cast<unsigned long>(active.front());
}

}  // namespace vdtest
