// A document with phrase containers, saved and read back, plays the rendered
// notes on the fake MIDI back-end and exports them to a Standard MIDI File
// that Debian's python3-mido reads.

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "../smf/SmfTestSupport.h"
#include "PhraseTestSupport.h"
#include "midi/KxPlaymarker.h"
#include "midi/KxTrackPlayback.h"
#include "midi/output/KxMIDIManager.h"
#include "midi/smf/model/KxSMF.h"
#include "model/KxPerformance.h"
#include "platform/FakeMidiBackend.h"
#include "tests/support/FakeMidiManager.h"
#include "platform/MainThread.h"

namespace {

using namespace phrasetest;

// Adds one fake MIDI destination to the song fixture: dest is the id the song is set to send to,
// midi the back-end whose recorded events the test reads.
class PhrasePlayback : public SongFixture {
protected:
    void SetUp() override {
        SongFixture::SetUp();
        vd::MainThread::setCurrentThreadAsMain();
        midi = testsupport::installFakeMidi({{"Synth", &dest}});
    }
    void TearDown() override {
        testsupport::removeFakeMidi();
    }

    vd::FakeMidiBackend* midi = nullptr;
    std::uint32_t dest = 0;
};

// A 2-bar phrase over I and V, one note a beat, program 40.
std::shared_ptr<KxPhrase> loop() {
    auto p = makePhrase(2, {" 0-I", " 0-V"});
    const int line[] = {60, 64, 67, 64, 67, 71, 74, 71};
    // Bars count from 1, beats from 0: index 5 is bar 2, beat 1, pitch 71.
    for (int i = 0; i < 8; ++i) patternNote(*p, i / 4 + 1, i % 4, line[i]);
    p->setProgNo(40);
    return p;
}

TEST_F(PhrasePlayback, ASavedDocumentPlaysAndExportsItsRenderedPhraseNotes) {
    makeSong({" 0-I", " 0-IV", " 0-V", " 0-VIm"});
    doc.info->setDestId(std::int32_t(dest), 1);
    auto c = place(loop(), 1, 4);
    c->setNeedsProgChange(true);
    std::vector<int> rendered;
    // notesOf gives bar, beat and pitch for each note. The program change asked for above is not
    // among them, hence 4 bars of 4 notes.
    for (const auto& n : notesOf(*c)) rendered.push_back(n[2]);
    ASSERT_EQ(rendered.size(), 16u);

    // Saved and read back as the document would be.
    auto loaded = vd::ArchiveReader::unarchive(vd::ArchiveWriter::archivedData(V(sentence)));
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    auto song = loaded.root.objectAs<KxSentence>();
    song->setDocument(&doc);
    auto track = song->instruments().back();
    track->recapturePatternContainer();
    const int channel = track->channel();

    // Playing: every beat gathers what the rendering sounds in it.
    KxTrackPlayback playback(track);
    KxPlaymarker marker;
    song->setCurTempo(song->tempo());
    marker.setPlayBar(1, 0, 0, 0);
    playback.initMIDINotes(marker);
    // Cleared after the preparation, so the counts below cover only what the sixteen beats send,
    // the program change included.
    midi->clearEvents();
    for (int i = 0; i < 16; ++i) {
        // Step 5 is bar 2, beat 1, stamped 1,000,000,000 + 5 * 500,000,000 = 3,500,000,000. Making
        // and sending share bar, beat and stamp; only the third argument goes from -1 to 0 between
        // them.
        const std::uint64_t stamp = 1'000'000'000ull + std::uint64_t(i) * 500'000'000ull;
        marker.setPlayBar(i / 4 + 1, i % 4, -1, stamp);
        marker.setFirst(i == 0);
        playback.makeMIDINotes(marker, {});
        marker.setPlayBar(i / 4 + 1, i % 4, 0, stamp);
        playback.sendMIDINotes(marker, song->curTempo());
    }
    std::vector<int> played;
    int programs = 0;
    for (const auto& e : midi->eventsTo(dest)) {
        // One event may carry several messages back to back, so the loop walks them by length:
        // program change (0xC0) and channel pressure (0xD0) take two bytes, the other channel
        // messages three. This counts on a status byte at the start of each message.
        for (std::size_t i = 0; i < e.data.size();) {
            const std::uint8_t status = e.data[i];
            const std::size_t length = (status & 0xE0) == 0xC0 ? 2 : 3;
            EXPECT_EQ(status & 0x0F, channel);
            // A note-on with velocity 0 is a note-off in MIDI, so it does not count as played.
            if ((status & 0xF0) == 0x90 && e.data[i + 2] > 0) played.push_back(e.data[i + 1]);
            if ((status & 0xF0) == 0xC0) {
                ++programs;
                EXPECT_EQ(e.data[i + 1], 40);
            }
            i += length;
        }
    }
    EXPECT_EQ(played, rendered);
    EXPECT_EQ(programs, 1);

    // Exported: the part's chunk holds the same notes, read by mido.
    KxSMF::Performances order{std::make_shared<KxPerformance>(song)};
    smftest::Bytes tracks = KxSMF::makeConductorTrack(order, "Song");
    // Starts at 1 for the conductor track. The header states the number of tracks, so it is made
    // after them and put in front.
    int count = 1;
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part)
        if (auto chunk = KxSMF::makeTrackData(order, part, *doc.info)) {
            tracks.insert(tracks.end(), chunk->begin(), chunk->end());
            ++count;
        }
    smftest::Bytes file = KxSMF::makeHeaderData(count);
    file.insert(file.end(), tracks.begin(), tracks.end());
    const auto path = (std::filesystem::temp_directory_path() /
                       ("verdanto-phrase-export-" + std::to_string(::getpid()) + ".mid"))
                          .string();
    ASSERT_TRUE(smftest::writeFile(path, file));
    const auto dump =
        smftest::run({"/usr/bin/python3", std::string(VD_SMF_TEST_DIR) + "/mido_tool.py", "dump", path});
    // Removed before the check below, which leaves the test on failure and would leave the file
    // behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(dump) << "mido could not read the file";
    std::vector<int> exported;
    std::vector<long> onTicks;
    int exportedPrograms = 0;
    std::istringstream lines(*dump);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        long tick = 0;
        std::string kind, hex;
        if (!(words >> tick >> kind >> hex) || kind != "msg") continue;
        // The dump gives two hex digits a byte: 903c64 is a note-on on channel 0, pitch 60,
        // velocity 100. The velocity is read only once the status is known to be a note-on, as a
        // program change has no third byte.
        const int status = std::stoi(hex.substr(0, 2), nullptr, 16);
        if (status == (0x90 | channel) && std::stoi(hex.substr(4, 2), nullptr, 16) > 0) {
            exported.push_back(std::stoi(hex.substr(2, 2), nullptr, 16));
            onTicks.push_back(tick);
        }
        if (status == (0xC0 | channel) && std::stoi(hex.substr(2, 2), nullptr, 16) == 40) ++exportedPrograms;
    }
    EXPECT_EQ(exported, rendered);
    ASSERT_EQ(onTicks.size(), 16u);
    // Entries 0, 4 and 8 are the downbeats of bars 1 to 3. Comparing distances needs no knowledge
    // of the file's resolution.
    EXPECT_EQ(onTicks[4] - onTicks[0], onTicks[8] - onTicks[4]) << "one bar apart each";
    EXPECT_GE(exportedPrograms, 1);
}

}  // namespace
