/*
 * Walks the notes of a row in track order and stores each one's head image, sign and second shift
 * in the row's state. run() finds the key map and empties the bar's signs whenever the bar
 * changes; sign() reads and updates those signs, so its answer depends on the notes visited
 * before. A note row stores single values per container, a chord-note row parallel lists built
 * from chordNotes(). Heights and written notes come from the engraver's memo, so run() belongs
 * inside an open KxEngraver::Pass, while chordNotes() works without one.
 */
#include "engraving/KxAccidentalPass.h"

#include <algorithm>
#include <cmath>

#include "model/KxNoteContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxStaff.h"
#include "views/KxTrackGeometry.h"

namespace {

constexpr int kDrumViewType = 3;

bool has(const std::vector<int>& set, int key) { return std::find(set.begin(), set.end(), key) != set.end(); }
void add(std::vector<int>& set, int key) {
    if (!has(set, key)) set.push_back(key);
}
void remove(std::vector<int>& set, int key) { std::erase(set, key); }

// A container without a note sorts below every sounding pitch.
int soundingOrLowest(const std::shared_ptr<KxNote>& n) { return n ? n->realNoteNumber() : -1; }

}  // namespace

// Expects the heights from the top down. A head beside a shifted one stays, so a cluster
// alternates: 40, 36, 32 gives the shifts 0, 1, 0. Equal heights count as close as well: 40, 40
// gives 0, 1.
std::vector<int> KxAccidentalPass::secondShifts(const std::vector<double>& heights) {
    std::vector<int> shifts(heights.size(), 0);
    for (std::size_t i = 1; i < heights.size(); ++i) {
        const int gap = static_cast<int>(std::trunc(heights[i - 1] - heights[i]));
        if (shifts[i - 1] == 0 && gap >= -4 && gap <= 4) shifts[i] = 1;
    }
    return shifts;
}

KxNotationGlyph KxAccidentalPass::sign(const KxNote& written, const std::vector<std::string>* keyMap,
                                       BarSigns& s) const {
    const std::string& name = written.noteName();
    if (name.empty()) return KxNotationGlyph::None;
    const char letter = name[0];
    // The key under which a sign is remembered: the letter alone makes it hold in each octave, the
    // note number in one octave.
    const int key = _engraver.rowKind() == KxEngravingRowKind::ChordNote ? int(letter) : written.noteNumber();
    bool inKey = false, keyAlters = false;
    if (keyMap) {
        for (const auto& entry : *keyMap) {
            // With an entry "Bb" in the map, a written "Bb" sets both flags, while a written "B"
            // sets keyAlters alone and so may need a natural.
            inKey = inKey || entry == name;
            keyAlters = keyAlters || (!entry.empty() && entry[0] == letter);
        }
    }
    const int accidental = written.accidental();
    if (accidental == -1) {
        // The signature's own flat needs no sign until a natural or sharp in this bar has
        // overruled it. With B flat in the key, the heads B flat, B, B flat, B flat get none,
        // natural, flat, none. Removing the key from the other two sets first keeps it in at most
        // one of the three.
        if ((inKey && !has(s.naturals, key) && !has(s.sharps, key)) || has(s.flats, key)) return KxNotationGlyph::None;
        remove(s.naturals, key);
        remove(s.sharps, key);
        add(s.flats, key);
        return KxNotationGlyph::Flat;
    }
    if (accidental == 1) {
        if ((inKey && !has(s.naturals, key) && !has(s.flats, key)) || has(s.sharps, key)) return KxNotationGlyph::None;
        remove(s.naturals, key);
        remove(s.flats, key);
        add(s.sharps, key);
        return KxNotationGlyph::Sharp;
    }
    // A natural appears where it cancels something, either the signature or an earlier sign, and
    // then once until another sign replaces it.
    if (!has(s.naturals, key) && (keyAlters || has(s.sharps, key) || has(s.flats, key))) {
        remove(s.sharps, key);
        remove(s.flats, key);
        add(s.naturals, key);
        return KxNotationGlyph::Natural;
    }
    return KxNotationGlyph::None;
}

void KxAccidentalPass::run(int bar, bool keepShifts) {
    KxTrack* t = _engraver.track();
    if (!t || (bar < 1 && bar != -1)) return;
    const bool chordRow = _engraver.rowKind() == KxEngravingRowKind::ChordNote;
    // A chord-note row builds its heads anew on each run, so its shifts cannot be kept.
    keepShifts = keepShifts && !chordRow;
    KxSentenceProtocol* s = _engraver.geometry().selectedSentence();
    const std::vector<std::string>* keyMap =
        s ? KxStaff::keyMap(KxChord::transposeShiftRoot(s->rootKey(), t->keyShift()), s->keyMode()) : nullptr;

    std::vector<const KxNoteContainer*> list;
    for (const auto& c : t->contentsInBar(bar, -1, -1, -1, chordRow ? -1 : 1))
        if (c->containerClass() != KxContainerClass::Chord)
            list.push_back(static_cast<const KxNoteContainer*>(c.get()));
    // -1 marks a head whose place is not laid out yet. Without this reset the shifts of an earlier
    // run would stop layOutPlace() from being called.
    if (!chordRow && !keepShifts)
        for (const auto* c : list) _state.entry(*c).shift = -1;

    int currentBar = 1;
    BarSigns signs;
    const KxTrack* track = _engraver.track();
    const bool drums = track && track->viewType() == kDrumViewType;
    // The sign of one head, after the bar's signs were emptied at a new bar.
    auto signOf = [&](const KxNoteContainer& c, const std::shared_ptr<KxNote>& head) {
        // This comes before the test for rests and drums, so that a rest opening a bar also ends
        // the signs of the bar before.
        if (c.bar() != currentBar) {
            signs.clear();
            currentBar = c.bar();
        }
        // A drum's head stands in its lane: a sign before it would read as a pitch.
        if (c.kind() != KxContainer::kNote || drums) return KxNotationGlyph::None;
        const KxNoteInfo& info = _engraver.keptNoteInfo(head, c.bar());
        return info.note ? sign(*info.note, keyMap, signs) : KxNotationGlyph::None;
    };

    for (const auto* c : list) {
        const KxNotationGlyph head =
            KxEngraver::noteHeadImage(c->noteDuration(), c->kind() != KxContainer::kNote, c->vcoeff());
        if (!chordRow) {
            // One call lays out the whole place, so the other heads standing there no longer read
            // -1 and are skipped.
            if (!keepShifts && _state.of(c).shift == -1) layOutPlace(*c);
            const KxNotationGlyph accidental = c->note() ? signOf(*c, c->note()) : KxNotationGlyph::None;
            auto& e = _state.entry(*c);
            e.headImage = head;
            e.accidentalImage = accidental;
            continue;
        }
        std::vector<std::shared_ptr<KxNote>> notes;
        if (c->kind() == KxContainer::kNote) {
            notes = chordNotes(*c);
        } else if (c->note()) {
            notes.push_back(c->note());
        }
        std::vector<KxNotationGlyph> accidentals;
        std::vector<double> heights;
        for (const auto& n : notes) {
            accidentals.push_back(signOf(*c, n));
            heights.push_back(_engraver.keptNoteInfo(n, c->bar()).height);
        }
        auto& e = _state.entry(*c);
        e.headImages.assign(notes.size(), head);
        e.accidentalImages = std::move(accidentals);
        e.shifts = secondShifts(heights);
        // Moved last, because the size and the heights above are taken from the same list. Without
        // a chord all four lists end up empty together.
        e.notes = std::move(notes);
    }
}

void KxAccidentalPass::layOutPlace(const KxNoteContainer& c) {
    // Part -1 asks for both voices, so a second between two voices is moved aside too.
    auto place = _engraver.chordAtPlace(c.bar(), c.beat(), c.position(), -1, c.inGclef());
    // The look-up returns notes and rests alone; another kind of container is added here so that
    // it also receives a shift.
    if (std::find(place.begin(), place.end(), &c) == place.end()) place.push_back(&c);
    // secondShifts() needs the highest first. Being stable, the sort keeps equal pitches in the
    // order they were found, and the later one moves aside.
    std::stable_sort(place.begin(), place.end(), [](const KxNoteContainer* a, const KxNoteContainer* b) {
        return soundingOrLowest(a->note()) > soundingOrLowest(b->note());
    });
    std::vector<double> heights;
    heights.reserve(place.size());
    for (const auto* m : place) heights.push_back(_engraver.keptNoteInfo(m->note(), m->bar()).height);
    const auto shifts = secondShifts(heights);
    for (std::size_t i = 0; i < place.size(); ++i) _state.entry(*place[i]).shift = shifts[i];
}

std::vector<std::shared_ptr<KxNote>> KxAccidentalPass::chordNotes(const KxNoteContainer& c) const {
    std::vector<std::shared_ptr<KxNote>> notes;
    KxSentenceProtocol* s = _engraver.geometry().selectedSentence();
    const auto chord = s ? s->chordInBar(c.bar(), c.beat(), c.position()) : nullptr;
    if (!chord) return notes;
    std::vector<std::shared_ptr<KxNote>> voicing;
    chord->componentKxNotes(voicing);
    const int wanted = c.inGclef() ? KxNote::kChordVoice : KxNote::kChordBass;
    // The notes are moved out of the local voicing list, which is not read again.
    for (auto& n : voicing)
        if (n && n->kind() == wanted) notes.push_back(std::move(n));
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a->realNoteNumber() > b->realNoteNumber(); });
    return notes;
}
