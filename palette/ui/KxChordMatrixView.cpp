/*
 * Paints the matrix and turns mouse and key events into calls on the palette. Rows and columns
 * count from 1, with -1 for no cell; cellAt finds them from a point and paintEvent turns them back
 * into rectangles. A left press on a cell runs createChord, which hands the new chord to the
 * palette and keeps it in _selectedChord, and a copy sounds until the release. Moving the mouse
 * records the hovered cell, from which updateGuide makes the guide text.
 */
#include "palette/ui/KxChordMatrixView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "drawing/YUpPainter.h"
#include "theory/KxChord.h"
#include "theory/images/KxStaffImages.h"

namespace {
using Guide = KxChordMatrixGuide;
}

KxChordMatrixView::KxChordMatrixView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt sends move events only while a button is down, and hovering would show
    // nothing.
    setMouseTracking(true);
    initVariable();
}

void KxChordMatrixView::initVariable() {
    _selectedRow = _selectedColumn = -1;
    _selectedChord.reset();
    _mouseInRow = _mouseInColumn = -1;
    _isMouseInView = false;
    _majorGuide = Guide::imageNamed(QStringLiteral("majorguide"));
    _minorGuide = Guide::imageNamed(QStringLiteral("minorguide"));
}

KxSentenceKey KxChordMatrixView::sentenceKey() const {
    if (o_chordPalette)
        if (auto key = o_chordPalette->sentenceKey()) return *key;
    // With no palette or no sentence key the matrix shows C major; the name is padded to two
    // characters like the other naturals.
    return {"C ", 0};
}

// The point (65, 45) gives column 25 / 20 + 1 = 2 and row 45 / 20 + 1 = 3. The bounds are tested
// first because integer division rounds toward zero: x 30 would otherwise pass as column 1. On
// false, row and column keep their values.
bool KxChordMatrixView::cellAt(QPoint point, int& row, int& column) {
    if (point.x() < Guide::kGridLeft || point.x() >= Guide::kGridRight || point.y() < 0 ||
        point.y() >= Guide::kGridTop)
        return false;
    column = (point.x() - Guide::kGridLeft) / Guide::kCell + 1;
    row = point.y() / Guide::kCell + 1;
    return true;
}

void KxChordMatrixView::setRow(int row, int column) {
    _selectedRow = row;
    _selectedColumn = column;
    update();
}

void KxChordMatrixView::createChord() {
    const KxSentenceKey key = sentenceKey();
    auto chord = KxChord::createChordFromMatrixRow(_selectedRow, _selectedColumn, key.key);
    // A cell without a chord leaves the palette's current and previous chords alone.
    if (!chord) return;
    if (o_chordPalette) {
        o_chordPalette->selectCurChordView();
        // Must come before setCurChord, while curChord still answers the old chord; the smoothing
        // below then works against that one.
        o_chordPalette->setBeforeChord(o_chordPalette->curChord());
        if (o_chordPalette->isSmoothing()) chord->smoothingBy(o_chordPalette->beforeChord().get());
        o_chordPalette->setCurChord(chord);
    }
    _selectedChord = std::move(chord);
}

void KxChordMatrixView::drawKey(YUpPainter& painter) {
    const KxSentenceKey key = sentenceKey();
    const KxTextAttribute& title = KxStaffImages::titleAttribute();
    for (int row = 1; row <= Guide::kRows; ++row) {
        const std::string name = KxChord::pitchNameRootKey(key.key, KxChord::degreeOfFifthsCycle(row));
        painter.drawText(QPointF(15, Guide::kCell * (row - 1) + 5), QString::fromStdString(name).trimmed(),
                         title.font, title.color);
    }
    const QImage& guide = key.keyMode == 0 ? _majorGuide : _minorGuide;
    // Drawn over the names, which stay visible because the image is transparent left of the grid.
    painter.drawImage(QPointF(0, 0), guide, guide.size());
}

void KxChordMatrixView::updateGuide() {
    QString text;
    if (_isMouseInView && _mouseInRow > 0 && _mouseInColumn > 0) {
        const KxSentenceKey key = sentenceKey();
        std::string line = KxChord::guideOfChordMatorixRow(_mouseInRow, _mouseInColumn, key.keyMode, key.key);
        // A natural's name is padded to two characters ("G "); a chord symbol writes the letter alone.
        if (line.size() > 1 && line[1] == ' ') line.erase(1, 1);
        text = QString::fromStdString(line).trimmed();
    }
    _guideText = text;
    // Set only when it differs, as this runs on every paint and mouse move.
    if (o_guideMsg && o_guideMsg->text() != text) o_guideMsg->setText(text);
}

void KxChordMatrixView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), QColor(236, 236, 232));
    YUpPainter up(painter, height());
    drawKey(up);
    // Repeated on each paint, so a changed sentence key reaches the guide text without a mouse
    // move.
    updateGuide();

    if (_isMouseInView && _mouseInRow > 0 && _mouseInColumn > 0) {
        const QColor band(80, 80, 80);
        // Starts at 2 so that the left half of the 3 wide outline, 1.5, stays inside the view.
        up.strokeRect(QRectF(2, Guide::kCell * (_mouseInRow - 1), Guide::kGridRight - 2, Guide::kCell), band, 3);
        up.strokeRect(QRectF(Guide::kGridLeft + Guide::kCell * (_mouseInColumn - 1), 2, Guide::kCell,
                             Guide::kGridTop - 2),
                      band, 3);
        up.strokeRect(QRectF(Guide::kGridLeft + Guide::kCell * (_mouseInColumn - 1), Guide::kCell * (_mouseInRow - 1),
                             Guide::kCell, Guide::kCell),
                      palette().color(QPalette::Highlight), 3);
    }
    // Drawn last, so the picked cell shows red even under the mouse.
    if (_selectedRow > 0 && _selectedColumn > 0)
        up.strokeRect(QRectF(Guide::kGridLeft + Guide::kCell * (_selectedColumn - 1), Guide::kCell * (_selectedRow - 1),
                             Guide::kCell, Guide::kCell),
                      Qt::red, 3);
}

void KxChordMatrixView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Without a palette this is empty, and a press picks the cell silently.
    const KxChordAudition audition = o_chordPalette ? o_chordPalette->chordNotesAudition() : KxChordAudition{};
    int row = 0, column = 0;
    // Qt's y runs downward; the conversion gives the upward y that cellAt expects.
    if (cellAt(YUpPainter::pointForPosition(event->position(), height()), row, column)) {
        _selectedRow = row;
        _selectedColumn = column;
        createChord();
        if (_selectedChord && audition) {
            // The copy and its audition are kept for the release, so the notes stop as they
            // started even if the palette's chord or part changes while the button is held.
            _soundingChord = _selectedChord->copy();
            _soundingOn = audition;
            _soundingChord->soundOn(_soundingOn.part, *_soundingOn.output);
        }
    }
    update();
}

void KxChordMatrixView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (_soundingChord && _soundingOn) _soundingChord->soundOff(_soundingOn.part, *_soundingOn.output);
    // Dropped so that a second release cannot send the note-offs again.
    _soundingChord.reset();
}

void KxChordMatrixView::mouseMoveEvent(QMouseEvent* event) {
    _isMouseInView = true;
    int row = 0, column = 0;
    // Off the grid the last cell stays outlined.
    if (cellAt(YUpPainter::pointForPosition(event->position(), height()), row, column)) {
        _mouseInRow = row;
        _mouseInColumn = column;
    }
    updateGuide();
    update();
    QWidget::mouseMoveEvent(event);
}

void KxChordMatrixView::enterEvent(QEnterEvent* event) {
    // Takes the focus on entry, so the palette keys work without a click, which would pick a
    // chord.
    setFocus(Qt::MouseFocusReason);
    _isMouseInView = true;
    QWidget::enterEvent(event);
}

void KxChordMatrixView::leaveEvent(QEvent* event) {
    _mouseInRow = _mouseInColumn = -1;
    _isMouseInView = false;
    // With the hover cell cleared this empties the guide field.
    updateGuide();
    update();
    QWidget::leaveEvent(event);
}

void KxChordMatrixView::keyPressEvent(QKeyEvent* event) {
    if (!o_chordPalette) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: o_chordPalette->sendChordToContainer(); break;
    case Qt::Key_Space: o_chordPalette->startStop(); break;
    case Qt::Key_Left: o_chordPalette->moveLeft(); break;
    case Qt::Key_Right: o_chordPalette->moveRight(); break;
    // Returns before the accept below, leaving other keys to QWidget, which lets them pass to the
    // parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}
