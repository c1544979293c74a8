/*
 * Checks, down to the single byte, what the writer makes of its put calls. A test puts events into
 * a KxSMFWriter and then calls createTrackData, which sorts the pending events by time and sort
 * id, writes them with delta times, adds the end-of-track event and empties the list. One writer
 * can therefore serve several cases in a row, as each body starts from nothing. Bend curves are
 * judged by tick and value instead, so their body is wrapped as a file and goes through
 * KxSMFReader.
 */
#include <gtest/gtest.h>

#include <utility>

#include "midi/smf/KxSMFReader.h"
#include "midi/smf/KxSMFWriter.h"
#include "tests/smf/SmfTestSupport.h"

using smftest::Bytes;

namespace {

// Bend events of one body as (tick, value).
std::vector<std::pair<std::int64_t, int>> bends(KxSMFWriter& w) {
    auto body = w.createTrackData();
    std::vector<std::pair<std::int64_t, int>> out;
    if (!body) return out;
    std::string error;
    auto file =
        KxSMFReader::read(smftest::cat({smftest::header(1, 1, 960), KxSMFWriter::makeTrackChunk(*body)}), &error);
    EXPECT_TRUE(file) << error;
    for (const auto& e : file->tracks[0].events) {
        EXPECT_EQ(e.kind(), 0xE0);
        // A bend carries its low seven bits first: the centre 8192 is stored as 0x00, 0x40, and
        // 0x40 << 7 gives 8192 again.
        out.emplace_back(e.tick, file->dataByte(e, 0) | (file->dataByte(e, 1) << 7));
    }
    return out;
}

Bytes body(KxSMFWriter& w) {
    // A missing body becomes empty bytes, so the comparison in the test fails instead of an empty
    // optional being read. The call also empties the writer.
    return w.createTrackData().value_or(Bytes{});
}

}  // namespace

TEST(KxSMFWriter, VariableLengthQuantities) {
    // Seven bits go into each byte, and all but the last have the top bit set: 128 is 1 and 0,
    // hence 0x81, 0x00. Four bytes hold 28 bits, so 0x0FFFFFFF is the ceiling for larger values,
    // and negative ones become 0.
    const std::pair<std::int64_t, Bytes> cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0xFF, 0xFF, 0xFF, 0x7F}},  // never a fifth byte
        {-5, {0x00}},
    };
    for (const auto& [value, bytes] : cases) EXPECT_EQ(KxSMFWriter::varLength(value), bytes) << value;
}

TEST(KxSMFWriter, HeaderAndTrackChunk) {
    // The header has format 1 and 960 ticks per quarter, 0x03C0.
    EXPECT_EQ(KxSMFWriter::makeHeaderData(3), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x03, 0xC0}));
    EXPECT_EQ(KxSMFWriter::makeTrackChunk(Bytes{0x00, 0xFF, 0x2F, 0x00}),
              (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
    KxSMFWriter w;
    EXPECT_FALSE(w.createTrackData()) << "an empty list gives no body";
}

// The set-up of a part followed by one quarter note, put in scrambled order:
// at one tick the sort ids decide, a note-off before a note-on.
TEST(KxSMFWriter, EventsOfOneTickComeInSortIdOrder) {
    KxSMFWriter w;
    w.putnoteOff(60, 0, 864);
    w.putnoteOn(60, 100, 0, 0);
    w.putPicthBendRenge(12, 0, 0);
    w.putDynamics(127, 0, 0);
    w.putPan(64, 0, 0);
    w.putChorus(0, 0, 0);
    w.putReverb(40, 0, 0);
    w.putVolume(100, 0, 0);
    w.putProgram(0, 0, 0);
    w.putBank32(0, 0, 0);
    w.putBank00(0, 0, 0);
    w.putTrackName("P", 0);
    // The name leads, then bank, program, controllers, and bend range before the first note.
    // Controllers 0x65 and 0x64 must precede 0x06 and 0x26, since they select the parameter that
    // the data entry sets. The note-off at 864 has the delta 0x86, 0x60, which is 6 * 128 + 96.
    EXPECT_EQ(body(w), (Bytes{0,    0xFF, 0x03, 1,    'P',  0,    0xB0, 0x00, 0,    0,    0xB0, 0x20, 0,
                              0,    0xC0, 0,    0,    0xB0, 0x07, 100,  0,    0xB0, 0x5B, 40,   0,    0xB0,
                              0x5D, 0,    0,    0xB0, 0x0A, 64,   0,    0xB0, 0x0B, 127,  0,    0xB0, 0x65,
                              0,    0,    0xB0, 0x64, 0,    0,    0xB0, 0x06, 12,   0,    0xB0, 0x26, 0,
                              0,    0x90, 60,   100,  0x86, 0x60, 0x80, 60,   0,    0,    0xFF, 0x2F, 0}));
    // Taking the body has emptied the list, so nothing of the first part turns up in the second
    // body below.
    EXPECT_EQ(w.pendingCount(), 0u);

    w.putKeySignature(0, 0, 0);
    w.putTimeSignatureNumerator(4, 4, 0);
    w.putTempo(*KxSMFWriter::microsecondsPerQuarter(120, 4), 0);
    w.putMarker("S", 0);
    w.putTrackName("D", 0);
    w.putnoteOn(62, 90, 0, 0);
    w.putnoteOff(62, 0, 0);
    EXPECT_EQ(body(w), (Bytes{0,    0xFF, 0x03, 1,    'D',  0, 0xFF, 0x06, 1,    'S',  0,    0xFF, 0x51, 3, 0x07,
                              0xA1, 0x20, 0,    0xFF, 0x58, 4, 4,    2,    0x18, 0x08, 0,    0xFF, 0x59, 2, 0,
                              0,    0,    0x80, 62,   0,    0, 0x90, 62,   90,   0,    0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, EqualEventsKeepTheirOrder) {
    KxSMFWriter w;
    // All three texts share tick and kind, so a sort that is not stable could reorder them. "z" is
    // put last but its earlier tick brings it to the front.
    for (char c : std::string("cab")) w.putText(std::string(1, c), 10);
    w.putText("z", 5);
    EXPECT_EQ(body(w), (Bytes{5,    0xFF, 0x01, 1, 'z',  5,    0xFF, 0x01, 1, 'c',  0,    0xFF,
                              0x01, 1,    'a',  0, 0xFF, 0x01, 1,    'b',  0, 0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, ValuesAreMaskedToTheirRanges) {
    KxSMFWriter w;
    w.putnoteOn(130, 200, 17, 0);  // key 2, velocity at most 127, channel 1
    w.putnoteOn(60, 0, 0, 0);      // never a note-on of velocity 0
    // Volume is masked, not clamped: -1 & 0x7F is 127. Velocity above is clamped, as masking 200
    // would give 72.
    w.putVolume(-1, 0, 0);
    w.putProgram(128 + 5, 31, 0);
    // The first message loses the top bits of its data bytes, and the second its surplus third
    // byte, as a program change has one data byte. The other three leave nothing: one is too
    // short, one is no channel message, one has no status byte.
    const Bytes m[] = {{0xB0, 0x87, 0xFF}, {0xC2, 0x05, 0x09}, {0xB0, 0x07}, {0xF2, 0x01, 0x02}, {0x40, 0, 0}};
    for (const auto& msg : m) w.putSimpleMIDIMessage(msg, int(msg.size()), 0);
    EXPECT_EQ(body(w), (Bytes{0,    0xCF, 0x05, 0,    0xB0, 0x07, 0x7F, 0,  0xB0, 0x07, 0x7F, 0,    0xC2,
                              0x05, 0,    0x91, 0x02, 0x7F, 0,    0x90, 60, 1,    0,    0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, TempoIsNeverZero) {
    EXPECT_EQ(KxSMFWriter::microsecondsPerQuarter(120, 4), 500000u);
    // The tempo counts beats of the denominator: 120 eighths a minute are 60 quarters, so a
    // quarter lasts twice as long as in 4/4.
    EXPECT_EQ(KxSMFWriter::microsecondsPerQuarter(120, 8), 1000000u);
    EXPECT_EQ(KxSMFWriter::microsecondsPerQuarter(120, 2), 250000u);
    EXPECT_EQ(KxSMFWriter::microsecondsPerQuarter(1e9f, 4), 1u);
    // One beat a minute would be 60000000 microseconds, more than the three bytes of a tempo event
    // hold, so the result stops at 0xFFFFFF.
    EXPECT_EQ(KxSMFWriter::microsecondsPerQuarter(1, 4), 0xFFFFFFu);
    EXPECT_FALSE(KxSMFWriter::microsecondsPerQuarter(0, 4));
    EXPECT_FALSE(KxSMFWriter::microsecondsPerQuarter(-3, 4));
    EXPECT_FALSE(KxSMFWriter::microsecondsPerQuarter(120, 0));

    KxSMFWriter w;
    w.putTempo(0, 0);
    EXPECT_FALSE(w.createTrackData());
    // Too large a value is capped; cutting it to its low 24 bits would leave 0x345678.
    w.putTempo(0x12345678, 0);
    EXPECT_EQ(body(w), (Bytes{0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, SignaturesCarryWhatAFileCanSay) {
    const struct {
        // The file stores the denominator as a power of two, rounded down when it is none: 12
        // becomes 3, meaning 8. A numerator must fit one byte, so 256 writes nothing.
        int numerator, denominator;
        int dd;  // -1: nothing written
    } times[] = {{4, 4, 2},  {6, 8, 3},  {2, 2, 1},  {7, 16, 4}, {3, 1, 0},
                 {5, 12, 3}, {9, 64, 6}, {0, 4, -1}, {4, 0, -1}, {256, 4, -1}};
    for (const auto& t : times) {
        KxSMFWriter w;
        w.putTimeSignatureNumerator(t.numerator, t.denominator, 0);
        auto b = w.createTrackData();
        if (t.dd < 0) {
            EXPECT_FALSE(b) << t.numerator << "/" << t.denominator;
        } else {
            EXPECT_EQ(*b, (Bytes{0, 0xFF, 0x58, 4, std::uint8_t(t.numerator), std::uint8_t(t.dd), 0x18, 0x08, 0, 0xFF,
                                 0x2F, 0}))
                << t.numerator << "/" << t.denominator;
        }
    }
    KxSMFWriter w;
    // Three flats are stored as the signed byte 0xFD. A mode other than 0 is written as 1 here,
    // and eight accidentals are outside the range, so the third call adds no event.
    w.putKeySignature(-3, 1, 0);
    w.putKeySignature(2, 5, 1);
    w.putKeySignature(8, 0, 2);
    EXPECT_EQ(body(w), (Bytes{0, 0xFF, 0x59, 2, 0xFD, 1, 1, 0xFF, 0x59, 2, 2, 1, 0, 0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, SysExIsWrittenWholeOrNotAtAll) {
    KxSMFWriter w;
    // The caller passes the data without F0 and F7. The length 5 counts four data bytes and the
    // closing F7; a data byte with its top bit set, as in the third call, drops the whole message.
    w.putSysEx(Bytes{0x7E, 0x7F, 0x09, 0x01}, 0);
    w.putSysEx(Bytes{}, 0);
    w.putSysEx(Bytes{0x41, 0x80}, 0);
    EXPECT_EQ(body(w), (Bytes{0, 0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0, 0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, TimesAndTextsStayWritable) {
    KxSMFWriter w;
    // The literal is split because a hex escape takes in every hex digit that follows, and "e"
    // would join \x9F.
    w.putText(
        "Stra\xC3\x9F"
        "e",
        -20);                 // valid UTF-8 stays, a time below 0 becomes 0
    w.putText("a\xFF", 128);  // a stray byte becomes U+FFFD
    // The time is capped at 0x0FFFFFFF; less the 128 ticks already passed, that leaves the delta
    // 0xFF, 0xFF, 0xFE, 0x7F.
    w.putnoteOn(1, 1, 0, std::int64_t(1) << 40);
    EXPECT_EQ(body(w), (Bytes{0,   0xFF, 0x01, 7,    'S',  't',  'r',  'a',  0xC3, 0x9F, 'e', 0x81, 0x00, 0xFF, 0x01, 4,
                              'a', 0xEF, 0xBF, 0xBD, 0xFF, 0xFF, 0xFE, 0x7F, 0x90, 1,    1,   0,    0xFF, 0x2F, 0}));
}

TEST(KxSMFWriter, BendCurves) {
    KxSMFWriter w;
    // Type 1 rises from 2 semitones below and ends once it passes the centre.
    w.putPitchBend(1, 50, 2, 240, 0, 1000);
    // Two semitones of a range of twelve are about 1365 of the 8192 below the centre. A value
    // comes every 30 ticks, and the rise speeds up: 86, 256, 427, 597. The centre is reached after
    // 120 ticks, 50 percent of the note.
    EXPECT_EQ(bends(w), (std::vector<std::pair<std::int64_t, int>>{
                            {1000, 6826}, {1030, 6912}, {1060, 7168}, {1090, 7595}, {1120, 8192}, {1150, 8192}}));
    // Type 2 falls over the last half, then returns to the centre one step after the note.
    w.putPitchBend(2, 50, 2, 240, 0, 0);
    EXPECT_EQ(bends(w), (std::vector<std::pair<std::int64_t, int>>{
                            {120, 8192}, {150, 8107}, {180, 7851}, {210, 7424}, {240, 6826}, {270, 8192}}));
    // Type 4 writes only changes.
    w.putPitchBend(4, 0, 2, 300, 0, 0);
    // The last centre repeats the value before it on purpose: the return one step after the note,
    // 300 + 30, is written regardless.
    EXPECT_EQ(bends(w), (std::vector<std::pair<std::int64_t, int>>{{0, 8192}, {180, 9558}, {270, 8192}, {330, 8192}}));
    w.putPitchBend(5, 50, 2, 300, 0, 7);
    EXPECT_EQ(bends(w), (std::vector<std::pair<std::int64_t, int>>{{7, 8192}}));
    // Type 3 stays within the range and never repeats a capped centre.
    w.putPitchBend(3, 0, 2, 600, 0, 0);
    auto curve = bends(w);
    ASSERT_FALSE(curve.empty());
    EXPECT_EQ(curve.back(), (std::pair<std::int64_t, int>{630, 8192}));
    // The closing return to the centre is left out, as it is checked above.
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        EXPECT_LE(curve[i].second, 8192);
        EXPECT_GE(curve[i].second, 0);
        if (i > 0 && curve[i].first > curve[i - 1].first + 30) {
            EXPECT_EQ(curve[i - 1].second, 8192) << "only a capped centre is skipped";
        }
    }
    // Nothing for another type, a note without duration, or extreme values that would overflow.
    w.putPitchBend(0, 50, 2, 240, 0, 0);
    w.putPitchBend(6, 50, 2, 240, 0, 0);
    w.putPitchBend(1, 50, 2, 0, 0, 0);
    EXPECT_TRUE(bends(w).empty());
    // The four curves pile up in one writer and are read back together.
    w.putPitchBend(1, 1, 1000000, 240, 0, 0);
    w.putPitchBend(2, 1000, -1000000, 240, 0, 0);
    w.putPitchBend(2, -100000, 2, 240, 0, 0);
    w.putPitchBend(4, 50, INT32_MAX, 240, 0, 0);
    for (const auto& [tick, value] : bends(w)) {
        EXPECT_GE(tick, 0);
        EXPECT_LE(value, 16383);
    }
}
