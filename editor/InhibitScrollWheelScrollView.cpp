#include "editor/InhibitScrollWheelScrollView.h"

#include <QWheelEvent>

InhibitScrollWheelScrollView::InhibitScrollWheelScrollView(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
}

void InhibitScrollWheelScrollView::wheelEvent(QWheelEvent* event) {
    // Taken and dropped: the wheel must not reach a parent either.
    event->accept();
}
