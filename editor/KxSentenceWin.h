#pragma once
#include <QMainWindow>
#include <QTimer>
#include <functional>

#include "platform/Geometry.h"

// The sentence editor's window. It keeps the frame the editor gives it from
// the document's window information rather than being cascaded from other
// windows, and turns a burst of resize events into one live resize (Qt has
// no such notion): begun at the first resize, ended when the resizing has
// paused for a moment.
class KxSentenceWin : public QMainWindow {
public:
    static constexpr int kLiveResizeQuietMs = 250;

    explicit KxSentenceWin(QWidget* parent = nullptr);

    // The saved frame of the document (the zero rectangle when none).
    void setSavedFrame(std::function<vd::Rect()> savedFrame) { _savedFrame = std::move(savedFrame); }
    // The next cascade point: the saved frame's top left corner when one is
    // saved, else the point given. Moves nothing.
    QPoint cascadeTopLeftFromPoint(QPoint point) const;

    bool inLiveResize() const { return _inLiveResize; }
    void setLiveResizeHandlers(std::function<void()> willStart, std::function<void()> didEnd) {
        _willStart = std::move(willStart);
        _didEnd = std::move(didEnd);
    }
    // Ends a live resize now (tests; also the timer).
    void endLiveResize();
    // Window moves and resizes outside a live resize.
    void setFrameHandlers(std::function<void()> moved, std::function<void()> resized) {
        _moved = std::move(moved);
        _resized = std::move(resized);
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    std::function<vd::Rect()> _savedFrame;
    std::function<void()> _willStart, _didEnd, _moved, _resized;
    QTimer _liveResizeTimer;
    bool _inLiveResize = false;
};
