/*
 * Sets up a tool window whose opacity comes from transparency().
 */
#include "palette/ui/MyPanel.h"

MyPanel::MyPanel(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setWindowOpacity(transparency());
}
