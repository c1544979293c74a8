#include "platform/qt/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <tuple>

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

namespace {

long areaOf(const QRect& r) { return r.isEmpty() ? 0 : long(r.width()) * r.height(); }

// How much of r the rectangles cover, each point counted once.
long coveredArea(const QRect& r, const std::vector<QRect>& over) {
    QRegion covered;
    for (const QRect& o : over) covered += o.intersected(r);
    long total = 0;
    for (const QRect& part : covered) total += areaOf(part);
    return total;
}

bool clearOfAll(const QRect& r, const std::vector<QRect>& rects) {
    return std::none_of(rects.begin(), rects.end(), [&r](const QRect& o) { return r.intersects(o); });
}

}  // namespace

QRect inViewBelow(const QRect& frame, const QRect& area, const std::vector<QRect>& above,
                  const std::vector<QRect>& bars, int titleBarHeight, const QRect& part) {
    const QRect own = fitInside(frame, area);
    const QSize size = own.size();
    const QRect titleBar(0, 0, size.width(), titleBarHeight);
    // The places worth trying: the frame's own, the area's edges, and each
    // place that puts the frame, its title bar or its part just beside one
    // of the rectangles to keep clear of.
    std::vector<int> xs{own.left(), area.left(), area.left() + area.width() - size.width()};
    std::vector<int> ys{own.top(), area.top(), area.top() + area.height() - size.height()};
    auto beside = [&xs, &ys](const QRect& r, const QRect& piece) {
        xs.push_back(r.left() + r.width() - piece.left());
        xs.push_back(r.left() - piece.left() - piece.width());
        ys.push_back(r.top() + r.height() - piece.top());
        ys.push_back(r.top() - piece.top() - piece.height());
    };
    for (const QRect& r : above)
        for (const QRect& piece : {QRect(QPoint(0, 0), size), titleBar, part})
            if (!piece.isEmpty()) beside(r, piece);
    for (const QRect& r : bars) beside(r, QRect(QPoint(0, 0), size));

    struct Score {
        int level;
        long partCovered;
        long covered;
        long distance;
        bool operator<(const Score& o) const {
            return std::tie(level, partCovered, covered, distance) <
                   std::tie(o.level, o.partCovered, o.covered, o.distance);
        }
    };
    std::optional<Score> best;
    QRect bestPlace = own;
    for (const int x : xs)
        for (const int y : ys) {
            const QRect place = fitInside(QRect(QPoint(x, y), size), area);
            Score score{0, 0, 0, std::labs(long(place.left() - own.left())) + std::labs(long(place.top() - own.top()))};
            if (!clearOfAll(place, above)) {
                score.level = titleBar.isEmpty() || clearOfAll(titleBar.translated(place.topLeft()), above) ? 3 : 4;
                score.partCovered = part.isEmpty() ? 0 : coveredArea(part.translated(place.topLeft()), above);
                score.covered = coveredArea(place, above);
            } else if (!clearOfAll(place, bars)) {
                score.level = place.intersects(bars.front()) ? 2 : 1;
            }
            if (!best || score < *best) {
                best = score;
                bestPlace = place;
            }
        }
    return bestPlace;
}

QRect besideOf(const QSize& size, const QRect& owner, const QRect& area) {
    const int right = owner.left() + owner.width();
    const int bottom = owner.top() + owner.height();
    for (const QPoint place : {QPoint(right, owner.top()), QPoint(owner.left() - size.width(), owner.top()),
                               QPoint(owner.left(), bottom), QPoint(owner.left(), owner.top() - size.height())}) {
        const QRect frame = fitInside(QRect(place, size), area);
        if (frame.size() == size && !frame.intersects(owner)) return frame;
    }
    // No room beside it: on its edges' middles, covering the least of it.
    const int middleX = owner.left() + (owner.width() - size.width()) / 2;
    const int middleY = owner.top() + (owner.height() - size.height()) / 2;
    QRect best;
    long least = LONG_MAX;
    for (const QPoint place : {QPoint(right, middleY), QPoint(owner.left() - size.width(), middleY),
                               QPoint(middleX, bottom), QPoint(middleX, owner.top() - size.height())}) {
        const QRect frame = fitInside(QRect(place, size), area);
        const long covered = areaOf(frame.intersected(owner));
        if (covered < least) {
            least = covered;
            best = frame;
        }
    }
    return best;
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
constexpr const char* kPartToShowProperty = "vdPartToShow";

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
    // fitOnly: the window is only kept inside the screen; where it opens is
    // left to whoever shows it (a dialog over its parent).
    Placement(QWidget* window, bool fitOnly) : QObject(window), _window(window), _fitOnly(fitOnly) {
        setObjectName(kPlacementName);
    }

    // The window is being shown (its Show event).
    void shown() {
        place(false);
        _shownAt = _window->geometry().topLeft();
        // The window exists now: its first exposure follows the mapping.
        if (QWindow* handle = _window->windowHandle(); handle && handle != _handle) {
            if (_handle) _handle->removeEventFilter(this);
            _handle = handle;
            handle->installEventFilter(this);
        }
        _awaitingExpose = true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Show && !event->spontaneous()) {
            shown();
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
        if (_fitOnly) {
            // Shrunk where it must be, but never below its minimum size.
            const QRect placed = fitInside(frame, availableAreaFor(frame));
            if (placed != frame) setFrameGeometry(_window, placed);
            return;
        }
        const bool placeChosen = _window->testAttribute(Qt::WA_Moved);
        if (!_shownBefore && !framed && !placeChosen) {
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
            const std::vector<QRect> bars = menuBarsExcept(_window);
            // The tool windows as they are when this window is asked for
            // (once it is active they follow it, hidden and shown again),
            // when no one chose its place.
            if (!framed) _toolFrames = placeChosen ? std::vector<QRect>{} : toolFramesExcept(_window);
            // Moved since it was shown: that place stands.
            else if (_window->geometry().topLeft() != _shownAt) _toolFrames.clear();
            if (_window->windowType() != Qt::Tool && !_toolFrames.empty()) {
                // Tool windows float above every other window: where they
                // leave this one in view.
                placed = inViewBelow(frame, area, _toolFrames, bars, frameMarginsOf(_window).top(), partToShow());
            } else {
                // Clear of every menu bar where there is room, else at least
                // of the one of the window the user works in (first in the list).
                placed = clearOf(frame, area, bars);
                if (!bars.empty() && placed.intersects(bars.front())) placed = clearOf(frame, area, {bars.front()});
            }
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

    // The shown tool windows' frames.
    static std::vector<QRect> toolFramesExcept(const QWidget* except) {
        std::vector<QRect> frames;
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top != except && top->windowType() == Qt::Tool && top->isVisible() && !top->isMinimized())
                frames.push_back(top->geometry().marginsAdded(frameMarginsOf(top)));
        return frames;
    }

    // The part set to show, relative to the frame's top left.
    QRect partToShow() const {
        auto* part = qobject_cast<QWidget*>(_window->property(kPartToShowProperty).value<QObject*>());
        if (!part || !part->isVisible() || !_window->isAncestorOf(part)) return {};
        const QMargins margins = frameMarginsOf(_window);
        return {part->mapTo(_window, QPoint(0, 0)) + QPoint(margins.left(), margins.top()), part->size()};
    }

    QWidget* _window;
    bool _fitOnly;
    std::vector<QRect> _toolFrames;
    QPoint _shownAt;
    QPointer<QWindow> _handle;
    bool _shownBefore = false;
    bool _placedOnce = false;
    bool _awaitingExpose = false;
};

}  // namespace

void keepOnScreen(QWidget* window) {
    if (!window || window->findChild<Placement*>(kPlacementName, Qt::FindDirectChildrenOnly)) return;
    window->installEventFilter(new Placement(window, false));
}

namespace {

// Gives every dialog shown without a placement of its own one that keeps it
// inside the screen.
class DialogPlacer final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || (type != Qt::Dialog && type != Qt::Sheet)) return false;
        if (window->findChild<Placement*>(kPlacementName, Qt::FindDirectChildrenOnly)) return false;
        auto* placement = new Placement(window, true);
        window->installEventFilter(placement);
        // This Show has passed the window's own filters already.
        placement->shown();
        return false;
    }
};

}  // namespace

void keepDialogsOnScreen(QApplication& app) {
    static const char* const name = "vdDialogPlacer";
    if (app.findChild<DialogPlacer*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* placer = new DialogPlacer(&app);
    placer->setObjectName(name);
    app.installEventFilter(placer);
}

void setPartToShow(QWidget* window, QWidget* part) {
    if (window) window->setProperty(kPartToShowProperty, QVariant::fromValue(static_cast<QObject*>(part)));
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
