/*
 * Checks a set-up of 32 MIDI parts, each with a destination, channel, program, two banks and four
 * controls: its defaults, the bytes it sends, and how archives of several versions are read back.
 * The fixture puts a fake backend behind the MIDI manager and keeps the ids of its destinations,
 * so tests compare exact bytes per destination. Program, bank and control setters send at once, so
 * a test clears the recorded events before a later step it measures. The last test swaps set-ups
 * in a holder while another thread refreshes them.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "midi/output/KxMIDIManager.h"
#include "model/KxMidiInfo.h"
#include "platform/Archive.h"
#include "platform/FakeMidiBackend.h"
#include "platform/MainThread.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the ints of a stored set-up under the class name and version of an
// older (or damaged) file.
class StoredMidiInfo : public vd::Archivable {
public:
    explicit StoredMidiInfo(std::vector<std::int32_t> ints = {}) : _ints(std::move(ints)) {}
    // Uses the name of the real class, so that the reader builds a KxMidiInfo from these ints.
    std::string archiveClassName() const override { return "KxMidiInfo"; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override {
        for (auto v : _ints) coder.encodeInt32(v);
    }
    void initWithCoder(vd::ArchiveReader&) override {}

private:
    std::vector<std::int32_t> _ints;
};

Bytes archiveStored(int version, std::vector<std::int32_t> ints) {
    // A local registry ties the class name to the wanted version and leaves the registration used
    // for reading alone.
    vd::ArchiveRegistry registry;
    registry.registerClass<StoredMidiInfo>("KxMidiInfo", version);
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(std::make_shared<StoredMidiInfo>(std::move(ints))),
                                                &error, registry);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return its data.
    EXPECT_TRUE(error.empty()) << error;
    return data;
}

// One stored part: destination, channel, program, volume, pan, reverb,
// chorus, and for versions above 0 the two banks.
std::vector<std::int32_t> storedParts(int parts, bool banks, std::int32_t dest) {
    std::vector<std::int32_t> ints;
    for (int i = 0; i < parts; ++i) {
        // A part takes 7 ints without banks and 9 with them, so in the longer form part p starts
        // at p * 9. Channels run downward, 15 for part 0 and 14 for part 1, so a decode that left
        // the default channels in place would be noticed.
        ints.insert(ints.end(), {dest, 15 - (i % 16), i + 1, 100, 20, 30, 40});
        if (banks) ints.insert(ints.end(), {i % 128, 7});
    }
    return ints;
}

class KxMidiInfoTest : public ::testing::Test {
protected:
    void install(int destinationCount) {
        auto fake = std::make_unique<vd::FakeMidiBackend>();
        // The manager takes ownership of the fake below; this plain pointer is good only until the
        // next useBackend() call.
        _fake = fake.get();
        _dests.clear();
        for (int i = 0; i < destinationCount; ++i) _dests.push_back(_fake->addDestination("Synth " + std::to_string(i)));
        KxMIDIManager::useBackend(std::move(fake));
        vd::MainThread::defaultQueue().drain();
        _fake->clearEvents();
    }
    void SetUp() override {
        registerMidiInfoArchiveClass();
        install(2);
    }
    void TearDown() override {
        KxMIDIManager::useBackend(nullptr);
        vd::MainThread::defaultQueue().drain();
    }

    // Returns null when the archive is refused. The error is copied in either case, so a reused
    // string holds the outcome of the latest call.
    std::shared_ptr<KxMidiInfo> decode(const Bytes& data, std::string* error = nullptr) {
        auto result = vd::ArchiveReader::unarchive(data);
        if (error) *error = result.error;
        return result.ok() ? result.root.objectAs<KxMidiInfo>() : nullptr;
    }
    // Lists the sends to one destination in order. One entry is one send and may hold several MIDI
    // messages.
    std::vector<Bytes> sentTo(std::uint32_t id) const {
        std::vector<Bytes> out;
        for (auto& e : _fake->eventsTo(id)) out.push_back(e.data);
        return out;
    }

    vd::FakeMidiBackend* _fake = nullptr;
    std::vector<std::uint32_t> _dests;
};

// Program, bank MSB, bank LSB, volume, reverb, chorus and pan of a part,
// set through the sending setters in that order.
void setSound(KxMidiInfo& info, int part, const std::array<std::int32_t, 7>& v) {
    info.setProg(v[0], part);
    info.setBank00(v[1], part);
    info.setBank32(v[2], part);
    // The kind doubles as the offset behind the program and bank values: kVolume picks v[3] and
    // kPan picks v[6].
    for (int kind : {KxMidiInfo::kVolume, KxMidiInfo::kReverb, KxMidiInfo::kChorus, KxMidiInfo::kPan})
        info.setControl(v[std::size_t(3 + kind)], kind, part);
}

void expectDefaultsBesideDestinations(const KxMidiInfo& info) {
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(info.channel(i), i % 16) << i;
        EXPECT_EQ(info.prog(i), 0);
        EXPECT_EQ(info.control(KxMidiInfo::kVolume, i), 80);
        EXPECT_EQ(info.control(KxMidiInfo::kPan, i), 64);
        EXPECT_EQ(info.control(KxMidiInfo::kReverb, i), 50);
        EXPECT_EQ(info.control(KxMidiInfo::kChorus, i), 0);
        EXPECT_EQ(info.bank00(i), 0);
        EXPECT_EQ(info.bank32(i), 0);
    }
}

TEST_F(KxMidiInfoTest, DefaultsPutTheFirstSixteenPartsOnTheFirstDestination) {
    KxMidiInfo info;
    expectDefaultsBesideDestinations(info);
    // Parts 16 to 31 start on 0, which means no destination, even while one is present.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(std::uint32_t(info.destId(i)), i < 16 ? _dests[0] : 0u) << i;
    EXPECT_TRUE(_fake->events().empty());

    install(0);
    KxMidiInfo none;
    expectDefaultsBesideDestinations(none);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(none.destId(i), 0);
}

// A set-up made while no destination was listed: once one appears, the
// first sixteen parts still on none follow it; a part the user sent
// elsewhere and the parts above sixteen stay.
TEST_F(KxMidiInfoTest, PartsOnNoDestinationFollowTheFirstOneThatAppears) {
    install(0);
    KxMidiInfo info;
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) ASSERT_EQ(info.destId(part), 0) << part;
    info.setDestId(0x1234, 3);
    EXPECT_FALSE(info.followFirstDestination({})) << "nothing to follow yet";
    const std::vector<vd::MidiEndpoint> present{{77, "Synth"}, {88, "Other"}};
    EXPECT_TRUE(info.followFirstDestination(present));
    for (int part = 0; part < KxMidiInfo::kPartCount; ++part) {
        const std::int32_t expected = part == 3 ? 0x1234 : part < 16 ? 77 : 0;
        EXPECT_EQ(info.destId(part), expected) << part;
    }
    // Destination 77 is missing from this list, but the parts are no longer on 0, so nothing moves
    // and the call returns false. Moving parts off a vanished destination happens in decoding.
    EXPECT_FALSE(info.followFirstDestination({{88, "Other"}})) << "parts on a destination stay there";
    EXPECT_TRUE(_fake->events().empty()) << "following sends nothing";
}

TEST_F(KxMidiInfoTest, SettersSendTheirChangeToThePart) {
    KxMidiInfo info;
    info.setChannel(4, 2);
    info.setDestId(std::int32_t(_dests[1]), 2);
    EXPECT_TRUE(_fake->events().empty()) << "destination and channel are stored plainly";

    setSound(info, 2, {33, 1, 3, 101, 102, 103, 104});
    // A bank select takes effect with the next program change, so each of the first three setters
    // sends both banks and the program together. The banks fill in step by step: 0/0, then 1/0,
    // then 1/3. Channel 4 shows in the low half of the status bytes 0xB4 and 0xC4.
    EXPECT_EQ(sentTo(_dests[1]), (std::vector<Bytes>{{0xB4, 0, 0, 0xB4, 32, 0, 0xC4, 33},
                                                     {0xB4, 0, 1, 0xB4, 32, 0, 0xC4, 33},
                                                     {0xB4, 0, 1, 0xB4, 32, 3, 0xC4, 33},
                                                     {0xB4, 7, 101},
                                                     {0xB4, 91, 102},
                                                     {0xB4, 93, 103},
                                                     {0xB4, 10, 104}}));
    EXPECT_EQ(info.control(KxMidiInfo::kVolume, 2), 101);
    EXPECT_EQ(info.control(KxMidiInfo::kReverb, 2), 102);
    EXPECT_EQ(info.control(KxMidiInfo::kChorus, 2), 103);
    EXPECT_EQ(info.control(KxMidiInfo::kPan, 2), 104);
}

TEST_F(KxMidiInfoTest, UnknownKindsAndPartsChangeNothingAndSendNothing) {
    KxMidiInfo info;
    info.setControl(99, 4, 0);
    EXPECT_EQ(info.control(4, 0), 0);
    // These lie just outside the range of 0 to 31 and far off on both sides. Setters ignore such a
    // part and getters answer 0.
    for (int part : {-1, 32, 1000, -2147483647}) {
        info.setProg(5, part);
        info.setBank00(5, part);
        info.setControl(5, KxMidiInfo::kVolume, part);
        info.setChannel(5, part);
        info.setDestId(5, part);
        EXPECT_EQ(info.prog(part), 0);
        EXPECT_EQ(info.channel(part), 0);
        EXPECT_EQ(info.control(KxMidiInfo::kVolume, part), 0);
    }
    EXPECT_TRUE(_fake->events().empty());
    expectDefaultsBesideDestinations(info);
}

TEST_F(KxMidiInfoTest, RefreshSendsSevenThingsPerPartInOrder) {
    KxMidiInfo info;
    // Two parts share this destination: 20 keeps its default channel 4 and 21 gets 9, so the bytes
    // show which part was sent first.
    info.setDestId(std::int32_t(_dests[1]), 20);
    info.setDestId(std::int32_t(_dests[1]), 21);
    info.setChannel(9, 21);
    _fake->clearEvents();
    info.refresh();

    // Gives the seven sends of a part with default values: controller reset, banks with program,
    // volume, reverb, chorus, pan, and registered parameter 0/0 with data 12, a pitch bend range
    // of 12 semitones. The reset stands first so that it cannot undo the values that follow.
    auto partBytes = [](int ch) {
        const auto cc = std::uint8_t(0xB0 | ch);
        return std::vector<Bytes>{{cc, 121, 0},
                                  {cc, 0, 0, cc, 32, 0, std::uint8_t(0xC0 | ch), 0},
                                  {cc, 7, 80},
                                  {cc, 91, 50},
                                  {cc, 93, 0},
                                  {cc, 10, 64},
                                  {cc, 101, 0, cc, 100, 0, cc, 6, 12, cc, 38, 0}};
    };
    std::vector<Bytes> first;
    for (int i = 0; i < 16; ++i) {
        auto p = partBytes(i);
        first.insert(first.end(), p.begin(), p.end());
    }
    EXPECT_EQ(sentTo(_dests[0]), first);
    std::vector<Bytes> second = partBytes(4);
    auto p21 = partBytes(9);
    second.insert(second.end(), p21.begin(), p21.end());
    EXPECT_EQ(sentTo(_dests[1]), second);
    EXPECT_EQ(_fake->events().size(), first.size() + second.size()) << "parts without a destination send nothing";
}

TEST_F(KxMidiInfoTest, ACopyHasTheValuesAndResendsThemPartByPart) {
    KxMidiInfo info;
    // With the other parts on no destination, the messages recorded below can come only from part
    // 30.
    for (int i = 0; i < 32; ++i) info.setDestId(0, i);
    info.setDestId(std::int32_t(_dests[1]), 30);
    info.setChannel(2, 30);
    setSound(info, 30, {7, 8, 9, 1, 2, 3, 4});
    _fake->clearEvents();

    auto copy = info.copy();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(copy->destId(i), info.destId(i));
        EXPECT_EQ(copy->channel(i), info.channel(i));
        EXPECT_EQ(copy->prog(i), info.prog(i));
        EXPECT_EQ(copy->bank00(i), info.bank00(i));
        EXPECT_EQ(copy->bank32(i), info.bank32(i));
        for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(copy->control(kind, i), info.control(kind, i));
    }
    // The copy sends the program while its own banks are still 0, then the controls, then each
    // bank, repeating the program with both. The order differs from setSound(), but the last send,
    // banks 8 and 9 with program 7, leaves the receiver on the full sound.
    EXPECT_EQ(sentTo(_dests[1]), (std::vector<Bytes>{{0xB2, 0, 0, 0xB2, 32, 0, 0xC2, 7},
                                                     {0xB2, 7, 1},
                                                     {0xB2, 91, 2},
                                                     {0xB2, 93, 3},
                                                     {0xB2, 10, 4},
                                                     {0xB2, 0, 8, 0xB2, 32, 0, 0xC2, 7},
                                                     {0xB2, 0, 8, 0xB2, 32, 9, 0xC2, 7}}));
}

TEST_F(KxMidiInfoTest, TheCurrentVersionComesBackAsItWasAndDecodingSendsNothing) {
    auto info = std::make_shared<KxMidiInfo>();
    for (int i = 0; i < 32; ++i) {
        info->setDestId(i < 8 ? std::int32_t(_dests[1]) : 0x7FFF0000 + i, i);
        info->setChannel(15 - i % 16, i);
        info->setProg(127 - i, i);
        info->setBank00(i, i);
        // One more than the other bank, so that swapped banks would be noticed. The controls
        // differ by 10 per kind for the same purpose and reach at most 31 + 30 = 61, within a MIDI
        // data byte.
        info->setBank32(i + 1, i);
        for (int kind = 0; kind < 4; ++kind) info->setControl(i + kind * 10, kind, i);
    }
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(info), &error);
    ASSERT_TRUE(error.empty()) << error;
    _fake->clearEvents();

    auto back = decode(data, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(_fake->events().empty());
    for (int i = 0; i < 32; ++i) {
        // Parts 0-15 stored on a vanished destination move to the first one.
        const std::int32_t dest = i < 8 ? std::int32_t(_dests[1]) : i < 16 ? std::int32_t(_dests[0]) : 0x7FFF0000 + i;
        EXPECT_EQ(back->destId(i), dest) << i;
        EXPECT_EQ(back->channel(i), info->channel(i));
        EXPECT_EQ(back->prog(i), info->prog(i));
        EXPECT_EQ(back->bank00(i), info->bank00(i));
        EXPECT_EQ(back->bank32(i), info->bank32(i));
        for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(back->control(kind, i), info->control(kind, i));
    }
}

TEST_F(KxMidiInfoTest, OlderVersionsRestoreSixteenParts) {
    for (int version : {0, 1}) {
        std::string error;
        auto info = decode(archiveStored(version, storedParts(16, version > 0, std::int32_t(_dests[1]))), &error);
        ASSERT_TRUE(info) << "version " << version << ": " << error;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(std::uint32_t(info->destId(i)), _dests[1]);
            EXPECT_EQ(info->channel(i), 15 - i);
            EXPECT_EQ(info->prog(i), i + 1);
            EXPECT_EQ(info->control(KxMidiInfo::kVolume, i), 100);
            EXPECT_EQ(info->control(KxMidiInfo::kPan, i), 20);
            EXPECT_EQ(info->control(KxMidiInfo::kReverb, i), 30);
            EXPECT_EQ(info->control(KxMidiInfo::kChorus, i), 40);
            EXPECT_EQ(info->bank00(i), version ? i : 0);
            EXPECT_EQ(info->bank32(i), version ? 7 : 0);
        }
        // The older layouts do not store these parts, so they keep their defaults.
        for (int i = 16; i < 32; ++i) {
            EXPECT_EQ(info->destId(i), 0);
            EXPECT_EQ(info->channel(i), i % 16);
            EXPECT_EQ(info->control(KxMidiInfo::kVolume, i), 80);
        }
    }
}

TEST_F(KxMidiInfoTest, RepairMovesOnlyTheFirstSixteenPartsAndOnlyWithDestinationsPresent) {
    const std::int32_t gone = 0x12345678;
    auto ints = storedParts(32, true, std::int32_t(_dests[1]));
    // With nine ints per part and the destination first, index 3 * 9 = 27 is the destination of
    // part 3. Parts 3 and 20 get a vanished id and part 5 gets none.
    ints[3 * 9] = gone;
    ints[20 * 9] = gone;
    ints[5 * 9] = 0;
    auto data = archiveStored(2, ints);

    auto info = decode(data);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::uint32_t(info->destId(3)), _dests[0]);
    EXPECT_EQ(std::uint32_t(info->destId(5)), _dests[0]);
    EXPECT_EQ(info->destId(20), gone);
    EXPECT_EQ(std::uint32_t(info->destId(4)), _dests[1]);

    // With no destination to move to, the stored ids stay as they are, the vanished one included.
    install(0);
    info = decode(data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->destId(3), gone);
    EXPECT_EQ(info->destId(5), 0);
    EXPECT_EQ(info->destId(20), gone);
}

TEST_F(KxMidiInfoTest, ValuesThatAreNoMidiByteFailTheDecode) {
    struct Case {
        int index;  // into the ints of part 6
        std::int32_t value;
        const char* what;
    };
    // A channel must be 0 to 15 and the other values 0 to 127. Some rows would look valid if only
    // the low seven bits were kept: -128 and 1 << 20 both become 0, and 300 becomes 44.
    const Case cases[] = {{1, 16, "channel"}, {1, -1, "channel"},   {2, 128, "program"}, {3, -5, "volume"},
                          {4, 300, "pan"},    {5, 1 << 20, "reverb"}, {6, 128, "chorus"}, {7, 128, "bank MSB"},
                          {8, -128, "bank LSB"}};
    for (const Case& c : cases) {
        auto ints = storedParts(32, true, 0);
        ints[std::size_t(6 * 9 + c.index)] = c.value;
        std::string error;
        EXPECT_FALSE(decode(archiveStored(2, ints), &error)) << c.what;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
    std::string error;
    auto shortInts = storedParts(32, true, 0);
    // Only the bank LSB of part 31 is missing, and that is enough to refuse the whole set-up.
    shortInts.resize(shortInts.size() - 1);
    EXPECT_FALSE(decode(archiveStored(2, shortInts), &error));
    // Version 3 is refused although its ints have the layout of version 2.
    EXPECT_FALSE(decode(archiveStored(3, storedParts(32, true, 0)), &error));
    EXPECT_NE(error.find("version"), std::string::npos) << error;
}

TEST_F(KxMidiInfoTest, ASetupReplacedDuringPlaybackStaysAliveForItsReader) {
    KxMidiInfoHolder holder(std::make_shared<KxMidiInfo>());
    std::atomic<bool> done{false};
    std::atomic<int> refreshes{0};
    std::thread playback([&] {
        while (!done.load()) {
            // This local shared_ptr keeps the set-up alive: the main thread may replace it in the
            // holder while refresh() is still running on it.
            std::shared_ptr<KxMidiInfo> playing = holder.load();
            playing->refresh();
            refreshes.fetch_add(1);
        }
    });
    // Makes at least 200 swaps and goes on until the reader has done 3 refreshes. The cap of
    // 100000 ends the loop if the reader gets no turn, and the last EXPECT then reports it.
    for (int i = 0; i < 100000 && (i < 200 || refreshes.load() < 3); ++i) {
        auto next = std::make_shared<KxMidiInfo>();
        // The change is made before the set-up is stored, since afterwards the other thread may be
        // reading it.
        next->setChannel(i % 16, i % 32);
        holder.store(std::move(next));
    }
    // The thread uses the holder and both atomics by reference, so it has to be stopped and joined
    // before they go out of scope.
    done.store(true);
    playback.join();
    EXPECT_GE(refreshes.load(), 3);
}

}  // namespace
