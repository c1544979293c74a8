/*
 * Drops wheel events and trims one edge of its viewport to match a leader's. The margin is worked
 * out again when a leader is set, when the leader's viewport resizes and when this view resizes.
 */
#include "editor/InhibitScrollWheelScrollView.h"

#include <QEvent>
#include <QWheelEvent>
#include <algorithm>

InhibitScrollWheelScrollView::InhibitScrollWheelScrollView(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
}

void InhibitScrollWheelScrollView::wheelEvent(QWheelEvent* event) {
    // Taken and dropped: the wheel must not reach a parent either.
    event->accept();
}

void InhibitScrollWheelScrollView::endViewportWith(QAbstractScrollArea* leader, Qt::Orientation orientation) {
    // Leaves the old leader first, or its resizes would keep arriving here.
    if (_leader) _leader->viewport()->removeEventFilter(this);
    _leader = leader;
    _leaderOrientation = orientation;
    // The leader's visible part changes size with its scroll bars and its
    // window; this view's with the window.
    if (_leader) _leader->viewport()->installEventFilter(this);
    followLeader();
}

bool InhibitScrollWheelScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (_leader && watched == _leader->viewport() && event->type() == QEvent::Resize) followLeader();
    return QScrollArea::eventFilter(watched, event);
}

void InhibitScrollWheelScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    followLeader();
}

void InhibitScrollWheelScrollView::followLeader() {
    // The QPointer turns null when the leader is destroyed; the last margins then stay.
    if (!_leader) return;
    const QSize visible = _leader->viewport()->size();
    // A view 300 high beside a visible height of 285 gets a bottom margin of 15; a taller leader
    // gives 0, not a negative margin.
    const int bottom = _leaderOrientation == Qt::Vertical ? std::max(0, height() - visible.height()) : 0;
    const int right = _leaderOrientation == Qt::Horizontal ? std::max(0, width() - visible.width()) : 0;
    // Setting margins resizes the viewport, which leads back here through resizeEvent; the
    // comparison ends that round.
    if (viewportMargins() != QMargins(0, 0, right, bottom)) setViewportMargins(0, 0, right, bottom);
}
