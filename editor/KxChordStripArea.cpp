/*
 * Paints a ruler of numbered bars with beat ticks, reading metre, length and zoom from the editor
 * at each paint, so it needs only a repaint after a change. Without a sentence it shows one bar of
 * 4/4.
 */
#include "editor/KxChordStripArea.h"

#include <QPaintEvent>
#include <QPainter>

#include "editor/KxSentenceEditor.h"
#include "model/KxSentence.h"
#include "views/KxTrackGeometry.h"

KxChordStripArea::KxChordStripArea(KxSentenceEditor* editor, QWidget* parent) : QWidget(parent), _editor(editor) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(250, 250, 244));
    setPalette(p);
}

void KxChordStripArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    const KxSentence* sentence = _editor ? _editor->shownSentence() : nullptr;
    const int n = sentence ? sentence->numeratorOfTimeSig() : 4;
    const int d = sentence ? sentence->denominatorOfTimeSig() : 4;
    const int bars = sentence ? sentence->noOfBars() : 1;
    const int beat = KxTrackGeometry::evenBeatWidth(_editor ? _editor->magnification() : 1.0, d);
    // Bars start at multiples of this width: in 4/4 with beats 56 wide, bar 2 starts at x 224.
    const int bar = beat * n;

    // The player's bar or beat, under the lines.
    if (_editor) {
        const vd::Rect m = _editor->playMarkerRect();
        if (!m.isEmpty())
            painter.fillRect(QRectF(m.x, 0, m.width, height()), QColor(90, 140, 230, 110));
    }
    painter.setPen(QColor(200, 200, 190));
    // Beat 0 is left out because the longer bar line stands there.
    for (int b = 0; b < bars; ++b)
        for (int i = 1; i < n; ++i) painter.drawLine(b * bar + i * beat, height() - 8, b * bar + i * beat, height());
    painter.setPen(QColor(60, 60, 60));
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);
    // One line more than there are bars closes the last bar, and that line gets no number.
    for (int b = 0; b <= bars; ++b) {
        const int x = b * bar;
        painter.drawLine(x, 0, x, height());
        if (b < bars) painter.drawText(QPoint(x + 4, 14), QString::number(b + 1));
    }
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
