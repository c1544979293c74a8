/*
 * Holds a section of music as a chord track and a list of instrument tracks, together with its
 * key, metre, tempo and bar count. The setters for these values register their own undo through
 * the document's undo manager. A change of metre or length takes separate steps: the setters store
 * the numbers, then settingDidChangebforeNumerator, given the old ones, refits the tracks. Pattern
 * containers get their notes from the chord track, for the whole chord notes track at once or for
 * a single container. Copying goes through the archive, whose reader and archiveFault keep the
 * same rules.
 */
#include "model/KxSentence.h"

#include <typeinfo>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

#include "model/KxChordContainer.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxTrack.h"
#include "model/KxTrackBarStructure.h"
#include "model/KxTrackViewProtocol.h"
#include "model/ModelArchive.h"
#include "model/ModelNotifications.h"
#include "theory/KxNotesForAnalyze.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "theory/KxChord.h"
#include "theory/KxKeyName.h"
#include "theory/KxNote.h"

namespace {

constexpr int kChordNotesView = 1;
constexpr int kAnyChannel = 99;

using KxKeyName::isKeyName;
using KxKeyName::tonicNumber;

// Clamping comes before narrowing: a negative 64-bit length becomes 0 and an overlong one
// kMaxDuration, where a bare cast could wrap.
int clampDuration(long long ticks) { return int(std::clamp<long long>(ticks, 0, KxContainer::kMaxDuration)); }

}  // namespace

// ---- Construction ----

KxSentence::KxSentence() {
    // The metre and bar count are the members' initial values. The chord notes track gets a root
    // pair on each beat of each bar, with bars counted from 1 and beats from 0, and stands ahead
    // of the melody track in the list.
    makeChordTrack(_noOfBars);
    auto notes = makeChordNotesTrack();
    const int b = beatDuration();
    for (int bar = 1; bar <= _noOfBars; ++bar)
        for (int beat = 0; beat < _numeratorOfTimeSig; ++beat) KxTrackBarStructure::addRootPair(*notes, bar, beat, b);

    auto melody = std::make_shared<KxTrack>();
    melody->setSentence(this);
    melody->setTitle("Meloday");
    melody->setStaffType(2, false);
    melody->setViewType(0);
    melody->setTrackNo(1);
    melody->setKeyShift("C ");
    melody->initTrack();
    _instruments = {notes, melody};
}

// Bad arguments are replaced, not refused: an unknown key becomes "C ", an invalid time signature
// leaves the initial one, and a bar count that does not fit becomes 1. The time signature is
// settled first because the bar count is checked against it. Unlike the default constructor, this
// one adds no root pairs and no melody track.
KxSentence::KxSentence(const std::string& key, int mode, int numerator, int denominator, int noOfBars)
    : _rootKey(isKeyName(key) ? key : "C "), _keyMode(mode), _instrumentNo(1) {
    if (isValidTimeSignature(numerator, denominator)) {
        _numeratorOfTimeSig = numerator;
        _denominatorOfTimeSig = denominator;
    }
    _noOfBars = isValidShape(_numeratorOfTimeSig, _denominatorOfTimeSig, noOfBars) ? noOfBars : 1;
    makeChordTrack(_noOfBars);
    _instruments = {makeChordNotesTrack()};
}

// Builds no tracks: initWithCoder brings them in, and until it succeeds _chordTrack is null.
KxSentence::KxSentence(DecodeTag) : _instrumentNo(0) {}

KxSentence::~KxSentence() {
    // The tracks may outlive the sentence (an undo step or a pasteboard
    // holds them): they must not keep pointing at it.
    if (_chordTrack && _chordTrack->sentence() == this) _chordTrack->setSentence(nullptr);
    // Only tracks that still point here are cleared, so one that another sentence has taken over
    // keeps its new owner.
    for (const auto& t : _instruments)
        if (t && t->sentence() == this) t->setSentence(nullptr);
}

// Each bar gets one chord container as long as the bar, so the chords cover the sentence without
// gaps: four bars of 3/4 give four containers of three beats. The metre must be set before this
// runs.
void KxSentence::makeChordTrack(int bars) {
    _chordTrack = std::make_shared<KxTrack>();
    _chordTrack->setSentence(this);
    const int barTicks = _numeratorOfTimeSig * beatDuration();
    KxTrack::ContainerList chords;
    for (int bar = 1; bar <= bars; ++bar) {
        auto c = std::make_shared<KxChordContainer>();
        c->setBar_noUndo(bar, 0, 0, barTicks);
        c->setSentence(this);
        chords.push_back(std::move(c));
    }
    _chordTrack->setContents(std::move(chords));
    _chordTrack->initTrack();
}

std::shared_ptr<KxTrack> KxSentence::makeChordNotesTrack() {
    auto t = std::make_shared<KxTrack>();
    t->setSentence(this);
    t->setTitle("Chord Notes");
    // chordNotesTrack finds the track by this view type; without it, no notes would be derived for
    // the track.
    t->setViewType(kChordNotesView);
    t->setKeyShift("C ");
    t->setTrackNo(0);
    t->initTrack();
    return t;
}

bool KxSentence::isValidDenominator(int d) {
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32 || d == 64;
}

bool KxSentence::isValidTimeSignature(int numerator, int denominator) {
    return numerator >= 1 && numerator <= kMaxNumerator && isValidDenominator(denominator);
}

// The time signature is tested first because the division needs a denominator that is not zero.
// The product is taken in 64 bits, so a long sentence is compared with the limit before it can
// wrap.
bool KxSentence::isValidShape(int numerator, int denominator, int noOfBars) {
    if (!isValidTimeSignature(numerator, denominator) || noOfBars < 1 || noOfBars > KxContainer::kMaxBar) return false;
    const long long barTicks = static_cast<long long>(numerator) * (kWholeNoteTicks / denominator);
    return barTicks * noOfBars <= kMaxSentenceTicks;
}

// ---- Document ----

vd::UndoManager* KxSentence::undoManager() const { return _document ? _document->undoManager() : nullptr; }

// Without a document this and the other lookups here give null; registerUndo then does nothing and
// edits still take effect.
KxSong* KxSentence::song() const { return _document ? _document->song() : nullptr; }

KxSentenceEditorProtocol* KxSentence::sentenceEditor() const {
    return _document ? _document->sentenceEditor() : nullptr;
}

std::shared_ptr<const KxMidiInfo> KxSentence::midiInfo() const {
    return _document ? _document->midiInfo() : nullptr;
}

std::shared_ptr<vd::Archivable> KxSentence::archivedSentence() const {
    // Tracks and chord containers store their sentence as nil. Their readers
    // never use it (the sentence adopts them), and a reference would pull the
    // whole sentence into the archive of one track (a copied track on the
    // pasteboard), where reading it back meets the track still being read.
    return nullptr;
}

// The step holds a shared pointer to the sentence, so a sentence removed from the song stays alive
// while a step can still call into it. The pointer is null when no shared pointer owns the
// sentence, as during construction. Undoing a setter runs the same setter with the old value,
// which registers the opposite step.
template <class F>
void KxSentence::registerUndo(F&& action) {
    vd::UndoManager* um = undoManager();
    if (!um) return;
    um->registerUndo(this, [keep = weak_from_this().lock(), action = std::forward<F>(action)]() mutable { action(); });
}

// ---- Setters ----

void KxSentence::setSentenceName(const std::string& name) {
    if (name != _sentenceName) {
        registerUndo([this, old = _sentenceName] { setSentenceName(old); });
        _sentenceName = name;
    }
    // Posted even when the name is unchanged and no undo step was made.
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForControllerNotification, this);
}

// With withNote equal to 1 the chord track and all instruments are transposed; with another value
// only the chord track is told of the new root. The present key or an unknown one changes nothing.
void KxSentence::setRootKey(const std::string& key, int withNote) {
    if (key == _rootKey || !isKeyName(key)) return;
    // A transposed note that would leave the MIDI range is folded back by an
    // octave, which transposing back cannot undo: the undo also puts back
    // the very notes the instruments held.
    std::vector<std::pair<std::shared_ptr<KxNoteContainer>, std::shared_ptr<KxNote>>> held;
    // The pairs are taken before anything moves. Pattern containers and kinds other than notes are
    // left out, so for them the undo relies on transposing back.
    if (withNote == 1)
        for (const auto& t : TrackList(_instruments))
            for (const auto& c : t->contents())
                if (auto n = std::dynamic_pointer_cast<KxNoteContainer>(c);
                    n && n->note() && n->kind() == KxContainer::kNote &&
                    n->containerClass() == KxContainerClass::Note)
                    held.emplace_back(n, n->note());
    // The undo transposes back first and then puts in the held notes; in the other order the
    // restored notes would be transposed once more.
    registerUndo([this, old = _rootKey, withNote, held = std::move(held)] {
        setRootKey(old, withNote);
        for (const auto& [container, note] : held) container->setNote_noUndo(note);
    });
    // _rootKey must still be the old key here, since the interval is measured from it.
    if (withNote == 1) transposeFrom(_rootKey, key);
    else if (_chordTrack) _chordTrack->changeRoot(key);
    _rootKey = key;
}

// The interval is the signed difference of the tonic numbers: from 0 to 7 gives 7 and from 7 to 0
// gives -7. If either key has no tonic number, nothing moves.
void KxSentence::transposeFrom(const std::string& fromKey, const std::string& toKey) {
    int from = 0, to = 0;
    if (!tonicNumber(fromKey, from) || !tonicNumber(toKey, to)) return;
    const int interval = to - from;
    if (_chordTrack) _chordTrack->transpose(interval, fromKey, toKey);
    for (const auto& t : TrackList(_instruments)) t->transpose(interval, fromKey, toKey);
}

void KxSentence::setKeyMode(int mode) {
    if (mode == _keyMode) return;
    registerUndo([this, old = _keyMode] { setKeyMode(old); });
    _keyMode = mode;
}

// This and the setters for the denominator and bar count store only the number and move no
// containers. Each silently keeps the old value when the resulting shape is invalid, judged by the
// current values of the other two. When several change, the order therefore matters: a combination
// passed through on the way must be valid too.
void KxSentence::setNumeratorOfTimeSig(int numerator) {
    if (numerator == _numeratorOfTimeSig || !isValidShape(numerator, _denominatorOfTimeSig, _noOfBars)) return;
    registerUndo([this, old = _numeratorOfTimeSig] { setNumeratorOfTimeSig(old); });
    _numeratorOfTimeSig = numerator;
}

void KxSentence::setDenominatorOfTimeSig(int denominator) {
    if (denominator == _denominatorOfTimeSig || !isValidShape(_numeratorOfTimeSig, denominator, _noOfBars)) return;
    registerUndo([this, old = _denominatorOfTimeSig] { setDenominatorOfTimeSig(old); });
    _denominatorOfTimeSig = denominator;
}

// Zero and negative tempos are ignored; initWithCoder refuses them as well.
void KxSentence::setTempo(int tempo) {
    if (tempo == _tempo || tempo <= 0) return;
    registerUndo([this, old = _tempo] { setTempo(old); });
    _tempo = tempo;
}

void KxSentence::setNoOfBars(int bars) {
    if (bars == _noOfBars || !isValidShape(_numeratorOfTimeSig, _denominatorOfTimeSig, bars)) return;
    registerUndo([this, old = _noOfBars] { setNoOfBars(old); });
    _noOfBars = bars;
}

// The undo step keeps the replaced track alive. Like setInstruments, this stores what it is given
// and leaves the tracks' own sentence pointers alone.
void KxSentence::setChordTrack(std::shared_ptr<KxTrack> track) {
    if (track == _chordTrack) return;
    registerUndo([this, old = _chordTrack] { setChordTrack(old); });
    _chordTrack = std::move(track);
}

void KxSentence::setInstruments(TrackList tracks) {
    if (tracks == _instruments) return;
    registerUndo([this, old = _instruments] { setInstruments(old); });
    _instruments = std::move(tracks);
}

KxTrack* KxSentence::chordNotesTrack() const {
    for (const auto& t : _instruments)
        if (t->viewType() == kChordNotesView) return t.get();
    return nullptr;
}

void KxSentence::updateInstrumentNo() {
    // Stops at INT_MAX, because overflow is undefined and the reader refuses a negative number.
    if (_instrumentNo < INT_MAX) ++_instrumentNo;
}

// ---- Instrument list ----

void KxSentence::postEditorChange() {
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForEditorNotification, this);
}

// A null atTrack inserts at the front, a listed one right before the new track, and an unlisted
// one appends. With A and B listed, adding X at A gives A, X, B. A null track or one already
// listed is ignored, which keeps each track in the list once, as the archive requires.
void KxSentence::addInstrument(const std::shared_ptr<KxTrack>& track, const std::shared_ptr<KxTrack>& atTrack) {
    if (!track || std::find(_instruments.begin(), _instruments.end(), track) != _instruments.end()) return;
    registerUndo([this, track, atTrack] { removeInstrument(track, atTrack); });
    std::size_t index = 0;
    if (atTrack) {
        auto it = std::find(_instruments.begin(), _instruments.end(), atTrack);
        index = it == _instruments.end() ? _instruments.size() : std::size_t(it - _instruments.begin()) + 1;
    }
    _instruments.insert(_instruments.begin() + std::ptrdiff_t(index), track);
    postEditorChange();
}

// atTrack plays no part in the removal; the undo adds the track back after it. It must be the
// track that stood just before, or null if the removed one was first, for the undo to restore the
// order.
void KxSentence::removeInstrument(const std::shared_ptr<KxTrack>& track, const std::shared_ptr<KxTrack>& atTrack) {
    auto it = std::find(_instruments.begin(), _instruments.end(), track);
    if (!track || it == _instruments.end()) return;
    registerUndo([this, track, atTrack] { addInstrument(track, atTrack); });
    _instruments.erase(it);
    postEditorChange();
}

// Moves the tracks, in the given order, to just before destination, or to the end when that is
// null. from serves only as the destination of the undo, so it names the track that followed the
// moved ones. With A, B, C, D listed, moving D before B gives A, D, B, C, and a null from lets the
// undo send D back to the end.
void KxSentence::reOrderInstruments(const TrackList& tracks, const std::shared_ptr<KxTrack>& from,
                                    const std::shared_ptr<KxTrack>& destination) {
    auto listed = [this](const std::shared_ptr<KxTrack>& t) {
        return std::find(_instruments.begin(), _instruments.end(), t) != _instruments.end();
    };
    // All checks come before the first change, so one null, unlisted or repeated track rejects the
    // whole move. The destination may not be among the moved tracks, because it is looked up again
    // after they are erased.
    std::unordered_set<const KxTrack*> moved;
    for (const auto& t : tracks)
        if (!t || !listed(t) || !moved.insert(t.get()).second) return;
    if (tracks.empty() || (destination && (moved.count(destination.get()) || !listed(destination)))) return;

    registerUndo([this, tracks, from, destination] { reOrderInstruments(tracks, destination, from); });
    std::erase_if(_instruments, [&](const auto& t) { return moved.count(t.get()) != 0; });
    auto at = destination ? std::find(_instruments.begin(), _instruments.end(), destination) : _instruments.end();
    _instruments.insert(at, tracks.begin(), tracks.end());
    postEditorChange();
}

KxTrack* KxSentence::instrumentByTrackNumber(int trackNo) const {
    for (const auto& t : _instruments)
        if (t->trackNo() == trackNo) return t.get();
    return nullptr;
}

// ---- Bar-structure change protocol ----

void KxSentence::settingWillChangeAfterNumerator(int numerator, int denominator, int noOfBars) {
    instrumentsUpdateAfterNumerator(numerator, denominator, noOfBars);
}

// Call this after the new metre and bar count are stored, passing the old ones: the chord track is
// refitted by comparing the arguments with the members.
void KxSentence::settingDidChangebforeNumerator(int numerator, int denominator, int noOfBars) {
    chordTrackUpdatebforeNumerator(numerator, denominator, noOfBars);
    instrumentsUpdatebforeNumerator(numerator, denominator, noOfBars);
}

void KxSentence::instrumentsUpdateAfterNumerator(int numerator, int denominator, int noOfBars) {
    // A copy of the list is walked, so a change to _instruments during a call cannot invalidate
    // the loop.
    for (const auto& t : TrackList(_instruments)) t->updateAfterNumerator(numerator, denominator, noOfBars);
}

void KxSentence::instrumentsUpdatebforeNumerator(int numerator, int denominator, int noOfBars) {
    for (const auto& t : TrackList(_instruments)) t->updatebforeNumerator(numerator, denominator, noOfBars);
}

void KxSentence::setChordDuration(const std::shared_ptr<KxContainer>& c, long long duration) {
    c->setBar(c->bar(), c->beat(), c->position(), clampDuration(duration));
}

// The members describe the new shape, the arguments the old one. Chords keep their bar and beat
// numbers; first their lengths are fitted to the new bar length, then bars are added or removed at
// the end.
void KxSentence::chordTrackUpdatebforeNumerator(int numerator, int denominator, int noOfBars) {
    if (!_chordTrack || !isValidShape(numerator, denominator, noOfBars)) return;
    KxTrack& track = *_chordTrack;
    const long long b = beatDuration();
    const long long barTicks = _numeratorOfTimeSig * b;
    const long long oldBarTicks = static_cast<long long>(kWholeNoteTicks / denominator) * numerator;
    // The old bar count measured in new bars, to match start, which also places chords by the new
    // bar length: four bars going from 4/4 to 3/4 end at beat 12.
    const long long oldEnd = barTicks * noOfBars;
    auto start = [&](const KxContainer& c) { return (c.bar() - 1) * barTicks + c.beat() * b + c.position(); };

    if (barTicks < oldBarTicks) {
        // The list is copied because removeContents changes the one the track holds. Going from
        // 4/4 to 3/4, with beats counted from 0, a chord on beat 3 falls outside the bar and is
        // removed, and one on beat 2 lasting two beats is cut to one.
        for (const auto& c : KxTrack::ContainerList(track.contents())) {
            const long long offset = c->position() + c->beat() * b;
            if (offset >= barTicks) track.removeContents(c);
            else if (offset + c->noteDuration() > barTicks) setChordDuration(c, barTicks - offset);
        }
        // From the last chord back, each reaches the start of the next one.
        long long reach = oldEnd;
        const KxTrack::ContainerList kept = track.contents();
        // The cut also shortened chords that ran over several bars, and this pass lengthens them
        // again. In 3/4, a chord at the start of bar 1 cut to three beats, with the next chord at
        // bar 3, ends at beat 3 while reach is 6, so it grows to six beats.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            const auto& c = *it;
            const long long end = start(*c) + c->noteDuration();
            if (end < reach) setChordDuration(c, c->noteDuration() + (reach - end));
            reach = start(*c);
        }
    } else if (barTicks > oldBarTicks) {
        // The last chord of each bar reaches the first chord of a later bar.
        std::shared_ptr<KxContainer> previous;
        int lastBar = 1;
        // Going from 3/4 to 4/4, a three-beat chord filling bar 1, followed by one at the start of
        // bar 2, gets 4 - 0 = 4 beats. A chord followed by another in its own bar keeps its
        // length.
        for (const auto& c : KxTrack::ContainerList(track.contents())) {
            if (c->bar() != lastBar) {
                if (previous) setChordDuration(previous, start(*c) - start(*previous));
                lastBar = c->bar();
            }
            previous = c;
        }
        if (previous) setChordDuration(previous, oldEnd - start(*previous));
    }

    // Going from 4 to 6 bars adds a full-bar container for bars 5 and 6; an equal count adds none.
    // With fewer bars, the containers that start beyond the new last bar go.
    if (_noOfBars >= noOfBars) {
        for (int bar = noOfBars + 1; bar <= _noOfBars; ++bar) {
            auto c = std::make_shared<KxChordContainer>();
            c->setBar_noUndo(bar, 0, 0, clampDuration(barTicks));
            c->setSentence(this);
            track.addContents(c);
        }
    } else {
        for (const auto& c : KxTrack::ContainerList(track.contents()))
            if (c->bar() > _noOfBars) track.removeContents(c);
    }
}

void KxSentence::postNotification() {
    // Registering itself makes the undo post the notification too, and that post registers the
    // next one in turn.
    registerUndo([this] { postNotification(); });
    vd::NotificationCenter::defaultCenter().post(kSentenceDidChangeForControllerNotification, this);
}

// ---- Derived notes ----

void KxSentence::initChordNotesTrack() {
    KxTrack* notes = chordNotesTrack();
    if (!notes) return;
    auto derived = chordNotesForPatterns();
    for (const auto& c : notes->contents()) {
        // The map holds only pattern containers, so a hit makes the cast valid.
        auto it = derived.find(c.get());
        if (it != derived.end()) static_cast<KxPatternContainer&>(*c).setNotes(std::move(it->second));
    }
}

namespace {

// What the chord track holds at a pattern container's place: the chord of
// the first chord container sounding there (null when it holds none), or
// nothing when no chord container sounds there.
std::optional<std::shared_ptr<KxChord>> chordMetBy(const KxTrack& chords, const KxContainer& c) {
    auto sounding = chords.chordIncludeBar(c.bar(), c.beat(), c.position());
    if (!sounding || sounding->empty()) return std::nullopt;
    const auto& first = sounding->front();
    // Callers tell the two empty results apart: no value lets an earlier chord carry on, while a
    // null chord replaces it and leaves the patterns there without notes.
    if (first->containerClass() != KxContainerClass::Chord) return std::nullopt;
    return static_cast<const KxChordContainer&>(*first).chord();
}

// The voices of a chord that a pattern container's clef half plays.
KxTrack::NoteList voicesOf(const std::shared_ptr<KxChord>& chord, const KxContainer& c) {
    KxTrack::NoteList voices;
    if (chord) chord->componentKxNotes(voices);
    // One clef half plays the chord voices, the other the bass. A null chord gives an empty list,
    // and null notes are dropped.
    const int wanted = c.inGclef() ? KxNote::kChordVoice : KxNote::kChordBass;
    std::erase_if(voices, [wanted](const auto& n) { return !n || n->kind() != wanted; });
    return voices;
}

}  // namespace

std::unordered_map<const KxContainer*, std::vector<std::shared_ptr<KxNote>>> KxSentence::chordNotesForPatterns() const {
    std::unordered_map<const KxContainer*, std::vector<std::shared_ptr<KxNote>>> out;
    const KxTrack* notes = chordNotesTrack();
    if (!notes || !_chordTrack) return out;
    // The last chord met carries on where none sounds.
    std::shared_ptr<KxChord> current;
    // The contents must be in playing order, since current passes from one container to the next.
    // With a chord in bar 1 and no chord container in bar 2, the patterns of bar 2 get the chord
    // of bar 1; patterns ahead of the first chord get an empty list.
    for (const auto& c : notes->contents()) {
        if (c->containerClass() != KxContainerClass::Pattern) continue;
        if (auto met = chordMetBy(*_chordTrack, *c)) current = std::move(*met);
        out[c.get()] = voicesOf(current, *c);
    }
    return out;
}

// Applies the rule of chordNotesForPatterns to one container. No value means the question does not
// apply, as for another track or a container that is no pattern; an empty list means there is
// nothing to play. makeToPlay depends on that difference.
std::optional<std::vector<std::shared_ptr<KxNote>>> KxSentence::chordNotesForPattern(const KxTrack& track,
                                                                                     const KxContainer& c) const {
    if (&track != chordNotesTrack() || c.containerClass() != KxContainerClass::Pattern) return std::nullopt;
    if (!_chordTrack) return KxTrack::NoteList{};
    if (auto met = chordMetBy(*_chordTrack, c)) return voicesOf(*met, c);
    // No chord container sounds here: the chord met by the nearest pattern
    // container before this one, as the walk over the whole track carries it.
    const auto& contents = track.contents();
    auto at = std::find_if(contents.begin(), contents.end(), [&c](const auto& x) { return x.get() == &c; });
    // The step back comes before the read, so the container itself is not tried again. The voices
    // are still chosen by the clef half of c, not by that of the container where the chord was
    // found.
    while (at != contents.begin()) {
        --at;
        if ((*at)->containerClass() != KxContainerClass::Pattern) continue;
        if (auto met = chordMetBy(*_chordTrack, **at)) return voicesOf(*met, c);
    }
    return KxTrack::NoteList{};
}

// Adds up how long each pitch sounds from fromTick up to, but not including, toTick, and returns
// the totals in ascending pitch. The chord notes track and the drum channel are left out. An empty
// or reversed span gives an empty result.
KxNotesForAnalyze KxSentence::collectNotesFromTick(int fromTick, int toTick) const {
    KxNotesForAnalyze result;
    if (toTick <= fromTick) return result;
    // Per pitch in 64 bits: a long span must never wrap a total negative.
    std::array<long long, 128> totals{};
    int firstBar = 0, lastBar = 0, beat = 0, position = 0;
    convertDuration(std::max(fromTick, 0), firstBar, beat, position);
    convertDuration(toTick, lastBar, beat, position);
    firstBar = std::max(firstBar, 1);
    lastBar = std::min(lastBar, _noOfBars);

    // A container returned for more than one bar is added only once, as its whole overlap with the
    // span is taken at the first meeting.
    std::unordered_set<const KxContainer*> counted;
    for (int bar = firstBar; bar <= lastBar; ++bar) {
        for (const auto& t : _instruments) {
            if (t->viewType() == kChordNotesView || t->channel() == KxTrack::kDrumChannel) continue;
            for (const auto& c : t->contentsInBar(bar, -1, -1, -1, 0)) {
                // Rests and marks carry a note for their place, but sound none.
                if (c->kind() != KxContainer::kNote || c->containerClass() == KxContainerClass::Chord) continue;
                const auto& note = static_cast<const KxNoteContainer&>(*c).note();
                if (!note || !counted.insert(c.get()).second) continue;
                const long long s = convertFrombar(c->bar(), c->beat(), c->position());
                const long long e = s + c->noteDuration();
                const int pitch = note->realNoteNumber();
                if (s >= toTick || e <= fromTick || pitch < 0 || pitch > 127) continue;
                // Only the part inside the span counts: for a span of 480 to 960, a note from 240
                // to 720 adds 720 - 480 = 240. Notes of the same pitch add up even when they
                // overlap.
                totals[std::size_t(pitch)] += std::min<long long>(e, toTick) - std::max<long long>(s, fromTick);
            }
        }
    }
    int index = 0;
    // At most kCapacity pitches fit; as the walk goes upward, the lowest ones are kept when more
    // have sounded.
    for (int pitch = 0; pitch < 128 && index < KxNotesForAnalyze::kCapacity; ++pitch) {
        const long long total = totals[std::size_t(pitch)];
        if (total <= 0) continue;
        // Stored lengths saturate rather than wrap.
        result.setNotesInf(std::uint8_t(pitch), 127, std::int32_t(std::min<long long>(total, INT32_MAX)), false,
                           index++);
    }
    return result;
}

KxSentence::NoteContainerList KxSentence::allContainersUnderPointX(vd::Point point) const {
    NoteContainerList out;
    for (const auto& t : _instruments) {
        // The view does the hit test, so tracks that are not expanded or have no view are passed
        // over.
        if (!t->isExpand() || !t->noteView()) continue;
        auto found = t->noteView()->containersUnderPointX(point);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

bool KxSentence::isUseRecordingChannel(int channel, const KxTrack* track) const {
    for (const auto& t : _instruments) {
        if (t.get() == track) continue;
        const int other = t->channelForRecording();
        // With another track on channel 3, asking for 3 or for kAnyChannel finds a conflict; with
        // another track on kAnyChannel, each channel asked for conflicts. The track passed in is
        // never compared with itself.
        if (other == channel || (channel == kAnyChannel && other > 0) || (other == kAnyChannel && channel != kAnyChannel))
            return true;
    }
    return false;
}

// Writes the sentence to an archive and reads it back, so the copy has tracks of its own, no
// document, and values that passed the reader's checks. The result is null when no shared pointer
// owns the sentence or when writing or reading fails.
std::shared_ptr<KxSentence> KxSentence::copy() const {
    auto self = std::const_pointer_cast<KxSentence>(weak_from_this().lock());
    if (!self) return nullptr;
    registerModelArchiveClasses();
    std::string error;
    const auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(self), &error);
    if (!error.empty()) return nullptr;
    auto decoded = vd::ArchiveReader::unarchive(data);
    return decoded.ok() ? decoded.root.objectAs<KxSentence>() : nullptr;
}

// ---- Archive ----

void KxSentence::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // The values carry no keys, so initWithCoder must read them in this same order. The document
    // and _curTempo are not stored.
    coder.encodeObject(_sentenceName);
    coder.encodeObject(_rootKey);
    coder.encodeInt32(_keyMode);
    coder.encodeInt32(_numeratorOfTimeSig);
    coder.encodeInt32(_denominatorOfTimeSig);
    coder.encodeInt32(_tempo);
    coder.encodeInt32(_noOfBars);
    coder.encodeInt32(_instrumentNo);
    coder.encodeObject(_chordTrack);
    coder.encodeObjectList(_instruments);
}

std::optional<std::string> KxSentence::archiveFault() const {
    // A derived class gets no verdict; otherwise an empty text means no fault. The rules mirror
    // those of initWithCoder, and a rule changed in one place must change in the other.
    if (typeid(*this) != typeid(KxSentence)) return std::nullopt;
    if (!isKeyName(_rootKey)) return std::string("sentence: the key is not a note name");
    if (!isValidTimeSignature(_numeratorOfTimeSig, _denominatorOfTimeSig))
        return std::string("sentence: time signature out of range");
    if (!isValidShape(_numeratorOfTimeSig, _denominatorOfTimeSig, _noOfBars))
        return std::string("sentence: bar count out of range");
    if (_tempo <= 0) return std::string("sentence: tempo is not positive");
    if (_instrumentNo < 0) return std::string("sentence: negative instrument number");
    if (!_chordTrack) return std::string("sentence: no chord track");
    // Each track once; the chord track holds only chord containers and the
    // instrument tracks none. (A track in two sentences is the song's check.)
    auto holdsChords = [](const KxTrack& t, bool chords) {
        return std::all_of(t.contents().begin(), t.contents().end(), [chords](const auto& c) {
            return c && (c->containerClass() == KxContainerClass::Chord) == chords;
        });
    };
    if (!holdsChords(*_chordTrack, true)) return std::string("sentence: the chord track holds other containers");
    for (std::size_t i = 0; i < _instruments.size(); ++i) {
        const auto& t = _instruments[i];
        if (!t) return std::string("a list holds an object of the wrong class");
        // The search covers only the entries before i, so a hit means that the track is listed
        // twice.
        if (t == _chordTrack || std::find(_instruments.begin(), _instruments.begin() + std::ptrdiff_t(i), t) !=
                                    _instruments.begin() + std::ptrdiff_t(i))
            return std::string("sentence: a track belongs to two sentences");
        if (!holdsChords(*t, false)) return std::string("sentence: an instrument track holds chord containers");
    }
    return std::string();
}

void KxSentence::initWithCoder(vd::ArchiveReader& coder) {
    // All values go into locals and are checked before a member changes, so a refused archive
    // leaves the sentence as it was. A read error returns ahead of the range checks, which would
    // otherwise judge values that were never read properly.
    std::string name = coder.decodeString();
    std::string key = coder.decodeString();
    const int mode = coder.decodeInt32();
    const int numerator = coder.decodeInt32();
    const int denominator = coder.decodeInt32();
    const int tempo = coder.decodeInt32();
    const int bars = coder.decodeInt32();
    const int instrumentNo = coder.decodeInt32();
    auto chordTrack = coder.decodeObjectOfType<KxTrack>();
    auto instruments = coder.decodeObjectList<KxTrack>();
    if (coder.failed()) return;

    if (!isKeyName(key)) return coder.fail("sentence: the key is not a note name");
    if (!isValidTimeSignature(numerator, denominator)) return coder.fail("sentence: time signature out of range");
    if (!isValidShape(numerator, denominator, bars)) return coder.fail("sentence: bar count out of range");
    if (tempo <= 0) return coder.fail("sentence: tempo is not positive");
    if (instrumentNo < 0) return coder.fail("sentence: negative instrument number");
    if (!chordTrack) return coder.fail("sentence: no chord track");

    // The sentence adopts its tracks: a track listed twice, or already
    // adopted by another sentence, is refused; the chord track holds only
    // chord containers and the instrument tracks none.
    std::unordered_set<const KxTrack*> tracks;
    auto adoptable = [&tracks](const KxTrack& t) { return !t.sentence() && tracks.insert(&t).second; };
    auto holdsChords = [](const KxTrack& t, bool chords) {
        return std::all_of(t.contents().begin(), t.contents().end(), [chords](const auto& c) {
            return (c->containerClass() == KxContainerClass::Chord) == chords;
        });
    };
    // The chord track is entered in the set first, so an instrument entry naming the same track is
    // refused as a repeat.
    if (!adoptable(*chordTrack)) return coder.fail("sentence: a track belongs to two sentences");
    if (!holdsChords(*chordTrack, true)) return coder.fail("sentence: the chord track holds other containers");
    for (const auto& t : instruments) {
        if (!adoptable(*t)) return coder.fail("sentence: a track belongs to two sentences");
        if (!holdsChords(*t, false)) return coder.fail("sentence: an instrument track holds chord containers");
    }

    // The archive holds no document, so edits have no undo until one is attached.
    _document = nullptr;
    _sentenceName = std::move(name);
    _rootKey = std::move(key);
    _keyMode = mode;
    _numeratorOfTimeSig = numerator;
    _denominatorOfTimeSig = denominator;
    _tempo = tempo;
    _noOfBars = bars;
    _instrumentNo = instrumentNo;
    _chordTrack = std::move(chordTrack);
    _instruments = std::move(instruments);
    _curTempo.store(0, std::memory_order_relaxed);
    // Adoption comes last, when no check can fail any more, so a refused sentence never becomes
    // the owner of a track.
    _chordTrack->setSentence(this);
    for (const auto& t : _instruments) t->setSentence(this);
}
