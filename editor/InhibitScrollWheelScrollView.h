#pragma once
#include <QPointer>
#include <QScrollArea>

// A scroll view that the scroll wheel does not move: the chord strip's and
// the clef column's, which follow the staff area through their scroll bars.
class InhibitScrollWheelScrollView : public QScrollArea {
public:
    explicit InhibitScrollWheelScrollView(QWidget* parent = nullptr);

    // Ends this view's visible part where the leader's ends, across from the
    // leader's scroll bar: at the bottom for the vertical orientation (the
    // clef column beside the staff area), at the right for the horizontal
    // one (the chord strip above it). Over content of the leader's size both
    // then have one scroll range, so one scroll value shows the same rows or
    // beats in both, the last ones included. Both views start at the same
    // edge: they share a row, or a column, of the window's layout.
    void endViewportWith(QAbstractScrollArea* leader, Qt::Orientation orientation);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followLeader();

    QPointer<QAbstractScrollArea> _leader;
    Qt::Orientation _leaderOrientation = Qt::Vertical;
};
