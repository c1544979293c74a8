#pragma once
// The current-chord view: the palette's current chord itself, so that the
// voicing controls change it in place.

#include "palette/ui/KxChordPaletteView.h"

class KxCurrentChordView : public KxChordPaletteView {
public:
    explicit KxCurrentChordView(QWidget* parent = nullptr);

protected:
    KxChordViewRole role() const override { return KxChordViewRole::Current; }
    std::shared_ptr<KxChord> paletteChord() const override;
};
