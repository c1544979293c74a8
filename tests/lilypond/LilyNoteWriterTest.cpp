// Golden texts of the note writer, line kind by line kind.
#include <gtest/gtest.h>

#include <cstring>

#include "LilyTestSupport.h"

namespace {

using lilytest::LilyFixture;

// These conversions are static and need no song, hence no fixture. Lengths are in ticks, 960 to a
// quarter note and 3840 to a whole.
TEST(LilyNoteWriterTables, PitchesDurationsKeysAndChordTypes) {
    struct Pitch {
        int number, accidental;
        const char* text;
    };
    // The number is the pitch before the accidental is applied, and it alone sets the octave: 60
    // with -1 is ces', not a ces one octave lower. The marks follow number / 12 - 4: 60 gives one
    // apostrophe, 84 gives three, 48 none, and 36 one comma.
    for (const auto& p : std::initializer_list<Pitch>{{60, 0, "c'"},
                                                      {60, -1, "ces'"},
                                                      {67, 1, "gis'"},
                                                      {59, -1, "bes"},
                                                      {48, 0, "c"},
                                                      {36, 0, "c,"},
                                                      {84, 0, "c'''"},
                                                      {61, 0, "cis'"}})  // a black key cannot be natural
        EXPECT_EQ(LilyNoteWriter::convertNameNumber(p.number, p.accidental), p.text) << p.number;

    struct Duration {
        int ticks;
        std::vector<std::string> pieces;
    };
    // A length that no single note value covers is split, longest piece first: 2400 = 1920 + 480
    // gives "2" and "8". One that does not split into plain values becomes a scaled value: 320 is
    // 480 * 2/3, and 100 is a 64th of 60 ticks times 5/3. No length gives no pieces, not an empty
    // string in the list.
    for (const auto& d : std::initializer_list<Duration>{{3840, {"1"}},
                                                         {2880, {"2."}},
                                                         {960, {"4"}},
                                                         {240, {"16"}},
                                                         {2400, {"2", "8"}},
                                                         {4800, {"1", "4"}},
                                                         {320, {"8*2/3"}},
                                                         {640, {"4*2/3"}},
                                                         {100, {"64*5/3"}},
                                                         {0, {}}})
        EXPECT_EQ(LilyNoteWriter::durationPieces(d.ticks), d.pieces) << d.ticks;
    // Inside \times 2/3 the bracket does the scaling, so the piece is the written value: 320 * 3/2
    // = 480, an eighth, and 1280 * 3/2 = 1920, a half.
    EXPECT_EQ(LilyNoteWriter::tripletPieces(320), (std::vector<std::string>{"8"}));
    EXPECT_EQ(LilyNoteWriter::tripletPieces(1280), (std::vector<std::string>{"2"}));
    // Only lengths that one note value can name get a text. 640 loses its 2/3 here, unlike in
    // durationPieces, and 2400 would need two values, so it gives an empty string.
    EXPECT_EQ(LilyNoteWriter::convertCodeDuration(640), "4");
    EXPECT_EQ(LilyNoteWriter::convertCodeDuration(2400), "");

    struct Key {
        const char* key;
        const char* name;
    };
    // Names follow LilyPond's default Dutch spelling, and a key keeps its own spelling: D# stays
    // dis and does not turn into ees. Whatever is not a key falls back to c, so the \key line
    // stays valid.
    for (const auto& k : std::initializer_list<Key>{
             {"C ", "c"}, {"Bb", "bes"}, {"Eb", "ees"}, {"F#", "fis"}, {"G#", "gis"}, {"D#", "dis"}, {"Cb", "ces"},
             {"H ", "c"}, {"#(", "c"}, {"", "c"}})
        EXPECT_EQ(LilyNoteWriter::keyName(k.key), k.name) << k.key;

    struct Type {
        const char *type, *tension, *text;
    };
    // In a tension the sign moves behind its number, b as - and # as +, and both separators become
    // a dot: (b9.13) gives 9-.13. A plain triad with a tension is spelled 3.5 first, since a bare
    // :9 would make LilyPond add the seventh. Text that is no chord type never reaches the score:
    // the Scheme call gives nothing, and of (\x.9) only the 9 is left.
    for (const auto& t : std::initializer_list<Type>{{"7", "(9)", "7 9 "},
                                                     {"7", "(b9)", "7 9- "},
                                                     {"7", "(b9.13)", "7 9-.13 "},
                                                     {"7", "(9,13)", "7 9.13 "},
                                                     {"m7", "(b5)", "m7 5- "},
                                                     {"M7", "", "maj7"},
                                                     {"mM7", "", "m7+"},
                                                     {"add9", "", "3.5.9"},
                                                     {"madd9", "", "m3.5.9"},
                                                     {"", "", ""},
                                                     {"", "(9)", "3.5 9 "},
                                                     {"m", "(11)", "m3.5 11 "},
                                                     {"7", "(#11)", "7 11+ "},
                                                     {"7", "(#5)", "7 5+ "},
                                                     {"#(system \"x\")", "(#(x)", ""},
                                                     {"dim7", "(\\x.9)", "dim7 9 "}})
        EXPECT_EQ(LilyNoteWriter::convertChordType(t.type, t.tension), t.text) << t.type << t.tension;
}

TEST_F(LilyFixture, RestsFillEmptyBarsAndGapsByTheMetre) {
    struct Case {
        int num, den;
        const char* bar;
    };
    // A full-bar rest uses one plain value for 4/4, 2/2, 3/4 and 6/8. The other metres here scale
    // a whole rest by the time signature itself, so 12/8 is r1*12/8 and not a dotted whole, and
    // the product is exactly one bar.
    for (const auto& k : std::initializer_list<Case>{{4, 4, " r1"},
                                                     {3, 4, " r2."},
                                                     {5, 4, " r1*5/4"},
                                                     {6, 8, " r2."},
                                                     {5, 8, " r1*5/8"},
                                                     {7, 8, " r1*7/8"},
                                                     {2, 2, " r1"},
                                                     {12, 8, " r1*12/8"}}) {
        reshape(k.num, k.den, 2);
        auto e = entryOf();
        EXPECT_EQ(bar(melodyText(*e), 2), k.bar) << k.num << "/" << k.den;
    }
}

TEST_F(LilyFixture, NotesChordsAndTheirFillers) {
    // `beat` counts from 0 in units of the metre's denominator, so beat 3 in 6/8 is the fourth
    // eighth. `position` is the tick offset within that beat. Kind 0 is a note and kind 1 a rest.
    struct NoteAt {
        int beat, position, duration;
        const char* name;
        int oct, kind;
    };
    struct Case {
        const char* what;
        int num, den;
        std::vector<NoteAt> notes;
        const char* bar;
    };
    // Rests fill up the current beat first and then join only within a half of the bar: a note on
    // beat 1 is followed by r2, but one on beat 3 is preceded by r2 r4. In eighth metres each free
    // beat gets its own r8. The lone triplet length shows the fill inside a beat: 320 + 160 + 480
    // = 960 ticks. A note longer than its bar is not cut at the bar line: 4800 ticks in 3/4 are
    // written in full as 1~ 4.
    const Case cases[] = {
        {"chord on beat 0", 4, 4, {{0, 0, 960, "C ", 4, 0}, {0, 0, 960, "E ", 4, 0}, {0, 0, 960, "G ", 4, 0}},
         " < c' e' g' >4 r4 r2"},
        {"note on beat 1", 4, 4, {{1, 0, 960, "C ", 4, 0}}, " r4 < c' >4 r2"},
        {"note on beat 3", 4, 4, {{3, 0, 960, "D ", 5, 0}}, " r2 r4 < d'' >4"},
        {"rest container", 4, 4, {{0, 0, 960, "C ", 4, 1}}, " r4 r4 r2"},
        {"accidentals and octaves", 4, 4, {{0, 0, 1920, "Bb", 3, 0}, {2, 0, 1920, "F#", 2, 0}}, " < bes >2 < fis, >2"},
        {"five eighths tie", 4, 4, {{0, 0, 2400, "C ", 4, 0}}, " < c' >2~ < c' >8 r8 r4"},
        {"a whole 5/8 bar", 5, 8, {{0, 0, 2400, "C ", 4, 0}}, " < c' >2~ < c' >8"},
        {"quarter in 7/8", 7, 8, {{0, 0, 960, "C ", 4, 0}}, " < c' >4 r8 r8 r8 r8 r8"},
        {"dotted in 6/8", 6, 8, {{0, 0, 1440, "A ", 4, 0}, {3, 0, 480, "B ", 4, 0}}, " < a' >4. < b' >8 r8 r8"},
        {"half beat in 3/4", 3, 4, {{1, 480, 480, "E ", 4, 0}}, " r4 r8 < e' >8 r4"},
        {"triplet length alone", 4, 4, {{0, 0, 320, "C ", 4, 0}}, " < c' >8*2/3 r16*2/3 r8 r4 r2"},
        {"longer than the bar", 3, 4, {{0, 0, 4800, "C ", 4, 0}}, " < c' >1~ < c' >4"},
    };
    for (const auto& k : cases) {
        // Must come before note(): the notes go into the reshaped bars, and nothing from the case
        // before may show up in the expected text.
        reshape(k.num, k.den, 2);
        for (const auto& n : k.notes) note(1, n.beat, n.position, n.duration, n.name, n.oct, n.kind);
        auto e = entryOf();
        EXPECT_EQ(bar(melodyText(*e), 1), k.bar) << k.what;
    }
}

TEST_F(LilyFixture, TripletsSwingUpbeatAndArticulations) {
    // Eighth triplet on beat 0.
    for (int i = 0; i < 3; ++i) {
        // Three notes of 320 ticks fill the 960 of one beat. The number set below is the note's
        // place in its group, from 1 to 3, and the writer puts the three in one \times 2/3
        // bracket.
        auto n = note(1, 0, 320 * i, 320, i == 0 ? "C " : i == 1 ? "D " : "E ");
        n->setTriplet(i + 1);
    }
    // Swung pair on beat 1.
    note(1, 1, 0, 640, "F ")->setSwing(true);
    // The pair lasts 640 + 320 ticks, but the swing flag makes the writer put down two plain
    // eighths.
    note(1, 1, 640, 320, "G ")->setSwing(true);
    // Staccato marcato, tenuto, and a note just under the marcato velocity.
    auto a = note(1, 2, 0, 480, "A ");
    a->setAccent(1);
    // Accent 1 gives the staccato dot and accent 2 the tenuto line. The marcato is added by
    // velocity: 90 is enough, 89 is not. The second call below, with articulations off, drops all
    // three signs and leaves pitches and lengths as they were.
    a->setVcoeff(90);
    auto b = note(1, 2, 480, 480, "B ");
    b->setAccent(2);
    b->setVcoeff(89);
    auto e = entryOf();
    EXPECT_EQ(bar(melodyText(*e, true), 1),
              " \\times 2/3 { < c' >8 < d' >8 < e' >8} < f' >8 < g' >8 < a' >8-.-^ < b' >8-- r4");
    EXPECT_EQ(bar(melodyText(*e, false), 1), " \\times 2/3 { < c' >8 < d' >8 < e' >8} < f' >8 < g' >8 < a' >8 < b' >8 r4");

    // Upbeat: the gap before the first note of the first bar is spacer.
    auto up = entryOf();
    // Only the first bar changes: the three beats before its note become s2 s4, while the gap in
    // bar 2 is still a visible r4. `up` was made before the melody was cleared, which works
    // because the notes are read when the text is written.
    up->setAuftakt(1);
    clearMelody();
    note(1, 3, 0, 960);
    note(2, 1, 0, 960);
    const auto text = melodyText(*up);
    EXPECT_EQ(bar(text, 1), " s2 s4 < c' >4");
    EXPECT_EQ(bar(text, 2), " r4 < c' >4 r2");
}

TEST_F(LilyFixture, TimeANoteStillCoversInTheNextBarIsNoGap) {
    note(1, 2, 0, 3840);  // from beat 2 of bar 1 to beat 2 of bar 2
    note(2, 3, 0, 960, "D ");
    // The long note is written whole in bar 1, so bar 2 holds only what is left after it: one
    // quarter rest up to beat 3 and the D. The two bars together still come to eight quarters, 2 +
    // 4 + 1 + 1, and bar 3 starts in time.
    const auto text = melodyText(*entryOf(0, 2));
    EXPECT_EQ(bar(text, 1), " r2 < c' >1");
    EXPECT_EQ(bar(text, 2), " r4 < d' >4");
    EXPECT_EQ(bar(text, 3), " r1");
}

TEST_F(LilyFixture, TheHeadIsWrittenOnlyWhereItChanges) {
    reshape(4, 4, 1);
    auto first = entryOf();
    std::string text;
    // The writer remembers the last clef, key and time across calls. This clears them, so the
    // first entry gets its complete head whatever was written before.
    writer.initClassAttribute();
    writer.writeSentenceMelody(*first, text, "\t", false, false);
    EXPECT_EQ(text.substr(0, text.find("\t%*** bar")),
              "\t%*** \"UnTitled\" ***\n\t\\clef treble\n\t\\key c \\major\n\t\\time 4/4\n");
    // Writing appends to `text`, so the second head is looked for from here on. It has only the
    // name line, as nothing else changed.
    const auto firstLength = text.size();
    writer.writeSentenceMelody(*entryOf(), text, "\t", false, false);
    EXPECT_EQ(text.substr(firstLength, text.find("\t%*** bar", firstLength) - firstLength), "\t%*** \"UnTitled\" ***\n");

    reshape(3, 4, 1, "G#", 1);
    // The name goes into a LilyPond % comment, which ends at the line end. The newline must
    // therefore come out as the two characters \n, or #(x) would stand on a line of its own and be
    // run as Scheme.
    sentence->setSentenceName("Verse \"A\"\n#(x)");
    melody->setStaffType(1, false);
    auto left = entryOf();
    text.clear();
    writer.writeSentenceMelody(*left, text, "\t", false, true);
    EXPECT_EQ(text.substr(0, text.find("\t%*** bar")),
              "\t%*** \"Verse \\\"A\\\"\\n#(x)\" ***\n\t\\clef bass\n\t\\key gis \\minor\n\t\\time 3/4\n");
}

// The expected text fixes the whole nesting: the second ending is itself a repeat with an ending
// of its own. Clef, key and time appear once at the top, because the endings share them and the
// writer remembers them.
TEST_F(LilyFixture, VoltaRepeatsWithNestedEndingsAndRepeatTies) {
    reshape(4, 4, 2);
    sentence->setSentenceName("A");
    auto end1 = std::make_shared<KxSentence>("C ", 0, 4, 4, 1);
    end1->setSentenceName("E1");
    auto end2 = std::make_shared<KxSentence>("C ", 0, 4, 4, 1);
    end2->setSentenceName("E2");
    // The second ending starts with the end of a tie from the repeated part,
    // a rest straight after it, then a second tie end.
    auto t2 = std::make_shared<KxTrack>();
    t2->setSentence(end2.get());
    t2->setTrackNo(1);
    t2->initTrack();
    end2->addInstrument(t2, end2->instruments().back());
    auto tieEnd = modeltest::addNote(*t2, 1, 0, 0, 960, 0, "C ", 4);
    // Tie value 3 marks the end of a tie. Its start lies in the repeated part, and LilyPond draws
    // no tie from there into a second ending, so the note needs \repeatTie.
    tieEnd->setTie(3);
    modeltest::addNote(*t2, 1, 1, 0, 960, 1);
    auto tieEnd2 = modeltest::addNote(*t2, 1, 2, 0, 960, 0, "C ", 4);
    tieEnd2->setTie(3);

    // entryOf counts bars from 0, the written text from 1: (1, 1) is the single bar "bar  2".
    auto entry = entryOf(1, 1);
    entry->setRepeatcount(2);
    auto a1 = std::make_shared<LilyInfo>(end1);
    auto a2 = std::make_shared<LilyInfo>(end2);
    a2->setRepeatcount(2);
    // The same sentence as in a1, but in an entry of its own, since repeat counts and endings
    // belong to the entry and not to the sentence.
    auto inner = std::make_shared<LilyInfo>(end1);
    a2->setAlternatives({inner});
    entry->setAlternatives({a1, a2});
    entry->setStaffByTrackNo(1);

    // Tabs count here. The braces of the inner ending stand at four tabs while its contents stay
    // at two.
    EXPECT_EQ(melodyText(*entry),
              "\t\\repeat volta 2 {\n"
              "\t%*** \"A\" ***\n\t\\clef treble\n\t\\key c \\major\n\t\\time 4/4\n"
              "\t%*** bar  2 ***\n\t r1 |\n"
              "\t}\n"
              "\t\\alternative {\n"
              "\t\t{\n"
              "\t\t%*** \"E1\" ***\n"
              "\t\t%*** bar  1 ***\n\t\t r1 |\n"
              "\t\t}\n"
              "\t\t{\n"
              "\t\t\\repeat volta 2 {\n"
              "\t\t%*** \"E2\" ***\n"
              "\t\t%*** bar  1 ***\n\t\t < c' >4\\repeatTie r4 < c' >4 r4 |\n"
              "\t\t}\n"
              "\t\t\\alternative {\n"
              "\t\t\t\t{\n"
              "\t\t%*** \"E1\" ***\n"
              "\t\t%*** bar  1 ***\n\t\t r1 |\n"
              "\t\t\t\t}\n"
              "\t\t}\n"
              "\t\t}\n"
              "\t}\n");
    EXPECT_FALSE(a2->needsRepeatTie()) << "cleared by the first tie";
    EXPECT_FALSE(a1->needsRepeatTie());

    // A repeat whose endings are not chosen yet keeps an empty list of them.
    auto plain = entryOf(0, 0);
    plain->setRepeatcount(3);
    const auto text = melodyText(*plain);
    // 24 and, below, 25 are the exact lengths of the expected strings, so each has to change
    // together with its text.
    EXPECT_EQ(text.substr(0, 24), "\t\\repeat volta 3 {\n\t%***");
    EXPECT_EQ(text.substr(text.size() - 25), " |\n\t}\n\t\\alternative {\n\t}\n");
}

TEST_F(LilyFixture, EveryMarkAtItsBar) {
    struct Case {
        const char* what;
        void (LilyInfo::*set)(int);
        const char* bar;
    };
    const char* coda = "\\mark \\markup {\\musicglyph #\"scripts.coda\" }";
    const Case cases[] = {
        {"coda", &LilyInfo::setCoda, "\\break \\mark \\markup {\\musicglyph #\"scripts.coda\" } r1"},
        {"segno", &LilyInfo::setSegno, "\\mark \\markup {\\musicglyph #\"scripts.segno\" } r1"},
        {"D.C.", &LilyInfo::setDC, " r1_\\markup { \"D.C.\"} "},
        {"D.S.", &LilyInfo::setDS, " r1_\\markup { \"D.S.\"} "},
        {"fine", &LilyInfo::setFine, " r1_\\markup { \"Fine\"} "},
        {"to coda", &LilyInfo::setToCoda, coda},
        {"end bar line", &LilyInfo::setEndBarLine, " r1\\bar \"|.\""},
        {"line break", &LilyInfo::setBreakLine, " r1\\break "},
        {"page break", &LilyInfo::setBreakPage, " r1\\pageBreak "},
    };
    // Each setter gets the number 2, a bar counted from 1, and the check on bar 1 shows that the
    // mark did not spread. A fresh entry per round keeps the marks from piling up. Coda and segno
    // stand before the music of their bar, the others after it.
    for (const auto& k : cases) {
        auto e = entryOf();
        (e.get()->*k.set)(2);
        const auto text = melodyText(*e);
        std::string expected = k.bar;
        // The table holds only the sign for this case, so the rest before it is put in front here.
        if (k.set == &LilyInfo::setToCoda) expected = std::string(" r1") + coda;
        EXPECT_EQ(bar(text, 2), expected) << k.what;
        EXPECT_EQ(bar(text, 1), " r1") << k.what;
    }
    // A bar that only continues a note from the bar before gives the text
    // mark an empty chord to stand on.
    note(1, 0, 0, 7680);
    auto e = entryOf(0, 1);
    e->setFine(2);
    EXPECT_EQ(bar(melodyText(*e), 2), " <>_\\markup { \"Fine\"} ");
}

TEST_F(LilyFixture, ChordNamesAndComponents) {
    // Each entry is bar, beat, length in ticks and name. A chord is named for one quarter on its
    // first beat and the rest of its length is spacers, so the two beats of the first chord give
    // c'4: s4. The empty name on the last beat of bar 2 also gives a spacer.
    setChords({{1, 0, 1920, " 0-I"},
               {1, 2, 960, " 0-IIm7(b5)"},
               {1, 3, 960, " 0-V7(b9.13)"},
               {2, 0, 960, " 0-Iadd9"},
               {2, 1, 960, " 0-VImadd9"},
               {2, 2, 960, " 0-IVM7"},
               {2, 3, 960, ""}});
    auto e = entryOf(0, 2);
    std::string names;
    writer.writeSentenceHarmonies(*e, names, "\t");
    EXPECT_EQ(bar(names, 1), " c'4: s4 d'4:m7 5-  g'4:7 9-.13 ");
    EXPECT_EQ(bar(names, 2), " c'4:3.5.9 a'4:m3.5.9 f'4:maj7 s4");
    EXPECT_EQ(bar(names, 3), " s4 s4 s4 s4") << "beats no chord covers keep their time";
    EXPECT_EQ(names.find("\\clef"), std::string::npos);

    // An inversion: the bass follows the slash.
    auto& c = static_cast<KxChordContainer&>(*sentence->chordTrack()->contents()[0]);
    // The inversion is set on a copy, which then replaces the container's chord. The expected bass
    // is taken from that chord, so the test checks where the bass is written and how it is
    // spelled, not which note the inversion picks.
    auto chord = c.chord()->copy();
    chord->setInversion(1);
    c.setChord(chord);
    names.clear();
    writer.writeSentenceHarmonies(*e, names, "\t");
    const auto bass = chord->bassKxNote();
    EXPECT_EQ(bar(names, 1), " c'4:/" + LilyNoteWriter::convertNameNumber(bass->noteNumber(), bass->accidental()) +
                                 " s4 d'4:m7 5-  g'4:7 9-.13 ");

    std::string components;
    // Forgets the last clef, so that the component staff writes its own, which the last check of
    // this test looks for.
    writer.initClassAttribute();
    e->setCoda(1);
    e->setFine(1);
    writer.writeSentenceComponent(*e, components, "\t", 0);
    const std::string first = bar(components, 1);
    // rfind from position 0 tests for a prefix: the coda sign has to open the bar, directly before
    // the first chord.
    EXPECT_EQ(first.rfind("\\break \\mark \\markup {\\musicglyph #\"scripts.coda\" } <", 0), 0u) << first;
    EXPECT_NE(first.find("\\harmonic"), std::string::npos);
    EXPECT_NE(first.find(">4_\\markup {\\override #'(font-size . -4) {\"IIm7(b5)\"}}"), std::string::npos) << first;
    EXPECT_NE(first.find("_\\markup { \"Fine\"} "), std::string::npos);
    // The first \clef in the text must be the treble one, straight after a tab. If there were no
    // clef at all, the left side would wrap to 0 and the right side be npos, so the check would
    // still fail.
    EXPECT_EQ(components.find("\t\\clef treble\n") + 1, components.find("\\clef"));
}

TEST_F(LilyFixture, ComponentOctaveShiftMovesEveryHead) {
    setChords({{1, 0, 3840, " 0-I"}});
    auto e = entryOf(0, 0);
    const char* markup = ">4_\\markup {\\override #'(font-size . -4) {\"I\"}} s4 s4 s4";
    struct Case {
        int shift;
        const char* heads;
    };
    // One step is a whole octave, one apostrophe more or less on every head: c, c', c''. The chord
    // lasts the full bar, yet is written as a quarter and three spacers, the same at each shift.
    for (const auto& k : std::initializer_list<Case>{{-1, " < c\\harmonic e\\harmonic g\\harmonic "},
                                                     {0, " < c'\\harmonic e'\\harmonic g'\\harmonic "},
                                                     {1, " < c''\\harmonic e''\\harmonic g''\\harmonic "}}) {
        std::string text;
        writer.initClassAttribute();
        writer.writeSentenceComponent(*e, text, "\t", k.shift);
        EXPECT_EQ(bar(text, 1), std::string(k.heads) + markup) << k.shift;
    }
}

TEST_F(LilyFixture, DynamicsStandOnSpacers) {
    struct Mark {
        int beat, value, duration;
    };
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        const char* bar;
    };
    // Each mark is beat, value and length. The values used are 0 for ppp, 2 for p, 5 for f, 6 for
    // ff and 8 for an opening hairpin. The next mark first ends the hairpin with \! and then adds
    // its own sign. A mark of no length hangs on <>, so the spacers around it still fill four
    // beats.
    const Case cases[] = {
        {"piano on beat 2", {{2, 2, 960}}, " s2 s4\\p s4"},
        {"two marks side by side", {{0, 2, 960}, {1, 5, 960}}, " s4\\p s4\\f s2"},
        {"hairpin closed by the next mark", {{0, 8, 960}, {2, 6, 960}}, " s4\\< s4 s4\\!\\ff s4"},
        {"a mark of no length", {{1, 0, 0}}, " s4 <>\\ppp s4 s2"},
    };
    for (const auto& k : cases) {
        clearMelody();
        for (const auto& m : k.marks) {
            auto d = modeltest::addDynamics(*melody, 1, m.beat, m.value);
            // Sets bar, beat, tick offset and length together, which gives the mark the length
            // that the call above does not take.
            d->setBar_noUndo(1, m.beat, 0, m.duration);
        }
        auto e = entryOf(0, 0);
        std::string text;
        writer.writeSentenceDynamics(*e, text, "\t");
        EXPECT_EQ(bar(text, 1), k.bar) << k.what;
    }
    // An open hairpin closes at the end of the entry's last bar. The mark
    // here is a value no mark has, set while the container was a note: it
    // becomes the nearest mark when the note becomes a dynamics container,
    // so no unknown mark reaches the writer.
    clearMelody();
    auto wasNote = modeltest::makeNote(*melody, 1, 0, 0, 960);
    wasNote->setDynamic(42);
    wasNote->setKind(KxContainer::kDynamics);
    melody->addContents(wasNote);
    auto e = entryOf(0, 1);
    std::string text;
    writer.writeSentenceDynamics(*e, text, "\t");
    // The hairpin stays open through bar 1. In bar 2 the \! comes after the spacer for the full
    // bar.
    EXPECT_EQ(bar(text, 1), " s4\\> s4 s2");
    EXPECT_EQ(bar(text, 2), " s1\\!");
    // Without a staff the bars are spacers, so later entries stay in time.
    auto none = entryOf(0, 1);
    none->setSelectedStaff(nullptr);
    text.clear();
    writer.writeSentenceDynamics(*none, text, "\t");
    EXPECT_EQ(bar(text, 1), " s1");
    EXPECT_EQ(bar(text, 2), " s1");
}

}  // namespace
