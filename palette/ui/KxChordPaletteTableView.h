#pragma once
// The favourites table of the chord palette: rows reordered by dragging
// them, the arrow keys stepping through the progressions (each one's first
// chord becomes the palette's current chord), Return writing the current
// chord into the chord track, the space bar for the player, and a click
// that ends a running audition.

#include <QTableWidget>

#include "palette/KxFavoriteProgressions.h"

class KxChordPalette;
class QMimeData;

namespace vd {
class MemoryPasteboard;
}

class KxChordPaletteTableView : public QTableWidget {
public:
    KxChordPaletteTableView(KxChordPalette& palette, KxFavoriteProgressions& favorites, QWidget* parent = nullptr);

    // Up and down: the next row, staying on the first or last one.
    void moveUp();
    void moveDown();

    // Where a drop at a point of the viewport goes: the row it lands above
    // (the row count: below the last row) and whether it lands on a row.
    void dropTarget(const QPoint& pos, int& row, KxFavoriteProgressions::DropOperation& operation) const;
    // The drag payload of a drag or drop, as the favourites read it.
    static void pasteboardFromMimeData(const QMimeData* data, vd::MemoryPasteboard& pasteboard);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool acceptsDrag(QDropEvent* event);
    void step(int by);

    KxChordPalette& _palette;
    KxFavoriteProgressions& _favorites;
    int _dropLine = -1;  // the row above which the drop line shows; -1 none
};
