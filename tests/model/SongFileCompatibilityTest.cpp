// Songs saved by earlier versions of the program open and equal the song
// they were made from. The fixture files were written by those versions from
// the song that fixtureSong() builds; they are never written again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "SentenceTestSupport.h"
#include "model/DocumentArchive.h"
#include "model/KxDocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxPrintInfo.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using modeltest::FakeDocument;

// Two sentences in different keys and metres: chords, a note track with
// marks, rests, dynamics, a tempo and a program change, SysEx, notes with
// negative and large values; a performance order, window, print and MIDI
// set-up and an export configuration.
KxDocumentArchive::Contents fixtureSong(FakeDocument& doc) {
    KxDocumentArchive::Contents song;
    auto first = std::make_shared<KxSentence>("D ", 0, 4, 4, 4);
    auto second = std::make_shared<KxSentence>("Bb", 1, 6, 8, 3);
    first->setSentenceName("Verse \u00e9");
    second->setSentenceName("Bridge");
    for (const auto& s : {first, second}) s->setDocument(&doc);

    const char* chords[] = {" 0-I", " 0-VIm7", " 0-IIm7", " 0-V7"};
    int bar = 0;
    for (const auto& c : first->chordTrack()->contents())
        static_cast<KxChordContainer&>(*c).setChord(std::make_shared<KxChord>(chords[bar++ % 4], "D "));

    auto melody = std::make_shared<KxTrack>();
    melody->setSentence(first.get());
    melody->setTitle("Melody \u266f");
    melody->setTrackNo(1);
    melody->initTrack();
    first->addInstrument(melody, first->instruments().back());
    const char* names[] = {"C ", "D#", "Gb", "A ", "B "};
    for (int b = 1; b <= 4; ++b) {
        for (int i = 0; i < 4; ++i) {
            auto n = modeltest::addNote(*melody, b, i, 0, 480 * (1 + i % 2), KxContainer::kNote, names[(b + i) % 5],
                                        2 + (b + i) % 6);
            n->setTie(i % 4);
            n->setSlur((b + i) % 4);
            n->setAccent(i % 3);
            n->setTriplet(b % 4);
            n->setReverse(i == 2);
            n->setSwing(b == 3);
            n->setVcoeff(20 * i + 7);
            n->setPart(i % 2);
            n->setInGclef(b != 2);
            n->setPitchBendType(std::uint8_t(i));
            n->setPitchBendLength(std::uint8_t(25 * i));
            n->setPitchBendDepth(std::uint8_t(200 + i));
        }
    }
    modeltest::addNote(*melody, 2, 1, 240, 240, KxContainer::kRest);
    modeltest::addDynamics(*melody, 1, 0, 5);
    melody->insertTempo(132, 960);
    melody->insertProgChange(41, 3, 127, 1920);
    auto sysEx = modeltest::addNote(*melody, 4, 3, 0, 0, 13);
    sysEx->setSysExData(Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});

    auto bass = std::make_shared<KxTrack>();
    bass->setSentence(second.get());
    bass->setTitle("Bass");
    bass->setViewType(2);
    bass->setTrackNo(9);
    bass->initTrack();
    second->addInstrument(bass, second->instruments().back());
    for (int b = 1; b <= 3; ++b) modeltest::addNote(*bass, b, 0, 0, 1440, KxContainer::kNote, "F ", 1);

    song.sentences = {first, second};
    song.performanceOrder = {std::make_shared<KxPerformance>(first), std::make_shared<KxPerformance>(second),
                             std::make_shared<KxPerformance>(first)};
    song.windowInfo = std::make_shared<KxWindowInfo>();
    song.windowInfo->setWindowFrame({40, 60, 900, 640});
    song.sentenceNo = 3;
    song.printInfo = std::make_shared<KxPrintInfo>();
    song.printInfo->setPaperName("A4");
    song.printInfo->setLeftMargin(36.5);
    song.midiInfo = std::make_shared<KxMidiInfo>();
    auto config = std::make_shared<KxLilyConfig>();
    config->setTitle(std::string("Song \u00fc"));
    auto entry = std::make_shared<LilyInfo>(first);
    entry->setRepeatcount(2);
    auto alternative = std::make_shared<LilyInfo>(second);
    entry->setAlternatives({alternative});
    config->setLilyArray({entry});
    config->setLilyStaffArray({std::make_shared<LilyStaff>()});
    song.lilyConfigs = {config};
    // As opening leaves it: contents in time order, the index rebuilt.
    for (const auto& s : song.sentences) KxDocumentArchive::repairSentence(*s);
    return song;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The song opened from each fixture saves to the very bytes the song built
// here saves to: every key, class, version and field came back as written.
TEST(SongFileCompatibility, SongsSavedByEarlierVersionsOpenUnchanged) {
    registerDocumentArchiveClasses();
    FakeDocument built;
    auto song = fixtureSong(built);
    std::string why;
    const Bytes expected = KxDocumentArchive::archivedData(song, &why);
    ASSERT_FALSE(expected.empty()) << why;

    for (const char* name : {"song-format1.vrdn"}) {
        SCOPED_TRACE(name);
        const Bytes data = readFile(std::string(VD_SONG_FIXTURE_DIR) + "/" + name);
        ASSERT_FALSE(data.empty());
        std::string error;
        auto opened = KxDocumentArchive::decode(data, error);
        ASSERT_TRUE(opened) << error;
        FakeDocument other;
        KxDocumentArchive::repair(*opened, &other);
        ASSERT_EQ(opened->sentences.size(), 2u);
        EXPECT_EQ(opened->sentences[0]->sentenceName(), "Verse \u00e9");
        EXPECT_EQ(opened->sentences[1]->rootKey(), "Bb");
        EXPECT_EQ(opened->performanceOrder.size(), 3u);
        EXPECT_EQ(opened->performanceOrder[2]->sentence(), opened->sentences[0]);
        EXPECT_EQ(KxDocumentArchive::archivedData(*opened, &why), expected) << why;
    }
}

}  // namespace
