// A song written to a Standard MIDI File and read back, and the written file
// read by Debian's python3-mido as an independent reader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "../../model/SentenceTestSupport.h"
#include "../SmfTestSupport.h"
#include "midi/smf/KxSMFImport.h"
#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"
#include "midi/smf/model/KxSMF.h"
#include "theory/KxMidiStsInfo.h"
#include "theory/KxStaff.h"
#include "tests/support/AllocationMeter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using modeltest::FakeDocument;

int controllerKind(int controller) { return KxStaff::searchMidiStsInfoBy(0xB0, std::uint8_t(controller))->kind(); }

class KxSMFSong : public ::testing::Test {
protected:
    void SetUp() override { registerModelArchiveClasses(); }

    std::shared_ptr<KxSentence> sentence(const std::string& key, int mode, int num, int den, int bars, int tempo,
                                         const std::string& name) {
        auto s = std::make_shared<KxSentence>(key, mode, num, den, bars);
        s->setDocument(&doc);
        s->setTempo(tempo);
        s->setSentenceName(name);
        sentences.push_back(s);
        return s;
    }
    static std::shared_ptr<KxTrack> track(KxSentence& s, int viewType, int part, const std::string& title) {
        auto t = std::make_shared<KxTrack>();
        t->setSentence(&s);
        t->setViewType(viewType);
        t->setTrackNo(part);
        t->setTitle(title);
        t->initTrack();
        s.addInstrument(t, s.instruments().back());
        return t;
    }
    static std::shared_ptr<KxNoteContainer> note(KxTrack& t, int bar, int beat, int pos, int dur, int key, int accent) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setNote_noUndo(std::make_shared<KxNote>(key, 100, 0));
        c->setKind(KxContainer::kNote);
        c->setAccent(accent);
        c->setVcoeff(100);
        c->setBar_noUndo(bar, beat, pos, dur);
        c->setTrack(&t);
        t.addContents(c);
        return c;
    }
    static std::shared_ptr<KxNoteContainer> event(KxTrack& t, int bar, int beat, int kind, int value) {
        auto c = std::make_shared<KxNoteContainer>();
        c->setNote_noUndo(std::make_shared<KxNote>(60, 100, 0));
        c->setKind(kind);
        c->setDynamic(value);
        c->setBar_noUndo(bar, beat, 0, kind == KxContainer::kTempo ? 240 : 0);
        c->setTrack(&t);
        t.addContents(c);
        return c;
    }
    static void chords(KxSentence& s, const std::vector<std::string>& names) {
        KxTrack& t = *s.chordTrack();
        for (std::size_t i = 0; i < names.size() && i < t.contents().size(); ++i)
            static_cast<KxChordContainer&>(*t.contents()[i]).setChord(std::make_shared<KxChord>(names[i], "C "));
    }

    Bytes write() {
        Bytes tracks = KxSMF::makeConductorTrack(order, "Song");
        int count = 1;
        auto add = [&](const std::optional<Bytes>& b) {
            if (!b) return;
            tracks.insert(tracks.end(), b->begin(), b->end());
            ++count;
        };
        add(KxSMF::makeChordNameTrack(order));
        for (int part = 0; part < KxMidiInfo::kPartCount; ++part) add(KxSMF::makeTrackData(order, part, *doc.info));
        Bytes file = KxSMF::makeHeaderData(count);
        file.insert(file.end(), tracks.begin(), tracks.end());
        return file;
    }
    void perform(const std::vector<std::shared_ptr<KxSentence>>& list) {
        for (const auto& s : list) order.push_back(std::make_shared<KxPerformance>(s));
    }

    FakeDocument doc;
    std::vector<std::shared_ptr<KxSentence>> sentences;
    KxSMF::Performances order;
};

// "tick hex" of every event of one chunk, as read back by the byte layer.
std::vector<std::string> events(const Bytes& file, std::size_t chunk) {
    std::string error;
    auto f = KxSMFReader::read(file, &error);
    std::vector<std::string> out;
    if (!f || chunk >= f->tracks.size()) return out;
    for (const auto& e : f->tracks[chunk].events) {
        const auto d = f->data(e);
        std::string s = std::to_string(e.tick) + " " + smftest::hex(&e.status, 1);
        if (e.status == 0xFF) s += smftest::hex(&e.metaType, 1);
        if (e.status != 0xFF || e.metaType != 0x03) s += smftest::hex(d.data(), d.size());
        out.push_back(s);
    }
    return out;
}

TEST_F(KxSMFSong, OneQuarterNoteFileHasTheExpectedBytes) {
    auto s = sentence("C ", 0, 4, 4, 2, 120, "A");
    auto t = track(*s, 2, 0, "Piano");
    note(*t, 1, 0, 0, 960, 60, 0);
    perform({s});
    const Bytes file = write();
    ASSERT_GE(file.size(), 14u);
    EXPECT_EQ(file[10] << 8 | file[11], 2) << "conductor and one part; no chords, no chord-name chunk";
    const auto part = events(file, 1);
    ASSERT_EQ(part.size(), 15u);
    EXPECT_EQ(part[0], "0 ff03");
    EXPECT_EQ(part[1], "0 b00000");
    EXPECT_EQ(part[2], "0 b02000");
    EXPECT_EQ(part[3], "0 c000");
    auto control = [&](const char* prefix, int kind) {
        const auto v = std::uint8_t(doc.info->control(kind, 0));
        return std::string(prefix) + smftest::hex(&v, 1);
    };
    EXPECT_EQ(part[4], control("0 b007", 0));
    EXPECT_EQ(part[5], control("0 b05b", 1));
    EXPECT_EQ(part[6], control("0 b05d", 2));
    EXPECT_EQ(part[7], control("0 b00a", 3));
    EXPECT_EQ(part[8].substr(0, 6), "0 b00b") << "the track's expression at its first beat";
    EXPECT_EQ((std::vector<std::string>(part.begin() + 9, part.end())),
              (std::vector<std::string>{"0 b06500", "0 b06400", "0 b0060c", "0 b02600", "0 903c64", "864 803c00"}));
    EXPECT_EQ(events(file, 0),
              (std::vector<std::string>{"0 ff03", "0 ff0641", "0 ff5107a120", "0 ff5804021808", "0 ff590000"}));
}

TEST_F(KxSMFSong, SongReadsBackAsWritten) {
    const int modulation = controllerKind(1);
    auto a = sentence("C ", 0, 4, 4, 2, 120, "A");
    chords(*a, {"C", "F"});
    auto melodyA = track(*a, 2, 1, "Melody");
    event(*melodyA, 1, 0, KxContainer::kProgramChange, 0)->setPrgChange(5, 1, 2);
    note(*melodyA, 1, 0, 0, 960, 64, 2);
    note(*melodyA, 1, 1, 0, 480, 67, 1);  // staccato: half sounds
    note(*melodyA, 1, 2, 240, 960, 72, 0);  // plain: nine tenths
    event(*melodyA, 2, 0, modulation, 90);
    event(*melodyA, 2, 1, KxContainer::kTempo, 140);
    note(*melodyA, 2, 1, 0, 1920, 65, 2);

    auto b = sentence("G ", 0, 3, 4, 2, 90, "B");
    chords(*b, {"G", "D7"});
    auto drums = track(*b, 3, 9, "Drums");
    for (int beat = 0; beat < 3; ++beat) note(*drums, 1, beat, 0, 240, beat == 1 ? 38 : 36, 2);
    note(*drums, 2, 0, 0, 240, 42, 2);

    auto c = sentence("A ", 1, 6, 8, 1, 100, "C");
    auto melodyC = track(*c, 2, 1, "Melody");
    note(*melodyC, 1, 0, 0, 480, 69, 2);
    note(*melodyC, 1, 3, 0, 960, 71, 2);
    track(*c, 2, 4, "Only messages");
    event(*c->instruments().back(), 1, 0, modulation, 10);

    perform({a, b, a, c});
    const Bytes file = write();
    EXPECT_EQ(file[10] << 8 | file[11], 4) << "conductor, chord names, parts 1 and 9; part 4 has no note";

    std::string error;
    auto read = KxSMF::SMFdecode(file, &doc, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), order.size());

    // Notes of every part: key, place and sounding length, as written.
    using Note = std::tuple<int, int, int, int, int, int>;  // part, bar, beat, position, duration, key
    for (std::size_t i = 0; i < order.size(); ++i) {
        const KxSentence& in = *order[i]->sentence();
        const KxSentence& out = *(*read)[i];
        SCOPED_TRACE("sentence " + std::to_string(i));
        EXPECT_EQ(out.document(), &doc);
        EXPECT_EQ(out.rootKey(), in.rootKey());
        EXPECT_EQ(out.keyMode(), in.keyMode());
        EXPECT_EQ(out.numeratorOfTimeSig(), in.numeratorOfTimeSig());
        EXPECT_EQ(out.denominatorOfTimeSig(), in.denominatorOfTimeSig());
        EXPECT_EQ(out.noOfBars(), in.noOfBars());
        EXPECT_EQ(out.tempo(), in.tempo());
        std::vector<Note> expected, got;
        for (const auto& t : in.instruments())
            for (const auto& k : t->contents()) {
                const auto& n = static_cast<const KxNoteContainer&>(*k);
                if (n.kind() != KxContainer::kNote || !n.note()) continue;
                const int gated = n.accent() == 1 ? n.noteDuration() / 2
                                  : n.accent() == 0 ? n.noteDuration() * 9 / 10
                                                    : n.noteDuration();
                expected.emplace_back(t->trackNo(), n.bar(), n.beat(), n.position(), gated, n.note()->realNoteNumber());
            }
        std::map<int, int> viewTypes;
        std::vector<std::pair<int, int>> tempos, modulations, programs;
        for (const auto& t : out.instruments()) {
            if (t->viewType() == 1) continue;  // the sentence's own chord-notes track
            viewTypes[t->trackNo()] = t->viewType();
            for (const auto& k : t->contents()) {
                const auto& n = static_cast<const KxNoteContainer&>(*k);
                const int tick = out.convertFrombar(n.bar(), n.beat(), n.position());
                if (n.kind() == KxContainer::kNote)
                    got.emplace_back(t->trackNo(), n.bar(), n.beat(), n.position(), n.noteDuration(),
                                     n.note()->realNoteNumber());
                else if (n.kind() == KxContainer::kTempo)
                    tempos.emplace_back(tick, n.dynamic());
                else if (n.kind() == modulation)
                    modulations.emplace_back(tick, n.dynamic());
                else if (n.kind() == KxStaff::searchMidiStsInfoBy(0xC0, 0)->kind() && t->trackNo() == 1)
                    programs.emplace_back(tick, n.dynamic());
            }
        }
        EXPECT_FALSE(expected.empty());
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        if (&in == a.get()) {
            EXPECT_EQ(tempos, (std::vector<std::pair<int, int>>{{4800, 140}}));
            EXPECT_EQ(modulations, (std::vector<std::pair<int, int>>{{3840, 90}}));
            // The part's set-up program, then the program change container.
            if (i == 0) {
                EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{0, 0}, {0, 5}}));
            }
            EXPECT_EQ(viewTypes[1], 2);
        } else {
            EXPECT_TRUE(tempos.empty());
            EXPECT_TRUE(modulations.empty()) << "a part without notes is not written";
        }
        if (&in == b.get()) {
            EXPECT_EQ(viewTypes[9], 3);
        }
    }
}

TEST_F(KxSMFSong, ModelIsOnlyRead) {
    auto s = sentence("C ", 0, 4, 4, 1, 120, "A");
    chords(*s, {"C"});
    auto notes = s->chordNotesTrack();
    auto pattern = std::make_shared<KxPatternContainer>();
    pattern->setKind(KxContainer::kNote);
    pattern->setAccent(2);
    pattern->setBar_noUndo(1, 0, 0, 960);
    pattern->setTrack(notes);
    notes->addContents(pattern);
    perform({s});
    doc.undo.removeAllActions();
    const auto before = modeltest::archive(vd::ArchiveValue(s));
    const Bytes file = write();
    EXPECT_EQ(modeltest::archive(vd::ArchiveValue(s)), before);
    EXPECT_TRUE(pattern->notes().empty()) << "the pattern's notes are derived, not stored";
    EXPECT_FALSE(doc.undo.canUndo());
    // The chord's voices still sound in the file.
    int noteOns = 0;
    for (const auto& e : events(file, 2)) noteOns += e.find(" 90") != std::string::npos;
    EXPECT_GT(noteOns, 0);
}

// python3-mido reads what the writer produced as our reader does.
TEST_F(KxSMFSong, MidoReadsTheWrittenSong) {
    if (!smftest::run({"/usr/bin/python3", "-c", "import mido"})) GTEST_SKIP() << "python3-mido is not installed";
    auto a = sentence("F ", 0, 4, 4, 2, 120, "A");
    chords(*a, {"F", "Bb"});
    auto t = track(*a, 2, 2, "Lead");
    for (int i = 0; i < 8; ++i) note(*t, 1 + i / 4, i % 4, 0, 480, 60 + i, i % 3);
    event(*t, 2, 0, KxContainer::kTempo, 100);
    auto b = sentence("D ", 1, 6, 8, 2, 60, "B");
    auto d = track(*b, 3, 9, "Drums");
    for (int i = 0; i < 12; ++i) note(*d, 1 + i / 6, i % 6, 0, 120, 36 + i % 4, 2);
    perform({a, b, a});
    const Bytes file = write();

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vd-smf-model-" + std::to_string(getpid()) + ".mid")).string();
    ASSERT_TRUE(smftest::writeFile(path, file));
    const auto mido = smftest::run({"/usr/bin/python3", std::string(VD_SMF_TEST_DIR) + "/mido_tool.py", "dump", path});
    std::filesystem::remove(path);
    ASSERT_TRUE(mido);
    std::string error;
    auto ours = KxSMFReader::read(file, &error);
    ASSERT_TRUE(ours) << error;
    EXPECT_EQ(*mido, smftest::dump(*ours, true));

    std::vector<std::string> tempos, signatures;
    std::istringstream in(*mido);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" tempo ") != std::string::npos) tempos.push_back(line);
        if (line.find(" timesig ") != std::string::npos || line.find(" keysig ") != std::string::npos)
            signatures.push_back(line);
    }
    // 4/4 for 7680 ticks, 6/8 for 5760, then 4/4 again; tempo 60 in eighths
    // is 2000000 microseconds per quarter.
    EXPECT_EQ(tempos, (std::vector<std::string>{"0 tempo 500000", "3840 tempo 600000", "7680 tempo 2000000",
                                                "13440 tempo 500000", "17280 tempo 600000"}));
    EXPECT_EQ(signatures, (std::vector<std::string>{"0 timesig 4 4", "0 keysig -1 0", "7680 timesig 6 8",
                                                    "7680 keysig -1 1", "13440 timesig 4 4", "13440 keysig -1 0"}));
}

// A file from elsewhere read and written back: the part keeps its chunk's
// name (not that of the sentence's own empty chord-notes track on the same
// part), the title comes back for the document, and every velocity that a
// coefficient can give comes back exactly.
TEST_F(KxSMFSong, NamesTitleAndVelocitiesSurviveTheRoundTrip) {
    KxSMFWriter conductor, part;
    conductor.putTrackName("Night Song", 0);
    conductor.putTimeSignatureNumerator(4, 4, 0);
    conductor.putTempo(500000, 0);
    part.putTrackName("Melody", 0);
    for (int v = 1; v <= 127; ++v) {
        part.putnoteOn(60, v, 0, 240 * (v - 1));
        part.putnoteOff(60, 0, 240 * (v - 1) + 120);
    }
    auto body = [](KxSMFWriter& w) { return KxSMFWriter::makeTrackChunk(*w.createTrackData()); };
    Bytes file = KxSMFWriter::makeHeaderData(2);
    for (const Bytes& chunk : {body(conductor), body(part)}) file.insert(file.end(), chunk.begin(), chunk.end());

    std::string error, title;
    auto read = KxSMF::SMFdecode(file, &doc, error, &title);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(title, "Night Song");
    ASSERT_EQ(read->size(), 1u);
    const auto& s = read->front();
    ASSERT_EQ(s->instruments().front()->title(), "Chord Notes");
    ASSERT_EQ(s->instruments().front()->trackNo(), 0) << "the sentence's own track shares part 0";
    perform({s});
    const Bytes written = write();

    auto back = KxSMFReader::read(written, &error);
    ASSERT_TRUE(back) << error;
    std::vector<std::string> names;
    std::vector<int> velocities;
    for (const auto& t : back->tracks)
        for (const auto& e : t.events) {
            if (e.isMeta(KxSMFFile::kMetaTrackName)) {
                const auto d = back->data(e);
                names.emplace_back(d.begin(), d.end());
            }
            if (e.kind() == 0x90 && e.isChannelEvent()) velocities.push_back(back->dataByte(e, 1));
        }
    EXPECT_EQ(names, (std::vector<std::string>{"Song", "Melody"}));
    ASSERT_EQ(velocities.size(), 127u);
    for (int v = 1; v <= 127; ++v) {
        bool representable = false;
        for (int c = KxNoteContainer::kMinVcoeff; c <= KxNoteContainer::kMaxVcoeff; ++c)
            representable = representable || c * 127 / 100 == v;
        if (representable)
            EXPECT_EQ(velocities[std::size_t(v - 1)], v);
        else
            EXPECT_LE(std::abs(velocities[std::size_t(v - 1)] - v), v < 25 ? 25 : 1) << v;
    }
}

// Notes struck in unison on two channels of one chunk both come into the
// track with their lengths and both go out again, as python3-mido reads it.
TEST_F(KxSMFSong, UnisonOnTwoChannelsSurvivesImportAndWritingBack) {
    if (!smftest::run({"/usr/bin/python3", "-c", "import mido"})) GTEST_SKIP() << "python3-mido is not installed";
    const Bytes chunk{0,    0xFF, 0x58, 4,    4,    2,    24,   8,     // 4/4
                      0,    0x90, 60,   100,  0,    0x91, 60,   90,    // unison at 0
                      0x83, 0x60, 0x81, 60,   0,                       // channel 2 off at 480
                      0x83, 0x60, 0x80, 60,   0};                      // channel 1 off at 960
    std::string error;
    auto read = KxSMF::SMFdecode(smftest::smf(1, 960, {chunk}), &doc, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 1u);
    const auto& s = read->front();
    ASSERT_EQ(s->instruments().size(), 2u);
    std::vector<int> lengths;
    for (const auto& c : s->instruments()[1]->contents())
        lengths.push_back(static_cast<const KxNoteContainer&>(*c).noteDuration());
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(lengths, (std::vector<int>{480, 960}));

    perform({s});
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vd-smf-unison-" + std::to_string(getpid()) + ".mid")).string();
    ASSERT_TRUE(smftest::writeFile(path, write()));
    const auto mido = smftest::run({"/usr/bin/python3", std::string(VD_SMF_TEST_DIR) + "/mido_tool.py", "dump", path});
    std::filesystem::remove(path);
    ASSERT_TRUE(mido);
    int noteOns = 0;
    std::istringstream in(*mido);
    for (std::string line; std::getline(in, line);)
        if (line.find(" msg 90") != std::string::npos && line.substr(line.size() - 2) != "00") ++noteOns;
    EXPECT_EQ(noteOns, 2) << *mido;
}

// A note never outlasts its sentence in the written file: an event past the
// end would lengthen the song by as many bars, up to more than a song may
// hold. That holds for a note drawn too long and for one read from a file
// that spans more bars than a sentence takes.
TEST_F(KxSMFSong, NotesEndWithTheirSentenceSoTheWrittenSongReadsBack) {
    std::string error;
    auto s = sentence("C ", 0, 4, 4, 2, 120, "A");
    note(*track(*s, 2, 0, "Piano"), 2, 0, 0, 50 * 3840, 60, 2);
    perform({s});
    auto again = KxSMF::SMFdecode(write(), &doc, error);
    ASSERT_TRUE(again) << error;
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ(again->front()->noOfBars(), 2);

    // A note held for over 30,000 bars of 4/4 (255/4, an unknown metre); a
    // sentence holds fewer, and the note ends with it.
    KxSMFWriter longNote;
    longNote.putTimeSignatureNumerator(255, 4, 0);
    longNote.putnoteOn(60, 100, 0, 0);
    longNote.putnoteOff(60, 0, 33000LL * 3840);
    auto read = KxSMF::SMFdecode(smftest::smf(1, 960, {*longNote.createTrackData()}), &doc, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 1u);
    const auto& first = read->front();
    EXPECT_EQ(first->noOfBars(), 9999);
    for (const auto& t : first->instruments())
        for (const auto& c : t->contents())
            EXPECT_LE(first->convertFrombar(c->bar(), c->beat(), c->position()) + c->noteDuration(),
                      4 * first->beatDuration() * first->noOfBars());
    order.clear();
    perform(*read);
    again = KxSMF::SMFdecode(write(), &doc, error);
    ASSERT_TRUE(again) << error;
    ASSERT_EQ(again->size(), 1u);
    // The note sounds 90 % of the 9,999 bars and ends in bar 9,000; the
    // file still ends on the sentence's last bar line.
    EXPECT_EQ(again->front()->noOfBars(), 9999);

    // Notes that start past the bars a sentence holds (a fuzzer's file:
    // keys struck at bar 33,861 of 4/4) cannot be imported whole: the file
    // is refused, not read without them.
    const Bytes farNotes{
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0xE0, 0x4D, 0x54,
        0x72, 0x6B, 0x00, 0x00, 0x00, 0x32, 0x00, 0xFF, 0x58, 0x04, 0xFF, 0x51, 0x03, 0x08, 0x00, 0x90,
        0x3C, 0x40, 0x9E, 0xFF, 0xFF, 0x0F, 0x6B, 0x00, 0x00, 0x00, 0x31, 0x00, 0x7A, 0x58, 0x04, 0x03,
        0x02, 0x18, 0x08, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x18, 0x08, 0x00, 0xFF, 0x59, 0x02, 0x78, 0x10,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x00};
    EXPECT_FALSE(KxSMF::SMFdecode(farNotes, &doc, error));
    EXPECT_EQ(error, "The file is too large to import: bars of one sentence (33861, at most 9999).");
}

TEST_F(KxSMFSong, FilesFromElsewhere) {
    std::string error;
    EXPECT_FALSE(KxSMF::SMFdecode(Bytes{'M', 'T', 'h', 'd', 0, 0}, &doc, error));
    EXPECT_FALSE(error.empty());

    // 100/4 is more than a sentence holds: 4/4 over the same ticks.
    const Bytes file = smftest::smf(0, 960, {{0x00, 0xFF, 0x58, 0x04, 100, 0x02, 0x18, 0x08, 0x00, 0x99, 0x3C, 0x40,
                                              0xBC, 0x00, 0x89, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
    auto read = KxSMF::SMFdecode(file, &doc, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 1u);
    const KxSentence& s = *read->front();
    EXPECT_EQ(s.numeratorOfTimeSig(), 4);
    EXPECT_EQ(s.denominatorOfTimeSig(), 4);
    EXPECT_EQ(s.noOfBars(), 25);
    ASSERT_EQ(s.instruments().size(), 2u);
    const KxTrack& drums = *s.instruments()[1];
    EXPECT_EQ(drums.trackNo(), 9);
    EXPECT_EQ(drums.viewType(), 3);
    ASSERT_EQ(drums.contents().size(), 1u);
    const auto& n = static_cast<const KxNoteContainer&>(*drums.contents().front());
    EXPECT_EQ(n.note()->realNoteNumber(), 60);
    EXPECT_EQ(n.noteDuration(), 7680);
    EXPECT_FALSE(doc.undo.canUndo()) << "reading leaves nothing to undo";
}

}  // namespace

namespace {

void putVarLength(Bytes& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    do {
        buf[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) out.push_back(buf[--n] | 0x80);
    out.push_back(buf[0]);
}

// A format-1 file: a conductor chunk in 4/4 whose tempo ends the song after
// `bars` bars, then `tracks` chunks each holding `notes` notes from
// the first tick (16 channels of 128 keys at most), every one held to the
// song's end when `held`, else an eighth.
Bytes wideFile(int tracks, int bars, int notes, bool held) {
    Bytes conductor{0, 0xFF, 0x58, 4, 4, 2, 24, 8};
    putVarLength(conductor, std::uint32_t(bars * 3840 - 1));
    conductor.insert(conductor.end(), {0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0});
    Bytes part;
    for (int n = 0; n < notes; ++n)
        part.insert(part.end(), {0, std::uint8_t(0x90 | (n / 128)), std::uint8_t(n % 128), 64});
    for (int n = 0; n < notes; ++n) {
        putVarLength(part, n == 0 ? std::uint32_t(held ? bars * 3840 - 2 : 480) : 0);
        part.insert(part.end(), {std::uint8_t(0x80 | (n / 128)), std::uint8_t(n % 128), 0});
    }
    part.insert(part.end(), {0, 0xFF, 0x2F, 0});
    Bytes file = smftest::header(1, tracks + 1, 960);
    file = smftest::cat({file, smftest::chunk("MTrk", conductor)});
    const Bytes chunk = smftest::chunk("MTrk", part);
    for (int t = 0; t < tracks; ++t) file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

}  // namespace

// A few kilobytes must not ask for gigabytes: every track keeps a record per
// bar and every container is listed in each bar it sounds in. What would go
// beyond the limits is refused, with the figures, before it is made: the
// import holds no more than a few megabytes at any moment on its way to the
// refusal, however large the song would have been. What stays within is made
// in full.
TEST_F(KxSMFSong, FilesThatWouldMakeTooLargeASongAreRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        Bytes file;
        KxSMF::Limits limits;
        std::string refusal;  // empty: read
    };
    KxSMF::Limits small;
    small.trackBars = 4 * 100;  // the file's two chunks, the chord and chord-notes tracks, 100 bars
    small.noteBars = 2 * 100;
    Bytes manyNotes = smftest::header(0, 1, 960);
    Bytes body{0, 0x90, 0, 64};  // running status from there on
    for (int n = 1; n <= KxSMFImport::kMaxContainers; ++n) body.insert(body.end(), {0, std::uint8_t(n % 128), 64});
    body.insert(body.end(), {0, 0xFF, 0x2F, 0});
    manyNotes = smftest::cat({manyNotes, smftest::chunk("MTrk", body)});
    const Case cases[] = {
        {"3,000 one-note tracks over 9,999 bars", wideFile(3000, 9999, 1, false), {},
         "bars times tracks (30026997, at most 1000000)"},
        {"4 tracks of 2,048 notes held over 9,999 bars", wideFile(4, 9999, 2048, true), {},
         "notes times the bars they sound in (20477952, at most 4000000)"},
        {"a note-on past the count of containers", manyNotes, {}, "notes and other events (500001, at most 500000)"},
        {"one track over 100 bars at the limit", wideFile(1, 100, 2, true), small, ""},
        {"one track over 101 bars", wideFile(1, 101, 2, true), small, "bars times tracks (404, at most 400)"},
        {"three notes held over 100 bars", wideFile(1, 100, 3, true), small,
         "notes times the bars they sound in (300, at most 200)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::optional<KxSMF::Sentences> read;
        const std::size_t held =
            vdtest::peakBytesDuring([&] { read = KxSMF::SMFdecode(c.file, &doc, error, nullptr, c.limits); });
        if (c.refusal.empty()) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(read->front()->noOfBars(), 100);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_NE(error.find("too large to import: " + c.refusal), std::string::npos) << error;
        // The file's events as read (a few dozen bytes for each byte of the
        // file) and a sentence's empty bars, far below the hundreds of
        // megabytes a refused song would take.
        EXPECT_LT(held, (8u << 20) + 32 * c.file.size()) << "bytes held on the way to the refusal";
    }
    EXPECT_LT(wideFile(3000, 9999, 1, false).size(), 70u * 1024) << "the first case stays a small file";
}

// A large song from elsewhere, 64 tracks of a note a beat over 1,000 bars,
// is far from the limits and reads whole.
TEST_F(KxSMFSong, ALargeSongStillReads) {
    Bytes conductor{0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x2F, 0};
    Bytes part;
    for (int beat = 0; beat < 4000; ++beat) {
        putVarLength(part, beat == 0 ? 0 : 480);
        part.insert(part.end(), {0x90, std::uint8_t(48 + beat % 24), 80});
        putVarLength(part, 480);
        part.insert(part.end(), {0x80, std::uint8_t(48 + beat % 24), 0});
    }
    part.insert(part.end(), {0, 0xFF, 0x2F, 0});
    Bytes file = smftest::cat({smftest::header(1, 65, 960), smftest::chunk("MTrk", conductor)});
    const Bytes chunk = smftest::chunk("MTrk", part);
    for (int t = 0; t < 64; ++t) file.insert(file.end(), chunk.begin(), chunk.end());
    std::string error;
    auto read = KxSMF::SMFdecode(file, &doc, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 1u);
    const KxSentence& s = *read->front();
    EXPECT_EQ(s.noOfBars(), 1000);
    ASSERT_EQ(s.instruments().size(), 65u);
    EXPECT_EQ(s.instruments().back()->contents().size(), 4000u);
}
