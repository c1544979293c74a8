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

const QColor kInk = Qt::black;

int truncInt(double v) { return int(std::trunc(v)); }

void drawGlyph(YUpPainter& painter, KxNotationGlyph glyph, double x, double y) {
    if (glyph == KxNotationGlyph::None) return;
    const KxNotationImage& image = KxStaffImages::imageNamed(QString::fromLatin1(KxNotationGlyphName(glyph)));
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

// The beam and bracket of one voice and staff half, kept across bars: a
// group may start in one bar and end in the next.
struct BeamState {
    std::optional<double> bx, tx;
    double beamY = 0, bracketY = 0, threeY = 0;
};

class NoteRowDrawing {
public:
    // patterns: the chord-note row's pattern display, whose containers show
    // the heads the engraving chose for them.
    // print: a printed row, whose marks are placed on its own grid.
    NoteRowDrawing(YUpPainter& painter, const KxTrackGeometry& row, const KxRowEngraving& engraving,
                   int marcatoVelocity, bool patterns, bool print = false)
        : _p(painter), _row(row), _e(engraving), _marcato(marcatoVelocity), _patterns(patterns), _print(print) {}

    void draw(const QRectF& dirty) {
        const KxTrack* track = _row.instrument();
        KxSentenceProtocol* sentence = _row.selectedSentence();
        if (!track || !sentence) return;
        int firstBar = 0, lastBar = 0, beat = 0, position = 0;
        const double y = dirty.y();
        _row.convertPoint({dirty.x(), y}, firstBar, beat, position);
        _row.convertPoint({dirty.x() + dirty.width(), y}, lastBar, beat, position);
        // The points snap to the grid, and a bar's ink reaches a little past
        // its lines (heads after a late note, signs before an early one): a
        // bar on either side is drawn too, the painter's clip keeps it in.
        firstBar = std::max(firstBar - 1, 1);
        lastBar = std::min(lastBar + 1, sentence->noOfBars());
        // A printed row measures from its own first bar, which is at x 0.
        int stubBar = 1;
        if (_print) _row.convertPoint({0, y}, stubBar, beat, position);
        _stub = _row.convertXposFrombar(stubBar, 0, kSixteenth) - _row.convertXposFrombar(stubBar, 0, 0) - 4;
        const int staffType = track->staffType();
        for (int bar = firstBar; bar <= lastBar; ++bar) {
            const int barStart = _row.convertFrombar(bar, 0, 0);
            _ends = {HalfEnd{barStart}, HalfEnd{barStart}};
            for (const auto& c : track->contentsInBar(bar, -1, -1, -1, -1)) {
                if (!c || (c->containerClass() != KxContainerClass::Note &&
                           c->containerClass() != KxContainerClass::Pattern))
                    continue;
                const auto& nc = static_cast<const KxNoteContainer&>(*c);
                drawContainer(nc);
                if (nc.part() == 0 && (nc.kind() == KxContainer::kNote || nc.kind() == KxContainer::kRest))
                    fillGapBefore(nc, barStart);
            }
            const int next = _row.convertFrombar(bar + 1, 0, 0);
            if (staffType == KxTrackGeometry::kGrandStaff || staffType == KxTrackGeometry::kBassStaff)
                KxScoreDrawing::drawRest(_p, _row, next - _ends[0].tick, _ends[0].tick, false);
            if (staffType == KxTrackGeometry::kGrandStaff || staffType == KxTrackGeometry::kTrebleStaff)
                KxScoreDrawing::drawRest(_p, _row, next - _ends[1].tick, _ends[1].tick, true);
        }
    }

private:
    // The rests between the music drawn so far on the container's half and
    // the container. A note reaching in from an earlier bar counts from the
    // bar's start; a note of a chord after its first head finds no gap.
    void fillGapBefore(const KxNoteContainer& c, int barStart) {
        HalfEnd& end = _ends[c.inGclef() ? 1 : 0];
        const int start = std::max(_row.convertFrombar(c.bar(), c.beat(), c.position()), barStart);
        KxScoreDrawing::drawRest(_p, _row, start - end.tick, end.tick, c.inGclef());
        end.tick = std::max(end.tick, _row.convertFrombar(c.bar(), c.beat(), c.position()) + c.noteDuration());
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
        if (c.noteDuration() < 1280) {
            const KxNotationGlyph image =
                _patterns ? (e.headImages.empty() ? KxNotationGlyph::None : e.headImages.front()) : e.headImage;
            drawGlyph(_p, image, x + 6, truncInt(c.noteDuration() == 640 ? ml - 16 : ml - 12));
        } else {
            line(_p, x + 6, truncInt(ml + 2), x + 16, truncInt(ml + 2), 4);
        }
        if (c.noteDuration() < kWholeTicks) drawStemAndBeams(c, e, x, 0);
    }

    // Stem, flag, beams and triplet bracket of a container with a stem
    // direction; the main beam of a group is drawn once, at its end, since
    // the group's stems share one end.
    void drawStemAndBeams(const KxNoteContainer& c, const KxContainerEngraving& e, double x, double y) {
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
            const KxNotationGlyph flag = KxEngraver::noteflagImage(c.noteDuration(), d, !isNote);
            drawGlyph(_p, flag, sx + 1, up ? s - 30 : s);
            return;
        }
        BeamState& b = _beams[c.part() == 1 ? 1 : 0][c.inGclef() ? 1 : 0];
        b.beamY = up ? s - 2 : s + 2;
        b.bracketY = up ? s + 4 : s - 4;
        b.threeY = up ? s - 2 : s - 12;
        if (mark == KxContainerEngraving::kBeamStart || triplet == 1) {
            b.bx = sx;
            b.tx = sx + 2;
        } else {
            // A group end whose start was not met in this drawing draws no beam.
            if (mark == KxContainerEngraving::kBeamEnd && b.bx) line(_p, *b.bx, b.beamY, sx, b.beamY, 4);
            if (triplet == 3 && b.bx && b.tx) {
                const double mid = *b.bx + (sx - *b.bx) / 2 - 4;
                line(_p, *b.tx, b.bracketY, mid - 2, b.bracketY, 1);
                line(_p, mid + 6, b.bracketY, sx - 2, b.bracketY, 1);
                drawMark(_p, QStringLiteral("3"), mid, b.threeY, KxStaffImages::titleAttribute());
            }
        }
        if (c.noteDuration() == kSixteenth) {
            const double y2 = up ? s - 8 : s + 8;
            if (mark == KxContainerEngraving::kBeamStart || mark == KxContainerEngraving::kBeamMiddle)
                line(_p, sx, y2, sx + _stub, y2, 4);
            if (mark == KxContainerEngraving::kBeamMiddle || mark == KxContainerEngraving::kBeamEnd)
                line(_p, sx, y2, sx - _stub, y2, 4);
        }
    }

    YUpPainter& _p;
    const KxTrackGeometry& _row;
    const KxRowEngraving& _e;
    int _marcato;
    bool _patterns;
    bool _print;
    double _stub = 0;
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

void KxScoreDrawing::drawRest(YUpPainter& painter, const KxTrackGeometry& row, int length, int start,
                              bool inGclef) {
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

        switch (form) {
            case RestForm::Image: drawGlyph(painter, KxEngraver::restImage(len), x + 8, truncInt(ml - 12)); break;
            case RestForm::Quarter: drawGlyph(painter, KxEngraver::restImage(960), x + 8, truncInt(ml - 16)); break;
            case RestForm::Whole: line(painter, x + 8, truncInt(ml + 6), x + 18, truncInt(ml + 6), 4); break;
            case RestForm::Half: line(painter, x + 8, truncInt(ml + 2), x + 18, truncInt(ml + 2), 4); break;
            case RestForm::None: break;
        }
        remaining -= len;
        if (remaining <= 239) remaining = 0;
        tick += len;
    }
}

namespace {

// Rows are pooled and reused, so a row keeps its state through its note
// painter; the map only finds it again. An entry of a row that has gone
// has expired (its painter held the state) and is replaced.
std::unordered_map<const KxTrackView*, std::weak_ptr<KxRowEngraving>>& rowStates() {
    static std::unordered_map<const KxTrackView*, std::weak_ptr<KxRowEngraving>> states;
    return states;
}

}  // namespace

std::shared_ptr<KxRowEngraving> KxScoreDrawing::attach(KxTrackView& row, std::shared_ptr<KxRowEngraving> engraving) {
    if (!engraving) engraving = std::make_shared<KxRowEngraving>();
    // The passes that run later on this row find the same state.
    std::erase_if(rowStates(), [](const auto& entry) { return entry.second.expired(); });
    rowStates()[&row] = engraving;
    row.setNotePainter([engraving](KxTrackView& view, YUpPainter& painter, const QRectF& dirty) {
        if (view.rowClass() != KxTrackView::RowClass::ChordNote) {
            drawNote(painter, view, *engraving, dirty, marcatoVelocityFromDefaults());
        } else if (view.instrument() && view.instrument()->isPatternDisplay()) {
            drawPattern(painter, view, *engraving, dirty);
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

// The row's state, attached when it has none yet.
std::shared_ptr<KxRowEngraving> rowState(KxTrackView& row) {
    auto it = rowStates().find(&row);
    std::shared_ptr<KxRowEngraving> state = row.hasNotePainter() && it != rowStates().end() ? it->second.lock() : nullptr;
    return state ? state : KxScoreDrawing::attach(row);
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
