// Writes a few Standard MIDI Files as the fuzzer's seed corpus: a written
// song, a format-0 file with running status, an SMPTE file.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "midi/smf/KxSMFWriter.h"

using Bytes = std::vector<std::uint8_t>;

namespace {
void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes withHeader(Bytes header, const std::vector<Bytes>& chunks) {
    for (const auto& c : chunks) header.insert(header.end(), c.begin(), c.end());
    return header;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeSmfSeeds <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];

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
    save(folder, "seed-written", song);

    const Bytes running{0,    0xFF, 0x58, 4,    3,  2,    24,   8,    0,    0x90, 60,   64,  0x60, 60,   0,    0, 0xFF,
                        0x01, 1,    'x',  0,    62, 64,   0,    0x99, 36,   100,  0x60, 36,  0,    0,    0xF0, 3, 0x43,
                        0x12, 0x00, 0,    0xF7, 2,  0x34, 0xF7, 0x81, 0x00, 0xB0, 7,    100, 0,    0xFF, 0x2F, 0};
    save(folder, "seed-format0",
         withHeader({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0}, {KxSMFWriter::makeTrackChunk(running)}));
    save(folder, "seed-smpte",
         withHeader({'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 1, 0xE7, 0x28, 0, 0},
                    {{'X', 'Y', 'Z', 'W', 0, 0, 0, 1, 0}, KxSMFWriter::makeTrackChunk(running)}));
    return 0;
}
