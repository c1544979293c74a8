#pragma once
// Tool windows (the palettes, the notes inspector) float above the window
// they serve, their owner: each is made transient for its owner, so that
// the window manager keeps it above that window however often the user
// clicks there. A tool window without an owner has no place in the stack
// and goes behind any window clicked.
//
// Qt hands a window's transient parent to the window system only when the
// window is mapped. A shown tool window that changes owner keeps its place
// on the screen: on X11 its WM_TRANSIENT_FOR is set anew, which window
// managers follow; hiding it and showing it again at once would race the
// window manager's withdrawal of it, and the window could end up mapped but
// unmanaged, above nothing and in no stacking order. Elsewhere it is hidden
// and shown again. Main thread only.

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace vd {

class ToolWindowOwner final : public QObject {
public:
    // `show` shows the tool window (and raises it, places it, whatever the
    // window needs); it runs whenever the tool window is to appear above its
    // owner. Lives as a child of the tool window.
    ToolWindowOwner(QWidget* tool, std::function<void()> show);

    QWidget* owner() const { return _owner; }
    // The window served from now on (a widget stands for its window); the
    // tool window itself and null are ignored.
    void setOwner(QWidget* owner);
    // Lets go of the owner when it is this window (it is closing).
    void dropOwner(const QWidget* owner);
    // Shows the tool window at once, or, when its owner is not shown yet
    // (a window still being opened), as soon as the owner is shown.
    void showAboveOwner();

private:
    QWidget* _tool;
    std::function<void()> _show;
    QPointer<QWidget> _owner;
    QPointer<QObject> _watcher;  // waits for the owner to be shown
};

// Whether a shown window lies partly under another window on the screen
// (the X server's stacking order). False where that cannot be told.
bool isCovered(const QWidget* window);

// The Show command of a tool window: a hidden one is shown, one that lies
// under another window is brought to the front, and one in full view is
// closed. Answers whether the window is shown afterwards.
bool showOrBringToFrontOrClose(QWidget* window, const std::function<void()>& show,
                               const std::function<void()>& bringToFront, const std::function<void()>& close);

}  // namespace vd
