#pragma once
// The score drawing of a staff row in notation display: heads, rests, stems,
// flags, beams, triplet brackets, articulation marks, ledger lines and
// accidentals, from what the engraving passes decided for the row
// (KxRowEngraving), and the rests that fill the gaps of voice 0. Free of
// widgets: it draws through the y-up painter over a row geometry, so the
// screen rows and the print rows call the same functions. Staff lines, bar
// lines and the slur and tie curves are the row background's.
//
// Glyphs are the notation images at their natural size (a staff space is
// 8 units), each placed by its lower-left corner.

#include <QRectF>
#include <memory>
#include <vector>

class KxEngravingProtocol;
class KxRowEngraving;
class KxTrackGeometry;
class KxTrackView;
class YUpPainter;

class KxScoreDrawing {
public:
    KxScoreDrawing() = delete;

    // The "MarcatoVelocity" preference, 90 when none is stored.
    static int marcatoVelocityFromDefaults();

    // The notes, rests and marks of a note row meeting the dirty rectangle;
    // a note with a velocity coefficient of marcatoVelocity or more gets ">".
    static void drawNote(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                         const QRectF& dirty, int marcatoVelocity);
    // The rests filling a gap of `length` ticks from the absolute tick
    // `start` on one staff half (upper: the G clef); nothing for length 0 or
    // less.
    static void drawRest(YUpPainter& painter, const KxTrackGeometry& row, int length, int start, bool inGclef);

    // The pattern containers of a chord-note row in pattern display, drawn
    // as a note row draws its notes, one head per chord note the pattern
    // sounds; ">" from a velocity coefficient of 70.
    static void drawPattern(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                            const QRectF& dirty);
    // ---- Printed rows: positions from the row's own grid (every mark
    // placed by convertRect), no program-change or tempo mark on a note row,
    // no pitch-bend sign, ">" from a velocity coefficient of 70 whatever the
    // preference, the second beam's stub measured from the row's first bar.
    static constexpr int kPrintMarcatoVelocity = 70;
    static void drawPrintNote(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                              const QRectF& dirty);
    static void drawPrintPattern(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                                 const QRectF& dirty);

    // The chords of the sentence's chord track as whole-note chords with
    // their roman names, signs by the written key only.
    static void drawChordNotes(YUpPainter& painter, const KxTrackGeometry& row, const QRectF& dirty);

    // Gives a note or chord-note row its engraving state and the score
    // drawing of its notes (a chord-note row: its patterns in pattern
    // display, else the chords); the row keeps both. The engraving passes write
    // into the state returned (a new one unless one is given).
    static std::shared_ptr<KxRowEngraving> attach(KxTrackView& row,
                                                  std::shared_ptr<KxRowEngraving> engraving = nullptr);

    // The editor's engraving of a note or chord-note row: attaches the row
    // (once; a reused row keeps its state), runs the passes (all five, or the
    // four after the beams when withBeams is false; all five only where what
    // they read has changed, KxEngraver::engraveAllKept), hands the row its
    // slur and tie curves and asks it to repaint.
    static void engraveRow(KxTrackView& row, bool withBeams);
    // engraveRow(row, true) for each row of one layout. The rows' passes run
    // side by side on the thread pool while this waits: each reads its own
    // row's geometry and track (a chord-note row, which reads the chord
    // track as well, runs here) and writes its own state, and nothing
    // changes the model meanwhile. The rows take their curves here after.
    static void engraveRows(const std::vector<KxTrackView*>& rows);
    // A chord-note row's passes after a chord change at a bar (-1: all bars)
    // and after new patterns in a bar, on the same state.
    static void chordChangedRow(KxTrackView& row, int bar, bool patternNotation);
    static void noteImageRow(KxTrackView& row, int bar);
    // The passes of a note or chord-note row one call at a time, as the
    // model sends them, on the row's state (attached when it has none); after
    // a slur or tie pass the row takes its curves and repaints.
    static std::unique_ptr<KxEngravingProtocol> rowPasses(KxTrackView& row);
};
