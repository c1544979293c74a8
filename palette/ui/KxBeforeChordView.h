#pragma once
// The previous-chord view: the palette's previous chord. A click only sounds
// it; the view the voicing controls act on stays as it was.

#include "palette/ui/KxChordNameView.h"

class KxBeforeChordView : public KxChordNameView {
public:
    explicit KxBeforeChordView(QWidget* parent = nullptr);

protected:
    std::shared_ptr<KxChord> paletteChord() const override;
    void mousePressEvent(QMouseEvent* event) override;
};
