#pragma once
// A user at an X display, for tests that drive a program on a real server:
// a connection of its own through which it moves the pointer, clicks, turns
// the wheel and types by the XTEST extension (the server takes these as a
// device's input and hands them to the program like any other), reads what
// the screen shows, and watches a window's properties as a window manager
// does. Coordinates are the root window's.
//
// Every action returns once the server has taken it; the program handles it
// when its event loop runs. One thread; Xlib stays out of this header.

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace vdtest {

class XUser {
public:
    explicit XUser(const std::string& display);
    ~XUser();
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    // Connected, with the XTEST extension.
    bool isReady() const { return _ready; }

    // ---- Input ----
    void moveTo(int x, int y);
    // The left button, clicked count times in quick succession (2: a double click).
    void click(int x, int y, int count = 1);
    // The left button pressed at the start, moved to the end in a few steps
    // and released there, while holding the modifiers.
    void drag(int x0, int y0, int x1, int y1, std::initializer_list<const char*> modifiers = {});
    // Wheel notches: button 4 up, 5 down, 6 left, 7 right.
    void wheel(int x, int y, int button, int notches = 1);
    // Taps a key while holding the modifiers; keys by their keysym names
    // ("s", "Down", "Escape", "Alt_L", "Control_L").
    void key(const std::string& name, std::initializer_list<const char*> modifiers = {});

    // ---- What the screen shows ----
    // Colours as 0xRRGGBB, row by row.
    std::vector<unsigned> pixels(int x, int y, int width, int height);
    unsigned pixel(int x, int y) { return pixels(x, y, 1, 1).front(); }

    // ---- A window's properties ----
    // Counts each change of the window's properties from now on.
    void watchProperties(unsigned long window);
    // How often the named property ("_NET_WM_NAME") changed since the watch began.
    int propertyChanges(unsigned long window, const std::string& name);
    // What a window manager asks when its close button is clicked
    // (WM_DELETE_WINDOW).
    void askToClose(unsigned long window);

    // ---- What the window manager shows ----
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        bool contains(const Box& b) const {
            return b.x >= x && b.y >= y && b.x + b.width <= x + width && b.y + b.height <= y + height;
        }
        bool intersects(const Box& b) const {
            return b.x < x + width && x < b.x + b.width && b.y < y + height && y < b.y + b.height;
        }
    };
    // The root window's size.
    Box screen();
    // Where a window is on the screen with the frame the window manager put
    // around it (_NET_FRAME_EXTENTS; none without a window manager).
    Box frameOf(unsigned long window);
    // Where a window's own area is on the screen, inside that frame.
    Box clientOf(unsigned long window);
    // The managed windows from the bottom of the stack to its top
    // (_NET_CLIENT_LIST_STACKING; empty without a window manager).
    std::vector<unsigned long> stacking();
    // The window that has the focus by the window manager (_NET_ACTIVE_WINDOW), 0 for none.
    unsigned long activeWindow();

private:
    std::vector<long> longs(unsigned long window, const std::string& property, unsigned long type);
    unsigned long atom(const std::string& name);
    void keyEvent(const std::string& name, bool down);
    void sync();

    _XDisplay* _d = nullptr;
    bool _ready = false;
    std::map<std::pair<unsigned long, unsigned long>, int> _changes;  // (window, atom) -> count
};

}  // namespace vdtest
