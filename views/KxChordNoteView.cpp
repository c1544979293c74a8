#include "views/KxChordNoteView.h"

#include "model/ModelNotifications.h"
#include "views/KxPianoRollDrawing.h"

KxChordNoteView::KxChordNoteView(QWidget* parent) : KxTrackView(parent) {}

KxChordNoteView::~KxChordNoteView() { observeChords(false); }

void KxChordNoteView::drawPianoRoll(YUpPainter& painter, const QRectF& dirty) {
    KxPianoRollDrawing::drawChordNoteRoll(painter, pianoRoll(), dirty);
}

void KxChordNoteView::trackDidChange() {
    // A pooled row follows chord changes only while it shows a track.
    observeChords(instrument() != nullptr);
}

void KxChordNoteView::observeChords(bool on) {
    auto& center = vd::NotificationCenter::defaultCenter();
    if (on && !_chordObserver) {
        _chordObserver = center.addObserver(kChordDidChangeNotification, nullptr,
                                            [this](const vd::Notification& n) { ChordChanged(n.object); });
    } else if (!on && _chordObserver) {
        center.removeObserver(_chordObserver);
        _chordObserver = 0;
    }
}
