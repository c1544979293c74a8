/*
 * Groups resize events into one live resize and reports its start and end through handlers. The
 * first resize of a visible window opens it, and each further one restarts a single-shot timer
 * whose timeout closes it.
 */
#include "editor/KxSentenceWin.h"

#include <QResizeEvent>

#include "platform/qt/WindowPlacement.h"

KxSentenceWin::KxSentenceWin(QWidget* parent) : QMainWindow(parent) {
    _liveResizeTimer.setSingleShot(true);
    _liveResizeTimer.setInterval(kLiveResizeQuietMs);
    QObject::connect(&_liveResizeTimer, &QTimer::timeout, this, [this] { endLiveResize(); });
}

QPoint KxSentenceWin::cascadeTopLeftFromPoint(QPoint point) const {
    const vd::Rect saved = _savedFrame ? _savedFrame() : vd::Rect{};
    if (saved == vd::Rect{}) return point;
    return vd::qtFrameFromBottomLeft(saved).topLeft();
}

void KxSentenceWin::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The first layout of a window that is not yet shown is no user resize.
    if (!isVisible()) return;
    if (!_inLiveResize) {
        _inLiveResize = true;
        if (_willStart) _willStart();
    }
    // Restarting pushes the end back: resizes at 0, 100 and 200 ms end it at about 450 ms.
    _liveResizeTimer.start();
    if (_resized) _resized();
}

void KxSentenceWin::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible() && _moved) _moved();
}

void KxSentenceWin::endLiveResize() {
    _liveResizeTimer.stop();
    // Lets the timer and direct callers both end it while _didEnd runs once.
    if (!_inLiveResize) return;
    _inLiveResize = false;
    if (_didEnd) _didEnd();
}
