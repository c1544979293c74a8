/*
 * Translates between pixels of a staff row and music: x to bar, beat and tick, y to note, and back
 * to rectangles. A point passes through convertPoint, which snaps it to the grid, and then
 * writtenNoteAtBar; a container goes through convertHeightFromNote and convertRect, and
 * placeContainers stores the result as its bounds. The note hit tests read those stored bounds, so
 * resetContainersBounds must run after a change that moves notes. Sentence and zoom come from the
 * host, or from values kept while a SteadyScope is open. The drum lane functions at the end depend
 * only on the lane map passed in.
 */
#include "views/KxTrackGeometry.h"

#include <algorithm>
#include <cmath>

#include "model/KxChordContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"

namespace {

constexpr int kTicksPerStep = 240;  // the grid of notation rows
constexpr int kCommandGrid = 10;    // fine placing while Command is held
constexpr int kWholeNoteTicks = KxSentenceProtocol::kWholeNoteTicks;

// Rounds toward zero, so -0.5 gives 0 and not -1. The value must be finite and fit an int, or the
// cast is undefined.
int truncInt(double v) { return static_cast<int>(std::trunc(v)); }

// The comparisons are strict, so rectangles that only share an edge do not meet.
bool intersects(const vd::Rect& a, const vd::Rect& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// An empty rectangle adds nothing; without the two tests its origin would stretch the union.
vd::Rect unionRect(const vd::Rect& a, const vd::Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

}  // namespace

// Takes two opposite corners in either order; width and height never come out negative.
vd::Rect KxRectFromPoints(vd::Point a, vd::Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

// ---- Zoom and widths ----

double KxTrackGeometry::clampMagnification(double m) {
    // The test is negated because NaN fails every comparison; std::min below would hand it on.
    if (!(m >= minMagnification)) return minMagnification;  // also NaN
    return std::min(m, maxMagnification);
}

// Doubling a value between half the maximum and the maximum goes past it; magnification() and
// beatWidth clamp again when they read the zoom.
double KxTrackGeometry::upMagnification(double m) {
    m = clampMagnification(m);
    return m < maxMagnification ? m * 2 : m;
}

double KxTrackGeometry::downMagnification(double m) {
    m = clampMagnification(m);
    return m > minMagnification ? m / 2 : m;
}

// A whole note is four quarter widths, shared out by the denominator: an eighth beat is half a
// quarter wide. A denominator below 1 counts as 4.
double KxTrackGeometry::beatWidth(double magnification, int denominator) {
    if (denominator < 1) denominator = 4;
    return clampMagnification(magnification) * quarterNoteWidth * 4 / denominator;
}

// A beat of 15.7 pixels is cut to 15, halved to 7 and doubled to 14; one of 1.5 gives 0 and is
// raised to 2. Being even, half a beat is a whole number of pixels in convertXposFrombar.
int KxTrackGeometry::evenBeatWidth(double magnification, int denominator) {
    // Rounded down to even; never 0, or the shortest beats at the smallest
    // zoom would fold a whole sentence into one column of pixels.
    return std::max(2, 2 * (truncInt(beatWidth(magnification, denominator)) / 2));
}

// Uses the same even beat width as convertXposFrombar, so the row ends where its last bar does,
// plus 2 pixels: 4 bars of 4 beats at 14 pixels make 226.
int KxTrackGeometry::sentenceWidth(double magnification, int numerator, int denominator, int noOfBars) {
    return noOfBars * (numerator * evenBeatWidth(magnification, denominator)) + 2;
}

double KxTrackGeometry::magnification() const {
    if (_steadyDepth > 0) return _steady.magnification;
    return clampMagnification(_host ? _host->magnification() : 1.0);
}

KxSentenceProtocol* KxTrackGeometry::selectedSentence() const {
    if (_steadyDepth > 0) return _steady.sentence;
    return _host ? _host->selectedSentence() : nullptr;
}

// While a scope is open the getters answer from kept values instead of asking the host and the
// sentence again. Nested scopes only raise the depth. Sentence, time signature, zoom and key shift
// must not change meanwhile, since the kept answers would not follow.
KxTrackGeometry::SteadyScope::SteadyScope(const KxTrackGeometry& geometry) : _geometry(geometry) {
    if (_geometry._steadyDepth > 0) {
        ++_geometry._steadyDepth;
        return;
    }
    // Read through the row's own answers (a subclass may give its own)
    // before they are kept.
    Steady steady;
    steady.sentence = _geometry.selectedSentence();
    steady.magnification = _geometry.magnification();
    if (steady.sentence) {
        steady.timeSig = _geometry.timeSig(*steady.sentence);
        steady.beatWidth = beatWidth(steady.magnification, steady.timeSig.denominator);
        steady.evenBeatWidth = evenBeatWidth(steady.magnification, steady.timeSig.denominator);
    }
    steady.keyShift = _geometry.transposingKeyShift();
    _geometry._steady = std::move(steady);
    // A split note kept from earlier must first pass the full comparison in splitNoteNumber before
    // this scope may use the short one.
    _geometry._splitNoteSteady = false;
    // Raised last: the getters called above look at the depth, and with it set earlier they would
    // return the values still being gathered.
    _geometry._steadyDepth = 1;
}

// When the outermost scope ends the depth is 0 again and the getters go back to live values; the
// old ones stay in _steady but are not read.
KxTrackGeometry::SteadyScope::~SteadyScope() { --_geometry._steadyDepth; }

vd::UndoManager* KxTrackGeometry::undoManager() const {
    KxSentenceProtocol* s = selectedSentence();
    return s ? s->undoManager() : nullptr;
}

// Repairs odd values so that callers can divide: the numerator is at least 1, and a denominator
// outside 1 to kWholeNoteTicks becomes 4, which keeps beatTicks at 1 or more. The kept answer
// serves only the sentence it was read from.
KxTrackGeometry::TimeSig KxTrackGeometry::timeSig(const KxSentenceProtocol& s) const {
    if (_steadyDepth > 0 && &s == _steady.sentence) return _steady.timeSig;
    TimeSig t;
    const int n = s.numeratorOfTimeSig();
    const int d = s.denominatorOfTimeSig();
    t.numerator = n > 0 ? n : 1;
    t.denominator = d > 0 && d <= kWholeNoteTicks ? d : 4;
    t.beatTicks = kWholeNoteTicks / t.denominator;
    return t;
}

// Gives 0 without a sentence, so check for one before dividing by it.
double KxTrackGeometry::beatWidth() const {
    if (_steadyDepth > 0) return _steady.beatWidth;
    KxSentenceProtocol* s = selectedSentence();
    return s ? beatWidth(magnification(), timeSig(*s).denominator) : 0;
}

int KxTrackGeometry::evenBeatWidth() const {
    if (_steadyDepth > 0) return _steady.evenBeatWidth;
    KxSentenceProtocol* s = selectedSentence();
    return s ? evenBeatWidth(magnification(), timeSig(*s).denominator) : 0;
}

// ---- Heights ----

double KxTrackGeometry::maxHeight() const {
    return _instrument && _instrument->staffType() == kGrandStaff ? grandStaffHeight : singleStaffHeight;
}

double KxTrackGeometry::height() const {
    return _instrument && !_instrument->isExpand() ? collapsedHeight : maxHeight();
}

// The y of the first letter of octave 1. Each staff step is 4 pixels and an octave 28; on the
// grand staff the upper half lies 24 pixels higher than the lower for the same note.
// convertHeightFromNote repeats these numbers and must stay in step.
int KxTrackGeometry::noteBaseY(int staffType, bool upperHalf) {
    if (staffType == kTrebleStaff) return -44;
    if (staffType == kBassStaff) return 4;
    return upperHalf ? 28 : 4;
}

// ---- Time ----

int KxTrackGeometry::snapGrid() const {
    int grid = kTicksPerStep;
    // Only view types above 1 follow the host's quantise value or the Command key; the others keep
    // the 240-tick grid whatever is held.
    if (_instrument && _instrument->viewType() > 1) {
        grid = _withCommandKey ? kCommandGrid : (_host ? _host->quantiseValue() : kTicksPerStep);
    }
    // A zero or negative quantise value would divide by zero: no snapping.
    return grid > 0 ? grid : 1;
}

// Bars count from 1, beats and ticks from 0; all three are -1 without a sentence. With 4/4, beats
// of 20 pixels and 960 ticks, x = 95 lies 4 beats in: bar index 1, 15 pixels left over, beat 0,
// position 15 / 20 * 960 = 720.
void KxTrackGeometry::convertPoint(vd::Point point, int& bar, int& beat, int& position) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) {
        bar = beat = position = -1;
        return;
    }
    const TimeSig t = timeSig(*s);
    const int px = truncInt(point.x);
    const double w = beatWidth(magnification(), t.denominator);
    const int barIndex = truncInt(px / w) / t.numerator;
    const double rest = px - t.numerator * w * barIndex;
    const int b = truncInt(truncInt(rest) / w);
    const int pos = truncInt((rest - b * w) / w * t.beatTicks);
    const int tick = s->convertFrombar(barIndex + 1, b, pos);
    const int grid = snapGrid();
    // A point left of the row (a drag past its edge) reads as its start:
    // a negative tick would make a place that no document can hold.
    const int snapped = std::max(0, grid * ((tick + grid / 2) / grid));
    // Snapping can carry a tick over a beat or bar line, so all three parts are taken anew from
    // the snapped tick.
    s->convertDuration(snapped, bar, beat, position);
}

// The full-height rectangle of a time span, in exact beat widths. Its x is not interchangeable
// with convertXposFrombar, which places notes by the even width. With a beat of 20 pixels and 960
// ticks a step is 5 pixels, so 480 ticks come out 2 * 5 - 2 = 8 wide; a duration of 0 gives -2, so
// such callers may use only x.
vd::Rect KxTrackGeometry::convertFrombar(int bar, int beat, int position, int duration) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return {};
    const TimeSig t = timeSig(*s);
    const double w = beatWidth();
    // The width of 240 ticks. Taken as a float: beats shorter than 240 ticks
    // (x/32, x/64) would otherwise give a zero divisor.
    const double step = w * kTicksPerStep / t.beatTicks;
    vd::Rect r;
    // The bar width is cut to whole pixels before multiplying: three beats of 20.5 make 61, so bar
    // 3 starts at 122. beatAtX must cut it the same way.
    r.x = std::trunc(w * t.numerator) * (bar - 1) +
          double(t.beatTicks * beat + position) / kTicksPerStep * step;
    // Spans that are not whole 240-tick steps keep their share instead of
    // being cut down to whole steps (a 120-tick span would come out -2 wide).
    r.width = double(duration) / kTicksPerStep * step - 2;
    r.y = 0;
    r.height = boundsHeight();
    return r;
}

int KxTrackGeometry::convertXposFrombar(int bar, int beat, int position) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return 0;
    const TimeSig t = timeSig(*s);
    const int e = evenBeatWidth();
    // Held at 1 because a beat of a single tick would give a zero divisor.
    const int halfBeat = std::max(1, t.beatTicks / 2);
    return truncInt(double(t.numerator) * e * (bar - 1) +
                    double(t.beatTicks * beat + position) / halfBeat * (e / 2));
}

int KxTrackGeometry::convertFrombar(int bar, int beat, int position) const {
    KxSentenceProtocol* s = selectedSentence();
    return s ? s->convertFrombar(bar, beat, position) : -1;
}

void KxTrackGeometry::convertDuration(int tick, int& bar, int& beat, int& position) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) {
        bar = beat = position = -1;
        return;
    }
    s->convertDuration(tick, bar, beat, position);
}

// ---- Pitch ----

std::optional<std::string> KxTrackGeometry::transposingKeyShift() const {
    if (_steadyDepth > 0) return _steady.keyShift;
    if (!_instrument) return std::nullopt;
    const auto& shift = _instrument->keyShift();
    // A shift of "C " counts as no transposition, so callers treat an empty answer as written and
    // sounding pitch being equal.
    if (!shift || *shift == "C ") return std::nullopt;
    return shift;
}

// Reads a height as a written note, with its accidental taken from the key signature. Null comes
// back outside the note margins, inside the grand staff's split band and below the base. On a bass
// staff y = 64 gives offset 61, step 15, so octave 3 and the table's second letter.
std::shared_ptr<KxNote> KxTrackGeometry::writtenNoteAtBar(int bar, double y) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!_instrument || !s) return nullptr;
    const int staffType = _instrument->staffType();
    const int split = _instrument->clefDivergingAtBar(bar);
    const int base = noteBaseY(staffType, y >= split);
    if (y < noteMargin || y > maxHeight() - noteMargin) return nullptr;
    if (staffType == kGrandStaff && y >= split - redBeltHeight && y < split) return nullptr;
    // Integer division toward zero: the band from 1 px below a note's
    // height to 3 px above it reads as that note.
    const int offset = truncInt(y - base + 1);
    // Below the staff's base (a split dragged very low) there is no step.
    if (offset < 0) return nullptr;
    const int q = offset / 4;
    const int oct = q / 7 + 1;
    const std::string letter = KxStaff::convertTable()[q % 7];

    std::string accidental = " ";
    // The signature is that of the written key, the sentence's root moved by the track's shift,
    // since the letter was read from the written staff.
    const std::string key = KxChord::transposeShiftRoot(s->rootKey(), _instrument->keyShift());
    if (const auto* signature = KxStaff::keyMap(key, s->keyMode())) {
        for (const auto& name : *signature) {
            // A signature entry holds the letter first and its accidental second; a letter without
            // an entry keeps the blank accidental.
            if (name.size() >= 2 && name[0] == letter[0]) {
                accidental = name.substr(1, 1);
                break;
            }
        }
    }
    return std::make_shared<KxNote>(letter + accidental, oct, 127, KxNote::kPlain);
}

// Reads the written note first and then transposes it to the sounding one, the reverse of
// convertHeightFromNote. The bar is the snapped one, and it decides which split line applies. The
// returned note has velocity 127 on both paths.
std::shared_ptr<KxNote> KxTrackGeometry::convertNoteFromPoint(vd::Point point) const {
    if (!_instrument) return nullptr;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    auto note = writtenNoteAtBar(bar, point.y);
    if (!note) return nullptr;
    if (const auto shift = transposingKeyShift()) {
        note = KxNote::transNoteFrom(*note, "C ", *shift, *shift == "Eb");
        if (note) note->setVelocity(127);
    }
    return note;
}

// Turns a sounding note into its written form, then into a height, clef, stem direction and ledger
// lines. Without a note, instrument or sentence the info stays as constructed.
KxNoteInfo KxTrackGeometry::convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const {
    KxNoteInfo info;
    KxSentenceProtocol* s = selectedSentence();
    if (!note || !_instrument || !s) return info;

    std::shared_ptr<KxNote> written = note;
    if (const auto shift = transposingKeyShift()) {
        const std::string key = s->rootKey();
        // Drawn where it is written, even beyond the MIDI range: folded into
        // it, the top (or bottom) notes would stand an octave off their place.
        written = KxNote::writtenNoteFrom(*note, key, KxChord::transposeShiftRoot(key, shift), *shift != "Eb");
        if (!written) written = note;
    }
    int number = 0, accidental = 0, noteHeight = 0;
    KxNote::numberFromName(written->noteName(), written->oct(), number, accidental, noteHeight);

    const int staffType = _instrument->staffType();
    int base = 0;
    if (staffType == kTrebleStaff) {
        base = -44;
        info.middleLine = 64;
        info.inGclef = true;
    } else if (staffType == kBassStaff) {
        base = 4;
        info.middleLine = 64;
        info.inGclef = false;
    } else {
        // The split line is a place on the written staff, so the written
        // note is weighed against the written split note (a transposing
        // track would otherwise put notes into the red belt).
        const int splitNumber = splitNoteNumber(bar, _instrument->clefDivergingAtBar(bar));
        // A negative split number means no note could be read at the split line; the note then
        // goes to the upper half.
        const bool upper = splitNumber < 0 || written->realNoteNumber() >= splitNumber;
        base = upper ? 28 : 4;
        info.middleLine = upper ? 136 : 64;
        info.inGclef = upper;
    }
    info.note = written;
    // Note height 1 stands on the base. On a bass staff note height 16 gives 4 + 64 - 4 = 64,
    // which is the middle line, so the stem points down.
    info.height = float(base + 4 * noteHeight - 4);
    info.stemDown = info.height >= info.middleLine;

    const double y = info.height;
    const bool grand = staffType != kTrebleStaff && staffType != kBassStaff;
    // Ledger lines stand 8 pixels apart, every second step, and stop at the note: above a top line
    // at 80, a note at 92 gets only 88, one at 96 gets 88 and 96. Single staves use the lower
    // staff's lines, and only a grand staff note in the upper half is measured down from the upper
    // staff.
    if (grand && y > upperStaffLines.back()) {
        for (int line = upperStaffLines.back() + 8; line <= y; line += 8) info.ledgerLines.push_back(line);
    } else if (grand && info.inGclef) {
        if (y < upperStaffLines.front())
            for (int line = upperStaffLines.front() - 8; line >= y; line -= 8) info.ledgerLines.push_back(line);
    } else if (y > lowerStaffLines.back()) {
        for (int line = lowerStaffLines.back() + 8; line <= y; line += 8) info.ledgerLines.push_back(line);
    } else if (y < lowerStaffLines.front()) {
        for (int line = lowerStaffLines.front() - 8; line >= y; line -= 8) info.ledgerLines.push_back(line);
    }
    return info;
}

// The number of the note at the split line, or -1 for none, kept between calls. The caller must
// have checked instrument and sentence, and split must be this bar's own: the bar is not compared
// because it affects the result only through its split.
int KxTrackGeometry::splitNoteNumber(int bar, int split) const {
    // Within a scope the sentence and keys were compared once already, so only what can differ
    // between calls is checked here.
    if (_steadyDepth > 0 && _splitNoteSteady && _splitNote && _splitNote->split == split &&
        _splitNote->staffType == _instrument->staffType())
        return _splitNote->number;
    KxSentenceProtocol* s = selectedSentence();
    const std::string rootKey = s->rootKey();
    const int keyMode = s->keyMode();
    const int staffType = _instrument->staffType();
    const auto& keyShift = _instrument->keyShift();
    const auto& kept = _splitNote;
    if (kept && kept->sentence == s && kept->split == split && kept->staffType == staffType &&
        kept->keyMode == keyMode && kept->rootKey == rootKey && kept->keyShift == keyShift) {
        _splitNoteSteady = _steadyDepth > 0;
        return kept->number;
    }
    const auto note = writtenNoteAtBar(bar, split);
    _splitNote = SplitNote{s, split, staffType, keyMode, rootKey, keyShift, note ? note->realNoteNumber() : -1};
    _splitNoteSteady = _steadyDepth > 0;
    return _splitNote->number;
}

KxNoteHeight KxTrackGeometry::convertHeightFromNote(const KxNote& note, int bar) const {
    // A non-owning handle: the record's note is dropped before returning.
    const std::shared_ptr<KxNote> handle(std::shared_ptr<KxNote>(), const_cast<KxNote*>(&note));
    const KxNoteInfo info = convertHeightFromNote(handle, bar);
    return {info.height, info.inGclef};
}

// The band directly below the split line, the same one in which writtenNoteAtBar finds no note,
// laid on the even beat grid like the notes.
vd::Rect KxTrackGeometry::redBeltRect(int bar) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || !_instrument || _instrument->staffType() != kGrandStaff) return {};
    const TimeSig t = timeSig(*s);
    const int split = _instrument->clefDivergingAtBar(bar);
    return {double(convertXposFrombar(bar, 0, 0)), double(split - redBeltHeight),
            double(t.numerator * evenBeatWidth(magnification(), t.denominator)), double(redBeltHeight)};
}

// ---- Containers ----

vd::Rect KxTrackGeometry::convertRect(const KxContainer* container) const {
    // Chord containers must leave here, because the cast below holds only for note containers.
    if (!container || container->containerClass() == KxContainerClass::Chord) return {};
    const auto* c = static_cast<const KxNoteContainer*>(container);
    const double x1 = convertXposFrombar(c->bar(), c->beat(), c->position());
    double x2 = convertXposFrombar(c->bar(), c->beat(), c->position() + c->noteDuration());
    // Spans of 3 pixels or less are taken as 4, so that after the 3 pixel gap cut off below a
    // short note still has 1 pixel to draw and hit.
    if (x2 - x1 <= 3) x2 = x1 + 4;

    const int kind = c->kind();
    // Relies on the order of the kinds: up to kRest the box follows the duration, from there to
    // kTempo it is 20 pixels wide, and later kinds become a 4 pixel square in the message lane
    // with its top at the value.
    if (kind <= KxContainer::kTempo) {
        const double y = convertHeightFromNote(c->note(), c->bar()).height;
        const double right = kind <= KxContainer::kRest ? x2 - 3 : x1 + 20;
        return KxRectFromPoints({x1, y - 3}, {right, y + 3});
    }
    const int v = messageTopY(kind, c->dynamic());
    return KxRectFromPoints({x1, double(v - 4)}, {x1 + 4, double(v)});
}

// Pitch bend has 14 bits and is scaled down to the 0 to 127 range of the other messages: 8192
// stands at 64 above the lane's bottom.
int KxTrackGeometry::messageTopY(int kind, int value) {
    return (isPitchBendKind(kind) ? value / 128 : value) + messageLaneBottom;
}

// The inverse of messageTopY, held to the lane. NaN is caught first because std::clamp would pass
// it on to the int cast. Pitch bend comes back in steps of 128, so 8200 drawn and read again is
// 8192.
int KxTrackGeometry::messageValueAtY(int kind, double y) {
    const double held = std::isnan(y) ? messageLaneBottom : std::clamp(y, double(messageLaneBottom), double(messageLaneTop));
    const int value = truncInt(held) - messageLaneBottom;
    return isPitchBendKind(kind) ? value * 128 : value;
}

// Widens a band to whole beats, both end beats included. With 4/4 and beats of 20 pixels, a band
// from 25 to 50 touches beats 1 and 2 and becomes 20 to 60.
vd::Rect KxTrackGeometry::convertBeatRect(vd::Rect rect) const {
    if (rect == vd::Rect{}) return {};
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return {};
    const int numerator = timeSig(*s).numerator;
    if (numerator < 1) return {};
    auto xOf = [&](int beat) { return convertFrombar(beat / numerator + 1, beat % numerator, 0, 0).x; };
    const double left = xOf(beatAtX(rect.x));
    const double right = xOf(beatAtX(rect.maxX()) + 1);
    return {left, 0, right - left, boundsHeight()};
}

// Counts beats from 0 across the whole sentence, without snapping. An x left of the row reads as
// beat 0; -1 means there is no sentence.
int KxTrackGeometry::beatAtX(double x) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s) return -1;
    const TimeSig t = timeSig(*s);
    const double w = beatWidth();
    // A bar's width is cut to whole pixels, as convertFrombar places bars.
    const double barWidth = std::trunc(w * t.numerator);
    if (t.numerator < 1 || w <= 0 || barWidth <= 0) return 0;
    const double at = std::max(0.0, x);
    const int bar = truncInt(at / barWidth);
    const int beat = std::min(t.numerator - 1, truncInt((at - bar * barWidth) / w));
    return bar * t.numerator + beat;
}

std::shared_ptr<KxContainer> KxTrackGeometry::containerUnderPoint(vd::Point point) const {
    if (!_instrument || !selectedSentence()) return nullptr;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    const int createKind = _instrument->createKind();
    // When the track creates a message kind, only that kind can be hit; otherwise the filter is
    // -1.
    const int filter = createKind < KxContainer::kFirstMessage ? -1 : createKind;
    auto candidates = _instrument->contentsInBar(bar, -1, -1, -1, filter);
    // A point near the end of a bar snaps to the start of the next, while the container under it
    // is filed in the bar before. That bar is searched too, after the snapped one, so the latter
    // wins.
    if (bar > 1 && beat == 0 && position == 0) {
        auto before = _instrument->contentsInBar(bar - 1, -1, -1, -1, filter);
        candidates.insert(candidates.end(), before.begin(), before.end());
    }
    for (const auto& c : candidates) {
        if (c->containerClass() == KxContainerClass::Chord) continue;
        if (static_cast<const KxNoteContainer&>(*c).bounds().contains(point)) return c;
    }
    return nullptr;
}

std::vector<std::shared_ptr<KxNoteContainer>> KxTrackGeometry::containersUnderPointX(vd::Point point) const {
    std::vector<std::shared_ptr<KxNoteContainer>> found;
    if (!_instrument || !selectedSentence()) return found;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    for (const auto& c : _instrument->contentsInBar(bar, -1, -1, -1, 0)) {
        if (c->containerClass() == KxContainerClass::Chord) continue;
        auto n = std::static_pointer_cast<KxNoteContainer>(c);
        const vd::Rect r = n->bounds();
        // The right edge is excluded, so a point where one box ends and another begins finds only
        // the second.
        if (r.x <= point.x && point.x < r.maxX()) found.push_back(std::move(n));
    }
    return found;
}

std::shared_ptr<KxContainer> KxTrackGeometry::containerUndercontainer(const KxContainer* container) const {
    if (!_instrument || !container || container->containerClass() == KxContainerClass::Chord) return nullptr;
    const int bar = _instrument->viewType() <= 1 ? container->bar() : 0;
    vd::Rect mine = static_cast<const KxNoteContainer*>(container)->bounds();
    // With both heights cut to 1 pixel only the bottom edges count. Boxes of neighbouring steps
    // are 6 pixels high but 4 apart, so at full height they would overlap.
    mine.height = 1;
    for (const auto& c : _instrument->contentsInBar(bar, -1, -1, -1, -1)) {
        if (c.get() == container || c->containerClass() == KxContainerClass::Chord) continue;
        vd::Rect r = static_cast<const KxNoteContainer&>(*c).bounds();
        r.height = 1;
        if (intersects(mine, r)) return c;
    }
    return nullptr;
}

std::shared_ptr<KxChord> KxTrackGeometry::chordUnderPoint(vd::Point point) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || !s->chordTrack()) return nullptr;
    int bar = 0, beat = 0, position = 0;
    convertPoint(point, bar, beat, position);
    for (const auto& c : s->chordTrack()->contents()) {
        // The bar before is accepted as well, for chords that reach over the bar line and for
        // points that snapping moved into the next bar.
        if (c->bar() != bar && c->bar() != bar - 1) continue;
        const vd::Rect r = convertFrombar(c->bar(), c->beat(), c->position(), c->noteDuration());
        if (!r.contains(point)) continue;
        if (c->containerClass() != KxContainerClass::Chord) continue;
        return static_cast<const KxChordContainer&>(*c).chord();
    }
    return nullptr;
}

// Covers the container's whole bar and the one after it, so that what it draws across the bar line
// is repainted too.
vd::Rect KxTrackGeometry::invalidationRect(const KxContainer* container) const {
    KxSentenceProtocol* s = selectedSentence();
    if (!s || !container) return {};
    const TimeSig t = timeSig(*s);
    const int barTicks = t.numerator * t.beatTicks;
    return unionRect(convertFrombar(container->bar(), 0, 0, barTicks),
                     convertFrombar(container->bar() + 1, 0, 0, barTicks));
}

void KxTrackGeometry::invalidateContainer(const KxContainer* container) {
    const vd::Rect r = invalidationRect(container);
    if (!r.isEmpty()) markNeedsDisplay(r);
}

// Placing comes first and moving marks second, because setNote may re-file a container, which must
// not happen while placeContainers walks the track's contents.
void KxTrackGeometry::resetContainersBounds() { bringMarksIntoRow(placeContainers()); }

std::vector<KxNoteContainer*> KxTrackGeometry::placeContainers() {
    std::vector<KxNoteContainer*> outside;
    const SteadyScope steady(*this);
    if (!_instrument || !selectedSentence()) return outside;
    const double top = maxHeight() - noteMargin;
    for (const auto& c : _instrument->contents()) {
        if (c->containerClass() == KxContainerClass::Chord) continue;
        auto& n = static_cast<KxNoteContainer&>(*c);
        const vd::Rect r = convertRect(&n);
        n.setBounds(r);
        // Notes and rests may stand beyond the margins; later kinds are collected for
        // bringMarksIntoRow. The raw pointers hold only as long as the track keeps the containers.
        if (n.kind() > KxContainer::kRest && (r.y > top || r.y < noteMargin)) outside.push_back(&n);
    }
    return outside;
}

void KxTrackGeometry::bringMarksIntoRow(const std::vector<KxNoteContainer*>& marks) {
    if (marks.empty() || !_instrument || !selectedSentence()) return;
    const double top = maxHeight() - noteMargin;
    // setNote keeps every container in the track, though it may re-file it.
    for (KxNoteContainer* n : marks) {
        vd::Rect r = n->bounds();
        // The limits themselves are still readable heights for writtenNoteAtBar, so a mark lands
        // just inside. If no note is found there, the mark keeps its note and place.
        if (r.y > top) {
            if (auto note = convertNoteFromPoint({r.x, top})) {
                n->setNote(note);
                r = convertRect(n);
            }
        }
        // Tests the rectangle as the step above left it, so a mark already moved down from the top
        // is checked against the bottom too.
        if (r.y < noteMargin) {
            if (auto note = convertNoteFromPoint({r.x, double(noteMargin)})) {
                n->setNote(note);
                r = convertRect(n);
            }
        }
        n->setBounds(r);
    }
}

// ---- The step-entry note ----

void KxTrackGeometry::initEntryContainer() {
    // Replaces any earlier entry note with a new one at the start of bar 1, one 240-tick step
    // long. It refers to the track but is not added to its contents here.
    auto entry = std::make_shared<KxNoteContainer>();
    const bool bass = _instrument && _instrument->staffType() == kBassStaff;
    entry->setKind(KxContainer::kNote);
    entry->setTrack(_instrument);
    entry->setNote_noUndo(std::make_shared<KxNote>(bass ? "F " : "C ", bass ? 5 : 7, 127, KxNote::kPlain));
    entry->setBar_noUndo(1, 0, 0, 240);
    _entryNoteContainer = std::move(entry);
}

// ---- Drum lanes ----

namespace {
// Lanes beyond drumLaneCount are ignored, and a shorter map limits the loops to what it holds.
int laidOutLanes(const KxTrackGeometry::DrumLanes& map) {
    return int(std::min<std::size_t>(map.size(), KxTrackGeometry::drumLaneCount));
}
}  // namespace

// The last lane whose height is at or below y, which expects heights to rise with the index. With
// lanes at 10, 18 and 26, y = 20 gives lane 1, and y = 5 falls back to lane 0. Only an empty map
// gives -1.
int KxTrackGeometry::drumLaneAtY(const DrumLanes& map, double y) {
    const int n = laidOutLanes(map);
    if (n == 0) return -1;
    int lane = 0;
    for (int i = 0; i < n; ++i)
        if (map[i] && map[i]->noteHeight() <= y) lane = i;
    return lane;
}

// The direction matters only when several lanes share a number: it decides whether the lowest or
// the highest index is returned.
int KxTrackGeometry::drumLaneOfNumber(const DrumLanes& map, int number, bool fromTop) {
    const int n = laidOutLanes(map);
    for (int k = 0; k < n; ++k) {
        const int i = fromTop ? n - 1 - k : k;
        if (map[i] && map[i]->noteNumber() == number) return i;
    }
    return -1;
}

// Builds a new note on each call, so changing the result leaves the map as it is. A lane out of
// range or unfilled gives null.
std::shared_ptr<KxNote> KxTrackGeometry::drumNoteOfLane(const DrumLanes& map, int lane) {
    if (lane < 0 || lane >= laidOutLanes(map) || !map[lane]) return nullptr;
    return std::make_shared<KxNote>(int(map[lane]->noteNumber()), 127, KxNote::kChordVoice);
}

std::shared_ptr<KxNote> KxTrackGeometry::drumNoteAtY(const DrumLanes& map, double y) {
    return drumNoteOfLane(map, drumLaneAtY(map, y));
}

// A null note, or one without a lane, stays at the bottom margin. Otherwise the height is 4 pixels
// above the lane's own; a lane index of 0 or more also means its entry is not null.
KxNoteInfo KxTrackGeometry::drumHeightFromNote(const DrumLanes& map, const std::shared_ptr<KxNote>& note) {
    KxNoteInfo info;
    info.note = note;
    info.height = float(noteMargin);
    if (!note) return info;
    const int lane = drumLaneOfNumber(map, note->realNoteNumber());
    if (lane >= 0) info.height = map[lane]->noteHeight() + 4;
    return info;
}
