/*
 * Builds chords from a chord string and a key and checks the notes they give, spelled with
 * octaves. Tests then change a chord through inversions, omits or smoothing against reference
 * notes and read it back with the same voicing helper, so its kept state is judged by what sounds.
 * Playback goes to a recording output whose events are compared. Repeated calls on one chord build
 * on what the earlier calls left, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "theory/KxAuditionOutput.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace {

// The bass, where the chord has one, comes first and the top voice last, so tests take [0] for the
// bass and back() for the top.
std::vector<std::shared_ptr<KxNote>> voicing(const KxChord& chord) {
    std::vector<std::shared_ptr<KxNote>> notes;
    chord.componentKxNotes(notes);
    return notes;
}

// "C2 C4 E4 G4": names without their blank, letter octaves.
std::string spelled(const std::vector<std::shared_ptr<KxNote>>& notes) {
    std::string s;
    for (const auto& n : notes) {
        if (!s.empty()) s += ' ';
        s += n->noteName()[0];
        if (n->noteName().size() > 1 && n->noteName()[1] != ' ') s += n->noteName()[1];
        s += std::to_string(n->oct());
    }
    return s;
}

std::vector<std::shared_ptr<KxNote>> notes(std::initializer_list<std::pair<const char*, int>> list) {
    std::vector<std::shared_ptr<KxNote>> out;
    for (auto [name, oct] : list) out.push_back(std::make_shared<KxNote>(name, oct, 100, 0));
    return out;
}

struct FakeAudition : KxAuditionOutput {
    struct Event {
        std::string what;
        std::uint32_t dest;
        int channel;
        // The controller value for volume and expression, the note number for on and off. The
        // velocity then goes in b, which stays 0 for controllers.
        int a;
        int b;
        std::uint64_t time;
    };
    std::vector<Event> events;

    void sendVolumeChange(std::uint32_t dest, int channel, int volume) override {
        events.push_back({"volume", dest, channel, volume, 0, 0});
    }
    void sendExpression(std::uint32_t dest, int channel, int value) override {
        events.push_back({"expression", dest, channel, value, 0, 0});
    }
    void sendNoteOn(std::uint32_t dest, int channel, int note, int velocity, std::uint64_t time) override {
        events.push_back({"on", dest, channel, note, velocity, time});
    }
    void sendNoteOff(std::uint32_t dest, int channel, int note, int velocity, std::uint64_t time) override {
        events.push_back({"off", dest, channel, note, velocity, time});
    }
    // A multiset ignores order but keeps duplicates, so comparing "on" with "off" also catches a
    // note started twice and stopped once.
    std::multiset<int> notesOf(const std::string& what) const {
        std::multiset<int> out;
        for (const Event& e : events)
            if (e.what == what) out.insert(e.a);
        return out;
    }
};

}  // namespace

// The bass sits in octave 2 and the upper voices start in octave 4, both counted from the key's
// tonic and not from C. In B the tonic is B2 (47), so V lies 7 higher at F#3 (54) and its upper
// voices start at F#5 (78). The V7(9) leaves its root to the bass.
TEST(KxChordVoicing, Voicings) {
    struct Case {
        const char* chordString;
        const char* key;
        const char* voicing;
    } cases[] = {
        {" 0-I", "C ", "C2 C4 E4 G4"},
        {" 0-V", "C ", "G2 G4 B4 D5"},
        {" 0-V7(9)", "C ", "G2 A4 B4 D5 F5"},
        {" 0-IIm7(b5)", "C ", "D2 D4 F4 G#4 C5"},  // the flat fifth spelled in the root's row
        {" 0-I", "B ", "B2 B4 D#5 F#5"},
        {" 0-V", "B ", "F#3 F#5 A#5 C#6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spelled(voicing(KxChord(c.chordString, c.key))), c.voicing) << c.chordString << " in " << c.key;
    }

    auto one = voicing(KxChord(" 0-I", "C "));
    EXPECT_EQ(one[0]->kind(), KxNote::kChordBass);
    EXPECT_EQ(one[0]->velocity(), 112);
    EXPECT_EQ(one[1]->kind(), KxNote::kChordVoice);
    EXPECT_EQ(one[2]->velocity(), 112);
    EXPECT_EQ(one[3]->velocity(), 127);
}

// In every key every chord of the matrix sounds its bass and then upper voices
// that climb from the root's octave 4 (counted from the key's tonic).
TEST(KxChordVoicing, EveryMatrixChordSoundsItsSlotsInEveryKey) {
    for (const auto& key : {"C ", "C#", "Db", "D ", "D#", "Eb", "E ", "Fb", "F ", "F#",
                            "Gb", "G ", "G#", "Ab", "A ", "A#", "Bb", "B ", "Cb"}) {
        for (int row = 1; row <= 12; ++row)
            for (int column = 1; column <= 17; ++column)
                for (const std::string& type : KxChord::tensionTypesOfMatrxColumn(column)) {
                    auto chord = KxChord::createChordFromMatrixRow(row, type, key);
                    auto v = voicing(*chord);
                    SCOPED_TRACE(std::string(key) + " " + chord->chordName());
                    ASSERT_GE(v.size(), 3u);
                    auto bass = chord->bassKxNote();
                    ASSERT_TRUE(bass);
                    EXPECT_EQ(v[0]->realNoteNumber(), bass->realNoteNumber());
                    EXPECT_EQ(bass->noteName(), chord->rootKxNote()->noteName());
                    // Two octaves above the bass: for C2 (36) this is C4 (60), and the upper
                    // voices must fall in 60 to 71. The bounds hold even where the root is left
                    // out above.
                    const int root = bass->realNoteNumber() + 24;
                    for (std::size_t i = 1; i < v.size(); ++i) {
                        const int interval = v[i]->realNoteNumber() - root;
                        EXPECT_GE(interval, 0);
                        EXPECT_LT(interval, 12);
                        EXPECT_TRUE(chord->isInChord(*v[i]));
                    }
                    EXPECT_EQ(v.back()->velocity(), 127);
                }
    }
}

TEST(KxChordVoicing, InversionAndUpperInversion) {
    KxChord chord(" 0-I", "C ");
    chord.setInversion(1);
    EXPECT_EQ(spelled(voicing(chord)), "E2 C4 E4 G4");
    // Asking for the inversion the chord already has leaves the bass on E and raises the lowest
    // upper voice an octave instead: C4 becomes C5.
    chord.setInversion(1);
    EXPECT_EQ(chord.upperinvers(), 1);
    EXPECT_EQ(spelled(voicing(chord)), "E2 E4 G4 C5");

    // A new chord is already at inversion 0, so even the first call counts as a repeat and gives
    // 1. The count wraps to 0 after 2 for the triad and after 3 for IM7.
    auto cycle = [](const char* chordString, int steps) {
        KxChord c(chordString, "C ");
        std::vector<int> seen;
        for (int i = 0; i < steps; ++i) {
            c.setInversion(0);
            seen.push_back(c.upperinvers());
        }
        return seen;
    };
    EXPECT_EQ(cycle(" 0-I", 4), (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(cycle(" 0-IM7", 5), (std::vector<int>{1, 2, 3, 0, 1}));
}

// The count runs to the highest filled slot, past the voices that sound: the
// voicing raises at most the voices there are.
TEST(KxChordVoicing, UpperInversionNeverAddressesMissingVoices) {
    KxChord altered(" 0-V7(b5.9)", "C ");
    std::vector<std::string> seen;
    for (int u = 1; u <= 6; ++u) {
        altered.setInversion(0);
        auto v = voicing(altered);
        ASSERT_EQ(v.size(), 5u) << "u " << altered.upperinvers();
        seen.push_back(spelled(v));
        std::vector<std::string> names;
        for (auto& n : v) names.push_back(n->noteName());
        std::sort(names.begin() + 1, names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"G ", "A ", "B ", "C#", "F "}));
    }
    EXPECT_EQ(seen[4], "G2 A5 B5 C#6 F6");  // u = 5 raises the four voices, like u = 4
    EXPECT_EQ(seen[3], seen[4]);
    EXPECT_EQ(altered.upperinvers(), 0);

    KxChord thin(" 0-I", "C ");
    // A 1 marks a slot to leave out, so C is the single upper voice. Two raises are counted, but
    // the lone voice goes up once, from C4 to C5 and not to C6.
    thin.setOmits({0, 1, 1, 0, 0, 0});
    thin.setInversion(0);
    thin.setInversion(0);
    EXPECT_EQ(thin.upperinvers(), 2);
    EXPECT_EQ(spelled(voicing(thin)), "C2 C5");
}

TEST(KxChordVoicing, SingleVoices) {
    KxChord five(" 0-V", "C ");
    EXPECT_EQ(spelled({five.bassKxNote()}), "G2");
    EXPECT_EQ(five.bassKxNote()->kind(), KxNote::kChordBass);
    EXPECT_EQ(spelled({five.rootKxNote()}), "G4");
    EXPECT_EQ(five.rootKxNote()->velocity(), 112);
    // Degrees count semitones from the chord's root, starting at 1: above G, degree 5 is B and
    // degree 6 would be C, which the chord lacks. A degree without a voice gives null, as does 0,
    // so callers must check.
    EXPECT_EQ(five.componentKxNoteByDegree(6), nullptr);
    EXPECT_EQ(five.componentKxNoteByDegree(0), nullptr);
    EXPECT_EQ(spelled({five.componentKxNoteByDegree(5)}), "B4");
    EXPECT_EQ(five.componentKxNoteByDegree(5)->velocity(), 127);

    KxChord one(" 0-I", "C ");
    one.setInversion(0);  // u = 1
    EXPECT_EQ(spelled({one.componentKxNoteByDegree(1)}), "C5");
    EXPECT_EQ(spelled({one.componentKxNoteByDegree(5)}), "E4");

    KxChord noBass(" 3-I", "C ");
    EXPECT_EQ(noBass.bassKxNote(), nullptr);
    EXPECT_EQ(spelled(voicing(noBass)), "C4 E4 G4");
}

TEST(KxChordVoicing, VoiceNumbersAndMembership) {
    KxChord ninth(" 0-V7(9)", "C ");
    // Voices are numbered from the top down, F as 0 and the bass G as 4. C is not in the chord and
    // gets 5, one past the last.
    EXPECT_EQ(ninth.voiceNo("F "), 0);
    EXPECT_EQ(ninth.voiceNo("G "), 4);
    EXPECT_EQ(ninth.voiceNo("C "), 5);

    KxChord a(" 0-VI", "C ");
    // Membership goes by spelling and not by pitch or octave: the third of A is C#, so Db is
    // refused although it sounds the same.
    EXPECT_TRUE(a.isInChord(KxNote("C#", 2, 0, 0)));
    EXPECT_FALSE(a.isInChord(KxNote("Db", 4, 0, 0)));
    EXPECT_TRUE(ninth.isInChord(KxNote("G ", 7, 0, 0)));  // omitted slots count
    EXPECT_FALSE(ninth.isInChord(KxNote("C ", 4, 0, 0)));
}

TEST(KxChordVoicing, LeadsTowardTheCommonTone) {
    KxChord one(" 0-I", "C "), four(" 0-IV", "C ");
    four.smoothingBy(&one);
    EXPECT_EQ(spelled(voicing(four)), "F2 C4 F4 A4");
    EXPECT_EQ(four.inversion(), 0);

    // The common tone G (top of the references) becomes the top voice at G4.
    KxChord three(" 0-IIIm", "C ");
    auto refs = notes({{"E ", 4}, {"G ", 4}, {"C ", 4}});
    three.smoothingByNotesArray(&refs);
    EXPECT_EQ(refs[0]->noteName(), "G ");  // sorted in place, highest first
    auto v = voicing(three);
    EXPECT_EQ(v.back()->noteName(), "G ");
    EXPECT_EQ(v.back()->realNoteNumber(), 67);
}

TEST(KxChordVoicing, LeadsTheNearestToneToTheTopWithoutACommonTone) {
    KxChord five(" 0-V", "C ");
    auto refs = notes({{"A#", 3}, {"Eb", 3}});
    five.smoothingByNotesArray(&refs);
    auto v = voicing(five);
    EXPECT_EQ(v.back()->noteName(), "B ");
    // A#3 is 58, and B is its nearest chord tone. Within 5 semitones only B3 (59) fits, since B4
    // (71) is 13 away.
    EXPECT_LE(std::abs(v.back()->realNoteNumber() - 58), 5);

    KxChord high(" 0-V", "C ");
    auto above = notes({{"C#", 6}});
    high.smoothingByNotesArray(&above);
    EXPECT_EQ(spelled(voicing(high)), "G2 G5 B5 D6");
}

TEST(KxChordVoicing, MissingOrEmptyReferencesChangeNothing) {
    const KxChord before(" 0-V7", "C ");
    // Compares the stored octaves and the inversion count as well as the sounding notes, so a
    // change that is not heard still fails.
    auto unchanged = [&](const KxChord& c) {
        return c.noteOcts() == before.noteOcts() && c.upperinvers() == before.upperinvers() &&
               spelled(voicing(c)) == spelled(voicing(before));
    };
    KxChord chord = before;
    chord.smoothingBy(nullptr);
    EXPECT_TRUE(unchanged(chord));
    chord.smoothingByNotesArray(nullptr);
    EXPECT_TRUE(unchanged(chord));
    std::vector<std::shared_ptr<KxNote>> none;
    chord.smoothingByNotesArray(&none);
    EXPECT_TRUE(unchanged(chord));

    KxChord bassOnly(" 0-I", "C ");
    bassOnly.setOmits({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(spelled(voicing(bassOnly)), "C2");
    chord.smoothingBy(&bassOnly);
    EXPECT_TRUE(unchanged(chord));
}

TEST(KxChordVoicing, OnlyTheSixHighestReferencesTakePart) {
    KxChord four(" 0-IV", "C ");
    // The only common tone, C3, is seventh from the top: it is ignored, so
    // the chord leads its nearest tone (A, by pitch class) to the top note B4.
    auto refs = notes({{"B ", 4}, {"G ", 4}, {"E ", 4}, {"D ", 4}, {"B ", 3}, {"G ", 3}, {"C ", 3}});
    four.smoothingByNotesArray(&refs);
    // The limit of six applies to the search and not to the caller's vector, which keeps all seven
    // notes.
    EXPECT_EQ(refs.size(), 7u);
    EXPECT_EQ(spelled(voicing(four)), "F2 C4 F4 A4");
}

TEST(KxChordVoicing, AuditionPairsEveryNoteOnWithANoteOff) {
    KxChord chord(" 0-V7(9)", "C ");
    FakeAudition out;
    // The part's last value shifts the notes by octaves: -1 takes the bass G2 from 43 to 31 and
    // the top F5 from 77 to 65.
    KxAuditionPart part{0x1234, 3, 90, -1};
    chord.soundOn(part, out);
    ASSERT_GE(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].what, "volume");
    EXPECT_EQ(out.events[0].a, 90);
    EXPECT_EQ(out.events[1].what, "expression");
    EXPECT_EQ(out.events[1].a, 89);
    EXPECT_EQ(out.notesOf("on"), (std::multiset<int>{43 - 12, 69 - 12, 71 - 12, 74 - 12, 77 - 12}));
    for (const auto& e : out.events) {
        EXPECT_EQ(e.dest, 0x1234u);
        EXPECT_EQ(e.channel, 3);
        EXPECT_EQ(e.time, 0u);
        if (e.what == "on") {
            EXPECT_EQ(e.b, e.a == 65 ? 127 : 112);
        }
    }
    chord.soundOff(part, out);
    EXPECT_EQ(out.notesOf("off"), out.notesOf("on"));
    EXPECT_EQ(out.events.size(), 12u);  // soundOff sends no controllers

    // Voices shifted past the MIDI range are left out of both.
    FakeAudition high;
    KxAuditionPart shifted{1, 0, 100, 6};
    chord.soundOn(shifted, high);
    chord.soundOff(shifted, high);
    // Six octaves add 72: the bass goes from 43 to 115 and still sounds, while the lowest upper
    // voice goes from 69 to 141, above 127. The note-offs must drop the same voices.
    EXPECT_EQ(high.notesOf("on"), (std::multiset<int>{115}));
    EXPECT_EQ(high.notesOf("off"), high.notesOf("on"));
}
