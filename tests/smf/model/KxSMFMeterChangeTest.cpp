// Files with changes of metre anywhere, written by independent writers
// (python3-mido, LilyPond), import with every note at its time, and a song
// written to a file comes back with every section's length.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../model/SentenceTestSupport.h"
#include "../SmfTestSupport.h"
#include "midi/smf/model/KxSMF.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Note = std::pair<std::int64_t, int>;  // onset in ticks at 960 per quarter, key

const std::string kPython = "/usr/bin/python3";
const std::string kTool = std::string(VD_SMF_TEST_DIR) + "/mido_tool.py";
const std::string kLilyPond = "/usr/bin/lilypond";

// What mido reads of a file: the sentence boundaries (the distinct times of
// signatures) and every note's onset and key.
struct FileNotes {
    std::vector<std::int64_t> boundaries;
    std::vector<Note> notes;
};

class KxSMFMeters : public ::testing::Test {
protected:
    void SetUp() override {
        if (!smftest::run({kPython, "-c", "import mido"})) GTEST_SKIP() << "python3-mido is not installed";
        registerModelArchiveClasses();
    }
    void TearDown() override {
        for (const auto& p : _paths) std::filesystem::remove_all(p);
    }
    std::string path(const std::string& name) {
        const auto p =
            (std::filesystem::temp_directory_path() / ("vd-meters-" + std::to_string(getpid()) + "-" + name)).string();
        _paths.push_back(p);
        return p;
    }
    static FileNotes midoNotes(const std::string& file) {
        FileNotes out;
        std::istringstream in(smftest::run({kPython, kTool, "notes", file}).value_or(""));
        std::string what;
        while (in >> what) {
            std::int64_t tick = 0;
            int key = 0;
            if (what == "boundary" && in >> tick) out.boundaries.push_back(tick);
            if (what == "note" && in >> tick >> key) out.notes.emplace_back(tick, key);
        }
        // Notes before the first signature make a sentence from the start.
        if (!out.notes.empty() && (out.boundaries.empty() || out.notes.front().first < out.boundaries.front()))
            out.boundaries.insert(out.boundaries.begin(), 0);
        return out;
    }

    // The file imports as one sentence per boundary, each as long as its
    // stretch completed to a whole bar, nothing past its last bar, and every
    // note at its time from the start of its sentence in the file.
    void expectEveryNoteAtItsTime(const std::string& file) {
        const FileNotes expected = midoNotes(file);
        ASSERT_FALSE(expected.notes.empty()) << "mido read no notes";
        std::string error;
        auto read = KxSMF::SMFdecode(smftest::readFile(file), &doc, error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->size(), expected.boundaries.size());
        std::vector<Note> got;
        for (std::size_t i = 0; i < read->size(); ++i) {
            const KxSentence& s = *(*read)[i];
            SCOPED_TRACE("sentence " + std::to_string(i + 1));
            const std::int64_t start = expected.boundaries[i];
            const std::int64_t bar = std::int64_t(s.numeratorOfTimeSig()) * s.beatDuration();
            if (i + 1 < read->size()) {
                const std::int64_t stretch = expected.boundaries[i + 1] - start;
                EXPECT_GE(bar * s.noOfBars(), stretch);
                EXPECT_LT(bar * (s.noOfBars() - 1), stretch) << "a whole bar more than the stretch";
            }
            for (const auto& t : s.instruments())
                for (const auto& c : t->contents()) {
                    EXPECT_LE(c->bar(), s.noOfBars()) << "a reopen would remove it";
                    const auto& n = static_cast<const KxNoteContainer&>(*c);
                    if (n.kind() == KxContainer::kNote && n.note())
                        got.emplace_back(start + s.convertFrombar(n.bar(), n.beat(), n.position()),
                                         n.note()->realNoteNumber());
                }
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected.notes);
    }

    modeltest::FakeDocument doc;
    std::vector<std::string> _paths;
};

// A note every eighth from..to (ticks at 960 per quarter), keys wandering,
// each `length` long.
std::vector<std::array<std::int64_t, 3>> eighths(std::int64_t from, std::int64_t to, std::int64_t length) {
    std::vector<std::array<std::int64_t, 3>> out;
    for (std::int64_t t = from; t < to; t += 480) out.push_back({t, length, 48 + (t / 480 * 5) % 36});
    return out;
}

struct MeterCase {
    const char* name;
    int division;
    std::vector<std::array<int, 3>> meters;                // tick at 960 per quarter, numerator, denominator
    std::vector<std::array<std::int64_t, 3>> notes;        // tick, length, key
};

std::string specOf(const MeterCase& c) {
    auto tick = [&c](std::int64_t t) { return std::to_string(t * c.division / 960); };
    std::string spec = "{\"division\": " + std::to_string(c.division) + ", \"meters\": [";
    for (std::size_t i = 0; i < c.meters.size(); ++i)
        spec += (i ? ", [" : "[") + tick(c.meters[i][0]) + ", " + std::to_string(c.meters[i][1]) + ", " +
                std::to_string(c.meters[i][2]) + "]";
    spec += "], \"notes\": [";
    for (std::size_t i = 0; i < c.notes.size(); ++i)
        spec += (i ? ", [" : "[") + tick(c.notes[i][0]) + ", " + tick(c.notes[i][1]) + ", " +
                std::to_string(c.notes[i][2]) + "]";
    return spec + "]}";
}

template <class T>
std::vector<T> join(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(KxSMFMeters, EveryNoteKeepsItsTimeAcrossChangesOfMetre) {
    const MeterCase cases[] = {
        {"changes at bar lines, a note across one", 960, {{0, 4, 4}, {7680, 3, 4}, {13440, 6, 8}, {19200, 4, 4}},
         join(eighths(0, 23040, 240), {{7200, 1440, 90}})},
        // 4/4 with 3/4 from quarter 6: the note at quarter 5 and one across
        // the change stay (they were the half bar a reopen removed).
        {"a change mid-bar", 960, {{0, 4, 4}, {5760, 3, 4}},
         {{0, 960, 60}, {960, 960, 62}, {3840, 960, 64}, {4800, 480, 67}, {5280, 960, 65}, {5760, 960, 69},
          {8640, 2880, 72}}},
        // 6/8 for three eighths, then 2/4: the short stretch is one bar, not four.
        {"a change at an odd eighth", 480, {{0, 6, 8}, {1440, 2, 4}, {5280, 6, 8}}, eighths(0, 8160, 480)},
        {"two changes in a row", 960, {{0, 4, 4}, {3360, 3, 4}, {3840, 5, 8}, {6240, 4, 4}},
         join(eighths(0, 10080, 360), {{3000, 1000, 91}, {3600, 800, 92}})},
        {"a 5/8 stretch shorter than its bar between 4/4 ones", 384, {{0, 4, 4}, {3840, 5, 8}, {5280, 4, 4}},
         eighths(0, 9120, 480)},
        // The first signature at an odd tick: what comes before it is a
        // first bar of 4/4, a note across the signature included.
        {"notes before a first signature at an odd tick", 960, {{1001, 3, 4}, {4001, 6, 8}},
         join(eighths(0, 8000, 240), {{700, 600, 90}})},
        {"a lead-in of more than two bars before the first signature", 480, {{8160, 2, 4}}, eighths(0, 10080, 480)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("case.mid");
        ASSERT_TRUE(smftest::run({kPython, kTool, "write", file, specOf(c)}));
        expectEveryNoteAtItsTime(file);
    }
}

// LilyPond counts its meter changes from the file's start, so a tune with a
// pickup has them mid-bar: a 4/4 tune with a pickup of three eighths and
// one bar of 2/4, 19 notes.
TEST_F(KxSMFMeters, ATuneWrittenByLilyPondKeepsEveryNote) {
    if (!std::filesystem::exists(kLilyPond)) GTEST_SKIP() << "lilypond is not installed";
    const std::string dir = path("lily");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/tune.ly") << "\\version \"2.22.0\"\n"
                                       "\\score {\n"
                                       "  \\relative c' {\n"
                                       "    \\time 4/4 \\partial 8*3 e8 f g |\n"
                                       "    c4 c d d | e4 e8 e e4 d8 c |\n"
                                       "    \\time 2/4 d4 c |\n"
                                       "    \\time 4/4 b4 a g2 | e1 \\bar \"|.\"\n"
                                       "  }\n"
                                       "  \\midi { }\n"
                                       "}\n";
    ASSERT_TRUE(smftest::run({kLilyPond, "-s", "-o", dir + "/tune", dir + "/tune.ly"})) << "lilypond failed";
    std::string file = dir + "/tune.midi";
    if (!std::filesystem::exists(file)) file = dir + "/tune.mid";
    const FileNotes notes = midoNotes(file);
    ASSERT_EQ(notes.notes.size(), 19u);
    ASSERT_EQ(notes.boundaries.size(), 3u) << "4/4, 2/4, 4/4";
    EXPECT_NE(notes.boundaries[1] % 3840, 0) << "the 2/4 bar starts mid-bar of the file's own grid";
    expectEveryNoteAtItsTime(file);
}

// Verse, Chorus, Verse, Chorus of 8 bars each, the Chorus silent: the file
// ends every track on the song's last bar line, so it reads back with four
// sections of 8 bars; the same with a silent last section in another metre.
TEST_F(KxSMFMeters, ASilentLastSectionComesBackWhole) {
    struct Section {
        int numerator, denominator, bars;
        bool silent;
    };
    const std::vector<std::vector<Section>> songs = {
        {{4, 4, 8, false}, {4, 4, 8, true}, {4, 4, 8, false}, {4, 4, 8, true}},
        {{4, 4, 2, false}, {3, 4, 5, true}},
    };
    for (const auto& song : songs) {
        SCOPED_TRACE(std::to_string(song.size()) + " sections");
        std::vector<std::shared_ptr<KxSentence>> sentences;
        KxSMF::Performances order;
        std::int64_t end = 0;
        for (const auto& section : song) {
            auto s = std::make_shared<KxSentence>("C ", 0, section.numerator, section.denominator, section.bars);
            s->setDocument(&doc);
            if (!section.silent) {
                KxTrack& t = *s->instruments().back();
                for (int bar = 1; bar <= section.bars; ++bar) {
                    auto c = modeltest::makeNote(t, bar, 0, 0, 480);
                    c->setNote_noUndo(std::make_shared<KxNote>(60 + bar, 100, 0));
                    t.addContents(c);
                }
            }
            order.push_back(std::make_shared<KxPerformance>(s));
            sentences.push_back(s);
            end += std::int64_t(section.bars) * section.numerator * (3840 / section.denominator);
        }
        Bytes file = KxSMF::makeConductorTrack(order, "Song");
        int chunks = 1;
        for (int part = 0; part < KxMidiInfo::kPartCount; ++part)
            if (auto chunk = KxSMF::makeTrackData(order, part, *doc.info)) {
                file.insert(file.end(), chunk->begin(), chunk->end());
                ++chunks;
            }
        const Bytes header = KxSMF::makeHeaderData(chunks);
        file.insert(file.begin(), header.begin(), header.end());

        const std::string p = path("song.mid");
        ASSERT_TRUE(smftest::writeFile(p, file));
        const auto ends = smftest::run({kPython, kTool, "ends", p});
        ASSERT_TRUE(ends);
        std::string expected;
        for (int i = 0; i < chunks; ++i) expected += "end " + std::to_string(end) + "\n";
        EXPECT_EQ(*ends, expected) << "every track ends on the last bar line";

        std::string error;
        auto read = KxSMF::SMFdecode(file, &doc, error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->size(), song.size());
        for (std::size_t i = 0; i < song.size(); ++i) {
            EXPECT_EQ((*read)[i]->noOfBars(), song[i].bars) << "section " << i + 1;
            EXPECT_EQ((*read)[i]->numeratorOfTimeSig(), song[i].numerator);
        }
    }
}

}  // namespace
