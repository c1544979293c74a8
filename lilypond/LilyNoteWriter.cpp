/*
 * Turns song entries into LilyPond text as four kinds of line: melody, chord names, chord
 * component notes and dynamics. Each kind passes through writeEntry, which adds the volta repeat
 * and calls back for the bars and for each ending, so endings recurse through the same code. Bars
 * are filled up with rests or spacers so that the lines written side by side stay in time. Clef,
 * key and time signature are remembered from entry to entry and written only when they change, so
 * initClassAttribute has to be called before a new line of music begins.
 */
#include "lilypond/LilyNoteWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <unordered_set>

#include "lilypond/LilyText.h"
#include "model/KxChordContainer.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "platform/UserDefaults.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

// All lengths are in ticks, with 960 to a quarter note and so 3840 to a whole note.
constexpr int kWhole = 3840;
constexpr int kSmallest = 30;  // a 128th

struct Length {
    int ticks;
    const char* text;
};
// Every length LilyPond writes without a multiplier, longest first.
constexpr std::array<Length, 14> kPlainLengths = {{{3840, "1"},
                                                   {2880, "2."},
                                                   {1920, "2"},
                                                   {1440, "4."},
                                                   {960, "4"},
                                                   {720, "8."},
                                                   {480, "8"},
                                                   {360, "16."},
                                                   {240, "16"},
                                                   {180, "32."},
                                                   {120, "32"},
                                                   {90, "64."},
                                                   {60, "64"},
                                                   {30, "128"}}};

// Gives null unless the length matches a table entry exactly, which callers use as the test for a
// single written value.
const char* plainText(int ticks) {
    for (const auto& l : kPlainLengths)
        if (l.ticks == ticks) return l.text;
    return nullptr;
}

// Reduces to lowest terms, so 100 over 60 becomes 5/3. The denominator must not be zero.
std::string fraction(long long num, long long den) {
    const long long g = std::gcd(num, den);
    return std::to_string(num / g) + "/" + std::to_string(den / g);
}

// The percent sign opens a LilyPond comment that runs to the end of the line, so the caller must
// add a line break before any music.
std::string barComment(int bar) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%%*** bar%3d ***", bar);
    return buffer;
}

// Callers cast to KxNoteContainer only after this test, which also turns away a null pointer.
bool isNoteContainer(const std::shared_ptr<KxContainer>& c) {
    return c && c->containerClass() == KxContainerClass::Note;
}

}  // namespace

LilyNoteWriter::LilyNoteWriter(int marcatoVelocity) : _marcatoVelocity(marcatoVelocity) {}

// 90 applies only while the preference is not set.
int LilyNoteWriter::marcatoVelocityFromDefaults() {
    const auto& defaults = vd::UserDefaults::standard();
    return defaults.objectForKey("MarcatoVelocity") ? int(defaults.integerForKey("MarcatoVelocity")) : 90;
}

// Sets values that a real clef or signature does not have, so the next entry writes all of its
// own.
void LilyNoteWriter::initClassAttribute() {
    _currentKey.clear();
    _currentMode = -1;
    _currentNumerator = -1;
    _currentDenominator = -1;
    _currentClef = -1;
}

// ---------------------------------------------------------------------------
// Tables

std::string LilyNoteWriter::convertNameNumber(int noteNumber, int accidental) {
    static const std::array<const char*, 12> names = {"c", "", "d", "", "e", "f", "", "g", "", "a", "", "b"};
    // The second remainder keeps the place within 0 to 11 for negative numbers too, and makes the
    // division below exact. Number 60 gives place 0 and octave 1, written c' in LilyPond, where a
    // bare c is number 48.
    int place = ((noteNumber % 12) + 12) % 12;
    int octave = (noteNumber - place) / 12 - 4;
    std::string out;
    // A natural number on a black key cannot come from the editor; spell it
    // as the letter below raised, so the pitch still sounds right.
    if (names[std::size_t(place)][0] == '\0') {
        --place;
        ++accidental;
    }
    out = names[std::size_t(place)];
    // The limit comes after the step down from a black key has raised the accidental, so 61
    // without an accidental becomes cis' and 61 with a flat becomes plain c'.
    accidental = std::clamp(accidental, -2, 2);
    for (int i = 0; i < accidental; ++i) out += "is";
    for (int i = 0; i > accidental; --i) out += "es";
    if (octave > 0) out.append(std::size_t(std::min(octave, 12)), '\'');
    if (octave < 0) out.append(std::size_t(std::min(-octave, 12)), ',');
    return out;
}

// The triplet lengths 1280, 640 and 320 share the names of 1920, 960 and 480, because a triplet
// group scales them. A length that is not listed gives an empty text.
std::string LilyNoteWriter::convertCodeDuration(int ticks) {
    switch (ticks) {
        case 3840: return "1";
        case 2880: return "2.";
        case 1920:
        case 1280: return "2";
        case 1440: return "4.";
        case 960:
        case 640: return "4";
        case 720: return "8.";
        case 480:
        case 320: return "8";
        case 240: return "16";
        default: return {};
    }
}

// Splits a length into values that add up to it exactly; the caller ties them or writes them as
// separate rests. Zero or less gives an empty list, so a caller must check before taking the first
// piece. 4800 ticks become "1" and "4".
std::vector<std::string> LilyNoteWriter::durationPieces(int ticks) {
    std::vector<std::string> out;
    if (ticks <= 0) return out;
    while (ticks > kWhole) {
        out.push_back("1");
        ticks -= kWhole;
    }
    if (const char* t = plainText(ticks)) {
        out.push_back(t);
        return out;
    }
    if (ticks % kSmallest == 0) {
        // Takes the longest value that fits, again and again: 2400 gives "2" and "8". Multiples of
        // 30 end at exactly zero, because 30 is the last value in the table.
        for (const auto& l : kPlainLengths) {
            while (ticks >= l.ticks) {
                out.push_back(l.text);
                ticks -= l.ticks;
            }
        }
        return out;
    }
    // Triplet lengths outside a triplet group, and anything odder: one value
    // scaled to the exact length.
    if (ticks % 2 == 0)
        if (const char* t = plainText(ticks / 2 * 3)) {
            // 640 ticks are two thirds of a quarter, so they come out as "4*2/3".
            out.push_back(std::string(t) + "*2/3");
            return out;
        }
    // Scales the longest undotted value that fits: 100 ticks become "64*5/3", as a 64th has 60.
    // Lengths below 30 scale the 128th down, so 7 gives "128*7/30".
    int base = kSmallest;
    for (int b = kWhole; b >= kSmallest; b /= 2)
        if (b <= ticks) {
            base = b;
            break;
        }
    out.push_back(std::string(plainText(base)) + "*" + fraction(ticks, base));
    return out;
}

// Gives the values to write inside a 2/3 group, where LilyPond shortens them again. 320 ticks are
// therefore written as 480, an "8".
std::vector<std::string> LilyNoteWriter::tripletPieces(int ticks) {
    if (ticks <= 0) return {};
    if (ticks % 2 == 0) return durationPieces(ticks / 2 * 3);
    // An odd length cannot be halved without losing a tick, so the factor carries the whole
    // scaling: 45 ticks give "128*9/4", and 30 times 9/4 times 2/3 is 45 again.
    return {"128*" + fraction(3LL * ticks, 2LL * kSmallest)};
}

// Fills a stretch of time with rests or spacers, split where the beats fall. The position is an
// absolute tick, since the bar, beat and offset found from it choose each piece. The letter
// carries its own leading space, and a length of zero or less gives an empty text.
std::string LilyNoteWriter::restString(const KxSentence& s, const std::string& letter, int length, int position) {
    const int num = std::max(1, s.numeratorOfTimeSig());
    const int den = s.denominatorOfTimeSig();
    const int beatLength = s.beatDuration();
    const int barLength = beatLength * num;
    std::string out;
    int remaining = length;
    int tick = position;
    while (remaining > 0) {
        int bar, beat, offset;
        s.convertDuration(tick, bar, beat, offset);
        int chunk = 0;
        auto byRemaining = [&](std::initializer_list<int> sizes) {
            for (int size : sizes)
                if (remaining >= size) return size;
            // Less than the smallest size offered is treated as a sixteenth, which the limit to
            // the remaining time below can still shorten.
            return 240;
        };
        // A half rest in quarter metres starts only on the first or third beat of a bar with at
        // least four. In 4/4, 2880 ticks from the second beat give a quarter up to the middle of
        // the bar and then a half.
        if (den == 4) {
            if (offset == 0) {
                if (remaining >= barLength && beat == 0) chunk = barLength;
                else if (remaining >= 1920) chunk = (beat == 0 || beat == 2) && num >= 4 ? 1920 : 960;
                else chunk = byRemaining({960, 480});
            } else if (offset == 480) chunk = byRemaining({480});
            else if (offset == 640) chunk = 320;
            else if (offset == 240 || offset == 720) chunk = 240;
        } else if (den == 2) {
            // A beat lasts 1920 ticks here, so the offsets run through two quarters and the table
            // holds each quarter position twice.
            if (offset == 0) {
                if (remaining >= barLength && beat == 0) chunk = barLength;
                else if (remaining >= 1920) chunk = beat <= 1 ? 1920 : 960;
                else chunk = byRemaining({960, 480});
            } else if (offset == 240 || offset == 720 || offset == 1200 || offset == 1680) chunk = 240;
            else if (offset == 480 || offset == 1440) chunk = byRemaining({480});
            else if (offset == 640 || offset == 1600) chunk = 320;
            else if (offset == 960) chunk = byRemaining({960, 480});
        } else {
            // In the other metres only a whole empty bar is written as one rest; anything else
            // goes in steps of at most 480 ticks from a beat.
            if (offset == 0) chunk = remaining >= barLength && beat == 0 ? barLength : byRemaining({480});
            else chunk = 240;
        }
        // An offset the table does not know (inside a triplet, or a recorded
        // note off the grid) fills up to the next sixteenth.
        if (chunk == 0) chunk = 240 - offset % 240;
        // Keeps the fill from running past the time asked for, which would shift whatever follows
        // it.
        chunk = std::min(chunk, remaining);

        // A full 5/4 bar becomes "1*5/4", and a 7/8 bar of 3360 ticks "1*7/8", since no single
        // value has that length. A 3/4 bar passes on to the plain "2.".
        if (chunk == barLength && (num > den || !plainText(barLength))) {
            out += letter + "1*" + std::to_string(num) + "/" + std::to_string(den);
        } else {
            for (const auto& piece : durationPieces(chunk)) out += letter + piece;
        }
        remaining -= chunk;
        tick += chunk;
    }
    return out;
}

// Gives the part that follows the colon of a LilyPond chord name. A type missing from the table is
// written like a major triad, and a tension missing from its table is left out.
std::string LilyNoteWriter::convertChordType(const std::string& type, const std::string& tension) {
    struct Pair {
        const char* from;
        const char* to;
    };
    // add9 chords are spelled by their steps (a bare 9 would add the
    // seventh); the template names them "add9".
    static const std::array<Pair, 17> types = {{{"", ""},
                                                {"6", "6"},
                                                {"7", "7"},
                                                {"M7", "maj7"},
                                                {"maj7", "maj7"},
                                                {"add9", "3.5.9"},
                                                {"dim", "dim"},
                                                {"dim7", "dim7"},
                                                {"aug", "aug"},
                                                {"aug7", "aug7"},
                                                {"sus4", "sus4"},
                                                {"7sus4", "7sus4"},
                                                {"m", "m"},
                                                {"m6", "m6"},
                                                {"m7", "m7"},
                                                {"mM7", "m7+"},
                                                {"madd9", "m3.5.9"}}};
    // Triads with a tension keep their steps, or LilyPond would stack the
    // seventh under the tension.
    static const std::array<Pair, 4> triadSteps = {{{"", "3.5"}, {"m", "m3.5"}, {"dim", "m3.5-"}, {"aug", "3.5+"}}};
    static const std::array<Pair, 11> tensions = {{{"b5", "5-"},
                                                   {"#5", "5+"},
                                                   {"b9", "9-"},
                                                   {"9", "9"},
                                                   {"#9", "9+"},
                                                   {"b11", "11-"},
                                                   {"11", "11"},
                                                   {"#11", "11+"},
                                                   {"b13", "13-"},
                                                   {"13", "13"},
                                                   {"#13", "13+"}}};

    std::vector<std::string> words;
    std::string word;
    // Ends one tension word. An empty word matches nothing, so doubled or trailing separators add
    // no entry.
    auto flush = [&] {
        for (const auto& t : tensions)
            if (word == t.from) words.push_back(t.to);
        word.clear();
    };
    // Brackets and spaces are skipped and a dot or comma ends a word, so "(b9, 13)" is read as b9
    // and 13 and yields 9- and 13.
    for (char ch : tension) {
        if (ch == '(' || ch == ')' || ch == ' ') continue;
        if (ch == '.' || ch == ',') flush();
        else word += ch;
    }
    flush();

    std::string base;
    for (const auto& t : types)
        if (type == t.from) base = t.to;
    if (words.empty()) return base;
    // Compares the LilyPond spelling, not the song's. A minor triad with a 9 thus starts from
    // m3.5, while a minor seventh keeps m7.
    for (const auto& t : triadSteps)
        if (base == t.from) {
            base = t.to;
            break;
        }
    std::string out = base + " ";
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? "." : "") + words[i];
    return out + " ";
}

// The table's keys are two characters long, natural ones padded with a space, so "C" without the
// space misses it and ends at the fallback.
std::string LilyNoteWriter::keyName(const std::string& rootKey) {
    struct Pair {
        const char* key;
        const char* name;
    };
    static const std::array<Pair, 15> keys = {{{"C ", "c"},
                                               {"G ", "g"},
                                               {"D ", "d"},
                                               {"A ", "a"},
                                               {"E ", "e"},
                                               {"F ", "f"},
                                               {"Bb", "bes"},
                                               {"Eb", "ees"},
                                               {"Ab", "aes"},
                                               {"Db", "des"},
                                               {"C#", "cis"},
                                               {"F#", "fis"},
                                               {"B ", "b"},
                                               {"Cb", "ces"},
                                               {"Gb", "ges"}}};
    for (const auto& k : keys)
        if (rootKey == k.key) return k.name;
    // Spells keys the table lacks by rule, so "G#" becomes gis. Text of another shape gives c, so
    // the \key command still has a pitch.
    if (rootKey.size() == 2 && rootKey[0] >= 'A' && rootKey[0] <= 'G') {
        std::string name(1, char(rootKey[0] - 'A' + 'a'));
        if (rootKey[1] == '#') return name + "is";
        if (rootKey[1] == 'b') return name + "es";
        if (rootKey[1] == ' ') return name;
    }
    return "c";
}

// ---------------------------------------------------------------------------
// Entries

namespace {

// Entries on the way down the current chain of endings: an ending that is
// already being written (a cycle made in memory) is not entered again.
thread_local std::vector<const LilyInfo*> tWriting;

// Pairs the push with the pop on every way out of writeEntry. Guards are nested, so the last
// pointer is the one that belongs to the guard going away.
struct WritingGuard {
    explicit WritingGuard(const LilyInfo* e) { tWriting.push_back(e); }
    ~WritingGuard() { tWriting.pop_back(); }
    static bool isWriting(const LilyInfo* e) { return std::find(tWriting.begin(), tWriting.end(), e) != tWriting.end(); }
};

// The frame every line kind shares: the volta repeat, the name comment, the
// line's own head and bars, and the endings, each a full entry written by
// `writeAlternative` with the indent of two tabs.
template <class Body, class Alternative>
void writeEntry(LilyInfo& entry, std::string& text, const std::string& indent, Body body,
                Alternative writeAlternative) {
    // Leaves before anything is written, so a skipped ending is just an empty pair of braces in
    // the caller's text.
    if (!entry.sourceSentence() || WritingGuard::isWriting(&entry)) return;
    WritingGuard guard(&entry);
    // With a count of 1 or less neither the repeat nor its endings are written, and the bars stand
    // alone.
    const int count = entry.repeatcount();
    if (count > 1) text += indent + "\\repeat volta " + std::to_string(count) + " {\n";
    text += indent + "%*** " + LilyText::quoted(entry.sourceSentence()->sentenceName()) + " ***\n";
    body();
    if (count < 2) return;
    text += indent + "}\n";
    text += indent + "\\alternative {\n";
    const LilyInfo::List alternatives = entry.alternatives();
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        text += indent;
        // A tie or slur from the repeated part runs on directly only into the first ending. The
        // flag makes the first tied or slurred chord of a later ending draw its own incoming tie.
        if (i > 0) alternatives[i]->setNeedsRepeatTie(true);
        text += indent + "{\n";
        writeAlternative(*alternatives[i]);
        text += indent;
        text += indent + "}\n";
    }
    text += indent + "}\n";
}

}  // namespace

void LilyNoteWriter::writeSentenceMelody(LilyInfo& entry, std::string& text, const std::string& indent,
                                         bool withArticulations, bool isLeft) {
    writeEntry(
        entry, text, indent,
        [&] {
            writeClef(entry, text, indent, isLeft);
            writeKey(entry, text, indent);
            writeTime(entry, text, indent);
            writeNoteWithArticulations(entry, text, indent, withArticulations, isLeft);
        },
        [&](LilyInfo& a) { writeSentenceMelody(a, text, "\t\t", withArticulations, isLeft); });
}

void LilyNoteWriter::writeSentenceHarmonies(LilyInfo& entry, std::string& text, const std::string& indent) {
    writeEntry(
        entry, text, indent, [&] { writeChordBars(entry, text, indent, false, 0); },
        [&](LilyInfo& a) { writeSentenceHarmonies(a, text, "\t\t"); });
}

// The octave shift moves only the printed component notes and is handed on unchanged to the
// endings.
void LilyNoteWriter::writeSentenceComponent(LilyInfo& entry, std::string& text, const std::string& indent,
                                            int octShift) {
    writeEntry(
        entry, text, indent,
        [&] {
            writeClef(entry, text, indent, false);
            writeKey(entry, text, indent);
            writeTime(entry, text, indent);
            writeChordBars(entry, text, indent, true, octShift);
        },
        [&](LilyInfo& a) { writeSentenceComponent(a, text, "\t\t", octShift); });
}

void LilyNoteWriter::writeSentenceDynamics(LilyInfo& entry, std::string& text, const std::string& indent) {
    // Without a staff the bars are still written, as spacers: the dynamics
    // of later entries must stay under their own notes.
    writeEntry(
        entry, text, indent, [&] { writeDynamics(entry, text, indent); },
        [&](LilyInfo& a) { writeSentenceDynamics(a, text, "\t\t"); });
}

// Staff type 1 takes its clef from the hand: bass for the left, treble otherwise. An entry without
// a staff gets treble, and any resulting value but 2 is written as bass.
void LilyNoteWriter::writeClef(LilyInfo& entry, std::string& text, const std::string& indent, bool isLeft) {
    int clef = 2;
    if (const auto& staff = entry.selectedStaff()) {
        clef = staff->staffType();
        if (clef == 1) clef = isLeft ? 3 : 2;
    }
    if (clef == _currentClef) return;
    _currentClef = clef;
    text += indent + (clef == 2 ? "\\clef treble" : "\\clef bass") + "\n";
}

void LilyNoteWriter::writeKey(LilyInfo& entry, std::string& text, const std::string& indent) {
    const auto& s = *entry.sourceSentence();
    const std::string key = s.rootKey();
    const int mode = s.keyMode();
    // Both parts must match: a change from C major to C minor keeps the root and still needs a new
    // \key.
    if (key == _currentKey && mode == _currentMode) return;
    _currentKey = key;
    _currentMode = mode;
    text += indent + "\\key " + keyName(key) + " \\" + (mode == 1 ? "minor" : "major") + "\n";
}

void LilyNoteWriter::writeTime(LilyInfo& entry, std::string& text, const std::string& indent) {
    const auto& s = *entry.sourceSentence();
    const int num = s.numeratorOfTimeSig(), den = s.denominatorOfTimeSig();
    if (num == _currentNumerator && den == _currentDenominator) return;
    _currentNumerator = num;
    _currentDenominator = den;
    text += indent + "\\time " + std::to_string(num) + "/" + std::to_string(den) + "\n";
}

// Bars are compared as numbers counted from 1, as the callers' loops count them.
void LilyNoteWriter::writeOpeningMarks(const LilyInfo& entry, int bar, std::string& text) {
    if (bar == entry.coda()) text += "\\break \\mark \\markup {\\musicglyph #\"scripts.coda\" }";
    if (bar == entry.segno()) text += "\\mark \\markup {\\musicglyph #\"scripts.segno\" }";
}

// Has to run after the bar's music and before its bar check, since the text marks attach to the
// event written last.
void LilyNoteWriter::writeClosingMarks(const LilyInfo& entry, int bar, bool barHasEvent, std::string& text) {
    const bool textMark = bar == entry.dc() || bar == entry.ds() || bar == entry.fine();
    // A text mark hangs on a note or rest; a bar that only continues an
    // earlier note gives it an empty chord to hang on.
    if (textMark && !barHasEvent) text += " <>";
    if (bar == entry.dc()) text += "_\\markup { \"D.C.\"} ";
    if (bar == entry.ds()) text += "_\\markup { \"D.S.\"} ";
    if (bar == entry.fine()) text += "_\\markup { \"Fine\"} ";
    if (bar == entry.toCoda()) text += "\\mark \\markup {\\musicglyph #\"scripts.coda\" }";
    if (bar == entry.endBarLine()) text += "\\bar \"|.\"";
    if (bar == entry.breakLine()) text += "\\break ";
    if (bar == entry.breakPage()) text += "\\pageBreak ";
}

// ---------------------------------------------------------------------------
// Bars

void LilyNoteWriter::writeNoteWithArticulations(LilyInfo& entry, std::string& text, const std::string& indent,
                                                bool withArticulations, bool isLeft) {
    const KxSentence& s = *entry.sourceSentence();
    const auto staff = entry.selectedStaff();
    // Chooses which half of the staff is read: the left hand of a type 1 staff and the whole of a
    // type 3 staff are read as not in the G clef.
    const bool inGclef = !(staff && ((staff->staffType() == 1 && isLeft) || staff->staffType() == 3));
    // Kept across the bars of the entry, so that a container met again in a later bar is not
    // written twice.
    std::unordered_set<const KxContainer*> written;

    // The entry counts its bars from 0 and includes the last, so startBar 0 and endBar 3 write
    // bars 1 to 4.
    for (int b = entry.startBar() + 1; b <= entry.endBar() + 1; ++b) {
        text += indent + barComment(b) + "\n" + indent;
        writeOpeningMarks(entry, b, text);

        KxTrack::ContainerList contents;
        // A staff that is missing or not expanded leaves the list empty, and the bar is then
        // filled with rests further down.
        if (staff && staff->isExpand()) contents = staff->contentsInBar(b, -1, -1, 0, inGclef, -1);
        const int barStart = s.convertFrombar(b, 0, 0);
        const int barEnd = s.convertFrombar(b + 1, 0, 0);

        // Where the previous written container ended, counted from the start
        // of its own bar. Time that a note written in an earlier bar still
        // covers is not a gap: filling it with rests would push everything
        // after it out of time with the other staves.
        int previousEnd = 0;
        // In 4/4, a half note on the last beat starts at 2880 and lasts 1920 ticks. In the next
        // bar it gives 2880 + 1920 - 3840 = 960, so that bar's first beat needs no rest.
        for (const auto& c : contents)
            if (written.count(c.get())) previousEnd = std::max(previousEnd, c->startTick() + c->noteDuration() - barStart);

        bool pending = true, inTriplet = false, barHasEvent = false;
        for (const auto& c : contents) {
            if (!isNoteContainer(c) || written.count(c.get())) continue;
            if (c->kind() != KxContainer::kNote && c->kind() != KxContainer::kRest) continue;
            const auto& n = static_cast<const KxNoteContainer&>(*c);

            int position = n.position(), duration = n.noteDuration();
            // A swung pair sounds at 0 and 640 within the beat but is written as two even eighths
            // at 0 and 480. Only the local copies change, and the gap reckoning below uses these
            // written values.
            if (n.swing()) {
                if (position == 0) duration = 480;
                else if (position == 640) position = 480, duration = 480;
            }

            std::string pitches;
            bool hasNote = false, lastIsNote = false;
            int tie = 0, slur = 0;
            // Gathers everything that starts at the same place into one chord and marks it as
            // written, so the outer loop does not write the other notes again.
            for (const auto& d : staff->contentsInBar(n.bar(), n.beat(), n.position(), 0, inGclef, -1)) {
                written.insert(d.get());
                // A dynamic mark at the same place is no part of the chord
                // and does not take its articulations away.
                if (!isNoteContainer(d) || (d->kind() != KxContainer::kNote && d->kind() != KxContainer::kRest))
                    continue;
                lastIsNote = false;
                if (d->kind() != KxContainer::kNote) continue;
                const auto& dn = static_cast<const KxNoteContainer&>(*d);
                if (!dn.note()) continue;
                lastIsNote = true;
                if (!hasNote) pitches += " <";
                hasNote = true;
                // Tie and slur may sit on any note of the chord. The last value above zero counts,
                // as the chord is written with one set of signs.
                if (dn.tie() > 0) tie = dn.tie();
                if (dn.slur() > 0) slur = dn.slur();
                pitches += " " + convertNameNumber(dn.note()->noteNumber(), dn.note()->accidental());
            }
            // Marked here as well, so it counts as written even if the gathering above did not
            // return it.
            written.insert(c.get());
            // Nothing sounds for no time.
            if (duration <= 0) continue;

            const int start = s.convertFrombar(n.bar(), n.beat(), position);
            const int ownBarStart = s.convertFrombar(n.bar(), 0, 0);
            // Both ends of the gap are absolute ticks, because restString needs the real position
            // to split the rests by beat.
            const int gapFrom = ownBarStart + previousEnd;
            const int triplet = n.triplet();

            std::string out;
            // A new group can start before the last one was closed. The brace goes straight into
            // the text, ahead of any filler, so that the filler gets normal values again.
            if (triplet == 1 && inTriplet) {
                text += "}";
                inTriplet = false;
            }
            // The filler before the chord: inside an open triplet group its
            // values are triplet values too.
            if (start > gapFrom) {
                if (inTriplet) {
                    for (const auto& piece : tripletPieces(start - gapFrom)) out += " r" + piece;
                } else {
                    // In an upbeat bar the time before the first chord stays blank: spacers keep
                    // the length without printing rests. Later gaps in that bar get rests.
                    const bool upbeat = pending && entry.auftakt() == 1 && b == entry.startBar() + 1;
                    out += restString(s, upbeat ? " s" : " r", start - gapFrom, gapFrom);
                }
            }
            // The group opens after the filler, which therefore stays outside and keeps its plain
            // length.
            if (triplet == 1) {
                out += " \\times 2/3 {";
                inTriplet = true;
            }
            // The duration is above zero here, so there is at least one piece and taking the first
            // below is sound.
            const auto pieces = inTriplet ? tripletPieces(duration) : durationPieces(duration);
            const std::string chord = hasNote ? pitches + " >" : " r";
            out += chord + pieces[0];
            // Articulations go on the first piece only, so the tied remainder does not repeat
            // them. They come from the container that led to this chord, and are left out when the
            // last note or rest gathered has no pitch.
            if (lastIsNote && withArticulations) {
                if (n.accent() == 1) out += "-.";
                else if (n.accent() == 2) out += "--";
                if (n.vcoeff() >= _marcatoVelocity) out += "-^";
            }
            // A length without a single value is written as tied values.
            for (std::size_t k = 1; k < pieces.size(); ++k) out += (hasNote ? "~" : "") + chord + pieces[k];
            if (tie >= 1 && tie <= 3) {
                // Any tie value uses up the flag, but only 2 and 3, which have a tie coming in,
                // draw it. Value 1 starts a new tie, so nothing arrives from the left. Values 1
                // and 2 then tie on to the next chord.
                if (entry.needsRepeatTie()) {
                    entry.setNeedsRepeatTie(false);
                    if (tie >= 2) out += "\\repeatTie";
                }
                if (tie <= 2) out += "~";
            }
            // 1 opens a slur and 3 closes it. In a later ending the opening bracket lies outside,
            // so a closing bracket there would have no partner and the incoming tie is drawn
            // instead.
            if (slur == 1) {
                entry.setNeedsRepeatTie(false);
                out += "(";
            } else if (slur == 2 || slur == 3) {
                if (entry.needsRepeatTie()) {
                    entry.setNeedsRepeatTie(false);
                    out += "\\repeatTie";
                } else if (slur == 3) {
                    out += ")";
                }
            }
            // The closing brace comes after the ties and slurs, which belong to the last chord
            // inside the group.
            if (triplet == 3 && inTriplet) {
                out += "}";
                inTriplet = false;
            }
            text += out;
            pending = false;
            barHasEvent = true;
            // Uses the written start and length, so a swung note leaves no false gap before its
            // partner.
            previousEnd = start - ownBarStart + duration;
        }
        // A group the notes never closed is closed at the bar line.
        if (inTriplet) text += "}";
        // Time still open at the end of the bar becomes rests. A note that reaches or passes the
        // bar line leaves nothing to fill.
        const int fillFrom = barStart + previousEnd;
        if (barEnd > fillFrom) {
            text += restString(s, " r", barEnd - fillFrom, fillFrom);
            barHasEvent = true;
        }
        writeClosingMarks(entry, b, barHasEvent, text);
        text += " |\n";
    }
}

void LilyNoteWriter::writeChordBars(LilyInfo& entry, std::string& text, const std::string& indent, bool components,
                                    int octShift) {
    const KxSentence& s = *entry.sourceSentence();
    const int num = std::max(1, s.numeratorOfTimeSig());
    // Chord lines move one beat at a time, so this single value serves for each event: "4" for
    // beats of 960 ticks.
    const std::string beat = durationPieces(s.beatDuration()).front();
    const KxTrack* chordTrack = s.chordTrack();
    // Starts empty for each entry, so a chord already sounding when the entry begins is named
    // again there. Within the entry a chord is written at the first beat that finds it, even when
    // it began between two beats.
    const KxContainer* lastWritten = nullptr;

    for (int b = entry.startBar() + 1; b <= entry.endBar() + 1; ++b) {
        text += indent + barComment(b) + "\n" + indent;
        if (components) writeOpeningMarks(entry, b, text);
        for (int k = 0; k < num; ++k) {
            const int t = s.convertFrombar(b, k, 0);
            const KxChordContainer* found = nullptr;
            // The first chord in track order that covers the beat wins. Its end is exclusive, so a
            // chord ending exactly on the beat gives way to the next one.
            if (chordTrack)
                for (const auto& c : chordTrack->contents()) {
                    const int from = c->startTick();
                    if (c->containerClass() == KxContainerClass::Chord && from <= t && t < from + c->noteDuration()) {
                        found = static_cast<const KxChordContainer*>(c.get());
                        break;
                    }
                }
            // A beat no chord covers keeps its time with a spacer, so the
            // line stays as long as the melody.
            if (!found || found == lastWritten || !found->chord()) {
                text += " s" + beat;
                if (found) lastWritten = found;
                continue;
            }
            lastWritten = found;
            const KxChord& chord = *found->chord();
            const auto root = chord.rootKxNote();
            // The names line writes root, length and type for LilyPond to build the chord from;
            // the other line spells out the notes itself.
            if (!components) {
                text += " " + convertNameNumber(root->noteNumber(), root->accidental()) + beat + ":" +
                        convertChordType(chord.chordType(), chord.tension());
                const auto bass = chord.bassKxNote();
                // A slash is written only when the bass has another note name than the root.
                if (bass && bass->noteName() != root->noteName())
                    text += "/" + convertNameNumber(bass->noteNumber(), bass->accidental());
                continue;
            }
            std::vector<std::shared_ptr<KxNote>> notes;
            chord.componentKxNotes(notes);
            std::string heads;
            // Starts at the second component, leaving out the first. Each head gets 12 semitones
            // per octave of shift and is drawn in the harmonic shape.
            for (std::size_t i = 1; i < notes.size(); ++i)
                heads += " " + convertNameNumber(notes[i]->noteNumber() + 12 * octShift, notes[i]->accidental()) +
                         "\\harmonic";
            // A chord with at most one component has no heads left, so its name below hangs on a
            // spacer instead.
            text += heads.empty() ? " s" + beat : " <" + heads + " >" + beat;
            text += "_\\markup {\\override #'(font-size . -4) {" + LilyText::quoted(chord.chordName()) + "}}";
        }
        // Each beat above has written a note or a spacer, so a text mark has something to hang on.
        if (components) writeClosingMarks(entry, b, true, text);
        text += " |\n";
    }
}

void LilyNoteWriter::writeDynamics(LilyInfo& entry, std::string& text, const std::string& indent) {
    static const std::array<const char*, 8> marks = {"\\ppp", "\\pp", "\\p", "\\mp", "\\mf", "\\f", "\\ff", "\\fff"};
    const KxSentence& s = *entry.sourceSentence();
    const auto staff = entry.selectedStaff();
    std::unordered_set<const KxContainer*> written;
    // Remembers an open hairpin across bars, because its end is written only at the next mark or
    // at the end of the entry.
    bool hairpin = false;

    for (int b = entry.startBar() + 1; b <= entry.endBar() + 1; ++b) {
        text += indent + barComment(b) + "\n" + indent;
        const int barStart = s.convertFrombar(b, 0, 0);
        const int barEnd = s.convertFrombar(b + 1, 0, 0);
        KxTrack::ContainerList contents;
        // Unlike the melody, this does not ask whether the staff is expanded. Without a staff the
        // bar becomes spacers only.
        if (staff) contents = staff->contentsInBar(b, -1, -1, 0, -1);
        int previousEnd = 0;
        for (const auto& c : contents)
            if (written.count(c.get())) previousEnd = std::max(previousEnd, c->startTick() + c->noteDuration() - barStart);
        bool barHasEvent = false;
        for (const auto& c : contents) {
            if (!isNoteContainer(c) || c->kind() != KxContainer::kDynamics || written.count(c.get())) continue;
            written.insert(c.get());
            const auto& n = static_cast<const KxNoteContainer&>(*c);
            // A new mark first ends a hairpin still open, so a forte after a crescendo is written
            // as \!\f.
            std::string mark = hairpin ? "\\!" : "";
            hairpin = false;
            const int value = n.dynamic();
            // Values 0 to 7 run from ppp to fff, while 8 opens a crescendo and 9 a diminuendo. Any
            // other value writes no sign of its own but still takes up its time.
            if (value >= 0 && value <= 7) mark += marks[std::size_t(value)];
            else if (value == 8 || value == 9) {
                mark += value == 8 ? "\\<" : "\\>";
                hairpin = true;
            }
            const int start = c->startTick();
            const int ownBarStart = s.convertFrombar(c->bar(), 0, 0);
            const int gapFrom = ownBarStart + previousEnd;
            if (start > gapFrom) text += restString(s, " s", start - gapFrom, gapFrom);
            const auto pieces = durationPieces(n.noteDuration());
            // A mark of no length still needs something to stand on.
            if (pieces.empty()) text += " <>" + mark;
            // The sign stands on the first spacer only, so a length split in two does not repeat
            // it.
            for (std::size_t k = 0; k < pieces.size(); ++k) text += " s" + pieces[k] + (k == 0 ? mark : "");
            barHasEvent = true;
            // A negative length counts as zero, so the next gap is not measured from before this
            // mark.
            previousEnd = start - ownBarStart + std::max(0, n.noteDuration());
        }
        const int fillFrom = barStart + previousEnd;
        if (barEnd > fillFrom) {
            text += restString(s, " s", barEnd - fillFrom, fillFrom);
            barHasEvent = true;
        }
        // An entry does not leave a hairpin open for the next one. When a mark from an earlier bar
        // covers this whole bar nothing was written in it, and the end sign needs an empty chord
        // to stand on.
        if (hairpin && b == entry.endBar() + 1) {
            text += barHasEvent ? "\\!" : " <>\\!";
            hairpin = false;
        }
        text += " |\n";
    }
}
