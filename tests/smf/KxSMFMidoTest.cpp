// Debian's python3-mido as an independent reader (and writer) of our files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"
#include "tests/smf/SmfTestSupport.h"

using smftest::Bytes;

namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kTool = std::string(VD_SMF_TEST_DIR) + "/mido_tool.py";

// Fixture for tests that hand files to a separate Python process. It probes for mido before each
// test and deletes the paths collected in _paths afterwards, so a test that makes its own file has
// to add the path there itself.
class KxSMFMido : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running. TearDown still runs,
        // with an empty list.
        if (!smftest::run({kPython, "-c", "import mido"})) GTEST_SKIP() << "python3-mido is not installed";
    }
    // The process id keeps test processes running at the same time from overwriting each other's
    // files. Within one process the same name gives the same path, so names must differ if files
    // are to coexist.
    std::string path(const std::string& name) {
        return (std::filesystem::temp_directory_path() / ("vd-smf-" + std::to_string(getpid()) + "-" + name)).string();
    }
    void TearDown() override {
        for (const auto& p : _paths) std::filesystem::remove(p);
    }
    std::string midoDump(const Bytes& bytes, const std::string& name) {
        const std::string p = path(name);
        // Recorded before the write, so that a half-written file is removed too. Removing a path
        // that was never created is no error.
        _paths.push_back(p);
        EXPECT_TRUE(smftest::writeFile(p, bytes));
        // A failed run becomes a sentence that cannot equal a real dump, so the caller's
        // comparison fails and shows the cause.
        return smftest::run({kPython, kTool, "dump", p}).value_or("mido could not read the file");
    }
    std::vector<std::string> _paths;
};

// Reads with our reader and returns text to hold against mido's. A refused file yields its error
// text; a warning fails the test but still returns the dump.
std::string ourDump(const Bytes& bytes, bool raw) {
    std::string error;
    auto file = KxSMFReader::read(bytes, &error);
    if (!file) return "error: " + error;
    EXPECT_TRUE(file->warnings.empty());
    return smftest::dump(*file, raw);
}

// Keeps the order of the lines and matches anywhere in them, which is why the message count
// searches for " msg " with its spaces.
std::vector<std::string> linesWith(const std::string& text, const std::string& what) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos) out.push_back(line);
    return out;
}

// A song as the writer lays it out: a conductor with three sections in
// different metres, a chord-name track and two parts with set-up, notes,
// bends, controllers, pressure and SysEx, deterministic but irregular.
Bytes writtenSong() {
    KxSMFWriter conductor, chords;
    // The literal is split because a hex escape takes every hex digit that follows: the b and e of
    // "ber" would otherwise join \x9C.
    conductor.putTrackName(
        "Verdanto \xC3\x9C"
        "ber",
        0);
    const struct {
        int numerator, denominator, bars, accidentals, mode;
        float tempo;
    } sections[] = {{4, 4, 3, 0, 0, 120}, {6, 8, 2, -3, 1, 132.5f}, {7, 16, 2, 4, 0, 90}, {3, 2, 1, -7, 0, 60}};
    std::int64_t offset = 0;
    for (const auto& s : sections) {
        conductor.putMarker("Section", offset);
        // The tempo counts beats of the denominator, not quarters: 132.5 eighths a minute are
        // 452830 microseconds each, so 905660 per quarter. The result is dereferenced unchecked,
        // so each tempo in the table must be one that converts.
        conductor.putTempo(*KxSMFWriter::microsecondsPerQuarter(s.tempo, s.denominator), offset);
        conductor.putTimeSignatureNumerator(s.numerator, s.denominator, offset);
        conductor.putKeySignature(s.accidentals, s.mode, offset);
        chords.putText("C#m7(9)", offset);
        // 3840 ticks make a whole note at 960 per quarter. Three bars of 4/4 take 3 * 4 * 960 =
        // 11520, where the 6/8 section starts; the sections end at 26400.
        offset += std::int64_t(s.bars) * s.numerator * (3840 / s.denominator);
    }
    // Put last although it falls inside the first section, so the writer has to sort it between
    // the tempos at 0 and 11520.
    conductor.putTempo(*KxSMFWriter::microsecondsPerQuarter(100, 4), 1920);

    // Must equal the number of chunks appended below: conductor, chords and two parts.
    Bytes file = KxSMFWriter::makeHeaderData(4);
    for (auto* w : {&conductor, &chords})
        file = smftest::cat({file, KxSMFWriter::makeTrackChunk(*w->createTrackData())});
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        // Unsigned arithmetic wraps by definition, and the fixed seed repeats the sequence on each
        // run. The upper half is used because the low bits of such a generator repeat after short
        // cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int channel : {0, 9}) {
        KxSMFWriter part;
        part.putTrackName(channel == 9 ? "Drums" : "Piano", 0);
        part.putBank00(0, channel, 0);
        part.putBank32(0, channel, 0);
        part.putProgram(int(next(128)), channel, 0);
        part.putVolume(100, channel, 0);
        part.putReverb(40, channel, 0);
        part.putChorus(0, channel, 0);
        part.putPan(64, channel, 0);
        part.putPicthBendRenge(12, channel, 0);
        for (std::int64_t t = 0; t < offset; t += 120 * (1 + next(4))) {
            const int key = 36 + int(next(48));
            // Lengths run from 60 to 959 while notes start 120 to 480 apart, so notes overlap and
            // the last ones may end after the final section.
            const std::int64_t length = 60 + next(900);
            // Velocity starts at 1, since a note-on with velocity 0 means note-off.
            part.putnoteOn(key, 1 + int(next(127)), channel, t);
            part.putnoteOff(key, channel, t + length);
            // Values 4 to 7 add nothing, so about half the notes stand alone.
            switch (next(8)) {
                case 0:
                    part.putPitchBend(1 + int(next(5)), int(next(101)), 1 + int(next(2)), length, channel, t);
                    break;
                case 1: part.putDynamics(int(next(128)), channel, t); break;
                case 2: {
                    const Bytes pressure{std::uint8_t(0xA0 | channel), std::uint8_t(key), std::uint8_t(next(128))};
                    // The length has to match the status: key pressure (A0) has two data bytes,
                    // channel pressure (D0) below only one.
                    part.putSimpleMIDIMessage(pressure, 3, t);
                    const Bytes channelPressure{std::uint8_t(0xD0 | channel), std::uint8_t(next(128))};
                    part.putSimpleMIDIMessage(channelPressure, 2, t);
                    break;
                }
                case 3: part.putSysEx(Bytes{0x41, 0x10, 0x42, 0x12, std::uint8_t(next(128))}, t); break;
                default: break;
            }
        }
        file = smftest::cat({file, KxSMFWriter::makeTrackChunk(*part.createTrackData())});
    }
    return file;
}

}  // namespace

TEST_F(KxSMFMido, ReadsOurFilesAsWeDo) {
    const Bytes file = writtenSong();
    const std::string mido = midoDump(file, "written.mid");
    EXPECT_EQ(mido, ourDump(file, true));
    // Guards against two dumps that agree only because both hold next to nothing.
    EXPECT_GT(linesWith(mido, " msg ").size(), 500u);
    EXPECT_EQ(linesWith(mido, "tempo"),
              (std::vector<std::string>{"0 tempo 500000", "1920 tempo 600000", "11520 tempo 905660",
                                        "17280 tempo 2666666", "20640 tempo 500000"}));
    EXPECT_EQ(linesWith(mido, "timesig"), (std::vector<std::string>{"0 timesig 4 4", "11520 timesig 6 8",
                                                                    "17280 timesig 7 16", "20640 timesig 3 2"}));
    EXPECT_EQ(linesWith(mido, "keysig"),
              (std::vector<std::string>{"0 keysig 0 0", "11520 keysig -3 1", "17280 keysig 4 0", "20640 keysig -7 0"}));
}

// mido writes running status; we read its files as it does.
TEST_F(KxSMFMido, WeReadMidosFilesAsItDoes) {
    const std::string p = path("mido.mid");
    _paths.push_back(p);
    // Fatal, since the rest of the test needs the file mido writes here.
    ASSERT_TRUE(smftest::run({kPython, kTool, "make", p}));
    const Bytes file = smftest::readFile(p);
    const std::string mido = smftest::run({kPython, kTool, "dump", p}).value_or("");
    EXPECT_EQ(mido, ourDump(file, true));
    EXPECT_NE(mido.find("timesig 5 16"), std::string::npos);

    auto ours = KxSMFReader::read(file, nullptr);
    ASSERT_TRUE(ours);
    // The dumps were compared in raw form, so the scaled ticks are checked here, event by event.
    for (const auto& track : ours->tracks)
        for (const auto& e : track.events) EXPECT_EQ(e.tick, 2 * e.rawTick) << "480 per quarter doubles";
}
