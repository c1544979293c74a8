#pragma once
// The floating panel that window layouts name by its class name: a tool
// window that is never moved by dragging its background and is fully opaque.

#include <QWidget>

class MyPanel : public QWidget {
public:
    explicit MyPanel(QWidget* parent = nullptr);

    bool isMovableByWindowBackground() const { return false; }
    double transparency() const { return 1.0; }
};
