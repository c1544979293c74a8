/*
 * Keeps a looped pattern with its own chord track, cut from the bars of a sentence, and turns it
 * back into notes wherever a phrase container places it. The tracks point back at the phrase as
 * their sentence, and adoptTracks renews that link when they are replaced together. Rendering runs
 * from captureContentsAt through openWindow and placedCopy to fit, which moves notes from the
 * phrase's chords to the sentence's. The library catalog is one process-wide list behind a mutex.
 * Reading an archive and archiveFault apply the same checks to fields and tracks.
 */
#include "phrases/KxPhrase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "model/KxMidiOutput.h"
#include "model/KxChordContainer.h"
#include "model/KxContainer.h"
#include "model/KxDocumentProtocol.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxPhraseLibrary.h"
#include "model/KxPlayContainerFactory.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/KxTrackViewProtocol.h"
#include "model/ModelArchive.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseIndex.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"
#include "platform/HostClock.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "theory/KxChord.h"
#include "theory/KxKeyName.h"
#include "theory/KxNote.h"
#include "theory/KxPercussionInfo.h"

namespace {

constexpr int kWholeNote = KxSentenceProtocol::kWholeNoteTicks;
// The message in validate spells this limit out as 1..32, so the two have to change together.
constexpr int kMaxPhraseNumerator = 32;

using KxKeyName::isKeyName;
using KxKeyName::tonicNumber;

bool isPhraseDenominator(int d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

// The static cast relies on every container class other than Chord deriving from KxNoteContainer.
// Null and chords both come back as null, so callers need just one test.
std::shared_ptr<KxNoteContainer> asNoteContainer(const std::shared_ptr<KxContainer>& c) {
    if (!c || c->containerClass() == KxContainerClass::Chord) return nullptr;
    return std::static_pointer_cast<KxNoteContainer>(c);
}

// A track with copies of another's contents, settings and drum map, through
// the archive so that nothing mutable is shared; the sentence is left unset.
std::shared_ptr<KxTrack> copyTrack(const std::shared_ptr<KxTrack>& track) {
    // Null comes back both for a null track and for a failed decode, so callers have to test the
    // result before using it.
    if (!track) return nullptr;
    registerModelArchiveClasses();
    auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(track));
    auto decoded = vd::ArchiveReader::unarchive(data);
    return decoded.ok() ? decoded.root.objectAs<KxTrack>() : nullptr;
}

// Guards both lists below, which createPhraseCatalog replaces under one lock so that the entries
// and the skipped files come from the same scan.
std::mutex catalogMutex;
std::vector<std::shared_ptr<KxPhraseIndex>> catalog;
std::vector<std::string> catalogSkipped;

}  // namespace

// A new phrase starts with an empty chord track and one empty instrument track, already linked to
// it, so code that asks for either finds one.
KxPhrase::KxPhrase() : _chordTrack(std::make_shared<KxTrack>()), _instruments{std::make_shared<KxTrack>()} {
    adoptTracks();
}

KxPhrase::~KxPhrase() {
    // Tracks held elsewhere (an undo step) must not point at a dead phrase.
    if (_chordTrack && _chordTrack->sentence() == this) _chordTrack->setSentence(nullptr);
    // The link is cleared only where it still names this phrase: a track that another phrase or
    // sentence has since taken over keeps its new owner.
    for (const auto& t : _instruments)
        if (t && t->sentence() == this) t->setSentence(nullptr);
}

// Records the reverse of a change, or nothing when there is no document or it has no undo manager.
// The actions passed in capture a raw this, so they depend on the phrase being kept alive by the
// step itself.
template <class F>
void KxPhrase::registerUndo(F&& action) {
    vd::UndoManager* um = _document ? _document->undoManager() : nullptr;
    if (!um) return;
    // The strong reference in keep holds the phrase for as long as the undo step exists. Locking a
    // weak pointer gives null, where shared_from_this would throw, for a phrase that no shared_ptr
    // owns.
    um->registerUndo(this, [keep = weak_from_this().lock(), action = std::forward<F>(action)]() mutable { action(); });
}

// The field may hold a whole path; only the name without folder and last extension is shown, so
// "loops/funk.v2.x" gives "funk.v2". The setter and the archive work with the full field.
std::string KxPhrase::phraseName() const { return std::filesystem::path(_phraseName).stem().string(); }

// ---- Setters ----

#define KX_PHRASE_SETTER(Name, Type, field)                                   \
    void KxPhrase::Name(Type value) {                                         \
        if (value == field) return;                                           \
        registerUndo([this, old = field] { Name(old); });                     \
        field = value;                                                        \
    }

// Each setter calls itself from its undo step, so undoing registers the opposite change and redo
// works without further code. They change one field and leave the tracks alone. The bars, time
// signature and duration have to agree in the end, as validate refuses a phrase whose duration is
// not exactly its bars.
KX_PHRASE_SETTER(setPhraseStyle, const std::string&, _phraseStyle)
KX_PHRASE_SETTER(setInstrumentType, int, _instrumentType)
KX_PHRASE_SETTER(setPhraseName, const std::string&, _phraseName)
KX_PHRASE_SETTER(setKeyMode, int, _keyMode)
KX_PHRASE_SETTER(setNumeratorOfTimeSig, int, _numeratorOfTimeSig)
KX_PHRASE_SETTER(setDenominatorOfTimeSig, int, _denominatorOfTimeSig)
KX_PHRASE_SETTER(setTempo, int, _tempo)
KX_PHRASE_SETTER(setNoOfBars, int, _noOfBars)
KX_PHRASE_SETTER(setPhraseDuration, int, _duration)
#undef KX_PHRASE_SETTER

void KxPhrase::setChordTrack(std::shared_ptr<KxTrack> track) {
    // Compared by identity: a different track with equal contents still counts as a change, and
    // setting the same track again records no undo step.
    if (track == _chordTrack) return;
    registerUndo([this, old = _chordTrack] { setChordTrack(old); });
    _chordTrack = std::move(track);
    if (_chordTrack) _chordTrack->setSentence(this);
}

// Vector equality here compares the pointers in order, so reordering the same tracks counts as a
// change while editing inside one of them does not.
void KxPhrase::setInstruments(std::vector<std::shared_ptr<KxTrack>> tracks) {
    if (tracks == _instruments) return;
    registerUndo([this, old = _instruments] { setInstruments(old); });
    _instruments = std::move(tracks);
    for (const auto& t : _instruments)
        if (t) t->setSentence(this);
}

// With withNote equal to 1 the chords and the instrument notes are both transposed; with any other
// value just the chord track gets the new root and the pattern notes stay. The undo step passes
// the same withNote, so it reverses the same kind of change.
void KxPhrase::setRootKey(const std::string& key, int withNote) {
    if (key == _rootKey) return;
    registerUndo([this, old = _rootKey, withNote] { setRootKey(old, withNote); });
    if (withNote == 1)
        transposeFrom(_rootKey, key);
    else if (_chordTrack)
        _chordTrack->changeRoot(key);
    // Stored last, because transposeFrom above still needs the old key as its starting point.
    _rootKey = key;
}

// The shift is the difference of the two tonic numbers: from 2 to 7 it is 5, and undoing it gives
// -5. If either key has no tonic number, the tracks stay untouched.
void KxPhrase::transposeFrom(const std::string& fromKey, const std::string& toKey) {
    int from = 0, to = 0;
    if (!tonicNumber(fromKey, from) || !tonicNumber(toKey, to)) return;
    const int interval = to - from;
    if (_chordTrack) _chordTrack->transpose(interval, fromKey, toKey);
    // Loops over a copy of the list, so that the loop stays valid even if _instruments is replaced
    // while a track is being transposed.
    for (const auto& t : std::vector<std::shared_ptr<KxTrack>>(_instruments))
        if (t) t->transpose(interval, fromKey, toKey);
}

// The back link is a plain pointer that owns nothing, which is why the destructor has to clear it.
// Call this after assigning the track fields directly, as the setters are bypassed there.
void KxPhrase::adoptTracks() {
    if (_chordTrack) _chordTrack->setSentence(this);
    for (const auto& t : _instruments)
        if (t) t->setSentence(this);
}

std::shared_ptr<KxPhrase> KxPhrase::copy() const {
    // The fields are written directly instead of through the setters, so copying records no undo
    // steps.
    auto p = makeEmpty();
    p->_phraseName = _phraseName;
    p->_rootKey = _rootKey;
    p->_keyMode = _keyMode;
    p->_numeratorOfTimeSig = _numeratorOfTimeSig;
    p->_denominatorOfTimeSig = _denominatorOfTimeSig;
    p->_tempo = _tempo;
    p->_noOfBars = _noOfBars;
    p->_duration = _duration;
    // Each copy owns its tracks: transposing one phrase must not move the
    // notes of another.
    if (auto chords = copyTrack(_chordTrack)) p->_chordTrack = std::move(chords);
    p->_instruments.clear();
    for (const auto& t : _instruments)
        if (auto c = copyTrack(t)) p->_instruments.push_back(std::move(c));
    // Tracks that are null or fail to copy are dropped above; this keeps at least one instrument
    // track in the result.
    if (p->_instruments.empty()) p->_instruments.push_back(std::make_shared<KxTrack>());
    p->_phraseStyle = _phraseStyle;
    p->_instrumentType = _instrumentType;
    p->_progNo = _progNo;
    p->_progB00 = _progB00;
    p->_progB32 = _progB32;
    p->_rehearsaltrackName = _rehearsaltrackName;
    // The archive copied each track's bar index along with its contents.
    p->adoptTracks();
    return p;
}

// ---- Class side ----

std::optional<std::string> KxPhrase::instrumentTypeName(int type) {
    // Types count from 1, so type 1 is names[0] and type 5 is names[4]. Type 0, which validate
    // accepts, has no name.
    static const char* const names[] = {"Rhythm", "Keyboard", "String", "Bass", "Horn"};
    if (type < 1 || type > 5) return std::nullopt;
    return names[type - 1];
}

std::shared_ptr<KxPhrase> KxPhrase::convertToPhraseFrom(const KxSentenceProtocol& sentence,
                                                        const KxTrack& instrument, int first, int count) {
    return makeFrom<KxPhrase>(sentence, instrument, first, count);
}

// Fills this phrase from count bars of the sentence, beginning at bar first, and replaces both
// tracks. Fields are set directly, with no undo. The source containers are only read; what goes
// into the new tracks is copies.
void KxPhrase::takeSelection(const KxSentenceProtocol& s, const KxTrack& k, int first, int count) {
    const int start = s.convertFrombar(first, 0, 0);
    // The end is the first tick after the selection: first 3 and count 2 run from the start of bar
    // 3 up to, but not including, the start of bar 5.
    const int end = s.convertFrombar(first + count, 0, 0);
    _rootKey = s.rootKey();
    _keyMode = s.keyMode();
    _numeratorOfTimeSig = s.numeratorOfTimeSig();
    _denominatorOfTimeSig = s.denominatorOfTimeSig();
    _tempo = s.tempo();
    _noOfBars = count;
    _duration = end - start;

    // A copy starting at the later of the two starts, placed from bar 1 and
    // ending where the selection or the original ends.
    auto place = [&](KxContainer& copy, int from, int to) {
        // Cuts at both edges. With a selection from 1920 to 5760, a note from 1800 to 2400 gets s1
        // = 1920, so it lands at the very start of the phrase with 2400 - 1920 = 480 ticks left.
        const int s1 = std::max(from, start);
        int bar = 0, beat = 0, position = 0;
        s.convertDuration(s1 - start, bar, beat, position);
        copy.setBar_noUndo(bar, beat, position, std::min(end, to) - s1);
    };

    KxTrack::ContainerList chords;
    if (KxTrack* chordTrack = s.chordTrack()) {
        for (const auto& c : chordTrack->contents()) {
            if (c->containerClass() != KxContainerClass::Chord || c->kind() != KxContainer::kNote) continue;
            const int cs = s.convertFrombar(c->bar(), c->beat(), c->position());
            const int ce = cs + c->noteDuration();
            // Both comparisons are strict, so a chord that ends exactly where the selection
            // starts, or starts exactly where it ends, is left out and no empty piece is made.
            if (!(start < ce && end > cs)) continue;
            auto copy = c->copy();
            place(*copy, cs, ce);
            chords.push_back(std::move(copy));
        }
    }
    KxTrack::ContainerList notes;
    auto pattern = std::make_shared<KxTrack>();
    for (const auto& c : k.contents()) {
        // A phrase block is left out: a phrase never holds another phrase.
        if (!c || c->containerClass() == KxContainerClass::Chord || c->containerClass() == KxContainerClass::Phrase)
            continue;
        // Dynamics marks are not taken into a phrase.
        if (c->kind() == KxContainer::kDynamics) continue;
        const int cs = s.convertFrombar(c->bar(), c->beat(), c->position());
        const int ce = cs + c->noteDuration();
        const bool overlaps = start < ce && end > cs;
        // A mark may have no length, and one sitting exactly on the first tick would fail the
        // overlap test. Marks are therefore also taken by their start alone, from start up to but
        // not including end.
        const bool markInside = c->kind() != KxContainer::kNote && start <= cs && cs < end;
        if (!overlaps && !markInside) continue;
        auto copy = std::static_pointer_cast<KxNoteContainer>(c->copy());
        // The copy must belong to the new pattern track rather than the source track; the plain
        // pointer stays valid because _instruments takes over the pattern below.
        copy->setTrack(pattern.get());
        place(*copy, cs, ce);
        notes.push_back(std::move(copy));
    }
    pattern->setViewType(k.viewType());
    // Only view type 3 brings a drum map along. Its entries are copied one by one, so editing the
    // phrase's map leaves the source track's map alone.
    if (k.viewType() == 3) {
        KxTrack::DrumMap drums;
        for (const auto& d : k.drumsetMap())
            if (d) drums.push_back(d->copy());
        pattern->setDrumsetMap(std::move(drums));
    }
    _chordTrack = std::make_shared<KxTrack>();
    _instruments = {pattern};
    // The new tracks are linked to this phrase before they are filled, and the bar information is
    // rebuilt last, when the contents are in place.
    adoptTracks();
    _chordTrack->setContents(std::move(chords));
    _chordTrack->setSentence(this);
    pattern->setContents(std::move(notes));
    for (const auto& t : {_chordTrack, pattern}) {
        t->initTrack();
        t->repairBarInfo();
    }
}

std::shared_ptr<KxSentence> KxPhrase::convertToSentenceFrom(const KxPhrase& p, KxDocumentProtocol* document) {
    // Builds a separate sentence with the phrase's key, time signature and bar count, its chords,
    // and one added instrument holding the pattern. Everything is copied, so the phrase itself
    // stays unchanged.
    auto s = std::make_shared<KxSentence>(p._rootKey, p._keyMode, p._numeratorOfTimeSig, p._denominatorOfTimeSig,
                                          p._noOfBars);
    KxTrack* chords = s->chordTrack();
    // Drops whatever the constructor put on the chord track, so that only the phrase's chords
    // remain.
    chords->setContents({});
    chords->repairBarInfo();
    if (p._chordTrack) {
        for (const auto& c : p._chordTrack->contents()) {
            if (!c || c->containerClass() != KxContainerClass::Chord) continue;
            auto copy = std::static_pointer_cast<KxChordContainer>(c->copy());
            copy->setSentence(s.get());
            chords->addContents(copy);
        }
    }
    // The number is refreshed before it is read, since both the track number and the title depend
    // on it.
    s->updateInstrumentNo();
    const int n = s->instrumentNo();
    auto track = std::make_shared<KxTrack>();
    track->setSentence(s.get());
    track->initTrack();
    track->setKeyShift(std::string("C "));
    track->setNoteDisp(false);
    // Track numbers count from 0 and titles from 1: n = 1 gives track 0 and "Instrument 1". Past
    // the last part the track number stays at kPartCount - 1 while the title goes on counting.
    track->setTrackNo(std::clamp(n - 1, 0, KxTrack::kPartCount - 1));
    track->setTitle("Instrument " + std::to_string(n));
    if (KxTrack* pattern = p.instrumentTrack()) {
        track->setViewType(pattern->viewType());
        if (pattern->viewType() == 3) {
            KxTrack::DrumMap drums;
            for (const auto& d : pattern->drumsetMap())
                if (d) drums.push_back(d->copy());
            track->setDrumsetMap(std::move(drums));
        }
        for (const auto& c : pattern->contents()) {
            // A null entry or a chord comes back as null and is skipped; everything else is copied
            // before it is linked to the new track.
            auto copy = asNoteContainer(c ? c->copy() : nullptr);
            if (!copy) continue;
            copy->setTrack(track.get());
            track->addContents(copy);
        }
    }
    // The new track goes in after the last existing instrument; null stands for an empty list,
    // where back() would be undefined.
    s->addInstrument(track, s->instruments().empty() ? nullptr : s->instruments().back());
    // The document is attached once the sentence is complete.
    s->setDocument(document);
    return s;
}

// ---- Audition ----

int KxPhrase::auditionPart() const {
    // Picks the part to audition on. A recognised rehearsal setting of the phrase wins, then the
    // setting for its instrument type, where type 1 reads kRehearsalKeys[0]; with neither, part 0
    // is used.
    std::string key;
    // Only one of the five settings is ever read: a key from a file that is
    // none of them counts as no key.
    const bool known = _rehearsaltrackName && std::find(std::begin(kRehearsalKeys), std::end(kRehearsalKeys),
                                                        *_rehearsaltrackName) != std::end(kRehearsalKeys);
    if (known)
        key = *_rehearsaltrackName;
    else if (_instrumentType >= 1 && _instrumentType <= 5)
        key = kRehearsalKeys[_instrumentType - 1];
    if (key.empty()) return 0;
    const auto part = vd::UserDefaults::standard().integerForKey(key);
    // The stored preference can be any integer, so it is limited while still 64 bits wide;
    // narrowing first could turn a huge value into a valid-looking part.
    return int(std::clamp<std::int64_t>(part, 0, KxTrack::kPartCount - 1));
}

// Sends the whole pattern, untransformed, at the phrase's own tempo to the part auditionPart
// picks. Without an instrument track nothing is sent.
void KxPhrase::playPhrase(const KxMidiInfo& midiInfo) {
    KxTrack* pattern = instrumentTrack();
    if (!pattern) return;
    pattern->setSentence(this);
    // The program goes first, from a mark made for this audition alone: the
    // phrase's own track stays as it is however often it is auditioned.
    auto program = std::make_shared<KxNoteContainer>();
    program->setKind(KxContainer::kProgramChange);
    program->setBar_noUndo(1, 0, 0, 240);
    // Limited before the cast, because a cast alone would wrap: 300 would become 44 instead of
    // 127.
    program->setPrgChange(std::uint8_t(std::clamp(_progNo, 0, 127)), std::uint8_t(std::clamp(_progB00, 0, 127)),
                          std::uint8_t(std::clamp(_progB32, 0, 127)));
    program->setTrack(pattern);
    std::vector<std::shared_ptr<KxNoteContainer>> list{program};
    for (const auto& c : pattern->contents())
        if (auto n = asNoteContainer(c)) {
            n->setTrack(pattern);
            list.push_back(std::move(n));
        }
    // Sorting begins after the first element, so the program change stays ahead of a note at the
    // same position. The stable sort keeps track order among containers that start together.
    std::stable_sort(list.begin() + 1, list.end(),
                     [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
    std::vector<KxPlayContainer> played;
    played.reserve(list.size());
    for (const auto& c : list) {
        KxPlayContainer pc = KxPlayContainerFactory::make(*c);
        // Ticks are counted by the phrase's own bars, so they begin at the phrase's start and not
        // at a place in some sentence.
        pc.tick = convertFrombar(c->bar(), c->beat(), c->position());
        played.push_back(std::move(pc));
    }
    const int part = auditionPart();
    KxMidiOutput::shared().sendNotes(std::uint32_t(midiInfo.destId(part)), midiInfo.channel(part), played, 0,
                                              vd::HostClock::current().now(), beatDuration(), _tempo, 0);
}

// Looks the part up afresh, so the messages reach the audition only while the setting and the
// instrument type are as they were at playPhrase.
void KxPhrase::stopPlay(const KxMidiInfo& midiInfo) {
    const int part = auditionPart();
    const auto dest = std::uint32_t(midiInfo.destId(part));
    const int channel = midiInfo.channel(part);
    auto& manager = KxMidiOutput::shared();
    // Pending events are flushed first; in the other order a note still queued could sound after
    // the note-offs.
    manager.sendMIDIFlushOutput(dest);
    manager.sendAllNoteOff(dest, channel);
    manager.resetAllController(dest, channel);
}

// Gives each pattern container the notes of the phrase chord sounding at its start. A container
// with no chord at that tick keeps the notes it has.
void KxPhrase::capturePatternNotes() {
    KxTrack* pattern = instrumentTrack();
    if (!pattern || !_chordTrack) return;
    for (const auto& c : pattern->contents()) {
        if (!c || c->containerClass() != KxContainerClass::Pattern) continue;
        const int tick = convertFrombar(c->bar(), c->beat(), c->position());
        for (const auto& cc : _chordTrack->contents()) {
            if (cc->containerClass() != KxContainerClass::Chord) continue;
            const auto& chord = static_cast<const KxChordContainer&>(*cc).chord();
            const int s = convertFrombar(cc->bar(), cc->beat(), cc->position());
            // The chord's span includes its first tick and excludes its end, so where two chords
            // meet the later one applies.
            if (!chord || tick < s || tick >= s + cc->noteDuration()) continue;
            KxPatternContainer::Notes notes;
            chord->componentKxNotes(notes);
            // The chord's first component note is left out of the pattern's notes; the test keeps
            // erase away from an empty list.
            if (!notes.empty()) notes.erase(notes.begin());
            static_cast<KxPatternContainer&>(*c).setNotes(std::move(notes));
            // The first matching chord in track order wins if several overlap.
            break;
        }
    }
}

std::string KxPhrase::chordProgressionString() const {
    std::string out;
    if (!_chordTrack) return out;
    const auto& contents = _chordTrack->contents();
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (contents[i]->containerClass() != KxContainerClass::Chord) continue;
        const auto& chord = static_cast<const KxChordContainer&>(*contents[i]).chord();
        if (!chord) continue;
        // Names are asked for in C whatever the phrase's root key is, giving text such as "C  --
        // F" for two chords.
        out += chord->chordNameToransposeKey(std::string("C "));
        if (i + 1 < contents.size()) out += "  --  ";
    }
    return out;
}

// ---- Catalog ----

void KxPhrase::createPhraseCatalog() {
    namespace fs = std::filesystem;
    // The scan fills local lists and takes the lock only to publish them, so readers are not held
    // up by file access and see either the old catalog or the complete new one.
    std::vector<std::shared_ptr<KxPhraseIndex>> entries;
    std::vector<std::string> skipped;
    std::error_code ec;
    const fs::path folder = KxPhraseLibrary::libraryFolder();
    // The error_code forms report failures without throwing. A missing folder ends the loop before
    // it starts and the catalog becomes empty; a failed step ends the scan with the entries found
    // so far.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), endIt;
    for (; !ec && it != endIt; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string ext = path.extension().string();
        bool numbered = false;
        // Extensions are indexed by instrument type, from 1, and compared with their dot and exact
        // letter case.
        for (int type = 1; type <= 5; ++type) numbered |= ext == std::string(".") + kExtensions[type];
        if (!numbered || !it->is_regular_file(ec)) continue;
        // One bad file (damaged, unreadable, no phrase) must not hide the
        // rest of the library: it is left out and named.
        std::string error;
        auto read = KxPhraseLibrary::readPhraseFile(path.string(), &error);
        auto phrase = std::dynamic_pointer_cast<KxPhrase>(read);
        if (!phrase) {
            // The read worked but gave an object of another class, so the reader left no message
            // of its own.
            if (read) error = "the file holds no library phrase";
            skipped.push_back(path.string() + ": " + error);
            std::fprintf(stderr, "phrase library: skipped %s\n", skipped.back().c_str());
            continue;
        }
        // The entry holds the description and the path, not the phrase, so the tracks read from
        // the file are not kept in the catalog.
        auto entry = std::make_shared<KxPhraseIndex>();
        entry->setPhraseStyle(phrase->phraseStyle());
        entry->setInstrumentType(phrase->instrumentType());
        entry->setRootKey(phrase->rootKey());
        entry->setKeyMode(phrase->keyMode());
        entry->setNumeratorOfTimeSig(phrase->numeratorOfTimeSig());
        entry->setDenominatorOfTimeSig(phrase->denominatorOfTimeSig());
        entry->setTempo(phrase->tempo());
        entry->setNoOfBars(phrase->initialNoOfBars());
        entry->setPath(path.string());
        entry->setRehearsaltrackName(phrase->rehearsaltrackName());
        entries.push_back(std::move(entry));
    }
    // Entries that compare equal stay in the order the directory scan met them, an order the file
    // system decides.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    std::lock_guard lock(catalogMutex);
    catalog = std::move(entries);
    catalogSkipped = std::move(skipped);
}

std::vector<std::string> KxPhrase::skippedPhraseFiles() {
    std::lock_guard lock(catalogMutex);
    return catalogSkipped;
}

// The list is copied under the lock, so a later rescan does not disturb the caller's copy. The
// entries themselves are shared, and a change made to one is seen by everyone holding it.
std::vector<std::shared_ptr<KxPhraseIndex>> KxPhrase::phraseCatalog() {
    std::lock_guard lock(catalogMutex);
    return catalog;
}

// ---- Archive ----

void KxPhrase::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // Values are read back by position, so this order is the file format and must match
    // initWithCoder. Program and banks belong to version 2 and up, the rehearsal name to version 3
    // and up; an unset name is written as nil.
    coder.encodeObject(_phraseStyle);
    coder.encodeObject(_phraseName);
    coder.encodeObject(_rootKey);
    coder.encodeInt32(_instrumentType);
    coder.encodeInt32(_keyMode);
    coder.encodeInt32(_numeratorOfTimeSig);
    coder.encodeInt32(_denominatorOfTimeSig);
    coder.encodeInt32(_tempo);
    coder.encodeInt32(_noOfBars);
    coder.encodeInt32(_duration);
    coder.encodeObject(vd::ArchiveValue(_chordTrack));
    coder.encodeObjectList(_instruments);
    coder.encodeInt32(_progNo);
    coder.encodeInt32(_progB00);
    coder.encodeInt32(_progB32);
    coder.encodeObject(_rehearsaltrackName ? vd::ArchiveValue(*_rehearsaltrackName) : vd::ArchiveValue());
}

// Returns the first rule broken, or nothing when all hold. The order matters: the denominator is
// known to be non-zero before it divides the whole note below.
std::optional<std::string> KxPhrase::validate(int type, const std::string& key, int numerator, int denominator,
                                              int tempo, int bars, int duration, int program, int bank00,
                                              int bank32) {
    auto byte = [](int v) { return v >= 0 && v <= 127; };
    if (!isKeyName(key)) return "phrase: the key is not a note name";
    // Type 0 passes here as a phrase without an instrument type.
    if (type < 0 || type > 5) return "phrase: unknown instrument type";
    if (numerator < 1 || numerator > kMaxPhraseNumerator) return "phrase: the numerator is outside 1..32";
    if (!isPhraseDenominator(denominator)) return "phrase: the denominator is not 1, 2, 4, 8, 16 or 32";
    if (tempo <= 0) return "phrase: the tempo is not above 0";
    if (bars < 1 || bars > KxContainer::kMaxBar) return "phrase: the bar count is outside 1..9999";
    // Computed in long long so that a large bar count cannot overflow before the length test. In
    // 3/4 with 2 bars the duration has to be exactly 6 * (kWholeNote / 4).
    const long long barTicks = (long long)numerator * (kWholeNote / denominator);
    if (barTicks * bars > KxContainer::kMaxDuration) return "phrase: the phrase is too long";
    if (duration != barTicks * bars) return "phrase: the duration does not match the bars";
    if (!byte(program) || !byte(bank00) || !byte(bank32)) return "phrase: program or bank outside 0..127";
    return std::nullopt;
}

namespace {
// Why the reader refuses a phrase of these tracks; null when it takes them.
const char* tracksFault(const std::shared_ptr<KxTrack>& chordTrack, const std::vector<std::shared_ptr<KxTrack>>& instruments) {
    // The two tracks also have to be different objects, or one list would have to hold both chords
    // and notes.
    if (!chordTrack || instruments.size() != 1 || !instruments[0] || instruments[0] == chordTrack)
        return "phrase: it needs a chord track and exactly one instrument track";
    // Null entries are refused along with notes; capturePatternNotes and chordProgressionString
    // use the chord track's entries without a null test.
    for (const auto& c : chordTrack->contents())
        if (!c || c->containerClass() != KxContainerClass::Chord) return "phrase: the chord track holds notes";
    for (const auto& c : instruments[0]->contents())
        if (!c || c->containerClass() == KxContainerClass::Chord || c->containerClass() == KxContainerClass::Phrase)
            return "phrase: the pattern holds a chord or another phrase";
    return nullptr;
}
}  // namespace

// Has three outcomes: nothing for a class not listed here, an empty string for a phrase that
// passes, and otherwise the reason the reader would refuse it.
std::optional<std::string> KxPhrase::archiveFault() const {
    // The kinds of phrase read no more than these fields; any other class
    // answers for itself.
    const auto& type = typeid(*this);
    // typeid matches the exact class, so a new subclass is not covered until it is added to this
    // list.
    if (type != typeid(KxPhrase) && type != typeid(KxRWBassPhrase) && type != typeid(KxRFillPhrase))
        return std::nullopt;
    if (auto why = validate(_instrumentType, _rootKey, _numeratorOfTimeSig, _denominatorOfTimeSig, _tempo, _noOfBars,
                            _duration, _progNo, _progB00, _progB32))
        return why;
    const char* fault = tracksFault(_chordTrack, _instruments);
    return std::string(fault ? fault : "");
}

// Everything is decoded into locals and checked before the first field changes, so a refused
// archive leaves the phrase as it was.
void KxPhrase::initWithCoder(vd::ArchiveReader& coder) {
    const int version = coder.versionForClassName(kClassName);
    std::string style = coder.decodeString();
    std::string name = coder.decodeString();
    std::string key = coder.decodeString();
    const int instrumentType = coder.decodeInt32();
    const int keyMode = coder.decodeInt32();
    const int numerator = coder.decodeInt32();
    const int denominator = coder.decodeInt32();
    const int tempo = coder.decodeInt32();
    const int bars = coder.decodeInt32();
    const int duration = coder.decodeInt32();
    auto chordTrack = coder.decodeObjectOfType<KxTrack>();
    auto instruments = coder.decodeObjectList<KxTrack>();
    // These values stand for archives of version 1, which carry neither a program nor banks.
    int prog = 0, b00 = 0, b32 = 0;
    std::optional<std::string> rehearsal;
    if (version >= 2) {
        prog = coder.decodeInt32();
        b00 = coder.decodeInt32();
        b32 = coder.decodeInt32();
    }
    if (version >= 3) {
        vd::ArchiveValue v = coder.decodeObject();
        // Nil means no rehearsal name and is accepted; any other value that is not a string fails
        // the read.
        if (auto s = v.string()) rehearsal = *s;
        else if (!v.isNil()) coder.fail("phrase: the rehearsal track name is not a string");
    }
    // Checked ahead of validate, so values from a broken read are not judged as if they had been
    // in the file.
    if (coder.failed()) return;
    if (auto why = validate(instrumentType, key, numerator, denominator, tempo, bars, duration, prog, b00, b32))
        return coder.fail(*why);
    if (const char* fault = tracksFault(chordTrack, instruments)) return coder.fail(fault);

    _phraseStyle = std::move(style);
    _phraseName = std::move(name);
    _rootKey = std::move(key);
    _instrumentType = instrumentType;
    _keyMode = keyMode;
    _numeratorOfTimeSig = numerator;
    _denominatorOfTimeSig = denominator;
    _tempo = tempo;
    _noOfBars = bars;
    _duration = duration;
    _chordTrack = std::move(chordTrack);
    _instruments = std::move(instruments);
    _progNo = prog;
    _progB00 = b00;
    _progB32 = b32;
    _rehearsaltrackName = std::move(rehearsal);
    adoptTracks();
}

// ---- Rendering ----

bool KxPhrase::openWindow(int bar, int beat, int duration, const KxPhraseContainer& c, Window& w) const {
    // Works out the window in sentence ticks: now and length for the part asked for, start and end
    // for the container. False means there is nothing to render, because the track, sentence or
    // pattern is missing or the duration is not positive; w is then only partly filled.
    w.track = c.track();
    w.sentence = w.track ? w.track->sentence() : nullptr;
    w.pattern = instrumentTrack();
    if (!w.sentence || !w.pattern || duration <= 0) return false;
    w.now = w.sentence->convertFrombar(bar, beat, 0);
    w.length = duration;
    w.start = w.sentence->convertFrombar(c.bar(), c.beat(), c.position());
    w.end = w.start + c.noteDuration();
    w.outBar = bar;
    w.outBeat = beat;
    return true;
}

void KxPhrase::appendProgramChange(const Window& w, const KxPhraseContainer& c, Rendered& out) const {
    // The mark goes out just for the window that opens on the container's own bar and beat, so
    // later windows of the same container do not repeat it.
    if (!c.needsProgChange() || w.outBar != c.bar() || w.outBeat != c.beat()) return;
    auto p = std::make_shared<KxNoteContainer>();
    p->setKind(KxContainer::kProgramChange);
    p->setTrack(w.track);
    p->setBar_noUndo(c.bar(), c.beat(), c.position(), 240);
    p->setPrgChange(std::uint8_t(std::clamp(_progNo, 0, 127)), std::uint8_t(std::clamp(_progB00, 0, 127)),
                    std::uint8_t(std::clamp(_progB32, 0, 127)));
    // Its note places the mark at the top of the staff view, as any program
    // change mark; none without a view.
    if (KxTrackViewProtocol* view = w.track->noteView())
        p->setNote_noUndo(view->convertNoteFromPoint({view->convertRect(p.get()).x, view->maxHeight() - 8}));
    out.push_back(std::move(p));
}

std::vector<std::shared_ptr<KxNoteContainer>> KxPhrase::patternContents() const {
    std::vector<std::shared_ptr<KxNoteContainer>> out;
    // Without an instrument track the list is empty. Chords and nested phrases are dropped; the
    // elements are the pattern's own, so callers copy them before changing anything.
    if (KxTrack* pattern = instrumentTrack())
        for (const auto& c : pattern->contents())
            if (auto n = asNoteContainer(c); n && c->containerClass() != KxContainerClass::Phrase) out.push_back(n);
    return out;
}

std::shared_ptr<KxNoteContainer> KxPhrase::placedCopy(const Window& w, const KxNoteContainer& e, int lo,
                                                      int& out) const {
    const long long t = w.sentence->convertFrombar(e.bar(), e.beat(), e.position());
    // Keeps elements from lo up to but not including lo + length. With now 3840, lo 480 and length
    // 480, an element at 600 lands at 3840 + 600 - 480 = 3960. The 64-bit sums cannot overflow on
    // large positions.
    if (t < lo || t >= (long long)lo + w.length) return nullptr;
    const long long o = (long long)w.now + t - lo;
    // Nothing may start at or after the container's end, even if the window reaches further.
    if (o >= w.end || o < 0) return nullptr;
    out = int(o);
    auto copy = std::static_pointer_cast<KxNoteContainer>(e.copy());
    copy->setTrack(w.track);
    int bar = 0, beat = 0, position = 0;
    w.sentence->convertDuration(out, bar, beat, position);
    // The full length is kept, so a note that starts in time may sound past the end of the window.
    copy->setBar_noUndo(bar, beat, position, e.noteDuration());
    return copy;
}

// Rhythm phrases keep their notes as written, even when the container asks for a transform.
bool KxPhrase::fitsNotes(const KxPhraseContainer& c) const { return c.needsTransform() && _instrumentType != kRhythm; }

void KxPhrase::fit(const Window& w, const KxPhraseContainer& c, const KxNoteContainer& e, KxNoteContainer& copy,
                   int out) const {
    // The copy already has its track and new position from placedCopy, so a pattern container
    // captures its contents at the place where it will sound.
    if (copy.containerClass() == KxContainerClass::Pattern) {
        copy.captureContents();
        return;
    }
    if (copy.containerClass() != KxContainerClass::Note || copy.kind() != KxContainer::kNote || !fitsNotes(c) ||
        !e.note())
        return;
    int bar = 0, beat = 0, position = 0;
    w.sentence->convertDuration(out, bar, beat, position);
    // The source chord comes from the phrase at the element's original position, the target chord
    // from the sentence at the new one. If transform gives no note, the copy keeps its own.
    auto from = chordInBar(e.bar(), e.beat(), e.position());
    auto to = w.sentence->chordInBar(bar, beat, position);
    if (auto fitted = e.note()->transform(from.get(), to.get(), _instrumentType == kBass))
        copy.setNote_noUndo(std::move(fitted));
}

KxPhrase::Rendered KxPhrase::captureContentsAt(int bar, int beat, int duration, KxPhraseContainer& container) {
    Rendered out;
    Window w;
    // A duration of zero has to be turned away here, because the remainder below divides by it.
    if (!openWindow(bar, beat, duration, container, w) || _duration <= 0) return out;
    appendProgramChange(w, container, out);
    // Where the window falls in the loop; a window that runs past the
    // phrase's end takes the part that wraps round to its beginning.
    const int offset = (w.now - w.start) % _duration;
    // With a phrase of 1920 ticks, a window 480 into the loop and 240 long gives lo = 480. At
    // offset 1800 the sum 2040 passes the end, so lo = 1800 - 1920 = -120 and an element at tick 0
    // lands 120 ticks after now.
    const int lo = offset + w.length <= _duration ? offset : offset - _duration;
    for (const auto& e : patternContents()) {
        int o = 0;
        auto copy = placedCopy(w, *e, lo, o);
        if (!copy) continue;
        fit(w, container, *e, *copy, o);
        out.push_back(std::move(copy));
    }
    return out;
}
