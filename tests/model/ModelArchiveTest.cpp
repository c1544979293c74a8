/*
 * Archives tracks, containers and bar records, reads them back and checks what survives, what is
 * rebuilt and what is refused. Data takes two routes: real model objects go through archive(),
 * while hand-made field lists from stored() go through archiveStored() with a table of class
 * versions, which allows old layouts and bad values. Both end in unarchive(), called directly
 * where a failure is expected and otherwise mostly through decodeRoot(). The user defaults are
 * shared by the whole process, so the test that sets one has to remove it again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "StoredArchiveSupport.h"
#include "TrackTestSupport.h"
#include "model/KxBarInfo.h"
#include "model/KxPhraseLibrary.h"
#include "platform/UserDefaults.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {


// A failed decode is recorded but does not end the test here, since a fatal assertion is only
// possible in a function returning void. Callers therefore assert the pointer themselves before
// using it.
template <class T>
std::shared_ptr<T> decodeRoot(const std::vector<std::uint8_t>& data, vd::ArchiveReader::Result* keep = nullptr) {
    auto result = unarchive(data);
    EXPECT_TRUE(result.ok()) << result.error;
    auto root = result.root.objectAs<T>();
    // Moving has to come last, after the root was taken from the result. The caller then holds the
    // whole decoded result along with the root.
    if (keep) *keep = std::move(result);
    return root;
}

TEST(ModelArchiveTest, TrackRoundTripKeepsEveryFieldAndAdoptsItsContents) {
    FakeSentence sentence(false);
    auto track = sentence.addTrack(3);
    track->setTitle("Drums");
    track->setKeyShift("Eb");
    track->setStaffType(2, false);
    track->setTrackNo(9);
    track->setOctShift(-1);
    track->setCreateKindStatus(16);
    track->setDrumsetMap(KxStaff::defalutDrumSet());
    track->setNoteRange(KxStaff::noteRanges().at(2));
    track->setClefDiverging(70, 2);
    auto note = addNote(*track, 1, 2, 0, 1921, 0, "F#", 3);
    note->setSysExData(KxNoteContainer::Bytes{0x43, 0x10});
    note->setPrgChange(3, 4, 5);
    note->setPitchBendType(4);
    auto pattern = std::make_shared<KxPatternContainer>();
    pattern->setBar_noUndo(3, 1, 0, 960);
    pattern->setNotes({std::make_shared<KxNote>("C ", 5, 127, 2)});
    pattern->setTrack(track.get());
    track->addContents(pattern);
    addDynamics(*track, 2, 0, 9);

    const auto data = archive(V(track));
    vd::ArchiveReader::Result keep;
    auto back = decodeRoot<KxTrack>(data, &keep);
    ASSERT_TRUE(back);
    // Saving the loaded track again must give identical bytes, which also covers stored fields
    // that the checks below do not name.
    EXPECT_EQ(archive(V(back)), data);
    EXPECT_EQ(back->title(), "Drums");
    EXPECT_EQ(back->keyShift(), std::optional<std::string>("Eb"));
    EXPECT_EQ(std::make_tuple(back->staffType(), back->viewType(), back->trackNo(), back->octShift(),
                              back->createKind()),
              std::make_tuple(2, 3, 9, -1, 16));
    EXPECT_EQ(back->drumsetMap().size(), track->drumsetMap().size());
    EXPECT_EQ(back->noteRange()->rangeName(), KxStaff::noteRanges().at(2)->rangeName());
    EXPECT_EQ(back->clefDivergingAtBar(2), 70);
    EXPECT_EQ(back->sentence(), nullptr) << "the owner sets the sentence";
    ASSERT_EQ(back->contents().size(), 3u);
    // Containers refer back to their track by plain pointer. Loading must point them at the new
    // track, not leave them without one.
    for (const auto& c : back->contents()) EXPECT_EQ(static_cast<KxNoteContainer&>(*c).track(), back.get());
    // Contents keep the order in which they were added: the pattern at bar 3 stays second although
    // the dynamics mark added after it stands in bar 2.
    EXPECT_EQ(back->contents()[1]->containerClass(), KxContainerClass::Pattern);
    auto& p = static_cast<KxPatternContainer&>(*back->contents()[1]);
    EXPECT_TRUE(p.notes().empty()) << "pattern notes are derived again after loading";
    auto& n = static_cast<KxNoteContainer&>(*back->contents()[0]);
    EXPECT_EQ(n.shift(), 0) << "a loaded container's layout caches are zero";
    // The bytes 0x43 and 0x10 are shown as hexadecimal digits without a separator.
    EXPECT_EQ(n.sysExString(), "4310");
    EXPECT_EQ(n.pitchBendLength(), 20);
    // The note starts in bar 1 but lasts 1921 ticks, long enough to reach into bar 2, so the index
    // must list it there too.
    EXPECT_TRUE(back->barInfoAtBar(2)->contains(&n));
    EXPECT_FALSE(back->isWriteEnabled() || back->isRecordingEnabled() || back->isCaution());
}

TEST(ModelArchiveTest, ChordContainersTakeTheirSentenceFromTheTrackThatHoldsThem) {
    FakeSentence sentence(false);
    sentence.makeChordTrack({" 0-I", ""});
    const auto data = archive(V(sentence.chords));
    vd::ArchiveReader::Result keep;
    auto back = decodeRoot<KxTrack>(data, &keep);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->contents().size(), 2u);
    auto& first = static_cast<KxChordContainer&>(*back->contents()[0]);
    EXPECT_EQ(first.chord()->chordName(), static_cast<KxChordContainer&>(*sentence.chords->contents()[0])
                                              .chord()
                                              ->chordName());
    // A chord container may be empty; it comes back as a container with a null chord and is not
    // dropped.
    EXPECT_EQ(static_cast<KxChordContainer&>(*back->contents()[1]).chord(), nullptr);
    EXPECT_EQ(first.sentence(), nullptr);
    // Setting the sentence on the track hands it on to the containers already in it. The sentence
    // is not part of what the track stores, so the bytes compared afterwards are unchanged.
    back->setSentence(&sentence);
    EXPECT_EQ(first.sentence(), &sentence);
    EXPECT_EQ(archive(V(back)), data);
}

TEST(ModelArchiveTest, NoteContainerReadsTheFieldsOfItsVersion) {
    // Each version adds to the one before: swing from 2, the velocity coefficient from 3, the
    // program from 4, the bend type from 5 and SysEx from 6. Below its version a field is expected
    // at its default, which is 60 for the coefficient.
    struct Case {
        int version;
        bool swing;
        int vcoeff, program, bendType;
        bool sysEx;
    } cases[] = {
        {1, false, 60, 0, 0, false}, {2, true, 60, 0, 0, false}, {3, true, 70, 0, 0, false},
        {4, true, 70, 5, 0, false},  {5, true, 70, 5, 2, false}, {6, true, 70, 5, 2, true},
    };
    // The user's initial velocity is for new notes: read ones keep what the
    // file holds, or the old default where it holds none.
    vd::UserDefaults::standard().setInteger("InitialVelocity", 90);
    // With 90 stored as the user's setting, the 60 expected for versions 1 and 2 can only come
    // from the reader's fixed default.
    for (const auto& k : cases) {
        // The version given to fields() and the one in the table must agree, since the reader
        // decides from the recorded number which fields to expect.
        auto data = archiveStored(stored("KxNoteContainer", StoredNote{}.fields(k.version)),
                                  versions({{"KxNoteContainer", k.version}}));
        auto n = decodeRoot<KxNoteContainer>(data);
        ASSERT_TRUE(n) << k.version;
        EXPECT_EQ(n->swing(), k.swing) << k.version;
        EXPECT_EQ(n->vcoeff(), k.vcoeff) << k.version;
        EXPECT_EQ(n->prgChange(), k.program) << k.version;
        EXPECT_EQ(n->pitchBendType(), k.bendType) << k.version;
        EXPECT_EQ(n->sysExData().has_value(), k.sysEx) << k.version;
        EXPECT_EQ(n->shift(), 0);
        EXPECT_EQ(n->note()->noteName(), "D ");
    }
    vd::UserDefaults::standard().removeObjectForKey("InitialVelocity");

    // A pattern container is stored under its own name with the note
    // container's fields, read by the version recorded for the note container.
    vd::ArchiveRegistry registry;
    // This registry serves only the writer; decodeRoot reads without it. Factories that return
    // null are therefore enough for the classes whose fields are supplied by hand, while KxNote is
    // registered as the real class.
    registry.registerClass<KxNote>("KxNote", KxNote::kArchiveVersion);
    registry.registerClass("KxNoteContainer", 2, [] { return std::shared_ptr<vd::Archivable>(); });
    // The last argument names the parent class. The pattern's own version is 0, so a reader that
    // went by it instead of the parent's 2 would choose the wrong layout.
    registry.registerClass("KxPatternContainer", 0, [] { return std::shared_ptr<vd::Archivable>(); },
                           "KxNoteContainer");
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(V(stored("KxPatternContainer", StoredNote{}.fields(2))), &error,
                                                registry);
    ASSERT_TRUE(error.empty()) << error;
    auto p = decodeRoot<KxNoteContainer>(data);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->containerClass(), KxContainerClass::Pattern);
    // These are the values of the version 2 row above: swing is read, and the coefficient falls
    // back to 60.
    EXPECT_EQ(p->vcoeff(), 60);
    EXPECT_TRUE(p->swing());
}

TEST(ModelArchiveTest, TrackReadsTheFieldsOfItsVersion) {
    // The container keeps its version 6 fields throughout, so only the layout of the track changes
    // from one pass to the next.
    const V contents = V::listOf(std::vector<std::shared_ptr<StoredFields>>{stored("KxNoteContainer", StoredNote{}.fields(6))});
    for (int version : {0, 1, 2}) {
        auto data = archiveStored(stored("KxTrack", trackFields(version, contents)), versions({{"KxTrack", version}}));
        auto t = decodeRoot<KxTrack>(data);
        ASSERT_TRUE(t) << version;
        // The drum map is present from version 1 and the note range from version 2; a track
        // without a stored range gets the one named "None". The clef changes are read in all three
        // versions.
        EXPECT_EQ(t->drumsetMap().empty(), version == 0) << version;
        EXPECT_EQ(t->noteRange()->rangeName(), version >= 2 ? KxStaff::noteRanges().at(3)->rangeName() : "None");
        EXPECT_EQ(t->clefDivergingArray(), (std::vector<int>{92, 80}));
        EXPECT_EQ(t->title(), "Bass");
        ASSERT_EQ(t->contents().size(), 1u);
        EXPECT_EQ(static_cast<KxNoteContainer&>(*t->contents()[0]).track(), t.get());
        EXPECT_EQ(t->contents()[0]->noteDuration(), 960) << "the drum map re-pitches nothing while loading";
    }

    // A bar record, alone.
    auto entry = std::make_shared<KxBarInfo>();
    auto back = decodeRoot<KxBarInfo>(archive(V(entry)));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->barContents().empty());
}

TEST(ModelArchiveTest, BadValuesFailTheDecodeWithAMessage) {
    auto note = [](StoredNote n) { return stored("KxNoteContainer", n.fields(6)); };
    // The defaults form a valid track, so a row that changes one argument fails because of that
    // argument alone.
    auto trackWith = [](std::vector<std::shared_ptr<StoredFields>> contents, int trackNo = 2, int createKind = 0,
                        int staffType = 1) {
        return stored("KxTrack", trackFields(2, V::listOf(contents), V(vd::ArchiveValue::List{}), trackNo,
                                             createKind, staffType));
    };
    // The dynamic field holds the tempo for kind 4 and the mark for kind 2, which is why both rows
    // below are built here.
    auto withKind = [](int kind, int dynamic = 0) {
        StoredNote n;
        n.kind = kind;
        n.dynamic = dynamic;
        return n;
    };
    StoredNote barZero;
    barZero.bar = 0;
    StoredNote negativeDuration;
    negativeDuration.duration = -1;
    StoredNote partTwo;
    partTwo.part = 2;
    StoredNote hugeVcoeff;
    hugeVcoeff.vcoeff = 300;
    StoredNote badProgram;
    badProgram.program = 200;
    StoredNote badAccent;
    badAccent.accent = 7;

    // The first is listed twice in a track's contents and once in its bar index; the second
    // appears in the index only, so no track owns it.
    auto shared = note({});
    auto foreign = note({});
    struct Case {
        // Create kind 5 is refused although the round trip above accepts 16, so the check is not a
        // simple upper limit.
        const char* what;
        std::shared_ptr<StoredFields> root;
    } cases[] = {
        {"part 32", trackWith({}, 32)},
        {"part -1", trackWith({}, -1)},
        {"create kind 5", trackWith({}, 2, 5)},
        {"staff type 0", trackWith({}, 2, 0, 0)},
        {"bar 0", note(barZero)},
        {"negative duration", note(negativeDuration)},
        {"part 2", note(partTwo)},
        {"unknown kind", note(withKind(5))},
        {"tempo 0", note(withKind(4, 0))},
        {"dynamics mark 12", note(withKind(2, 12))},
        {"velocity coefficient 300", note(hugeVcoeff)},
        {"program 200", note(badProgram)},
        {"accent 7", note(badAccent)},
    };
    for (const auto& k : cases) {
        auto data = archiveStored(k.root, kCurrent);
        // Read directly and not through decodeRoot, which would report the expected failure as an
        // error of the test.
        auto result = unarchive(data);
        EXPECT_FALSE(result.ok()) << k.what;
        EXPECT_FALSE(result.error.empty()) << k.what;
    }

    // One container in two tracks.
    auto twice = note({});
    auto list = V(vd::ArchiveValue::List{V(trackWith({twice})), V(trackWith({twice}))});
    vd::ArchiveRegistry registry;
    // Built by hand because the root is a list: both tracks must be in one archive for the sharing
    // to be seen.
    for (auto& [name, version] : kCurrent)
        registry.registerClass(name, version, [] { return std::shared_ptr<vd::Archivable>(); });
    registry.registerClass<KxNote>("KxNote", KxNote::kArchiveVersion);
    auto data = vd::ArchiveWriter::archivedData(list, nullptr, registry);
    EXPECT_EQ(unarchive(data).error, "track: a container belongs to two tracks");

    // What the index and a repeated listing add is dropped, not the song:
    // the index is rebuilt from the contents when a sentence is repaired.
    auto mended = unarchive(archiveStored(
        stored("KxTrack", trackFields(2, V(V::listOf(std::vector{shared, shared})),
                                      V::listOf(std::vector<std::shared_ptr<StoredFields>>{stored(
                                          "KxBarInfo", {obj(V()), obj(V::listOf(std::vector{shared, foreign}))})}))),
        kCurrent));
    ASSERT_TRUE(mended.ok()) << mended.error;
    auto track = mended.root.objectAs<KxTrack>();
    ASSERT_TRUE(track);
    // The contents named one container twice, and the second listing is ignored.
    EXPECT_EQ(track->contents().size(), 1u);
    ASSERT_EQ(track->barInfoArray().size(), 1u);
    // The bar record listed the track's container and the foreign one. Only the first remains, so
    // record and contents are equal again.
    EXPECT_EQ(track->barInfoArray()[0]->barContents(), track->contents());
}

}  // namespace
