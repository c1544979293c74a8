#pragma once
// Draws a chord's name image, and holds the two text attributes it is drawn
// with: the root and bass letters in the bold serif at 14 points, the
// accidentals, chord type and tension at 10 points. Images are QImages so a
// worker thread (the chord palette's candidate thread) can draw them.

#include <QFont>
#include <QImage>

#include "theory/KxChordNameImage.h"

class KxChordImage {
public:
    static QFont pitchAttribute();
    static QFont otherAttribute();

    // The image at scale × its 72 × 50 point size, transparent where nothing
    // is drawn. Positions in the description count from the lower left.
    static QImage render(const KxChordNameImage& image, qreal scale = 1.0);

    // A point of the description (y up from the bottom edge) in image
    // coordinates (y down from the top edge), before scaling.
    static QPointF toImagePoint(qreal x, qreal y) { return {x, KxChordNameImage::kHeight - y}; }
};
