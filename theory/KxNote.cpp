/*
 * Converts between spelled notes and MIDI numbers, and moves notes between keys and chords. Name
 * and octave are the source of truth: numberFromName derives the natural number, accidental and
 * staff step from them, and the sounding pitch is number plus accidental. Key changes pick a new
 * name first and then the octave that brings it nearest the wanted pitch, while chord changes work
 * mostly on sounding numbers. Range helpers fold results by whole octaves so that the pitch class
 * survives, and loading from an archive applies the same range rule before it accepts a note.
 */
#include "theory/KxNote.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <typeinfo>

#include "theory/KxChord.h"

namespace {

// These three tables are parallel: one letter index selects the name, the natural number in octave
// 4 and the staff step in octave 1.
constexpr std::array<char, 7> kNoteNameArray = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
constexpr std::array<int, 7> kNoteNumberArray = {60, 62, 64, 65, 67, 69, 71};
constexpr std::array<int, 7> kNoteHeightTable = {1, 2, 3, 4, 5, 6, 7};

// The octave walk: rising names with the single "Cb" entry (index 18) as the
// line between one letter octave and the next.
constexpr std::array<const char*, 37> kJudgArray = {
    "C ", "C#", "Db", "D ", "D#", "Eb", "E ", "Fb", "F ", "F#", "Gb", "G ", "G#",
    "Ab", "A ", "A#", "Bb", "B ", "Cb", "C ", "C#", "Db", "D ", "D#", "Eb", "E ",
    "Fb", "F ", "F#", "Gb", "G ", "G#", "Ab", "A ", "A#", "Bb", "B ",
};
constexpr int kOctaveLine = 18;

// Plain division rounds toward zero, which would put numbers below zero in the wrong octave: -1 /
// 12 gives 0, but the floor is -1.
int floorDiv(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Sounding number of a name in octave 0 (0 for an unknown letter).
int realNumberInOctaveZero(const std::string& name) {
    int number = 0, accidental = 0, height = 0;
    KxNote::numberFromName(name, 0, number, accidental, height);
    return number + accidental;
}

// The octave in which a name sounds nearest the target pitch (exactly on it
// when the name spells the target's pitch class).
int octaveForPitch(const std::string& name, int target) {
    int base = realNumberInOctaveZero(name);
    // Adding 6 before the floor rounds to the nearest octave; a name exactly six semitones off
    // goes to the upper one. For target 60, "B#" has base 24, so (36 + 6) / 12 floors to 3, and B#
    // in octave 3 does sound 60.
    return floorDiv(target - base + 6, 12);
}

}  // namespace

KxNote::KxNote() = default;

KxNote::KxNote(std::string name, int oct, int velocity, int kind)
    : _noteName(std::move(name)), _oct(oct), _velocity(velocity), _kind(kind) {
    reSetNoteNumber();
}

// The sharp spelling matters here: it yields neither Cb nor B#, so the octave of the number is
// also the octave of the name. 60 becomes C in octave 4.
KxNote::KxNote(int realNoteNumber, int velocity, int kind)
    : KxNote(nameFromNumber(realNoteNumber, "#"), floorDiv(realNoteNumber, 12) - 1, velocity, kind) {}

// An empty name or unknown letter leaves all three outputs untouched, so callers set them
// beforehand to what they want in that case. The accidental is kept out of the number: Cb in
// octave 4 gives number 60 and accidental -1, sounding 59. A name longer than two characters
// counts as natural.
void KxNote::numberFromName(const std::string& name, int oct, int& number, int& accidental, int& height) {
    if (name.empty()) return;
    auto it = std::find(kNoteNameArray.begin(), kNoteNameArray.end(), name[0]);
    if (it == kNoteNameArray.end()) return;
    std::size_t letter = std::size_t(it - kNoteNameArray.begin());
    char acc = name.size() == 2 ? name[1] : ' ';
    number = kNoteNumberArray[letter] + 12 * oct - 48;
    height = kNoteHeightTable[letter] + 7 * oct - 7;
    accidental = acc == 'b' ? -1 : acc == '#' ? 1 : 0;
}

std::string KxNote::nameFromNumber(int number, const std::string& accidental) {
    static constexpr std::array<int, 7> kPitchClasses = {0, 2, 4, 5, 7, 9, 11};
    // A negative number still has a pitch class: never index below zero.
    int pc = ((number % 12) + 12) % 12;
    bool flat = accidental == "b";
    std::size_t letter = 0;
    while (kPitchClasses[letter] < pc) ++letter;
    if (kPitchClasses[letter] == pc) {
        // Cb belongs to the letter octave above B: 71 is B in octave 4 but Cb in octave 5. A
        // caller that asks for flats has to choose the octave accordingly.
        if (pc == 11 && flat) return "Cb";
        return std::string(1, kNoteNameArray[letter]) + " ";
    }
    // The search stopped at the first natural above the pitch, so a flat uses that letter and a
    // sharp the one below. For 61 it stops at D, giving "Db" or "C#".
    if (flat) return std::string(1, kNoteNameArray[letter]) + "b";
    return std::string(1, kNoteNameArray[letter - 1]) + "#";
}

namespace {

// The note at the same place in key `in` as in `root`, in the octave its
// pitch moved by `interval` gives, or nearer when that leaves the ranges a
// song keeps; a copy of the note when it has no place in `root`.
std::shared_ptr<KxNote> movedNote(const KxNote& note, const std::string& root, const std::string& in, int interval,
                                  bool keepInRange) {
    int degree = KxChord::degreeByName(note.noteName(), root);
    std::string newName = KxChord::pitchNameRootKey(in, degree);
    if (newName.empty()) return note.copy();
    // The letter walk alone moves the notes of an enharmonic key change by
    // different octaves; the sounding pitch decides the octave instead.
    int oct = octaveForPitch(newName, note.realNoteNumber() + interval);
    if (keepInRange) oct = KxNote::octaveInRange(newName, oct);
    return std::make_shared<KxNote>(newName, oct, note.velocity(), note.kind());
}

// The upward distance is folded into 0 to 11, and the downward one is the same distance less an
// octave: C to G is 7 up or -5 down. Keys that sound alike, such as C# and Db, give 0 both ways.
int keyInterval(const std::string& root, const std::string& in, bool updown) {
    int up = (((realNumberInOctaveZero(in) - realNumberInOctaveZero(root)) % 12) + 12) % 12;
    return updown ? up : (up == 0 ? 0 : up - 12);
}

}  // namespace

std::shared_ptr<KxNote> KxNote::transNoteFrom(const KxNote& note, const std::string& root, const std::string& in,
                                              bool updown) {
    return transNoteFrom(note, root, in, keyInterval(root, in, updown));
}

std::shared_ptr<KxNote> KxNote::transNoteFrom(const KxNote& note, const std::string& root, const std::string& in,
                                              int interval) {
    return movedNote(note, root, in, interval, true);
}

// Differs from transNoteFrom in leaving the octave unfolded, so the result may lie outside the
// range that rangeFault accepts.
std::shared_ptr<KxNote> KxNote::writtenNoteFrom(const KxNote& note, const std::string& root, const std::string& in,
                                                bool updown) {
    return movedNote(note, root, in, keyInterval(root, in, updown), false);
}

// Returns null for a valid note, otherwise a string literal that needs no freeing. The pitch is
// tested with its accidental, since a valid letter and octave can still step over the edge: G# in
// octave 9 sounds 128.
const char* KxNote::rangeFault(const std::string& name, int oct, int velocity) {
    const bool letterKnown = !name.empty() && std::find(kNoteNameArray.begin(), kNoteNameArray.end(), name[0]) !=
                                                  kNoteNameArray.end();
    const bool accidentalKnown = name.size() == 1 || (name.size() == 2 && (name[1] == ' ' || name[1] == '#' ||
                                                                          name[1] == 'b'));
    if (!letterKnown || !accidentalKnown) return "KxNote: unknown note name";
    if (oct < kLowestOct || oct > kHighestOct) return "KxNote: octave out of range";
    if (velocity < 0 || velocity > kMaxVelocity) return "KxNote: velocity out of range";
    int number = 0, accidental = 0, height = 0;
    numberFromName(name, oct, number, accidental, height);
    if (number + accidental < kLowestNumber || number + accidental > kHighestNumber)
        return "KxNote: pitch outside the MIDI range";
    return nullptr;
}

int KxNote::octaveInRange(const std::string& name, int oct) {
    // Every name lies in range in some octave: octaves -1 to 9 hold 0 to 127
    // for every letter, an accidental at either end aside.
    if (rangeFault(name, 0, 0)) return oct;
    oct = std::clamp(oct, kLowestOct, kHighestOct);
    int number = 0, accidental = 0, height = 0;
    numberFromName(name, oct, number, accidental, height);
    // After the clamp one step is enough. G# in octave 9 sounds 128 and drops to 116; Cb in octave
    // -1 sounds -1 and rises to 11.
    if (number + accidental > kHighestNumber) --oct;
    else if (number + accidental < kLowestNumber) ++oct;
    return oct;
}

int KxNote::numberInRange(int number) {
    // Folds into the top twelve numbers, keeping the pitch class. With 127 as the highest number,
    // 130 becomes 116 + 14 % 12 = 118.
    if (number > kHighestNumber) return kHighestNumber - 11 + (number - (kHighestNumber - 11)) % 12;
    if (number < kLowestNumber) return (number % 12 + 12) % 12;
    return number;
}

// Velocity is passed as 0 so that only name, octave and pitch are judged. A fitting note, a null
// or an unknown name comes back as the same pointer; otherwise a new note is made and the old one
// stays unchanged.
std::shared_ptr<KxNote> KxNote::inRange(std::shared_ptr<KxNote> note) {
    if (!note || !rangeFault(note->noteName(), note->oct(), 0)) return note;
    const int oct = octaveInRange(note->noteName(), note->oct());
    if (oct == note->oct()) return note;
    return std::make_shared<KxNote>(note->noteName(), oct, note->velocity(), note->kind());
}

int KxNote::octaveBiasNewNote(const std::string& newNote, const std::string& oldNote, bool updown) {
    const int n = int(kJudgArray.size());
    int bias = 0;
    if (updown) {
        int start = 0;
        for (int i = 0; i < n; ++i)
            if (oldNote == kJudgArray[i]) {
                // Starting after the old note makes an equal name count as a full octave up: D to
                // D crosses the line and gives 1.
                start = i + 1;
                break;
            }
        for (int i = start; i < n; ++i) {
            // The line is counted before the comparison because Cb already belongs to the upper
            // octave, so B up to Cb gives 1.
            if (i == kOctaveLine) ++bias;
            if (newNote == kJudgArray[i]) break;
        }
        return bias;
    }
    int start = n - 1;
    for (int i = n - 1; i >= 0; --i)
        if (oldNote == kJudgArray[i]) {
            start = i;
            break;
        }
    for (int i = start; i >= 0; --i) {
        // Going down, the comparison comes first: D down to Cb stays in its octave and gives 0,
        // while D down to B passes the line and gives -1. An equal name matches at once and gives
        // 0.
        if (newNote == kJudgArray[i]) break;
        if (i == kOctaveLine) --bias;
    }
    return bias;
}

// Must run after each change of name or octave, or the derived numbers go stale. With an unknown
// letter they keep their previous values.
void KxNote::reSetNoteNumber() {
    numberFromName(_noteName, _oct, _noteNumber, _accidental, _noteHeight);
}

// Finds which chord slot of the source the note fills and moves it to the same slot of the target.
// A note outside the chord, or one whose slot or voice is absent, is shifted by the distance
// between the chord degrees instead. Returns null if either chord is null.
std::shared_ptr<KxNote> KxNote::transform(const KxChord* source, const KxChord* target, bool isBass) const {
    if (!source || !target) return nullptr;
    const int delta = target->chordDegree() - source->chordDegree();
    // A fitted note stays in the MIDI range: one that would leave it sounds
    // an octave nearer.
    auto moved = [&](int number) { return std::make_shared<KxNote>(numberInRange(number), 127, kPlain); };

    std::string sourceRoot = KxChord::pitchNameRootKey(source->rootKey(), source->chordDegree());
    int code = KxChord::degreeByName(_noteName, sourceRoot);
    int slot = -1;
    for (int k = 0; k < KxChord::kSlots; ++k)
        if (source->componentNote(k) == code) {
            slot = k;
            break;
        }
    if (slot < 0) return moved(realNoteNumber() + delta);

    const bool fromBass = isBass && slot == source->inversion();
    std::shared_ptr<KxNote> reference = fromBass ? source->bassKxNote() : source->componentKxNoteByDegree(code);
    if (!reference) return moved(realNoteNumber() + delta);
    // Keeps the note's distance from the source voice, so a doubling stays a doubling: with the
    // voice at 64 and the note at 52 the distance is 12, and a target voice at 65 gives 53.
    const int dist = reference->realNoteNumber() - realNoteNumber();

    std::shared_ptr<KxNote> voice;
    if (fromBass) {
        voice = target->bassKxNote();
    } else {
        int targetCode = target->componentNote(slot);
        if (targetCode <= 0) return moved(realNoteNumber() + delta);
        // A bass note on another slot than the inversion moves by the chord shift, corrected by
        // the change of interval within the chord. With number 52, code 5, target code 4 and delta
        // 5 the result is 52 - 1 + 5 = 56.
        if (isBass) return moved(realNoteNumber() - (code - targetCode) + delta);
        voice = target->componentKxNoteByDegree(targetCode);
    }
    if (!voice) return moved(realNoteNumber() + delta);
    // An exact match returns the target's voice with its own spelling; the other paths build a
    // note from a number and so spell it with sharps.
    if (dist == 0) return inRange(voice);
    return moved(voice->realNoteNumber() - dist);
}

// Compares sounding pitch, so C# and Db in one octave are equal. A null also gives 0, which
// therefore does not prove equality.
int KxNote::noteNumberCompare(const KxNote* other) const {
    if (!other) return 0;
    int a = realNoteNumber(), b = other->realNoteNumber();
    return a < b ? -1 : a > b ? 1 : 0;
}

int KxNote::noteNumberDescendingCompare(const KxNote* other) const {
    return other ? -noteNumberCompare(other) : 0;
}

std::shared_ptr<KxNote> KxNote::copy() const {
    auto note = std::make_shared<KxNote>(*this);
    note->_shift = 0;
    return note;
}

// The order is the archive format and has to match the reads in initWithCoder. _shift is not
// stored; loading resets it to 0.
void KxNote::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(_noteName);
    coder.encodeInt32(_noteNumber);
    coder.encodeInt32(_oct);
    coder.encodeInt32(_noteHeight);
    coder.encodeInt32(_accidental);
    coder.encodeInt32(_velocity);
    coder.encodeInt32(_deltaVolume);
    coder.encodeInt32(_kind);
}


// A derived class gets nullopt, meaning no verdict from here. A plain KxNote gets the fault text,
// or an empty string if it has none.
std::optional<std::string> KxNote::archiveFault() const {
    if (typeid(*this) != typeid(KxNote)) return std::nullopt;
    const char* fault = rangeFault(_noteName, _oct, _velocity);
    return std::string(fault ? fault : "");
}

void KxNote::initWithCoder(vd::ArchiveReader& coder) {
    std::string name = coder.decodeString();
    coder.decodeInt32();  // natural number, accidental and staff step are
    int oct = coder.decodeInt32();
    coder.decodeInt32();  // recomputed from name and octave, never trusted
    coder.decodeInt32();
    int velocity = coder.decodeInt32();
    int deltaVolume = coder.decodeInt32();
    int kind = coder.decodeInt32();
    if (coder.failed()) return;

    // Replaced before the range check, so the velocity field of an older archive cannot make the
    // note fail.
    if (coder.versionForClassName("KxNote") < 2) velocity = 127;
    if (const char* fault = rangeFault(name, oct, velocity)) return coder.fail(fault);

    _noteName = std::move(name);
    _oct = oct;
    _velocity = velocity;
    _deltaVolume = deltaVolume;
    _kind = kind;
    _shift = 0;
    reSetNoteNumber();
    if (realNoteNumber() < 0 || realNoteNumber() > 127) return coder.fail("KxNote: pitch outside the MIDI range");
}

// Notes must not be null. Equal pitches keep their incoming order here and in the descending sort,
// so one result is not simply the reverse of the other.
void sortNotesAscending(std::vector<std::shared_ptr<KxNote>>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a->realNoteNumber() < b->realNoteNumber(); });
}

void sortNotesDescending(std::vector<std::shared_ptr<KxNote>>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a->realNoteNumber() > b->realNoteNumber(); });
}
