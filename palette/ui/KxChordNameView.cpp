/*
 * Paints a chord's name image scaled into the widget and plays that chord on the palette's
 * audition part. Each paint asks the subclass for the chord through paletteChord() and keeps it,
 * so soundOn() plays what was last painted or set. soundOff() releases the notes on the part
 * stored when they began, even if the palette would now name another.
 */
#include "palette/ui/KxChordNameView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "theory/KxChord.h"
#include "theory/images/KxChordImage.h"
#include "theory/images/KxStaffImages.h"

KxChordNameView::KxChordNameView(QColor background, QWidget* parent) : QWidget(parent), _background(background) {
    const KxStaffImages::Cursor& cursor = KxStaffImages::noteOnCursor();
    if (!cursor.image.isNull())
        setCursor(QCursor(QPixmap::fromImage(cursor.image.image()), cursor.hotSpot.x(), cursor.hotSpot.y()));
}

void KxChordNameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), _background);
    if (isSelectedChordView()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // Half of the 3-wide pen lies on each side of the line, so the 1.5 inset keeps the whole
        // stroke inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    _soundChord = paletteChord();
    if (!_soundChord) return;
    const qreal scale = qMin(width() / qreal(KxChordNameImage::kWidth), height() / qreal(KxChordNameImage::kHeight));
    const QSizeF size(KxChordNameImage::kWidth * scale, KxChordNameImage::kHeight * scale);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, KxChordImage::render(_soundChord->chordNameImage(), scale * devicePixelRatioF()));
}

void KxChordNameView::soundOn() {
    soundOff();
    if (!_soundChord || !o_chordPalette) return;
    _soundingOn = o_chordPalette->chordNotesAudition();
    if (!_soundingOn) return;
    // The copy keeps note-offs matched to note-ons when the shown chord is edited while it sounds.
    _soundingChord = _soundChord->copy();
    _soundingChord->soundOn(_soundingOn.part, *_soundingOn.output);
}

void KxChordNameView::soundOff() {
    if (_soundingChord && _soundingOn) _soundingChord->soundOff(_soundingOn.part, *_soundingOn.output);
    _soundingChord.reset();
}

void KxChordNameView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) soundOff();
    QWidget::mouseReleaseEvent(event);
}
