// Phrases as files: the fields and versions read back, files refused with a
// message, phrases cut from a sentence and opened as one, transposition,
// copying, the progression text, pattern notes, audition and the catalog.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PhraseLibraryFixture.h"
#include "PhraseTestSupport.h"
#include "model/KxPatternContainer.h"
#include "model/KxPhraseConversion.h"
#include "model/KxPhraseLibrary.h"
#include "phrases/KxPhraseIndex.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "midi/output/KxMIDIManager.h"

namespace {

using namespace phrasetest;
using modeltest::StoredFields;
using modeltest::i32;
using modeltest::obj;
namespace fs = std::filesystem;
using Fields = std::vector<StoredFields::Field>;

// Wraps raw fields under a class name, so that a test can archive values and older layouts without
// going through KxPhrase's own writing.
std::shared_ptr<StoredFields> stored(const std::string& name, Fields fields) {
    return std::make_shared<StoredFields>(name, std::move(fields));
}

// A phrase file's fields at a version, with values a test may spoil.
struct StoredPhrase {
    // The defaults agree with each other: 3 beats of 960 ticks over 2 bars make the duration of
    // 5760. A test that changes one of these values on its own also breaks that sum.
    std::string className = "KxPhrase";
    std::string key = "D ";
    int type = 2, numerator = 3, denominator = 4, tempo = 120, bars = 2, duration = 5760;
    int program = 33, bank00 = 1, bank32 = 2;
    V rehearsal = V("BassPlayBackTrack");
    V chordTrack = V(std::make_shared<KxTrack>());
    V instruments = V::listOf(std::vector<std::shared_ptr<KxTrack>>{std::make_shared<KxTrack>()});

    // The order of the fields is the stored layout, so it must not be rearranged. Later versions
    // only append: version 2 adds the program and the two banks, version 3 the rehearsal key.
    std::shared_ptr<StoredFields> make(int version) const {
        Fields f = {obj(V("Funk")), obj(V("/lib/groove.vrdz2")), obj(V(key)), i32(type), i32(0), i32(numerator),
                    i32(denominator), i32(tempo), i32(bars), i32(duration), obj(chordTrack), obj(instruments)};
        if (version >= 2) f.insert(f.end(), {i32(program), i32(bank00), i32(bank32)});
        if (version >= 3) f.push_back(obj(rehearsal));
        return stored(className, f);
    }
};

// The version is recorded for KxPhrase, while the two subclasses stay at 0 and the contained
// classes keep fixed versions. The fields and the recorded number have to come from the same
// version, or the reader would expect a different layout.
std::vector<std::uint8_t> storedFile(const StoredPhrase& p, int version) {
    return modeltest::archiveStored(p.make(version), {{"KxPhrase", version},
                                                      {"KxRWBassPhrase", 0},
                                                      {"KxRFillPhrase", 0},
                                                      {"KxTrack", 2},
                                                      {"KxNoteContainer", 6},
                                                      {"KxBarInfo", 0},
                                                      {"KxChordContainer", 1},
                                                      {"KxNoteRange", 0}});
}

// The classes are registered before reading, because the archive refers to them by name. Errors
// are left in the result, for the caller to expect or reject.
vd::ArchiveReader::Result decode(const std::vector<std::uint8_t>& data) {
    registerPhraseArchiveClasses();
    return vd::ArchiveReader::unarchive(data);
}

// Writes through the real classes, in contrast to storedFile. A write error fails the calling test
// at once instead of showing up later as a strange decoding result.
std::vector<std::uint8_t> archived(const V& root) {
    registerPhraseArchiveClasses();
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(root, &error);
    EXPECT_TRUE(error.empty()) << error;
    return data;
}

// Fields that a version does not have must come back as defaults: a version 1 file gives program
// and banks of 0, and versions 1 and 2 give no rehearsal key. The values in StoredPhrase differ
// from these defaults, so a mix-up would be seen.
TEST(PhraseFile, ReadsEveryVersionAndWritesItBackWhole) {
    for (int version : {1, 2, 3}) {
        auto result = decode(storedFile(StoredPhrase{}, version));
        ASSERT_TRUE(result.ok()) << version << ": " << result.error;
        auto p = result.root.objectAs<KxPhrase>();
        ASSERT_TRUE(p) << version;
        EXPECT_EQ(p->phraseStyle(), "Funk");
        // The name is derived from the stored path /lib/groove.vrdz2 and is not a field of its
        // own.
        EXPECT_EQ(p->phraseName(), "groove");
        EXPECT_EQ(p->rootKey(), "D ");
        EXPECT_EQ(std::make_tuple(p->instrumentType(), p->numeratorOfTimeSig(), p->denominatorOfTimeSig(),
                                  p->tempo(), p->noOfBars(), p->phraseDuration()),
                  std::make_tuple(2, 3, 4, 120, 2, 5760));
        // The tracks are stored as objects of their own; once read they must point back to the
        // phrase that holds them.
        EXPECT_EQ(p->chordTrack()->sentence(), p.get());
        EXPECT_EQ(p->instrumentTrack()->sentence(), p.get());
        EXPECT_EQ(std::make_tuple(p->progNo(), p->progB00(), p->progB32()),
                  version >= 2 ? std::make_tuple(33, 1, 2) : std::make_tuple(0, 0, 0));
        EXPECT_EQ(p->rehearsaltrackName(),
                  version >= 3 ? std::optional<std::string>("BassPlayBackTrack") : std::nullopt);

        // Written back at the current version, everything survives.
        auto again = decode(archived(V(p))).root.objectAs<KxPhrase>();
        ASSERT_TRUE(again);
        // Comparing the bytes of two writings covers the fields that are not checked one by one
        // above.
        EXPECT_EQ(archived(V(again)), archived(V(p)));
    }
    // The subclasses read with the version of "KxPhrase" and keep their name.
    for (const char* name : {"KxRWBassPhrase", "KxRFillPhrase"}) {
        // Version 1 has no program field, so the program is 0 although StoredPhrase holds 33. The
        // class name has to survive a second writing too, or the phrase would come back as a plain
        // KxPhrase.
        StoredPhrase s;
        s.className = name;
        auto p = decode(storedFile(s, 1)).root.objectAs<KxPhrase>();
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->archiveClassName(), name);
        EXPECT_EQ(p->progNo(), 0);
        EXPECT_EQ(decode(archived(V(p))).root.objectAs<KxPhrase>()->archiveClassName(), name);
    }
}

// Each case starts from a valid phrase and spoils it, and reading must fail as a whole with a
// message, not yield a phrase with a zero or out-of-range value.
TEST(PhraseFile, RefusesDamagedAndZeroValuedFilesWithAMessage) {
    struct Case {
        const char* what;
        std::function<void(StoredPhrase&)> spoil;
    };
    // Where the spoiled value enters the duration, some cases set a matching one, so that the
    // value itself is what gets refused. Numerator 33 gets 33 * 960 * 2 ticks, and denominator 64,
    // with 60 ticks to a beat, gets 3 * 60 * 2.
    const std::vector<Case> cases = {
        {"numerator 0", [](StoredPhrase& p) { p.numerator = 0; }},
        {"numerator 33", [](StoredPhrase& p) { p.numerator = 33, p.duration = 33 * 960 * 2; }},
        {"denominator 0", [](StoredPhrase& p) { p.denominator = 0; }},
        {"denominator 3", [](StoredPhrase& p) { p.denominator = 3; }},
        {"denominator 64", [](StoredPhrase& p) { p.denominator = 64, p.duration = 3 * 60 * 2; }},
        {"bars 0", [](StoredPhrase& p) { p.bars = 0, p.duration = 0; }},
        {"duration 0", [](StoredPhrase& p) { p.duration = 0; }},
        {"duration off by one", [](StoredPhrase& p) { p.duration = 5761; }},
        {"tempo 0", [](StoredPhrase& p) { p.tempo = 0; }},
        {"type 6", [](StoredPhrase& p) { p.type = 6; }},
        {"type -1", [](StoredPhrase& p) { p.type = -1; }},
        {"program 128", [](StoredPhrase& p) { p.program = 128; }},
        {"bank -1", [](StoredPhrase& p) { p.bank32 = -1; }},
        {"rehearsal key not a string", [](StoredPhrase& p) { p.rehearsal = V::integer(3); }},
        {"key not a note name", [](StoredPhrase& p) { p.key = "H"; }},
        {"no chord track", [](StoredPhrase& p) { p.chordTrack = V(); }},
        {"two instrument tracks",
         [](StoredPhrase& p) {
             // The instruments are stored as a list, but a phrase has a single instrument track,
             // so a second entry is an error and is not silently dropped.
             p.instruments = V::listOf(std::vector{std::make_shared<KxTrack>(), std::make_shared<KxTrack>()});
         }},
        {"a string where the track belongs", [](StoredPhrase& p) { p.chordTrack = V("track"); }},
    };
    for (const auto& c : cases) {
        StoredPhrase p;
        c.spoil(p);
        // Version 3 is used because the program, bank and rehearsal cases spoil fields that older
        // layouts do not contain.
        auto result = decode(storedFile(p, 3));
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
    }
    // A phrase inside a phrase's pattern is refused (it would render itself).
    auto outer = makePhrase(1, {" 0-I"});
    // This phrase is built from live objects, and writing it succeeds; the refusal comes on
    // reading. The message is checked too, so that a failure for some other reason does not pass.
    auto nested = std::make_shared<KxPhraseContainer>();
    nested->setBar_noUndo(1, 0, 0, 960);
    outer->instrumentTrack()->setContents({nested});
    auto result = decode(archived(V(std::shared_ptr<KxPhrase>(outer))));
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("another phrase"), std::string::npos) << result.error;
}

// A 4/4 sentence in C with one chord per bar and a track on part 1.
class PhraseFromSentence : public SongFixture {
protected:
    // The base class sets up first, since makeSong works on what it prepares. Five bars leave one
    // after the selection of bars 3 and 4, where content must be cut off or left out.
    void SetUp() override {
        SongFixture::SetUp();
        makeSong({" 0-I", " 0-IV", " 0-V", " 0-VIm", " 0-I"});
    }
};

TEST_F(PhraseFromSentence, SavingBarsThreeAndFourTakesWhatOverlapsThemClipped) {
    using modeltest::addNote;
    // Beats count from 0, so this note starts in the middle of bar 2. Of its 3840 ticks 1920 fall
    // in bar 2 and 1920 in bar 3, and the second half is what the phrase keeps.
    addNote(*expert, 2, 2, 0, 3840, 0, "E ", 4);  // starts before, ends in bar 3 beat 2
    addNote(*expert, 3, 1, 0, 960, 0, "G ", 4);
    // Starts on the last beat of bar 4, so only 960 of its 1920 ticks fit before the selection
    // ends.
    addNote(*expert, 4, 3, 0, 1920, 0, "A ", 4);  // runs into bar 5: cut at the end
    addNote(*expert, 5, 0, 0, 960, 0, "B ", 4);   // after the selection
    // Program 5 sits exactly on the first tick of the selection and belongs to it; program 6 sits
    // on the first tick after it and does not.
    expert->insertProgChange(5, 0, 0, sentence->convertFrombar(3, 0, 0));
    expert->insertProgChange(6, 0, 0, sentence->convertFrombar(5, 0, 0));
    // The dynamics have no row in the expected places below, so they are not taken over into the
    // phrase.
    modeltest::addDynamics(*expert, 3, 0, 4);

    // Takes the first bar and the number of bars, not a last bar: 3 and 2 mean bars 3 and 4. They
    // are renumbered from 1, and the duration is 2 * 4 * 960 = 7680.
    auto p = KxPhrase::convertToPhraseFrom(*sentence, *expert, 3, 2);
    EXPECT_EQ(p->noOfBars(), 2);
    EXPECT_EQ(p->phraseDuration(), 7680);
    ASSERT_EQ(p->chordTrack()->contents().size(), 2u);
    EXPECT_EQ(p->chordTrack()->contents()[0]->bar(), 1);
    EXPECT_EQ(p->chordTrack()->contents()[1]->bar(), 2);
    EXPECT_EQ(p->chordProgressionString(), songChord(3)->chordNameToransposeKey(std::string("C ")) + "  --  " +
                                               songChord(4)->chordNameToransposeKey(std::string("C ")));

    // Rows of kind, bar, beat, position and duration. Sorting makes the check independent of the
    // order in the track and puts the notes, kind 0, ahead of the program change, kind 3.
    std::vector<std::vector<int>> places;
    for (const auto& c : p->instrumentTrack()->contents())
        places.push_back({c->kind(), c->bar(), c->beat(), c->position(), c->noteDuration()});
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::vector<int>>{
                          {0, 1, 0, 0, 1920},  // the note from before, the part inside
                          {0, 1, 1, 0, 960},
                          {0, 2, 3, 0, 960},  // cut at the selection's end
                          {3, 1, 0, 0, 240},  // the program change at the start, kept
                      }));
    // The cast is only valid for the matching kind, so the kind is tested first. Program 5 shows
    // that the change at the start of the selection was kept and not the one after it.
    for (const auto& c : p->instrumentTrack()->contents())
        if (c->kind() == KxContainer::kProgramChange) { EXPECT_EQ(static_cast<KxNoteContainer&>(*c).prgChange(), 5); }
    // The contents have to be placed by the phrase; left on the source sentence, their bars would
    // be worked out against the wrong one.
    for (const auto& c : p->instrumentTrack()->contents()) EXPECT_EQ(c->placingSentence(), p.get());

    // Transposition moves the chords and the notes by the tonics' interval.
    // The note cut from the one that began before the selection.
    auto firstNote = [&](const KxPhrase& ph) {
        for (const auto& c : ph.instrumentTrack()->contents())
            if (c->kind() == KxContainer::kNote && c->noteDuration() == 1920)
                return static_cast<KxNoteContainer&>(*c).note()->realNoteNumber();
        return -1;
    };
    const int e4 = firstNote(*p);
    // The 1 asks for the notes to move along with the chords. C to B goes up 11 and not down 1,
    // and B to C goes down 11, so going there and back restores the original pitch.
    p->setRootKey("B ", 1);
    EXPECT_EQ(firstNote(*p), e4 + 11) << "C to B: up 11";
    EXPECT_EQ(p->rootKey(), "B ");
    p->transposeFrom("B ", "C ");
    EXPECT_EQ(firstNote(*p), e4) << "B to C: down 11";
    p->transposeFrom("C ", "B ");
    EXPECT_EQ(firstNote(*p), e4 + 11);

    // A copy owns its tracks: transposing it leaves the original alone.
    auto copy = p->copy();
    copy->setRootKey("D ", 1);
    EXPECT_EQ(firstNote(*p), e4 + 11);
    EXPECT_NE(firstNote(*copy), e4 + 11);
    EXPECT_NE(copy->instrumentTrack(), p->instrumentTrack());
    EXPECT_EQ(copy->instrumentTrack()->sentence(), copy.get());
    // Copying must keep the subclass, otherwise a walking bass phrase would turn into a plain one
    // when saved.
    EXPECT_EQ(KxRWBassPhrase::convertToPhraseFrom(*sentence, *expert, 1, 2)->copy()->archiveClassName(),
              "KxRWBassPhrase");
}

// One key change touches the root key and the notes, yet a single undo has to bring back both.
TEST_F(PhraseFromSentence, KeyChangesAreUndoneInOneStepWithADocument) {
    auto p = makePhrase(1, {" 0-I"});
    patternNote(*p, 1, 0, 64);
    p->setDocument(&doc);
    // Clears what the setup recorded, so that the one undo below can only meet the key change.
    doc.undo.removeAllActions();
    // From C to D the note rises by 2, from 64 to 66. The second call must neither move it again
    // to 68 nor record a further step.
    p->setRootKey("D ", 1);
    p->setRootKey("D ", 1);  // the same key: nothing
    // Closes the open action, so that the changes above form one finished step before undo is
    // called.
    doc.undo.endUserAction();
    EXPECT_EQ(static_cast<KxNoteContainer&>(*p->instrumentTrack()->contents()[0]).note()->realNoteNumber(), 66);
    doc.undo.undo();
    EXPECT_EQ(p->rootKey(), "C ");
    EXPECT_EQ(static_cast<KxNoteContainer&>(*p->instrumentTrack()->contents()[0]).note()->realNoteNumber(), 64);
    // Without the flag only the chords are re-rooted.
    p->setRootKey("F ", 0);
    EXPECT_EQ(static_cast<KxNoteContainer&>(*p->instrumentTrack()->contents()[0]).note()->realNoteNumber(), 64);
}

// Bar 2 has an empty chord on purpose: its pattern notes have no chord to follow, and the
// progression text must not show a gap for it.
TEST_F(PhraseFromSentence, PatternNotesFollowTheirOwnChordAndTheProgressionSkipsEmptyChords) {
    auto p = makePhrase(3, {" 0-I", "", " 0-V"});
    for (int bar : {1, 2, 3}) {
        // Each bar gets one pattern note with number 1, a value that is easy to recognise if it
        // was left untouched. It sits on beat 1, so its chord is the one that began earlier in the
        // bar.
        auto c = std::make_shared<KxPatternContainer>();
        c->setKind(KxContainer::kNote);
        c->setNotes({std::make_shared<KxNote>(1, 1, 0)});
        c->setBar_noUndo(bar, 1, 0, 960);
        c->setTrack(p->instrumentTrack());
        p->instrumentTrack()->addContents(c);
    }
    // Replaces the notes of each pattern by those of the chord sounding there; until this call
    // they hold the placeholder number.
    p->capturePatternNotes();
    // The index counts the containers in the order they were added, so index 0 is bar 1.
    auto numbers = [&](int i) {
        std::vector<int> out;
        for (const auto& n : static_cast<KxPatternContainer&>(*p->instrumentTrack()->contents()[i]).notes())
            out.push_back(n->realNoteNumber());
        return out;
    };
    // The expected notes are the chord's components without the first one, so the loop starts at
    // 1. They are taken from the chord itself, which spares the test from fixing absolute numbers.
    auto upper = [&](int bar) {
        std::vector<std::shared_ptr<KxNote>> notes;
        p->chordInBar(bar, 0, 0)->componentKxNotes(notes);
        std::vector<int> out;
        for (std::size_t i = 1; i < notes.size(); ++i) out.push_back(notes[i]->realNoteNumber());
        return out;
    };
    EXPECT_EQ(numbers(0), upper(1));
    EXPECT_EQ(numbers(1), std::vector<int>{1}) << "no chord: the notes stay";
    EXPECT_EQ(numbers(2), upper(3));
    // Guards the two checks above: if the patterns ignored their chords and came out alike, this
    // would fail.
    EXPECT_NE(numbers(0), numbers(2));
    const std::string i = p->chordInBar(1, 0, 0)->chordNameToransposeKey(std::string("C "));
    const std::string v = p->chordInBar(3, 0, 0)->chordNameToransposeKey(std::string("C "));
    // The separator stands between existing chords only, so skipping bar 2 leaves one separator
    // and not two. A phrase with nothing but empty chords gives an empty text.
    EXPECT_EQ(p->chordProgressionString(), i + "  --  " + v);
    EXPECT_EQ(makePhrase(1, {""})->chordProgressionString(), "");
}

// Opening a phrase makes a separate sentence: its tracks and contents belong to the new sentence,
// while the phrase stays as it was.
TEST_F(PhraseFromSentence, APhraseOpensAsASentenceOfTheDocument) {
    auto p = makePhrase(2, {" 0-IIm", " 0-V7"}, 1);
    // A view type set on purpose, so that finding 3 on the new track shows it was carried over.
    p->instrumentTrack()->setViewType(3);
    patternNote(*p, 1, 0, 36);
    patternNote(*p, 2, 2, 38);
    auto s = KxPhraseConversion::shared()->convertToSentenceFrom(p, &doc);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->document(), &doc);
    EXPECT_EQ(s->noOfBars(), 2);
    ASSERT_EQ(s->chordTrack()->contents().size(), 2u);
    EXPECT_EQ(s->chordTrack()->contents()[1]->placingSentence(), s.get());
    // The sentence has two tracks although the phrase has one instrument track; the phrase's
    // content is in the second, at index 1.
    ASSERT_EQ(s->instruments().size(), 2u);
    const auto& t = s->instruments()[1];
    EXPECT_EQ(t->trackNo(), 1);
    EXPECT_EQ(t->viewType(), 3);
    EXPECT_FALSE(t->isNoteDisp());
    EXPECT_EQ(t->keyShift(), std::optional<std::string>("C "));
    ASSERT_EQ(t->contents().size(), 2u);
    // The note has to refer to the new track. Still pointing at the phrase's track, it would tie
    // the sentence to an object it does not own.
    EXPECT_EQ(static_cast<KxNoteContainer&>(*t->contents()[1]).track(), t.get());
    EXPECT_EQ(p->instrumentTrack()->contents().size(), 2u) << "the phrase keeps its own";
}

// The types count from 1, and numbers on either side of the range give no name instead of a wrong
// one.
TEST(PhraseNames, InstrumentTypesHaveNamesOneToFive) {
    EXPECT_EQ(KxPhrase::instrumentTypeName(1), "Rhythm");
    EXPECT_EQ(KxPhrase::instrumentTypeName(5), "Horn");
    EXPECT_FALSE(KxPhrase::instrumentTypeName(0));
    EXPECT_FALSE(KxPhrase::instrumentTypeName(6));
}

// Plays through a fake MIDI backend and reads back the bytes it was sent. The second run shows
// whether the first left anything behind in the phrase.
TEST(PhraseAudition, EachAuditionSendsOneProgramAndLeavesThePhraseAlone) {
    registerPhraseArchiveClasses();
    vd::MainThread::setCurrentThreadAsMain();
    // The manager takes ownership of the backend, so a plain pointer is kept for looking at its
    // events. It is valid only until the manager is given another backend at the end of the test.
    auto fake = std::make_unique<vd::FakeMidiBackend>();
    auto* midi = fake.get();
    const auto dest = midi->addDestination("Synth");
    KxMIDIManager::useBackend(std::move(fake));
    // Runs the work that is waiting on the main queue before the first phrase is played.
    vd::MainThread::defaultQueue().drain();

    auto p = makePhrase(1, {" 0-I"}, 4);
    p->setProgNo(32);
    patternNote(*p, 1, 0, 40);
    patternNote(*p, 1, 2, 43);
    KxMidiInfo info;
    // The part comes from the setting named by the phrase's rehearsal key, and the destination is
    // given to that same part 5. With differing parts the events would not arrive at dest.
    vd::UserDefaults::standard().setInteger("BassPlayBackTrack", 5);
    info.setDestId(std::int32_t(dest), 5);
    // A copy of the list taken before playing, to be compared after both runs.
    const auto contents = p->instrumentTrack()->contents();
    for (int run = 0; run < 2; ++run) {
        // Dropping the events of the run before makes the counts apply to one run each.
        midi->clearEvents();
        p->playPhrase(info);
        int programs = 0, noteOns = 0;
        for (const auto& e : midi->eventsTo(dest)) {
            // A packet may carry several messages of one time stamp.
            for (std::size_t i = 0; i < e.data.size();) {
                const std::uint8_t status = e.data[i];
                // Status bytes from 0xC0 to 0xDF, program change and channel pressure, have one
                // data byte, so the message is 2 bytes long; the others expected here have 3. A
                // wrong length would make the loop take a data byte for a status.
                const std::size_t length = (status & 0xE0) == 0xC0 ? 2 : 3;
                if ((status & 0xF0) == 0xC0) {
                    ++programs;
                    EXPECT_EQ(e.data[i + 1], 32);
                }
                if ((status & 0xF0) == 0x90) ++noteOns;
                // The low four bits of the status are the channel, which must be that of part 5
                // for every message.
                EXPECT_EQ(status & 0x0F, info.channel(5));
                i += length;
            }
        }
        EXPECT_EQ(programs, 1) << run;
        EXPECT_EQ(noteOns, 2) << run;
    }
    EXPECT_EQ(p->instrumentTrack()->contents(), contents) << "no program change added to the phrase";

    // A stored part outside 0..31 is clamped.
    vd::UserDefaults::standard().setInteger("BassPlayBackTrack", 77);
    EXPECT_EQ(p->auditionPart(), 31);
    p->setRehearsaltrackName(std::string("HornPlayBackTrack"));
    vd::UserDefaults::standard().setInteger("HornPlayBackTrack", -3);
    EXPECT_EQ(p->auditionPart(), 0);
    // Goes back to part 5, the one with a destination, so that stopPlay has somewhere to send to.
    vd::UserDefaults::standard().setInteger("HornPlayBackTrack", 5);
    midi->clearEvents();
    p->stopPlay(info);
    EXPECT_EQ(midi->flushes().back(), dest);
    EXPECT_FALSE(midi->eventsTo(dest).empty());
    // Takes the fake away from the manager, after which the plain pointer must no longer be used.
    // The queue is drained so that no waiting work reaches into the next test.
    KxMIDIManager::useBackend(nullptr);
    vd::MainThread::defaultQueue().drain();
}

// The library folder under a home of the test's own.
class PhraseLibraryTest : public PhraseLibraryFixture {
protected:
    // Hides the fixture's own write and takes a full path. The folders are created first, since
    // opening a file in a missing folder would fail without a word.
    fs::path write(const fs::path& path, const std::vector<std::uint8_t>& data) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }
    // Builds a walking bass phrase of four chords in the given style and type and returns its
    // archived bytes. The pointer is turned into one to KxPhrase first, and the stored class name
    // remains that of the subclass.
    std::vector<std::uint8_t> phraseFile(const std::string& style, int type) {
        auto p = makePhrase<KxRWBassPhrase>(4, {" 0-I", " 0-V", " 0-I", " 0-V"}, type);
        p->setPhraseStyle(style);
        return archived(V(std::shared_ptr<KxPhrase>(p)));
    }
};

// Six files are written and three are listed. The extension without a number and the text file are
// passed over although their bytes are a valid phrase, and the broken file is left out for its
// content.
TEST_F(PhraseLibraryTest, TheCatalogListsTheNumberedPhraseFilesInOrder) {
    write(library / "Rock" / "b-beat.vrdz4", phraseFile("Rock", 4));
    write(library / "a-walk.vrdz2", phraseFile("Jazz", 2));
    write(library / "a-walk.vrdz1", phraseFile("Jazz", 1));
    write(library / "plain.vrdz", phraseFile("Jazz", 2));
    write(library / "broken.vrdz3", {1, 2, 3});
    write(library / "notes.txt", phraseFile("Jazz", 2));
    KxPhrase::createPhraseCatalog();
    const auto catalog = KxPhrase::phraseCatalog();
    // The size is asserted before the entries are read by index. The two a-walk files share style
    // and name, so the type puts .vrdz1 ahead of .vrdz2, and Rock follows Jazz.
    ASSERT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog[0]->phraseStyle(), "Jazz");
    EXPECT_EQ(catalog[0]->instrumentType(), 1);
    EXPECT_EQ(catalog[1]->instrumentType(), 2);
    EXPECT_EQ(catalog[2]->phraseStyle(), "Rock");
    EXPECT_EQ(catalog[2]->noOfBars(), 2) << "a walking bass covers two bars";
    EXPECT_EQ(catalog[2]->path(), (library / "Rock" / "b-beat.vrdz4").string());
    // The model's view of it: one track shares the phrase of one entry.
    const auto entries = KxPhraseLibrary::shared()->phraseCatalog();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].phraseName, "b-beat");
    KxTrack track;
    auto phrase = track.getPhrase(catalog[2]->path());
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->phraseStyle(), "Rock");
    // A path that cannot be read as a phrase gives null, so callers of getPhrase have to check the
    // result.
    EXPECT_FALSE(track.getPhrase((library / "broken.vrdz3").string()));
}

}  // namespace
