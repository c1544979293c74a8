#include "engraving/ui/KxScoreDrawing.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "drawing/YUpPainter.h"
#include "engraving/KxEngraver.h"
#include "engraving/KxRowEngraving.h"
#include "engraving/KxSlurInfo.h"
#include "views/KxTrackDrawing.h"
#include "views/KxTrackView.h"
#include "engraving/KxNotationGlyph.h"
#include "engraving/KxRowEngraving.h"
#include "model/KxChordContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "platform/UserDefaults.h"
#include "platform/qt/SideBySide.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxTrackDrawing.h"
#include "views/KxTrackGeometry.h"
#include "views/KxChordNoteView.h"
#include "views/KxTrackView.h"

namespace {

constexpr int kWholeTicks = 3840;
constexpr int kSixteenth = 240;
// A broken beam is about a head wide, shorter where the chords stand close.
constexpr double kBrokenBeam = 8.0;

const QColor kInk = Qt::black;

int truncInt(double v) { return int(std::trunc(v)); }

// The shared image of each glyph, looked up by name once.
const KxNotationImage& imageOf(KxNotationGlyph glyph) {
    static const auto images = [] {
        std::array<const KxNotationImage*, std::size_t(KxNotationGlyph::Natural) + 1> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = &KxStaffImages::imageNamed(QString::fromLatin1(KxNotationGlyphName(KxNotationGlyph(i))));
        return all;
    }();
    return *images[std::size_t(glyph)];
}

void drawGlyph(YUpPainter& painter, KxNotationGlyph glyph, double x, double y) {
    if (glyph == KxNotationGlyph::None || std::size_t(glyph) > std::size_t(KxNotationGlyph::Natural)) return;
    const KxNotationImage& image = imageOf(glyph);
    if (!image.isNull()) painter.drawNotation(image, QPointF(x, y));
}

void drawMark(YUpPainter& painter, const QString& text, double x, double y, const KxTextAttribute& attribute) {
    painter.drawText(QPointF(x, y), text, attribute.font, attribute.color);
}

// A line of an odd width is moved half a pixel across itself so that it
// fills whole pixel rows (or columns) from its y (or x), as the staff lines
// do; even widths are centred on the pixel edge already.
void line(YUpPainter& painter, double x0, double y0, double x1, double y1, double width) {
    const double half = int(width) % 2 ? 0.5 : 0.0;
    const bool horizontal = y0 == y1;
    const QPointF shift(horizontal ? 0 : half, horizontal ? half : 0);
    painter.drawLine(QPointF(x0, y0) + shift, QPointF(x1, y1) + shift, kInk, width);
}

// Where the music of voice 0 has reached on one staff half, as an absolute
// tick: the latest end of a note or rest met in the bar, or the bar's start.
struct HalfEnd {
    int tick = 0;
};

// The ink of a glyph, measured from its lower-left corner, y up.
struct Ink {
    double left = 0, right = 0, bottom = 0, top = 0;
    bool empty = true;
};

Ink inkOf(KxNotationGlyph glyph) {
    if (glyph == KxNotationGlyph::None) return {};
    const KxNotationImage& image = KxStaffImages::imageNamed(QString::fromLatin1(KxNotationGlyphName(glyph)));
    QRectF box;
    for (const auto& layer : image.layers()) box |= layer.path.boundingRect();
    if (box.isEmpty()) return {};
    const double h = image.size().height();
    return {box.left(), box.right(), h - box.bottom(), h - box.top(), false};
}

// The ink of one beam line of a group, or of a flag.
struct BeamLine {
    double x0 = 0, x1 = 0, low = 0, high = 0;
};

// A rest glyph to draw: its image and lower-left corner, and the x span of
// its time on the row, from where it starts to where the music goes on.
struct RestMark {
    KxNotationGlyph glyph = KxNotationGlyph::None;
    double x = 0, y = 0;
    double spanStart = 0, spanEnd = 0;
    bool barLineAfter = false;  // its time ends at a bar line
};

// The room a rest keeps after the head or stem before it (a sixteenth's
// head reaches 1 past the start of the next sixteenth's time) and after a
// flag, before a bar line, and before the next chord, whose head and down
// stem start 5 past the end of the rest's time.
constexpr double kRestLeftClear = 2.0;
constexpr double kRestFlagClear = 1.5;
constexpr double kRestBarLineClear = 1.5;
constexpr double kRestNextChordRoom = 4.0;

// A rest keeps its place unless it would touch what follows it (the bar
// line that ends its time, or the next chord's head or stem) or the flag
// before it; then it moves sideways just enough. Where there is no room for
// both, what follows wins: the flag's tip may be met, a bar line, head or
// stem never. A time too short for the rest (a small zoom) gets it centred.
void fitRestInSpan(RestMark& rest, const std::optional<BeamLine>& flagBefore) {
    const Ink ink = inkOf(rest.glyph);
    if (ink.empty) return;
    const double start = rest.spanStart + kRestLeftClear;
    double lo = start;
    // A flag of a chord before the rest, at the rest's height (the flag of a
    // group's lone note may stand after its rests).
    if (flagBefore && flagBefore->x0 < rest.x + ink.left && flagBefore->low < rest.y + ink.top &&
        flagBefore->high > rest.y + ink.bottom)
        lo = std::max(lo, flagBefore->x1 + kRestFlagClear);
    const double hi = rest.barLineAfter ? rest.spanEnd - kRestBarLineClear : rest.spanEnd + kRestNextChordRoom;
    rest.x = std::min(std::max(rest.x, lo - ink.left), hi - ink.right);
    if (rest.x + ink.left < start) rest.x = (start + hi) / 2 - (ink.left + ink.right) / 2;
}

// White kept between a rest and a beam above or below it.
constexpr double kRestBeamClear = 2.0;
constexpr double kStaffSpace = 8.0;

// Moves a rest under (or over) a group's beams away from them, by whole staff
// spaces, until its ink keeps clear of every beam line over it.
void clearOfBeams(RestMark& rest, const std::vector<BeamLine>& beams, bool beamsAbove) {
    const Ink ink = inkOf(rest.glyph);
    if (ink.empty) return;
    for (int spaces = 0; spaces < 32; ++spaces) {
        const double left = rest.x + ink.left, right = rest.x + ink.right;
        bool clear = true;
        for (const BeamLine& b : beams) {
            if (b.x1 < left - 1 || b.x0 > right + 1) continue;
            clear = clear && (beamsAbove ? rest.y + ink.top <= b.low - kRestBeamClear
                                         : rest.y + ink.bottom >= b.high + kRestBeamClear);
        }
        if (clear) return;
        rest.y += beamsAbove ? -kStaffSpace : kStaffSpace;
    }
}

void drawRestMark(YUpPainter& painter, const RestMark& rest) { drawGlyph(painter, rest.glyph, rest.x, rest.y); }

// One chord of a beamed group, as its stem stands.
struct BeamMember {
    int bar = 0, beat = 0, position = 0;
    int tick = 0;       // its absolute start
    double sx = 0;      // the stem's x
    double stroke = 0;  // where the stem ends
    int duration = 0;
    bool note = false;  // a rest has no stem
};

// The beam and bracket of one voice and staff half, kept across bars: a
// group may start in one bar and end in the next. The group's chords and the
// rests under it are kept until its end, where its beams are drawn.
struct BeamState {
    std::optional<double> bx, tx;
    double beamY = 0, bracketY = 0, threeY = 0;
    bool open = false;
    std::vector<BeamMember> group;
    std::vector<RestMark> rests;
    // The ink of the last flag drawn.
    std::optional<BeamLine> flag;
};

// The rests that fill a gap of `length` ticks from the absolute tick `start`
// on one staff half: whole and half rests are drawn at once, the glyph rests
// handed to `glyph` to be fitted into their time and drawn.
template <class GlyphSink>
void fillRests(YUpPainter& painter, const KxTrackGeometry& row, int length, int start, bool inGclef,
               GlyphSink glyph);

class NoteRowDrawing {
public:
    // patterns: the chord-note row's pattern display, whose containers show
    // the heads the engraving chose for them.
    // print: a printed row, whose marks are placed on its own grid.
    NoteRowDrawing(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                   int marcatoVelocity, bool patterns, bool print = false)
        : _p(painter), _row(row), _e(engraving), _marcato(marcatoVelocity), _patterns(patterns), _print(print) {}

    void draw(const QRectF& dirty) {
        const KxTrackGeometry::SteadyScope steady(_row);
        const KxTrack* track = _row.instrument();
        KxSentenceProtocol* sentence = _row.selectedSentence();
        if (!track || !sentence) return;
        int firstBar = 0, lastBar = 0, beat = 0, position = 0;
        const double y = dirty.y();
        _row.convertPoint({dirty.x(), y}, firstBar, beat, position);
        if (_print) {
            // A printed row is a system of its own: the bars beside it stand
            // on other systems, and their flags and signs reaching in would
            // read as this system's. Its bars are those the rectangle covers.
            _row.convertPoint({std::max(dirty.x(), dirty.right() - 1), y}, lastBar, beat, position);
            firstBar = std::max(firstBar, 1);
        } else {
            // The points snap to the grid, and a bar's ink reaches a little
            // past its lines (heads after a late note, signs before an early
            // one): a bar on either side is drawn too, the clip keeps it in.
            _row.convertPoint({dirty.x() + dirty.width(), y}, lastBar, beat, position);
            firstBar = std::max(firstBar - 1, 1);
            lastBar = lastBar + 1;
        }
        lastBar = std::min(lastBar, sentence->noOfBars());
        const int staffType = track->staffType();
        for (int bar = firstBar; bar <= lastBar; ++bar) {
            const int barStart = _row.convertFrombar(bar, 0, 0);
            _ends = {HalfEnd{barStart}, HalfEnd{barStart}};
            for (const auto& c : track->contentsInBar(bar, -1, -1, -1, -1)) {
                if (!c || (c->containerClass() != KxContainerClass::Note &&
                           c->containerClass() != KxContainerClass::Pattern))
                    continue;
                const auto& nc = static_cast<const KxNoteContainer&>(*c);
                // The gap first: when the container ends a beamed group, the
                // rests before it wait under the group's beams.
                if (nc.part() == 0 && (nc.kind() == KxContainer::kNote || nc.kind() == KxContainer::kRest))
                    fillGapBefore(nc, barStart);
                drawContainer(nc);
            }
            const int next = _row.convertFrombar(bar + 1, 0, 0);
            if (staffType == KxTrackGeometry::kGrandStaff || staffType == KxTrackGeometry::kBassStaff)
                fillToBarEnd(next, false);
            if (staffType == KxTrackGeometry::kGrandStaff || staffType == KxTrackGeometry::kTrebleStaff)
                fillToBarEnd(next, true);
        }
        // Rests of a group whose end lies beyond the bars drawn.
        for (auto& voice : _beams)
            for (BeamState& b : voice) flushRests(b);
    }

private:
    // The rests between the music drawn so far on the container's half and
    // the container. A note reaching in from an earlier bar counts from the
    // bar's start; a note of a chord after its first head finds no gap.
    void fillGapBefore(const KxNoteContainer& c, int barStart) {
        HalfEnd& end = _ends[c.inGclef() ? 1 : 0];
        const int start = std::max(_row.convertFrombar(c.bar(), c.beat(), c.position()), barStart);
        // A gap before a chord inside a beamed group lies under its beams.
        BeamState& group = _beams[0][c.inGclef() ? 1 : 0];
        const KxContainerEngraving& e = _e.of(&c);
        const bool underBeam = group.open && e.direction > 0 &&
                               (e.balken == KxContainerEngraving::kBeamMiddle ||
                                e.balken == KxContainerEngraving::kBeamEnd);
        fillRests(_p, _row, start - end.tick, end.tick, c.inGclef(), [&](const RestMark& rest) {
            if (underBeam)
                group.rests.push_back(rest);
            else
                drawRest(rest, group);
        });
        end.tick = std::max(end.tick, _row.convertFrombar(c.bar(), c.beat(), c.position()) + c.noteDuration());
    }

    void fillToBarEnd(int next, bool upper) {
        const HalfEnd& end = _ends[upper ? 1 : 0];
        fillRests(_p, _row, next - end.tick, end.tick, upper,
                  [&](const RestMark& rest) { drawRest(rest, _beams[0][upper ? 1 : 0]); });
    }

    void drawContainer(const KxNoteContainer& c) {
        const double x = _row.convertXposFrombar(c.bar(), c.beat(), c.position());
        const KxContainerEngraving& e = _e.of(&c);
        switch (c.kind()) {
            case KxContainer::kNote: drawNoteContainer(c, e, x); break;
            case KxContainer::kRest: drawRestContainer(c, e, x); break;
            case KxContainer::kDynamics: KxTrackDrawing::drawDynamic(_p, markRect(c), c.dynamic()); break;
            case KxContainer::kProgramChange:
                // A printed note row leaves the sound settings out.
                if (_print && !_patterns) break;
                KxTrackDrawing::drawPchg(_p, markRect(c), c.prgChange(), c.bank00(), c.bank32());
                break;
            case KxContainer::kTempo:
                if (_print && !_patterns) break;
                KxTrackDrawing::drawTempo(_p, markRect(c), c.dynamic());
                break;
            default: break;
        }
    }

    // Where a mark stands: the editor's stored rectangle on screen; the
    // row's own grid in print, which never uses the screen's geometry.
    vd::Rect markRect(const KxNoteContainer& c) const { return _print ? _row.convertRect(&c) : c.bounds(); }

    // One head of a container: its note, image, sign and shift.
    struct Head {
        std::shared_ptr<KxNote> note;
        KxNotationGlyph image = KxNotationGlyph::None;
        KxNotationGlyph accidental = KxNotationGlyph::None;
        bool aside = false;
    };

    std::vector<Head> headsOf(const KxNoteContainer& c, const KxContainerEngraving& e) const {
        if (!_patterns) return {Head{c.note(), e.headImage, e.accidentalImage, e.shift == 1}};
        std::vector<Head> heads;
        for (std::size_t i = 0; i < e.notes.size(); ++i) {
            if (i >= e.headImages.size()) break;  // a head without an image draws nothing
            heads.push_back({e.notes[i], e.headImages[i],
                             i < e.accidentalImages.size() ? e.accidentalImages[i] : KxNotationGlyph::None,
                             i < e.shifts.size() && e.shifts[i] == 1});
        }
        return heads;
    }

    void drawNoteContainer(const KxNoteContainer& c, const KxContainerEngraving& e, double x) {
        for (const Head& head : headsOf(c, e)) {
            if (!head.note) continue;
            const KxNoteInfo info = _row.convertHeightFromNote(head.note, c.bar());
            const double y = info.height;
            drawGlyph(_p, head.image, head.aside ? x + 14 : x + 6, y - 4);
            const double aY = e.accentY;
            if (c.accent() == 1) drawMark(_p, QStringLiteral("."), x + 8, aY, KxStaffImages::timeSigAttribute());
            if (c.accent() == 2) drawMark(_p, QStringLiteral("-"), x + 8, aY, KxStaffImages::timeSigAttribute());
            if (_patterns ? c.vcoeff() > 69 : c.vcoeff() >= _marcato)
                drawMark(_p, QStringLiteral(">"), x + 8,
                         e.direction == KxContainerEngraving::kStemUp ? aY - 8 : aY + 8,
                         KxStaffImages::titleAttribute());
            if (!_patterns && !_print && c.pitchBendType() != 0)
                drawMark(_p, QStringLiteral("~"), x + 8, aY - 6, KxStaffImages::timeSigAttribute());
            if (c.noteDuration() < kWholeTicks) drawStemAndBeams(c, e, x, y);
            for (int ly : info.ledgerLines) line(_p, x + 3, ly, head.aside ? x + 24 : x + 16, ly, 1);
            drawGlyph(_p, head.accidental, x - 2, y - 6);
        }
    }

    void drawRestContainer(const KxNoteContainer& c, const KxContainerEngraving& e, double x) {
        const double ml = _row.convertHeightFromNote(c.note(), c.bar()).middleLine;
        std::optional<RestMark> rest;
        if (c.noteDuration() < 1280) {
            const KxNotationGlyph image =
                _patterns ? (e.headImages.empty() ? KxNotationGlyph::None : e.headImages.front()) : e.headImage;
            int endBar = 0, endBeat = 0, endPos = 0;
            _row.convertDuration(_row.convertFrombar(c.bar(), c.beat(), c.position()) + c.noteDuration(), endBar,
                                 endBeat, endPos);
            rest = RestMark{image, x + 6, double(truncInt(c.noteDuration() == 640 ? ml - 16 : ml - 12)), x,
                            double(_row.convertXposFrombar(endBar, endBeat, endPos)), endBeat == 0 && endPos == 0};
            // A rest of a beamed group is drawn with the group's beams.
            if (e.direction <= 0 || e.balken == KxContainerEngraving::kNoBeam || c.noteDuration() >= kWholeTicks) {
                drawRest(*rest, _beams[c.part() == 1 ? 1 : 0][c.inGclef() ? 1 : 0]);
                rest.reset();
            }
        } else {
            line(_p, x + 6, truncInt(ml + 2), x + 16, truncInt(ml + 2), 4);
        }
        if (c.noteDuration() < kWholeTicks) drawStemAndBeams(c, e, x, 0, rest ? &*rest : nullptr);
    }

    double xOfTick(int tick) const {
        int bar = 0, beat = 0, position = 0;
        _row.convertDuration(tick, bar, beat, position);
        return _row.convertXposFrombar(bar, beat, position);
    }

    // Stem, flag, beams and triplet bracket of a container with a stem
    // direction. A beamed group's beams are drawn at its end, once its chords
    // are known (the group's stems share one end, so the beams are level);
    // a rest of the group (given here) is drawn then too, clear of them.
    void drawStemAndBeams(const KxNoteContainer& c, const KxContainerEngraving& e, double x, double y,
                          const RestMark* rest = nullptr) {
        const int d = e.direction;
        if (d <= 0) return;
        const double sx = d == KxContainerEngraving::kStemDown ? x + 6 : x + 14;
        const double s = e.stroke;
        const bool up = d == KxContainerEngraving::kStemUp;
        const bool isNote = c.kind() == KxContainer::kNote;
        if (isNote) line(_p, sx, y, sx, s, 2);
        const int mark = e.balken;
        const int triplet = c.triplet();
        if (mark == 0 && triplet == 0) {
            drawFlag(KxEngraver::noteflagImage(c.noteDuration(), d, !isNote), c, sx, s, up);
            return;
        }
        BeamState& b = _beams[c.part() == 1 ? 1 : 0][c.inGclef() ? 1 : 0];
        b.beamY = up ? s - 2 : s + 2;
        b.bracketY = up ? s + 4 : s - 4;
        b.threeY = up ? s - 2 : s - 12;
        if (mark == KxContainerEngraving::kBeamStart || triplet == 1) {
            b.bx = sx;
            b.tx = sx + 2;
        } else if (triplet == 3 && b.bx && b.tx) {
            const double mid = *b.bx + (sx - *b.bx) / 2 - 4;
            line(_p, *b.tx, b.bracketY, mid - 2, b.bracketY, 1);
            line(_p, mid + 6, b.bracketY, sx - 2, b.bracketY, 1);
            drawMark(_p, QStringLiteral("3"), mid, b.threeY, KxStaffImages::titleAttribute());
        }
        if (mark == KxContainerEngraving::kNoBeam) {
            if (rest) drawRest(*rest, b);
            return;
        }
        const BeamMember member{c.bar(),       c.beat(), c.position(), _row.convertFrombar(c.bar(), c.beat(), c.position()),
                                sx,            s,        c.noteDuration(), isNote};
        auto samePlace = [&](const BeamMember& m) {
            return m.bar == member.bar && m.beat == member.beat && m.position == member.position;
        };
        if (mark == KxContainerEngraving::kBeamStart && !(b.open && b.group.size() == 1 && samePlace(b.group[0]))) {
            flushRests(b);
            b.group.clear();
            b.open = true;
        }
        // A group whose start was not met in this drawing draws no beam.
        if (!b.open) {
            if (rest) drawRest(*rest, b);
            return;
        }
        // A chord of several containers is one chord of the group.
        if (!b.group.empty() && samePlace(b.group.back()))
            b.group.back().note = b.group.back().note || isNote;
        else
            b.group.push_back(member);
        if (rest) b.rests.push_back(*rest);
        if (mark == KxContainerEngraving::kBeamEnd) closeGroup(b, up);
    }

    // The beams of a group: the main beam joins the stems of its first and
    // last notes (rests before or after them stay out from under it; a lone
    // note shows its flag instead). A second beam joins neighbouring
    // sixteenth notes stem to stem; a sixteenth with no sixteenth beside it
    // gets a broken beam pointing into the group, from its first note to the
    // right, from its last to the left, and from any other towards the chord
    // that shares its eighth. Then the group's rests, clear of the beams.
    void closeGroup(BeamState& b, bool up) {
        b.open = false;
        std::vector<std::size_t> notes;
        for (std::size_t i = 0; i < b.group.size(); ++i)
            if (b.group[i].note) notes.push_back(i);
        std::vector<BeamLine> beams;
        auto beam = [&](double x0, double x1, double yc) {
            line(_p, x0, yc, x1, yc, 4);
            beams.push_back({std::min(x0, x1), std::max(x0, x1), yc - 2, yc + 2});
        };
        if (notes.size() == 1) {
            const BeamMember& m = b.group[notes.front()];
            const int d = up ? KxContainerEngraving::kStemUp : KxContainerEngraving::kStemDown;
            drawFlag(KxEngraver::noteflagImage(m.duration, d, false), b, m.sx, m.stroke, up);
        } else if (notes.size() >= 2) {
            const std::size_t first = notes.front(), last = notes.back();
            beam(b.group[first].sx, b.group[last].sx, b.beamY);
            auto sixteenth = [&](std::size_t i) { return b.group[i].note && b.group[i].duration == kSixteenth; };
            // A gap between two chords holds a rest, which breaks the beam.
            auto follows = [&](std::size_t i) { return b.group[i].tick == b.group[i - 1].tick + kSixteenth; };
            for (std::size_t i = first; i <= last; ++i) {
                if (!sixteenth(i)) continue;
                std::size_t j = i;
                while (j < last && sixteenth(j + 1) && follows(j + 1)) ++j;
                const BeamMember& m = b.group[i];
                const double y2 = up ? m.stroke - 8 : m.stroke + 8;
                if (j > i) {
                    beam(m.sx, b.group[j].sx, y2);
                } else {
                    const bool left = i == last || (i != first && m.position % 480 >= 240);
                    const double room = std::abs(xOfTick(m.tick + kSixteenth) - xOfTick(m.tick)) / 2;
                    const double length = std::min(kBrokenBeam, room);
                    beam(m.sx, left ? m.sx - length : m.sx + length, y2);
                }
                i = j;
            }
        }
        for (RestMark& rest : b.rests) {
            fitRestInSpan(rest, b.flag);
            clearOfBeams(rest, beams, up);
            drawRestMark(_p, rest);
        }
        b.rests.clear();
    }

    // The rests of a group that did not end in this drawing, where they are.
    void flushRests(BeamState& b) {
        for (const RestMark& rest : b.rests) drawRest(rest, b);
        b.rests.clear();
    }

    // A flag, kept as the last of its voice and half: a rest right after it
    // keeps clear of it where it can.
    void drawFlag(KxNotationGlyph flag, const KxNoteContainer& c, double sx, double s, bool up) {
        drawFlag(flag, _beams[c.part() == 1 ? 1 : 0][c.inGclef() ? 1 : 0], sx, s, up);
    }
    void drawFlag(KxNotationGlyph flag, BeamState& b, double sx, double s, bool up) {
        const double fx = sx + 1, fy = up ? s - 30 : s;
        drawGlyph(_p, flag, fx, fy);
        const Ink ink = inkOf(flag);
        if (ink.empty) return;
        b.flag = BeamLine{fx + ink.left, fx + ink.right, fy + ink.bottom, fy + ink.top};
    }

    // A rest of a voice and half, fitted into its time.
    void drawRest(RestMark rest, const BeamState& b) {
        fitRestInSpan(rest, b.flag);
        drawRestMark(_p, rest);
    }

    YUpPainter& _p;
    const KxTrackGeometry& _row;
    const KxRowEngraving& _e;
    int _marcato;
    bool _patterns;
    bool _print;
    std::array<HalfEnd, 2> _ends;
    std::array<std::array<BeamState, 2>, 2> _beams;  // [voice][half]
};

enum class RestForm { Image, Quarter, Whole, Half, None };

}  // namespace

int KxScoreDrawing::marcatoVelocityFromDefaults() {
    const auto& defaults = vd::UserDefaults::standard();
    return defaults.objectForKey("MarcatoVelocity") ? int(defaults.integerForKey("MarcatoVelocity")) : 90;
}

void KxScoreDrawing::drawNote(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                              const QRectF& dirty, int marcatoVelocity) {
    NoteRowDrawing(painter, row, engraving, marcatoVelocity, false).draw(dirty);
}

void KxScoreDrawing::drawPrintNote(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                                   const QRectF& dirty) {
    NoteRowDrawing(painter, row, engraving, kPrintMarcatoVelocity, false, true).draw(dirty);
}

void KxScoreDrawing::drawPrintPattern(YUpPainter& painter, const KxTrackGeometry& row,
                                      const KxRowEngraving& engraving, const QRectF& dirty) {
    NoteRowDrawing(painter, row, engraving, 0, true, true).draw(dirty);
}

void KxScoreDrawing::drawPattern(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                                 const QRectF& dirty) {
    NoteRowDrawing(painter, row, engraving, 0, true).draw(dirty);
}

void KxScoreDrawing::drawChordNotes(YUpPainter& painter, const KxTrackGeometry& row, const QRectF& dirty) {
    KxSentenceProtocol* sentence = row.selectedSentence();
    const KxTrack* track = row.instrument();
    if (!sentence || !track) return;
    const KxTrack* chords = sentence->chordTrack();
    if (!chords) return;
    const std::vector<std::string>* keyMap =
        KxStaff::keyMap(KxChord::transposeShiftRoot(sentence->rootKey(), track->keyShift()), sentence->keyMode());
    auto inKey = [&](const std::string& name) {
        return keyMap && std::find(keyMap->begin(), keyMap->end(), name) != keyMap->end();
    };
    auto keyAlters = [&](char letter) {
        if (!keyMap) return false;
        return std::any_of(keyMap->begin(), keyMap->end(),
                           [&](const std::string& e) { return !e.empty() && e[0] == letter; });
    };
    const double rowHeight = row.boundsHeight();
    QPainter& qp = painter.painter();
    for (const auto& container : chords->contents()) {
        if (!container || container->containerClass() != KxContainerClass::Chord) continue;
        const auto& cc = static_cast<const KxChordContainer&>(*container);
        const vd::Rect rv = row.convertFrombar(cc.bar(), cc.beat(), cc.position(), cc.noteDuration());
        const QRectF r(rv.x, rv.y, rv.width, rv.height);
        if (!r.intersects(dirty)) continue;
        const double x0 = r.width() > 20 ? r.x() + r.width() / 2 : r.x() + 2;
        const auto& chord = cc.chord();
        if (!chord) continue;
        qp.save();
        qp.setClipRect(painter.map(r), Qt::IntersectClip);
        const KxTextAttribute& title = KxStaffImages::titleAttribute();
        painter.drawText(QPointF(x0, rowHeight - 16), QString::fromStdString(chord->chordName()), title.font,
                         Qt::black);
        std::vector<std::shared_ptr<KxNote>> voicing;
        chord->componentKxNotes(voicing);
        double offset = 0, previous = 0;
        std::array<int, 2> highest{0, 0}, lowest{999, 999};
        for (const auto& n : voicing) {
            if (!n) continue;
            const KxNoteInfo info = row.convertHeightFromNote(n, cc.bar());
            const double y = info.height;
            offset = y - previous < 6 ? (offset == 0 ? 16 : 0) : 0;
            previous = y;
            const double hx = x0 + offset;
            painter.drawNotation(KxStaffImages::wholenoteImage(), QPointF(hx, y - 4));
            const KxNote& written = info.note ? *info.note : *n;
            const std::string& name = written.noteName();
            if (written.accidental() == -1 && !inKey(name))
                painter.drawNotation(KxStaffImages::flatImge(), QPointF(hx - 9, y - 4));
            else if (written.accidental() == 1 && !inKey(name))
                painter.drawNotation(KxStaffImages::sharpImage(), QPointF(hx - 9, y - 8));
            else if (written.accidental() == 0 && !name.empty() && keyAlters(name[0]))
                painter.drawNotation(KxStaffImages::naturalImage(), QPointF(hx - 9, y - 8));
            // A head moved aside gets the ledger lines its own height needs,
            // short ones beside the chord's.
            if (offset == 16)
                for (int ly : info.ledgerLines) line(painter, hx - 3, ly, hx + 15, ly, 1);
            const int half = info.inGclef ? 1 : 0;
            highest[half] = std::max(highest[half], truncInt(y));
            lowest[half] = std::min(lowest[half], truncInt(y));
        }
        // The chord's ledger lines, by the line heights of a grand staff; a
        // treble staff alone keeps to its own five lines (48 to 80).
        const bool trebleAlone = track->staffType() == KxTrackGeometry::kTrebleStaff;
        for (int k = 0; k < rowHeight / 8; ++k) {
            if ((k >= 6 && k <= 9) || (k >= 15 && k <= 18)) continue;
            const int ly = 8 + 8 * k;
            bool draw;
            if (trebleAlone)
                draw = (ly > 80 && ly <= highest[1]) || (ly < 48 && ly >= lowest[1]);
            else
                draw = (ly > 152 && ly <= highest[1]) || (ly <= 119 && ly >= lowest[1]) ||
                       (ly > 80 && ly <= highest[0]) || (ly <= 47 && ly >= lowest[0]);
            // 3 px beyond the 12 px whole note on either side.
            if (draw) line(painter, x0 - 3, ly, x0 + 15, ly, 1);
        }
        qp.restore();
    }
}

namespace {

template <class GlyphSink>
void fillRests(YUpPainter& painter, const KxTrackGeometry& row, int length, int start, bool inGclef,
               GlyphSink glyph) {
    if (length <= 0) return;
    KxSentenceProtocol* sentence = row.selectedSentence();
    if (!sentence) return;
    const int n = std::max(1, sentence->numeratorOfTimeSig());
    const int den = sentence->denominatorOfTimeSig();
    const int barTicks = n * (den > 0 ? kWholeTicks / den : 960);
    // The middle line of the half, from a note written on that staff.
    const auto c = std::make_shared<KxNote>("C ", inGclef ? 5 : 2, 100, KxNote::kPlain);
    const double ml = row.convertHeightFromNote(c, 1).middleLine;

    int remaining = length;
    int tick = start;
    while (remaining > 0) {
        int bar = 0, beat = 0, pos = 0;
        row.convertDuration(tick, bar, beat, pos);
        if (bar < 1) return;
        const double x = row.convertXposFrombar(bar, beat, pos);
        int len = kSixteenth;
        RestForm form = RestForm::Image;
        auto upToQuarter = [&] {
            if (remaining >= 960) {
                len = 960;
                form = RestForm::Quarter;
            } else {
                len = remaining >= 480 ? 480 : 240;
            }
        };
        const bool wholeBar = pos == 0 && beat == 0 && remaining >= barTicks;
        if (wholeBar) {
            len = barTicks;
            form = barTicks >= 1920 ? RestForm::Whole : barTicks == 960 ? RestForm::Quarter : RestForm::Image;
        } else if (den == 4) {
            if (pos == 480) len = remaining >= 480 ? 480 : 240;
            else if (pos == 640) len = 320;
            else if (pos == 0) {
                if (remaining < 1920) upToQuarter();
                else if ((beat == 0 || beat == 2) && n >= 4) {
                    len = 1920;
                    form = RestForm::Half;
                } else {
                    len = 960;
                    form = RestForm::Quarter;
                }
            }
        } else if (den == 2) {
            if (pos == 480 || pos == 1440) len = remaining >= 480 ? 480 : 240;
            else if (pos == 640 || pos == 1600) len = 320;
            else if (pos == 960) upToQuarter();
            else if (pos == 0) {
                if (remaining < 1920) upToQuarter();
                else if (beat <= 1) {
                    len = 1920;
                    form = barTicks == 1920 ? RestForm::Whole : RestForm::Half;
                } else {
                    len = 960;
                    form = RestForm::Quarter;
                }
            }
        } else if (pos == 0) {
            len = remaining >= 480 ? 480 : 240;
        }

        RestMark rest{KxNotationGlyph::None, x + 8, 0, x, 0};
        if (form == RestForm::Image || form == RestForm::Quarter) {
            int endBar = 0, endBeat = 0, endPos = 0;
            row.convertDuration(tick + len, endBar, endBeat, endPos);
            rest.spanEnd = row.convertXposFrombar(endBar, endBeat, endPos);
            rest.barLineAfter = endBeat == 0 && endPos == 0;
        }
        switch (form) {
            case RestForm::Image:
                rest.glyph = KxEngraver::restImage(len);
                rest.y = truncInt(ml - 12);
                glyph(rest);
                break;
            case RestForm::Quarter:
                rest.glyph = KxEngraver::restImage(960);
                rest.y = truncInt(ml - 16);
                glyph(rest);
                break;
            case RestForm::Whole: line(painter, x + 8, truncInt(ml + 6), x + 18, truncInt(ml + 6), 4); break;
            case RestForm::Half: line(painter, x + 8, truncInt(ml + 2), x + 18, truncInt(ml + 2), 4); break;
            case RestForm::None: break;
        }
        remaining -= len;
        if (remaining <= 239) remaining = 0;
        tick += len;
    }
}

}  // namespace

void KxScoreDrawing::drawRest(YUpPainter& painter, const KxTrackGeometry& row, int length, int start,
                              bool inGclef) {
    fillRests(painter, row, length, start, inGclef, [&](RestMark rest) {
        fitRestInSpan(rest, std::nullopt);
        drawRestMark(painter, rest);
    });
}

namespace {

// A row's engraving belongs to the track it shows, not to the row: closing
// the editor takes its rows away, and a new row of the same track, or the
// same row back on it after another sentence was shown, finds the track's
// engraving as the last layout left it, so that nothing is engraved again
// unless what the passes read has changed (KxEngraver::engraveAllKept). A
// state is kept while its track lives; a track that no shared pointer owns
// (a test's or a benchmark's on the stack) leaves it with its row alone.
struct TrackState {
    std::weak_ptr<const KxTrack> owner;
    std::shared_ptr<KxRowEngraving> state;
};

std::unordered_map<const KxTrack*, TrackState>& trackStates() {
    static std::unordered_map<const KxTrack*, TrackState> states;
    return states;
}

// The state each row was last given, which its note painter draws from.
// The track's table holds the states; an entry of a row that has gone is
// replaced when another row takes its address, and is never read before.
std::unordered_map<const KxTrackView*, std::weak_ptr<KxRowEngraving>>& rowStates() {
    static std::unordered_map<const KxTrackView*, std::weak_ptr<KxRowEngraving>> states;
    return states;
}

std::shared_ptr<KxRowEngraving> keptStateOf(const KxTrack* track) {
    if (!track) return nullptr;
    auto it = trackStates().find(track);
    if (it == trackStates().end()) return nullptr;
    // While the owner lives no other track can sit at its address.
    if (it->second.owner.expired()) {
        trackStates().erase(it);
        return nullptr;
    }
    return it->second.state;
}

// Whether the state is kept for a track other than this one.
bool keptForAnother(const KxRowEngraving* state, const KxTrack* track) {
    for (const auto& [t, kept] : trackStates())
        if (t != track && kept.state.get() == state && !kept.owner.expired()) return true;
    return false;
}

void keepForTrack(const KxTrack* track, const std::shared_ptr<KxRowEngraving>& state) {
    if (!track) return;
    std::weak_ptr<const KxTrack> owner = track->weak_from_this();
    if (owner.expired()) return;
    std::erase_if(trackStates(), [](const auto& entry) { return entry.second.owner.expired(); });
    trackStates()[track] = {std::move(owner), state};
}

void bindRow(KxTrackView& row, const std::shared_ptr<KxRowEngraving>& state) {
    std::erase_if(rowStates(), [](const auto& entry) { return entry.second.expired(); });
    rowStates()[&row] = state;
}

}  // namespace

std::shared_ptr<KxRowEngraving> KxScoreDrawing::attach(KxTrackView& row, std::shared_ptr<KxRowEngraving> engraving) {
    if (!engraving) engraving = std::make_shared<KxRowEngraving>();
    // The passes that run later on this row, or on another row of the same
    // track, find the same state.
    keepForTrack(row.instrument(), engraving);
    bindRow(row, engraving);
    // The painter draws from the state the row was last given; its own
    // reference keeps the state of a row whose track keeps none.
    row.setNotePainter([own = engraving](KxTrackView& view, YUpPainter& painter, const QRectF& dirty) {
        const auto bound = rowStates().find(&view);
        std::shared_ptr<KxRowEngraving> state = bound != rowStates().end() ? bound->second.lock() : nullptr;
        const KxRowEngraving& engraving = state ? *state : *own;
        if (view.rowClass() != KxTrackView::RowClass::ChordNote) {
            drawNote(painter, view, engraving, dirty, marcatoVelocityFromDefaults());
        } else if (view.instrument() && view.instrument()->isPatternDisplay()) {
            drawPattern(painter, view, engraving, dirty);
        } else {
            drawChordNotes(painter, view, dirty);
        }
    });
    return engraving;
}

namespace {

KxTrackCurve trackCurve(const KxSlurInfo& s) {
    return {s.slurStart(), s.slurStartControl(), s.slurMidControl1(), s.slurMid(),
            s.slurMidControl2(), s.slurEndControl(), s.slurEnd()};
}

}  // namespace

namespace {

// The state of the row's track (the row's own when its track keeps none
// and no other track keeps it), attached when the row has none yet.
std::shared_ptr<KxRowEngraving> rowState(KxTrackView& row) {
    const KxTrack* track = row.instrument();
    std::shared_ptr<KxRowEngraving> state = keptStateOf(track);
    if (!state && row.hasNotePainter()) {
        const auto it = rowStates().find(&row);
        state = it != rowStates().end() ? it->second.lock() : nullptr;
        // A reused row's state stays with the track it engraved before.
        if (state && keptForAnother(state.get(), track)) state = nullptr;
    }
    if (!row.hasNotePainter()) return KxScoreDrawing::attach(row, state);
    if (!state) state = std::make_shared<KxRowEngraving>();
    keepForTrack(track, state);
    bindRow(row, state);
    return state;
}

// Hands the row the curves of its state and asks it to repaint.
void takeCurves(KxTrackView& row, const KxRowEngraving& state) {
    std::vector<KxTrackCurve> slurs, ties;
    for (int part : {0, 1}) {
        for (bool inGclef : {true, false}) {
            for (const KxSlurInfo& s : state.slurInfos(part, inGclef)) slurs.push_back(trackCurve(s));
            for (const KxSlurInfo& t : state.tieInfos(part, inGclef)) ties.push_back(trackCurve(t));
        }
    }
    row.setSlurInfos(std::move(slurs));
    row.setTieInfos(std::move(ties));
    row.update();
}

}  // namespace

void KxScoreDrawing::engraveRow(KxTrackView& row, bool withBeams) {
    const auto state = rowState(row);
    KxEngraver engraver(row, *state);
    if (withBeams)
        engraver.engraveAllKept();
    else
        engraver.engraveKeepingBeams();
    takeCurves(row, *state);
}

void KxScoreDrawing::engraveRows(const std::vector<KxTrackView*>& rows) {
    struct Row {
        KxTrackView* view;
        std::shared_ptr<KxRowEngraving> state;
    };
    std::vector<Row> apart;
    for (KxTrackView* row : rows) {
        const auto state = rowState(*row);
        if (row->rowClass() == KxTrackView::RowClass::ChordNote)
            KxEngraver(*row, *state).engraveAllKept();
        else
            apart.push_back({row, state});
    }
    vd::sideBySide(apart.size(), [&](std::size_t i) { KxEngraver(*apart[i].view, *apart[i].state).engraveAllKept(); });
    for (KxTrackView* row : rows) takeCurves(*row, *rowState(*row));
}

void KxScoreDrawing::chordChangedRow(KxTrackView& row, int bar, bool patternNotation) {
    const auto state = rowState(row);
    KxEngraver(row, *state).chordChanged(bar, patternNotation);
    takeCurves(row, *state);
}

void KxScoreDrawing::noteImageRow(KxTrackView& row, int bar) {
    const auto state = rowState(row);
    KxEngraver(row, *state).decideNoteImage(bar);
    row.update();
}

namespace {

class RowPasses : public KxEngravingProtocol {
public:
    explicit RowPasses(KxTrackView& row) : _row(row), _state(rowState(row)), _engraver(row, *_state) {}
    void decideBalken(int bar, int part, bool inGclef) override { _engraver.decideBalken(bar, part, inGclef); }
    void decideNoteImage(int bar) override {
        _engraver.decideNoteImage(bar);
        _row.update();
    }
    void decideStroke(int bar, int part, bool inGclef) override {
        _engraver.decideStroke(bar, part, inGclef);
        _row.update();
    }
    void desideSlurPart(int part, bool inGclef) override {
        _engraver.desideSlurPart(part, inGclef);
        takeCurves(_row, *_state);
    }
    void desideTiePart(int part, bool inGclef) override {
        _engraver.desideTiePart(part, inGclef);
        takeCurves(_row, *_state);
    }

private:
    KxTrackView& _row;
    std::shared_ptr<KxRowEngraving> _state;
    KxEngraver _engraver;
};

}  // namespace

std::unique_ptr<KxEngravingProtocol> KxScoreDrawing::rowPasses(KxTrackView& row) {
    return std::make_unique<RowPasses>(row);
}
