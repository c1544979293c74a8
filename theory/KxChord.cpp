/*
 * Turns chord text into a degree, a chord type and six numbered slots, then derives names, notes,
 * sound and a drawn symbol from them. Pitches are not stored: voicing() rebuilds the notes from
 * the key, degree, slots, omits, octave offsets and both inversions, and sounding, voice lookup
 * and smoothing work on that result. Spelling goes through pitchNameRootKey and the shared key
 * rows, first from key to chord root, then from root to chord tone. The name image is a cache, so
 * methods that change what it shows redraw it through createImage, while setComponentNote,
 * setOmits and the octave setters leave it alone.
 */
#include "theory/KxChord.h"

#include <typeinfo>

#include <algorithm>
#include <cstdlib>

#include "theory/KxAuditionOutput.h"
#include "theory/KxChordTables.h"
#include "theory/KxNote.h"

namespace {

// Roman degrees and their key-scale positions. "bI" stands before "VII" so
// that naming position 12 gives "bI"; the parser accepts both.
struct RomanDegree {
    std::string_view name;
    // One-based. Sharpened degrees use the second twelve positions, so "#I" is 14 and "bII" is 2:
    // the same pitch, twelve places apart, with a different spelling.
    int position;
};
constexpr RomanDegree kRomanDegrees[] = {
    {"I", 1},    {"#I", 14}, {"bII", 2}, {"II", 3},  {"#II", 16}, {"bIII", 4},
    {"III", 5},  {"IV", 6},  {"#IV", 19}, {"bV", 7}, {"V", 8},    {"#V", 21},
    {"bVI", 9},  {"VI", 10}, {"#VI", 23}, {"bVII", 11}, {"bI", 12}, {"VII", 12},
};

struct ChordType {
    std::string_view name;
    // Each code is the semitone distance from the chord root plus one, so {1, 5, 8, 11} is root,
    // major third, fifth and minor seventh; 0 leaves the slot empty.
    std::array<int, 4> slots;
};
constexpr ChordType kChordTypes[] = {
    {"", {1, 5, 8, 0}},      {"m", {1, 4, 8, 0}},     {"aug", {1, 5, 9, 0}},   {"6", {1, 5, 8, 10}},
    {"m6", {1, 4, 8, 10}},   {"M7", {1, 5, 8, 12}},   {"maj7", {1, 5, 8, 12}}, {"m7", {1, 4, 8, 11}},
    {"mM7", {1, 4, 8, 12}},  {"7", {1, 5, 8, 11}},    {"aug7", {1, 5, 9, 11}}, {"sus4", {1, 6, 8, 0}},
    {"7sus4", {1, 6, 8, 11}}, {"add9", {1, 5, 8, 3}}, {"madd9", {1, 4, 8, 3}}, {"dim", {1, 4, 7, 10}},
    {"dim7", {1, 4, 7, 10}},
};
// An unknown chord type is voiced as a major triad, while its text stays in the name.
constexpr std::array<int, 4> kOtherChordType = {1, 5, 8, 0};

// The empty type matches the first table entry, so a bare roman degree is a major triad by lookup
// and not by the fallback.
const std::array<int, 4>& chordTypeSlots(std::string_view kind) {
    for (const ChordType& t : kChordTypes)
        if (t.name == kind) return t.slots;
    return kOtherChordType;
}

// Tension words: the slot code each sets and the chord slot it silences.
struct TensionWord {
    std::string_view word;
    int code;
    // Ninths silence slot 0, elevenths slot 1 and thirteenths slot 2. The silenced tone leaves the
    // upper voices only; it can still be the bass.
    int omits;
};
constexpr TensionWord kTensionWords[] = {
    {"b9", 2, 0},  {"9", 3, 0},  {"#9", 4, 0},   {"b11", 5, 1}, {"11", 6, 1},
    {"#11", 7, 1}, {"b13", 9, 2}, {"13", 10, 2}, {"#13", 11, 2},
};

// The reverse lookup for resetTensionString. Code 0 and codes without a tension word give an empty
// name, which the caller skips.
std::string_view tensionName(int code) {
    for (const TensionWord& t : kTensionWords)
        if (t.code == code) return t.word;
    return {};
}

// A name as a chord symbol writes it: the letter alone for a natural.
std::string written(const std::string& name) {
    if (name.size() == 2 && name[1] == ' ') return name.substr(0, 1);
    return name;
}

// Rows and columns are one-based here and in the public methods, but the tables count from zero,
// hence the "- 1" after each check.
constexpr bool validMatrixRow(int row) { return row >= 1 && row <= KxChordTables::kMatrixRows; }
constexpr bool validMatrixColumn(int column) { return column >= 1 && column <= KxChordTables::kMatrixColumns; }
constexpr bool validSlot(int slot) { return slot >= 0 && slot < KxChord::kSlots; }

}  // namespace

// ---------------------------------------------------------------------------
// Keys and key-scale rows

std::string KxChord::pitchNameRootKey(std::string_view key, int degree) {
    const KxChordTables& tables = KxChordTables::shared();
    const KxChordTables::KeyRow* row = tables.row(key);
    // Only a key without its own row is read through its partner, so a key that has a row keeps
    // its own spelling.
    if (!row) row = tables.row(KxChordTables::partner(key));
    if (!row || degree < 1 || degree > KxChordTables::kRowLength) return {};
    return row->names[std::size_t(degree - 1)];
}

int KxChord::degreeByName(std::string_view name, std::string_view key) {
    const KxChordTables::KeyRow* row = KxChordTables::shared().row(key);
    if (!row) return 1;
    // The whole row is searched for the name as given before its partner is tried, so an exact
    // spelling wins even when the partner stands earlier in the row.
    for (std::string_view look : {name, KxChordTables::partner(name)}) {
        if (look.empty()) continue;
        for (int p = 0; p < KxChordTables::kRowLength; ++p)
            if (row->names[std::size_t(p)] == look) return p + 1;
    }
    // The fallback equals the answer for the tonic, so a caller cannot tell a missing name from a
    // real position 1.
    return 1;
}

std::string KxChord::transposeShiftRoot(std::string_view concertKey, const std::optional<std::string>& instrumentKey) {
    if (!instrumentKey) return std::string(concertKey);
    // The concert key's position in the instrument's row is read again in the row of C. For an
    // instrument in B flat and concert C, that position is 3, and position 3 of C is D.
    return pitchNameRootKey("C ", degreeByName(concertKey, *instrumentKey));
}

int KxChord::relativeOctKey(std::string_view key, int semiTone) {
    const KxChordTables::KeyRow* row = KxChordTables::shared().row(key);
    if (!row || semiTone < 1 || semiTone > KxChordTables::kRowLength) return 0;
    return row->relativeOct[std::size_t(semiTone - 1)];
}

std::string KxChord::chgName(std::string_view name) { return std::string(KxChordTables::partner(name)); }

// ---------------------------------------------------------------------------
// Chord matrix

int KxChord::degreeOfFifthsCycle(int row) {
    return validMatrixRow(row) ? KxChordTables::matrixPosition(row - 1) : -1;
}

std::optional<std::string> KxChord::degreeNameOfFifthsCycle(int row) {
    if (!validMatrixRow(row)) return std::nullopt;
    return std::string(KxChordTables::matrixRomanName(row - 1));
}

std::optional<std::string> KxChord::chordTypeOfMatrxColumn(int column) {
    if (!validMatrixColumn(column)) return std::nullopt;
    return std::string(KxChordTables::matrixChordType(column - 1));
}

const std::vector<std::string>& KxChord::tensionTypesOfMatrxColumn(int column) {
    // Static, so that the returned reference stays valid after the call.
    static const std::vector<std::string> none;
    if (!validMatrixColumn(column)) return none;
    return KxChordTables::shared().tensionTypes(column - 1);
}

std::shared_ptr<KxChord> KxChord::createChordFromMatrixRow(int row, int column, const std::string& root) {
    if (!validMatrixColumn(column)) return nullptr;
    return createChordFromMatrixRow(row, std::string(KxChordTables::matrixChordType(column - 1)), root);
}

std::shared_ptr<KxChord> KxChord::createChordFromMatrixRow(int row, const std::string& tension,
                                                           const std::string& root) {
    if (!validMatrixRow(row)) return nullptr;
    // Builds the text that the constructor parses: a blank function mark, inversion 0 and the
    // dash. Degree "V" with type "7" gives " 0-V7", read back as position 8 and type "7".
    std::string chordString = " 0-";
    chordString += KxChordTables::matrixRomanName(row - 1);
    chordString += tension;
    return std::make_shared<KxChord>(chordString, root);
}

std::string KxChord::guideOfChordMatorixRow(int row, int column, int mode, std::string_view root) {
    if (!validMatrixRow(row) || !validMatrixColumn(column)) return {};
    std::string line = pitchNameRootKey(root, KxChordTables::matrixPosition(row - 1));
    line += KxChordTables::matrixChordType(column - 1);
    line += KxChordTables::shared().guide(row - 1, column - 1, mode);
    return line;
}

bool KxChord::isFunctionalFromMatorixRow(int row, int column, int mode, std::string_view) {
    if (!validMatrixRow(row) || !validMatrixColumn(column)) return false;
    // A cell counts as functional in a mode exactly when it has a guide text; the root plays no
    // part.
    return !KxChordTables::shared().guide(row - 1, column - 1, mode).empty();
}

// ---------------------------------------------------------------------------
// Making and parsing

KxChord::KxChord() = default;

KxChord::KxChord(std::string_view chordString, const std::string& root) {
    // Only a text of at least three characters is a chord string; read what
    // is there and let the rest keep its defaults.
    if (!chordString.empty()) _function = std::string(1, chordString[0]);
    if (chordString.size() > 1 && chordString[1] >= '0' && chordString[1] <= '9') {
        int inversion = chordString[1] - '0';
        // Digits 6 to 9 name no slot and fall back to the root as bass.
        _inversion = validSlot(inversion) ? inversion : 0;
    }
    if (chordString.size() > 3) _chordName = std::string(chordString.substr(3));

    std::string_view name = _chordName;
    std::size_t prefix = 0;
    // The degree is the longest run of these four characters. "bVII7(b9.13)" splits into "bVII"
    // (position 11), type "7" and tension "(b9.13)".
    while (prefix < name.size() && (name[prefix] == 'I' || name[prefix] == 'V' || name[prefix] == '#' ||
                                    name[prefix] == 'b'))
        ++prefix;
    std::string_view degreeText = name.substr(0, prefix);
    // A run that matches no degree leaves the chord on the tonic; the run is still cut off, so it
    // does not end up in the type.
    _degree = 1;
    for (const RomanDegree& r : kRomanDegrees)
        if (r.name == degreeText) {
            _degree = r.position;
            break;
        }
    std::string_view rest = name.substr(prefix);
    std::size_t paren = rest.find('(');
    _kind = std::string(rest.substr(0, paren));
    _tension = paren == std::string_view::npos ? std::string() : std::string(rest.substr(paren));

    // componentNotes only raises omit flags, so it relies on _omits still being all zero here.
    componentNotes(_kind, _tension, _notes, _omits);
    _rootKey = root.empty() ? "C " : root;
    createImage();
}

// Fills all six note slots but never clears an omit flag; pass omits zeroed unless earlier flags
// should stay. For "7" with "(b9.13)" the notes are 1, 5, 8, 11, 2, 10, and the omits silence
// slots 0 and 2.
void KxChord::componentNotes(std::string_view kind, std::string_view tension, Slots& notes, Slots& omits) {
    const std::array<int, 4>& slots = chordTypeSlots(kind);
    std::copy(slots.begin(), slots.end(), notes.begin());
    notes[4] = notes[5] = 0;

    // Words are separated by "."; only the first two take part.
    std::array<std::string, 2> words;
    std::size_t word = 0;
    for (char c : tension) {
        if (c == '(' || c == ')') continue;
        if (c == '.') {
            ++word;
            continue;
        }
        // Words after the second are still counted but not stored.
        if (word < words.size()) words[word] += c;
    }
    for (std::size_t w = 0; w < words.size(); ++w) {
        // The place of a word fixes its slot, even if the word before it used none: "(b5.9)"
        // lowers the fifth, leaves slot 4 empty and puts code 3 in slot 5.
        const int slot = 4 + int(w);
        if (words[w] == "b5") {
            notes[2] = 7;
        } else if (words[w] == "#5") {
            notes[2] = 9;
        } else {
            // A word that is not in the table, an empty one included, changes nothing.
            for (const TensionWord& t : kTensionWords)
                if (t.word == words[w]) {
                    notes[std::size_t(slot)] = t.code;
                    omits[std::size_t(t.omits)] = 1;
                    break;
                }
        }
    }
}

std::shared_ptr<KxChord> KxChord::copy() const {
    auto chord = std::make_shared<KxChord>(*this);
    // The source's image may have been drawn for a transposing instrument; the copy starts with
    // one in its own key.
    chord->createImage();
    return chord;
}

// ---------------------------------------------------------------------------
// Names

std::string KxChord::rootName() const { return pitchNameRootKey(_rootKey, _degree); }

std::string KxChord::nameInKey(const std::string& key) const {
    std::string root = pitchNameRootKey(key, _degree);
    std::string symbol = written(root) + _kind + _tension;
    if (_inversion >= 1) {
        // The bass is spelled from the chord's root, not from the key. In C, position 8 with type
        // "7" and inversion 1 reads code 5 of G and gives "G7/B". A bass slot that is empty adds
        // no slash.
        std::string bass = pitchNameRootKey(root, _notes[std::size_t(_inversion)]);
        if (!bass.empty()) symbol += "/" + written(bass);
    }
    return symbol;
}

std::string KxChord::chordNameInKey() const { return nameInKey(_rootKey); }

std::string KxChord::chordNameToransposeKey(const std::optional<std::string>& instrumentKey) const {
    return nameInKey(transposeShiftRoot(_rootKey, instrumentKey));
}

void KxChord::setRootKey(const std::string& key) {
    _rootKey = key.empty() ? "C " : key;
    createImage();
}

void KxChord::updateChordNameByNewRoot(const std::string& key) {
    // The root must be read before setRootKey changes the key it is derived from. A G chord in C
    // (position 8, "V") becomes position 1, "I", in G.
    int degree = degreeByName(rootName(), key);
    // Stays in the name when the root falls on a row position that has no roman name, such as 13;
    // the degree itself is still kept.
    std::string_view roman = "??";
    for (const RomanDegree& r : kRomanDegrees)
        if (r.position == degree) {
            roman = r.name;
            break;
        }
    _chordName = std::string(roman) + _kind + _tension;
    _degree = degree;
    setRootKey(key);
}

void KxChord::transpose(int semitones, const std::string& key) {
    int number = 0, accidental = 0, height = 0;
    // The octave 3 only gives the arithmetic a starting point, as just the resulting name is kept.
    // Degree and slots stay put, so the whole chord moves with its key.
    KxNote::numberFromName(_rootKey, 3, number, accidental, height);
    // The second character of a key name is its accidental, and it selects the spelling; a shorter
    // name counts as natural.
    std::string spelling = key.size() >= 2 ? key.substr(1, 1) : " ";
    setRootKey(KxNote::nameFromNumber(number + accidental + semitones, spelling));
}

void KxChord::resetTensionString() {
    auto sounds = [&](int slot) { return _notes[std::size_t(slot)] >= 1 && !_omits[std::size_t(slot)]; };
    std::vector<std::string_view> names;
    // An altered fifth lives in slot 2, not in a tension slot; keep it in the
    // text while the chord still sounds it (as an upper voice or the bass).
    const int fifth = _notes[2];
    // A fifth that belongs to the chord type is not an alteration: "aug" already has code 9 in
    // slot 2, so no "#5" is added to its tension.
    if (fifth >= 1 && (!_omits[2] || _inversion == 2) && fifth != chordTypeSlots(_kind)[2]) {
        if (fifth == 7) names.push_back("b5");
        if (fifth == 9) names.push_back("#5");
    }
    // An empty slot 4 passes this test, but its name is empty and is dropped below.
    if (!_omits[4]) names.push_back(tensionName(_notes[4]));
    if (sounds(5)) names.push_back(tensionName(_notes[5]));

    std::string text;
    for (std::string_view n : names) {
        if (n.empty()) continue;
        text += text.empty() ? "(" : ",";
        text += n;
    }
    if (!text.empty()) text += ")";
    _tension = std::move(text);
    createImage();
}

// ---------------------------------------------------------------------------
// Voicing

int KxChord::componentNote(int slot) const { return validSlot(slot) ? _notes[std::size_t(slot)] : 0; }

void KxChord::setComponentNote(int code, int slot) {
    // Codes stop at 12, not at the row length of 24. Only the slot changes; the tension text and
    // the image follow when resetTensionString is called.
    if (!validSlot(slot) || code < 0 || code > 12) return;
    _notes[std::size_t(slot)] = code;
}

std::string KxChord::chordNoteName(int slot) const {
    // Omits are not looked at, so a silenced tone still has a name, and isInChord still finds it.
    if (!validSlot(slot) || _notes[std::size_t(slot)] < 1) return {};
    return pitchNameRootKey(rootName(), _notes[std::size_t(slot)]);
}

void KxChord::setInversion(int slot) {
    if (!validSlot(slot)) return;
    if (slot != _inversion) {
        // A new bass slot keeps the current upper inversion.
        _inversion = slot;
    } else {
        int highest = -1;
        for (int k = 0; k < kSlots; ++k)
            if (_notes[std::size_t(k)] >= 1) highest = k;
        // Steps through 0 up to the highest filled slot and back to 0: a triad, with slot 2
        // highest, runs 0, 1, 2, 0. The smoothing code passes the current slot on purpose to get
        // this step.
        if (++_upperinvers > highest) _upperinvers = 0;
    }
    createImage();
}

std::shared_ptr<KxNote> KxChord::upperVoice(int slot, const std::string& root) const {
    const int code = _notes[std::size_t(slot)];
    std::string name = pitchNameRootKey(root, code);
    if (name.empty()) return nullptr;
    // The octave adds the root's place above the key, the tone's place above the root, a base of 4
    // and the slot's offset. With 0 for the root and 1 for the tone, an unshifted voice is in
    // octave 5.
    int oct = relativeOctKey(_rootKey, _degree) + relativeOctKey(root, code) + 4 + _octs[std::size_t(slot)];
    return std::make_shared<KxNote>(std::move(name), oct, 112, KxNote::kChordVoice);
}

std::shared_ptr<KxNote> KxChord::bassVoice(const std::string& root) const {
    const int code = _notes[std::size_t(_inversion)];
    if (code < 1) return nullptr;
    std::string name = pitchNameRootKey(root, code);
    if (name.empty()) return nullptr;
    // Two octaves below the base of the upper voices, and moved by _bassOct instead of the slot's
    // own offset.
    int oct = relativeOctKey(_rootKey, _degree) + relativeOctKey(root, code) + 2 + _bassOct;
    return std::make_shared<KxNote>(std::move(name), oct, 112, KxNote::kChordBass);
}

std::vector<std::shared_ptr<KxNote>> KxChord::voicing() const {
    const std::string root = rootName();
    std::vector<std::shared_ptr<KxNote>> notes;
    // Room for six voices, a bass and the raised copies, which stand beside their originals until
    // those are erased.
    notes.reserve(2 * kSlots + 1);
    for (int k = 0; k < kSlots; ++k) {
        if (_notes[std::size_t(k)] < 1) continue;
        // The bass is added before the omit test, so an omitted tone sounds as the bass but not
        // above it. A bass slot that is empty was already skipped and gives no bass.
        if (k == _inversion)
            if (auto bass = bassVoice(root)) notes.push_back(std::move(bass));
        if (!_omits[std::size_t(k)])
            if (auto voice = upperVoice(k, root)) notes.push_back(std::move(voice));
    }
    if (notes.empty()) return notes;
    // Sorting puts the lowest note, normally the bass, at index 0, which the raising below leaves
    // alone.
    sortNotesAscending(notes);
    // The count can run past the voices that sound (omitted voices, an
    // altered fifth with a tension): never raise more than there are.
    const std::size_t raised = std::min<std::size_t>(std::size_t(_upperinvers), notes.size() - 1);
    if (raised > 0) {
        // Each inversion lifts the lowest upper voices by an octave. C2 C4 E4 G4 with one step
        // becomes C2 E4 G4 C5. Copies are appended first and the originals erased afterwards, so
        // the indexes stay valid during the loop.
        for (std::size_t i = 1; i <= raised; ++i) {
            const KxNote& low = *notes[i];
            notes.push_back(std::make_shared<KxNote>(low.noteName(), low.oct() + 1, 112, KxNote::kChordVoice));
        }
        notes.erase(notes.begin() + 1, notes.begin() + 1 + std::ptrdiff_t(raised));
        sortNotesAscending(notes);
    }
    // The top note stands out, and it is known only after the last sort. The notes were built in
    // this call, so no other holder sees the change.
    notes.back()->setVelocity(127);
    return notes;
}

std::vector<std::shared_ptr<KxNote>> KxChord::voicingDescending() const {
    auto notes = voicing();
    sortNotesDescending(notes);
    return notes;
}

void KxChord::componentKxNotes(std::vector<std::shared_ptr<KxNote>>& out) const {
    auto notes = voicing();
    out.insert(out.end(), notes.begin(), notes.end());
}

// The first slot with the code answers, even if it is omitted. A slot whose index is below the
// upper inversion count is returned an octave higher.
std::shared_ptr<KxNote> KxChord::componentKxNoteByDegree(int code) const {
    if (code < 1) return nullptr;
    for (int k = 0; k < kSlots; ++k) {
        if (_notes[std::size_t(k)] != code) continue;
        auto voice = upperVoice(k, rootName());
        if (!voice) return nullptr;
        if (k < _upperinvers) {
            voice->setOct(voice->oct() + 1);
            voice->reSetNoteNumber();
        }
        voice->setVelocity(127);
        return voice;
    }
    return nullptr;
}

std::shared_ptr<KxNote> KxChord::bassKxNote() const { return bassVoice(rootName()); }

// Always in octave 4, whatever the inversion or the octave offsets.
std::shared_ptr<KxNote> KxChord::rootKxNote() const {
    return std::make_shared<KxNote>(rootName(), 4, 112, KxNote::kChordVoice);
}

// The bass takes part in the count, so a tone that sounds both above and in the bass reports its
// upper place. Names must match exactly; an enharmonic spelling counts as absent.
int KxChord::voiceNo(std::string_view name) const {
    auto notes = voicingDescending();
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i]->noteName() == name) return int(i);
    return int(notes.size());
}

bool KxChord::isInChord(const KxNote& note) const {
    for (int k = 0; k < kSlots; ++k) {
        std::string name = chordNoteName(k);
        if (!name.empty() && name == note.noteName()) return true;
    }
    return false;
}

void KxChord::shiftOctaves(int by) {
    // Moves the upper voices only, as the bass has its own offset.
    for (int& o : _octs) o += by;
}

void KxChord::smoothingBy(const KxChord* other) {
    if (!other) return;
    auto refs = other->voicing();
    if (refs.empty()) return;
    // A reference with a single note leaves the list empty here, and the smoothing then changes
    // nothing.
    refs.erase(refs.begin());  // normally the bass
    smoothingByNotesArray(&refs);
}

void KxChord::smoothingByNotesArray(std::vector<std::shared_ptr<KxNote>>* refs) {
    // Without a highest reference there is nothing to lead toward.
    if (!refs || refs->empty()) return;
    // From here the index of a reference is its place from the top, the same count that voiceNo
    // uses.
    sortNotesDescending(*refs);
    const std::vector<std::shared_ptr<KxNote>>& r = *refs;
    const int places = std::min<int>(6, int(r.size()));
    const int top = r[0]->realNoteNumber();

    std::array<std::string, kSlots> names;
    for (int k = 0; k < kSlots; ++k) names[std::size_t(k)] = chordNoteName(k);

    // A common tone keeps its voice, counted from the top, and its pitch.
    for (int i = 0; i < places; ++i) {
        // References are tried from the top down, and the first one shared by a sounding slot
        // decides everything; later common tones are not considered.
        for (int k = 0; k < kSlots; ++k) {
            const std::string& name = names[std::size_t(k)];
            if (name.empty() || _omits[std::size_t(k)] || name != r[std::size_t(i)]->noteName()) continue;

            int voice = i;
            std::vector<int> tried;
            bool matched = false;
            // There are at most six upper inversions, so six steps visit each of them. The places
            // found are kept in case none matches the reference's.
            for (int t = 0; t < 6; ++t) {
                int no = voiceNo(name);
                tried.push_back(no);
                if (no == i) {
                    matched = true;
                    break;
                }
                setInversion(_inversion);
            }
            if (!matched) {
                // Without an exact match the nearest place wins, the earliest on a tie. For place
                // 3 and tries of 0, 1 and 2 it is 2, and the inversion is then stepped until the
                // tone stands there.
                voice = tried.front();
                for (int no : tried)
                    if (std::abs(no - i) < std::abs(voice - i)) voice = no;
                for (int t = 0; t < 6 && voiceNo(name) != voice; ++t) setInversion(_inversion);
            }
            const int target = r[std::size_t(i)]->realNoteNumber();
            // The names are equal, so the pitches differ by whole octaves: 55 against a target of
            // 67 needs one shift up. At most three shifts are made.
            for (int round = 0; round < 3; ++round) {
                auto notes = voicingDescending();
                if (voice >= int(notes.size())) break;
                int pitch = notes[std::size_t(voice)]->realNoteNumber();
                if (pitch == target) break;
                shiftOctaves(target < pitch ? -1 : 1);
            }
            return;
        }
    }

    // No common tone: the chord tone nearest the top reference (by pitch
    // class from C to B) becomes the top voice, near the reference.
    auto pitchClass = [](std::string_view name) {
        // Folds the second half of the row onto the first, so that a name found at 14 counts as 2,
        // the same pitch.
        int p = degreeByName(name, "C ");
        return p > 12 ? p - 12 : p;
    };
    const int a = pitchClass(r[0]->noteName());
    int chosen = -1, best = 0;
    for (int k = 0; k < kSlots; ++k) {
        if (names[std::size_t(k)].empty()) continue;
        // The distance does not wrap around the octave: B at 12 and C at 1 are 11 apart. On a tie
        // the lower slot is kept.
        int distance = std::abs(a - pitchClass(names[std::size_t(k)]));
        if (chosen < 0 || distance < best) chosen = k, best = distance;
    }
    if (chosen < 0) return;
    for (int t = 0; t < 6 && voiceNo(names[std::size_t(chosen)]) != 0; ++t) setInversion(_inversion);
    // Up to 5 semitones from the reference is near enough. At exactly 6 a shift lands 6 away on
    // the other side and the next would return, so the round limit is what ends the loop.
    for (int round = 0; round < 2; ++round) {
        auto notes = voicingDescending();
        if (notes.empty()) break;
        int highest = notes.front()->realNoteNumber();
        if (std::abs(highest - top) <= 5) break;
        shiftOctaves(top < highest ? -1 : 1);
    }
}

// The notes are computed anew on each call. The chord, channel and octave shift must be the same
// at soundOff as at soundOn, or the note-offs go to other keys than the ones sounding.
void KxChord::sound(const KxAuditionPart& part, KxAuditionOutput& output, bool on) const {
    if (on) {
        // Volume and expression go out before the first note so that they already apply to it.
        output.sendVolumeChange(part.destId, part.channel, part.volume);
        output.sendExpression(part.destId, part.channel, 89);
    }
    for (const auto& note : voicing()) {
        // A pitch shifted past the MIDI range has no key to sound; on and off
        // skip the same notes, so nothing is left hanging.
        int number = note->realNoteNumber() + part.octShift * 12;
        if (number < 0 || number > 127) continue;
        if (on)
            output.sendNoteOn(part.destId, part.channel, number, note->velocity(), 0);
        else
            output.sendNoteOff(part.destId, part.channel, number, note->velocity(), 0);
    }
}

void KxChord::soundOn(const KxAuditionPart& part, KxAuditionOutput& output) const { sound(part, output, true); }
void KxChord::soundOff(const KxAuditionPart& part, KxAuditionOutput& output) const { sound(part, output, false); }

// ---------------------------------------------------------------------------
// Name image

void KxChord::drawImageInKey(const std::string& key) {
    using Attribute = KxChordNameImage::Attribute;
    KxChordNameImage image;
    const std::string root = pitchNameRootKey(key, _degree);
    // A name that is too short gives an empty text, so the first four texts are present in the
    // same order for every chord.
    auto character = [](const std::string& name, std::size_t i) {
        return i < name.size() ? name.substr(i, 1) : std::string();
    };
    image.texts.push_back({character(root, 0), 10, 19, Attribute::Pitch});
    image.texts.push_back({character(root, 1), 20, 27, Attribute::Other});
    image.texts.push_back({_kind, 21, 19, Attribute::Other});
    image.texts.push_back({_tension, 26, 30, Attribute::Other});
    if (_inversion >= 1) {
        const std::string bass = pitchNameRootKey(root, _notes[std::size_t(_inversion)]);
        if (!bass.empty()) {
            // A type longer than one character needs more width, so the slash and bass move right:
            // the bass letter stands at 30 for "7" and at 46 for "m7".
            const double shift = _kind.size() <= 1 ? 0 : 16;
            image.texts.push_back({character(bass, 0), 30 + shift, 5, Attribute::Pitch});
            image.texts.push_back({character(bass, 1), 40 + shift, 13, Attribute::Other});
            image.lines.push_back({21 + shift, 10, 35 + shift, 29, 2});
        }
    }
    _chordNameImage = std::move(image);
}

void KxChord::createImage() { drawImageInKey(_rootKey); }

void KxChord::createImageToransposeKey(const std::string& instrumentKey) {
    // The key of the chord is unchanged, so the next createImage, for example from setInversion,
    // brings the image back to it.
    drawImageInKey(transposeShiftRoot(_rootKey, instrumentKey));
}

// ---------------------------------------------------------------------------
// Archive

void KxChord::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // The order is the archive format: initWithCoder reads the same fields in the same sequence,
    // so change both together. The image is left out and is redrawn after reading.
    coder.encodeObject(_function);
    coder.encodeObject(_chordName);
    coder.encodeInt32(_degree);
    coder.encodeObject(_kind);
    coder.encodeObject(_tension);
    coder.encodeObject(_rootKey);
    coder.encodeInt32(_inversion);
    coder.encodeInt32(_upperinvers);
    for (int v : _notes) coder.encodeInt32(v);
    for (int v : _omits) coder.encodeInt32(v);
    for (int v : _octs) coder.encodeInt32(v);
    coder.encodeInt32(_bassOct);
}

void KxChord::setNoteOcts(const Slots& octs) {
    // All offsets are checked before any is stored, so one bad value refuses the whole set.
    for (int v : octs)
        if (v < -kMaxOctaveOffset || v > kMaxOctaveOffset) return;
    _octs = octs;
}

const char* KxChord::fieldFault() const {
    if (_degree < 1 || _degree > KxChordTables::kRowLength) return "KxChord: degree out of range";
    // Reading position 1 tests the key the way spelling does, so a key known only through its
    // partner is accepted.
    if (pitchNameRootKey(_rootKey, 1).empty()) return "KxChord: unknown key";
    if (!validSlot(_inversion)) return "KxChord: inversion out of range";
    if (!validSlot(_upperinvers)) return "KxChord: upper inversion out of range";
    for (int v : _notes)
        if (v < 0 || v > 12) return "KxChord: slot code out of range";
    for (int v : _omits)
        if (v != 0 && v != 1) return "KxChord: bad omit flag";
    // Both bounds: the smallest int has no magnitude of its own.
    auto inRange = [](int v) { return v >= -kMaxOctaveOffset && v <= kMaxOctaveOffset; };
    for (int v : _octs)
        if (!inRange(v)) return "KxChord: octave offset out of range";
    if (!inRange(_bassOct)) return "KxChord: bass octave out of range";
    return nullptr;
}

std::optional<std::string> KxChord::archiveFault() const {
    if (typeid(*this) != typeid(KxChord)) return std::nullopt;
    const char* fault = fieldFault();
    // No fault is reported as an empty string, not as an empty optional.
    return std::string(fault ? fault : "");
}

void KxChord::initWithCoder(vd::ArchiveReader& coder) {
    // Reads into a separate chord, so that a failed or refused archive leaves this one as it was.
    KxChord c;
    c._function = coder.decodeString();
    c._chordName = coder.decodeString();
    c._degree = coder.decodeInt32();
    c._kind = coder.decodeString();
    c._tension = coder.decodeString();
    c._rootKey = coder.decodeString();
    c._inversion = coder.decodeInt32();
    c._upperinvers = coder.decodeInt32();
    for (int& v : c._notes) v = coder.decodeInt32();
    for (int& v : c._omits) v = coder.decodeInt32();
    for (int& v : c._octs) v = coder.decodeInt32();
    c._bassOct = coder.decodeInt32();
    // Comes before the range checks, so a read error is not replaced by a complaint about fields
    // that were never read properly.
    if (coder.failed()) return;

    if (const char* fault = c.fieldFault()) return coder.fail(fault);

    *this = std::move(c);
    createImage();
}
