#pragma once
// The chord matrix of the palette: the degrees of the sentence's key in
// fifths order (rows, bV at the bottom) against the chord types (columns),
// over the guide image of the sentence's mode. A click picks a cell: its
// chord becomes the palette's current chord and sounds while the button is
// held. Hovering outlines the row and column under the mouse and shows the
// cell's chord and function in the guide field. Return, space and the arrow
// keys act on the palette. Main thread.

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include "palette/KxChordPaletteProtocol.h"
#include "palette/ui/KxChordMatrixGuide.h"

class QLabel;
class KxChord;
class YUpPainter;

class KxChordMatrixView : public QWidget {
public:
    static constexpr int kWidth = KxChordMatrixGuide::kWidth;
    static constexpr int kHeight = KxChordMatrixGuide::kHeight;

    explicit KxChordMatrixView(QWidget* parent = nullptr);

    void setChordPalette(KxChordPaletteProtocol* palette) { o_chordPalette = palette; }
    // The text field of the hover guide (not owned).
    void setGuideField(QLabel* field) { o_guideMsg = field; }

    // No picked cell, chord or hover cell; the guide images loaded.
    void initVariable();
    // Marks a cell as picked without making a chord.
    void setRow(int row, int column);
    // Makes the picked cell's chord the palette's current chord.
    void createChord();

    // The cell of the matrix under a y-up point of the view; false outside the grid.
    static bool cellAt(QPoint point, int& row, int& column);

    int selectedRow() const { return _selectedRow; }
    int selectedColumn() const { return _selectedColumn; }
    const std::shared_ptr<KxChord>& selectedChord() const { return _selectedChord; }
    int mouseInRow() const { return _mouseInRow; }
    int mouseInColumn() const { return _mouseInColumn; }
    bool isMouseInView() const { return _isMouseInView; }
    const QString& guideText() const { return _guideText; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KxSentenceKey sentenceKey() const;
    void drawKey(YUpPainter& painter);
    void updateGuide();

    KxChordPaletteProtocol* o_chordPalette = nullptr;
    QLabel* o_guideMsg = nullptr;
    int _selectedRow = -1;
    int _selectedColumn = -1;
    std::shared_ptr<KxChord> _selectedChord;
    int _mouseInRow = -1;
    int _mouseInColumn = -1;
    bool _isMouseInView = false;
    QImage _majorGuide;
    QImage _minorGuide;
    QString _guideText;

    // What sounds while the button is held, and where.
    std::shared_ptr<KxChord> _soundingChord;
    KxChordAudition _soundingOn;
};
