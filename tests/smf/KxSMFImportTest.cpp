/*
 * Builds Standard MIDI Files in memory, imports them and compares the result as plain text, so
 * that a failure shows the whole difference. The bytes come from KxSMFWriter, or are spelled out
 * where a test needs an exact or odd sequence. An import divides the song into sentences;
 * trackPlans gives the tracks of one sentence, and slice takes the same sentence index with one of
 * those plans and yields that track's notes and messages. Except in one size check the songs have
 * 960 ticks a quarter, so a 4/4 bar is 3840 ticks and a 3/4 or 6/8 bar 2880.
 */
#include <gtest/gtest.h>

#include "midi/smf/KxSMFImport.h"
#include "midi/smf/KxSMFWriter.h"
#include "tests/smf/SmfTestSupport.h"

using smftest::Bytes;
using smftest::smf;

namespace {

// If the writer yields no data, a chunk holding just an end of track stands in, so the file built
// around it stays well formed.
Bytes body(KxSMFWriter& w) {
    return w.createTrackData().value_or(Bytes{0, 0xFF, 0x2F, 0});
}

// A refused file is recorded as a failure with its message, and an import of a file without tracks
// is returned in its place, so the caller can go on without checking for null.
KxSMFImport load(const Bytes& bytes) {
    std::string error;
    auto import = KxSMFImport::make(bytes, &error);
    EXPECT_TRUE(import) << error;
    return import ? std::move(*import) : *KxSMFImport::make(smf(1, 960, {}), nullptr);
}

// One line a sentence. The tempo counts beats of the sentence's own denominator, so the same speed
// reads 120 in 4/4 and 240 in 6/8.
std::string sentences(const KxSMFImport& import) {
    std::string out;
    for (const auto& s : import.sentences())
        out += std::to_string(s.start) + "-" + std::to_string(s.end) + " " + std::to_string(s.numerator) + "/" +
               std::to_string(s.denominator) + " key " + std::to_string(s.accidentals) + "," + std::to_string(s.mode) +
               " bars " + std::to_string(s.noOfBars) + " tempo " + std::to_string(s.tempo) + "\n";
    return out;
}

// One line an item, in the order the slice holds them. Ticks count from the start of the song, not
// of the sentence.
std::string items(const KxSMFImport& import, const KxSMFImport::TrackSlice& slice) {
    std::string out;
    for (const auto& i : slice.items) {
        switch (i.kind) {
            case KxSMFImport::Item::Kind::Note:
                out += "note " + std::to_string(i.tick) + "-" + std::to_string(i.end) + " " + std::to_string(i.key) +
                       " " + std::to_string(i.velocity);
                break;
            case KxSMFImport::Item::Kind::Tempo:
                out += "tempo " + std::to_string(i.tick) + " " + std::to_string(i.tempo);
                break;
            case KxSMFImport::Item::Kind::SysEx:
            case KxSMFImport::Item::Kind::Message: {
                // The event's data leaves out its status byte, which is therefore printed
                // separately: status b2 with data 00 01 gives "b20001".
                const auto d = import.file().data(*i.event);
                out += (i.kind == KxSMFImport::Item::Kind::SysEx ? "sysex " : "msg ") + std::to_string(i.tick) + " " +
                       smftest::hex(&i.event->status, 1) + smftest::hex(d.data(), d.size());
                break;
            }
        }
        out += "\n";
    }
    return out;
}

// For files that must be refused. The tests look for a part of the message that names the limit
// and the count, so they also catch a refusal for the wrong reason.
std::string makeError(const Bytes& bytes) {
    std::string error;
    EXPECT_FALSE(KxSMFImport::make(bytes, &error));
    return error;
}

}  // namespace

// Two performances as the song writer lays them out read back as two
// sentences with their signatures and tempi; the part's set-up becomes
// messages at the first tick.
TEST(KxSMFImport, ReadsBackTheWritersLayout) {
    KxSMFWriter conductor, part;
    conductor.putTrackName("Doc", 0);
    conductor.putMarker("A", 0);
    conductor.putTempo(*KxSMFWriter::microsecondsPerQuarter(120, 4), 0);
    conductor.putTimeSignatureNumerator(4, 4, 0);
    conductor.putKeySignature(0, 0, 0);
    // Tick 7680 is two 4/4 bars in, so the first sentence ends on a bar line and has 2 bars.
    conductor.putMarker("B", 7680);
    conductor.putTempo(*KxSMFWriter::microsecondsPerQuarter(90, 8), 7680);
    conductor.putTimeSignatureNumerator(6, 8, 7680);
    conductor.putKeySignature(-1, 1, 7680);
    part.putTrackName("Piano", 0);
    part.putBank00(1, 2, 0);
    part.putBank32(3, 2, 0);
    part.putProgram(4, 2, 0);
    part.putVolume(100, 2, 0);
    // This one call comes back as the last four messages of the expected set-up: controllers 65
    // and 64 select parameter 0, then 06 sets 0c, which is 12, and 26 sets 0.
    part.putPicthBendRenge(12, 2, 0);
    part.putnoteOn(60, 100, 2, 0);
    part.putnoteOff(60, 2, 864);
    part.putDynamics(90, 2, 7680);
    part.putnoteOn(64, 80, 2, 12000);
    // The last event lies 5320 ticks into a sentence whose bars are 2880 long, so it needs 2 bars
    // and ends at 7680 + 5760 = 13440.
    part.putnoteOff(64, 2, 13000);
    auto import = load(smf(1, 960, {body(conductor), body(part)}));

    EXPECT_EQ(sentences(import),
              "0-7680 4/4 key 0,0 bars 2 tempo 120\n"
              "7680-13440 6/8 key -1,1 bars 2 tempo 90\n");
    for (std::size_t s = 0; s < 2; ++s) {
        const auto plans = import.trackPlans(s);
        ASSERT_EQ(plans.size(), 2u);
        EXPECT_TRUE(plans[0].isFirst);
        // The tempo at a sentence's first tick becomes the tempo of the sentence itself and is not
        // repeated as an item.
        EXPECT_TRUE(import.slice(s, plans[0]).items.empty()) << "the conductor holds no tempo change";
    }
    auto first = import.slice(0, import.trackPlans(0)[1]);
    EXPECT_EQ(first.title, "Piano");
    EXPECT_EQ(first.part, 2);
    EXPECT_EQ(first.viewType, 2);
    EXPECT_EQ(items(import, first),
              "msg 0 b20001\nmsg 0 b22003\nmsg 0 c204\nmsg 0 b20764\nmsg 0 b26500\nmsg 0 b26400\n"
              "msg 0 b2060c\nmsg 0 b22600\nnote 0-864 60 100\n");
    auto second = import.slice(1, import.trackPlans(1)[1]);
    EXPECT_FALSE(second.title) << "the name lies in the first sentence";
    EXPECT_EQ(items(import, second), "msg 7680 b20b5a\nnote 12000-13000 64 80\n");
}

// A signature event opens a new sentence even when its values are rejected: the third one starts
// at 11520 with the same 6/8 and key as the second. No tempo is given, so every sentence shows 96,
// whatever its beat. The deltas AD 00 and 96 40 are 5760 and 2880 ticks, two 6/8 bars and one.
TEST(KxSMFImport, SignaturesStayInForceUntilChanged) {
    // 6/8 in C; D major from bar 3; a time signature of numerator 0 with an
    // unknown denominator and a key of 9 sharps change nothing; 5/16 at the end.
    const Bytes conductor{0,    0xFF, 0x58, 4,    6, 3, 24, 8,  0xAD, 0x00, 0xFF, 0x59, 2, 2, 0,
                          0xAD, 0x00, 0xFF, 0x58, 4, 0, 7,  24, 8,    0,    0xFF, 0x59, 2, 9, 0,
                          0x96, 0x40, 0xFF, 0x58, 4, 5, 4,  24, 8,    0,    0xFF, 0x2F, 0};
    KxSMFWriter part;
    // The note ends 100 ticks into the 5/16 sentence, whose bar is 5 * 240 = 1200 ticks, hence the
    // end at 15600.
    part.putnoteOn(60, 100, 0, 14400);
    part.putnoteOff(60, 0, 14500);
    auto import = load(smf(1, 960, {conductor, body(part)}));
    EXPECT_EQ(sentences(import),
              "0-5760 6/8 key 0,0 bars 2 tempo 96\n"
              "5760-11520 6/8 key 2,0 bars 2 tempo 96\n"
              "11520-14400 6/8 key 2,0 bars 1 tempo 96\n"
              "14400-15600 5/16 key 2,0 bars 1 tempo 96\n");
}

TEST(KxSMFImport, TheLastBarIsCompletedFromTheLastSentencesStart) {
    KxSMFWriter conductor, part;
    conductor.putTimeSignatureNumerator(4, 4, 0);
    conductor.putTimeSignatureNumerator(3, 4, 15360);
    conductor.putKeySignature(1, 0, 15360);
    part.putnoteOn(60, 100, 0, 21120);
    // This is 5860 ticks after 15360, just over two 3/4 bars, so three are made and the end is
    // 15360 + 8640 = 24000. Counting 3/4 bars from tick 0 would give 23040 instead.
    part.putnoteOff(60, 0, 21220);
    EXPECT_EQ(sentences(load(smf(1, 960, {body(conductor), body(part)}))),
              "0-15360 4/4 key 0,0 bars 4 tempo 96\n15360-24000 3/4 key 1,0 bars 3 tempo 96\n");

    // Without any signature: one sentence in C major 4/4, its last bar completed too.
    part.putnoteOn(60, 100, 0, 0);
    // The writer is used again after its data was taken. The expected two bars hold only if it
    // started empty: the earlier note, ending at 21220, would have made six.
    part.putnoteOff(60, 0, 4000);
    EXPECT_EQ(sentences(load(smf(1, 960, {body(part)}))), "0-7680 4/4 key 0,0 bars 2 tempo 96\n");
    EXPECT_EQ(sentences(load(smf(1, 960, {{0, 0xFF, 0x2F, 0}}))), "0-15360 4/4 key 0,0 bars 4 tempo 96\n");
}

// The song lasts to its tracks' last end of track, where a writer closes
// silent bars; silence that would make the song too large is left out, the
// song then ending with its last event.
TEST(KxSMFImport, TheSongEndsWithItsTracksEnd) {
    // Builds one 3/4 chunk with a note from 0 to 480; endDelta is the encoded distance from the
    // note's end to the end of track.
    auto song = [](std::initializer_list<std::uint8_t> endDelta) {
        Bytes chunk{0, 0xFF, 0x58, 4, 3, 2, 24, 8, 0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};
        chunk.insert(chunk.end(), endDelta);
        chunk.insert(chunk.end(), {0xFF, 0x2F, 0});
        return smf(1, 960, {chunk});
    };
    // C3 60 is 8672 ticks, so the end of track lies at 9152. That is past three bars of 2880, and
    // the fourth is completed to 11520.
    EXPECT_EQ(sentences(load(song({0xC3, 0x60}))), "0-11520 3/4 key 0,0 bars 4 tempo 96\n")
        << "the end of track lies in bar 4";
    // The largest delta the format can hold would make far too many bars, so the song is measured
    // to the note's end at 480 and gets one bar.
    EXPECT_EQ(sentences(load(song({0xFF, 0xFF, 0xFF, 0x7F}))), "0-2880 3/4 key 0,0 bars 1 tempo 96\n")
        << "268 million ticks of silence";
}

// A song shorter than one bar that names no metre is a four-bar sketch; one
// that names its metre keeps its one completed bar.
TEST(KxSMFImport, ASongShorterThanABarWithoutSignaturesGetsFourBars) {
    KxSMFWriter part;
    part.putnoteOn(60, 100, 0, 0);
    // Tick 1000 is inside the first bar. A song that gets past 3840 is not treated this way: a
    // note ending at 4000 gives just two bars.
    part.putnoteOff(60, 0, 1000);
    EXPECT_EQ(sentences(load(smf(1, 960, {body(part)}))), "0-15360 4/4 key 0,0 bars 4 tempo 96\n");
    KxSMFWriter signed34;
    signed34.putTimeSignatureNumerator(3, 4, 0);
    signed34.putnoteOn(60, 100, 0, 0);
    signed34.putnoteOff(60, 0, 1000);
    EXPECT_EQ(sentences(load(smf(1, 960, {body(signed34)}))), "0-2880 3/4 key 0,0 bars 1 tempo 96\n");
}

// What plays before the first signature is a first sentence from tick 0 in
// 4/4 and C major, as long as its stretch in whole bars, with its tempo; a
// lead-in that only names the track makes none.
TEST(KxSMFImport, EventsBeforeTheFirstSignatureMakeAFirstSentence) {
    KxSMFWriter w;
    w.putTempo(500000, 0);
    w.putnoteOn(60, 100, 0, 0);
    w.putnoteOff(60, 0, 100);
    // This note is still sounding when the signature comes at 5000, and its note-off is at 5200.
    w.putnoteOn(61, 100, 0, 4000);
    w.putTimeSignatureNumerator(3, 4, 5000);
    w.putKeySignature(2, 0, 5000);
    w.putnoteOn(62, 100, 0, 5000);
    w.putnoteOff(62, 0, 5100);
    w.putnoteOff(61, 0, 5200);
    auto import = load(smf(1, 960, {body(w)}));
    // The first sentence counts 2 bars, since 5000 ticks are more than one bar of 3840, yet it
    // ends at 5000 where the next begins. The second takes over the tempo of 120.
    EXPECT_EQ(sentences(import),
              "0-5000 4/4 key 0,0 bars 2 tempo 120\n"
              "5000-7880 3/4 key 2,0 bars 1 tempo 120\n");
    EXPECT_EQ(items(import, import.slice(0, import.trackPlans(0)[0])),
              "note 0-100 60 100\nnote 4000-5000 61 100\n")
        << "a note across the first signature is cut there, as at any boundary";
    // The late note-off of key 61 leaves no trace in the second sentence.
    EXPECT_EQ(items(import, import.slice(1, import.trackPlans(1)[0])), "note 5000-5100 62 100\n");

    KxSMFWriter named;
    named.putTrackName("Lead", 0);
    named.putTimeSignatureNumerator(4, 4, 3840);
    named.putnoteOn(62, 100, 0, 3840);
    named.putnoteOff(62, 0, 3940);
    // The song then starts at 3840, not at 0: the empty bar before the signature belongs to no
    // sentence.
    EXPECT_EQ(sentences(load(smf(1, 960, {body(named)}))), "3840-7680 4/4 key 0,0 bars 1 tempo 96\n");
}

TEST(KxSMFImport, EachSentenceHasOneTempo) {
    KxSMFWriter w;
    w.putTimeSignatureNumerator(4, 4, 0);
    w.putTempo(500000, 0);
    // This change lies inside the first sentence, so it stays an item there, and it is also the
    // speed that the 6/8 sentence takes over: 600000 microseconds a quarter are 100 quarters or
    // 200 eighths a minute.
    w.putTempo(600000, 1920);
    w.putTimeSignatureNumerator(6, 8, 3840);
    w.putTimeSignatureNumerator(2, 2, 6720);
    // A tempo on the sentence's first tick replaces the one carried over: 120 quarters a minute
    // are 60 halves.
    w.putTempo(500000, 6720);
    w.putnoteOn(60, 100, 0, 8000);
    // A tempo of 0 microseconds per quarter is passed over.
    auto import = load(smf(1, 960, {smftest::cat({{0, 0xFF, 0x51, 3, 0, 0, 0}, body(w)})}));
    EXPECT_EQ(sentences(import),
              "0-3840 4/4 key 0,0 bars 1 tempo 120\n"
              "3840-6720 6/8 key 0,0 bars 1 tempo 200\n"
              "6720-10560 2/2 key 0,0 bars 1 tempo 60\n");
    EXPECT_EQ(items(import, import.slice(0, import.trackPlans(0)[0])), "tempo 1920 100\n");
    // The note is never switched off, so it lasts to the end of its sentence.
    EXPECT_EQ(items(import, import.slice(2, import.trackPlans(2)[0])), "note 8000-10560 60 100\n");
}

// A section in another metre without a tempo of its own goes on at the same
// speed in quarter notes: 120 quarters a minute are 240 eighths, 60 halves.
TEST(KxSMFImport, ACarriedTempoKeepsItsSpeedInQuarterNotes) {
    KxSMFWriter w;
    w.putTimeSignatureNumerator(4, 4, 0);
    w.putTempo(500000, 0);
    w.putTimeSignatureNumerator(6, 8, 3840);
    w.putTimeSignatureNumerator(2, 2, 6720);
    w.putTimeSignatureNumerator(4, 4, 10560);
    // The last sentence needs an event of its own length to be measured by: the note ends 540
    // ticks after 10560, which makes one bar.
    w.putnoteOn(60, 100, 0, 11000);
    w.putnoteOff(60, 0, 11100);
    EXPECT_EQ(sentences(load(smf(1, 960, {body(w)}))),
              "0-3840 4/4 key 0,0 bars 1 tempo 120\n"
              "3840-6720 6/8 key 0,0 bars 1 tempo 240\n"
              "6720-10560 2/2 key 0,0 bars 1 tempo 60\n"
              "10560-14400 4/4 key 0,0 bars 1 tempo 120\n");
}

// All channels share one chunk here, so a plan names the channel it takes. Events that belong to
// no channel, such as the tempo change and the system exclusive message, go to the first plan
// alone and are not doubled, while the chunk's name goes to both. Channel 9 gets view type 3, the
// other one 2.
TEST(KxSMFImport, FormatZeroIsSplitByChannel) {
    KxSMFWriter w;
    w.putTrackName("Band", 0);
    w.putTempo(500000, 0);
    w.putTempo(400000, 960);
    w.putSysEx(Bytes{0x7E, 0x7F}, 0);
    w.putnoteOn(60, 100, 0, 0);
    w.putnoteOff(60, 0, 480);
    w.putnoteOn(36, 90, 9, 0);
    w.putnoteOff(36, 9, 240);
    const Bytes one = body(w);
    auto import = load(smftest::cat({smftest::header(0, 1, 960), smftest::chunk("MTrk", one)}));
    const auto plans = import.trackPlans(0);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].channel, 0);
    EXPECT_TRUE(plans[0].isFirst);
    EXPECT_EQ(plans[1].channel, 9);
    EXPECT_FALSE(plans[1].isFirst);
    const auto melody = import.slice(0, plans[0]);
    const auto drums = import.slice(0, plans[1]);
    EXPECT_EQ(melody.viewType, 2);
    EXPECT_EQ(melody.part, 0);
    EXPECT_EQ(drums.viewType, 3);
    EXPECT_EQ(drums.part, 9);
    EXPECT_EQ(melody.title, "Band");
    EXPECT_EQ(drums.title, "Band");
    // The tempo at tick 0 is missing since it is the sentence's own; the one at 960, 400000
    // microseconds a quarter, reads 150.
    EXPECT_EQ(items(import, melody), "sysex 0 f07e7f\nnote 0-480 60 100\ntempo 960 150\n");
    EXPECT_EQ(items(import, drums), "note 0-240 36 90\n");

    auto twoChunks =
        load(smftest::cat({smftest::header(0, 2, 960), smftest::chunk("MTrk", one), smftest::chunk("MTrk", one)}));
    // Format 0 stands for a single track. A file with more is still accepted, but it gets no
    // plans, so callers must cope with an empty list.
    EXPECT_TRUE(twoChunks.trackPlans(0).empty());
}

// The header here says format 2, and its chunks still become one track each. A channel of -1 means
// that the chunk is taken whole, with all its channels.
TEST(KxSMFImport, FormatOneMakesATrackPerChunk) {
    KxSMFWriter a, b;
    a.putnoteOn(60, 1, 5, 0);
    a.putnoteOn(61, 1, 3, 0);
    b.putnoteOn(36, 1, 9, 0);
    b.putnoteOn(50, 1, 2, 0);
    auto import = load(smf(2, 960, {{0, 0xFF, 0x2F, 0}, body(a), body(b)}));
    const auto plans = import.trackPlans(0);
    ASSERT_EQ(plans.size(), 3u);
    // A chunk without notes falls back to part 0. The others get 3 and 2, not the 5 and 9 of the
    // notes put first, and a note on channel 9 beside one on another channel does not give view
    // type 3.
    const int expected[][2] = {{2, 0}, {2, 3}, {3, 2}};  // view type, part
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plans[i].channel, -1);
        EXPECT_EQ(plans[i].isFirst, i == 0);
        const auto slice = import.slice(0, plans[i]);
        EXPECT_EQ(slice.viewType, expected[i][0]) << i;
        EXPECT_EQ(slice.part, expected[i][1]) << i;
    }
}

// A note ends at its own note-off, at a note-on of velocity 0, at the next note-on of the same
// key, or at the end of the sentence, whichever comes first. Key 64 shows the last case: it is on
// at 3000 and off at 4000, but the key signature at 3840 ends the sentence.
TEST(KxSMFImport, NotesArePairedPerKey) {
    const Bytes track{0,    0xFF, 0x59, 2,    0,    0,              // key signature at 0
                      0,    0x90, 60,   0x40,                       // C on
                      0x83, 0x60, 0x90, 60,   0x50,                 // C on again at 480: the first ends
                      0x83, 0x60, 0x80, 60,   0,                    // C off at 960
                      0x28, 0x80, 61,   0,                          // C# off without a note: dropped
                      0,    0x90, 62,   30,   0x64, 0x90, 62,   0,  // D 1000-1100, closed by velocity 0
                      0x8E, 0x6C, 0x90, 64,   70,                   // E on at 3000
                      0x86, 0x48, 0xFF, 0x59, 2,    1,    0,        // G major at 3840
                      0x81, 0x20, 0x80, 64,   0,    0x83, 0x60, 0xB0, 7, 1};
    auto import = load(smf(1, 960, {track}));
    ASSERT_EQ(import.sentences().size(), 2u);
    const auto first = import.slice(0, import.trackPlans(0)[0]);
    EXPECT_EQ(items(import, first),
              "note 0-480 60 64\nnote 480-960 60 80\nnote 1000-1100 62 30\nnote 3000-3840 64 70\n");
    // The expected counter is one more than the number of notes for a key that has some, 3 for two
    // notes and 2 for one, and 0 for a key without notes. A dropped note-off does not count.
    EXPECT_EQ(first.noteCounters[60], 3);
    EXPECT_EQ(first.noteCounters[61], 0);
    EXPECT_EQ(first.noteCounters[62], 2);
    EXPECT_EQ(first.noteCounters[64], 2);
    EXPECT_EQ(items(import, import.slice(1, import.trackPlans(1)[0])), "msg 4480 b00701\n")
        << "the rest of a cut note is lost";
}

// Unison on two channels of one chunk: each note-off ends the note-on of its
// own channel, in a chunk taken whole as in one split by channel.
TEST(KxSMFImport, NotesInUnisonOnTwoChannelsKeepTheirLengths) {
    const Bytes track{0,    0x90, 60, 100,        // channel 1 on at 0
                      0,    0x91, 60, 90,         // channel 2 on at 0
                      0x83, 0x60, 0x81, 60, 0,    // channel 2 off at 480
                      0x83, 0x60, 0x80, 60, 0,    // channel 1 off at 960
                      0,    0x91, 64, 80,         // channel 2 E on at 960
                      0,    0x90, 64, 70,         // channel 1 E on at 960
                      0x87, 0x40, 0x80, 64, 0,    // channel 1 off at 1920
                      0x87, 0x40, 0x81, 64, 0};   // channel 2 off at 2880
    // Format 1 takes the chunk as one track and format 0 makes one for each channel, so the same
    // four notes come out in a different order.
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        auto import = load(smf(format, 960, {track}));
        std::string all;
        for (const auto& plan : import.trackPlans(0)) all += items(import, import.slice(0, plan));
        // In format 1 the note-off at 480 comes from the second channel and must end the note of
        // velocity 90. Pairing by key alone could end the one of velocity 100 there. Notes that
        // start together are listed with the earlier end first.
        const std::string expected = format == 1
            ? "note 0-480 60 90\nnote 0-960 60 100\nnote 960-1920 64 70\nnote 960-2880 64 80\n"
            : "note 0-960 60 100\nnote 960-1920 64 70\nnote 0-480 60 90\nnote 960-2880 64 80\n";
        EXPECT_EQ(all, expected);
    }
}

TEST(KxSMFImport, TheFirstChunksNameIsTheSongsTitle) {
    KxSMFWriter conductor, part;
    conductor.putTrackName("Night Song", 0);
    part.putTrackName("Melody", 0);
    part.putnoteOn(60, 100, 0, 0);
    part.putnoteOff(60, 0, 100);
    const Bytes named = body(conductor), melody = body(part);
    EXPECT_EQ(load(smf(1, 960, {named, melody})).title(), "Night Song");
    EXPECT_EQ(load(smf(1, 960, {melody, named})).title(), "Melody");
    // A name in a later chunk does not stand in for a missing one in the first.
    EXPECT_FALSE(load(smf(1, 960, {{0, 0xFF, 0x2F, 0}, named})).title());
}

TEST(KxSMFImport, MessagesAndNames) {
    const Bytes track{0,    0xFF, 0x03, 6,   0x83, 0x73, 0x83, 0x41, 0x83, 0x6D,  // Shift JIS name
                      0,    0xFF, 0x03, 1,   0x80,                                // not a name: ignored
                      0,    0xFF, 0x03, 0,                                        // empty: ignored
                      0,    0xB0, 7,    100, 0,    0xA0, 60,   16,   0,    0xD0, 32,   0, 0xE0, 0,
                      0x40, 0,    0xC0, 5,   0,    0xFF, 0x01, 1,    'x',  0,    0xF7, 1, 0x10};
    auto import = load(smf(1, 960, {track}));
    const auto slice = import.slice(0, import.trackPlans(0)[0]);
    // The name's bytes are converted to UTF-8, and neither the unreadable name nor the empty one
    // after it replaces it.
    EXPECT_EQ(slice.title, "ピアノ");
    // The text event and the F7 packet yield no items. Messages with status d0 and c0 have one
    // data byte, the others two.
    EXPECT_EQ(items(import, slice), "msg 0 b00764\nmsg 0 a03c10\nmsg 0 d020\nmsg 0 e00040\nmsg 0 c005\n");
}

TEST(KxSMFImport, RefusesSongsTooLargeToMake) {
    EXPECT_NE(makeError(Bytes{'M', 'T'}).find("too short"), std::string::npos) << "reader errors pass through";

    KxSMFWriter w;
    // The note starts exactly 20001 bars of 4/4 after tick 0, one more than allowed.
    w.putnoteOn(60, 1, 0, 3840 * 20001);
    EXPECT_NE(makeError(smf(1, 960, {body(w)})).find("bars (20001, at most 20000)"), std::string::npos);
    // At one tick a quarter a bar is only 4 ticks, so a single longest delta already spans some 67
    // million bars.
    EXPECT_NE(makeError(smf(1, 1, {{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1}})).find("too large to import"),
              std::string::npos);

    Bytes late;  // a time signature just before the last tick: its sentence would end beyond it
    for (int i = 0; i < 7; ++i) late.insert(late.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0});
    // Seven longest deltas and this one of 268435355 put the signature at tick 2147483540, only
    // 107 below the largest signed 32-bit value. The count in the message lies above that value,
    // so the check has to work in a wider range.
    late.insert(late.end(), {0xFF, 0xFF, 0xFF, 0x1B, 0xFF, 0x58, 4, 4, 2, 24, 8});
    EXPECT_NE(makeError(smf(1, 960, {late})).find("ticks (2147498912"), std::string::npos);

    // The loop includes 2000 and so makes 2001 sentences of one bar each, which keeps the song far
    // below the limit on bars.
    for (int i = 0; i <= 2000; ++i) w.putTimeSignatureNumerator(4, 4, 3840 * i);
    EXPECT_NE(makeError(smf(1, 960, {body(w)})).find("sentences (2001"), std::string::npos);

    // 1990 sentences pass the check that refused 2001, but with 102 tracks they would make 202980
    // slices, so the product is limited as well.
    for (int i = 0; i < 1990; ++i) w.putTimeSignatureNumerator(4, 4, 3840 * i);
    // The header must announce 102 chunks: the one with the signatures and the 101 empty ones
    // added below.
    Bytes many = smftest::header(1, 102, 960);
    many = smftest::cat({many, smftest::chunk("MTrk", body(w))});
    for (int i = 0; i < 101; ++i) many = smftest::cat({many, smftest::chunk("MTrk", {0, 0xFF, 0x2F, 0})});
    EXPECT_NE(makeError(many).find("sentences times tracks"), std::string::npos);
}
