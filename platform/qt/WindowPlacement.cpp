#include "platform/qt/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace vd {

// ---- Frames stored in documents ----

QRect qtFrameFromBottomLeft(const vd::Rect& frame, const QRect& primaryScreen) {
    if (frame.isEmpty()) return {};
    const int width = int(std::lround(frame.width));
    const int height = int(std::lround(frame.height));
    const int left = primaryScreen.left() + int(std::lround(frame.x));
    const int top = primaryScreen.top() + primaryScreen.height() - int(std::lround(frame.y + frame.height));
    return {left, top, width, height};
}

vd::Rect bottomLeftFromQtFrame(const QRect& frame, const QRect& primaryScreen) {
    return {double(frame.left() - primaryScreen.left()),
            double(primaryScreen.top() + primaryScreen.height() - (frame.top() + frame.height())),
            double(frame.width()), double(frame.height())};
}

namespace {
QRect primaryScreenGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}
}  // namespace

QRect qtFrameFromBottomLeft(const vd::Rect& frame) { return qtFrameFromBottomLeft(frame, primaryScreenGeometry()); }

vd::Rect bottomLeftFromQtFrame(const QRect& frame) { return bottomLeftFromQtFrame(frame, primaryScreenGeometry()); }

// ---- Placement arithmetic ----

QRect fitInside(QRect frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - height);
    return {left, top, width, height};
}

QRect clearOf(const QRect& frame, const QRect& area, const std::vector<QRect>& avoid) {
    const QRect inside = fitInside(frame, area);
    auto isClear = [&avoid](const QRect& r) {
        return std::none_of(avoid.begin(), avoid.end(), [&r](const QRect& a) { return r.intersects(a); });
    };
    if (isClear(inside)) return inside;
    std::optional<QRect> best;
    long bestDistance = LONG_MAX;
    const QSize size = inside.size();
    for (const QRect& a : avoid) {
        for (const QPoint place : {QPoint(inside.left(), a.top() + a.height()), QPoint(inside.left(), a.top() - size.height()),
                                   QPoint(a.left() + a.width(), inside.top()), QPoint(a.left() - size.width(), inside.top())}) {
            const QRect candidate = fitInside(QRect(place, size), area);
            if (!isClear(candidate)) continue;
            const long distance = std::labs(long(candidate.left() - inside.left())) + std::labs(long(candidate.top() - inside.top()));
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
    }
    return best.value_or(inside);
}

QRect resizeAnchored(const QRect& frame, const QSize& size, const QRect& area) {
    // Twice the centres, so that odd sizes compare exactly.
    const bool right = 2 * frame.left() + frame.width() > 2 * area.left() + area.width();
    const bool bottom = 2 * frame.top() + frame.height() > 2 * area.top() + area.height();
    const int left = right ? frame.left() + frame.width() - size.width() : frame.left();
    const int top = bottom ? frame.top() + frame.height() - size.height() : frame.top();
    return fitInside(QRect(QPoint(left, top), size), area);
}

// ---- Windows ----

namespace {

constexpr const char* kFrameSavedProperty = "vdFrameSaved";
constexpr const char* kPlacementName = "vdWindowPlacement";

bool isFramed(const QWidget* window) {
    return window->isVisible() && window->windowHandle() && window->frameGeometry() != window->geometry();
}

// Framed as a window that is neither zoomed nor full screen (the window
// manager leaves the borders off those).
bool isFramedNormally(const QWidget* window) {
    return isFramed(window) && !window->isMaximized() && !window->isFullScreen();
}

QMargins marginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Places its window on each show, and checks the place once more when the
// window is first exposed: only then is the window manager's frame known.
class Placement final : public QObject {
public:
    explicit Placement(QWidget* window) : QObject(window), _window(window) { setObjectName(kPlacementName); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Show && !event->spontaneous()) {
            place(false);
            // The window exists now: its first exposure follows the mapping.
            if (QWindow* handle = _window->windowHandle(); handle && handle != _handle) {
                if (_handle) _handle->removeEventFilter(this);
                _handle = handle;
                handle->installEventFilter(this);
            }
            _awaitingExpose = true;
        } else if (watched == _handle && event->type() == QEvent::Expose && _awaitingExpose && _window->isVisible()) {
            _awaitingExpose = false;
            place(true);
        }
        return false;
    }

private:
    void place(bool framed) {
        // A maximized window is placed by the window manager; what is placed
        // here before it is mapped is the frame it returns to.
        if (_window->isMaximized() && framed) return;
        if (_window->isFullScreen()) return;
        const bool saved = _window->property(kFrameSavedProperty).toBool();
        QRect frame = _window->geometry().marginsAdded(frameMarginsOf(_window));
        if (!_shownBefore && !framed && !_window->testAttribute(Qt::WA_Moved)) {
            // No one chose a place: the middle of the screen the user works on.
            QWidget* active = QApplication::activeWindow();
            const QRect area = active && active != _window ? availableAreaFor(active->frameGeometry())
                                                           : availableAreaFor(QRect());
            frame.moveCenter(area.center());
        }
        const QRect area = availableAreaFor(frame);
        const bool firstAppearance = !_shownBefore || (framed && !_placedOnce);
        QRect placed = fitInside(frame, area);
        if (firstAppearance && !saved) {
            // Clear of every menu bar where there is room, else at least of
            // the one of the window the user works in (first in the list).
            const std::vector<QRect> bars = menuBarsExcept(_window);
            placed = clearOf(frame, area, bars);
            if (!bars.empty() && placed.intersects(bars.front())) placed = clearOf(frame, area, {bars.front()});
        }
        if (framed) _placedOnce = true;
        _shownBefore = true;
        // A window no one placed is placed here, or the window manager
        // places it wherever it likes.
        if (placed == frame && _window->testAttribute(Qt::WA_Moved)) return;
        const Qt::WindowStates state = _window->windowState();
        setFrameGeometry(_window, placed);
        if (_window->windowState() != state) _window->setWindowState(state);
    }

    QWidget* _window;
    QPointer<QWindow> _handle;
    bool _shownBefore = false;
    bool _placedOnce = false;
    bool _awaitingExpose = false;
};

}  // namespace

void keepOnScreen(QWidget* window) {
    if (!window || window->findChild<Placement*>(kPlacementName, Qt::FindDirectChildrenOnly)) return;
    window->installEventFilter(new Placement(window));
}

void markFrameSaved(QWidget* window) {
    if (window) window->setProperty(kFrameSavedProperty, true);
}

QMargins frameMarginsOf(const QWidget* window) {
    if (isFramed(window)) return marginsOf(window);
    // The window manager frames the program's windows alike.
    std::optional<QMargins> other;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !isFramedNormally(top) || top->windowType() == Qt::Popup ||
            top->windowType() == Qt::ToolTip)
            continue;
        if (top->windowType() == window->windowType()) return marginsOf(top);
        if (!other) other = marginsOf(top);
    }
    if (other) return *other;
    // Nothing framed yet: a title bar and thin borders, on X11 where a
    // window manager may frame the window; elsewhere (the offscreen
    // platform) windows have no frame.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return {4, 28, 4, 4};
    return {};
}

void setFrameGeometry(QWidget* window, const QRect& frame) {
    window->setGeometry(frame.marginsRemoved(frameMarginsOf(window)));
}

QRect availableAreaFor(const QRect& frame) {
    QScreen* best = nullptr;
    if (!frame.isEmpty()) {
        best = QGuiApplication::screenAt(frame.center());
        long largest = 0;
        if (!best)
            for (QScreen* screen : QGuiApplication::screens()) {
                const QRect common = screen->geometry().intersected(frame);
                const long area = long(common.width()) * common.height();
                if (area > largest) {
                    largest = area;
                    best = screen;
                }
            }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

std::vector<QRect> menuBarsExcept(const QWidget* except) {
    std::vector<QRect> bars;
    const QWidget* active = QApplication::activeWindow();
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == except || !top->isVisible() || top->isMinimized()) continue;
        for (const QMenuBar* bar : top->findChildren<QMenuBar*>()) {
            if (!bar->isVisible() || bar->window() != top) continue;
            bars.emplace_back(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            if (top == active) std::rotate(bars.begin(), bars.end() - 1, bars.end());
        }
    }
    return bars;
}

}  // namespace vd
