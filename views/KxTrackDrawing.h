#pragma once
// The drawing core of a staff row: free functions over the y-up painter and
// the row geometry, shared by the screen rows and the print rows. Each draws
// one element of the row in the row's own y-up coordinates; the rows compose
// them (and replace single steps, like a rhythm row's staff).

#include <QColor>
#include <QRectF>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/Geometry.h"

class KxContainer;
class KxTrackGeometry;
class YUpPainter;

// One slur or tie: two cubic pieces, start to mid and mid to end.
struct KxTrackCurve {
    vd::Point slurStart, slurStartControl, slurMidControl1, slurMid, slurMidControl2, slurEndControl, slurEnd;
};

namespace KxTrackDrawing {

// Colours of the row.
QColor beatShadingColor();
QColor redBeltColor();
QColor curveColor();
QColor brownColor();
QColor messageLaneShadingColor();
QColor messageValueBarColor();
QColor messageMarkerColor(bool marked);
// The keyboard focus and rubber band colours of the platform's palette.
QColor focusColor();
QColor knobColor();

// What the drawing reads of one row.
struct Row {
    const KxTrackGeometry* geometry = nullptr;
    double width = 0;   // the row's bounds
    double height = 0;
    const std::set<int>* selectedBeats = nullptr;
    const std::set<int>* rubberbandBeats = nullptr;
    vd::Rect rubberbandRect;                 // empty for none
    std::optional<vd::Point> clickPoint;     // a split-line drag's pointer
    const std::vector<KxTrackCurve>* slurs = nullptr;
    const std::vector<KxTrackCurve>* ties = nullptr;
    // Selected, or under the rubber band: drawn in the marked colour.
    std::function<bool(const KxContainer*)> isMarked;
    bool focused = false;
    // ---- Print rows ----
    // The beat spacing of a printed row's own grid (0: the editor's zoom);
    // a printed staff shows its lines on every track and, in notation, no
    // bar line at its left edge.
    int printBeatSpacing = 0;
};

// Ticks of one beat of the shown sentence; 960 without one.
int beatTicks(const Row& row);

// Selected beats, then beats under the beat band, shaded grey where they
// meet the dirty rectangle.
void drawBeatShading(YUpPainter& painter, const Row& row, const QRectF& dirty);
// The grand staff's split band per bar in piano roll, and during a split-line
// drag the frame and note name of the bar under the pointer.
void drawRedBelts(YUpPainter& painter, const Row& row);
// The slur curves, then the tie curves, those that may meet the dirty
// rectangle.
void drawCurves(YUpPainter& painter, const Row& row, const QRectF& dirty);
// Staff lines, bar lines and (piano roll) beat lines.
void drawStaff(YUpPainter& painter, const Row& row, const QRectF& dirty);
// A rhythm row's staff: the shaded even drum lanes, bar lines across the
// lanes and (piano roll) beat lines; a message-kind row shows beat lines only.
void drawDrumStaff(YUpPainter& painter, const Row& row, const QRectF& dirty);
// The grey of the even drum lanes, in the row and in its header.
QColor drumLaneColor();
void drawRubberband(YUpPainter& painter, const Row& row);
// The shaded limits of the message lane.
void drawMessageLaneBackground(YUpPainter& painter, const Row& row);
// The value bars and markers of the track's messages of the create kind,
// those that reach into the dirty rectangle.
void drawMessageLane(YUpPainter& painter, const Row& row, const QRectF& dirty);
// Mark texts of the piano rolls at a container's rectangle.
void drawTempo(YUpPainter& painter, vd::Rect rect, int bpm);
void drawPchg(YUpPainter& painter, vd::Rect rect, int program, int bank00, int bank32);
void drawDynamic(YUpPainter& painter, vd::Rect rect, int dynamic);
// The texts of the marks (empty for an index outside 0 to 9).
QString tempoText(int bpm);
QString pchgText(int program, int bank00, int bank32);
QString dynamicText(int dynamic);
// A collapsed row's centre line.
void drawCollapsedLine(YUpPainter& painter, const Row& row);
// The brown separator along the row's bottom edge.
void drawBottomLine(YUpPainter& painter, double width);
// The 3-pixel focus frame around the bounds.
void drawFocusFrame(YUpPainter& painter, double width, double height);

}  // namespace KxTrackDrawing
