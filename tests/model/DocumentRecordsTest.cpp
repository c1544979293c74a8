/*
 * Checks that song records survive being archived and read back, and that data with impossible
 * values is refused rather than loaded. Small helpers turn a value into archive bytes and back;
 * the tests then compare the decoded objects with the originals, or spoil one field and expect the
 * decode to fail. The records range from window, print and LilyPond export settings through
 * pasteboard payloads to whole songs, where KxDocumentArchive's decode, repair and write steps are
 * tested together. Most song tests share the sentence and melody track of SentenceFixture, and the
 * archive classes have to be registered before anything is written or read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SentenceTestSupport.h"
#include "model/DocumentArchive.h"
#include "model/KxBarInfo.h"
#include "model/KxCopyTrackObj.h"
#include "model/KxDocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxPrintInfo.h"
#include "model/KxWindowInfo.h"
#include "theory/KxPercussionInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "platform/Pasteboard.h"

namespace {

using modeltest::addNote;
using modeltest::archive;
using modeltest::i32;
using modeltest::i8;
using modeltest::obj;
using modeltest::StoredFields;
using V = vd::ArchiveValue;
using Bytes = std::vector<std::uint8_t>;

// Registers the classes on every call, so a test can archive without any set-up of its own. The
// helpers and the fixtures both call the registration, so it has to tolerate being repeated.
Bytes archiveRoot(const V& root) {
    registerDocumentArchiveClasses();
    return archive(root);
}

vd::ArchiveReader::Result decode(const Bytes& data) {
    registerDocumentArchiveClasses();
    return vd::ArchiveReader::unarchive(data);
}

// Sends one object through bytes and back, giving a new object of the same class. A decode error
// is only recorded with EXPECT, because ASSERT cannot be used in a function that returns a value.
// Callers therefore test the returned pointer before they use it.
template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object) {
    auto result = decode(archiveRoot(V(object)));
    EXPECT_TRUE(result.ok()) << result.error;
    return result.root.template objectAs<T>();
}

// ---- Window information and print settings ----

TEST(DocumentRecordsTest, WindowInformationKeepsItsFrameAndRefusesNonsense) {
    auto info = std::make_shared<KxWindowInfo>();
    EXPECT_EQ(info->windowFrame(), vd::Rect{});
    info->setWindowFrame({10, 20, 800, 600});
    auto back = roundTrip(info);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->windowFrame(), (vd::Rect{10, 20, 800, 600}));

    // One bad value per frame: a negative width, a negative height, an origin too far out and a
    // height too large. The setter takes them all without complaint, so the same object can be
    // reused and the refusal has to come from the decode.
    for (vd::Rect bad : {vd::Rect{0, 0, -1, 10}, vd::Rect{0, 0, 10, -1}, vd::Rect{2e6, 0, 10, 10},
                         vd::Rect{0, 0, 10, 1e7}}) {
        info->setWindowFrame(bad);
        EXPECT_FALSE(decode(archiveRoot(V(info))).ok()) << bad.x << " " << bad.width << " " << bad.height;
    }
}

TEST(DocumentRecordsTest, PrintSettingsRoundTripAndRefuseWhatLeavesNoPage) {
    auto print = std::make_shared<KxPrintInfo>();
    print->setPaperName("Letter");
    print->setPaperSize({612, 792});
    print->setOrientation(KxPrintInfo::kLandscape);
    print->setLeftMargin(20);
    print->setRightMargin(30);
    print->setTopMargin(40);
    print->setBottomMargin(50);
    print->setScalingFactor(0.8);
    auto back = roundTrip(print);
    ASSERT_TRUE(back);
    // Compares through the class's own operator==, after each setter above was given an explicit
    // value.
    EXPECT_TRUE(*back == *print);

    struct Case {
        const char* what;
        std::function<void(KxPrintInfo&)> spoil;
    };
    // Each case spoils one thing in settings that are otherwise good. The margin case sits exactly
    // on the limit: 300 + 312 = 612 uses up the whole height, so a page with nothing left between
    // its margins is refused too, not just one with overlapping margins.
    const Case cases[] = {
        {"zero paper", [](KxPrintInfo& p) { p.setPaperSize({0, 792}); }},
        {"huge paper", [](KxPrintInfo& p) { p.setPaperSize({612, 1e9}); }},
        {"negative margin", [](KxPrintInfo& p) { p.setLeftMargin(-1); }},
        // Landscape: the 612-point side is the height.
        {"margins fill the page", [](KxPrintInfo& p) { p.setTopMargin(300), p.setBottomMargin(312); }},
        {"scale 0", [](KxPrintInfo& p) { p.setScalingFactor(0); }},
        {"scale too large", [](KxPrintInfo& p) { p.setScalingFactor(11); }},
    };
    for (const auto& c : cases) {
        // Works on a fresh copy each time, so the fault of one case cannot carry over and cause
        // the refusal expected of the next.
        auto spoiled = print->copy();
        c.spoil(*spoiled);
        auto result = decode(archiveRoot(V(spoiled)));
        EXPECT_FALSE(result.ok()) << c.what;
    }
    // An orientation other than the two, written by hand.
    auto stored = std::make_shared<StoredFields>(
        "KxPrintInfo", std::vector<StoredFields::Field>{obj(V("A4")), [](vd::ArchiveWriter& w) { w.encodeSize({595, 842}); },
                                                        i32(2), [](vd::ArchiveWriter& w) {
                                                            // Four margins of 10 and a scale of 1, all
                                                            // acceptable, so that the orientation 2 is the only
                                                            // thing the reader can object to.
                                                            for (int i = 0; i < 4; ++i) w.encodeDouble(10);
                                                            w.encodeDouble(1);
                                                        }});
    // The exact message is compared, not just the failure: a hand-written field list that did not
    // match the reader's layout would fail as well, but with another error.
    EXPECT_EQ(decode(modeltest::archiveStored(stored, {{"KxPrintInfo", 0}})).error,
              "print settings: unknown orientation");
}

// ---- LilyPond export configurations ----

class LilyConfigTest : public modeltest::SentenceFixture {
protected:
    void SetUp() override {
        SentenceFixture::SetUp();
        registerDocumentArchiveClasses();
    }
    // Builds a new configuration on each call, so a test may spoil it freely, though the sentence
    // and the melody track are the fixture's and shared. Most fields get a value that stands out,
    // so that a lost or swapped one shows after a round trip. The title, the paper size and the
    // main entry's end bar are left unset on purpose: the round trip test checks what they default
    // to.
    std::shared_ptr<KxLilyConfig> config() {
        auto entry = std::make_shared<LilyInfo>(sentence);
        entry->setSelectedStaff(melody);
        entry->setRepeatcount(2);
        entry->setStartBar(1);
        entry->setDC(8);
        entry->setRepeatID(std::string("A"));
        auto alternative = std::make_shared<LilyInfo>(sentence);
        alternative->setEndBar(3);
        entry->setAlternatives({alternative});
        auto staff = std::make_shared<LilyStaff>();
        staff->setName(std::string("Melody"));
        staff->setMelodyTrack(2);
        staff->setOctShift(-1);
        staff->setWithDynamics(true);
        auto c = std::make_shared<KxLilyConfig>();
        c->setConfigName(std::string("Lead"));
        c->setPluginName(std::string("KxLeadSheet"));
        c->setSubTitle(std::string("in C"));
        c->setNeedsEb(false);
        c->setOctBb(1);
        c->setLilyArray({entry});
        c->setLilyStaffArray({staff});
        return c;
    }
};

// Archives sentence and configuration under one root, as the point is the references between them:
// the entry must come back pointing into the sentence decoded beside it, not at a second copy.
TEST_F(LilyConfigTest, ConfigurationsRoundTripWithTheSentencesTheyReferTo) {
    V::Dict root;
    root["sentences"] = V::listOf(std::vector<std::shared_ptr<KxSentence>>{sentence});
    root["lilyconfig"] = V::listOf(std::vector<std::shared_ptr<KxLilyConfig>>{config()});
    const Bytes data = archiveRoot(V(root));
    auto result = decode(data);
    ASSERT_TRUE(result.ok()) << result.error;
    // Archiving the decoded root again must give the same bytes. This covers the stored fields
    // that are not compared one by one below.
    EXPECT_EQ(archive(result.root), data);

    auto sentenceBack = (*result.root["sentences"].list())[0].objectAs<KxSentence>();
    auto c = (*result.root["lilyconfig"].list())[0].objectAs<KxLilyConfig>();
    ASSERT_TRUE(c && sentenceBack);
    EXPECT_EQ(c->subTitle(), std::optional<std::string>("in C"));
    // An unset title stays distinct from an empty one, while the unset paper size reads back as
    // its default, "a4".
    EXPECT_EQ(c->title(), std::nullopt);
    EXPECT_EQ(c->papersize(), std::optional<std::string>("a4"));
    EXPECT_FALSE(c->needsEb());
    EXPECT_EQ(c->octBb(), 1);
    const auto& entry = c->lilyArray().at(0);
    EXPECT_EQ(entry->sourceSentence(), sentenceBack) << "the entry points at the document's own sentence";
    // The melody is the second instrument of the fixture's sentence, so the selected staff must be
    // the object at index 1 of the decoded sentence. Comparing pointers shows that the reference
    // was resolved within the same archive.
    EXPECT_EQ(entry->selectedStaff(), sentenceBack->instruments()[1]);
    // config() sets no end bar on this entry. The 7 was chosen when LilyInfo was built from the
    // eight-bar sentence; the alternative, whose end bar was set to 3, shows that a set value is
    // kept as well.
    EXPECT_EQ(entry->endBar(), 7);
    EXPECT_EQ(entry->alternatives().at(0)->endBar(), 3);
    EXPECT_EQ(c->lilyStaffArray().at(0)->octShift(), -1);
}

// Writes the fields of an older layout by hand and checks that the current reader still takes
// them. The order of the list is the format: a field added, dropped or moved here would shift all
// that follow it.
TEST_F(LilyConfigTest, AVersionOneConfigurationHasNoSubtitle) {
    std::vector<StoredFields::Field> fields = {obj(V("old")), obj(V()), obj(V("Title")), obj(V()), i8(1), obj(V("a5")),
                                               obj(V(V::List{})), obj(V(V::List{})), i8(0), i8(0), i8(1), i8(0),
                                               i8(1), i32(0), i32(1)};
    // The table gives the class version stored with the data. With version 1 the reader must not
    // look for a subtitle; if it did, it would take the next field for one and the later values
    // would be wrong.
    auto data = modeltest::archiveStored(std::make_shared<StoredFields>("KxLilyConfig", fields), {{"KxLilyConfig", 1}});
    auto result = decode(data);
    ASSERT_TRUE(result.ok()) << result.error;
    auto c = result.root.objectAs<KxLilyConfig>();
    EXPECT_EQ(c->subTitle(), std::nullopt);
    EXPECT_EQ(c->title(), std::optional<std::string>("Title"));
    EXPECT_TRUE(c->needsInstName());
    EXPECT_FALSE(c->needsBb());
    // The last two integers are 0 and 1. Reading 1 here shows that the reader was still in step at
    // the very end of the record.
    EXPECT_EQ(c->octEb(), 1);
}

// The entry goes on pointing at a track after removeInstrument took it out of the sentence. That
// stale reference must not make the configuration unreadable: it comes back with no staff
// selected.
TEST_F(LilyConfigTest, AStaffTrackThatLeftItsSentenceIsForgotten) {
    auto c = config();
    auto removed = addTrack(0, 5);
    c->lilyArray()[0]->setSelectedStaff(removed);
    sentence->removeInstrument(removed, melody);
    auto back = roundTrip(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lilyArray()[0]->selectedStaff(), nullptr);
}

TEST_F(LilyConfigTest, ValuesUsedAsIndexesOrCountsAreChecked) {
    struct Case {
        const char* what;
        std::function<void(KxLilyConfig&)> spoil;
    };
    // Most cases go just past a limit. The entry starts at bar 1, so an end bar of 0 lies before
    // it; a part number of 33 is one above the 32 parts allowed; and a shift of 2 is refused while
    // the -1 set in config() is accepted. The repeat count is bounded at both ends, with 0 and 1
    // << 30 both refused.
    const Case cases[] = {
        {"no sentence", [](KxLilyConfig& c) { c.lilyArray()[0]->setSourceSentence(nullptr); }},
        {"end before start", [](KxLilyConfig& c) { c.lilyArray()[0]->setEndBar(0); }},
        {"negative start", [](KxLilyConfig& c) { c.lilyArray()[0]->setStartBar(-1); }},
        {"repeat count 0", [](KxLilyConfig& c) { c.lilyArray()[0]->setRepeatcount(0); }},
        {"repeat count huge", [](KxLilyConfig& c) { c.lilyArray()[0]->setRepeatcount(1 << 30); }},
        {"negative mark", [](KxLilyConfig& c) { c.lilyArray()[0]->setFine(-2); }},
        {"upbeat 2", [](KxLilyConfig& c) { c.lilyArray()[0]->setAuftakt(2); }},
        {"octave column 2", [](KxLilyConfig& c) { c.setOctEb(2); }},
        {"staff type 3", [](KxLilyConfig& c) { c.lilyStaffArray()[0]->setType(3); }},
        {"staff part 33", [](KxLilyConfig& c) { c.lilyStaffArray()[0]->setLeftHandTrack(33); }},
        {"staff shift 2", [](KxLilyConfig& c) { c.lilyStaffArray()[0]->setOctShift(2); }},
    };
    for (const auto& k : cases) {
        // A new configuration for each case, since the spoiling functions change the entry and
        // staff objects in place.
        auto c = config();
        k.spoil(*c);
        EXPECT_FALSE(decode(archiveRoot(V(c))).ok()) << k.what;
    }
}

// ---- Pasteboard payloads ----

class CopyObjTest : public modeltest::SentenceFixture {
protected:
    void SetUp() override {
        SentenceFixture::SetUp();
        registerDocumentArchiveClasses();
    }
    // Builds a record of two copied notes in which the six numbers are mostly different, so that
    // swapped fields show up. The notes are copies, not the melody's own containers: a container
    // still in a track would pull that track into the archive. Selected beat 1 lies inside the
    // bar, as 3/8 leaves the beats 0 to 2.
    std::shared_ptr<KxNoteCopyObj> notes() {
        auto n1 = addNote(*melody, 2, 1, 0, 480, 0, "E ", 4);
        auto n2 = addNote(*melody, 2, 2, 240, 240, 0, "G ", 5);
        auto record = std::make_shared<KxNoteCopyObj>();
        record->setNumeratorOfTimeSig(3);
        record->setDenominatorOfTimeSig(8);
        record->setSelectedBar(2);
        record->setSelectedBeat(1);
        record->setSelectedBeatCount(5);
        record->setSourceViewType(2);
        record->setContents({std::static_pointer_cast<KxNoteContainer>(n1->copy()),
                             std::static_pointer_cast<KxNoteContainer>(n2->copy())});
        return record;
    }
    // GoogleTest makes a new fixture object for each test, so each one starts with its own
    // pasteboard and cannot find what another test put there.
    vd::MemoryPasteboard pasteboard;
};

TEST_F(CopyObjTest, CopiedNotesComeBackEqualButNotIdentical) {
    auto record = notes();
    ASSERT_TRUE(record->writeToPasteboard(pasteboard, "Note"));
    std::string error;
    auto back = KxNoteCopyObj::readFromPasteboard(pasteboard, "Note", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ((std::vector<int>{back->numeratorOfTimeSig(), back->denominatorOfTimeSig(), back->selectedBar(),
                                back->selectedBeat(), back->selectedBeatCount(), back->sourceViewType()}),
              (std::vector<int>{3, 8, 2, 1, 5, 2}));
    ASSERT_EQ(back->contents().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Three things hold for each pasted note: it is a new object, it archives to the same
        // bytes as its source, and it belongs to no track, so that it can be added to one.
        EXPECT_NE(back->contents()[i], record->contents()[i]);
        EXPECT_EQ(archive(V(back->contents()[i])), archive(V(record->contents()[i])));
        EXPECT_EQ(back->contents()[i]->track(), nullptr);
    }
    // The copy shares the containers.
    auto copy = record->copy();
    // Vectors of shared pointers compare by address, so equality here proves that copy() is
    // shallow. Tests that alter a copied record must replace its list, not change the containers
    // in it.
    EXPECT_EQ(copy->contents(), record->contents());
    EXPECT_EQ(copy->selectedBeatCount(), 5);

    // Asking for a type that was never put on the pasteboard must fail with a message of its own,
    // though notes lie there under another type.
    EXPECT_FALSE(KxNoteCopyObj::readFromPasteboard(pasteboard, "Dynamics", &error));
    EXPECT_NE(error.find("nothing of the type"), std::string::npos) << error;
}

// The record holds the melody itself, not a copy. The separation comes from writing it out and
// reading it back: the pasted track is a new object with new containers and belongs to no
// sentence.
TEST_F(CopyObjTest, ACopiedTrackIsASeparateTrack) {
    addNote(*melody, 1, 0, 0, 960);
    KxCopyTrackObj record;
    record.setNumeratorOfTimeSig(4);
    record.setDenominatorOfTimeSig(4);
    record.setNoOfBars(8);
    record.setCopyTrack(melody);
    ASSERT_TRUE(record.writeToPasteboard(pasteboard, "instrumentCopyIdentifier"));
    std::string error;
    auto back = KxCopyTrackObj::readFromPasteboard(pasteboard, "instrumentCopyIdentifier", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->noOfBars(), 8);
    ASSERT_TRUE(back->copyTrack());
    EXPECT_NE(back->copyTrack(), melody);
    EXPECT_EQ(back->copyTrack()->sentence(), nullptr);
    ASSERT_EQ(back->copyTrack()->contents().size(), 1u);
    EXPECT_NE(back->copyTrack()->contents()[0], melody->contents()[0]);
    // Copying the record in memory, by contrast, keeps pointing at the same track.
    EXPECT_EQ(record.copy()->copyTrack(), melody);
}

// Gathers many kinds of bad payload into one list and runs them all through the reader. Each must
// give no record at all together with a message, never a partly filled record.
TEST_F(CopyObjTest, PasteboardDataIsTakenWholeOrNotAtAll) {
    auto good = notes();
    KxCopyTrackObj track;
    track.setNumeratorOfTimeSig(4);
    track.setDenominatorOfTimeSig(4);
    track.setNoOfBars(8);
    track.setCopyTrack(melody);

    struct Case {
        const char* what;
        Bytes data;
    };
    std::vector<Case> cases;
    // Adds a payload with a single fault. The copy shares its containers with the good record,
    // which is fine because the functions passed in set plain numbers or replace the whole list,
    // so the good record stays usable for the next case.
    auto spoiled = [&](const char* what, std::function<void(KxNoteCopyObj&)> spoil) {
        auto r = good->copy();
        spoil(*r);
        cases.push_back({what, archiveRoot(V(r))});
    };
    auto inTrack = good->copy();
    // Uses the melody's own container rather than a copy of it, so it still belongs to its track.
    // The two cases below that use this record depend on that.
    inTrack->setContents({std::static_pointer_cast<KxNoteContainer>(melody->contents()[0])});
    spoiled("denominator 3", [](KxNoteCopyObj& r) { r.setDenominatorOfTimeSig(3); });
    spoiled("numerator 0", [](KxNoteCopyObj& r) { r.setNumeratorOfTimeSig(0); });
    spoiled("bar 0", [](KxNoteCopyObj& r) { r.setSelectedBar(0); });
    // The record is in 3/8, so beats run from 0 to 2 and 3 is the first one past the bar.
    spoiled("beat past the bar", [](KxNoteCopyObj& r) { r.setSelectedBeat(3); });
    spoiled("negative beat count", [](KxNoteCopyObj& r) { r.setSelectedBeatCount(-1); });
    spoiled("beat count past every sentence", [](KxNoteCopyObj& r) { r.setSelectedBeatCount(1 << 30); });
    spoiled("view type 4", [](KxNoteCopyObj& r) { r.setSourceViewType(4); });
    spoiled("a container twice", [](KxNoteCopyObj& r) { r.setContents({r.contents()[0], r.contents()[0]}); });
    // A container still in its track brings the track along, whose contents
    // hold the container again: the writer refuses that as the reader would.
    {
        std::string why;
        EXPECT_TRUE(vd::ArchiveWriter::archivedData(V(inTrack), &why).empty());
        EXPECT_NE(why.find("contains itself"), std::string::npos) << why;
    }
    // With the track decoded before the record, the track adopts it.
    cases.push_back({"a container of a track decoded before", archiveRoot(V(V::List{V(melody), V(inTrack)}))});
    // Chord containers are no copied notes.
    cases.push_back({"a chord container",
                     archiveRoot(V(std::make_shared<StoredFields>(
                         "KxNoteCopyObj",
                         std::vector<StoredFields::Field>{i32(4), i32(4), i32(1), i32(0), i32(4), i32(0),
                                                          obj(V(V::List{V(sentence->chordTrack()->contents()[0])}))})))});
    // Taken from the untouched record. Cutting these bytes in half therefore tests the truncation
    // alone, and wrapping the same good record in a list tests that the record itself must be the
    // root.
    Bytes whole = archiveRoot(V(good));
    cases.push_back({"truncated", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))});
    cases.push_back({"garbage", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}});
    cases.push_back({"another record", archiveRoot(V(std::make_shared<KxCopyTrackObj>(track)))});
    cases.push_back({"a bare list", archiveRoot(V(V::List{V(good)}))});

    for (const auto& c : cases) {
        // Puts the bytes on the pasteboard directly instead of through writeToPasteboard, so that
        // nothing on the writing side can refuse them first.
        pasteboard.setData("Note", c.data);
        std::string error;
        EXPECT_FALSE(KxNoteCopyObj::readFromPasteboard(pasteboard, "Note", &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }

    // Tracks: an impossible shape, no track, a track that a sentence in the
    // data adopted.
    auto trackCase = [&](std::function<void(KxCopyTrackObj&)> spoil) {
        // Copies the sound record before spoiling it, so every case starts from a 4/4 record of 8
        // bars with a track.
        KxCopyTrackObj r = track;
        spoil(r);
        return KxCopyTrackObj::fromData(archiveRoot(V(std::make_shared<KxCopyTrackObj>(r))));
    };
    EXPECT_FALSE(trackCase([](KxCopyTrackObj& r) { r.setNoOfBars(0); }));
    EXPECT_FALSE(trackCase([](KxCopyTrackObj& r) { r.setCopyTrack(nullptr); }));
    EXPECT_FALSE(trackCase([](KxCopyTrackObj& r) { r.setDenominatorOfTimeSig(5); }));
    // The sentence comes first in the list, so its melody is decoded as a track of that sentence
    // before the record refers to it. A pasted track must be free to join another sentence, so the
    // record is refused. The decode is called directly because the root is a list and not a
    // record.
    auto adopted = archiveRoot(V(V::List{V(sentence), V(std::make_shared<KxCopyTrackObj>(track))}));
    auto result = decode(adopted);
    EXPECT_FALSE(result.ok());
}

// ---- The document archive ----

class DocumentArchiveTest : public modeltest::SentenceFixture {
protected:
    void SetUp() override {
        SentenceFixture::SetUp();
        registerDocumentArchiveClasses();
    }
    // Decodes a root that is expected to be refused and returns the message, so that callers can
    // check the reason as well as the failure.
    std::string failure(const V& root) {
        std::string error;
        auto contents = KxDocumentArchive::decode(archiveRoot(root), error);
        EXPECT_FALSE(contents);
        return error;
    }
};

TEST_F(DocumentArchiveTest, RootAndValuesMustHaveTheirTypes) {
    auto other = std::make_shared<KxSentence>();
    auto entry = std::make_shared<KxPerformance>(other);
    auto dict = [](std::initializer_list<std::pair<const std::string, V>> items) { return V(V::Dict(items)); };
    struct Case {
        const char* what;
        V root;
        const char* message;
    };
    // Each dictionary holds just the key under test, which leaves one possible cause for the
    // refusal. The counter must be an integer, not negative and within 32 bits: 2.5, -1, the text
    // "3" and 1 << 40 each break one of these. The format number, on the other hand, is refused
    // for being an integer.
    const Case cases[] = {
        {"a string root", V("song"), "holds no song document"},
        {"a list root", V(V::List{V(sentence)}), "holds no song document"},
        {"a sentence root", V(sentence), "holds no song document"},
        {"sentences not a list", dict({{"sentences", V(sentence)}}), "\"sentences\" is not a list"},
        {"a performance among sentences", dict({{"sentences", V(V::List{V(entry)})}}), "other than a KxSentence"},
        {"nil among sentences", dict({{"sentences", V(V::List{V()})}}), "other than a KxSentence"},
        {"window information of another class", dict({{"windowInfo", V(std::make_shared<KxPrintInfo>())}}),
         "not a KxWindowInfo"},
        {"print settings as text", dict({{"printInfo", V("A4")}}), "not a KxPrintInfo"},
        {"a set-up list", dict({{"midiInfo", V(V::List{})}}), "not a KxMidiInfo"},
        {"a configuration of another class", dict({{"lilyconfig", V(V::List{V(std::make_shared<KxWindowInfo>())})}}),
         "other than a KxLilyConfig"},
        {"a real counter", dict({{"sentenceNo", V::real(2.5)}}), "sentence counter"},
        {"a negative counter", dict({{"sentenceNo", V::integer(-1)}}), "sentence counter"},
        {"a counter as text", dict({{"sentenceNo", V("3")}}), "sentence counter"},
        {"a counter past 32 bits", dict({{"sentenceNo", V::integer(1LL << 40)}}), "sentence counter"},
        {"a numeric format number", dict({{"VerdantoVersion", V::integer(2)}}), "format number"},
    };
    // Looks for a part of the message rather than the whole, so the wording around it may change,
    // but a refusal for some other reason still fails the test.
    for (const auto& c : cases) EXPECT_NE(failure(c.root).find(c.message), std::string::npos) << c.what;
}

// Where a mend is possible the song opens mended, with a log line, rather
// than not at all: a sentence or entry listed again, an entry of a sentence
// the song does not hold, a chord beyond its sentence's last bar.
TEST_F(DocumentArchiveTest, WhatCanBeMendedOpensMended) {
    auto chord = std::make_shared<KxChordContainer>();
    // Bar 9 is the first one past the eight bars of the sentence.
    chord->setBar_noUndo(9, 0, 0, 3840);
    chord->setSentence(sentence.get());
    sentence->chordTrack()->addContents(chord);
    // Two tracks sharing their index entries.
    melody->setBarInfoArray(chordNotes->barInfoArray());
    auto stray = std::make_shared<KxSentence>();
    auto entry = std::make_shared<KxPerformance>(sentence);
    // Clears what building the song may have recorded. Without this the check further down, that a
    // repair leaves nothing to undo, would prove nothing.
    doc.undo.removeAllActions();
    V::Dict root;
    root["sentences"] = V::listOf(std::vector<std::shared_ptr<KxSentence>>{sentence, sentence});
    // Of these three entries one survives: the first belongs to a sentence that is not in the
    // list, and the last is the second one again.
    root["performanceOrder"] = V::listOf(
        std::vector<std::shared_ptr<KxPerformance>>{std::make_shared<KxPerformance>(stray), entry, entry});

    std::string error;
    auto decoded = KxDocumentArchive::decode(archiveRoot(V(root)), error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->sentences.size(), 1u);
    ASSERT_EQ(decoded->performanceOrder.size(), 1u);
    EXPECT_EQ(decoded->performanceOrder[0]->sentence(), decoded->sentences[0]);
    // Mending takes two steps. The doubled sentence and the surplus entries are gone once decode
    // has returned, as the sizes above show; the chords and bar indexes are checked after repair,
    // which works on the decoded contents in place.
    KxDocumentArchive::repair(*decoded, &doc);
    const KxSentence& s = *decoded->sentences[0];
    EXPECT_EQ(s.chordTrack()->contents().size(), 8u);
    for (const auto& c : s.chordTrack()->contents()) EXPECT_LE(c->bar(), 8);
    // Every container listed in a track's bar index must be among that same track's contents. With
    // the index entries shared as set up above, one of the two tracks would list notes of the
    // other.
    for (const auto& t : s.instruments())
        for (const auto& e : t->barInfoArray())
            for (const auto& c : e->barContents())
                EXPECT_NE(std::find(t->contents().begin(), t->contents().end(), c), t->contents().end());
    EXPECT_NE(s.instruments()[0]->barInfoArray()[0], s.instruments()[1]->barInfoArray()[0]);
    EXPECT_FALSE(doc.undo.canUndo()) << "a repair is no edit";
    std::string why;
    // The mended song must also pass the writer and open again, or a user could open it but not
    // save it.
    EXPECT_TRUE(KxDocumentArchive::decode(KxDocumentArchive::archivedData(*decoded, &why), error)) << why << error;
}

// Copied sentences on the clipboard come from outside: they are checked and
// repaired exactly as a song file's sentences are.
TEST_F(DocumentArchiveTest, CopiedSentencesAreCheckedAndRepairedAsAFilesAre) {
    auto chord = std::make_shared<KxChordContainer>();
    chord->setBar_noUndo(12, 0, 0, 3840);
    chord->setSentence(sentence.get());
    sentence->chordTrack()->addContents(chord);
    auto late = modeltest::makeNote(*melody, 3, 0, 0, 960);
    auto early = modeltest::makeNote(*melody, 1, 0, 0, 960);
    auto beyond = modeltest::makeNote(*melody, 20, 0, 0, 960);
    // The three notes are put in directly, out of time order and with one in bar 20. They were
    // made with makeNote, so that only this list decides what the track holds.
    melody->setContents({late, beyond, early});
    auto other = std::make_shared<KxSentence>("D ", 0, 3, 4, 2);
    const Bytes payload = archiveRoot(V::listOf(std::vector<std::shared_ptr<KxSentence>>{sentence, other}));

    std::string error;
    auto pasted = KxDocumentArchive::decodeSentences(payload, error);
    ASSERT_TRUE(pasted) << error;
    ASSERT_EQ(pasted->size(), 2u);
    const KxSentence& s = *pasted->at(0);
    EXPECT_EQ(s.chordTrack()->contents().size(), 8u) << "the chord beyond the last bar is dropped";
    // Each group gives bar, beat, tick and duration. The note of bar 1 now comes before that of
    // bar 3, and the one in bar 20 is gone.
    EXPECT_EQ(places(*s.instruments()[1]), (std::vector<std::vector<int>>{{1, 0, 0, 960}, {3, 0, 0, 960}}));
    EXPECT_EQ(s.instruments()[1]->barInfoArray().size(), 8u);
    // Pasted sentences come back without a document; the caller has to attach them to one.
    EXPECT_EQ(s.document(), nullptr);

    // What the program copies it can paste.
    std::string why;
    const Bytes copied = KxDocumentArchive::sentencesData(*pasted, &why);
    ASSERT_FALSE(copied.empty()) << why;
    EXPECT_TRUE(KxDocumentArchive::decodeSentences(copied, error)) << error;

    struct Case {
        const char* what;
        Bytes data;
        const char* message;
    };
    // An empty list counts as no copied sentences, so a paste cannot succeed with nothing in it. A
    // doubled sentence is refused here, whereas a song file that lists one twice opens with the
    // second dropped.
    const Case cases[] = {
        {"damaged", Bytes(payload.begin(), payload.begin() + 40), "damaged"},
        {"a sentence alone", archiveRoot(V(other)), "no copied sentences"},
        {"an empty list", archiveRoot(V(V::List{})), "no copied sentences"},
        {"text among them", archiveRoot(V(V::List{V(other), V("text")})), "other than a sentence"},
        {"one twice", archiveRoot(V(V::List{V(other), V(other)})), "twice"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a message left by the last one cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(KxDocumentArchive::decodeSentences(c.data, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// The writer refuses, with why, what the reader would refuse: the old file
// then stays, instead of a new one that never opens again.
TEST_F(DocumentArchiveTest, NothingIsWrittenThatWouldNotOpenAgain) {
    auto song = [&](std::vector<std::shared_ptr<LilyInfo>> entries) {
        auto config = std::make_shared<KxLilyConfig>();
        config->setLilyArray(std::move(entries));
        KxDocumentArchive::Contents contents;
        contents.sentences = {sentence};
        contents.lilyConfigs = {config};
        return contents;
    };
    auto refusal = [](const KxDocumentArchive::Contents& contents) {
        std::string why;
        EXPECT_TRUE(KxDocumentArchive::archivedData(contents, &why).empty());
        return why;
    };
    // Alternatives nested as deep as the reader allows, and one level more.
    auto nested = [&](int levels) {
        // Builds a chain of the given number of entries, counting the top one, each the sole
        // alternative of the one above: nested(1) has no alternatives and nested(3) has two
        // entries below the top. It is built in a loop, so the 5000 levels used below need no
        // recursion here.
        auto top = std::make_shared<LilyInfo>(sentence);
        auto entry = top;
        for (int i = 1; i < levels; ++i) {
            auto alternative = std::make_shared<LilyInfo>(sentence);
            entry->setAlternatives({alternative});
            entry = alternative;
        }
        return top;
    };
    auto writes = [&](int levels) { return !KxDocumentArchive::archivedData(song({nested(levels)})).empty(); };
    // Finds the limit by halving instead of naming it. The first bound is always a depth that can
    // be written and the second one that is refused, which the two assertions establish. Each step
    // tries the middle, first (1 + 1000) / 2 = 500, and moves one bound there until the two are
    // neighbours.
    int deepest = 1, refused = 1000;
    ASSERT_TRUE(writes(deepest));
    ASSERT_FALSE(writes(refused));
    while (refused - deepest > 1) (writes((deepest + refused) / 2) ? deepest : refused) = (deepest + refused) / 2;
    EXPECT_GT(deepest, 100);
    std::string error;
    // The deepest song that can be written must also open, so the writer's limit is not looser
    // than the reader's.
    EXPECT_TRUE(KxDocumentArchive::decode(KxDocumentArchive::archivedData(song({nested(deepest)})), error)) << error;
    EXPECT_NE(refusal(song({nested(deepest + 1)})).find("nests its alternatives"), std::string::npos);
    // The count in the message is the full depth, so the writer has to measure the whole chain and
    // not stop at its limit.
    EXPECT_NE(refusal(song({nested(5000)})).find("nests its alternatives 5000 levels"), std::string::npos);

    // An entry among its own alternatives.
    auto loop = nested(3);
    // Closes a ring: the top entry becomes an alternative of its own first alternative. A walk
    // down the alternatives would never end unless the writer noticed it.
    loop->alternatives()[0]->setAlternatives({loop});
    EXPECT_NE(refusal(song({loop})).find("among its own alternatives"), std::string::npos);
    // Opens the ring again. Entries that hold each other through shared pointers would otherwise
    // never be freed.
    loop->alternatives()[0]->setAlternatives({});

    // Values the reader checks: an entry in two places, a bar range past
    // every sentence.
    auto shared = std::make_shared<LilyInfo>(sentence);
    EXPECT_NE(refusal(song({shared, shared})).find("would not open again"), std::string::npos);
    auto far = std::make_shared<LilyInfo>(sentence);
    // One bar past the largest bar number a container may have.
    far->setEndBar(KxContainer::kMaxBar + 1);
    EXPECT_NE(refusal(song({far})).find("bar range"), std::string::npos);
}

// Saving no longer reads the whole file back: each object is checked
// against its reader as it is written, what lies across objects (a track in
// two sentences, a container in two tracks) against the song, and the form
// of the bytes by a pass over them. What would not open is refused all the
// same, with the reader's reason.
TEST_F(DocumentArchiveTest, ASongThatWouldNotOpenIsRefusedWithoutReadingItBack) {
    auto refusal = [](const KxDocumentArchive::Contents& contents) {
        std::string why;
        EXPECT_TRUE(KxDocumentArchive::archivedData(contents, &why).empty());
        return why;
    };
    // One set of contents serves the whole test. Each fault is taken out, or left out of the
    // sentence list, before the next is made; otherwise an earlier fault could be reported in
    // place of the one expected.
    KxDocumentArchive::Contents contents;
    contents.sentences = {sentence};
    contents.performanceOrder = {std::make_shared<KxPerformance>(sentence)};
    addNote(*melody, 1, 0, 0, 480);
    std::string error;
    const Bytes sound = KxDocumentArchive::archivedData(contents, &error);
    // An empty message is how a successful write shows here, so the refusals below come from the
    // faults added and not from the song itself.
    ASSERT_EQ(error, "");
    auto opened = KxDocumentArchive::decode(sound, error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->sentences.size(), 1u);

    // A value one object's reader refuses: at document level and in a track.
    contents.windowInfo = std::make_shared<KxWindowInfo>();
    contents.windowInfo->setWindowFrame({0, 0, -5, 10});
    EXPECT_NE(refusal(contents).find("window information: negative frame size"), std::string::npos);
    contents.windowInfo.reset();
    // Note number 200 is out of range. The fault sits inside a track, two levels below the song,
    // and must still be found.
    KxTrack::DrumMap drums{std::make_shared<KxPercussionInfo>(200, "far")};
    melody->setDrumsetMap(drums);
    EXPECT_NE(refusal(contents).find("drum note number"), std::string::npos);
    melody->setDrumsetMap({});

    // A note the reader refuses is named by its place.
    sentence->setSentenceName("Verse");
    melody->setTitle("Lead");
    auto high = addNote(*melody, 2, 1, 120, 240);
    // Octave 10 is refused by the note's reader. The note is placed at bar 2, beat 1 in a named
    // track of a named sentence, so that the message can be checked for all four parts of the
    // place.
    high->setNote_noUndo(std::make_shared<KxNote>("C#", 10, 100, 0));
    std::string why = refusal(contents);
    EXPECT_NE(why.find("octave out of range"), std::string::npos) << why;
    EXPECT_NE(why.find("sentence \"Verse\", track \"Lead\", bar 2, beat 1"), std::string::npos) << why;
    melody->removeContents(high);

    // One track in two sentences.
    auto other = std::make_shared<KxSentence>();
    // Adds the melody to a second sentence without taking it out of the first. Each sentence is
    // sound taken alone, so only a check across the whole song can notice.
    other->addInstrument(melody, other->instruments().back());
    contents.sentences = {sentence, other};
    EXPECT_NE(refusal(contents).find("a track belongs to two sentences"), std::string::npos);

    // One note container in two tracks.
    auto second = std::make_shared<KxSentence>();
    // Replaces the list, which drops the sentence that shared the melody. What remains to be found
    // is the container added to a second track on the next line.
    contents.sentences = {sentence, second};
    second->instruments()[1]->addContents(melody->contents().front());
    EXPECT_NE(refusal(contents).find("a container belongs to two tracks"), std::string::npos);
}

// Export configurations answer for themselves as they are written: a song
// holding them is not read back, yet what their readers refuse is refused.
TEST_F(DocumentArchiveTest, ExportConfigurationsAreCheckedWithoutReadingTheSongBack) {
    auto config = std::make_shared<KxLilyConfig>();
    auto entry = std::make_shared<LilyInfo>(sentence);
    entry->setAlternatives({std::make_shared<LilyInfo>(sentence)});
    auto staff = std::make_shared<LilyStaff>(LilyStaff::kMelody, "Melody");
    config->setLilyArray({entry});
    config->setLilyStaffArray({staff});
    KxDocumentArchive::Contents contents;
    contents.sentences = {sentence};
    contents.lilyConfigs = {config};
    const auto written = vd::ArchiveWriter::write(KxDocumentArchive::documentDictionary(contents));
    // Calls the lower-level writer to see its own findings: no fault, and no object left that
    // could not be checked while it was written. The second is what makes reading the song back
    // unnecessary.
    EXPECT_EQ(written.objectFault, "");
    EXPECT_EQ(written.uncheckedObjects, 0u);
    std::string error;
    EXPECT_TRUE(KxDocumentArchive::decode(KxDocumentArchive::archivedData(contents, &error), error)) << error;

    // Each case comes as a pair, since the functions change the one configuration that the
    // contents hold. Whoever adds a case must make its mend restore exactly what its spoil
    // changed, or the later cases start from a faulty song.
    struct Case {
        const char* what;
        std::function<void()> spoil, mend;
        const char* message;
    };
    const Case cases[] = {
        {"staff type", [&] { staff->setType(99); }, [&] { staff->setType(LilyStaff::kMelody); }, "unknown type"},
        {"staff track", [&] { staff->setMelodyTrack(40); }, [&] { staff->setMelodyTrack(0); }, "32 parts"},
        {"octave shift", [&] { staff->setOctShift(2); }, [&] { staff->setOctShift(0); }, "octave shift"},
        {"octave choice", [&] { config->setOctBb(2); }, [&] { config->setOctBb(0); }, "octave choice"},
        {"repeat count", [&] { entry->alternatives()[0]->setRepeatcount(0); },
         [&] { entry->alternatives()[0]->setRepeatcount(1); }, "repeat count"},
        {"a missing staff", [&] { config->setLilyStaffArray({staff, nullptr}); },
         [&] { config->setLilyStaffArray({staff}); }, "wrong class"},
    };
    for (const auto& c : cases) {
        c.spoil();
        error.clear();
        EXPECT_TRUE(KxDocumentArchive::archivedData(contents, &error).empty()) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // What the writer refuses, its reader refuses too.
        auto bytes = vd::ArchiveWriter::archivedData(KxDocumentArchive::documentDictionary(contents));
        // The bytes just made come straight from ArchiveWriter, not from
        // KxDocumentArchive::archivedData, which gave none for this song. The decode must not
        // accept them either, so that writer and reader agree on each case.
        std::string readError;
        EXPECT_FALSE(KxDocumentArchive::decode(bytes, readError)) << c.what;
        c.mend();
    }
    // With every mend done the song can be written again, which shows that each refusal above was
    // due to its own fault alone.
    EXPECT_FALSE(KxDocumentArchive::archivedData(contents, &error).empty()) << error;
}

// Here the shared entry lies in two different configurations, not twice in one, and the refusal
// comes from the reader. The check therefore has to span all the configurations in the archive.
TEST_F(DocumentArchiveTest, ALilyPondEntryOwnedTwiceIsRefused) {
    auto entry = std::make_shared<LilyInfo>(sentence);
    auto a = std::make_shared<KxLilyConfig>();
    auto b = std::make_shared<KxLilyConfig>();
    a->setLilyArray({entry});
    b->setLilyArray({entry});
    V::Dict root;
    root["lilyconfig"] = V::listOf(std::vector<std::shared_ptr<KxLilyConfig>>{a, b});
    EXPECT_NE(failure(V(root)).find("two places"), std::string::npos);
}

TEST_F(DocumentArchiveTest, DamagedDataFailsWithAMessage) {
    KxDocumentArchive::Contents contents;
    contents.sentences = {sentence};
    contents.performanceOrder = {std::make_shared<KxPerformance>(sentence)};
    const Bytes whole = KxDocumentArchive::archivedData(contents);
    ASSERT_FALSE(whole.empty());
    std::string error;
    ASSERT_TRUE(KxDocumentArchive::decode(whole, error)) << error;
    // Cuts at nothing at all, after a few bytes, part of the way through and just before the last
    // byte. The last is the hardest to notice, as all but one byte is in order.
    for (std::size_t cut : {std::size_t(0), std::size_t(8), whole.size() / 3, whole.size() - 1}) {
        error.clear();
        EXPECT_FALSE(KxDocumentArchive::decode(std::span(whole.data(), cut), error)) << cut;
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    }
    Bytes flipped = whole;
    // Turns over every bit of one byte in the middle and leaves the length unchanged, so a check
    // of the length alone would not notice the damage.
    flipped[whole.size() / 2] ^= 0xFF;
    error.clear();
    EXPECT_FALSE(KxDocumentArchive::decode(flipped, error) && error.empty());
}

TEST_F(DocumentArchiveTest, RepairSortsTheContentsAndDropsWhatLiesBeyondTheLastBar) {
    // Stored out of time order, two beyond the 8 bars, and an index that
    // lists too many bars.
    auto late = modeltest::makeNote(*melody, 3, 0, 0, 960);
    auto early = modeltest::makeNote(*melody, 1, 2, 0, 960);
    auto beyond = modeltest::makeNote(*melody, 12, 0, 0, 960);
    auto farBeyond = modeltest::makeNote(*melody, 9999, 0, 0, 960);
    auto rest = modeltest::makeNote(*melody, 1, 2, 0, 960, KxContainer::kRest);
    // Besides the two notes beyond the end, the list holds a note and a rest at the same place,
    // bar 1, beat 2. Time alone does not order these two, so the sort needs a second rule, which
    // is checked below.
    melody->setContents({late, beyond, early, farBeyond, rest});
    auto entries = melody->barInfoArray();
    // Four blank entries on top of one for each bar make twelve, where the repaired index must
    // have eight.
    for (int i = 0; i < 4; ++i) entries.push_back(std::make_shared<KxBarInfo>());
    melody->setBarInfoArray(entries);

    // The largest bars a sentence may have, so that a tick beyond them does
    // not fit in 32 bits.
    sentence->setNumeratorOfTimeSig(64);
    sentence->setDenominatorOfTimeSig(1);

    KxDocumentArchive::Contents contents;
    contents.sentences = {sentence};
    std::string error;
    auto decoded = KxDocumentArchive::decode(KxDocumentArchive::archivedData(contents), error);
    ASSERT_TRUE(decoded) << error;
    KxDocumentArchive::repair(*decoded, &doc);
    const auto& s = decoded->sentences.at(0);
    // The repair also attaches the decoded sentences to the document it is given.
    EXPECT_EQ(s->document(), &doc);
    const KxTrack& track = *s->instruments()[1];
    // Both containers at bar 1, beat 2 are kept: sharing a place is no fault. Only those in bars
    // 12 and 9999 are dropped.
    EXPECT_EQ(places(track), (std::vector<std::vector<int>>{{1, 2, 0, 960}, {1, 2, 0, 960}, {3, 0, 0, 960}}));
    EXPECT_EQ(track.contents()[0]->kind(), KxContainer::kRest) << "the larger kind first at one place";
    ASSERT_EQ(track.barInfoArray().size(), 8u);
    EXPECT_EQ(track.barInfoArray()[0]->barContents().size(), 2u);
    EXPECT_EQ(track.barInfoArray()[2]->barContents().size(), 1u);
    for (int bar = 4; bar <= 8; ++bar) EXPECT_TRUE(track.barInfoArray()[std::size_t(bar - 1)]->barContents().empty());
}

// The index of a sound file is kept as read; one that differs from what
// the contents make, in whatever way, is made again.
TEST_F(DocumentArchiveTest, RepairKeepsASoundIndexAndRebuildsAnyOther) {
    auto a = modeltest::addNote(*melody, 1, 0, 0, 960);
    // Starts at tick 3 × 960 = 2880 and lasts 1920, so it ends at 4800, past the 3840 ticks of the
    // bar. A container is listed in each bar it sounds in, so this one belongs in the index of
    // bars 1 and 2.
    auto b = modeltest::addNote(*melody, 1, 3, 0, 1920);  // into bar 2
    auto c = modeltest::addNote(*melody, 2, 1, 0, 960);
    auto d = modeltest::addNote(*melody, 2, 1, 0, 960, 0, "E ");  // with c
    auto e = modeltest::addNote(*melody, 4, 0, 0, 960);
    using Entries = std::vector<std::shared_ptr<KxBarInfo>>;
    using List = KxBarInfo::Contents;
    struct Case {
        const char* what;
        std::function<void(Entries&)> damage;
    };
    // The faults go beyond wrong listings. Bars 6 and 7 are both empty, so giving them one entry
    // leaves every listing right, yet a note added to one bar would then show in both. In the last
    // case the index is untouched and it is the contents that are out of order.
    const Case cases[] = {
        {"sound", [](Entries&) {}},
        {"a listing missing", [&](Entries& x) { x[1]->setBarContents({b, c}); }},
        {"two in the wrong order", [&](Entries& x) { x[1]->setBarContents({c, b, d}); }},
        {"one listed twice", [&](Entries& x) { x[0]->setBarContents({a, b, b}); }},
        {"one entry for two bars", [](Entries& x) { x[6] = x[5]; }},
        {"an entry too many", [](Entries& x) { x.push_back(std::make_shared<KxBarInfo>()); }},
        {"the contents out of order", [&](Entries&) { melody->setContents({a, b, e, d, c}); }},
    };
    for (const Case& cs : cases) {
        melody->setContents({a, b, c, d, e});
        Entries entries;
        for (int i = 0; i < 8; ++i) entries.push_back(std::make_shared<KxBarInfo>());
        melody->setBarInfoArray(entries);
        // Fills the eight blank entries in place. The local list points at the same objects, so
        // the damage below starts from a correct index.
        melody->repairBarInfo();
        cs.damage(entries);
        // Set again because some cases replace or add entries in the local list, which the track
        // would not see otherwise.
        melody->setBarInfoArray(entries);
        KxDocumentArchive::Contents contents;
        contents.sentences = {sentence};
        std::string error;
        auto decoded = KxDocumentArchive::decode(KxDocumentArchive::archivedData(contents, &error), error);
        ASSERT_TRUE(decoded) << cs.what << ": " << error;
        const KxTrack& track = *decoded->sentences.at(0)->instruments()[1];
        // Remembers which entry objects were read. They are held as plain pointers and only
        // compared by address, never followed, as the repair may let the old entries go.
        std::vector<const KxBarInfo*> read;
        for (const auto& entry : track.barInfoArray()) read.push_back(entry.get());
        KxDocumentArchive::repair(*decoded, &doc);

        ASSERT_EQ(track.barInfoArray().size(), 8u) << cs.what;
        const auto& t = track.contents();
        // Written in terms of the repaired contents, so it holds whichever of the two notes at bar
        // 2, beat 1 comes first. The second container appears in two bars because it reaches over
        // the bar line.
        const std::vector<List> expected{{t[0], t[1]}, {t[1], t[2], t[3]}, {}, {t[4]}, {}, {}, {}, {}};
        bool kept = true;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(track.barInfoArray()[i]->barContents(), expected[i]) << cs.what << ", bar " << i + 1;
            // Stays true only if all eight entries are the very objects that were read. The size
            // test guards against an index that was read with fewer entries.
            kept = kept && i < read.size() && track.barInfoArray()[i].get() == read[i];
        }
        // Only the sound index may be kept. The surplus entry shows how strict this is: its first
        // eight entries are all correct, and the index must still be made again.
        EXPECT_EQ(kept, std::string(cs.what) == "sound") << cs.what;
    }
}

}  // namespace
