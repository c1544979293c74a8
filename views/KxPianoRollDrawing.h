#pragma once
// The piano roll of the staff rows, as a drawing core that the screen rows
// and the print rows share: note bars whose colour tells selection, harmony,
// range and voice and whose opacity tells velocity, the articulation and
// slur/tie geometry, the marks, phrase blocks, the label of a single selected
// note and the step-entry note. Everything is drawn in the row's y-up
// coordinates from the model and the row's geometry; nothing is changed.
//
// A printed row takes the same functions with `printed` set: it places every
// container through the geometry (its print grid) rather than by the stored
// screen rectangles, colours by harmony alone and draws nothing that serves
// editing (selection, label, entry note).

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "views/KxTrackDrawing.h"

class KxContainer;
class KxNoteContainer;
class KxPhraseContainerBase;
struct KxNoteInfo;
class YUpPainter;

namespace KxPianoRollDrawing {

// ---- Colours; `alpha` is the velocity opacity ----
QColor selectionColor(double alpha);
QColor chordToneColor(double alpha);
QColor otherNoteColor(double alpha);
QColor outOfRangeColor();
QColor secondVoiceColor(double alpha);
// Containers that are not plain notes on a note row; the pattern blocks of a
// chord-note row.
QColor patternColor(double alpha);
QColor tieColor();
QColor slurColor();
QColor labelBackgroundColor();
QColor entryNameBoxColor();
QColor phraseColor();
QColor selectedPhraseColor();

// A container's velocity coefficient as an opacity: 20 is 0.2, 100 opaque.
double velocityAlpha(const KxNoteContainer& container);

// What the piano roll reads of one row besides the drawing core's row.
struct Roll {
    KxTrackDrawing::Row row;
    // Drawn for print: no selection, label or entry note; rectangles from
    // the geometry's grid; notes never blackened for their range.
    bool printed = false;
    // A drum row: every note counts as a chord tone.
    bool drumRow = false;
    // The container a drag is moving (it may be outside the track), or none.
    std::shared_ptr<KxNoteContainer> movingContainer;
    // The step-entry note, or none.
    std::shared_ptr<KxNoteContainer> entryNote;
    // The selection, for the label of a single selected note.
    const std::vector<std::shared_ptr<KxContainer>>* selected = nullptr;
};

// The colour of a note row's container: selection first, then (plain notes
// only) chord tone or other note, black outside the instrument's range, and
// magenta in the second voice over both; other classes orange. `marked` says
// whether it is drawn as selected. x and y place the chord look-up.
QColor noteRowColor(const Roll& roll, const KxNoteContainer& container, double x, double y, bool& marked);
// The colour of a chord-note row's block: selection, else the pattern
// colour (green in print), an opaque magenta in the second voice.
QColor chordNoteRowColor(const Roll& roll, const KxNoteContainer& container, bool& marked);

// The containers (kinds below 6) of the bars that the dirty rectangle meets,
// bar by bar and each once, then the dragged container, so that it is drawn
// on top.
std::vector<std::shared_ptr<KxNoteContainer>> containersToDraw(const Roll& roll, const QRectF& dirty);

// A note row's piano roll: note bars, marks, phrase blocks, the label and
// the entry note.
void drawNoteRoll(YUpPainter& painter, const Roll& roll, const QRectF& dirty);
// One phrase container as a labelled block.
void drawPhraseContainer(YUpPainter& painter, const Roll& roll, const KxPhraseContainerBase& phrase);
// A chord-note row's piano roll: pattern blocks, marks, the label and the
// entry note.
void drawChordNoteRoll(YUpPainter& painter, const Roll& roll, const QRectF& dirty);

// The label of a note: its written name and its slur, tie, triplet, reverse
// and swing state.
QString noteLabel(const KxNoteContainer& container, const KxNoteInfo& info);
// The image that marks the entry note (12 x 12).
const QImage& entryNoteImage();

}  // namespace KxPianoRollDrawing
