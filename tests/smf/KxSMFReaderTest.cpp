/*
 * Feeds the SMF reader small files, built byte by byte or by the writer, and compares what comes
 * back as text or as tick lists. Two kinds of failure are kept apart: a broken header or chunk
 * layout refuses the whole file with an error, while bad data inside a track keeps the events
 * before it and adds a warning. Expected ticks are at 960 per quarter whatever the file's own
 * division, unless a test looks at rawTick. The last test covers the decoding of text bytes, which
 * needs no file.
 */
#include <gtest/gtest.h>

#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFText.h"
#include "midi/smf/KxSMFWriter.h"
#include "tests/smf/SmfTestSupport.h"

using smftest::Bytes;
using smftest::cat;
using smftest::chunk;
using smftest::header;
using smftest::smf;

namespace {

// Warnings follow after all the tracks, one per line, so an expected text without them also proves
// that there were none. With raw left false the ticks are the rescaled ones.
std::string readDump(const Bytes& bytes, bool raw = false) {
    std::string error;
    auto file = KxSMFReader::read(bytes, &error);
    if (!file) return "error: " + error;
    std::string out = smftest::dump(*file, raw);
    for (const auto& w : file->warnings) out += "warning: " + w + "\n";
    return out;
}

// Looks at the first track only. A refused file gives an empty list, which fails the caller's
// comparison instead of crashing.
std::vector<std::int64_t> ticks(const Bytes& bytes) {
    std::vector<std::int64_t> out;
    if (auto file = KxSMFReader::read(bytes, nullptr))
        for (const auto& e : file->tracks.at(0).events) out.push_back(e.tick);
    return out;
}

}  // namespace

// Everything the writer puts reads back as it was put, in sorted order.
TEST(KxSMFReader, ReadsWhatTheWriterWrote) {
    KxSMFWriter conductor;
    conductor.putTrackName("Song", 0);
    conductor.putMarker("Intro", 0);
    // 120 eighths a minute are 60 quarters, hence the 1000000 microseconds expected below.
    conductor.putTempo(*KxSMFWriter::microsecondsPerQuarter(120, 8), 0);
    conductor.putTimeSignatureNumerator(6, 8, 0);
    conductor.putKeySignature(-2, 1, 0);
    conductor.putTimeSignatureNumerator(7, 16, 5760);
    KxSMFWriter part;
    part.putnoteOn(60, 100, 3, 0);
    part.putnoteOff(60, 3, 864);
    // Put after the note-off of the same tick but expected before it. The writer also supplies the
    // F0 and F7 around the data.
    part.putSysEx(Bytes{0x43, 0x10}, 864);
    // With no bend asked for, one centred message is expected: E3 00 40, low seven bits first, is
    // 64 * 128 = 8192.
    part.putPitchBend(5, 0, 0, 10, 3, 1000);
    // Put last but expected first at tick 0, so that the program is set before the note sounds.
    part.putProgram(5, 3, 0);
    Bytes file = KxSMFWriter::makeHeaderData(2);
    for (auto* w : {&conductor, &part}) file = cat({file, KxSMFWriter::makeTrackChunk(*w->createTrackData())});
    EXPECT_EQ(readDump(file),
              "format 1 division 960 tracks 2\n"
              "track 0\n"
              "0 track_name 536f6e67\n0 marker 496e74726f\n0 tempo 1000000\n0 timesig 6 8\n0 keysig -2 1\n"
              "5760 timesig 7 16\n"
              "track 1\n"
              "0 msg c305\n0 msg 933c64\n864 msg f04310f7\n864 msg 833c00\n1000 msg e30040\n");
}

TEST(KxSMFReader, RescalesEachDeltaByItself) {
    // The delta 83 60 is 3 * 128 + 96 = 480 ticks, one quarter at this division.
    EXPECT_EQ(ticks(smf(1, 480, {{0x83, 0x60, 0x90, 60, 1}})), (std::vector<std::int64_t>{960}));
    EXPECT_EQ(ticks(smf(1, 96, {{1, 0x90, 60, 1}})), (std::vector<std::int64_t>{10}));
    Bytes ten;
    for (int i = 0; i < 10; ++i) ten.insert(ten.end(), {1, 0xFF, 0x01, 0});
    // One tick at 384 per quarter is 2.5 ticks at 960. Each delta is rounded to 3 before adding,
    // which gives 30; scaling the sum would give 25.
    auto t = ticks(smf(1, 384, {ten}));
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t.back(), 30) << "2.5 rounds up ten times";
}

TEST(KxSMFReader, ToleratesWhatTheStandardAllows) {
    // In the first case 62 64 after the text event and 64 0 after the SysEx still belong to the
    // 0x90 at the start. A SysEx lacking its closing F7 gets one in the dump, but an F7 escape
    // keeps its bytes as they are. The second MTrk of the chunk case lies beyond the one track
    // announced, so its bad byte causes no warning. In the last case a missing denominator byte
    // counts as exponent 0, giving 1.
    const struct {
        const char* name;
        Bytes file;
        const char* dump;
    } cases[] = {
        {"running status continues across meta and SysEx",
         smf(1, 960, {{0, 0x90, 60, 64, 0, 0xFF, 0x01, 1, 'x', 0, 62, 64, 0, 0xF0, 1, 0xF7, 10, 64, 0}}),
         "0 msg 903c40\n0 text 78\n0 msg 903e40\n0 msg f0f7\n10 msg 904000\n"},
        {"an F7 escape does not end the track",
         smf(1, 960, {{0, 0xF0, 3, 0x43, 0x12, 0x00, 5, 0xF7, 2, 0x34, 0xF7, 0, 0x90, 60, 64}}),
         "0 msg f0431200f7\n5 msg f734f7\n5 msg 903c40\n"},
        {"SysEx of length 0", smf(1, 960, {{0, 0xF0, 0, 1, 0xC0, 5}}), "0 msg f0f7\n1 msg c005\n"},
        {"events after the end of track are read", smf(1, 960, {{0, 0xFF, 0x2F, 0, 7, 0xB0, 7, 100}}),
         "7 msg b00764\n"},
        {"unknown chunks and a longer header are skipped",
         cat({chunk("MThd", {0, 1, 0, 1, 0x03, 0xC0, 0xAA, 0xBB}), chunk("XFIH", {1, 2, 3}),
              chunk("MTrk", {0, 0x90, 1, 2}), chunk("MTrk", {0xFF})}),
         "0 msg 900102\n"},
        {"tempo 0 and short signatures are kept for the import to judge",
         smf(1, 960, {{0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0xFF, 0x58, 1, 0, 0, 0xFF, 0x51, 0}}),
         "0 tempo 0\n0 timesig 0 1\n0 tempo 0\n"},
    };
    for (const auto& c : cases) {
        const std::string got = readDump(c.file);
        const auto at = got.find("track 0\n");
        // A refused file has no track line; stopping here keeps substr from starting at a
        // meaningless position.
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << got;
        // The 8 skips "track 0" and its newline. The comparison runs to the end of the text, so an
        // unexpected warning fails it too.
        EXPECT_EQ(got.substr(at + 8), c.dump) << c.name;
    }
}

TEST(KxSMFReader, RefusesWhatItCannotRead) {
    // A sound track, so that the defect in the header or chunk next to it is what gets the file
    // refused.
    const Bytes track = chunk("MTrk", {0, 0x90, 60, 64});
    // A division with its top bit set holds a negative frame rate and the ticks per frame: E9 is
    // -23, a rate that is refused, and E700 is rate 25 with 0 ticks. The JUNK length FFFFFFF8 plus
    // its 8-byte chunk header is exactly 2^32, so a 32-bit position would wrap round and never
    // leave that chunk. The sound track behind it is not reached, hence "holds only 0".
    const struct {
        Bytes file;
        const char* message;
    } cases[] = {
        {{}, "too short"},
        {Bytes(13, 0), "too short"},
        {cat({chunk("RIFF", {0, 1, 0, 1, 0x03, 0xC0}), track}), "\"MThd\""},
        {cat({chunk("MThd", {0, 1, 0, 1, 0x03}), Bytes{0}, track}), "header is too short"},
        {cat({Bytes{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 1, 3, 0xC0}, track}), "header runs past"},
        {cat({header(1, 1, 0), track}), "division is 0"},
        {cat({header(1, 1, 0xE928), track}), "frame rate (23)"},
        {cat({header(1, 1, 0xE700), track}), "0 ticks per frame"},
        {cat({header(1, 2, 960), track}), "announces 2 track chunks but holds only 1"},
        {cat({header(1, 1, 960), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90, 60}}), "Track chunk 1 runs past"},
        {cat({header(1, 1, 960), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x90, 60, 64}}),
         "Track chunk 1 runs past"},
        {cat({header(1, 1, 960), Bytes{'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xF8}, track}), "holds only 0"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(KxSMFReader::read(c.file, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Bad data inside a track ends that track; what came before stays.
TEST(KxSMFReader, BadTrackDataEndsTheTrackWithAWarning) {
    // With 14 bytes of file header and 8 of chunk header, this note takes bytes 22 to 25, counted
    // from 0. Each bad remainder therefore starts at byte 26, and the 0x80 in the fourth place of
    // its case is byte 29.
    const Bytes before{0, 0x90, 60, 64};
    const struct {
        Bytes rest;
        const char* warning;
    } cases[] = {
        {{0x81, 0x80, 0x80, 0x80, 0x00, 0x80, 60, 0}, "longer than four bytes at byte 26"},
        {{0x81, 0x80}, "variable-length number cut off"},
        {{0, 0xFF, 0x01}, "variable-length number cut off"},
        {{0, 0xFF}, "meta event without its type"},
        {{5}, "delta time without an event"},
        {{0, 0xF2, 1, 2}, "undefined status byte F2"},
        {{0, 0x90, 60, 0x80}, "data byte with bit 7 set at byte 29"},
        {{0, 0x90, 60}, "channel event cut off"},
        {{0, 0xFF, 0x01, 0x7F, 'a'}, "event longer than the rest of its track"},
        {{0, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 1}, "event longer than the rest of its track"},
    };
    for (const auto& c : cases) {
        const std::string got = readDump(smf(1, 960, {cat({before, c.rest})}));
        // The warning must follow the first note directly, so nothing of the broken event is kept.
        // Tracks count from 0 in the dump but from 1 in warnings.
        EXPECT_NE(got.find("track 0\n0 msg 903c40\nwarning: Track 1: "), std::string::npos) << got;
        EXPECT_NE(got.find(c.warning), std::string::npos) << got;
    }
    // Here 0x40 is the delta at byte 22, so 60 at byte 23 stands where a status byte is needed,
    // and no earlier event has set one.
    const std::string got = readDump(smf(1, 960, {{0x40, 60, 0}}));
    EXPECT_NE(got.find("a data byte before any status byte at byte 23"), std::string::npos) << got;
    EXPECT_NE(readDump(smf(1, 960, {{0, 0xFF, 0x01, 0, 0x40, 60, 0}})).find("data byte before any status"),
              std::string::npos)
        << "a meta event sets no running status";
}

TEST(KxSMFReader, SmpteTimeIsPlacedThroughTheTempoChanges) {
    // E7 is -25 for 25 frames a second and 28 is 40 ticks per frame. The delta 87 68 used below is
    // 7 * 128 + 104 = 1000 ticks, one second: 1920 ticks at 120 per quarter, 960 at 60.
    const std::uint16_t fps25x40 = 0xE728;  // 1000 ticks per second
    // 120 per quarter until a tempo change says otherwise.
    EXPECT_EQ(ticks(smf(1, fps25x40, {{0x87, 0x68, 0x90, 60, 1}})), (std::vector<std::int64_t>{1920}));
    // 60 per quarter from the start, then 120 from the first second on.
    EXPECT_EQ(ticks(smf(1, fps25x40, {{0,    0xFF, 0x51, 3,    0x0F, 0x42, 0x40, 0x87, 0x68, 0xFF,
                                       0x51, 3,    0x07, 0xA1, 0x20, 0x87, 0x68, 0x90, 60,   1}})),
              (std::vector<std::int64_t>{0, 960, 2880}));
    // Tempo changes of another track count too; a tempo of 0 is passed over.
    auto file = KxSMFReader::read(
        smf(1, 0xE364 /* 29.97 x 100 */, {{0, 0xFF, 0x51, 3, 0, 0, 0, 0x97, 0x35, 0x90, 60, 1}}), nullptr);
    ASSERT_TRUE(file);
    // E3 64 means 29.97 frames of 100 ticks, 2997 a second, and 97 35 is 23 * 128 + 53 = 2997. The
    // tempo of 0 leaves 120 per quarter in force, so one second is two quarters.
    EXPECT_EQ(file->tracks[0].events[1].tick, 1920);
    EXPECT_EQ(file->tracks[0].events[1].rawTick, 2997);
}

// A read fills the storage an earlier file let go of: it must hold nothing
// of that file, and files alive together, or moved, keep their own events.
TEST(KxSMFReader, FilesKeepTheirOwnEventsWhileStorageIsReused) {
    // The two files differ in track count, event count and division, so anything left over from
    // the other one would show in the dump. Ticks double here: the delta 0x60 is 96 and reads as
    // 192.
    const Bytes large = smf(1, 480, {{0, 0xFF, 0x01, 2, 'h', 'i', 0, 0x90, 60, 64, 0x60, 0x80, 60, 0},
                                     {0, 0xC1, 5, 0x10, 0x91, 62, 70, 0x10, 62, 0}});
    const Bytes small = smf(1, 960, {{0x20, 0xB2, 7, 100}});
    const std::string largeDump = readDump(large), smallDump = readDump(small);
    // Checked against literal text first, because the comparisons further down take these two
    // dumps as their measure.
    ASSERT_EQ(largeDump, "format 1 division 480 tracks 2\ntrack 0\n0 text 6869\n0 msg 903c40\n192 msg 803c00\n"
                         "track 1\n0 msg c105\n32 msg 913e46\n64 msg 913e00\n");
    ASSERT_EQ(smallDump, "format 1 division 960 tracks 1\ntrack 0\n32 msg b20764\n");
    EXPECT_EQ(readDump(small), smallDump) << "read into what the larger file left";

    auto first = KxSMFReader::read(large, nullptr);
    auto second = KxSMFReader::read(small, nullptr);
    ASSERT_TRUE(first && second);
    // Lets go of the first file's storage while the second is still alive, so the third read may
    // take it over but must not touch the second's events.
    first.reset();
    auto third = KxSMFReader::read(large, nullptr);
    ASSERT_TRUE(third);
    KxSMFFile moved = std::move(*third);
    // Destroys the object moved from; the events must now belong to moved alone.
    third.reset();
    EXPECT_EQ(smftest::dump(*second, false) + smftest::dump(moved, false), smallDump + largeDump);
}

TEST(KxSMFText, Utf8OrShiftJIS) {
    auto decode = [](const Bytes& b) { return KxSMFText::decode(b); };
    EXPECT_EQ(decode({'P', 'i', 'a', 'n', 'o'}), "Piano");
    EXPECT_EQ(decode({0xE3, 0x83, 0x94, 0xE3, 0x82, 0xA2, 0xE3, 0x83, 0x8E}), "ピアノ");
    // The same word in Shift_JIS. 0x83 can only continue a UTF-8 character, never start one, so
    // these bytes fail as UTF-8 and the other encoding is used.
    EXPECT_EQ(decode({0x83, 0x73, 0x83, 0x41, 0x83, 0x6D}), "ピアノ");
    // 5C stays a backslash, 83 41 is one two-byte character and B1 a single-byte half-width one.
    EXPECT_EQ(decode({0x5C, 0x83, 0x41, 0xB1}), "\\アｱ") << "ASCII stays ASCII";
    EXPECT_EQ(decode({0x87, 0x40}), "①") << "the vendor extension of Japanese files";
    EXPECT_FALSE(decode({0x80}));
    // 0x82 opens a two-byte Shift_JIS character whose second byte is absent, so neither encoding
    // fits and there is no result.
    EXPECT_FALSE(decode({'a', 0x82}));
    EXPECT_FALSE(decode({0xFD, 0xFE, 0xFF}));
    // In turn: an overlong form of NUL, the surrogate U+D800, U+110000 just above the last code
    // point, and a three-byte character cut short.
    for (const Bytes& bad :
         {Bytes{0xC0, 0x80}, Bytes{0xED, 0xA0, 0x80}, Bytes{0xF4, 0x90, 0x80, 0x80}, Bytes{0xE3, 0x83}})
        EXPECT_FALSE(KxSMFText::isValidUtf8(bad)) << smftest::hex(bad.data(), bad.size());
    // Each of the three bad bytes gets its own U+FFFD (EF BF BD), and the valid z after them
    // survives.
    EXPECT_EQ(KxSMFText::toUtf8("\xED\xA0\x80z"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}
