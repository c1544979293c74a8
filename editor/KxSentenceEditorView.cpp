/*
 * Shows a pulsing banner over the staff area for as long as the window is being resized.
 * viewWillStartLiveResize() resets the pulse and raises the overlay, whose paint events call back
 * into drawResizeBanner(), which draws and steps the pulse; viewDidEndLiveResize() hides it and
 * lets the editor, if one is set, lay out before it saves the frame.
 */
#include "editor/KxSentenceEditorView.h"

#include <QPainter>
#include <QScrollArea>

#include "editor/KxSentenceEditor.h"

namespace {

// Lies over the rows while the window is resized and draws the banner in
// the part of the area that is visible.
class ResizeBanner : public QWidget {
public:
    explicit ResizeBanner(KxSentenceEditorView* area) : QWidget(area), _area(area) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        _area->drawResizeBanner(painter, _area->visibleRegion().boundingRect());
    }

private:
    KxSentenceEditorView* _area;
};

}  // namespace

KxSentenceEditorView::KxSentenceEditorView(QWidget* parent) : QWidget(parent) {
    _banner = new ResizeBanner(this);
    _banner->hide();
}

void KxSentenceEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _banner->setGeometry(rect());
}

void KxSentenceEditorView::viewWillStartLiveResize() {
    _liveResizeing = 0.2f;
    _inLiveResize = true;
    _banner->setGeometry(rect());
    // Widgets added to the area after the banner stack above it, so it must come to the front at
    // each start.
    _banner->raise();
    _banner->show();
}

void KxSentenceEditorView::viewDidEndLiveResize() {
    _inLiveResize = false;
    _banner->hide();
    if (o_SentenceEdtior) {
        o_SentenceEdtior->setUpView(false);
        o_SentenceEdtior->saveWindowFrame();
    }
}

void KxSentenceEditorView::drawResizeBanner(QPainter& painter, const QRect& visible) {
    const float a = _liveResizeing;
    QFont font(QStringLiteral("Times"), 18, QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(a, 0, 0, a));
    // 20 right of and 50 above the visible area's lower left corner.
    painter.drawText(QPoint(visible.left() + 20, visible.bottom() + 1 - 50), QStringLiteral("Now ReSizeing..."));
    _liveResizeing += 0.2f;
    // The margin keeps the 1.0 step even if the repeated additions land slightly above it; the
    // next value, about 1.2, wraps to 0.2.
    if (_liveResizeing > 1.0f + 1e-4f) _liveResizeing = 0.2f;
}
