/*
 * Builds a plain window around one grey central widget.
 */
#include "tests/support/KxPlaceholderWindowController.h"

#include <QMainWindow>
#include <QPalette>

QMainWindow* KxPlaceholderWindowController::makeWindow() {
    auto* window = new QMainWindow;
    auto* content = new QWidget(window);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.75f, 0.75f, 0.75f));
    content->setPalette(palette);
    // A child widget leaves its background unpainted by default, so the palette colour needs this
    // to show.
    content->setAutoFillBackground(true);
    window->setCentralWidget(content);
    window->resize(640, 400);
    return window;
}
