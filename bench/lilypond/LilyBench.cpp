// Writing the files of a 100-bar song with four staves (our own time), and
// beside it the time LilyPond takes to compile one of its scores.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include "lilypond/LilyScoreWriter.h"
#include "lilypond/LilyStaffWriter.h"
#include "model/KxChordContainer.h"
#include "model/KxLilyConfig.h"
#include "model/KxNoteContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "platform/PosixProcessRunner.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace fs = std::filesystem;

namespace {

// Builds one song in memory with makeSong(), then times three uses of it: writing its files,
// producing the same texts without files, and running lilypond on one written score. The sentence
// holds the notes and chords, and the config ties it to its staves and is what the writers are
// given. Building the song, loading the template and making the folder all come before the timed
// loops. The compile benchmark depends on writeAll() having filled its folder first, since
// lilypond runs inside it and opens score_C.ly by its bare name.
constexpr int kBars = 100;

// Bars count from 1 and beats from 0; pos and dur are ticks, 960 to a beat, with pos counted from
// the start of the beat. The container is returned after it has joined the track, so that callers
// can still set a triplet, a tie or a dynamic on it.
std::shared_ptr<KxNoteContainer> addNote(KxTrack& t, int bar, int beat, int pos, int dur, const std::string& name,
                                         int oct, int kind = 0) {
    auto c = std::make_shared<KxNoteContainer>();
    c->setNote_noUndo(std::make_shared<KxNote>(name, oct, 100, 0));
    c->setKind(kind);
    c->setBar_noUndo(bar, beat, pos, dur);
    c->setTrack(&t);
    t.addContents(c);
    return c;
}

std::shared_ptr<KxTrack> addTrack(KxSentence& s, int part, int staffType) {
    auto t = std::make_shared<KxTrack>();
    t->setSentence(&s);
    t->setTrackNo(part);
    t->setStaffType(staffType, false);
    t->initTrack();
    s.addInstrument(t, s.instruments().back());
    return t;
}

struct Song {
    std::shared_ptr<KxSentence> sentence;
    std::shared_ptr<KxLilyConfig> config;
};

Song makeSong() {
    Song song;
    auto s = std::make_shared<KxSentence>();
    // The old metre and length are read before anything changes, because
    // settingDidChangebforeNumerator() is handed them after the new bar count is in place. The
    // will-change call, the change and the did-change call have to stay in this order.
    const int n0 = s->numeratorOfTimeSig(), d0 = s->denominatorOfTimeSig(), b0 = s->noOfBars();
    s->settingWillChangeAfterNumerator(4, 4, kBars);
    s->setNoOfBars(kBars);
    s->settingDidChangebforeNumerator(n0, d0, b0);
    s->setSentenceName("Long song");

    auto melody = s->instruments()[1];
    auto bass = addTrack(*s, 2, 3);
    auto second = addTrack(*s, 3, 2);
    const char* names[] = {"C ", "D ", "E ", "F ", "G ", "A ", "B "};
    for (int bar = 1; bar <= kBars; ++bar) {
        // Bars 1, 5, 9 and so on to 97 mix a triplet, a two-note chord and a tied half note, so
        // the writer meets more than plain quarters. The triplet notes start at ticks 0, 320 and
        // 640 and fill beat 0 exactly: 3 * 320 = 960.
        if (bar % 4 == 1) {
            for (int i = 0; i < 3; ++i) addNote(*melody, bar, 0, 320 * i, 320, names[i], 5)->setTriplet(i + 1);
            addNote(*melody, bar, 1, 0, 960, "G ", 4);
            addNote(*melody, bar, 1, 0, 960, "B ", 4);
            addNote(*melody, bar, 2, 0, 1920, "D ", 5)->setTie(1);
        } else {
            // The other bars hold four quarters whose names shift by one from bar to bar: bar 2
            // takes indices 2 to 5, E F G A, and bar 3 takes F G A B.
            for (int beat = 0; beat < 4; ++beat) addNote(*melody, bar, beat, 0, 960, names[(bar + beat) % 7], 5);
        }
        addNote(*bass, bar, 0, 0, 1920, "C ", 3);
        addNote(*bass, bar, 2, 0, 1920, "G ", 2);
        for (int beat = 0; beat < 4; ++beat) addNote(*second, bar, beat, 0, 960, names[(bar * 3 + beat) % 7], 4);
        if (bar % 4 == 1) {
            auto d = addNote(*melody, bar, 0, 0, 960, "C ", 4, KxContainer::kDynamics);
            // Bars reaching this line leave 1 when divided by 4, so bar % 8 is either 1 or 5: bar
            // 1 gives 1, bar 5 gives 5, bar 9 gives 1 again.
            d->setDynamic(bar % 8);
        }
    }
    KxTrack& chords = *s->chordTrack();
    // Walks a copy of the list, since removeContents() changes the track's own list during the
    // loop. Clearing it leaves the chords added below as the track's whole contents.
    for (const auto& c : KxTrack::ContainerList(chords.contents())) chords.removeContents(c);
    const char* romans[] = {" 0-I", " 0-VIm7", " 0-IIm7", " 0-V7(9)", " 0-IVM7", " 0-bVII7(#11)"};
    for (int bar = 1; bar <= kBars; ++bar)
        for (int half = 0; half < 2; ++half) {
            auto c = std::make_shared<KxChordContainer>();
            // Two chords a bar, on beats 0 and 2, step through the six names and repeat after
            // three bars: bar 1 takes indices 2 and 3, bar 2 takes 4 and 5, bar 3 takes 0 and 1.
            c->setChord(std::make_shared<KxChord>(romans[(2 * bar + half) % 6], "C "));
            c->setBar_noUndo(bar, 2 * half, 0, 1920);
            c->setSentence(s.get());
            chords.addContents(c);
        }

    auto lead = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-01");
    lead->setMelodyTrack(2);
    lead->setLeftHandTrack(3);
    lead->setWithDynamics(true);
    lead->setWithArticulations(true);
    auto other = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-04");
    other->setMelodyTrack(4);
    auto config = std::make_shared<KxLilyConfig>();
    config->setLilyArray({std::make_shared<LilyInfo>(s)});
    // The two template staves are copied because the text benchmark sets identifiers on the staves
    // of this array; without copy() those would land in the shared templates.
    config->setLilyStaffArray({lead, LilyStaff::templates()[1]->copy(), LilyStaff::templates()[2]->copy(), other});
    song.sentence = s;
    song.config = config;
    return song;
}

struct Folder {
    Folder() {
        // mkdtemp() replaces the X characters in place with a unique ending, so the pattern has to
        // be a writable string of its own.
        std::string pattern = (fs::temp_directory_path() / "verdanto-lily-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

bool writeAll(Song& song, const std::string& tmpl, const fs::path& folder) {
    LilyScoreWriter writer;
    LilyScoreWriter::ScoreValues v = LilyScoreWriter::valuesFor(*song.config, "Bench");
    std::string error;
    bool ok = writer.writeLilyBoday(*song.config, folder.string(), true, &error);
    // The write call stands left of && so that the remaining scores are still written after one
    // has failed, while ok stays false once anything went wrong.
    for (const char* t : {"C", "Bb", "Eb"})
        ok = writer.writeLilyMainTranspose(t, *song.config, v, tmpl, folder.string(), &error) && ok;
    return ok;
}

void BM_WriteSong100Bars4Staves(benchmark::State& state) {
    Song song = makeSong();
    const auto tmpl = LilyScoreWriter::loadTemplate(VERDANTO_LILY_TEMPLATE).value_or("");
    Folder folder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!writeAll(song, tmpl, folder.path)) state.SkipWithError("a file was not written");
    }
    // Summed after the timed loop, so listing the folder adds nothing to the measured time.
    for (const auto& e : fs::directory_iterator(folder.path)) bytes += fs::file_size(e.path());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteSong100Bars4Staves)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text alone, without the files: every part text and the three scores.
void BM_GenerateSongText100Bars4Staves(benchmark::State& state) {
    Song song = makeSong();
    const auto tmpl = LilyScoreWriter::loadTemplate(VERDANTO_LILY_TEMPLATE).value_or("");
    const auto values = LilyScoreWriter::valuesFor(*song.config, "Bench");
    LilyStaffWriter writer;
    for (auto _ : state) {
        // Starts again at "A" in each pass, so that all passes generate the same text. The four
        // staves get A, AA, AAA and AAAA, which keeps their identifiers apart.
        std::string suffix = "A";
        std::size_t size = 0;
        for (const auto& staff : song.config->lilyStaffArray()) {
            staff->setMelodyIdentifier(suffix);
            staff->setLeftHandIdentifier(suffix);
            staff->setDynamicsIdentifier(suffix);
            writer.generateBody(*staff, song.config->lilyArray(), true);
            size += staff->melodyString().size() + staff->leftHandString().size() + staff->dynamicsString().size();
            suffix += "A";
        }
        for (const char* t : {"C", "Bb", "Eb"}) size += LilyScoreWriter::scoreText(t, *song.config, values, tmpl)->size();
        // The summed sizes depend on the generated texts, and passing them here keeps the compiler
        // from dropping the work as unused.
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_GenerateSongText100Bars4Staves)->Unit(benchmark::kMillisecond);

// The peer: LilyPond compiling the concert-pitch score of the same song.
void BM_LilyPondCompileScoreC(benchmark::State& state) {
    Song song = makeSong();
    const auto tmpl = LilyScoreWriter::loadTemplate(VERDANTO_LILY_TEMPLATE).value_or("");
    Folder folder;
    writeAll(song, tmpl, folder.path);
    vd::PosixProcessRunner runner;
    for (auto _ : state) {
        auto r = runner.run({"lilypond", {"-dno-point-and-click", "--pdf", "score_C.ly"}, folder.path.string(),
                             std::chrono::minutes(5)});
        if (!r.succeeded()) state.SkipWithError(("lilypond failed: " + r.error + r.standardError).c_str());
    }
}
// Wall time is needed here: lilypond runs as a child process, and its work would not show in the
// CPU time of this one.
BENCHMARK(BM_LilyPondCompileScoreC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
