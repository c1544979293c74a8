#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TrackTestSupport.h"
#include "model/KxBarInfo.h"
#include "model/KxPhraseLibrary.h"
#include "model/KxStoredPhrase.h"
#include "model/KxStoredPhraseContainer.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

using Fields = std::vector<StoredFields::Field>;
using V = vd::ArchiveValue;

std::shared_ptr<StoredFields> stored(const std::string& name, Fields fields) {
    return std::make_shared<StoredFields>(name, std::move(fields));
}

// A stored note container of a given archive version.
struct StoredNote {
    int bar = 1, beat = 0, position = 0, duration = 960, part = 0, tie = 0, kind = 0, dynamic = 0;
    int vcoeff = 70, program = 5, bendType = 2, accent = 0;
    Fields fields(int version) const {
        Fields f = {obj(V()), obj(V(std::make_shared<KxNote>("D ", 4, 100, 0))),
                    i32(bar), i32(beat), i32(position), i32(duration), i32(part), i32(tie), i32(0), i32(accent),
                    i32(1), i32(0), i8(1), i8(0), i32(kind), i32(dynamic)};
        if (version >= 2) f.push_back(i8(1));
        if (version >= 3) f.push_back(i32(vcoeff));
        if (version >= 4) f.insert(f.end(), {u8(std::uint8_t(program)), u8(1), u8(2)});
        if (version >= 5) f.insert(f.end(), {u8(std::uint8_t(bendType)), u8(20), u8(1)});
        if (version >= 6) f.push_back(obj(V(vd::ArchiveValue::Bytes{0x43, 0x10})));
        return f;
    }
};

// A stored track of a given archive version holding the given contents.
Fields trackFields(int version, V contents, V barInfo = V(vd::ArchiveValue::List{}), int trackNo = 2,
                   int createKind = 0, int staffType = 1) {
    Fields f = {obj(V()),
                obj(V("Bass")),
                obj(V("Bb")),
                i8(1),
                i8(0),
                i32(staffType),
                i32(2),
                i32(77),
                i32(trackNo),
                i32(-1),
                i32(createKind),
                i32(1),
                i32(2),
                i32(3),
                obj(std::move(contents)),
                obj(std::move(barInfo)),
                obj(V(vd::ArchiveValue::List{vd::ArchiveValue::integer(92), vd::ArchiveValue::integer(80)}))};
    if (version >= 1) f.push_back(obj(V::listOf(KxStaff::defalutDrumSet())));
    if (version >= 2) f.push_back(obj(V(KxStaff::noteRanges().at(3)->copy())));
    return f;
}

const std::map<std::string, int> kCurrent = {{"KxTrack", 2},         {"KxNoteContainer", 6},
                                             {"KxBarInfo", 0},       {"KxChordContainer", 1},
                                             {"KxPercussionInfo", 0}, {"KxNoteRange", 0}};

std::map<std::string, int> versions(std::map<std::string, int> changes) {
    auto v = kCurrent;
    for (auto& [k, n] : changes) v[k] = n;
    return v;
}

template <class T>
std::shared_ptr<T> decodeRoot(const std::vector<std::uint8_t>& data, vd::ArchiveReader::Result* keep = nullptr) {
    auto result = unarchive(data);
    EXPECT_TRUE(result.ok()) << result.error;
    auto root = result.root.objectAs<T>();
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
    for (const auto& c : back->contents()) EXPECT_EQ(static_cast<KxNoteContainer&>(*c).track(), back.get());
    EXPECT_EQ(back->contents()[1]->containerClass(), KxContainerClass::Pattern);
    auto& p = static_cast<KxPatternContainer&>(*back->contents()[1]);
    EXPECT_TRUE(p.notes().empty()) << "pattern notes are derived again after loading";
    auto& n = static_cast<KxNoteContainer&>(*back->contents()[0]);
    EXPECT_EQ(n.shift(), 0) << "a loaded container's layout caches are zero";
    EXPECT_EQ(n.sysExString(), "4310");
    EXPECT_EQ(n.pitchBendLength(), 20);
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
    EXPECT_EQ(static_cast<KxChordContainer&>(*back->contents()[1]).chord(), nullptr);
    EXPECT_EQ(first.sentence(), nullptr);
    back->setSentence(&sentence);
    EXPECT_EQ(first.sentence(), &sentence);
    EXPECT_EQ(archive(V(back)), data);
}

TEST(ModelArchiveTest, NoteContainerReadsTheFieldsOfItsVersion) {
    struct Case {
        int version;
        bool swing;
        int vcoeff, program, bendType;
        bool sysEx;
    } cases[] = {
        {1, false, 60, 0, 0, false}, {2, true, 60, 0, 0, false}, {3, true, 70, 0, 0, false},
        {4, true, 70, 5, 0, false},  {5, true, 70, 5, 2, false}, {6, true, 70, 5, 2, true},
    };
    for (const auto& k : cases) {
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

    // A pattern container is stored under its own name with the note
    // container's fields, read by the version recorded for the note container.
    vd::ArchiveRegistry registry;
    registry.registerClass<KxNote>("KxNote", KxNote::kArchiveVersion);
    registry.registerClass("KxNoteContainer", 2, [] { return std::shared_ptr<vd::Archivable>(); });
    registry.registerClass("KxPatternContainer", 0, [] { return std::shared_ptr<vd::Archivable>(); },
                           "KxNoteContainer");
    std::string error;
    auto data = vd::ArchiveWriter::archivedData(V(stored("KxPatternContainer", StoredNote{}.fields(2))), &error,
                                                registry);
    ASSERT_TRUE(error.empty()) << error;
    auto p = decodeRoot<KxNoteContainer>(data);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->containerClass(), KxContainerClass::Pattern);
    EXPECT_EQ(p->vcoeff(), 60);
    EXPECT_TRUE(p->swing());
}

TEST(ModelArchiveTest, TrackReadsTheFieldsOfItsVersion) {
    const V contents = V::listOf(std::vector<std::shared_ptr<StoredFields>>{stored("KxNoteContainer", StoredNote{}.fields(6))});
    for (int version : {0, 1, 2}) {
        auto data = archiveStored(stored("KxTrack", trackFields(version, contents)), versions({{"KxTrack", version}}));
        auto t = decodeRoot<KxTrack>(data);
        ASSERT_TRUE(t) << version;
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
    auto trackWith = [](std::vector<std::shared_ptr<StoredFields>> contents, int trackNo = 2, int createKind = 0,
                        int staffType = 1) {
        return stored("KxTrack", trackFields(2, V::listOf(contents), V(vd::ArchiveValue::List{}), trackNo,
                                             createKind, staffType));
    };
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

    auto shared = note({});
    auto foreign = note({});
    struct Case {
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
        {"a container listed twice", trackWith({shared, shared})},
        {"a bar entry with a foreign container",
         stored("KxTrack", trackFields(2, V(vd::ArchiveValue::List{}),
                                       V::listOf(std::vector<std::shared_ptr<StoredFields>>{
                                           stored("KxBarInfo", {obj(V()), obj(V::listOf(std::vector{foreign}))})})))},
    };
    for (const auto& k : cases) {
        auto data = archiveStored(k.root, kCurrent);
        auto result = unarchive(data);
        EXPECT_FALSE(result.ok()) << k.what;
        EXPECT_FALSE(result.error.empty()) << k.what;
    }

    // One container in two tracks.
    auto twice = note({});
    auto list = V(vd::ArchiveValue::List{V(trackWith({twice})), V(trackWith({twice}))});
    vd::ArchiveRegistry registry;
    for (auto& [name, version] : kCurrent)
        registry.registerClass(name, version, [] { return std::shared_ptr<vd::Archivable>(); });
    registry.registerClass<KxNote>("KxNote", KxNote::kArchiveVersion);
    auto data = vd::ArchiveWriter::archivedData(list, nullptr, registry);
    EXPECT_EQ(unarchive(data).error, "track: a container belongs to two tracks");
}

// A stored phrase of a given version: its catalog identity and two tracks.
std::shared_ptr<StoredFields> storedPhrase(const std::string& className, int version, const std::string& style,
                                           const std::string& name, int type) {
    Fields f = {obj(V(style)), obj(V(name)), obj(V("D ")), i32(type), i32(0), i32(3), i32(4), i32(120), i32(2),
                i32(5760), obj(V(std::make_shared<KxTrack>())),
                obj(V::listOf(std::vector<std::shared_ptr<KxTrack>>{std::make_shared<KxTrack>()}))};
    if (version >= 2) f.insert(f.end(), {i32(33), i32(1), i32(2)});
    if (version >= 3) f.push_back(obj(V("BassPlayBackTrack")));
    return stored(className, f);
}

std::map<std::string, int> phraseVersions(int phraseVersion, int containerVersion = 2) {
    return versions({{"KxPhrase", phraseVersion},
                     {"KxPhraseContainer", containerVersion},
                     {"KxRWBassPhrase", 0},
                     {"KxRFillPhrase", 0}});
}

TEST(ModelArchiveTest, StoredPhrasesLoadAtEveryVersionAndKeepTheirClassName) {
    for (int version : {1, 2, 3}) {
        auto data = archiveStored(storedPhrase("KxPhrase", version, "Funk", "/lib/groove.vrdz2", 2),
                                  phraseVersions(version));
        auto phrase = decodeRoot<KxStoredPhrase>(data);
        ASSERT_TRUE(phrase) << version;
        EXPECT_EQ(phrase->phraseStyle(), "Funk");
        EXPECT_EQ(phrase->phraseName(), "groove");
        EXPECT_EQ(phrase->instrumentType(), 2);
        EXPECT_EQ(std::make_tuple(phrase->numeratorOfTimeSig(), phrase->denominatorOfTimeSig(), phrase->noOfBars()),
                  std::make_tuple(3, 4, 2));
        EXPECT_EQ(phrase->chordTrack()->sentence(), phrase.get());
        EXPECT_EQ(phrase->instruments().at(0)->sentence(), phrase.get());
        EXPECT_EQ(phrase->undoManager(), nullptr);
    }
    // A walking-bass phrase is read with the version of "KxPhrase" and
    // written back under its own name.
    vd::ArchiveRegistry registry;
    registry.registerClass("KxPhrase", 1, [] { return std::shared_ptr<vd::Archivable>(); });
    registry.registerClass("KxRWBassPhrase", 0, [] { return std::shared_ptr<vd::Archivable>(); }, "KxPhrase");
    for (auto& [name, version] : kCurrent)
        registry.registerClass(name, version, [] { return std::shared_ptr<vd::Archivable>(); });
    auto data = vd::ArchiveWriter::archivedData(V(storedPhrase("KxRWBassPhrase", 1, "", "walk", 4)), nullptr,
                                                registry);
    auto bass = decodeRoot<KxStoredPhrase>(data);
    ASSERT_TRUE(bass);
    EXPECT_EQ(bass->archiveClassName(), "KxRWBassPhrase");
    auto again = decodeRoot<KxStoredPhrase>(archive(V(bass)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->archiveClassName(), "KxRWBassPhrase");

    // Damaged phrases.
    auto data2 = archiveStored(stored("KxPhrase", {obj(V("")), obj(V("")), obj(V("C ")), i32(1), i32(0), i32(4),
                                                   i32(0), i32(96), i32(1), i32(0), obj(V()), obj(V())}),
                               phraseVersions(1));
    EXPECT_FALSE(unarchive(data2).ok()) << "denominator 0";
}

// A phrase container stored with its rendering: two notes in bar 1 (beats 0
// and 2) and one in bar 2.
std::shared_ptr<StoredFields> storedPhraseContainer(int version, std::shared_ptr<StoredFields> phrase,
                                                    std::vector<std::int64_t> index = {10000, 20002}) {
    StoredNote marker;
    marker.duration = 7680;
    Fields f = marker.fields(6);
    std::vector<std::shared_ptr<StoredFields>> rendered;
    for (auto [bar, beat] : {std::pair{1, 0}, {1, 2}, {2, 1}}) {
        StoredNote r;
        r.bar = bar;
        r.beat = beat;
        rendered.push_back(stored("KxNoteContainer", r.fields(6)));
    }
    vd::ArchiveValue::List indexList;
    for (auto v : index) indexList.push_back(vd::ArchiveValue::integer(v));
    f.insert(f.end(), {obj(V(phrase)), i8(0), obj(V::listOf(rendered)), obj(V(indexList))});
    if (version >= 2) f.push_back(i8(1));
    return stored("KxPhraseContainer", f);
}

TEST(ModelArchiveTest, StoredPhraseContainersPlayTheirStoredRendering) {
    auto phrase = storedPhrase("KxPhrase", 3, "Rock", "beat", 1);
    auto root = stored("KxTrack", trackFields(2, V::listOf(std::vector{storedPhraseContainer(1, phrase)})));
    const auto data = archiveStored(root, phraseVersions(3, 1));
    vd::ArchiveReader::Result keep;
    auto track = decodeRoot<KxTrack>(data, &keep);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->contents().size(), 1u);
    ASSERT_EQ(track->contents()[0]->containerClass(), KxContainerClass::Phrase);
    auto& container = static_cast<KxPhraseContainerBase&>(*track->contents()[0]);
    ASSERT_TRUE(container.phrase());
    EXPECT_EQ(container.phrase()->phraseStyle(), "Rock");
    ASSERT_EQ(container.capturedContents().size(), 3u);
    for (const auto& r : container.capturedContents()) EXPECT_EQ(r->track(), track.get());

    FakeSentence sentence(false);
    track->setSentence(&sentence);
    auto beat2 = container.contentsInBar(1, 2, 960);
    ASSERT_TRUE(beat2);
    EXPECT_EQ(*beat2, KxPhraseContainerBase::Rendered{container.capturedContents()[1]});
    EXPECT_EQ(container.contentsInBar(1, 1, 960)->size(), 0u);
    EXPECT_EQ(container.contentsInBar(2, 1, 960)->size(), 1u);
    EXPECT_FALSE(container.contentsInBar(3, 0, 960)) << "no rendering for that bar";

    // Saved again, the version-2 form keeps everything.
    auto again = decodeRoot<KxTrack>(archive(V(track)));
    ASSERT_TRUE(again);
    auto& copy = static_cast<KxPhraseContainerBase&>(*again->contents()[0]);
    EXPECT_EQ(copy.capturedContents().size(), 3u);
    EXPECT_EQ(copy.phrase()->phraseStyle(), "Rock");

    // An index pointing past the rendering is refused.
    auto bad = archiveStored(storedPhraseContainer(2, phrase, {10000, 20007}), phraseVersions(3));
    EXPECT_FALSE(unarchive(bad).ok());
}

// A phrase library catalog with fixed entries.
class FakeLibrary : public KxPhraseLibrary {
public:
    FakeLibrary() { setShared(this); }
    ~FakeLibrary() override { setShared(nullptr); }
    std::vector<KxPhraseIndexEntry> phraseCatalog() const override { return entries; }
    std::vector<KxPhraseIndexEntry> entries;
};

class PhraseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        _oldHome = home ? home : "";
        _home = fs::temp_directory_path() / ("verdanto-phrases-" + std::to_string(::getpid()));
        fs::remove_all(_home);
        fs::create_directories(KxPhraseLibraryFolderUnder(_home));
        ::setenv("HOME", _home.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", _oldHome.c_str(), 1);
        fs::remove_all(_home);
    }
    static fs::path KxPhraseLibraryFolderUnder(const fs::path& home) { return home / "music" / "Verdanto_PhraseLibrary"; }

    fs::path write(const fs::path& path, const std::vector<std::uint8_t>& data) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }

    fs::path _home;
    std::string _oldHome;
};

TEST_F(PhraseFileTest, GetPhraseReadsOnlyPhraseFilesInsideTheLibraryFolder) {
    const auto phraseData = archiveStored(storedPhrase("KxPhrase", 3, "Jazz", "swing", 2), phraseVersions(3));
    const auto library = KxPhraseLibrary::libraryFolder();
    ASSERT_EQ(library, KxPhraseLibraryFolderUnder(_home));
    const auto inside = write(library / "Jazz" / "swing.vrdz2", phraseData);
    const auto outside = write(_home / "elsewhere" / "swing.vrdz2", phraseData);
    fs::create_symlink(outside, library / "link.vrdz2");
    const auto notAPhrase = write(library / "note.vrdz2", archive(V(std::make_shared<KxTrack>())));
    write(library / "broken.vrdz2", {1, 2, 3});

    KxTrack track;
    auto phrase = track.getPhrase(inside.string());
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->phraseStyle(), "Jazz");
    std::string error;
    for (const fs::path& p : {outside, library / "link.vrdz2", library / ".." / ".." / "elsewhere" / "swing.vrdz2",
                              notAPhrase, library / "broken.vrdz2", library / "missing.vrdz2"}) {
        EXPECT_FALSE(track.getPhrase(p.string())) << p;
        EXPECT_FALSE(KxPhraseLibrary::readPhraseFile(p.string(), &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
}

TEST_F(PhraseFileTest, ContainersOfOneTrackShareThePhraseOfOneCatalogEntry) {
    const auto library = KxPhraseLibrary::libraryFolder();
    const auto file = write(library / "rock.vrdz1", archiveStored(storedPhrase("KxPhrase", 3, "Rock", "beat", 1),
                                                                  phraseVersions(3)));
    auto root = stored("KxTrack",
                       trackFields(2, V::listOf(std::vector{storedPhraseContainer(
                                          2, storedPhrase("KxPhrase", 3, "Rock", "/x/beat.vrdz1", 1))})));
    vd::ArchiveReader::Result keep;
    auto track = decodeRoot<KxTrack>(archiveStored(root, phraseVersions(3)), &keep);
    ASSERT_TRUE(track);
    auto held = static_cast<KxPhraseContainerBase&>(*track->contents()[0]).phrase();

    FakeLibrary catalog;
    EXPECT_NE(track->getPhrase(file.string()), held) << "not in the catalog: read from the file";
    catalog.entries = {{file.string(), "Rock", "beat", 1}};
    EXPECT_EQ(track->getPhrase(file.string()), held);
    catalog.entries = {{file.string(), "Rock", "beat", 3}};
    EXPECT_NE(track->getPhrase(file.string()), held);
}

}  // namespace
