/*
 * Paints the parts of a track row as free functions that keep no state: each takes a painter and a
 * Row, reads the track and sentence through the row's geometry, and falls back or draws nothing
 * when one is missing. Staff and drum lanes share one beat grid, so their beat and bar lines
 * follow the same spacing. Colours are opaque except in the message lane, where the shading and
 * value bars let what lies below show through. Later calls paint over earlier ones, so the
 * caller's order decides what stays visible.
 */
#include "views/KxTrackDrawing.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "drawing/YUpPainter.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxTrackGeometry.h"

namespace KxTrackDrawing {

QColor beatShadingColor() { return QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1); }
QColor redBeltColor() { return QColor::fromRgbF(1, 0.8f, 0.8f, 1); }
// The float divisor matters: 1 / 3 in integers would be 0 and give black.
QColor curveColor() { return QColor::fromRgbF(1 / 3.f, 1 / 3.f, 1 / 3.f, 1); }
QColor brownColor() { return QColor::fromRgbF(0.6f, 0.4f, 0.2f, 1); }
QColor messageLaneShadingColor() { return QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.5f); }
QColor messageValueBarColor() { return QColor::fromRgbF(1, 0.3f, 0, 0.1f); }
QColor messageMarkerColor(bool marked) { return marked ? QColor(Qt::red) : QColor::fromRgbF(0.5f, 0, 0.5f, 1); }
// The palette is read at each call, so a changed application palette shows at the next repaint.
QColor focusColor() { return QGuiApplication::palette().color(QPalette::Highlight); }
QColor knobColor() { return QGuiApplication::palette().color(QPalette::Dark); }

namespace {

// Lines are laid on the pixel grid of the row: a line "at y" covers the
// pixel row from y to y + 1 (and a vertical one the column from x), so a
// 1-wide staff line is one crisp row on screen.
void hline(YUpPainter& p, double y, double x0, double x1, const QColor& color, double width) {
    p.drawLine(QPointF(x0, y + 0.5), QPointF(x1, y + 0.5), color, width);
}

void vline(YUpPainter& p, double x, double y0, double y1, const QColor& color, double width) {
    p.drawLine(QPointF(x + 0.5, y0), QPointF(x + 0.5, y1), color, width);
}

QRectF toQt(const vd::Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// Null both without a geometry and without a selected sentence, so callers need a single test.
KxSentenceProtocol* sentenceOf(const Row& row) { return row.geometry ? row.geometry->selectedSentence() : nullptr; }

KxTrack* trackOf(const Row& row) { return row.geometry ? row.geometry->instrument() : nullptr; }

// Beats are counted on from bar 1 rather than within their own bar, so one number is enough to
// place a beat anywhere in the row. The geometry is used unchecked here; drawBeatShading tests it
// first.
void shadeBeats(YUpPainter& p, const Row& row, const std::set<int>* beats, int ticks, const QRectF& dirty) {
    if (!beats) return;
    for (int n : *beats) {
        const QRectF r = toQt(row.geometry->convertFrombar(1, n, 0, ticks));
        const QRectF clipped = r.intersected(dirty);
        if (!clipped.isEmpty()) p.fillRect(clipped, beatShadingColor());
    }
}

// The name is trimmed so that the octave number follows it without a gap.
QString noteText(const KxNote& note) {
    return QString::fromStdString(note.noteName()).trimmed() + QString::number(note.oct());
}

}  // namespace

int beatTicks(const Row& row) {
    KxSentenceProtocol* s = sentenceOf(row);
    return s ? s->beatDuration() : 960;
}

void drawBeatShading(YUpPainter& painter, const Row& row, const QRectF& dirty) {
    if (!row.geometry) return;
    const int ticks = beatTicks(row);
    // The shading colour is opaque, so a beat found in both sets looks no darker than one found in
    // a single set.
    shadeBeats(painter, row, row.selectedBeats, ticks, dirty);
    shadeBeats(painter, row, row.rubberbandBeats, ticks, dirty);
}

void drawRedBelts(YUpPainter& painter, const Row& row) {
    KxTrack* track = trackOf(row);
    KxSentenceProtocol* s = sentenceOf(row);
    if (!track || !s || track->createKind() >= 6 || track->staffType() != KxTrackGeometry::kGrandStaff) return;
    // A numerator of 0 still gives a belt one beat long. With 4 beats of 960 ticks the bar is 3840
    // ticks.
    const int barTicks = std::max(1, s->numeratorOfTimeSig()) * s->beatDuration();
    auto beltOf = [&](int bar) {
        const vd::Rect b = row.geometry->convertFrombar(bar, 0, 0, barTicks);
        const int split = track->clefDivergingAtBar(bar);
        // The belt hangs below the split: its upper edge is the split height of that bar, which
        // may differ from bar to bar.
        return QRectF(b.x, split - KxTrackGeometry::redBeltHeight, b.width, KxTrackGeometry::redBeltHeight);
    };
    for (int bar = 1; bar <= s->noOfBars(); ++bar) painter.fillRect(beltOf(bar), redBeltColor());
    if (!row.clickPoint) return;

    int bar = 0, beat = 0, position = 0;
    row.geometry->convertPoint(*row.clickPoint, bar, beat, position);
    // A click outside the sentence's bars belongs to no belt, so the frame and the note name are
    // left out.
    if (bar < 1 || bar > s->noOfBars()) return;
    const QRectF belt = beltOf(bar);
    // The frame lies inside the belt's edges, as wide as asked.
    painter.strokeRect(belt.adjusted(1, 1, -1, -1), Qt::black, 2);
    const int split = track->clefDivergingAtBar(bar);
    QString name;
    // The name comes from the note that the height conversion returns, and from the note found at
    // the split only when that one is null. If no note is found at all, the label is still drawn
    // with an empty name.
    if (auto sounding = row.geometry->convertNoteFromPoint({belt.x(), double(split)})) {
        const KxNoteInfo info = row.geometry->convertHeightFromNote(sounding, bar);
        name = noteText(info.note ? *info.note : *sounding);
    }
    const KxTextAttribute& title = KxStaffImages::titleAttribute();
    painter.drawText(QPointF(belt.x(), split - 12), QStringLiteral(" ClefDivergNote=%1").arg(name), title.font,
                     title.color);
}

void drawCurves(YUpPainter& painter, const Row& row, const QRectF& dirty) {
    // The curves go to the QPainter directly, so their points must pass through painter.map first.
    // Save and restore keep the pen, brush and antialiasing from leaking into later drawing.
    QPainter& p = painter.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(curveColor(), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    auto at = [&](vd::Point pt) { return painter.map(QPointF(pt.x, pt.y)); };
    for (const auto* list : {row.slurs, row.ties}) {
        if (!list) continue;
        for (const KxTrackCurve& c : *list) {
            // A curve lies inside the hull of its points; its pen reaches a
            // pixel beyond. One that cannot meet the dirty rectangle is left.
            double left = c.slurStart.x, right = left, bottom = c.slurStart.y, top = bottom;
            for (const vd::Point& pt : {c.slurStartControl, c.slurMidControl1, c.slurMid, c.slurMidControl2,
                                        c.slurEndControl, c.slurEnd}) {
                left = std::min(left, pt.x);
                right = std::max(right, pt.x);
                bottom = std::min(bottom, pt.y);
                top = std::max(top, pt.y);
            }
            // QRectF's top() is the smaller y, which is the lower edge in y-up coordinates, hence
            // the crossed comparison. With a dirty rectangle from y 40 to 100, a curve whose
            // highest point is 37 is skipped, while one reaching 38 is drawn.
            if (right + 2 < dirty.left() || left - 2 > dirty.right() || top + 2 < dirty.top() ||
                bottom - 2 > dirty.bottom())
                continue;
            // Two cubic pieces meet at slurMid, each with two control points of its own.
            QPainterPath path(at(c.slurStart));
            path.cubicTo(at(c.slurStartControl), at(c.slurMidControl1), at(c.slurMid));
            path.cubicTo(at(c.slurMidControl2), at(c.slurEndControl), at(c.slurEnd));
            p.drawPath(path);
        }
    }
    p.restore();
}

// The beat lines' spacing and how many beats make a bar: the print grid's
// even spacing, the editor's even beat width, or a quarter at the zoom.
static std::pair<int, int> beatGrid(const Row& row, KxSentenceProtocol* s) {
    // The print spacing is rounded down to an even number and never falls below 2: 25 becomes 24,
    // and 1 becomes 2.
    if (row.printBeatSpacing > 0)
        return {std::max(2, row.printBeatSpacing - row.printBeatSpacing % 2),
                s ? std::max(1, s->numeratorOfTimeSig()) : 4};
    if (s && row.geometry) return {row.geometry->evenBeatWidth(), std::max(1, s->numeratorOfTimeSig())};
    // Truncation can give 0 at a very small zoom; both staff functions test for that before they
    // loop.
    return {int(std::trunc((row.geometry ? row.geometry->magnification() : 1.0) * KxTrackGeometry::quarterNoteWidth)),
            4};
}

void drawStaff(YUpPainter& painter, const Row& row, const QRectF& dirty) {
    KxTrack* track = trackOf(row);
    KxSentenceProtocol* s = sentenceOf(row);
    const bool print = row.printBeatSpacing > 0;
    // Printing draws the staff whatever the track's kind, and a row without a track gets one too.
    // On screen, kinds from 6 up have no staff lines or bar lines, but may still get beat lines.
    const bool staffKind = print || !track || track->createKind() < 6;
    const bool grand = track && track->staffType() == KxTrackGeometry::kGrandStaff;
    const bool pianoRoll = track && !track->isNoteDisp();
    const auto [beat, numerator] = beatGrid(row, s);
    if (staffKind) {
        // On screen only the stretch that meets the dirty rectangle: a row
        // is many windows wide. The stretch reaches past it by a pixel on
        // either side, so that what is painted inside it is what the whole
        // line paints there. A printed row's lines reach the bar line
        // closing it at its width.
        double from = 0, to = print ? row.width : row.width - 1;
        if (!print) {
            from = std::max(from, std::floor(dirty.left()) - 1);
            to = std::min(to, std::ceil(dirty.right()) + 1);
        }
        if (from < to) {
            for (int y : KxTrackGeometry::lowerStaffLines) hline(painter, y, from, to, Qt::black, 1);
            if (grand)
                for (int y : KxTrackGeometry::upperStaffLines) hline(painter, y, from, to, Qt::black, 1);
        }
    }
    // The loop below advances by beat, so a spacing of 0 would never end.
    if (beat <= 0) return;
    // A horizontal line at y fills y to y + 1, so the bar line has to end at barTop + 1 to cover
    // the top staff line as well.
    const double barTop = grand ? KxTrackGeometry::upperStaffLines.back() : KxTrackGeometry::lowerStaffLines.back();
    int k = 1;
    // The loop starts at the row's left edge even for a small dirty rectangle, because k has to
    // count the beats that are not drawn. With 3 beats of 20 the bar lines fall at x 0, 60 and
    // 120.
    for (int x = 0; x <= row.width; x += beat) {
        const bool inDirty = x + 1 > dirty.left() && x - 1 < dirty.right();
        // The grey beat line goes under the bar line, which stays black.
        if (inDirty && pianoRoll) vline(painter, x, 0, row.height, Qt::gray, 0.5);
        // A printed row that is not a piano roll has no bar line at x = 0. In other rows that
        // first line is 3 wide and the later ones 1.
        if (inDirty && k == 1 && staffKind && !(print && x == 0 && !pianoRoll))
            vline(painter, x, KxTrackGeometry::lowerStaffLines.front(), barTop + 1, Qt::black, x == 0 ? 3 : 1);
        k = k == numerator ? 1 : k + 1;
    }
}

QColor drumLaneColor() { return QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1); }

void drawDrumStaff(YUpPainter& painter, const Row& row, const QRectF& dirty) {
    KxTrack* track = trackOf(row);
    KxSentenceProtocol* s = sentenceOf(row);
    const bool print = row.printBeatSpacing > 0;
    const bool laneKind = print || !track || track->createKind() < 6;
    const bool pianoRoll = track && !track->isNoteDisp();
    const auto [beat, numerator] = beatGrid(row, s);
    const int bottom = KxTrackGeometry::drumLaneBottom, step = KxTrackGeometry::drumLaneSpacing;
    const int top = bottom + step * KxTrackGeometry::drumLaneCount;
    if (laneKind)
        for (int i = 0; i < KxTrackGeometry::drumLaneCount; i += 2)
            painter.fillRect(QRectF(0, bottom + step * i, row.width, step), drumLaneColor());
    if (beat <= 0) return;
    int k = 1;
    for (int x = 0; x <= row.width; x += beat) {
        const bool inDirty = x + 1 > dirty.left() && x - 1 < dirty.right();
        // The grey beat line goes under the bar line, which stays black.
        if (inDirty && pianoRoll) vline(painter, x, 0, row.height, Qt::gray, 0.5);
        if (inDirty && k == 1 && laneKind && !(print && x == 0 && !pianoRoll))
            vline(painter, x, bottom, top, Qt::black, x == 0 ? 3 : 1);
        // k wraps after the last beat of a bar, and must advance for lines outside the dirty
        // rectangle too, or the bar lines would move with each partial repaint.
        k = k == numerator ? 1 : k + 1;
    }
}

void drawRubberband(YUpPainter& painter, const Row& row) {
    if (row.rubberbandRect.isEmpty()) return;
    painter.strokeRect(toQt(row.rubberbandRect), knobColor(), 1);
}

void drawMessageLaneBackground(YUpPainter& painter, const Row& row) {
    const QColor shade = messageLaneShadingColor();
    painter.fillRect(QRectF(0, 0, row.width, 6), shade);
    // A row lower than messageLaneTop would give a negative height, so it is held at 0.
    painter.fillRect(QRectF(0, KxTrackGeometry::messageLaneTop, row.width,
                            std::max(0.0, row.height - KxTrackGeometry::messageLaneTop)),
                     shade);
    // The edge lines come after the half-transparent shading, so that they stay fully black.
    hline(painter, 6, 0, row.width - 1, Qt::black, 1);
    hline(painter, KxTrackGeometry::messageLaneTop, 0, row.width - 1, Qt::black, 1);
}

void drawMessageLane(YUpPainter& painter, const Row& row, const QRectF& dirty) {
    KxTrack* track = trackOf(row);
    if (!track) return;
    const int kind = track->createKind();
    // Integer division groups the kinds by hundreds: 100 to 199 give 1, 300 to 399 give 3. Those
    // two groups get the centre line.
    const int group = kind / 100;
    constexpr double centre = 74;
    if (group == 1 || group == 3) {
        QPainter& p = painter.painter();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        painter.drawLine(QPointF(0, centre), QPointF(row.width - 1, centre), Qt::magenta, 0.2);
        p.restore();
    }
    std::vector<const KxNoteContainer*> messages;
    // Chords are left out before the cast to KxNoteContainer. The pointers are borrowed from the
    // track's contents, so they must not outlive this call.
    for (const auto& c : track->contents())
        if (c->containerClass() != KxContainerClass::Chord && c->kind() == kind)
            messages.push_back(static_cast<const KxNoteContainer*>(c.get()));
    // Each bar runs to the start of the next message, so the list must be in time order. The
    // stable sort keeps messages on one tick in the track's order.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const KxNoteContainer* a, const KxNoteContainer* b) { return a->startTick() < b->startTick(); });
    const bool pitchBend = KxTrackGeometry::isPitchBendKind(kind);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const vd::Rect r = messages[i]->bounds();
        // A value holds until the next message, the last one to the row's end: messages at x 40
        // and 100 in a row 300 wide give bars from 40 to 100 and from 100 to 300.
        const double endX = i + 1 < messages.size() ? messages[i + 1]->bounds().x : row.width;
        // The marker may be wider than the gap to the next message, so the test takes whichever
        // end lies further right.
        if (std::max(endX, r.maxX()) < dirty.left() || r.x > dirty.right()) continue;
        const double top = r.maxY();
        QRectF bar;
        // Pitch bend is measured from the centre line. A marker from y 80 to 84 gives a bar from
        // 74 to 84, and one from 60 to 64 a bar from 60 to 74. Other kinds rise from the lane's
        // bottom to the marker's top.
        if (pitchBend)
            bar = top > centre ? QRectF(r.x, centre, endX - r.x, top - centre)
                               : QRectF(r.x, r.y, endX - r.x, std::max(0.0, centre - r.y));
        else
            bar = QRectF(r.x, KxTrackGeometry::messageLaneBottom, endX - r.x,
                         std::max(0.0, top - KxTrackGeometry::messageLaneBottom));
        if (!bar.isEmpty()) painter.fillRect(bar, messageValueBarColor());
        // isMarked may be unset; every message then counts as unmarked.
        const bool marked = row.isMarked && row.isMarked(messages[i]);
        painter.fillRect(toQt(r), messageMarkerColor(marked));
    }
}

// The field is padded to three places but not cut: 90 gives two spaces before the number, and 1200
// is written in full.
QString tempoText(int bpm) { return QString::asprintf("BPM %3d", bpm); }

QString pchgText(int program, int bank00, int bank32) {
    // The banks are printed before the program although the program is the first argument: 5, 0, 1
    // gives "P-chg  0-  1-  5".
    return QString::asprintf("P-chg%3d-%3d-%3d", bank00, bank32, program);
}

QString dynamicText(int dynamic) {
    static const char* const texts[] = {" ppp ", " pp ", " p ", " mp ", " mf ", " f ", " ff ", " fff ", " Cresc. ",
                                        " Decresc. "};
    // Values outside 0 to 9 give an empty string instead of reading past the table.
    return dynamic >= 0 && dynamic < 10 ? QString::fromLatin1(texts[dynamic]) : QString();
}

void drawTempo(YUpPainter& painter, vd::Rect rect, int bpm) {
    const KxTextAttribute& a = KxStaffImages::infoAttribute();
    // Only the rectangle's x and y place the text, so its size does not limit or clip it; the
    // other two text functions work alike.
    painter.drawText(QPointF(rect.x, rect.y - 2), tempoText(bpm), a.font, a.color);
}

void drawPchg(YUpPainter& painter, vd::Rect rect, int program, int bank00, int bank32) {
    const KxTextAttribute& a = KxStaffImages::infoAttribute();
    painter.drawText(QPointF(rect.x, rect.y - 2), pchgText(program, bank00, bank32), a.font, a.color);
}

void drawDynamic(YUpPainter& painter, vd::Rect rect, int dynamic) {
    const KxTextAttribute& a = KxStaffImages::dynamicsAttribute();
    painter.drawText(QPointF(rect.x, rect.y - 2), dynamicText(dynamic), a.font, a.color);
}

void drawCollapsedLine(YUpPainter& painter, const Row& row) {
    QPainter& p = painter.painter();
    p.save();
    // Antialiasing is on because the line is only half a unit wide; a row 18 high has it at 9.
    p.setRenderHint(QPainter::Antialiasing);
    painter.drawLine(QPointF(0, row.height / 2), QPointF(row.width, row.height / 2), Qt::black, 0.5);
    p.restore();
}

void drawBottomLine(YUpPainter& painter, double width) { hline(painter, 0, 0, width, brownColor(), 1); }

void drawFocusFrame(YUpPainter& painter, double width, double height) {
    // The stroke is centred on the rectangle, so an inset of half its width keeps it inside the
    // view: in a view 200 wide the centre runs from 1.5 to 198.5 and the paint from 0 to 200.
    painter.strokeRect(QRectF(1.5, 1.5, width - 3, height - 3), focusColor(), 3);
}

}  // namespace KxTrackDrawing
