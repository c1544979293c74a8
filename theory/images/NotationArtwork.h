#pragma once
#include <QPoint>
#include <QStringList>
#include <vector>

#include "theory/images/KxNotationImage.h"

class NotationGlyphFont;

// The artwork of the staff images: which music-font glyphs make each image,
// at what size and where in its box, and the few images that no glyph gives.
// Boxes are sized for a staff of 4 units to a diatonic step, to be drawn at
// natural size with their lower-left corner at the callers' anchor points.
namespace NotationArtwork {

// The resource names of the notation images, in table order.
const QStringList& notationImageNames();

// Draws every notation image, in the order of notationImageNames(). An image
// whose glyphs the font lacks comes back null, and a warning names it once.
std::vector<KxNotationImage> drawNotationImages(const NotationGlyphFont& font);

// The note-entry cursor's image ("NoteOn") and its hot spot, measured from
// the image's top-left corner.
KxNotationImage drawNoteOnCursorImage(const NotationGlyphFont& font);
constexpr QPoint kNoteOnHotSpot{2, 1};

}  // namespace NotationArtwork
