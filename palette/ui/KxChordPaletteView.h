#pragma once
// The container chord view: the chord of the palette's current container. A
// click makes it the view the voicing controls act on, makes its chord the
// target and sounds it.

#include "palette/ui/KxChordNameView.h"

class KxChordPaletteView : public KxChordNameView {
public:
    explicit KxChordPaletteView(QWidget* parent = nullptr);

protected:
    KxChordPaletteView(QColor background, QWidget* parent);

    // Which of the palette's chord views this is.
    virtual KxChordViewRole role() const { return KxChordViewRole::Container; }
    std::shared_ptr<KxChord> paletteChord() const override;
    bool isSelectedChordView() const override;
    void mousePressEvent(QMouseEvent* event) override;
};
