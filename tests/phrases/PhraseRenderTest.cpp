// Phrase containers rendering their phrase over the chords: the loop, the
// walking bass and the fill with a fixed draw of random numbers, the index,
// the options, stored renderings and degenerate phrases.

#include <functional>
#include <thread>

#include "PhraseTestSupport.h"
#include "model/DocumentArchive.h"
#include "model/KxDocumentArchive.h"
#include "model/ModelArchive.h"

namespace {

using namespace phrasetest;

class PhraseRender : public SongFixture {};

// The pitches of a 2-bar phrase over I and V: one note a beat.
std::shared_ptr<KxPhrase> twoBarLoop() {
    auto p = makePhrase(2, {" 0-I", " 0-V"});
    const int bar1[] = {60, 64, 67, 64}, bar2[] = {67, 71, 74, 71};
    for (int beat = 0; beat < 4; ++beat) patternNote(*p, 1, beat, bar1[beat]);
    for (int beat = 0; beat < 4; ++beat) patternNote(*p, 2, beat, bar2[beat]);
    return p;
}

TEST_F(PhraseRender, ATwoBarLoopPlaysThreeTimesInSixBarsFittedToEachChord) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-VIm", " 0-IIm", " 0-V7"});
    auto phrase = twoBarLoop();
    auto c = place(phrase, 1, 6);
    // Drops the undo history of the set-up, so the undo at the end can only take back the change
    // of the transform flag.
    doc.undo.removeAllActions();
    const auto notes = notesOf(*c);
    ASSERT_EQ(notes.size(), 24u);
    bool moved = false;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int bar = int(i / 4) + 1, beat = int(i % 4);
        // Song bar 5 plays phrase bar 1 and song bar 4 phrase bar 2; the source of bar 4, beat 3
        // is therefore entry 1 * 4 + 3 = 7 of the pattern.
        const int phraseBar = (bar - 1) % 2 + 1;
        const auto& source = static_cast<KxNoteContainer&>(*phrase->instrumentTrack()->contents()[(phraseBar - 1) * 4 + beat]);
        // The expectation uses the model's own transform, so what is tested is the pairing: the
        // chord of the phrase bar against the chord of the song bar.
        auto expected = source.note()->transform(phrase->chordInBar(phraseBar, 0, 0).get(), songChord(bar).get(), false);
        ASSERT_TRUE(expected);
        EXPECT_EQ(notes[i], (std::vector<int>{bar, beat, expected->realNoteNumber()})) << i;
        moved |= expected->realNoteNumber() != source.note()->realNoteNumber();
    }
    EXPECT_TRUE(moved) << "the chords differ from the phrase's: some notes must move";
    for (const auto& r : c->capturedContents()) EXPECT_EQ(r->track(), expert.get());

    // The transform flag off plays the phrase's pitches; on again fits them.
    c->setNeedsTransform(false);
    // Changing the flag renders again without a call to captureContents here. The eight pattern
    // notes repeat, so entry 13 takes its pitch from source note 5.
    ASSERT_EQ(notesOf(*c).size(), 24u);
    for (std::size_t i = 0; i < notesOf(*c).size(); ++i) {
        const auto& source = static_cast<KxNoteContainer&>(*phrase->instrumentTrack()->contents()[i % 8]);
        EXPECT_EQ(notesOf(*c)[i][2], source.note()->realNoteNumber()) << i;
    }
    doc.undo.endUserAction();
    doc.undo.undo();
    EXPECT_TRUE(c->needsTransform());
    EXPECT_EQ(notesOf(*c), notes);
}

TEST_F(PhraseRender, TheIndexHasOneEntryPerBarAtItsFirstNote) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-I", " 0-I"});
    auto c = place(twoBarLoop(), 2, 4);
    const auto r = c->rendering();
    ASSERT_EQ(r->index.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r->index[i].first, int(i) + 2);
        EXPECT_EQ(r->contents[r->index[i].second]->bar(), int(i) + 2);
        EXPECT_EQ(r->contents[r->index[i].second]->beat(), 0);
    }
    // The stored form packs bar * 10000 + position into one integer: bar 3 starts at position 4 of
    // the rendering, hence 30004.
    EXPECT_EQ(c->capturedContentsIndex(), (std::vector<int>{20000, 30004, 40008, 50012}));
    // Inside the container a look-up returns just the notes of that beat; for a bar outside it
    // there is no list at all.
    auto beat = c->contentsInBar(3, 2, 960);
    ASSERT_TRUE(beat);
    ASSERT_EQ(beat->size(), 1u);
    EXPECT_EQ(std::make_pair((*beat)[0]->bar(), (*beat)[0]->beat()), std::make_pair(3, 2));
    EXPECT_FALSE(c->contentsInBar(1, 0, 960)) << "before the container";
}

// A bar the phrase leaves silent has no entry: the rendering is indexed as
// a reader indexes it, so the song saves the same index after it reopens.
TEST_F(PhraseRender, ABarThePhraseLeavesSilentHasNoIndexEntryBeforeOrAfterSaving) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-I"});
    auto phrase = makePhrase(2, {" 0-I", " 0-V"});
    // Only phrase bar 1 has notes, so song bars 2 and 4 stay silent. Bar 3 begins after four
    // notes, which gives 30004.
    for (int beat = 0; beat < 4; ++beat) patternNote(*phrase, 1, beat, 60 + beat);
    auto c = place(phrase, 1, 4);
    EXPECT_EQ(c->capturedContentsIndex(), (std::vector<int>{10000, 30004}));
    EXPECT_EQ(c->contentsInBar(2, 0, 960).value_or(KxPhraseContainerBase::Rendered{}).size(), 0u);

    auto loaded = vd::ArchiveReader::unarchive(vd::ArchiveWriter::archivedData(V(sentence)));
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    auto s = loaded.root.objectAs<KxSentence>();
    const auto& back = static_cast<const KxPhraseContainer&>(*s->instruments().back()->contents()[0]);
    EXPECT_EQ(back.capturedContentsIndex(), c->capturedContentsIndex());
}

TEST_F(PhraseRender, WithTheProgramFlagExactlyOneProgramChangeSitsAtTheStart) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-I"});
    auto phrase = twoBarLoop();
    phrase->setProgNo(40);
    auto c = place(phrase, 1, 4);
    c->setNeedsProgChange(true);
    int programs = 0;
    for (const auto& r : c->capturedContents())
        if (r->kind() == KxContainer::kProgramChange) {
            ++programs;
            EXPECT_EQ(std::make_tuple(r->bar(), r->beat(), r->position(), r->noteDuration()),
                      std::make_tuple(1, 0, 0, 240));
            EXPECT_EQ(static_cast<KxNoteContainer&>(*r).prgChange(), 40);
        }
    EXPECT_EQ(programs, 1);
    // Each capture must replace the former list; were it to append, the count would rise to three.
    c->captureContents();
    c->captureContents();
    programs = 0;
    for (const auto& r : c->capturedContents()) programs += r->kind() == KxContainer::kProgramChange;
    EXPECT_EQ(programs, 1) << "rendering again does not add another";
}

// A walking bass over 4 bars: variation 0 walks 40.., variation 1 walks 50..
std::shared_ptr<KxRWBassPhrase> walkingBass(const std::vector<std::string>& chords) {
    // A pitch tells its variation and its place in it: bar 3, beat 2 is 50 + 0 + 2 = 52, and bar
    // 4, beat 3 is 50 + 4 + 3 = 57.
    auto p = makePhrase<KxRWBassPhrase>(4, chords, 4);
    for (int bar = 1; bar <= 4; ++bar)
        for (int beat = 0; beat < 4; ++beat) patternNote(*p, bar, beat, (bar <= 2 ? 40 : 50) + ((bar - 1) % 2) * 4 + beat);
    return p;
}

TEST_F(PhraseRender, AWalkingBassChoosesAtItsStartAndOnTheLastBeatOfEveryTwoBars) {
    makeSong({" 0-I", " 0-I", " 0-I", " 0-I"});
    // Draw 7 (bar 2 beat 4) picks variation 1, draw 15 (bar 4 beat 4) variation 0.
    std::vector<std::uint32_t> draws(16, 2);
    // With two variations a draw counts modulo 2: 2 gives variation 0, 3 gives variation 1.
    draws[7] = 3;
    // Has to exist before place, which renders and so draws. Beats whose draw decides nothing
    // still use one up, which fixes the positions in the script.
    ScriptedRandom random(draws);
    auto c = place(walkingBass(std::vector<std::string>(4, " 0-I")), 1, 4, false);
    EXPECT_EQ(random.drawn, 16u) << "one draw per beat";
    const auto notes = notesOf(*c);
    ASSERT_EQ(notes.size(), 16u);
    for (int j = 0; j < 16; ++j) {
        // A new choice already holds for the beat it is drawn on: beat 7 plays 57, the last note
        // of variation 1, and beat 15 plays 47. With the last argument of place false the pitches
        // stay as written, so beat 7 is not bent towards the 50 that follows.
        const int variation = j >= 7 && j < 15 ? 1 : 0;
        const int rel = j % 8;
        EXPECT_EQ(notes[std::size_t(j)][2], (variation ? 50 : 40) + rel) << "beat " << j;
    }
}

TEST_F(PhraseRender, TheLastBeatBeforeADownbeatApproachesItBySemitone) {
    makeSong({" 0-I", " 0-I", " 0-I", " 0-I"});
    auto p = makePhrase<KxRWBassPhrase>(4, {" 0-I", " 0-I", " 0-I", " 0-I"}, 4);
    // Bar 1 climbs to a beat 4 above the next downbeat; bar 2 falls below
    // the first note of the variation that follows (variation 0 again).
    const int line[] = {48, 50, 52, 53, 43, 41, 40, 38};
    // Bars 3 and 4 form variation 1 and hold only 30, so a wrong choice would stand out. The draws
    // are all 0, one for each of the eight beats.
    for (int i = 0; i < 16; ++i) patternNote(*p, i / 4 + 1, i % 4, i < 8 ? line[i] : 30);
    ScriptedRandom random(std::vector<std::uint32_t>(8, 0));
    auto c = place(p, 1, 2);
    const auto notes = notesOf(*c);
    ASSERT_EQ(notes.size(), 8u);
    auto chord = p->chordInBar(1, 0, 0);
    auto fitted = [&](int n) { return KxNote(n, 100, 0).transform(chord.get(), songChord(1).get(), true)->realNoteNumber(); };
    // Beat 4 of bar 1 aims at the 43 of bar 2, beat 4 of bar 2 at the 48 that opens variation 0
    // again; the written 53 and 38 are not played. If fitting left pitches alone, the approach
    // notes would be 43 + 1 = 44 and 48 - 1 = 47.
    const int downbeat2 = fitted(43), downbeat1 = fitted(48);
    // The note before was higher (52 fitted): from above.
    EXPECT_EQ(notes[3][2], downbeat2 + 1);
    // Before the next unit's first note, coming up from 40: from below.
    EXPECT_EQ(notes[7][2], downbeat1 - 1);
    EXPECT_EQ(notes[2][2], fitted(52));
    // The container remembers the last note as rendered, the approach note and not the written 38.
    EXPECT_EQ(c->beforeNote()->realNoteNumber(), notes[7][2]);
}

TEST_F(PhraseRender, AFillChoosesAVariationAtEveryBar) {
    makeSong({" 0-I", " 0-I", " 0-I", " 0-I"});
    auto p = makePhrase<KxRFillPhrase>(3, {" 0-I", " 0-I", " 0-I"}, 2);
    // The variations start at 60, 70 and 80: the tens give the variation, the units the beat.
    for (int bar = 1; bar <= 3; ++bar)
        for (int beat = 0; beat < 4; ++beat) patternNote(*p, bar, beat, 50 + 10 * bar + beat);
    std::vector<std::uint32_t> draws;
    for (std::uint32_t i = 0; i < 16; ++i) draws.push_back(i);
    ScriptedRandom random(draws);
    auto c = place(p, 1, 4, false);
    const auto notes = notesOf(*c);
    ASSERT_EQ(notes.size(), 16u);
    for (int j = 0; j < 16; ++j) {
        // Each beat draws, but only the draw on a bar's first beat counts: 0, 4, 8 and 12 modulo 3
        // give variations 0, 1, 2 and 0. Neighbouring draws differ modulo 3, so choosing a beat
        // late would show: draw 5 gives 2 where bar 2 expects 1.
        const int variation = (j / 4 * 4) % 3;  // drawn at the bar's first beat
        EXPECT_EQ(notes[std::size_t(j)][2], 60 + 10 * variation + j % 4) << "beat " << j;
    }
}

TEST_F(PhraseRender, DegeneratePhrasesRenderNothing) {
    makeSong({" 0-I", " 0-I"});
    // All three phrases hold a note, so only their measures can make the rendering empty: a
    // duration of 0, a single bar where a walking bass works in units of two, and a bar count of
    // 0.
    auto empty = makePhrase(1, {" 0-I"});
    patternNote(*empty, 1, 0, 60);
    empty->setPhraseDuration(0);
    auto shortBass = makePhrase<KxRWBassPhrase>(1, {" 0-I"}, 4);
    patternNote(*shortBass, 1, 0, 40);
    auto noBars = makePhrase<KxRFillPhrase>(1, {" 0-I"});
    patternNote(*noBars, 1, 0, 60);
    noBars->setNoOfBars(0);
    for (const std::shared_ptr<KxPhrase>& p : std::vector<std::shared_ptr<KxPhrase>>{empty, shortBass, noBars}) {
        auto c = place(p, 1, 2);
        EXPECT_TRUE(c->capturedContents().empty()) << p->archiveClassName();
    }
    // No track: nothing, no crash.
    KxPhraseContainer loose;
    // Set directly and not through place, so the container has a phrase but belongs to no track.
    loose.setPhrase(twoBarLoop());
    EXPECT_TRUE(loose.capturedContents().empty());
    EXPECT_FALSE(loose.contentsInBar(1, 0, 960));
}

TEST_F(PhraseRender, AStoredRenderingPlaysAsStoredAndADamagedIndexIsRebuilt) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-I"});
    auto c = place(twoBarLoop(), 1, 4);
    const auto before = notesOf(*c);
    // Saved with a document, read back: the same rendering, nothing redrawn.
    auto data = vd::ArchiveWriter::archivedData(V(sentence));
    auto loaded = vd::ArchiveReader::unarchive(data);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    auto s = loaded.root.objectAs<KxSentence>();
    auto& back = static_cast<KxPhraseContainer&>(*s->instruments().back()->contents()[0]);
    EXPECT_EQ(notesOf(back), before);
    EXPECT_EQ(back.capturedContentsIndex(), c->capturedContentsIndex());
    EXPECT_TRUE(back.kxPhrase());

    // An index pointing anywhere is rebuilt from the rendering itself.
    using modeltest::StoredFields;
    // Writes the fields under the real class name, so the reader builds a KxPhraseContainer from
    // them. Their order has to be the one that class reads, or the test would fail for a reason
    // other than the index.
    struct Spoiled : vd::Archivable {
        std::shared_ptr<KxPhraseContainer> inner;
        std::string archiveClassName() const override { return "KxPhraseContainer"; }
        void encodeWithCoder(vd::ArchiveWriter& coder) const override {
            // The qualified call writes the base class part only; the rest follows here with an
            // index of the test's choice.
            inner->KxNoteContainer::encodeWithCoder(coder);
            coder.encodeObject(V(inner->kxPhrase()));
            coder.encodeInt8(1);
            coder.encodeObjectList(inner->capturedContents());
            // By the packing, 99999999 means bar 9999, position 9999, and 20000000 bar 2000,
            // position 0; -5 is no bar at all. With 4 bars and 16 notes, only 10000 fits the
            // rendering.
            coder.encodeObject(integerList({10000, 99999999, -5, 20000000}));
            coder.encodeInt8(0);
        }
        void initWithCoder(vd::ArchiveReader&) override {}
    };
    auto spoiled = std::make_shared<Spoiled>();
    spoiled->inner = c;
    auto result = vd::ArchiveReader::unarchive(vd::ArchiveWriter::archivedData(V(spoiled)));
    ASSERT_TRUE(result.ok()) << result.error;
    auto rebuilt = result.root.objectAs<KxPhraseContainer>();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->capturedContentsIndex(), c->capturedContentsIndex());
}

TEST_F(PhraseRender, MoreThanTenThousandNotesInABarStillIndexAndLookUp) {
    makeSong({" 0-I", " 0-I"});
    auto p = makePhrase(1, {" 0-I"});
    KxTrack::ContainerList many;
    for (int i = 0; i < 12000; ++i) {
        auto n = std::make_shared<KxNoteContainer>();
        n->setNote_noUndo(std::make_shared<KxNote>(60, 100, 0));
        // The beats take turns, so each of the four gets 3000 notes.
        n->setBar_noUndo(1, i % 4, 0, 10);
        n->setTrack(p->instrumentTrack());
        many.push_back(n);
    }
    p->instrumentTrack()->setContents(many);
    auto c = place(p, 1, 2, false);
    ASSERT_EQ(c->capturedContents().size(), 24000u);
    const auto r = c->rendering();
    ASSERT_EQ(r->index.size(), 2u);
    // Packed into one integer this entry would be 2 * 10000 + 12000 = 32000, which reads as bar 3,
    // position 2000. The rendering keeps bar and position as a pair, so positions from 10000 up
    // stay unambiguous.
    EXPECT_EQ(r->index[1], (std::pair<int, std::size_t>(2, 12000)));
    auto beat = c->contentsInBar(2, 3, 960);
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->size(), 3000u);
    for (const auto& n : *beat) EXPECT_EQ(std::make_pair(n->bar(), n->beat()), std::make_pair(2, 3));
}

TEST_F(PhraseRender, ReadersKeepTheSnapshotTheyLoadedWhileTheMainThreadRendersAgain) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-I"});
    auto c = place(twoBarLoop(), 1, 4);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // The thread uses locals by reference and must be joined before the test returns. An ASSERT
    // before the join could leave early, and destroying a thread that is still joinable ends the
    // program.
    std::thread reader([&] {
        while (!stop.load()) {
            for (int bar = 1; bar <= 4; ++bar) {
                auto beat = c->contentsInBar(bar, 1, 960);
                // Whichever rendering a look-up meets must be whole: one note on beat 1 of each
                // bar, still usable while the main thread puts the next rendering in place.
                if (!beat || beat->size() != 1 || !(*beat)[0]->note()) ++bad;
            }
        }
    });
    for (int i = 0; i < 300; ++i) c->captureContents();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(PhraseRender, TransposingTheTrackBringsASharedPhraseIntoTheKeyOnce) {
    makeSong({" 0-I", " 0-IV"});
    auto phrase = twoBarLoop();
    auto a = place(phrase, 1, 1);
    auto b = place(phrase, 2, 1);
    const int first = static_cast<KxNoteContainer&>(*phrase->instrumentTrack()->contents()[0]).note()->realNoteNumber();
    // Both containers hold the same phrase. Transposing it once for each of them would give first
    // + 4 and not first + 2.
    expert->transpose(2, "C ", "D ");
    EXPECT_EQ(phrase->rootKey(), "D ");
    EXPECT_EQ(static_cast<KxNoteContainer&>(*phrase->instrumentTrack()->contents()[0]).note()->realNoteNumber(),
              first + 2);
    EXPECT_EQ(a->note()->realNoteNumber(), 74);
    EXPECT_EQ(b->note()->realNoteNumber(), 74);
    // A copy shares the phrase and keeps the options; it renders once placed.
    a->setNeedsTransform(false);
    // The flag was on until the line above, so a copy that fell back to that state would be
    // noticed.
    auto copy = std::static_pointer_cast<KxPhraseContainer>(a->copy());
    EXPECT_EQ(copy->kxPhrase(), phrase);
    EXPECT_FALSE(copy->needsTransform());
    EXPECT_TRUE(copy->capturedContents().empty());
}

// Fitting never takes a note out of the MIDI range: a phrase at the top and
// the bottom of it, fitted to chords that move it further, still saves.
TEST_F(PhraseRender, FittedNotesStayInTheMidiRangeAndTheSongSaves) {
    registerDocumentArchiveClasses();
    makeSong({" 0-I", " 0-bVII", " 0-IV", " 0-V"});
    auto phrase = makePhrase(1, {" 0-V"});
    const int pitches[] = {127, 0, 1, 126};  // G9, C-1, C#-1, F#9
    for (int beat = 0; beat < 4; ++beat) patternNote(*phrase, 1, beat, pitches[beat]);
    auto c = place(phrase, 1, 4);
    const auto notes = notesOf(*c);
    ASSERT_EQ(notes.size(), 16u);
    for (const auto& n : notes) {
        EXPECT_GE(n[2], 0) << "bar " << n[0] << " beat " << n[1];
        EXPECT_LE(n[2], 127) << "bar " << n[0] << " beat " << n[1];
    }
    // Containers without a note are skipped; an empty archiveFault means the note reports nothing
    // against saving.
    for (const auto& r : c->capturedContents())
        if (r->note()) { EXPECT_EQ(r->note()->archiveFault(), ""); }
    KxDocumentArchive::Contents contents;
    contents.sentences = {sentence};
    std::string error;
    EXPECT_FALSE(KxDocumentArchive::archivedData(contents, &error).empty()) << error;
}

}  // namespace

// Phrases and phrase containers answer for themselves as a song is saved: a
// song that plays phrases is not read back, yet what their readers refuse,
// alone or across objects, is refused with the reader's reason.
TEST_F(PhraseRender, ASongWithPhrasesIsCheckedWithoutReadingItBack) {
    registerDocumentArchiveClasses();
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-I"});
    auto phrase = twoBarLoop();
    auto fill = makePhrase<KxRFillPhrase>(1, {" 0-I"});
    place(phrase, 1, 2);
    place(fill, 3, 1);
    place(phrase, 4, 1);
    KxDocumentArchive::Contents contents;
    contents.sentences = {sentence};
    // Beside the data, write reports what it found: here no fault, and no object left that could
    // not be checked on its own.
    const auto written = vd::ArchiveWriter::write(KxDocumentArchive::documentDictionary(contents));
    EXPECT_EQ(written.objectFault, "");
    EXPECT_EQ(written.uncheckedObjects, 0u);
    std::string error;
    auto opened = KxDocumentArchive::decode(KxDocumentArchive::archivedData(contents, &error), error);
    ASSERT_TRUE(opened) << error;

    auto withPhraseTrack = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
    auto withRenderedNote = std::make_shared<KxSentence>("C ", 0, 4, 4, 4);
    KxTrack& pattern = *phrase->instrumentTrack();
    auto rendered = static_cast<KxPhraseContainer&>(*expert->contents()[0]).capturedContents()[0];
    // spoil damages the live song through references, mend takes that back, and message is a part
    // of the expected reason. The cases run in turn on one song, so a mend that left damage behind
    // would upset the next case.
    struct Case {
        const char* what;
        std::function<void()> spoil, mend;
        const char* message;
    };
    const Case cases[] = {
        {"a program above 127", [&] { phrase->setProgNo(200); }, [&] { phrase->setProgNo(0); }, "program or bank"},
        {"a fill without its pattern track", [&] { fill->setInstruments({}); },
         [&] { fill->setInstruments({std::make_shared<KxTrack>()}); }, "exactly one instrument track"},
        {"a phrase's track in a sentence too",
         [&] {
             // The track now sits in its phrase and in this sentence. The mend only resets the
             // owner; the track leaves the archive's second place because the loop sets contents
             // back to the one sentence.
             withPhraseTrack->addInstrument(phrase->instruments()[0], withPhraseTrack->instruments().back());
             contents.sentences = {sentence, withPhraseTrack};
         },
         [&] { pattern.setSentence(phrase.get()); }, "a track belongs to two sentences"},
        {"a rendered note in another track",
         [&] {
             withRenderedNote->instruments().back()->addContents(rendered);
             contents.sentences = {sentence, withRenderedNote};
         },
         [&] { rendered->setTrack(expert.get()); }, "a container belongs to two tracks"},
    };
    for (const auto& c : cases) {
        c.spoil();
        error.clear();
        // A refused save returns no data and gives its reason in error.
        EXPECT_TRUE(KxDocumentArchive::archivedData(contents, &error).empty()) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        c.mend();
        contents.sentences = {sentence};
    }
    // With every mend done the song must save again, which shows that the refusals came from the
    // spoiling alone.
    error.clear();
    EXPECT_FALSE(KxDocumentArchive::archivedData(contents, &error).empty()) << error;
}
