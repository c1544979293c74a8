/*
 * Exercises the sentence model through the public calls of KxSentence: construction, tick
 * arithmetic, key changes, chord look-up, note collection, track order and archiving. The fixture
 * supplies a sentence with a chord track, a chord notes track and a melody track, plus a document
 * whose undo stack the tests drive. Many tests follow one path: they set up chords and notes, take
 * a baseline with settle(), edit, then undo and compare the archived state with that baseline.
 * Look-ups are held to the same baseline, so a query that changes the model or registers an undo
 * step fails too. The last tests feed the decoder hand-built field lists that the constructor and
 * setters would not let through.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SentenceTestSupport.h"
#include "model/KxBarInfo.h"
#include "theory/KxNotesForAnalyze.h"

using namespace modeltest;

namespace {

using L = KxTrack::ContainerList;
using Places = std::vector<std::vector<int>>;

int countClass(const KxTrack& t, KxContainerClass cls) {
    return int(std::count_if(t.contents().begin(), t.contents().end(),
                             [cls](const auto& c) { return c->containerClass() == cls; }));
}

// Chord containers are passed over before the downcast, because they are not KxNoteContainer
// objects and the static_cast would be undefined for them. Containers whose note is null are left
// out as well, so an index into the result need not match an index into contents().
std::vector<int> pitches(const KxTrack& t) {
    std::vector<int> out;
    for (const auto& c : t.contents())
        if (c->containerClass() != KxContainerClass::Chord)
            if (const auto& n = static_cast<const KxNoteContainer&>(*c).note()) out.push_back(n->realNoteNumber());
    return out;
}

using SentenceTest = SentenceFixture;

TEST_F(SentenceTest, DefaultSentenceHasItsChordTrackChordNotesAndMelody) {
    const KxSentence& s = *sentence;
    EXPECT_EQ(s.sentenceName(), "UnTitled");
    EXPECT_EQ(s.rootKey(), "C ");
    EXPECT_EQ(std::make_tuple(s.keyMode(), s.numeratorOfTimeSig(), s.denominatorOfTimeSig(), s.tempo(), s.noOfBars()),
              std::make_tuple(0, 4, 4, 96, 8));
    EXPECT_EQ(s.instrumentNo(), 3);
    EXPECT_EQ(s.curTempo(), 0);

    const KxTrack& chords = *s.chordTrack();
    // Each row is bar, beat, position and duration in ticks. A quarter note is 960 ticks, so a 4/4
    // bar is 4 * 960 = 3840 and one container fills each of the eight bars.
    EXPECT_EQ(places(chords), (Places{{1, 0, 0, 3840}, {2, 0, 0, 3840}, {3, 0, 0, 3840}, {4, 0, 0, 3840},
                                      {5, 0, 0, 3840}, {6, 0, 0, 3840}, {7, 0, 0, 3840}, {8, 0, 0, 3840}}));
    for (const auto& c : chords.contents()) {
        EXPECT_EQ(chordName(c), "-");
        EXPECT_EQ(static_cast<const KxChordContainer&>(*c).sentence(), &s);
    }
    EXPECT_EQ(chords.barInfoArray().size(), 8u);
    EXPECT_EQ(chords.sentence(), &s);

    ASSERT_EQ(s.instruments().size(), 2u);
    EXPECT_EQ(chordNotes->title(), "Chord Notes");
    EXPECT_EQ(chordNotes->viewType(), 1);
    EXPECT_EQ(chordNotes->trackNo(), 0);
    EXPECT_EQ(chordNotes->keyShift(), std::optional<std::string>("C "));
    EXPECT_EQ(s.chordNotesTrack(), chordNotes.get());
    // Eight bars times four beats times two clef halves gives 64 slots.
    EXPECT_EQ(countClass(*chordNotes, KxContainerClass::Pattern), 64);
    // The downcast is valid here because the slots are pattern containers, which derive from
    // KxNoteContainer. With no chord set, each slot still holds a placeholder note, in octave 5
    // for the upper half and octave 2 for the lower.
    for (const auto& c : chordNotes->contents()) {
        const auto& n = static_cast<const KxNoteContainer&>(*c);
        EXPECT_EQ(n.noteDuration(), 960);
        EXPECT_EQ(n.note()->noteName(), "C ");
        EXPECT_EQ(n.note()->oct(), n.inGclef() ? 5 : 2);
        EXPECT_EQ(n.note()->velocity(), 127);
        EXPECT_EQ(n.track(), chordNotes.get());
    }
    // The fifth argument picks the clef half. One beat holds two slots, and each half must give
    // back just its own.
    EXPECT_EQ(chordNotes->contentsInBar(3, 2, 0, -1, true, 0).size(), 1u);
    EXPECT_EQ(chordNotes->contentsInBar(3, 2, 0, -1, false, 0).size(), 1u);

    EXPECT_EQ(melody->title(), "Meloday");
    EXPECT_EQ(melody->staffType(), 2);
    EXPECT_EQ(melody->viewType(), 0);
    EXPECT_EQ(melody->trackNo(), 1);
    EXPECT_TRUE(melody->contents().empty());
    // One clef boundary per bar, so the array has to have as many entries as the sentence has
    // bars.
    EXPECT_EQ(melody->clefDivergingArray(), std::vector<int>(8, 92));

    // Building it registered nothing, even once it has a document.
    EXPECT_FALSE(doc.undo.canUndo());
}

TEST_F(SentenceTest, BareSentenceHasEmptyChordsAndAnEmptyChordNotesTrack) {
    KxSentence bare("Bb", 1, 3, 8, 5);
    EXPECT_EQ(std::make_tuple(bare.rootKey(), bare.keyMode(), bare.numeratorOfTimeSig(), bare.denominatorOfTimeSig(),
                              bare.noOfBars(), bare.tempo(), bare.instrumentNo()),
              std::make_tuple(std::string("Bb"), 1, 3, 8, 5, 96, 1));
    // A beat of an eighth note is 3840 / 8 = 480 ticks, so a 3/8 bar is 3 * 480 = 1440.
    EXPECT_EQ(places(*bare.chordTrack()),
              (Places{{1, 0, 0, 1440}, {2, 0, 0, 1440}, {3, 0, 0, 1440}, {4, 0, 0, 1440}, {5, 0, 0, 1440}}));
    ASSERT_EQ(bare.instruments().size(), 1u);
    EXPECT_EQ(bare.instruments()[0]->title(), "Chord Notes");
    EXPECT_TRUE(bare.instruments()[0]->contents().empty());

    // A shape that would divide by zero or overflow falls back to a safe one.
    KxSentence broken("C ", 0, 0, 0, 0);
    // A zero numerator or denominator would leave no bar length to divide ticks by. The time
    // signature falls back to 4/4, while the bar count becomes 1 and not the eight bars of a
    // default sentence.
    EXPECT_EQ(std::make_tuple(broken.numeratorOfTimeSig(), broken.denominatorOfTimeSig(), broken.noOfBars()),
              std::make_tuple(4, 4, 1));
}

TEST_F(SentenceTest, TickConversionsTruncateTowardZero) {
    struct Case {
        int tick, bar, beat, position;
    } cases[] = {{3840, 2, 0, 0}, {4799, 2, 0, 959}, {0, 1, 0, 0}, {7679, 2, 3, 959}, {-1, 1, 0, -1}};
    // Bars count from 1, beats and positions from 0. Tick 7679 is 3840 + 3 * 960 + 959, the last
    // tick of bar 2, and 4799 is one tick short of the second beat there. For -1 the divisions
    // truncate to zero, so the bar stays 1 and the sign ends up in the position.
    for (const auto& k : cases) {
        int bar = 0, beat = 0, position = 0;
        sentence->convertDuration(k.tick, bar, beat, position);
        EXPECT_EQ(std::make_tuple(bar, beat, position), std::make_tuple(k.bar, k.beat, k.position)) << k.tick;
        // The reverse conversion is checked just for ticks inside the sentence's range, from zero
        // upward.
        if (k.tick >= 0) {
            EXPECT_EQ(sentence->convertFrombar(bar, beat, position), k.tick);
        }
    }
    KxSentence waltz("C ", 0, 3, 8, 4);
    // The beat follows the denominator, not the quarter note: 3840 / 8 = 480, and three of them
    // make the 1440-tick bar used in the next check.
    EXPECT_EQ(waltz.beatDuration(), 480);
    EXPECT_EQ(waltz.convertFrombar(2, 1, 10), 1440 + 480 + 10);
}

TEST_F(SentenceTest, KeyChangeWithNotesTransposesEverythingAndUndoRestoresIt) {
    setChords({{1, 0, 3840, " 0-I"}, {2, 0, 3840, " 0-V7"}});
    addNote(*melody, 1, 0, 0, 960, 0, "E ", 4);
    addNote(*melody, 2, 0, 0, 960, 0, "B ", 3);
    const auto before = settle();
    const auto melodyBefore = pitches(*melody);
    const auto chordNotesBefore = pitches(*chordNotes);

    sentence->setRootKey("G ", 1);
    EXPECT_EQ(sentence->rootKey(), "G ");
    // C to G is 7 semitones, so E in octave 4 goes from 64 to 71 and B in octave 3 from 59 to 66.
    // The chord names move along because chords are kept as degrees: the first and fifth degrees
    // read as C and G7 before, and as G and D7 now.
    auto up = melodyBefore;
    for (int& p : up) p += 7;
    EXPECT_EQ(pitches(*melody), up);
    EXPECT_EQ(pitches(*chordNotes).front(), chordNotesBefore.front() + 7);
    EXPECT_EQ(chordName(sentence->chordTrack()->contents()[0]), "G");
    EXPECT_EQ(chordName(sentence->chordTrack()->contents()[1]), "D7");

    // Back to C lowers by 7 (no reduction to the nearer direction).
    sentence->setRootKey("C ", 1);
    EXPECT_EQ(pitches(*melody), melodyBefore);
    EXPECT_EQ(chordName(sentence->chordTrack()->contents()[1]), "G7");
    // Both key changes fall into one user action, so the single undo has to take back the pair.
    // Undoing just the second would leave the sentence in G and fail the comparison.
    doc.undo.endUserAction();
    doc.undo.undo();
    EXPECT_EQ(state(), before);
}

TEST_F(SentenceTest, UndoingAKeyChangePutsBackANoteItFoldedIntoTheRange) {
    setChords({{1, 0, 3840, " 0-I"}});
    addNote(*melody, 1, 0, 0, 960, 0, "G ", 9);  // MIDI 127
    addNote(*melody, 1, 1, 0, 960, 0, "E ", 4);
    const auto before = settle();
    const auto melodyBefore = pitches(*melody);

    // D lies 2 semitones up, and 127 + 2 = 129 is outside the MIDI range, so the high note has to
    // land elsewhere. Undo cannot simply subtract 2 again: a folded pitch is at most 127, which
    // would give at most 125. The old pitch itself must come back.
    sentence->setRootKey("D ", 1);
    for (int p : pitches(*melody)) EXPECT_LE(p, 127);
    doc.undo.endUserAction();
    doc.undo.undo();
    EXPECT_EQ(pitches(*melody), melodyBefore);
    EXPECT_EQ(state(), before);
    // Redo runs into the same range limit as the first change, so the bound is checked a second
    // time.
    doc.undo.redo();
    EXPECT_EQ(sentence->rootKey(), "D ");
    for (int p : pitches(*melody)) EXPECT_LE(p, 127);
}

TEST_F(SentenceTest, KeyChangeWithoutNotesMovesOnlyTheChordDegrees) {
    setChords({{1, 0, 3840, " 0-V7"}});
    addNote(*melody, 1, 0, 0, 960, 0, "E ", 4);
    const auto before = settle();
    const auto melodyBefore = pitches(*melody);
    // The chord object is held from before the key change and read again after it, so the change
    // has to update that object in place and not swap in a new one.
    auto chord = static_cast<const KxChordContainer&>(*sentence->chordTrack()->contents()[0]).chord();

    // With 0 as the second argument the notes stay put. The chord must keep its sound, so its
    // degree is rewritten instead: G7 is the fifth degree in C and the first in G.
    sentence->setRootKey("G ", 0);
    EXPECT_EQ(sentence->rootKey(), "G ");
    EXPECT_EQ(pitches(*melody), melodyBefore);
    EXPECT_EQ(chord->chordNameInKey(), "G7");  // sounds the same
    EXPECT_EQ(chord->chordName(), "I7");       // a new degree in G
    expectUndoRestores(before);
}

TEST_F(SentenceTest, SameKeyRegistersNothingAndChangesNothing) {
    addNote(*melody, 1, 0, 0, 960);
    const auto before = settle();
    // Both values of the second argument are tried, since moving notes and rewriting degrees are
    // separate paths and each must stop early when the key does not change.
    sentence->setRootKey("C ", 1);
    sentence->setRootKey("C ", 0);
    sentence->setRootKey("H ", 1);  // no note name: ignored
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_EQ(state(), before);
}

TEST_F(SentenceTest, TranspositionIntervalIsCountedUpwardFromC) {
    // The notes of a plain track show the interval used.
    struct Case {
        std::string from, to;
        int interval;
    } cases[] = {{"C ", "G ", 7}, {"G ", "C ", -7}, {"C ", "B ", 11}, {"B ", "C ", -11}, {"F#", "Bb", 4}};
    // The interval is the semitone number of the target less that of the source, each counted from
    // C. F# is 6 and Bb is 10, giving 4; B to C is 0 - 11 = -11, not the nearer step of +1.
    for (const auto& k : cases) {
        auto note = addNote(*melody, 1, 0, 0, 960, 0, k.from, 4);
        const int pitch = note->note()->realNoteNumber();
        sentence->transposeFrom(k.from, k.to);
        EXPECT_EQ(note->note()->realNoteNumber() - pitch, k.interval) << k.from << "->" << k.to;
        // transposeFrom moves the notes but leaves the key alone; setting the key is the job of
        // setRootKey.
        EXPECT_EQ(sentence->rootKey(), "C ");
        melody->removeContents(note);
    }
    auto note = addNote(*melody, 1, 0, 0, 960);
    sentence->transposeFrom("", "G ");
    EXPECT_EQ(note->note()->realNoteNumber(), 60);
}

TEST_F(SentenceTest, MostImportantChordTakesTheGreatestCoverAndTheEarlierOnATie) {
    // On the tick axis the first chord covers 0 to 1920, the second 1920 to 3840 and the third
    // 3840 to 7680. The container in bar 3 runs from 7680 to 11520. The spans below are measured
    // against these limits.
    setChords({{1, 0, 1920, " 0-I"}, {1, 2, 1920, " 0-IV"}, {2, 0, 3840, " 0-V"}, {3, 0, 3840, ""}});
    const auto before = settle();
    struct Case {
        int from, to;
        std::string chord;
    } cases[] = {
        {960, 2880, "C"},   // 960 each: the earlier wins
        {960, 3000, "F"},   // 960 against 1080
        {0, 7680, "G"},     // 1920, 1920, 3840
        {3000, 4000, "F"},  // 840 against 160
        {4000, 5000, "G"},  // inside one chord
        {8000, 8100, "-"},  // a container without a chord
        {40000, 41000, "none"},
        {2000, 2000, "none"},  // an empty span
    };
    for (const auto& k : cases) {
        auto chord = sentence->mostImportantChordfrom(k.from, k.to);
        const std::string got = chord ? chord->chordNameInKey() : "none";
        // A null result prints as "none". The "-" cases expect null too and differ just in the
        // reason: a container is there but yields no chord.
        EXPECT_EQ(got, k.chord == "-" ? "none" : k.chord) << k.from << ".." << k.to;
    }
    // A container owns its first tick but not the tick where it ends. Beat 2 of bar 1 is tick 1920
    // and belongs to the second chord, while position 959 of beat 1 is tick 1919 and still belongs
    // to the first.
    EXPECT_EQ(sentence->chordInBar(1, 2, 0)->chordNameInKey(), "F");
    EXPECT_EQ(sentence->chordInBar(1, 1, 959)->chordNameInKey(), "C");
    EXPECT_EQ(sentence->chordInBar(3, 0, 0), nullptr);  // a container without a chord
    EXPECT_EQ(sentence->chordInBar(9, 0, 0), nullptr);
    // Look-ups change nothing.
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_EQ(state(), before);
}

TEST_F(SentenceTest, CollectedNotesCountOverlapsOncePerContainerAndSkipDrumsAndChordNotes) {
    auto drums = addTrack(0, 9);
    doc.info->setChannel(9, 9);  // MIDI channel 10
    addNote(*drums, 1, 0, 0, 960, 0, "D ", 2);
    // Tied across the bar line: one container listed in bars 1 and 2.
    addNote(*melody, 1, 3, 0, 1920, 0, "E ", 4);
    addNote(*melody, 2, 1, 0, 960, 0, "G ", 4);
    // If rests were counted, this one would add pitch 71 as a fourth entry.
    addNote(*melody, 2, 0, 0, 960, KxContainer::kRest, "B ", 4);  // a rest sounds nothing
    auto second = addTrack(0, 2);
    addNote(*second, 1, 0, 0, 7680, 0, "C ", 3);
    addNote(*second, 1, 2, 0, 480, 0, "E ", 4);  // the same pitch adds up
    const auto before = settle();

    // The span runs from beat 2 of bar 1 to beat 2 of bar 2. Durations are clipped to it, so the
    // 7680-tick note counts for 3840. The tied note covers 2880 to 4800 and counts in full; taken
    // once for each bar that lists it, it would give 3840 instead of 1920. Entries come out in
    // rising pitch: 48, 64, 67.
    KxNotesForAnalyze notes = sentence->collectNotesFromTick(1920, 5760);
    ASSERT_EQ(notes.noOfNotes(), 3);
    EXPECT_EQ(notes.noteNoAtIndex(0), 48);
    EXPECT_EQ(notes.noteLenghAtIndex(0), 3840);
    EXPECT_EQ(notes.noteNoAtIndex(1), 64);
    EXPECT_EQ(notes.noteLenghAtIndex(1), 1920 + 480);
    EXPECT_EQ(notes.noteNoAtIndex(2), 67);
    EXPECT_EQ(notes.noteLenghAtIndex(2), 960);
    EXPECT_EQ(notes.velocityAtIndex(0), 100);  // 127 kept as 100
    EXPECT_FALSE(notes.isDoubleAtIndex(0));

    // A span that ends before it starts gives an empty result, not negative lengths.
    EXPECT_EQ(sentence->collectNotesFromTick(5760, 1920).noOfNotes(), 0);
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_EQ(state(), before);
}

TEST_F(SentenceTest, CollectedNotesKeepTheTwelveLowestAndSaturateLongTotals) {
    // Thirteen notes from 50 to 62 start together. With pitch 36 added below there are fourteen
    // different pitches for twelve entries, so 61 and 62 drop out and 36 followed by 50 to 60
    // remain.
    for (int i = 0; i < 13; ++i) {
        auto c = makeNote(*melody, 1, 0, 0, 960);
        c->setNote_noUndo(std::make_shared<KxNote>(50 + i, 100, 0));
        melody->addContents(c);
    }
    // Two whole-sentence notes of one pitch: 61,440 ticks in all.
    auto other = addTrack(2, 2);
    addNote(*other, 1, 0, 0, 30720, 0, "C ", 2);
    addNote(*melody, 1, 0, 0, 30720, 0, "C ", 2);
    KxNotesForAnalyze notes = sentence->collectNotesFromTick(0, 30720);
    ASSERT_EQ(notes.noOfNotes(), 12);
    EXPECT_EQ(notes.noteNoAtIndex(0), 36);
    // The total of 61440 exceeds the largest signed 16-bit value, so it stops at 32767 and does
    // not wrap to a negative length.
    EXPECT_EQ(notes.noteLenghAtIndex(0), 32767);
    for (int i = 1; i < 12; ++i) EXPECT_EQ(notes.noteNoAtIndex(i), 50 + i - 1);
}

TEST_F(SentenceTest, InstrumentsInsertAfterTheReferenceAndUndoPutsThemBack) {
    auto a = std::make_shared<KxTrack>();
    auto b = std::make_shared<KxTrack>();
    PostRecorder posts(kSentenceDidChangeForEditorNotification);
    const auto before = settle();

    // The second argument is the track to insert after. A null reference means the front of the
    // list, and a reference that is not in the list means the end.
    sentence->addInstrument(a, melody);  // the last track: appended
    sentence->addInstrument(b, nullptr);  // no reference: first
    EXPECT_EQ(sentence->instruments(), (KxSentence::TrackList{b, chordNotes, melody, a}));
    sentence->addInstrument(a, chordNotes);  // already listed: ignored
    expectUndoRestores(before);

    sentence->addInstrument(a, std::make_shared<KxTrack>());  // not listed: appended
    EXPECT_EQ(sentence->instruments().back(), a);
    // Closing the action here keeps the insertion apart from the removal that follows, so the undo
    // below takes back the removal alone.
    doc.undo.endUserAction();
    // The second argument names the track in front of the removed one. Undo needs it to put melody
    // back between chordNotes and a, not at the end.
    sentence->removeInstrument(melody, chordNotes);
    EXPECT_EQ(sentence->instruments(), (KxSentence::TrackList{chordNotes, a}));
    doc.undo.endUserAction();
    doc.undo.undo();
    EXPECT_EQ(sentence->instruments(), (KxSentence::TrackList{chordNotes, melody, a}));
    EXPECT_GE(posts.objects.size(), 4u);
    EXPECT_EQ(posts.objects.front(), sentence.get());
    // Look-up goes by the number stored in the track, not by its place in the list, and gives null
    // when no track carries that number.
    EXPECT_EQ(sentence->instrumentByTrackNumber(1), melody.get());
    EXPECT_EQ(sentence->instrumentByTrackNumber(7), nullptr);
}

TEST_F(SentenceTest, ReorderMovesARunBeforeTheDestinationAndUndoMovesItBack) {
    auto c = addTrack(0, 2);
    auto d = addTrack(0, 3);
    const auto before = settle();
    // Run (melody, c), followed by d, moved to the front.
    sentence->reOrderInstruments({melody, c}, d, chordNotes);
    EXPECT_EQ(sentence->instruments(), (KxSentence::TrackList{melody, c, chordNotes, d}));
    expectUndoRestores(before);
    sentence->reOrderInstruments({chordNotes}, melody, nullptr);
    EXPECT_EQ(sentence->instruments(), (KxSentence::TrackList{melody, c, d, chordNotes}));
    expectUndoRestores(before);
    // The destination is never one of the moved tracks.
    sentence->reOrderInstruments({melody, c}, d, c);
    EXPECT_FALSE(doc.undo.canUndo());
}

TEST_F(SentenceTest, SettersUndoAndRefuseValuesThatWouldBreakTheTicks) {
    PostRecorder posts(kSentenceDidChangeForControllerNotification);
    const auto before = settle();
    sentence->setSentenceName("Verse");
    sentence->setKeyMode(1);
    sentence->setTempo(120);
    sentence->setNumeratorOfTimeSig(7);
    sentence->setDenominatorOfTimeSig(8);
    sentence->setNoOfBars(12);
    EXPECT_EQ(std::make_tuple(sentence->sentenceName(), sentence->keyMode(), sentence->tempo(),
                              sentence->numeratorOfTimeSig(), sentence->denominatorOfTimeSig(), sentence->noOfBars()),
              std::make_tuple(std::string("Verse"), 1, 120, 7, 8, 12));
    expectUndoRestores(before);

    // Setting the same name still posts, so observers refresh, but it must not leave an undo step
    // that would appear to do nothing.
    sentence->setSentenceName(sentence->sentenceName());  // same name: posts, no undo
    // Refused values are dropped and not clamped: the state stays as it was, with no undo step.
    // They also post nothing, which the count of three below relies on.
    for (int bad : {0, 3, 128, -4}) sentence->setDenominatorOfTimeSig(bad);
    for (int bad : {0, -1, KxSentence::kMaxNumerator + 1}) sentence->setNumeratorOfTimeSig(bad);
    for (int bad : {0, -3, KxContainer::kMaxBar + 1}) sentence->setNoOfBars(bad);
    sentence->setTempo(0);
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(posts.objects.size(), 3u);  // the change, its undo, the same name
    EXPECT_EQ(posts.objects.back(), sentence.get());

    // The current tempo and the instrument counter are running values, so they change without
    // touching the undo stack. The counter goes from its initial 3 to 4.
    sentence->setCurTempo(77);
    sentence->updateInstrumentNo();
    EXPECT_EQ(sentence->curTempo(), 77);
    EXPECT_EQ(sentence->instrumentNo(), 4);
    EXPECT_FALSE(doc.undo.canUndo());  // neither is undone
}

TEST_F(SentenceTest, ChordNotesFollowTheChordInForceByClefHalf) {
    // The second chord starts at beat 2 of bar 1 and lasts 5760 ticks, from 1920 to 7680. It
    // therefore still sounds at beat 3 of bar 2, tick 6720, although no container starts in that
    // bar.
    setChords({{1, 0, 1920, " 0-I"}, {1, 2, 5760, " 0-V7"}, {3, 0, 3840, ""}});
    sentence->initChordNotesTrack();
    // Returns the kinds of the notes in one slot. at(0) throws when the slot is missing, so a
    // missing slot fails the test and is not mistaken for a slot without notes.
    auto slotNotes = [&](int bar, int beat, bool upper) {
        std::vector<int> out;
        auto slot = chordNotes->contentsInBar(bar, beat, 0, -1, upper, 0);
        for (const auto& n : static_cast<const KxPatternContainer&>(*slot.at(0)).notes()) out.push_back(n->kind());
        return out;
    };
    auto chord = sentence->chordInBar(1, 0, 0);
    std::vector<std::shared_ptr<KxNote>> voices;
    chord->componentKxNotes(voices);
    // Voices of kind 2 belong to the upper half and the bass, kind 3, to the lower. The expected
    // count is taken from the chord's own voices, so the test does not depend on how many notes
    // the voicing uses.
    const auto upper = std::count_if(voices.begin(), voices.end(), [](auto& n) { return n->kind() == 2; });
    EXPECT_EQ(slotNotes(1, 0, true).size(), std::size_t(upper));
    EXPECT_EQ(slotNotes(1, 0, false), std::vector<int>{3});
    for (int k : slotNotes(2, 3, true)) EXPECT_EQ(k, 2);
    EXPECT_EQ(slotNotes(2, 3, false), std::vector<int>{3});
    // A container without a chord leaves its slots without notes.
    EXPECT_TRUE(slotNotes(3, 0, true).empty());
}

// One slot asked alone gets what the walk over the whole track gives it,
// also where no chord container sounds and the chord met before carries on.
TEST_F(SentenceTest, OneChordNotesSlotAgreesWithTheWholeTrack) {
    auto keys = [](const std::vector<std::shared_ptr<KxNote>>& notes) {
        std::vector<int> out;
        for (const auto& n : notes) out.push_back(n->realNoteNumber());
        return out;
    };
    // Bars 3 and later have no chord container: bar 2's V7 carries on.
    setChords({{1, 0, 3840, " 0-I"}, {2, 0, 3840, " 0-V7"}});
    const auto whole = sentence->chordNotesForPatterns();
    ASSERT_FALSE(whole.empty());
    // Comparing the two routes slot by slot makes sure that asking for one slot does not lose the
    // chord carried over from earlier bars. whole.at() throws for a container without an entry, so
    // the map must cover the whole track.
    for (const auto& c : chordNotes->contents()) {
        auto one = sentence->chordNotesForPattern(*chordNotes, *c);
        ASSERT_TRUE(one) << c->bar() << "." << c->beat();
        EXPECT_EQ(keys(*one), keys(whole.at(c.get()))) << c->bar() << "." << c->beat();
        // Two empty lists would compare equal, so from bar 2 on the carried chord must give real
        // notes.
        if (c->bar() >= 2) { EXPECT_FALSE(one->empty()) << c->bar() << "." << c->beat(); }
    }
    // Both slots sit on the same beat in the same clef half, so their notes can be compared
    // directly.
    const auto& late = *chordNotes->contentsInBar(5, 1, 0, -1, true, 0).at(0);
    const auto& second = *chordNotes->contentsInBar(2, 1, 0, -1, true, 0).at(0);
    EXPECT_EQ(keys(*sentence->chordNotesForPattern(*chordNotes, late)),
              keys(*sentence->chordNotesForPattern(*chordNotes, second)));
    // Any other track's containers sound their own notes.
    EXPECT_FALSE(sentence->chordNotesForPattern(*melody, late));
}

TEST_F(SentenceTest, RecordingChannelClashesFollowTheAnyChannelRules) {
    auto other = addTrack(0, 2);
    struct Case {
        int theirs, asked;
        bool clash;
    } cases[] = {{5, 5, true}, {5, 6, false}, {5, 99, true}, {99, 3, true}, {99, 99, true}, {0, 99, false}};
    // The second argument is the track left out of the search. A request for 99 clashes with a
    // track on 5 or 99 but not with one on 0, and a track on 99 clashes with a request for 3.
    // Leaving out the other track gives no clash in every case, so the remaining tracks do not
    // disturb the table.
    for (const auto& k : cases) {
        other->setChannelForRecording(k.theirs);
        EXPECT_EQ(sentence->isUseRecordingChannel(k.asked, melody.get()), k.clash) << k.theirs << " " << k.asked;
        EXPECT_FALSE(sentence->isUseRecordingChannel(k.asked, other.get()));
    }
}

TEST_F(SentenceTest, ContainersUnderAPointComeFromExpandedTracksWithViews) {
    struct View : FakeTrackView {
        // The point is ignored and a prepared list returned, so the test covers how the sentence
        // gathers the views' answers and not the hit testing itself.
        std::vector<std::shared_ptr<KxNoteContainer>> containersUnderPointX(vd::Point) const override { return found; }
        std::vector<std::shared_ptr<KxNoteContainer>> found;
    } first, second;
    first.found = {makeNote(*melody, 1, 0, 0, 960)};
    second.found = {makeNote(*chordNotes, 1, 0, 0, 960), makeNote(*chordNotes, 1, 1, 0, 960)};
    // The views are attached in reverse on purpose of the names first and second: the result must
    // follow the order of the tracks in the sentence, with the two chord notes containers ahead of
    // the melody one.
    chordNotes->setNoteView(&second);
    melody->setNoteView(&first);
    auto all = sentence->allContainersUnderPointX({10, 10});
    EXPECT_EQ(all, (KxSentence::NoteContainerList{second.found[0], second.found[1], first.found[0]}));
    // A collapsed track is skipped even though it still has its view, which leaves just the one
    // melody container.
    chordNotes->setExpand(false);
    EXPECT_EQ(sentence->allContainersUnderPointX({10, 10}).size(), 1u);
}

// ---- Archive ----

TEST_F(SentenceTest, ArchiveRoundTripKeepsFieldsAndTracksAndAdoptsThem) {
    setChords({{1, 0, 3840, " 0-IIm7"}, {2, 0, 3840, " 0-V7"}});
    addNote(*melody, 2, 1, 0, 960, 0, "A ", 4);
    sentence->setSentenceName("Bridge");
    sentence->setCurTempo(120);
    const auto data = state();
    auto result = unarchive(data);
    ASSERT_TRUE(result.ok()) << result.error;
    auto back = result.root.objectAs<KxSentence>();
    ASSERT_TRUE(back);
    // Archiving the decoded sentence again and comparing the data covers the stored fields at
    // once. Links the archive does not carry are checked one by one below.
    EXPECT_EQ(archive(vd::ArchiveValue(back)), data);
    EXPECT_EQ(back->document(), nullptr);
    // The current tempo was set to 120 before archiving and comes back as 0, so it is not part of
    // the stored form.
    EXPECT_EQ(back->curTempo(), 0);
    // Back pointers have to be set again after decoding, for the tracks as well as for the chord
    // containers inside the chord track.
    EXPECT_EQ(back->chordTrack()->sentence(), back.get());
    for (const auto& t : back->instruments()) EXPECT_EQ(t->sentence(), back.get());
    EXPECT_EQ(static_cast<const KxChordContainer&>(*back->chordTrack()->contents()[0]).sentence(), back.get());
    EXPECT_EQ(back->instruments()[1]->contents().size(), 1u);
}

TEST_F(SentenceTest, OneTrackArchivedAloneDecodesWithoutItsSentence) {
    // The form of a copied track on the pasteboard.
    addNote(*melody, 1, 0, 0, 960);
    auto result = unarchive(archive(vd::ArchiveValue(melody)));
    ASSERT_TRUE(result.ok()) << result.error;
    auto back = result.root.objectAs<KxTrack>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sentence(), nullptr);
    EXPECT_EQ(back->contents().size(), 1u);
}

TEST_F(SentenceTest, CopyIsIndependentOfItsSource) {
    setChords({{1, 0, 3840, " 0-I"}});
    addNote(*melody, 1, 0, 0, 960);
    auto copy = sentence->copy();
    ASSERT_TRUE(copy);
    // Equal archives show that the contents match, and the pointer checks that follow show that
    // tracks and containers are not shared with the source.
    EXPECT_EQ(archive(vd::ArchiveValue(copy)), state());
    EXPECT_NE(copy->chordTrack(), sentence->chordTrack());
    for (std::size_t i = 0; i < copy->instruments().size(); ++i)
        EXPECT_NE(copy->instruments()[i], sentence->instruments()[i]);
    EXPECT_NE(copy->chordTrack()->contents()[0], sentence->chordTrack()->contents()[0]);
    EXPECT_EQ(copy->document(), nullptr);
    // Editing the copy leaves the source alone.
    const auto before = state();
    // The argument refers into the very list that the call shortens, so the call has to cope with
    // its own parameter being erased from under it.
    copy->instruments()[1]->removeContents(copy->instruments()[1]->contents()[0]);  // an element of the list
    copy->setRootKey("D ", 1);
    EXPECT_EQ(state(), before);
}

TEST_F(SentenceTest, PerformanceEntriesReferToTheDecodedSentences) {
    auto other = std::make_shared<KxSentence>();
    other->setSentenceName("B");
    vd::ArchiveValue::Dict root;
    // Sentences and entries go into one archive so that shared objects keep their identity. The
    // order is first, second, first, and after decoding both outer entries must point to the same
    // object as the sentence list, not to equal copies.
    root["sentences"] = vd::ArchiveValue::listOf(std::vector<std::shared_ptr<KxSentence>>{sentence, other});
    root["performanceOrder"] = vd::ArchiveValue::listOf(std::vector<std::shared_ptr<KxPerformance>>{
        std::make_shared<KxPerformance>(sentence), std::make_shared<KxPerformance>(other),
        std::make_shared<KxPerformance>(sentence)});
    auto result = unarchive(archive(vd::ArchiveValue(root)));
    ASSERT_TRUE(result.ok()) << result.error;
    auto sentences = result.root["sentences"].list();
    auto order = result.root["performanceOrder"].list();
    ASSERT_TRUE(sentences && order && order->size() == 3);
    auto first = (*sentences)[0].objectAs<KxSentence>();
    EXPECT_EQ((*order)[0].objectAs<KxPerformance>()->sentence(), first);
    EXPECT_EQ((*order)[2].objectAs<KxPerformance>()->sentence(), first);
    EXPECT_EQ((*order)[1].objectAs<KxPerformance>()->sentence(), (*sentences)[1].objectAs<KxSentence>());

    // An entry never keeps its sentence alive.
    auto entry = std::make_shared<KxPerformance>(std::make_shared<KxSentence>());
    EXPECT_EQ(entry->sentence(), nullptr);
}

// A stored sentence with chosen values, for the decoder's checks.
std::shared_ptr<StoredFields> storedSentence(const std::string& key, int numerator, int denominator, int tempo,
                                             int bars, vd::ArchiveValue chordTrack, vd::ArchiveValue instruments,
                                             int instrumentNo = 3) {
    // The fields are read by position, so their order here is part of the stored format. Writing
    // them directly bypasses the constructor and setters, which would replace or refuse the bad
    // values before the decoder saw them.
    return std::make_shared<StoredFields>(
        "KxSentence", std::vector<StoredFields::Field>{obj("S"), obj(vd::ArchiveValue(key)), i32(0), i32(numerator),
                                                       i32(denominator), i32(tempo), i32(bars), i32(instrumentNo),
                                                       obj(chordTrack), obj(instruments)});
}

TEST_F(SentenceTest, DecoderRefusesShapesThatWouldDivideByZeroOrOverflow) {
    const std::map<std::string, int> versions = {{"KxSentence", 0},      {"KxTrack", 2},        {"KxNoteRange", 0},
                                                 {"KxBarInfo", 0},       {"KxChordContainer", 1},
                                                 {"KxNoteContainer", 6}, {"KxPatternContainer", 0}};
    // Small factories give each case its own track. Just the last case uses one track in both
    // places, to trigger the ownership check.
    auto emptyTrack = [] { return vd::ArchiveValue(std::make_shared<KxTrack>()); };
    auto noTracks = [] { return vd::ArchiveValue(vd::ArchiveValue::List{}); };
    auto noteTrack = [] {
        auto t = std::make_shared<KxTrack>();
        t->setContents({makeNote(*t, 1, 0, 0, 960)});
        return vd::ArchiveValue(t);
    };
    auto shared = std::make_shared<KxTrack>();
    // Each case departs from a valid sentence in one respect, and the exact message shows which
    // check caught it. In the 64/1 case a bar is 64 * 3840 = 245760 ticks, and 9999 bars make
    // 2457354240, beyond a signed 32-bit integer, although neither number overflows by itself.
    struct Case {
        std::shared_ptr<StoredFields> root;
        std::string error;
    } cases[] = {
        {storedSentence("C ", 4, 0, 96, 8, emptyTrack(), noTracks()), "sentence: time signature out of range"},
        {storedSentence("C ", 4, 3, 96, 8, emptyTrack(), noTracks()), "sentence: time signature out of range"},
        {storedSentence("C ", 0, 4, 96, 8, emptyTrack(), noTracks()), "sentence: time signature out of range"},
        {storedSentence("C ", 4, 4, 96, 0, emptyTrack(), noTracks()), "sentence: bar count out of range"},
        {storedSentence("C ", 64, 1, 96, 9999, emptyTrack(), noTracks()), "sentence: bar count out of range"},
        {storedSentence("C ", 4, 4, 0, 8, emptyTrack(), noTracks()), "sentence: tempo is not positive"},
        {storedSentence("X#", 4, 4, 96, 8, emptyTrack(), noTracks()), "sentence: the key is not a note name"},
        {storedSentence("C ", 4, 4, 96, 8, emptyTrack(), noTracks(), -1), "sentence: negative instrument number"},
        {storedSentence("C ", 4, 4, 96, 8, vd::ArchiveValue(), noTracks()), "sentence: no chord track"},
        {storedSentence("C ", 4, 4, 96, 8, noteTrack(), noTracks()), "sentence: the chord track holds other containers"},
        {storedSentence("C ", 4, 4, 96, 8, vd::ArchiveValue(shared), vd::ArchiveValue::listOf(std::vector{shared})),
         "sentence: a track belongs to two sentences"},
    };
    for (const auto& k : cases) {
        auto result = unarchive(archiveStored(k.root, versions));
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, k.error);
    }
    // A valid shape built by the same helper must decode. This shows that the refusals above come
    // from the values and not from the field layout or the class versions.
    auto good = unarchive(archiveStored(storedSentence("Eb", 6, 8, 140, 3, emptyTrack(), noTracks()), versions));
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good.root.objectAs<KxSentence>()->beatDuration(), 480);

    auto nilEntry = std::make_shared<StoredFields>("KxPerformance", std::vector<StoredFields::Field>{obj({})});
    EXPECT_EQ(unarchive(archiveStored(nilEntry, {{"KxPerformance", 0}})).error, "performance: no sentence");
}

}  // namespace
