#pragma once
// The palette's table of phrase entries: the one table a phrase is dragged
// from, with the phrase picture under the pointer, and which, like the rest
// of the palette, hands the space bar to the transport.

#include <QPixmap>
#include <QTableWidget>

class KxPhrasePalette;

class KxPhraseListView : public QTableWidget {
public:
    explicit KxPhraseListView(KxPhrasePalette& palette, QWidget* parent = nullptr);

    // The picture a dragged phrase shows.
    static QPixmap phraseImage();
    // The selected rows, in order.
    std::vector<int> selectedRows() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KxPhrasePalette& o_palette;
};
