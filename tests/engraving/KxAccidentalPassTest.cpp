/*
 * Checks which accidental signs, head images and sideways head shifts the image pass decides. Each
 * test places notes, rests, patterns or marks in a RowFixture, runs the pass, and reads the
 * results back from the row's engraving state through the containers it kept. Note rows give one
 * result per container, while a pattern on a chord row gives vectors that run parallel to its
 * chord notes. The key and the chord track have to be in place before the pass runs, since its
 * results depend on both.
 */
#include <gtest/gtest.h>

#include "engraving/KxAccidentalPass.h"
#include "model/KxChordContainer.h"
#include "tests/engraving/EngravingTestSupport.h"
#include "theory/KxStaff.h"

using namespace engravingtest;

namespace {

using G = KxNotationGlyph;
using Signs = std::vector<G>;
constexpr G None = G::None, Flat = G::Flat, Sharp = G::Sharp, Natural = G::Natural;

// The signs come back in the order of cs, so an expected list lines up with the notes as the test
// created them.
Signs signsOf(const RowFixture& f, const std::vector<std::shared_ptr<KxNoteContainer>>& cs) {
    Signs out;
    for (const auto& c : cs) out.push_back(f.of(c).accidentalImage);
    return out;
}

// Notes of a note row, one a beat (bar by bar), then the pass.
Signs noteRowSigns(RowFixture& f, const std::vector<std::pair<std::string, int>>& notes, int perBar = 4) {
    std::vector<std::shared_ptr<KxNoteContainer>> made;
    // Bars count from 1 and beats from 0. With perBar 2, the note at index 2 lands in bar 1 + 2 /
    // 2 = 2 on beat 2 % 2 = 0.
    for (std::size_t i = 0; i < notes.size(); ++i)
        made.push_back(f.note(notes[i].first, notes[i].second, 1 + int(i) / perBar, int(i) % perBar, 0, 960));
    // The notes may run into a second bar, so the pass gets -1 instead of a single bar number.
    f.engraver().decideNoteImage(-1);
    return signsOf(f, made);
}

// A chord track of chords at places: (bar, beat, beats long, chord string).
struct ChordAt {
    int bar, beat, beats;
    std::string chord;
};
// Puts a new track in place of the old one, so a second call drops the earlier chords. It reads
// s.key while building each chord, so set the key first, and it runs no pass: the caller has to
// engrave afterwards.
void makeChords(FakeSentence& s, const std::vector<ChordAt>& chords) {
    s.chords = std::make_shared<KxTrack>();
    s.chords->setSentence(&s);
    s.chords->initTrack();
    for (const auto& c : chords) {
        auto container = std::make_shared<KxChordContainer>();
        container->setSentence(&s);
        container->setChord(std::make_shared<KxChord>(c.chord, s.key));
        // A beat is 960 ticks, so four beats give 3840, a full 4/4 bar.
        container->setBar_noUndo(c.bar, c.beat, 0, c.beats * 960);
        s.chords->addContents(container);
    }
}

// Joins name and octave, as in "F#5". Natural names keep their padding blank, so C in octave 4
// reads "C 4".
std::vector<std::string> names(const std::vector<std::shared_ptr<KxNote>>& notes) {
    std::vector<std::string> out;
    for (const auto& n : notes) out.push_back(n->noteName() + std::to_string(n->oct()));
    return out;
}

}  // namespace

TEST(Accidentals, NoteRowSignsAgainstTheKeyAndTheBar) {
    struct Case {
        const char* what;
        std::string key;
        std::vector<std::pair<std::string, int>> notes;
        Signs expected;
        // Four notes a bar keep a short case inside bar 1. The cases that pass 2 push their third
        // note into bar 2, where the signs of bar 1 no longer count and the alteration has to be
        // signed again.
        int perBar = 4;
    };
    // In the first case the key already holds F#, so the first note needs nothing. F then cancels
    // the key with a natural, the second F repeats it without a sign, and the last F# needs a
    // sharp to undo the natural.
    const std::vector<Case> cases = {
        {"G major F#, F, F, F#", "G ", {{"F#", 4}, {"F ", 4}, {"F ", 4}, {"F#", 4}}, {None, Natural, None, Sharp}},
        {"C major Bb twice, then the next bar", "C ", {{"Bb", 4}, {"Bb", 4}, {"Bb", 4}}, {Flat, None, Flat}, 2},
        {"an accidental holds in its octave only", "C ", {{"F#", 4}, {"F#", 5}, {"F#", 4}}, {Sharp, Sharp, None}},
        {"a natural on a letter the key leaves alone", "C ", {{"E ", 4}, {"B ", 4}}, {None, None}},
        {"flat after sharp after natural", "C ", {{"F#", 4}, {"F ", 4}, {"Gb", 4}, {"F#", 4}},
         {Sharp, Natural, Flat, Sharp}},
        {"F major: B, then Bb again", "F ", {{"B ", 4}, {"Bb", 4}, {"Bb", 4}}, {Natural, Flat, None}},
        {"D major: a C natural in the next bar", "D ", {{"C ", 5}, {"C ", 5}, {"C ", 5}}, {Natural, None, Natural}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh row for each case keeps the notes of one case from setting signs for the next.
        RowFixture f;
        f.sentence->key = c.key;
        EXPECT_EQ(noteRowSigns(f, c.notes, c.perBar), c.expected);
    }
}

TEST(Accidentals, AKeyOutsideTheTablesSignsEveryFirstAlteration) {
    RowFixture f;
    f.sentence->key = "A#";
    // The rest of the test means something only while this key has no map, so a failure here stops
    // it. Without a map no letter counts as altered: F is plain, the first F# is signed, its
    // repeat is not, and the F after it needs a natural.
    ASSERT_EQ(KxStaff::keyMap("A#", 0), nullptr);
    EXPECT_EQ(noteRowSigns(f, {{"F ", 4}, {"F#", 4}, {"F#", 4}, {"F ", 4}}), (Signs{None, Sharp, None, Natural}));
}

TEST(Accidentals, ATransposingTrackReadsTheWrittenKey) {
    RowFixture f;
    f.track->setKeyShift(std::string("Bb"));  // C major sounds, D major is written
    auto e4 = f.note("E ", 4, 1, 0, 0, 960);
    auto b4 = f.note("B ", 4, 1, 1, 0, 960);
    auto eb4 = f.note("Eb", 4, 1, 2, 0, 960);
    // The expected signs rest on these written pitches. Sounding E is written F#, which D major
    // already holds, while sounding Eb is written F and has to cancel that sharp.
    ASSERT_EQ(f.row.convertHeightFromNote(e4->note(), 1).note->noteName(), "F#");
    ASSERT_EQ(f.row.convertHeightFromNote(eb4->note(), 1).note->noteName(), "F ");
    f.engraver().decideNoteImage(-1);
    EXPECT_EQ(signsOf(f, {e4, b4, eb4}), (Signs{None, None, Natural}));
}

TEST(Accidentals, RestsAndMarksPlaceNoSigns) {
    // In C major an F# rest (a note turned into a rest keeps its pitch)
    // shows no sign and leaves the bar's signs alone.
    RowFixture f;
    // The rest stands before the note on purpose: if its F# counted for the bar, the note after it
    // would lose its sharp.
    auto rest = f.add(KxContainer::kRest, "F#", 4, 1, 0, 0, 960);
    auto note = f.note("F#", 4, 1, 1, 0, 960);
    f.engraver().decideNoteImage(-1);
    EXPECT_EQ(signsOf(f, {rest, note}), (Signs{None, Sharp}));
    EXPECT_EQ(f.of(rest).headImage, G::QuarterRest);
    EXPECT_EQ(f.of(note).headImage, G::BlackNote);
}

TEST(Accidentals, HeadShiftsOfSeconds) {
    struct Head {
        std::string name;
        int oct, part = 0, kind = KxContainer::kNote;
    };
    struct Case {
        const char* what;
        std::vector<Head> heads;
        std::vector<int> shifts;
    };
    // Shifts are decided from the top head down, and a head moves only if the one above it stayed
    // in place. For C, D, E the E stays, D moves aside with 1, and C can stay at 0 because D has
    // left the column. C and C# share one height and would overlap, so one of them moves as well.
    const std::vector<Case> cases = {
        {"a second", {{"C ", 4}, {"D ", 4}}, {1, 0}},
        {"three adjacent steps", {{"C ", 4}, {"D ", 4}, {"E ", 4}}, {0, 1, 0}},
        {"a third", {{"C ", 4}, {"E ", 4}}, {0, 0}},
        {"one staff height", {{"C ", 4}, {"C#", 4}}, {1, 0}},
        {"both voices", {{"F ", 4}, {"G ", 4, 1}}, {1, 0}},
        {"a rest takes part", {{"A ", 4}, {"B ", 4, 0, KxContainer::kRest}}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowFixture f;
        std::vector<std::shared_ptr<KxNoteContainer>> made;
        for (const auto& h : c.heads) made.push_back(f.add(h.kind, h.name, h.oct, 1, 0, 0, 960, h.part));
        // A head alone on the next beat has no neighbour at its own place and must stay at 0,
        // whatever happens on the first beat.
        auto elsewhere = f.note("D ", 4, 1, 1, 0, 960);
        f.engraver().decideNoteImage(-1);
        std::vector<int> shifts;
        for (const auto& m : made) shifts.push_back(f.of(m).shift);
        EXPECT_EQ(shifts, c.shifts);
        EXPECT_EQ(f.of(elsewhere).shift, 0);
        // The query has to agree with the stored shift. The cases cover both answers for the first
        // head: 1 for a plain second, 0 for three adjacent steps.
        EXPECT_EQ(f.row.engraving.isNeighboring(made[0].get()), c.shifts[0] == 1);
    }
}

// Gives its tests a chord row on a grand staff, with the chord track set up before any pattern is
// added. A test that needs other chords calls makeChords again and then runs the engraver.
class ChordNoteRow : public ::testing::Test {
protected:
    ChordNoteRow() : f(4, 4, 1, kGrand) {
        // Bar 1: D major, then D major over F#; bar 2: C major.
        makeChords(*f.sentence, {{1, 0, 2, " 0-II"}, {1, 2, 2, " 1-II"}, {2, 0, 4, " 0-I"}});
    }
    // The pitch only places the pattern in the upper or lower staff half. The heads shown come
    // from the chord sounding at that bar and beat.
    std::shared_ptr<KxPatternContainer> pattern(int bar, int beat, bool upper) {
        return f.add<KxPatternContainer>(KxContainer::kNote, "C ", upper ? 5 : 2, bar, beat, 0, 960);
    }
    const KxContainerEngraving& of(const std::shared_ptr<KxPatternContainer>& p) const {
        return f.row.engraving.of(p.get());
    }
    RowFixture f;
};

TEST_F(ChordNoteRow, PatternsShowTheChordNotesOfTheirHalfWithSignsByLetter) {
    auto upper = pattern(1, 0, true);
    auto bass = pattern(1, 2, false);
    auto later = pattern(2, 0, false);
    ASSERT_TRUE(upper->inGclef());
    ASSERT_FALSE(bass->inGclef());
    f.engraver().decideNoteImage(-1);

    const auto& u = of(upper);
    ASSERT_FALSE(u.notes.empty());
    // Strictly falling pitch also rules out the same pitch twice. The images share this top to
    // bottom order, index by index.
    EXPECT_TRUE(std::is_sorted(u.notes.begin(), u.notes.end(),
                               [](const auto& a, const auto& b) { return a->realNoteNumber() > b->realNoteNumber(); }));
    // The loop below indexes all three vectors with one counter, so unequal sizes have to stop the
    // test first.
    ASSERT_EQ(u.accidentalImages.size(), u.notes.size());
    ASSERT_EQ(u.headImages.size(), u.notes.size());
    for (std::size_t i = 0; i < u.notes.size(); ++i) {
        SCOPED_TRACE(names(u.notes)[i]);
        EXPECT_EQ(u.accidentalImages[i], u.notes[i]->noteName() == "F#" ? Sharp : None);
        EXPECT_EQ(u.headImages[i], G::BlackNote);
    }
    // The bass F# of the same bar, two octaves lower: the letter is sharp already.
    ASSERT_EQ(names(of(bass).notes).size(), 1u);
    // D major over F# puts F# in the bass. It stays unsigned because a chord row remembers signs
    // by letter across octaves, and the upper pattern has already sharpened F in this bar.
    EXPECT_EQ(of(bass).notes[0]->noteName(), "F#");
    EXPECT_EQ(of(bass).accidentalImages, (Signs{None}));
    EXPECT_EQ(of(later).notes[0]->noteName(), "C ");
    EXPECT_EQ(of(later).accidentalImages, (Signs{None}));

    // The same two pitches on a note row each get a sign.
    RowFixture n;
    auto high = n.note("F#", 5, 1, 0, 0, 960);
    auto low = n.note("F#", 2, 1, 2, 0, 960);
    n.engraver().decideNoteImage(-1);
    // A note row remembers signs per octave, so the sharp in octave 5 does nothing for octave 2.
    EXPECT_EQ(signsOf(n, {high, low}), (Signs{Sharp, Sharp}));
}

TEST_F(ChordNoteRow, AMarkDoesNotSuppressALaterSign) {
    // A dynamics mark whose marker note sits on the F# line, then the D major
    // pattern: its F# still needs the sign.
    auto mark = f.add(KxContainer::kDynamics, "F#", 5, 1, 0, 0, 0);
    // The pattern comes one beat after the mark. Had the mark entered its F# among the bar's
    // signs, the pattern would show that letter without a sharp.
    auto upper = pattern(1, 1, true);
    f.engraver().decideNoteImage(-1);
    EXPECT_EQ(f.row.engraving.accidentalImageAt(mark.get(), 0), None);
    EXPECT_EQ(f.row.engraving.headImageAt(mark.get(), 0), None) << "marks have no head";
    const auto& u = of(upper);
    const auto fSharp =
        std::find_if(u.notes.begin(), u.notes.end(), [](const auto& n) { return n->noteName() == "F#"; });
    // The iterator becomes an index below, so a missing F# has to end the test here.
    ASSERT_NE(fSharp, u.notes.end());
    EXPECT_EQ(u.accidentalImages[std::size_t(fSharp - u.notes.begin())], Sharp);
}

TEST_F(ChordNoteRow, HeadImagesAreReadSafelyAndSecondsShift) {
    auto upper = pattern(2, 0, true);  // C major: upper voices without the bass
    // Replaces the chords from the constructor, and has to come before the pass that reads them.
    makeChords(*f.sentence, {{2, 0, 4, " 0-I(9)"}});
    f.engraver().decideNoteImage(-1);
    const auto& u = of(upper);
    ASSERT_EQ(u.shifts.size(), u.notes.size());
    // Walking from the top, a head within a step below a head in place moves.
    for (std::size_t i = 1; i < u.notes.size(); ++i) {
        // One staff step is 4 units of height: G4 lies at 56 and C4, four steps lower, at 40. A
        // gap of 4 or less is therefore a second or a shared height.
        const int gap = int(f.row.convertHeightFromNote(u.notes[i - 1], 2).height -
                            f.row.convertHeightFromNote(u.notes[i], 2).height);
        if (u.shifts[i - 1] == 0 && gap <= 4) {
            EXPECT_EQ(u.shifts[i], 1) << names(u.notes)[i];
        }
    }
    // The first index past the end and one far beyond it both have to answer None without reading
    // outside the vector.
    EXPECT_EQ(f.row.engraving.headImageAt(upper.get(), u.notes.size()), None);
    EXPECT_EQ(f.row.engraving.headImageAt(upper.get(), 1000), None);

    // Without a chord at its place a pattern shows nothing.
    auto lonely = pattern(5, 0, true);
    f.engraver().decideNoteImage(-1);
    EXPECT_TRUE(of(lonely).notes.empty());
    EXPECT_TRUE(of(lonely).headImages.empty());
}

// Bar 3 is the nearest bar that a change in bar 1 must leave alone, so the second pattern sits
// there.
TEST_F(ChordNoteRow, AChordChangeRedoesItsBarAndTheNext) {
    auto one = pattern(1, 0, false);
    auto three = pattern(3, 0, false);
    makeChords(*f.sentence, {{1, 0, 4, " 0-II"}, {3, 0, 4, " 0-II"}});
    f.engraver().engraveAll();
    ASSERT_EQ(of(one).notes[0]->noteName(), "D ");
    ASSERT_EQ(of(three).notes[0]->noteName(), "D ");

    makeChords(*f.sentence, {{1, 0, 4, " 0-V"}, {3, 0, 4, " 0-V"}});
    // Both chords are new by now, but swapping the track redraws nothing. This call brings bar 1
    // from D to G, while bar 3 keeps the D of the full run.
    f.engraver().chordChanged(1, true);
    EXPECT_EQ(of(one).notes[0]->noteName(), "G ");
    EXPECT_EQ(of(three).notes[0]->noteName(), "D ") << "bars after the next wait for the next full run";
}
