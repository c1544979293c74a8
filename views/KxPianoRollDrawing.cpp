/*
 * Paints the notes of a piano roll row, on screen and in print, from a Roll that carries the row's
 * geometry, the selection, the entry note and any dragged container. Both roll functions collect
 * the containers of the bars touched by the dirty rectangle, pick a colour for each and hand it to
 * one shared bar painter; the selection label and the entry note go on top. The note row colours
 * by harmony and range and gives phrases a block of their own, while the chord note row uses a
 * simpler scheme. Nothing in the model is changed.
 */
#include "views/KxPianoRollDrawing.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <unordered_set>

#include "drawing/YUpPainter.h"
#include "model/KxNoteContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxNoteRange.h"
#include "theory/images/KxStaffImages.h"
#include "views/KxTrackGeometry.h"

namespace KxPianoRollDrawing {

// The functions taking an alpha are mostly fed velocityAlpha, so a softer note looks paler; those
// without one keep a fixed opacity.
QColor selectionColor(double alpha) { return QColor::fromRgbF(0.8f, 0, 0, float(alpha)); }
QColor chordToneColor(double alpha) { return QColor::fromRgbF(0, 0.5f, 0, float(alpha)); }
QColor otherNoteColor(double alpha) { return QColor::fromRgbF(0.6f, 0.4f, 1, float(alpha)); }
QColor outOfRangeColor() { return QColor::fromRgbF(0, 0, 0, 1); }
QColor secondVoiceColor(double alpha) { return QColor::fromRgbF(1, 0, 1, float(alpha)); }
QColor patternColor(double alpha) { return QColor::fromRgbF(1, 0.7f, 0, float(alpha)); }
QColor tieColor() { return QColor::fromRgbF(1, 0, 0, 1); }
QColor slurColor() { return QColor::fromRgbF(0, 0, 0, 1); }
QColor labelBackgroundColor() { return QColor::fromRgbF(1, 1, 1, 0.6f); }
QColor entryNameBoxColor() { return QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1); }
QColor phraseColor() { return QColor::fromRgbF(0, 0, 1, 0.7f); }
QColor selectedPhraseColor() { return QColor::fromRgbF(0.8f, 0, 0, 0.7f); }

// A velocity of 50 gives 0.5 and 100 gives full opacity; 130 is held at 1 and a negative number at
// 0.
double velocityAlpha(const KxNoteContainer& container) {
    // A file may carry any number here; the opacity stays a valid one.
    return std::clamp(container.vcoeff() / 100.0, 0.0, 1.0);
}

namespace {

// Lines lie on the pixel grid as the row's staff lines do: a line "at y"
// covers the pixel row from y to y + 1.
void hline(YUpPainter& p, double y, double x0, double x1, const QColor& color, double width) {
    p.drawLine(QPointF(x0, y + 0.5), QPointF(x1, y + 0.5), color, width);
}

// A frame whose line lies inside the rectangle, as a framed block shows it.
void frameInside(YUpPainter& p, const QRectF& r, const QColor& color, double width) {
    // Half the line width, since a stroke is centred on its path: moving the path in by that much
    // keeps the whole line inside.
    const double h = width / 2;
    // A rectangle no larger than the line would shrink to nothing or turn inside out, so it is
    // filled instead.
    if (r.width() <= width || r.height() <= width) {
        p.fillRect(r, color);
        return;
    }
    p.strokeRect(r.adjusted(h, h, -h, -h), color, width);
}

QRectF toQt(const vd::Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// Null when the row has no geometry or the geometry has no track; callers test for both at once.
KxTrack* trackOf(const Roll& roll) { return roll.row.geometry ? roll.row.geometry->instrument() : nullptr; }

// Print places by its grid; the screen by the rectangles the row stored.
vd::Rect rectOf(const Roll& roll, const KxNoteContainer& c) {
    // The printed branch uses the geometry unchecked. The public drawing functions return early
    // without one, and startX, endX and infoOf rely on that too.
    return roll.printed ? roll.row.geometry->convertRect(&c) : c.bounds();
}

// False in print, so the selection never colours a printed page.
bool isMarked(const Roll& roll, const KxNoteContainer& c) {
    return !roll.printed && roll.row.isMarked && roll.row.isMarked(&c);
}

double startX(const Roll& roll, const KxNoteContainer& c) {
    return roll.row.geometry->convertXposFrombar(c.bar(), c.beat(), c.position());
}

double endX(const Roll& roll, const KxNoteContainer& c) {
    // The duration is simply added to the position, so the value passed may lie beyond the beat or
    // the bar; the conversion is left to carry it over.
    return roll.row.geometry->convertXposFrombar(c.bar(), c.beat(), c.position() + c.noteDuration());
}

KxNoteInfo infoOf(const Roll& roll, const KxNoteContainer& c) {
    return roll.row.geometry->convertHeightFromNote(c.note(), c.bar());
}

bool outOfRange(const KxTrack& track, const KxNote& note) {
    // A limit of 0 or less means no limit on that side. The limits are for the shifted pitch, so
    // the octave shift is taken off them before comparing: with a top of 84 and a shift of 1, a
    // stored 72 is in range and 73 is not.
    const auto& range = track.noteRange();
    if (!range) return false;
    const int number = note.realNoteNumber();
    const int shift = 12 * track.octShift();
    return (range->top() > 0 && number > range->top() - shift) ||
           (range->bottom() > 0 && number < range->bottom() - shift);
}

void drawText(YUpPainter& p, QPointF at, const QString& text, const KxTextAttribute& a) {
    p.drawText(at, text, a.font, a.color);
}

void drawLedgerLines(YUpPainter& p, const KxNoteInfo& info, double x0, double x1) {
    for (int y : info.ledgerLines) hline(p, y, x0, x1, Qt::black, 0.5);
}

// The kind of row changes three details of drawContainer: when ledger lines appear, which accents
// lengthen the bar, and whether the pitch bend mark is shown.
enum class RowKind { Note, ChordNote };

// One container of kinds 0 to 5 in its colour: the bar with its
// articulation, the marks and the slur and tie strips.
void drawContainer(YUpPainter& p, const Roll& roll, const KxNoteContainer& c, const KxNoteInfo& info,
                   const QColor& color, bool marked, RowKind rowKind) {
    const int kind = c.kind();
    const double alpha = velocityAlpha(c);
    const double x1 = startX(roll, c);
    const double x2 = endX(roll, c);
    const double y = info.height;
    const KxTrack* track = trackOf(roll);

    // On screen, a note row whose track makes a kind above 5 goes without ledger lines; print and
    // chord note rows draw them regardless.
    const bool ledger = rowKind == RowKind::ChordNote || roll.printed || !track || track->createKind() <= 5;
    if ((kind == KxContainer::kNote || kind == KxContainer::kRest) && ledger) drawLedgerLines(p, info, x1, x2);

    const vd::Rect bounds = rectOf(roll, c);
    QRectF r = toQt(bounds);
    // The right end of the two thin lines across the bar. It has to be changed along with the
    // width of r below, or the lines would stop short of the bar or stick out of it.
    double xe = x2 - 3;
    const int accent = c.accent();
    if (accent == 1) {
        // Staccato: the full length framed, the sounding first half filled.
        frameInside(p, r, color, 1.0);
        // A bar 40 wide keeps its frame at 40 and is filled for 20. The marks and strips further
        // down use the halved width as well.
        r.setWidth(r.width() / 2);
        xe = r.x() + r.width();
    } else if (accent == 2 || (rowKind == RowKind::Note && accent != 0)) {
        // In the note row any accent other than 0 and 1 lengthens the bar; in the chord note row
        // only 2 does.
        r.setWidth(r.width() + 2);
        xe = x2 - 1;
    }
    // Inside a slur or tie run the bar reaches the next one.
    if (c.slur() == 1 || c.slur() == 2 || c.tie() == 1 || c.tie() == 2) {
        // Adds to the accent's lengthening. Only values 1 and 2 count here, while any value above
        // 0 gets a strip below.
        r.setWidth(r.width() + 3);
        xe = x2;
    }

    QColor white(Qt::white), black(Qt::black);
    // The light and dark lines share the velocity's opacity, so that they fade with the bar.
    white.setAlphaF(float(alpha));
    black.setAlphaF(float(alpha));
    switch (kind) {
    case KxContainer::kNote:
        p.fillRect(r, color);
        hline(p, y + 2, x1, xe, white, 1.0);
        hline(p, y - 2, x1, xe, black, 0.5);
        if (marked) frameInside(p, r, white, 0.5);
        break;
    case KxContainer::kRest:
        // A rest is a hollow frame; being selected shows only in its colour.
        frameInside(p, r, color, 2.0);
        break;
    case KxContainer::kDynamics:
        // The symbol drawers take no colour, so for dynamics, program changes and tempo the
        // selection is shown by a fill, painted first to lie behind the symbol.
        if (marked) p.fillRect(r, color);
        KxTrackDrawing::drawDynamic(p, {r.x(), r.y(), r.width(), r.height()}, c.dynamic());
        break;
    case KxContainer::kProgramChange:
        if (marked) p.fillRect(r, color);
        KxTrackDrawing::drawPchg(p, {r.x(), r.y(), r.width(), r.height()}, c.prgChange(), c.bank00(), c.bank32());
        break;
    case KxContainer::kTempo:
        if (marked) p.fillRect(r, color);
        KxTrackDrawing::drawTempo(p, bounds, c.dynamic());
        break;
    default:
        break;
    }

    const KxTextAttribute& accidental = KxStaffImages::accidentalAttribute();
    if (c.reverse()) drawText(p, QPointF(r.x(), y - 10), QStringLiteral("*"), accidental);
    if (rowKind == RowKind::Note && c.pitchBendType() != 0)
        drawText(p, QPointF(r.x(), y - 10), QStringLiteral("~"), KxStaffImages::timeSigAttribute());
    // The accidental comes from the note that the geometry worked out for this bar, not from the
    // container's own note, and sits near the middle of the bar as drawn.
    if (info.note) {
        const double mid = r.x() + r.width() / 2 - 2;
        if (info.note->accidental() == -1) drawText(p, QPointF(mid, y - 6), QStringLiteral("v"), accidental);
        if (info.note->accidental() == 1) drawText(p, QPointF(mid, y - 8), QStringLiteral("^"), accidental);
    }

    // Slurs and ties show as strips along the edge of the row nearest the
    // staff half the note sits in.
    const double top = roll.row.height;
    // The two strips lie 4 apart and are 2 thick, so a note with both a slur and a tie shows both.
    if (c.slur() > 0) p.fillRect(QRectF(r.x(), info.inGclef ? top - 5 : 5, r.width(), 2), slurColor());
    if (c.tie() > 0) p.fillRect(QRectF(r.x(), info.inGclef ? top - 9 : 9, r.width(), 2), tieColor());
}

// The label of the only selected note or rest.
void drawSelectionLabel(YUpPainter& p, const Roll& roll) {
    if (roll.printed || !roll.selected || roll.selected->size() != 1) return;
    const auto& only = roll.selected->front();
    // Chords are turned away before the cast below, which needs a note container.
    if (!only || only->containerClass() == KxContainerClass::Chord) return;
    const auto& c = static_cast<const KxNoteContainer&>(*only);
    if (c.kind() != KxContainer::kNote && c.kind() != KxContainer::kRest) return;
    const QString text = noteLabel(c, infoOf(roll, c));
    const vd::Rect r = c.bounds();
    // The background's width is an estimate of 6 per character, not a measured text width.
    p.fillRect(QRectF(r.x, r.maxY(), 6.0 * text.size(), 7), labelBackgroundColor());
    drawText(p, QPointF(r.x, r.maxY() - 3), text, KxStaffImages::titleAttribute());
}

void drawEntryNote(YUpPainter& p, const Roll& roll) {
    // The entry note is a screen aid and needs a pitch to have a height.
    if (roll.printed || !roll.entryNote || !roll.entryNote->note()) return;
    const KxNoteContainer& entry = *roll.entryNote;
    const double x = startX(roll, entry);
    const KxNoteInfo info = infoOf(roll, entry);
    const double top = roll.row.height;
    for (int y : info.ledgerLines) hline(p, y, x, x + 12, Qt::black, 0.5);
    // The black box goes first, one to the right and one lower, and shows as a shadow around the
    // name box painted over it.
    p.fillRect(QRectF(x + 1, top - 15, 15, 10), Qt::black);
    p.fillRect(QRectF(x, top - 14, 15, 10), entryNameBoxColor());
    const QImage& image = entryNoteImage();
    QPainter& painter = p.painter();
    // Whatever mode and opacity the painter arrives with, the note head is drawn plainly and the
    // caller's settings come back afterwards.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // Taking off 6, half the image's height, centres the head on the pitch.
    p.drawImage(QPointF(x, info.height - 6), image, image.size());
    painter.restore();
    const std::shared_ptr<KxNote>& written = info.note ? info.note : entry.note();
    drawText(p, QPointF(x + 2, top - 16), QString::fromStdString(written->noteName()),
             KxStaffImages::titleAttribute());
}

}  // namespace

// Colours are decided by rank: selection first, then on screen the pattern colour for anything
// that is not a plain note, then the second voice, then out of range, and last chord tone or other
// note. The point x, y is where the chord is looked up. marked is set on every path, for the
// painter to use.
QColor noteRowColor(const Roll& roll, const KxNoteContainer& c, double x, double y, bool& marked) {
    const double alpha = velocityAlpha(c);
    marked = isMarked(roll, c);
    if (marked) return selectionColor(alpha);
    if (!roll.printed && c.containerClass() != KxContainerClass::Note) return patternColor(1);
    // In a drum row notes count as chord tones without any lookup.
    bool chordTone = roll.drumRow;
    if (!chordTone && c.note() && roll.row.geometry) {
        const std::shared_ptr<KxChord> chord = roll.row.geometry->chordUnderPoint({x, y});
        chordTone = chord && chord->isInChord(*c.note());
    }
    QColor color = chordTone ? chordToneColor(alpha) : otherNoteColor(alpha);
    const KxTrack* track = trackOf(roll);
    // The range is judged on screen only; in print such a note keeps its harmonic colour.
    if (!roll.printed && track && c.note() && outOfRange(*track, *c.note())) color = outOfRangeColor();
    // The second voice shows as such whatever else holds.
    if (c.part() == 1) color = secondVoiceColor(alpha);
    return color;
}

QColor chordNoteRowColor(const Roll& roll, const KxNoteContainer& c, bool& marked) {
    const double alpha = velocityAlpha(c);
    marked = isMarked(roll, c);
    if (marked) return selectionColor(alpha);
    // Full opacity whatever the velocity, unlike the second voice in the note row.
    if (c.part() == 1) return secondVoiceColor(1);
    return roll.printed ? chordToneColor(alpha) : patternColor(alpha);
}

// Gives the containers in painting order, later ones on top. The list is empty without a track or
// a selected sentence. Chords and kinds from kFirstMessage on are left out, and the cast to note
// containers depends on that filter.
std::vector<std::shared_ptr<KxNoteContainer>> containersToDraw(const Roll& roll, const QRectF& dirty) {
    std::vector<std::shared_ptr<KxNoteContainer>> out;
    const KxTrack* track = trackOf(roll);
    if (!track || !roll.row.geometry->selectedSentence()) return out;
    int firstBar = 0, lastBar = 0, beat = 0, position = 0;
    // Only the bars are used; beat and position are there because the conversion fills them, and
    // the second call overwrites them.
    roll.row.geometry->convertPoint({dirty.left(), dirty.y()}, firstBar, beat, position);
    roll.row.geometry->convertPoint({dirty.right(), dirty.y()}, lastBar, beat, position);
    if (firstBar < 0 || lastBar < 0) return out;
    // Bars count from 1, so an edge that falls in bar 0 starts at the first bar, and the loop
    // cannot run past kMaxBar.
    firstBar = std::max(firstBar, 1);
    lastBar = std::min(lastBar, KxContainer::kMaxBar);

    // A container that spans bars is met in each of them but drawn once: a
    // translucent bar drawn twice would look darker than its velocity.
    std::unordered_set<const KxContainer*> seen;
    auto take = [&](const std::shared_ptr<KxContainer>& c) {
        if (!c || c->containerClass() == KxContainerClass::Chord || c->kind() >= KxContainer::kFirstMessage) return;
        if (!seen.insert(c.get()).second) return;
        out.push_back(std::static_pointer_cast<KxNoteContainer>(c));
    };
    for (int bar = firstBar; bar <= lastBar; ++bar)
        for (const auto& c : track->contentsInBar(bar, -1, -1, -1, -1)) take(c);
    // The dragged container last, so that it shows over what it passes.
    if (roll.movingContainer) {
        // It must be forgotten here or take would refuse it as already seen. Going through take
        // again keeps the filter in force, and a dragged container outside the dirty bars is added
        // as well.
        seen.erase(roll.movingContainer.get());
        std::erase(out, roll.movingContainer);
        take(roll.movingContainer);
    }
    return out;
}

void drawNoteRoll(YUpPainter& painter, const Roll& roll, const QRectF& dirty) {
    if (!roll.row.geometry) return;
    for (const auto& c : containersToDraw(roll, dirty)) {
        // A phrase is drawn as a block and takes no part in the note colouring.
        if (c->containerClass() == KxContainerClass::Phrase) {
            drawPhraseContainer(painter, roll, static_cast<const KxPhraseContainerBase&>(*c));
            continue;
        }
        const KxNoteInfo info = infoOf(roll, *c);
        bool marked = false;
        // The colour is looked up at the note's start, so the chord there decides for its whole
        // length, even if the harmony changes under it.
        const QColor color = noteRowColor(roll, *c, startX(roll, *c), info.height, marked);
        drawContainer(painter, roll, *c, info, color, marked, RowKind::Note);
    }
    drawSelectionLabel(painter, roll);
    const KxTrack* track = trackOf(roll);
    // Painted last to lie over the notes, and only where the track makes kinds up to 5.
    if (track && track->createKind() <= 5) drawEntryNote(painter, roll);
}

void drawPhraseContainer(YUpPainter& painter, const Roll& roll, const KxPhraseContainerBase& phrase) {
    // Checked here as well, since this function can be called without going through drawNoteRoll.
    if (!roll.row.geometry) return;
    const double y = infoOf(roll, phrase).height;
    const double x1 = startX(roll, phrase);
    const double x2 = endX(roll, phrase);
    const vd::Rect r = rectOf(roll, phrase);
    // Print has no selection and a slightly narrower block.
    const QColor color = isMarked(roll, phrase) ? selectedPhraseColor() : phraseColor();
    // The round caps add half the width at each end, which is why the line is inset: on screen 8
    // wide from x1 + 2 to x2 - 5, so the block covers x1 - 2 to x2 - 1.
    const double width = roll.printed ? 7 : 8;
    const QPointF from(x1 + 2, roll.printed ? y : y + 1);
    const QPointF to(roll.printed ? x2 - 3 : x2 - 5, from.y());
    QPainter& p = painter.painter();
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Drawn with the plain painter to get the round caps, so the points have to be mapped by hand.
    p.drawLine(painter.map(from), painter.map(to));
    p.restore();
    // A container without its phrase still gets the block, just no name.
    if (const auto source = phrase.phrase())
        drawText(painter, QPointF(r.x + 10, r.y - (roll.printed ? 1 : 2)), QString::fromStdString(source->phraseName()),
                 KxStaffImages::phraseAttribute());
}

void drawChordNoteRoll(YUpPainter& painter, const Roll& roll, const QRectF& dirty) {
    if (!roll.row.geometry) return;
    // No branch for phrases here: they are painted as bars like the rest.
    for (const auto& c : containersToDraw(roll, dirty)) {
        const KxNoteInfo info = infoOf(roll, *c);
        bool marked = false;
        const QColor color = chordNoteRowColor(roll, *c, marked);
        drawContainer(painter, roll, *c, info, color, marked, RowKind::ChordNote);
    }
    drawSelectionLabel(painter, roll);
    drawEntryNote(painter, roll);
}

// Joins the written name and a word for each mark, in a fixed order: a tied swing note reads as
// its name followed by " inTie inSwing". Without a note the marks stand alone.
QString noteLabel(const KxNoteContainer& c, const KxNoteInfo& info) {
    const std::shared_ptr<KxNote>& written = info.note ? info.note : c.note();
    QString text = written ? QString::fromStdString(written->noteName()) : QString();
    if (c.slur() > 0) text += QStringLiteral(" inSlur");
    if (c.tie() > 0) text += QStringLiteral(" inTie");
    if (c.triplet() > 0) text += QStringLiteral(" inTriplet");
    if (c.reverse()) text += QStringLiteral(" Reverse");
    if (c.swing()) text += QStringLiteral(" inSwing");
    return text;
}

const QImage& entryNoteImage() {
    // A note head pointing at the entry place, drawn once; a QImage so that
    // any thread may draw it.
    static const QImage image = [] {
        QImage img(12, 12, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before painting.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor::fromRgbF(0, 0.35f, 0.8f, 1));
        // The origin goes to the centre first, so that the rotation turns the head about its own
        // middle. The 10 by 7 ellipse then stays within the 12 by 12 image.
        p.translate(6, 6);
        p.rotate(-20);
        p.drawEllipse(QRectF(-5, -3.5, 10, 7));
        return img;
    }();
    return image;
}

}  // namespace KxPianoRollDrawing
