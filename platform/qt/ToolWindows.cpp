#include "platform/qt/ToolWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// Xlib's macros (Bool, Status, None) clash with Qt's names: it comes last.
#ifdef VERDANTO_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace vd {

namespace {

// Runs a call once, after the watched window has been shown (its Show event
// comes before the window system is asked to map it).
class OwnerShownWatcher final : public QObject {
public:
    OwnerShownWatcher(QObject* owner, std::function<void()> shown) : QObject(owner), _shown(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                _shown();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> _shown;
};

// Names the owner of a mapped tool window to the window manager, which
// follows a change of WM_TRANSIENT_FOR on a window it manages. False where
// that cannot be done (no X11).
bool renameOwnerOnScreen(QWidget* tool, QWidget* owner) {
#ifdef VERDANTO_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    XSetTransientForHint(display, ::Window(tool->winId()), ::Window(owner->winId()));
    XFlush(display);
    return true;
#else
    (void)tool;
    (void)owner;
    return false;
#endif
}

}  // namespace

ToolWindowOwner::ToolWindowOwner(QWidget* tool, std::function<void()> show)
    : QObject(tool), _tool(tool), _show(std::move(show)) {}

void ToolWindowOwner::setOwner(QWidget* owner) {
    if (!owner) return;
    owner = owner->window();
    if (owner == _owner || owner == _tool) return;
    _owner = owner;
    owner->winId();
    _tool->winId();
    _tool->windowHandle()->setTransientParent(owner->windowHandle());
    if (!_tool->isVisible()) return;
    // The window manager resolves the new owner only once it manages it: an
    // owner still to be shown is read again when the tool window is mapped
    // after it, as it is where the owner cannot be named in place.
    if (owner->isVisible() && renameOwnerOnScreen(_tool, owner)) {
        // A new owner does not restack the tool window: brought up again, it
        // goes above the owner that the window manager now knows.
        showAboveOwner();
        return;
    }
    _tool->hide();
    QTimer::singleShot(0, this, [this] { showAboveOwner(); });
}

void ToolWindowOwner::dropOwner(const QWidget* owner) {
    if (!owner || !_owner || owner->window() != _owner) return;
    _owner = nullptr;
    if (QWindow* handle = _tool->windowHandle()) handle->setTransientParent(nullptr);
}

void ToolWindowOwner::showAboveOwner() {
    // Only an owner the window manager already manages counts: the tool
    // window waits for an owner still to be shown.
    if (_owner && !_owner->isVisible()) {
        if (!_watcher || _watcher->parent() != _owner) {
            delete _watcher;
            _watcher = new OwnerShownWatcher(_owner, [this] { showAboveOwner(); });
            _owner->installEventFilter(_watcher);
        }
        return;
    }
    if (_show) _show();
}

bool isCovered(const QWidget* window) {
#ifdef VERDANTO_HAVE_X11
    if (!window || !window->isVisible() || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    const ::Window root = DefaultRootWindow(display);
    // The root's child that holds the window: the window manager's frame
    // around it, or the window itself.
    ::Window top = ::Window(window->winId());
    for (;;) {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    // The root's children, from the bottom of the stack to its top.
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
    auto box = [display](::Window w, XWindowAttributes& a) {
        return XGetWindowAttributes(display, w, &a) != 0;
    };
    bool covered = false;
    XWindowAttributes own{};
    unsigned i = 0;
    while (i < count && children[i] != top) ++i;
    if (i < count && box(top, own)) {
        const int right = own.x + own.width + 2 * own.border_width;
        const int bottom = own.y + own.height + 2 * own.border_width;
        for (++i; i < count && !covered; ++i) {
            XWindowAttributes a{};
            if (!box(children[i], a) || a.map_state != IsViewable || a.override_redirect) continue;
            covered = a.x < right && own.x < a.x + a.width + 2 * a.border_width && a.y < bottom &&
                      own.y < a.y + a.height + 2 * a.border_width;
        }
    }
    if (children) XFree(children);
    return covered;
#else
    (void)window;
    return false;
#endif
}

bool showOrBringToFrontOrClose(QWidget* window, const std::function<void()>& show,
                               const std::function<void()>& bringToFront, const std::function<void()>& close) {
    if (!window->isVisible()) {
        show();
        return true;
    }
    if (isCovered(window)) {
        bringToFront();
        return true;
    }
    close();
    return false;
}

}  // namespace vd
