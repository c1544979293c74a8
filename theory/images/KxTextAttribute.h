#pragma once
#include <QColor>
#include <QFont>

// Drawing attributes of a text: its font and colour (black unless given).
// Font sizes are in drawing units: 1 unit is one point of the page on print
// and one logical pixel on screen.
struct KxTextAttribute {
    QFont font;
    QColor color = Qt::black;
};
