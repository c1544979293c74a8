#pragma once
#include <QScrollArea>

// A scroll view that the scroll wheel does not move: the chord strip's and
// the clef column's, which follow the staff area through their scroll bars.
class InhibitScrollWheelScrollView : public QScrollArea {
public:
    explicit InhibitScrollWheelScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
