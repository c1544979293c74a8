#pragma once
// What the palette's three chord views share: a tinted background, the name
// image of a chord of the palette drawn into the bounds, the note-entry
// cursor, and the chord sounding on the palette's chord-notes track while
// the mouse button is held. Main thread.

#include <QColor>
#include <QWidget>
#include <memory>

#include "palette/KxChordPaletteProtocol.h"

class KxChord;

class KxChordNameView : public QWidget {
public:
    void setChordPalette(KxChordPaletteProtocol* palette) { o_chordPalette = palette; }
    void setSoundChord(std::shared_ptr<KxChord> chord) { _soundChord = std::move(chord); }
    const std::shared_ptr<KxChord>& soundChord() const { return _soundChord; }

    QSize sizeHint() const override { return {96, 66}; }

protected:
    KxChordNameView(QColor background, QWidget* parent);

    // The palette's chord that this view shows; null for none.
    virtual std::shared_ptr<KxChord> paletteChord() const = 0;
    // Whether the voicing controls act on this view (a focus frame shows it).
    virtual bool isSelectedChordView() const { return false; }

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Sounds the chord shown, remembering where, until soundOff.
    void soundOn();
    void soundOff();

    KxChordPaletteProtocol* o_chordPalette = nullptr;

private:
    QColor _background;
    std::shared_ptr<KxChord> _soundChord;
    std::shared_ptr<KxChord> _soundingChord;
    KxChordAudition _soundingOn;
};
