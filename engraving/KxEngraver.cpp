/*
 * Decides beams, heads, signs, stems, slurs and ties for one row and stores them in its
 * KxRowEngraving. The passes run in that order because each reads what earlier ones stored: stems
 * follow the beam marks, and curves follow the stems' directions and articulation heights. Each
 * step opens a Pass; nested ones share a memo of heights and chords that is emptied when the
 * outermost ends, so the model must stand still meanwhile. The look-ups whose names begin with
 * "kept" rely on such a pass being open. engraveAllKept() compares digests of the inputs with
 * those of the last run and repeats just the steps that a change affects.
 */
#include "engraving/KxEngraver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "engraving/KxAccidentalPass.h"
#include "engraving/KxCurvePass.h"
#include "model/KxBarInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxTrackGeometry.h"

namespace {

// The order in which every pass visits the staff places of a row.
constexpr struct {
    int part;
    bool inGclef;
} kPlaces[4] = {{0, true}, {0, false}, {1, true}, {1, false}};

constexpr int kBeamableEighths = 720;  // x/8: at most a dotted eighth joins a beam

int truncInt(double v) { return static_cast<int>(std::trunc(v)); }

// Gives null for an empty pointer or a chord container. The cast rests on every other class of
// container being a KxNoteContainer.
const KxNoteContainer* asNote(const std::shared_ptr<KxContainer>& c) {
    if (!c || c->containerClass() == KxContainerClass::Chord) return nullptr;
    return static_cast<const KxNoteContainer*>(c.get());
}

// The result holds plain pointers, so it is good only while the containers themselves live.
KxEngraver::Chord notesOf(const KxTrack::ContainerList& list) {
    KxEngraver::Chord out;
    out.reserve(list.size());
    for (const auto& c : list)
        if (const auto* n = asNote(c)) out.push_back(n);
    return out;
}

bool samePlace(const KxNoteContainer& c, int beat, int position) {
    return c.beat() == beat && c.position() == position;
}

}  // namespace

// What the look-ups found during the running pass. Nothing in here notices a change of the model,
// so the contents are dropped when the outermost Pass ends.
struct KxEngraver::Memo {
    struct HeadKey {
        const KxNote* head;
        int bar;
        bool operator==(const HeadKey&) const = default;
    };
    struct PlaceKey {
        // part -1 is a key of its own, meaning the notes of all voices at the place.
        int bar, beat, position, part;
        bool inGclef;
        bool operator==(const PlaceKey&) const = default;
    };
    struct Hash {
        // The mix depends on the order of the values, so places with beat and position exchanged
        // do not simply share a hash.
        static std::size_t mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
        std::size_t operator()(const HeadKey& k) const {
            return mix(std::hash<const void*>()(k.head), std::size_t(k.bar));
        }
        std::size_t operator()(const PlaceKey& k) const {
            std::size_t h = std::size_t(k.bar);
            for (int v : {k.beat, k.position, k.part, int(k.inGclef)}) h = mix(h, std::size_t(v));
            return h;
        }
    };
    // The head is held so that no other note takes its address while kept.
    struct KeptHead {
        std::shared_ptr<KxNote> head;
        KxNoteInfo info;
    };
    std::unordered_map<HeadKey, KeptHead, Hash> heads;
    // The chords of places of other voices, or before the first bar.
    std::unordered_map<PlaceKey, Chord, Hash> chords;
    // The chords of voices 0 and 1 (and of both) by bar, each bar's places
    // filed at once and then left alone: a bar's few places are searched in
    // a line, so that the working set is a bar, not the whole row. A deque,
    // so that a chord handed out stays where it is while later bars are
    // filed.
    struct Bar {
        // Set for a bar without any chord too, so that an empty bar is not walked again at each
        // question.
        bool filed = false;
        std::vector<std::pair<PlaceKey, Chord>> places;
    };
    // Indexed by the bar number itself; slot 0 stays empty, as keptChord() comes here for bars
    // from 1.
    std::deque<Bar> bars;
    // [part][half] of the whole track.
    std::array<std::array<std::optional<Chord>, 2>, 2> halves;
    // The row's zoom, sentence and key stand still with the model.
    std::optional<KxTrackGeometry::SteadyScope> steady;
};

KxEngraver::Pass::Pass(const KxEngraver& engraver) : _engraver(engraver) {
    // Only the outermost pass prepares the memo; a nested one just raises the depth. This lets
    // each public step open a pass of its own and still share the look-ups of the step that called
    // it.
    if (_engraver._passDepth++ == 0) {
        if (!_engraver._memo) _engraver._memo = std::make_shared<Memo>();
        _engraver._memo->steady.emplace(_engraver._geometry);
        // Room for every container up front: growing the tables while a long
        // row is engraved would rehash them again and again.
        if (const KxTrack* t = _engraver.track()) {
            const std::size_t n = t->contents().size();
            _engraver._memo->heads.reserve(n);

            _engraver._state._entries.reserve(n);
        }
        // The state is being changed: it no longer answers for the kept inputs.
        _engraver._state._inputs.reset();
        _engraver._state._xInputs.reset();
        _engraver._state._keyInputs.reset();
        _engraver._state._heads.reset();
    }
}

KxEngraver::Pass::~Pass() {
    // Chords, heads and halves handed out by reference end here, so no caller may hold on to one
    // past its outermost pass.
    if (--_engraver._passDepth == 0) {
        _engraver._memo->heads.clear();
        _engraver._memo->chords.clear();
        _engraver._memo->bars.clear();
        for (auto& part : _engraver._memo->halves)
            for (auto& half : part) half.reset();
        _engraver._memo->steady.reset();
    }
}

const KxNoteInfo& KxEngraver::keptNoteInfo(const std::shared_ptr<KxNote>& head, int bar) const {
    // The height is converted once for a head and bar. The bar belongs to the key because the
    // conversion takes it. The returned reference survives later insertions, since an
    // unordered_map does not move its elements when it grows.
    auto [it, made] = _memo->heads.try_emplace(Memo::HeadKey{head.get(), bar});
    if (made) it->second = {head, _geometry.convertHeightFromNote(head, bar)};
    return it->second.info;
}

const KxEngraver::Chord& KxEngraver::keptChord(int bar, int beat, int position, int part, bool inGclef) const {
    // Answers from one of two stores: voices 0, 1 and -1 from bar 1 on come from the list of the
    // bar, anything else from the map, filled by findChord() one place at a time. Both stores have
    // to pick the same notes for the same question.
    const Memo::PlaceKey key{bar, beat, position, part, inGclef};
    if ((part == -1 || part == 0 || part == 1) && bar >= 1) {
        // The chords of a place are asked for place by place along the bar:
        // one walk over the bar files them all, of each voice and of both.
        auto& bars = _memo->bars;
        // Growing a deque at its end leaves references to its elements valid, so chords returned
        // for earlier bars remain usable.
        if (bars.size() <= std::size_t(bar)) bars.resize(std::size_t(bar) + 1);
        Memo::Bar& entry = bars[std::size_t(bar)];
        if (!entry.filed) {
            entry.filed = true;
            fileChords(bar);
        }
        for (const auto& [place, chord] : entry.places)
            if (place == key) return chord;
        // One shared empty chord, so that a reference can be returned for a place where nothing
        // stands.
        static const Chord kNone;
        return kNone;  // no chord stands there
    }
    if (auto it = _memo->chords.find(key); it != _memo->chords.end()) return it->second;
    auto [it, made] = _memo->chords.try_emplace(key);
    if (made) it->second = findChord(bar, beat, position, part, inGclef);
    return it->second;
}

void KxEngraver::fileChords(int bar) const {
    const KxTrack* t = track();
    const auto entry = t ? t->barInfoAtBar(bar) : nullptr;
    // Without a track or a bar entry the list stays empty, and keptChord() answers with its empty
    // chord.
    if (!entry) return;
    auto& places = _memo->bars[std::size_t(bar)].places;
    auto file = [&places](const Memo::PlaceKey& key, const KxNoteContainer* n) {
        // Adds to the chord already filed for the place or opens a new one, so the heads of a
        // chord keep the bar's order.
        for (auto& [place, chord] : places)
            if (place == key) {
                chord.push_back(n);
                return;
            }
        places.emplace_back(key, Chord{n});
    };
    // As findChord picks them, in the bar's order.
    for (const auto& c : entry->barContents()) {
        const auto* n = asNote(c);
        if (!n || (n->kind() != KxContainer::kNote && n->kind() != KxContainer::kRest) || n->bar() != bar) continue;
        // Of other voices the map answers, as findChord finds them.
        if (n->part() == 0 || n->part() == 1 || n->part() == -1)
            file(Memo::PlaceKey{bar, n->beat(), n->position(), n->part(), n->inGclef()}, n);
        // Both voices together, as part -1 asks.
        if (n->part() != -1) file(Memo::PlaceKey{bar, n->beat(), n->position(), -1, n->inGclef()}, n);
    }
}

const KxEngraver::Chord& KxEngraver::keptHalf(int part, bool inGclef) const {
    // Any part but 1 lands in the slot of voice 0, so callers must pass 0 or 1. The empty optional
    // tells "not asked yet" from a half without notes.
    auto& kept = _memo->halves[std::size_t(part == 1 ? 1 : 0)][inGclef ? 1 : 0];
    if (!kept) {
        const KxTrack* t = track();
        kept = t ? notesOf(t->contentsInBar(-1, -1, -1, part, inGclef, 1)) : Chord();
    }
    return *kept;
}

// Without an instrument the view type counts as -1, which makes the row Plain.
KxEngraver::KxEngraver(const KxTrackGeometry& geometry, KxRowEngraving& state)
    : KxEngraver(geometry, state,
                 rowKindOfViewType(geometry.instrument() ? geometry.instrument()->viewType() : -1)) {}

KxEngraver::KxEngraver(const KxTrackGeometry& geometry, KxRowEngraving& state, KxEngravingRowKind kind)
    : _geometry(geometry), _state(state), _kind(kind) {}

KxEngravingRowKind KxEngraver::rowKindOfViewType(int viewType) {
    if (viewType == 0) return KxEngravingRowKind::Note;
    if (viewType == 1) return KxEngravingRowKind::ChordNote;
    return KxEngravingRowKind::Plain;
}

KxEngravingRowKind KxEngraver::printRowKindOfViewType(int viewType) {
    // Has no Plain result: view type 3, for instance, is Plain in rowKindOfViewType() and Note
    // here.
    return viewType == 1 ? KxEngravingRowKind::ChordNote : KxEngravingRowKind::Note;
}

KxTrack* KxEngraver::track() const { return _geometry.instrument(); }

// ---- Drivers ----

namespace {
// A mere count that guards no other data, so relaxed ordering is enough.
std::atomic<std::uint64_t> g_engravedBars{0};

int barsOf(const KxTrackGeometry& geometry) {
    KxSentenceProtocol* s = geometry.selectedSentence();
    return s ? s->noOfBars() : 0;
}
}  // namespace

std::uint64_t KxEngraver::engravedBars() { return g_engravedBars.load(std::memory_order_relaxed); }

void KxEngraver::engraveAll() {
    const Pass pass(*this);
    g_engravedBars.fetch_add(std::uint64_t(std::max(barsOf(_geometry), 0)), std::memory_order_relaxed);
    _state.dropGone();
    // A full run starts from nothing, so that a row engraves the same
    // whatever it showed before: what the passes do not reach (a note past
    // the last bar, the articulation height of a group left open, the heads
    // and ties of another kind of row) reads as in a new state.
    _state.clearDecisions();
    KxSentenceProtocol* s = _geometry.selectedSentence();
    const int bars = s ? s->noOfBars() : 0;
    // The beams come first, because the stem pass groups the notes by these marks.
    for (int bar = 1; bar <= bars; ++bar)
        for (const auto& p : kPlaces) decideBalken(bar, p.part, p.inGclef);
    engraveFromNoteImages();
}

namespace {

// FNV-1a over 64-bit words.
class Digest {
public:
    Digest& operator<<(std::uint64_t v) {
        // The order of the values counts: the same values fed in another order generally give
        // another digest.
        _h = (_h ^ v) * 0x100000001b3ULL;
        return *this;
    }
    Digest& operator<<(const std::string& text) {
        *this << text.size();
        for (unsigned char ch : text) *this << ch;
        return *this;
    }
    // A pointer counts by its address: an equal object at another address reads as a change.
    Digest& operator<<(const void* p) { return *this << std::uint64_t(reinterpret_cast<std::uintptr_t>(p)); }
    Digest& operator<<(double v) {
        std::uint64_t bits = 0;
        // The bits are compared, not the value, so 0.0 and -0.0 count as different.
        std::memcpy(&bits, &v, sizeof bits);
        return *this << bits;
    }
    Digest& operator<<(int v) { return *this << std::uint64_t(std::int64_t(v)); }
    Digest& operator<<(bool v) { return *this << std::uint64_t(v); }
    std::uint64_t value() const { return _h; }

private:
    std::uint64_t _h = 0xcbf29ce484222325ULL;
};

}  // namespace

// Covers what the beams, stems and curves are decided from, apart from the key and the x
// positions. Those have digests of their own, so that engraveAllKept() can tell a change of key or
// zoom from a change of the notes.
std::optional<std::uint64_t> KxEngraver::inputsDigest() const {
    Digest d;
    const KxTrack* t = track();
    KxSentenceProtocol* s = _geometry.selectedSentence();
    d << int(_kind) << static_cast<const void*>(t) << static_cast<const void*>(s) << _geometry.boundsHeight();
    if (!t || !s) return d.value();
    const KxAccidentalPass chordNotes(*this);
    const int bars = s->noOfBars();
    d << bars << s->numeratorOfTimeSig() << s->denominatorOfTimeSig();
    d << t->staffType() << t->viewType();
    // Goes one bar past the last, so a change of clef there is noticed as well.
    for (int bar = 1; bar <= bars + 1; ++bar) d << t->clefDivergingAtBar(bar);
    for (const auto& c : t->contents()) {
        d << static_cast<const void*>(c.get()) << int(c->containerClass());
        const auto* n = asNote(c);
        if (!n) continue;
        d << n->kind() << n->bar() << n->beat() << n->position() << n->noteDuration() << n->part() << n->inGclef()
          << n->tie() << n->slur() << n->triplet() << n->reverse() << n->vcoeff();
        const KxNote* note = n->note().get();
        d << static_cast<const void*>(note);
        if (note) d << note->noteName() << note->oct() << note->realNoteNumber() << note->kind();
        // A pattern's heads are the notes of the chord in force at its place.
        if (_kind == KxEngravingRowKind::ChordNote && n->kind() == KxContainer::kNote) {
            const auto heads = chordNotes.chordNotes(*n);
            // The number of heads goes in before them, which keeps the heads of one pattern apart
            // from what follows.
            d << heads.size();
            for (const auto& h : heads) d << h->noteName() << h->oct() << h->realNoteNumber() << h->kind();
        }
    }
    return d.value();
}

std::uint64_t KxEngraver::keyDigest() const {
    Digest d;
    const KxTrack* t = track();
    KxSentenceProtocol* s = _geometry.selectedSentence();
    if (s) d << s->rootKey() << s->keyMode();
    // Whether a shift is set goes in separately, since a missing shift and an empty one both give
    // an empty string.
    if (t) d << t->keyShift().has_value() << t->keyShift().value_or(std::string());
    return d.value();
}

// Covers where the heads ended up: height, staff half, stem side, ledger lines and written note.
// On a chord-note row heads() reads the state, so decideNoteImage() must have run before this for
// the result to be current. It also needs an open pass.
std::uint64_t KxEngraver::headsDigest() const {
    Digest d;
    const KxTrack* t = track();
    if (!t) return d.value();
    for (const auto& c : t->contents()) {
        const auto* n = asNote(c);
        if (!n) continue;
        for (const auto& head : heads(*n)) {
            if (!head) continue;
            const KxNoteInfo& info = keptNoteInfo(head, n->bar());
            d << double(info.height) << info.inGclef << info.stemDown << double(info.middleLine)
              << info.ledgerLines.size();
            for (int y : info.ledgerLines) d << y;
            const KxNote* written = info.note.get();
            d << static_cast<const void*>(written);
            if (written) d << written->noteName() << written->oct() << written->realNoteNumber() << written->kind();
        }
    }
    return d.value();
}

std::uint64_t KxEngraver::xDigest() const {
    Digest d;
    // Four sample places stand for the whole x scale: the start of bar 1, a step of 240 in it, its
    // second beat and the start of bar 2.
    d << _geometry.convertXposFrombar(1, 0, 0) << _geometry.convertXposFrombar(1, 0, 240)
      << _geometry.convertXposFrombar(1, 1, 0) << _geometry.convertXposFrombar(2, 0, 0);
    return d.value();
}

// Takes one of three routes. With the same inputs and key it lays out the curves if x moved and
// otherwise does nothing; with the same inputs and another key it decides the signs again and goes
// on to stems and curves where heads changed; in any other case it engraves everything.
void KxEngraver::engraveAllKept() {
    const auto inputs = inputsDigest();
    const std::uint64_t x = xDigest(), key = keyDigest();
    // A Pass forgets what the state answers for: the kept digests first.
    const auto keptInputs = _state._inputs, keptX = _state._xInputs, keptKey = _state._keyInputs,
               keptHeads = _state._heads;
    std::optional<std::uint64_t> heads;
    auto layCurves = [&] {
        KxCurvePass curves(*this);
        for (const auto& p : kPlaces) curves.laySlurs(p.part, p.inGclef);
        // A Plain row has no heads to tie, as desideTiePart() also holds.
        if (_kind != KxEngravingRowKind::Plain)
            for (const auto& p : kPlaces) curves.layTies(p.part, p.inGclef);
    };
    if (inputs && keptInputs == inputs && keptKey == key) {
        heads = keptHeads;
        if (keptX != x) {
            // Only x moved: the curves are laid out again from the kept walks.
            const Pass pass(*this);
            layCurves();
        }
    } else if (inputs && keptInputs == inputs && keptHeads) {
        // Only the key changed: the beams stand, the signs are decided
        // again, and the stems and curves only when a head moved or changed
        // staff with it.
        const Pass pass(*this);
        g_engravedBars.fetch_add(std::uint64_t(std::max(barsOf(_geometry), 0)), std::memory_order_relaxed);
        if (_kind == KxEngravingRowKind::Note) {
            // A note row's heads are its notes: where none moved, the
            // shifts of seconds stand as well.
            heads = headsDigest();
            // The digest can be taken before the run, since the heads come straight from the
            // containers. On a chord-note row the run itself stores the heads, so there the order
            // is the other way round.
            KxAccidentalPass(*this).run(-1, heads == keptHeads);
        } else {
            decideNoteImage(-1);
            heads = headsDigest();
        }
        // Stems and curves take their heights from the heads, so while those stand the earlier
        // results hold and at most x has to be brought up to date.
        if (heads != keptHeads) {
            for (const auto& p : kPlaces) decideStroke(-1, p.part, p.inGclef);
            for (const auto& p : kPlaces) desideSlurPart(p.part, p.inGclef);
            for (const auto& p : kPlaces) desideTiePart(p.part, p.inGclef);
        } else if (keptX != x) {
            layCurves();
        }
    } else {
        const Pass pass(*this);
        engraveAll();
        heads = headsDigest();
    }
    // Stored after the passes above have closed, because opening an outermost pass resets all
    // four. Calling a single step such as decideStroke() therefore makes the next run here a full
    // one.
    _state._inputs = inputs;
    _state._xInputs = x;
    _state._keyInputs = key;
    _state._heads = heads;
}

void KxEngraver::engraveKeepingBeams() {
    const Pass pass(*this);
    g_engravedBars.fetch_add(std::uint64_t(std::max(barsOf(_geometry), 0)), std::memory_order_relaxed);
    // Entries of containers no longer present are dropped, but the decisions are not cleared: the
    // beam marks of the earlier run are still needed by the stem pass.
    _state.dropGone();
    engraveFromNoteImages();
}

void KxEngraver::engraveFromNoteImages() {
    // The heads come before the stems, since on a chord-note row the stem pass reads the heads
    // stored here. The curves come last, as they start from the stems' articulation heights.
    decideNoteImage(-1);
    for (const auto& p : kPlaces) decideStroke(-1, p.part, p.inGclef);
    for (const auto& p : kPlaces) desideSlurPart(p.part, p.inGclef);
    for (const auto& p : kPlaces) desideTiePart(p.part, p.inGclef);
}

void KxEngraver::chordChanged(int bar, bool patternNotation) {
    const Pass pass(*this);
    // For bar 5 the heads and signs of bars 5 and 6 are decided again. The stems, if asked for,
    // and the ties follow over the whole row for voice 0, after the heads they are built from.
    decideNoteImage(bar);
    // Every bar is already done for -1.
    if (bar != -1) decideNoteImage(bar + 1);
    if (patternNotation) {
        decideStroke(-1, 0, true);
        decideStroke(-1, 0, false);
    }
    desideTiePart(0, true);
    desideTiePart(0, false);
}

// ---- Beam pass ----

void KxEngraver::setBalken(const KxNoteContainer& c, int mark) { _state.entry(c).balken = mark; }

void KxEngraver::decideBalken(int bar, int part, bool inGclef) {
    const Pass pass(*this);
    KxTrack* t = track();
    if (!t || bar < 1) return;
    Chord list;
    for (const auto* c : notesOf(t->contentsInBar(bar, -1, -1, part, inGclef, 1))) {
        // A note reaching in from an earlier bar is beamed (and drawn) with
        // its own bar; this bar's groups leave its mark alone.
        if (c->bar() != bar) continue;
        // Marks are cleared before any grouping, so a note that no longer fits a group loses its
        // old beam, even when no sentence is selected.
        setBalken(*c, KxContainerEngraving::kNoBeam);
        list.push_back(c);
    }
    KxSentenceProtocol* s = _geometry.selectedSentence();
    if (!s) return;
    const int numerator = s->numeratorOfTimeSig();
    const int denominator = s->denominatorOfTimeSig();
    // A quarter lasts 960. In quarter time a beat forms one group; in half time a beat of 1920 is
    // split into two groups of 960; in eighth time three beats form a group. Other denominators
    // leave the bar without beams.
    if (denominator == 4) {
        for (int beat = 0; beat < numerator; ++beat)
            beamGroup(list, beat, 0, std::numeric_limits<int>::max(), 960);
    } else if (denominator == 2) {
        for (int beat = 0; beat < numerator; ++beat) {
            beamGroup(list, beat, 0, 960, 960);
            beamGroup(list, beat, 960, 1920, 960);
        }
    } else if (denominator == 8) {
        beamEighths(bar, part, inGclef, numerator);
    }
}

// Marks the notes of one beat whose positions lie from "from" up to but not including "to". Four
// notes of 240 add up to 960 and share a beam of start, middle, middle, end.
void KxEngraver::beamGroup(const Chord& list, int beat, int from, int to, int limit) {
    // First walk: the onsets that fit the group's length. A further head of
    // the same chord with the same length counts once.
    int prevBar = 0, prevBeat = 0, prevPosition = 0, prevDuration = 0;
    int sum = 0, count = 0;
    int firstBeat = 0, firstPosition = 0, lastBeat = 0, lastPosition = 0;
    for (const auto* c : list) {
        if (c->bar() == prevBar && c->beat() == prevBeat && c->position() == prevPosition &&
            c->noteDuration() == prevDuration)
            continue;
        if (c->beat() == beat && c->position() >= from && c->position() < to) {
            // The sum also grows by a note that does not fit, so later ones cannot slip in behind
            // it: 480, 720, 240 gives 480, 1200, 1440 and one fitting onset, hence no beam.
            sum += c->noteDuration();
            if (sum <= limit) {
                if (count == 0) {
                    firstBeat = c->beat();
                    firstPosition = c->position();
                }
                lastBeat = c->beat();
                lastPosition = c->position();
                ++count;
            }
        }
        // Updated for notes outside the range too, as the comparison is with the neighbour in the
        // list.
        prevBar = c->bar();
        prevBeat = c->beat();
        prevPosition = c->position();
        prevDuration = c->noteDuration();
    }
    // A beam needs two onsets; a lone one keeps kNoBeam.
    if (count < 2) return;

    // Second walk: start, middle and end marks.
    bool inside = false;
    for (const auto* c : list) {
        if (samePlace(*c, firstBeat, firstPosition)) {
            for (const auto* m : keptChordAt(*c)) setBalken(*m, KxContainerEngraving::kBeamStart);
            inside = true;
        } else if (samePlace(*c, lastBeat, lastPosition)) {
            // Marks this head alone, because each further listed head at the last place comes
            // through this branch itself.
            setBalken(*c, KxContainerEngraving::kBeamEnd);
            inside = false;
        } else if (inside) {
            for (const auto* m : keptChordAt(*c)) setBalken(*m, KxContainerEngraving::kBeamMiddle);
        }
    }
}

void KxEngraver::beamEighths(int bar, int part, bool inGclef, int numerator) {
    // In 6/8 the groups are the beats 0 to 2 and 3 to 5.
    for (int group = 0; group < numerator; group += 3) {
        int mark = KxContainerEngraving::kNoBeam;
        Chord last;
        for (int beat = group; beat < group + 3; ++beat) {
            // Each eighth beat is asked at its start and at its middle, where a sixteenth may
            // begin.
            for (int position : {0, 240}) {
                Chord chord = chordAtPlace(bar, beat, position, part, inGclef);
                // The first head speaks for the chord's length. A gap or a longer note is passed
                // over without ending the group.
                if (chord.empty() || chord.front()->noteDuration() > kBeamableEighths) continue;
                mark = mark == KxContainerEngraving::kNoBeam ? KxContainerEngraving::kBeamStart
                                                              : KxContainerEngraving::kBeamMiddle;
                for (const auto* m : chord) setBalken(*m, mark);
                last = std::move(chord);
            }
        }
        // The last chord is corrected afterwards, since the loop cannot know it is the last:
        // start, middle, middle becomes start, middle, end, and a lone start goes back to no beam.
        if (mark == KxContainerEngraving::kBeamStart) {
            for (const auto* m : last) setBalken(*m, KxContainerEngraving::kNoBeam);
        } else if (mark == KxContainerEngraving::kBeamMiddle) {
            for (const auto* m : last) setBalken(*m, KxContainerEngraving::kBeamEnd);
        }
    }
}

// ---- Stem pass ----

void KxEngraver::setStroke(const KxNoteContainer& c, KxStrokeInfo info) {
    auto& e = _state.entry(c);
    e.direction = info.direction;
    e.stroke = info.stroke;
    e.accentY = info.accentY;
}

// Gives single chords a stem of their own and collects chords joined by beams, triplets, slurs or
// ties until all their marks have closed, so that the whole group shares a direction.
void KxEngraver::decideStroke(int bar, int part, bool inGclef) {
    const Pass pass(*this);
    KxTrack* t = track();
    if (!t || (bar < 1 && bar != -1)) return;
    Chord list;
    if (bar == -1) {
        list = part == 0 || part == 1 ? keptHalf(part, inGclef) : notesOf(t->contentsInBar(-1, -1, -1, part, inGclef, 1));
    } else {
        KxSentenceProtocol* s = _geometry.selectedSentence();
        auto append = [&](int b) {
            const Chord more = notesOf(t->contentsInBar(b, -1, -1, part, inGclef, 1));
            list.insert(list.end(), more.begin(), more.end());
        };
        // The neighbouring bars come along so that a group reaching over a bar line is seen with
        // both its ends.
        if (bar > 1) append(bar - 1);
        append(bar);
        if (s && s->noOfBars() > bar) append(bar + 1);
    }
    for (const auto* c : list) {
        auto& e = _state.entry(*c);
        e.stroke = 0;
        e.accentY = 0;
        // Must happen for the whole list before the loop below, which takes a decided direction to
        // mean that the note was already handled with its chord.
        e.direction = KxContainerEngraving::kUndecided;
    }

    Chord group;
    std::unordered_set<const KxNoteContainer*> inGroup;
    int open = 0;
    auto smallestMark = [](const Chord& chord, int (KxNoteContainer::*mark)() const) {
        int found = 0;
        for (const auto* m : chord) {
            const int v = (m->*mark)();
            // The lowest mark above 0 wins, so a chord with an end (3) on one head and a start (1)
            // on another counts as a start.
            if (v > 0 && (found == 0 || v < found)) found = v;
        }
        return found;
    };
    for (const auto* c : list) {
        if (_state.of(c).direction > 0) continue;
        const Chord& kept = keptChordAt(*c);
        Chord withC;
        // The look-up holds notes and rests alone, so another kind of container is added to a
        // copy; usually the kept chord serves without copying.
        if (std::find(kept.begin(), kept.end(), c) == kept.end()) {
            withC = kept;
            withC.push_back(c);
        }
        const Chord& chord = withC.empty() ? kept : withC;
        const int marks[4] = {_state.of(c).balken, smallestMark(chord, &KxNoteContainer::triplet),
                              smallestMark(chord, &KxNoteContainer::slur), smallestMark(chord, &KxNoteContainer::tie)};
        if (marks[0] == 0 && marks[1] == 0 && marks[2] == 0 && marks[3] == 0) {
            const KxStrokeInfo info = strokeInfo(chord, false);
            for (const auto* m : chord) setStroke(*m, info);
            continue;
        }
        // A chord's heads join the group together, so its marks are counted at the first head and
        // not again at the others.
        if (!inGroup.count(c)) {
            for (int mark : marks) {
                // A beam and a slur starting together make 2; the end of the beam leaves 1, and
                // the end of the slur brings 0 and closes the group. The notes after the beam but
                // under the slur thus share its direction.
                if (mark == 1) ++open;
                if (mark == 3) --open;
            }
        }
        for (const auto* m : chord)
            if (inGroup.insert(m).second) group.push_back(m);
        if (open != 0) continue;
        // The group settles the direction; each chord then takes its own stem end and articulation
        // height from changeStrokeInfo().
        const KxStrokeInfo info = strokeInfo(group, true);
        // The heads of one chord follow each other in the group: one chord
        // look-up for them all.
        const KxNoteContainer* placeOf = nullptr;
        KxStrokeInfo chordInfo;
        for (const auto* m : group) {
            if (!placeOf || m->bar() != placeOf->bar() || !samePlace(*m, placeOf->beat(), placeOf->position())) {
                placeOf = m;
                chordInfo = changeStrokeInfo(keptChordAt(*m), info);
            }
            setStroke(*m, chordInfo);
        }
        group.clear();
        inGroup.clear();
        open = 0;
    }
    // A group still open here keeps its members unstemmed.
}

// Finds the highest and lowest head, cut to whole numbers: heights 42.7 and 30.2 give top 42 and
// bottom 30. When no container passes the filter, top stays 0 and bottom 999.
template <class Filter>
void KxEngraver::extent(const Chord& containers, Filter keep, int& top, int& bottom) const {
    top = 0;
    bottom = 999;
    for (const auto* c : containers) {
        if (!keep(*c)) continue;
        for (const auto& head : heads(*c)) {
            const int y = truncInt(keptNoteInfo(head, c->bar()).height);
            top = std::max(top, y);
            bottom = std::min(bottom, y);
        }
    }
}

// The stem runs kStemLength beyond the outermost head on its side and is held within the row, from
// 0 to rowTop(). The articulation height lies on the opposite side of the heads, and that is where
// slurs attach.
KxStrokeInfo KxEngraver::ownStem(int direction, int top, int bottom) const {
    if (direction == KxContainerEngraving::kStemDown) {
        const int stroke = bottom - kStemLength;
        return {direction, stroke > 0 ? stroke : 0, top + kAccentAbove};
    }
    return {direction, std::min(top + kStemLength, rowTop()), bottom - kAccentBelow};
}

KxStrokeInfo KxEngraver::strokeInfo(const Chord& containers, bool inBalken) const {
    const Pass pass(*this);
    if (_kind == KxEngravingRowKind::Plain) return {};
    int down = 0, up = 0;
    bool reverse = false;
    for (const auto* c : containers) {
        reverse = reverse || c->reverse();
        // Each head has one vote, so a chord of three outweighs a single note in its group.
        for (const auto& head : heads(*c)) (keptNoteInfo(head, c->bar()).stemDown ? down : up) += 1;
    }
    int top = 0, bottom = 999;
    // In a group only the beamed or bracketed heads give the common stem end;
    // the others still voted above.
    extent(
        containers,
        [&](const KxNoteContainer& c) { return !inBalken || _state.of(&c).balken != 0 || c.triplet() != 0; },
        top, bottom);
    // A tie of votes goes down. One reversed container turns the result for the whole group: with
    // 2 against 2 the stem points down, reversed it points up.
    const bool stemDown = (!reverse && down >= up) || (reverse && down < up);
    return ownStem(stemDown ? KxContainerEngraving::kStemDown : KxContainerEngraving::kStemUp, top, bottom);
}

KxStrokeInfo KxEngraver::changeStrokeInfo(const Chord& chord, KxStrokeInfo group) const {
    const Pass pass(*this);
    if (_kind == KxEngravingRowKind::Plain) return group;
    int top = 0, bottom = 999;
    extent(chord, [](const KxNoteContainer&) { return true; }, top, bottom);
    const bool down = group.direction == KxContainerEngraving::kStemDown;
    KxStrokeInfo info = ownStem(down ? KxContainerEngraving::kStemDown : KxContainerEngraving::kStemUp, top, bottom);
    info.direction = group.direction;
    // Beamed and bracketed chords end on the group's line, so the beam is level.
    const KxNoteContainer* last = chord.empty() ? nullptr : chord.back();
    // The last head of the chord decides. Chords grouped by a slur or tie alone keep the stem
    // length worked out from their own heads.
    if (last && (_state.of(last).balken != 0 || last->triplet() != 0)) info.stroke = group.stroke;
    return info;
}

const KxNoteContainer* KxEngraver::topNoteContainer(const KxNoteContainer& c) const {
    const Pass pass(*this);
    if (_kind == KxEngravingRowKind::Plain) return &c;
    const KxNoteContainer* top = nullptr;
    double highest = -999;
    // Rests take part by the height of the note they carry. Of equal heights the first found stays
    // the top, and a place without notes or rests gives null.
    for (const auto* m : keptChordAt(c)) {
        const double y = keptNoteInfo(m->note(), m->bar()).height;
        if (y > highest) {
            highest = y;
            top = m;
        }
    }
    return top;
}

// ---- Image choice ----

KxNotationGlyph KxEngraver::noteHeadImage(int duration, bool isRest, int vcoefficient) {
    // Tested before vcoefficient, so that a low value cannot turn a rest into a mute head.
    if (isRest) return restImage(duration);
    if (vcoefficient <= 40) return KxNotationGlyph::MuteNote;
    switch (duration) {
        case 3840: return KxNotationGlyph::WholeNote;
        case 2880: return KxNotationGlyph::HalfDotNote;
        // 1280 is the triplet length of a half note, as three of them fill 3840; 640 and 320 stand
        // in the same way to the quarter and the eighth. Lengths must match exactly, and any other
        // gives None.
        case 1920:
        case 1280: return KxNotationGlyph::HalfNote;
        case 1440:
        case 720: return KxNotationGlyph::BlackDotNote;
        case 960:
        case 640:
        case 480:
        case 320:
        case 240: return KxNotationGlyph::BlackNote;
        default: return KxNotationGlyph::None;
    }
}

KxNotationGlyph KxEngraver::noteflagImage(int duration, int direction, bool isRest) {
    if (isRest || (direction != KxContainerEngraving::kStemUp && direction != KxContainerEngraving::kStemDown))
        return KxNotationGlyph::None;
    const bool up = direction == KxContainerEngraving::kStemUp;
    switch (duration) {
        case 720:
        case 640:
        case 480:
        // The suffix runs against the stem: an upward stem of length 480 takes EighthFlag_d, a
        // downward one EighthFlag_u.
        case 320: return up ? KxNotationGlyph::EighthFlag_d : KxNotationGlyph::EighthFlag_u;
        case 240: return up ? KxNotationGlyph::SixteenthFlag_d : KxNotationGlyph::SixteenthFlag_u;
        default: return KxNotationGlyph::None;
    }
}

KxNotationGlyph KxEngraver::restImage(int duration) {
    // Lengths without a case, such as 1920 or the dotted 720, give None.
    switch (duration) {
        case 1280:
        case 960:
        case 640: return KxNotationGlyph::QuarterRest;
        case 480:
        case 320: return KxNotationGlyph::EighthRest;
        case 240: return KxNotationGlyph::SixteenthRest;
        default: return KxNotationGlyph::None;
    }
}

// ---- The other passes ----

void KxEngraver::decideNoteImage(int bar) {
    const Pass pass(*this);
    if (_kind == KxEngravingRowKind::Plain) return;
    KxAccidentalPass(*this).run(bar);
}

void KxEngraver::desideSlurPart(int part, bool inGclef) {
    const Pass pass(*this);
    // Runs on a Plain row as well, where topNoteContainer() returns each container itself.
    KxCurvePass(*this).slurs(part, inGclef);
}

void KxEngraver::desideTiePart(int part, bool inGclef) {
    const Pass pass(*this);
    if (_kind == KxEngravingRowKind::Plain) return;
    KxCurvePass(*this).ties(part, inGclef);
}

// ---- Shared by the passes ----

KxEngraver::Chord KxEngraver::chordAt(const KxNoteContainer& c) const {
    // The result is a copy and may outlive the pass. Called with no pass open, this opens an
    // outermost one and so also resets the digests kept for engraveAllKept().
    const Pass pass(*this);
    return keptChordAt(c);
}

const KxEngraver::Chord& KxEngraver::keptChordAt(const KxNoteContainer& c) const {
    return keptChord(c.bar(), c.beat(), c.position(), c.part(), c.inGclef());
}

KxEngraver::Chord KxEngraver::chordAtPlace(int bar, int beat, int position, int part, bool inGclef) const {
    const Pass pass(*this);
    return keptChord(bar, beat, position, part, inGclef);
}

KxEngraver::Chord KxEngraver::findChord(int bar, int beat, int position, int part, bool inGclef) const {
    Chord out;
    const KxTrack* t = track();
    const auto entry = t ? t->barInfoAtBar(bar) : nullptr;
    if (!entry) return out;
    for (const auto& c : entry->barContents()) {
        const auto* n = asNote(c);
        // The same choice as in fileChords(), and a change to one has to be made in the other. The
        // test of the bar further down leaves out notes that reach in from an earlier bar.
        if (!n || (n->kind() != KxContainer::kNote && n->kind() != KxContainer::kRest)) continue;
        if (part != -1 && n->part() != part) continue;
        if (n->inGclef() != inGclef || n->bar() != bar || n->beat() != beat || n->position() != position) continue;
        out.push_back(n);
    }
    return out;
}

KxEngraver::Heads KxEngraver::heads(const KxNoteContainer& c) const {
    switch (_kind) {
        case KxEngravingRowKind::Note:
            // A view of the container's own pointer, not a copy, so it must not outlive the
            // container.
            return c.note() ? Heads(&c.note(), 1) : Heads();
        case KxEngravingRowKind::ChordNote:
            // These are the heads stored by the last accidental pass; before one has run for this
            // container there are none to view.
            return Heads(_state.of(&c).notes);
        case KxEngravingRowKind::Plain:
            break;
    }
    return {};
}

// y grows upward from 0, so the row's height is the limit for upward stems.
int KxEngraver::rowTop() const { return truncInt(_geometry.boundsHeight()); }
