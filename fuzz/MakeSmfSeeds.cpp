// Writes the Standard MIDI File fuzzers' seed corpus: a song as our writer
// writes it; formats 0, 1 and 2 with running status; every channel message
// and every meta event; SysEx whole, in packets and as an escape; the
// signatures, tempi and metres a song's sentences are made of, those it
// cannot hold among them; texts in each encoding the reader tells apart;
// SMPTE time; tracks cut off in each way the reader stops at; and songs of
// up to a few kilobytes whose metre changes inside bars under held notes.
// The tests' corpus (tests/smf/corpus) adds the files the reader refuses.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/SeedFile.h"
#include "midi/smf/KxSMFWriter.h"
#include "tests/smf/SmfTestSupport.h"

using smftest::Bytes;

namespace {

void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    if (!fuzzseeds::writeSeed(folder, name, bytes)) std::cerr << name << ": not written\n";
}

// A file of the format and division with one MTrk chunk per body.
Bytes file(int format, std::uint16_t division, const std::vector<Bytes>& bodies) {
    Bytes out = smftest::header(format, int(bodies.size()), division);
    for (const auto& b : bodies) out = smftest::cat({out, smftest::chunk("MTrk", b)});
    return out;
}

const Bytes kEnd{0, 0xFF, 0x2F, 0};

Bytes ended(Bytes body) {
    body.insert(body.end(), kEnd.begin(), kEnd.end());
    return body;
}

// A meta event at delta 0.
Bytes meta(std::uint8_t type, Bytes data) {
    Bytes out{0, 0xFF, type, std::uint8_t(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes written() {
    KxSMFWriter conductor, part;
    conductor.putTrackName("Song", 0);
    conductor.putTempo(500000, 0);
    conductor.putTimeSignatureNumerator(4, 4, 0);
    conductor.putKeySignature(-2, 1, 0);
    conductor.putTimeSignatureNumerator(6, 8, 3840);
    conductor.putTempo(400000, 4000);
    part.putTrackName("\x83\x73\x83\x41\x83\x6D", 0);
    part.putProgram(5, 1, 0);
    for (int i = 0; i < 12; ++i) {
        part.putnoteOn(60 + i, 100, 1, i * 480);
        part.putnoteOff(60 + i, 1, i * 480 + 400);
    }
    part.putSysEx(Bytes{0x7E, 0x7F, 0x09, 0x01}, 100);
    part.putPitchBend(1, 50, 2, 240, 1, 960);
    part.putSimpleMIDIMessage(Bytes{0xA1, 60, 10}, 3, 1000);
    Bytes song = KxSMFWriter::makeHeaderData(2);
    for (auto* w : {&conductor, &part}) {
        auto chunk = KxSMFWriter::makeTrackChunk(*w->createTrackData());
        song.insert(song.end(), chunk.begin(), chunk.end());
    }
    return song;
}

// One track of every channel message in running status, on the melody's
// channel and the drums', with a note-on of velocity 0 as its note-off, a
// note sounding again before its off, an off without an on and a note
// never switched off.
Bytes channelMessages() {
    return ended({0,    0x90, 60,   100,  0x60, 60,   0,    0,    64,   90,   0x30, 64,   70,   0x30, 0x80, 64,
                  0,    0x10, 64,   0,    0,    0x80, 99,   0,    0,    0xA0, 60,   33,   0,    0xB0, 0,    1,
                  0,    32,   2,    0,    7,    100,  0,    10,   20,   0,    11,   90,   0,    64,   127,  0,
                  0xC0, 40,   0,    41,   0,    0xD0, 50,   0,    0xE0, 0,    0x40, 0x10, 0x7F, 0x7F, 0,
                  0x99, 36,   110,  0,    42,   80,   0x60, 0x89, 36,   0,    0,    0x99, 42,   0,    0,
                  0x9F, 72,   64,   0x81, 0x40, 0xBF, 121,  0});
}

// Every meta event, in a conductor track, with the meta events the import
// takes given lengths it cannot read a value from as well.
Bytes everyMeta() {
    Bytes body;
    auto add = [&](const Bytes& b) { body.insert(body.end(), b.begin(), b.end()); };
    add(meta(0x00, {0, 7}));
    add(meta(0x01, {'t', 'e', 'x', 't'}));
    add(meta(0x02, {'(', 'c', ')'}));
    add(meta(0x03, {'S', 'o', 'n', 'g'}));
    add(meta(0x04, {'P', 'i', 'a', 'n', 'o'}));
    add(meta(0x05, {'l', 'a'}));
    add(meta(0x06, {'A'}));
    add(meta(0x07, {'c', 'u', 'e'}));
    add(meta(0x08, {'p', 'r', 'o', 'g'}));
    add(meta(0x09, {'p', 'o', 'r', 't'}));
    add(meta(0x20, {3}));
    add(meta(0x21, {1}));
    add(meta(0x51, {0x07, 0xA1, 0x20}));
    add(meta(0x54, {0x60, 0, 3, 0, 0}));
    add(meta(0x58, {3, 2, 24, 8}));
    add(meta(0x59, {0xFD, 1}));
    add(meta(0x7F, {0x00, 0x00, 0x41, 0x01}));
    add(meta(0x60, {1, 2, 3}));
    add(meta(0x51, {}));
    add(meta(0x51, {0, 0, 0}));
    add(meta(0x58, {5}));
    add(meta(0x59, {0x08, 0}));
    add({0x83, 0x60, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40});
    add({0, 0xFF, 0x59, 2, 0x04, 0});
    return ended(body);
}

// SysEx whole, in packets continued by F7 escapes, an escape of its own,
// one without its closing F7, one holding a status byte, one longer than a
// message the player sends, and one of no bytes at all.
Bytes sysEx() {
    Bytes body{0, 0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x10, 0xF0, 3, 0x43, 0x12, 0x00, 0x10, 0xF7, 2, 0x34,
               0xF7, 0x10, 0xF7, 3, 0x90, 60, 100, 0x10, 0xF0, 2, 0x41, 0x10, 0, 0xF0, 3, 0x41, 0x90, 0xF7,
               0, 0xF0, 0};
    Bytes longOne{0, 0xF0, 0x82, 0x2C};
    for (int i = 0; i < 299; ++i) longOne.push_back(std::uint8_t(i & 0x7F));
    longOne.push_back(0xF7);
    body.insert(body.end(), longOne.begin(), longOne.end());
    return ended(body);
}

// The signatures that split a song into sentences, one after the other:
// 3/4, 6/8 with a key of sharps, 5/4 in a minor key, a metre the song cannot
// hold (100/4), 4/1 and 7/64, then values it cannot take (a denominator of
// 2^7, a numerator of 0, a key of eight flats), each keeping the rest; a
// tempo inside a sentence; a note before the first signature and one held
// across a boundary.
Bytes signatures() {
    return ended({0,    0x90, 50,   64,   0x60, 0x80, 50,   0,    0,    0xFF, 0x58, 4,    3,    2,    24,
                  8,    0,    0xFF, 0x51, 3,    0x09, 0x27, 0xC0, 0,    0x91, 62,   80,   0x87, 0x40, 0xFF,
                  0x58, 4,    6,    3,    24,   8,    0,    0xFF, 0x59, 2,    3,    0,    0x8B, 0x20, 0x81,
                  62,   0,    0x83, 0x60, 0xFF, 0x51, 3,    0x06, 0x1A, 0x80, 0x8B, 0x20, 0xFF, 0x58,
                  4,    5,    2,    24,   8,    0,    0xFF, 0x59, 2,    0xFE, 1,    0x96, 0x00, 0xFF, 0x58,
                  4,    100,  2,    24,   8,    0x81, 0xBB, 0x00, 0xFF, 0x58, 4,    4,    0,    24,   8,
                  0xF8, 0x00, 0xFF, 0x58, 4,    7,    6,    24,   8,    0x83, 0x60, 0xFF, 0x58, 4,    3,
                  7,    24,   8,    0x83, 0x60, 0xFF, 0x58, 4,    0,    2,    24,   8,    0x83, 0x60, 0xFF,
                  0x59, 2,    0xF8, 0,    0x83, 0x60, 0x92, 70,   90,   0x87, 0x40, 0x82, 70,   0});
}

// Format 0: sixteen channels in one track, each becoming a track of its own.
Bytes sixteenChannels() {
    Bytes body{0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x03, 4, 'S', 'o', 'l', 'o'};
    for (std::uint8_t c = 0; c < 16; ++c) body.insert(body.end(), {0, std::uint8_t(0xC0 | c), c});
    for (std::uint8_t c = 0; c < 16; ++c) {
        body.insert(body.end(), {0x30, std::uint8_t(0x90 | c), std::uint8_t(40 + c), 100});
        body.insert(body.end(), {0x81, 0x00, std::uint8_t(0x80 | c), std::uint8_t(40 + c), 64});
    }
    return file(0, 480, {ended(body)});
}

// Format 2: independent patterns, each with its own tempo and metre.
Bytes patterns() {
    return file(2, 96,
                {ended({0, 0xFF, 0x58, 4, 3, 2, 24, 8, 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 90, 0x60, 60,
                        0}),
                 ended({0, 0xFF, 0x58, 4, 7, 3, 24, 8, 0, 0xFF, 0x51, 3, 0x05, 0x00, 0x00, 0, 0x99, 38, 90, 0x30,
                        38, 0}),
                 kEnd});
}

// Track names in UTF-8, Shift JIS, Latin-1 and bytes that are none of them.
Bytes names() {
    auto named = [](Bytes name) {
        Bytes body = meta(0x03, std::move(name));
        body.insert(body.end(), {0, 0x90, 60, 64, 0x60, 60, 0});
        return ended(body);
    };
    return file(1, 960,
                {ended(meta(0x03, {0xC3, 0x9C, 'b', 'e', 'r'})), named({0x83, 0x73, 0x83, 0x41, 0x83, 0x6D}),
                 named({'C', 'a', 'f', 0xE9}), named({0xFF, 0xFE, 0x80, 0xA0}),
                 named({0xE3, 0x83, 0x94, 0xE3, 0x82, 0xA2, 0xE3, 0x83, 0x8E}), named({0xF0, 0x9D, 0x84, 0x9E}),
                 named({0xED, 0xA0, 0x80})});
}

// Tracks that stop early, one way each: an event runs past its track, a
// channel event loses its data byte, a delta has no event, a variable-length
// number runs off the end, a status byte is undefined, running status has
// nothing to run on.
std::vector<std::pair<std::string, Bytes>> cutTracks() {
    const Bytes notes{0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0x90, 60, 100, 0x60, 60, 0};
    auto cut = [&](Bytes tail) { return smftest::cat({notes, tail}); };
    return {
        {"cut-meta-past-track", file(1, 960, {cut({0, 0xFF, 0x01, 20, 'a'})})},
        {"cut-channel-event", file(1, 960, {cut({0, 0xB0, 7})})},
        {"cut-delta-without-event", file(1, 960, {cut({0x10})})},
        {"cut-variable-length", file(1, 960, {cut({0x81})})},
        {"cut-undefined-status", file(0, 960, {cut({0, 0xF4, 0, 0x90, 62, 64})})},
        {"cut-data-before-status", file(1, 960, {{0, 60, 100}, ended(notes)})},
        {"cut-second-of-three-tracks", file(1, 960, {ended(notes), cut({0x60, 0xE0, 0}), ended(notes)})},
    };
}

// Songs of a few hundred bytes to a few kilobytes whose metre changes in
// the middle of a bar, with notes held across each change and chords on
// either side: each a conductor track and `parts` parts of `notes` notes
// over about `bars` bars of quarters (division 960).
Bytes meterChanges(int parts, int notes, int bars, std::initializer_list<std::pair<int, int>> metres) {
    KxSMFWriter conductor;
    conductor.putTrackName("Meters", 0);
    conductor.putTempo(500000, 0);
    conductor.putTimeSignatureNumerator(4, 4, 0);
    // Each change a bar and a half of quarters after the last.
    std::int64_t at = 0;
    int change = 0;
    for (const auto& [numerator, denominator] : metres) {
        at += 3840 * (change % 2 ? 2 : 1) + 1920;
        conductor.putTimeSignatureNumerator(numerator, denominator, at);
        if (++change % 3 == 0) conductor.putTempo(400000 + 50000 * std::uint32_t(change), at + 480);
    }
    std::vector<KxSMFWriter> tracks(static_cast<std::size_t>(parts));
    const std::int64_t span = std::int64_t(bars) * 3840;
    for (int p = 0; p < parts; ++p) {
        KxSMFWriter& w = tracks[std::size_t(p)];
        w.putTrackName("Part " + std::to_string(p + 1), 0);
        w.putProgram(p * 8, p, 0);
        for (int n = 0; n < notes; ++n) {
            // Notes of one to seven eighths, every third a chord of two.
            const std::int64_t start = (span * n) / notes + 240 * (p % 2);
            const std::int64_t length = 480 * (1 + (n * 5 + p) % 7);
            const int key = 48 + (n * 7 + p * 5) % 36;
            w.putnoteOn(key, 60 + (n * 13) % 60, p, start);
            w.putnoteOff(key, p, start + length);
            if (n % 3 == 0) {
                w.putnoteOn(key + 4, 70, p, start);
                w.putnoteOff(key + 4, p, start + length);
            }
        }
    }
    Bytes song = KxSMFWriter::makeHeaderData(parts + 1);
    auto add = [&song](KxSMFWriter& w) {
        const Bytes chunk = KxSMFWriter::makeTrackChunk(*w.createTrackData());
        song.insert(song.end(), chunk.begin(), chunk.end());
    };
    add(conductor);
    for (auto& w : tracks) add(w);
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeSmfSeeds <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];

    save(folder, "seed-written", written());
    const Bytes running{0,    0xFF, 0x58, 4,    3,  2,    24,   8,    0,    0x90, 60,   64,  0x60, 60,   0,    0, 0xFF,
                        0x01, 1,    'x',  0,    62, 64,   0,    0x99, 36,   100,  0x60, 36,  0,    0,    0xF0, 3, 0x43,
                        0x12, 0x00, 0,    0xF7, 2,  0x34, 0xF7, 0x81, 0x00, 0xB0, 7,    100, 0,    0xFF, 0x2F, 0};
    save(folder, "seed-format0", smftest::cat({smftest::header(0, 1, 480), KxSMFWriter::makeTrackChunk(running)}));
    // SMPTE time (25 frames of 40 ticks) through tempo changes, under a
    // header longer than six bytes and beside a chunk of an unknown kind.
    const Bytes smpteTrack = ended({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 64, 0x83, 0x60, 0xFF, 0x51, 3,
                                    0x03, 0xD0, 0x90, 0x83, 0x60, 0x80, 60, 0});
    save(folder, "seed-smpte",
         smftest::cat({smftest::chunk("MThd", {0, 1, 0, 2, 0xE7, 0x28, 0, 0}), smftest::chunk("XYZW", {0}),
                       KxSMFWriter::makeTrackChunk(running), smftest::chunk("MTrk", smpteTrack)}));
    save(folder, "channel-messages", file(1, 960, {channelMessages()}));
    save(folder, "every-meta", file(1, 120, {everyMeta(), ended({0, 0x90, 48, 50, 0x83, 0x60, 0x80, 48, 0})}));
    save(folder, "sysex", file(0, 960, {sysEx()}));
    save(folder, "signatures", file(1, 960, {signatures()}));
    save(folder, "sixteen-channels", sixteenChannels());
    save(folder, "patterns", patterns());
    save(folder, "names", names());
    // Shorter than a bar without a signature: a sketch of four bars; no
    // events at all; a header of no tracks.
    save(folder, "sketch", file(1, 960, {ended({0, 0x90, 60, 64, 0x60, 0x80, 60, 0})}));
    save(folder, "empty-track", file(1, 960, {kEnd}));
    save(folder, "no-tracks", file(1, 960, {}));
    for (const auto& [name, bytes] : cutTracks()) save(folder, name, bytes);
    save(folder, "meters-3-4-mid-bar", meterChanges(1, 12, 6, {{3, 4}}));
    save(folder, "meters-odd", meterChanges(2, 40, 16, {{5, 8}, {7, 8}, {2, 4}, {6, 8}}));
    save(folder, "meters-many-parts", meterChanges(4, 60, 24, {{3, 4}, {9, 8}, {4, 4}, {5, 4}, {12, 8}, {3, 8}}));
    save(folder, "meters-long", meterChanges(3, 120, 48, {{6, 8}, {3, 4}, {7, 4}, {2, 2}, {5, 8}, {3, 2}, {4, 4}}));
    return 0;
}
