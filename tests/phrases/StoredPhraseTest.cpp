// Documents and phrase files written before the phrase library had its own
// classes (the stored forms the model kept) open with the real classes and
// play the same; phrase files are read only from inside the library folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../model/StoredArchiveSupport.h"
#include "../model/TrackTestSupport.h"
#include "model/KxBarInfo.h"
#include "model/KxPhraseLibrary.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/PhraseArchive.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace {


template <class T>
std::shared_ptr<T> decodeRoot(const std::vector<std::uint8_t>& data, vd::ArchiveReader::Result* keep = nullptr) {
    registerPhraseArchiveClasses();
    auto result = vd::ArchiveReader::unarchive(data);
    EXPECT_TRUE(result.ok()) << result.error;
    // The root is taken out before the result is moved into keep. A failed read is reported
    // without ending the test, so callers still have to check the returned pointer.
    auto root = result.root.objectAs<T>();
    if (keep) *keep = std::move(result);
    return root;
}

// Follows one container through three reads: from the stored form, after being saved again by the
// real classes, and with an index that does not fit its rendering.
TEST(StoredPhrases, ContainersSavedWithTheStoredFormsPlayTheirStoredRendering) {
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
    // Rendered notes must point back at the very track that was decoded, not at a copy or at
    // nothing.
    for (const auto& r : container.capturedContents()) EXPECT_EQ(r->track(), track.get());

    FakeSentence sentence(false);
    track->setSentence(&sentence);
    // contentsInBar has three kinds of answer. Bar 1 beat 2 gives the second captured element, bar
    // 1 beat 1 gives an empty list because the bar is rendered but nothing starts there, and bar 3
    // gives no result at all. Callers must keep the last two apart.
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

    // An index pointing past the rendering is rebuilt from the rendering.
    auto bad = archiveStored(storedPhraseContainer(2, phrase, {10000, 20007}), phraseVersions(3));
    auto rebuilt = decodeRoot<KxPhraseContainer>(bad);
    ASSERT_TRUE(rebuilt);
    // The entries fit bar * 10000 + position of the bar's first element. Bar 1 starts at 0, giving
    // 10000, and two elements later bar 2 starts at 2, giving 20002; the stored 20007 would point
    // at element 7.
    EXPECT_EQ(rebuilt->capturedContentsIndex(), (std::vector<int>{10000, 20002}));
    EXPECT_TRUE(rebuilt->needsProgChange());
}

// A phrase library catalog with fixed entries.
class FakeLibrary : public KxPhraseLibrary {
public:
    // Replaces the shared library for its own lifetime and puts the previous one back afterwards,
    // so nested instances must end in reverse order.
    FakeLibrary() : _previous(shared()) { setShared(this); }
    ~FakeLibrary() override { setShared(_previous); }
    // Returns a copy of the current entries, so a test can swap them between two lookups.
    std::vector<KxPhraseIndexEntry> phraseCatalog() const override { return entries; }
    std::vector<KxPhraseIndexEntry> entries;

private:
    KxPhraseLibrary* _previous;
};

// Gives each test an empty home folder, so that the library folder derived from HOME lies in the
// temporary directory and not among the user's own music.
class StoredPhraseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        registerPhraseArchiveClasses();
        const char* home = std::getenv("HOME");
        _oldHome = home ? home : "";
        // The process id keeps test programs running side by side apart; whatever an earlier
        // process with the same id left there is removed first.
        _home = fs::temp_directory_path() / ("verdanto-phrases-" + std::to_string(::getpid()));
        fs::remove_all(_home);
        fs::create_directories(KxPhraseLibraryFolderUnder(_home));
        ::setenv("HOME", _home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");  // the desktop's names come from ~/.config, which has none
    }
    void TearDown() override {
        ::setenv("HOME", _oldHome.c_str(), 1);
        fs::remove_all(_home);
    }
    // The music folder without names of the desktop's own is ~/Music.
    static fs::path KxPhraseLibraryFolderUnder(const fs::path& home) { return home / "Music" / "Verdanto_PhraseLibrary"; }

    fs::path write(const fs::path& path, const std::vector<std::uint8_t>& data) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }

    fs::path _home;
    std::string _oldHome;
};

TEST_F(StoredPhraseFiles, GetPhraseReadsOnlyPhraseFilesInsideTheLibraryFolder) {
    const auto phraseData = archiveStored(storedPhrase("KxPhrase", 3, "Jazz", "swing", 2), phraseVersions(3));
    const auto library = KxPhraseLibrary::libraryFolder();
    // Stops the test before it writes anything if the library folder is not the one under the
    // temporary home.
    ASSERT_EQ(library, KxPhraseLibraryFolderUnder(_home));
    const auto inside = write(library / "Jazz" / "swing.vrdz2", phraseData);
    // The same bytes as the file inside, so only its place can be the reason for refusing it.
    const auto outside = write(_home / "elsewhere" / "swing.vrdz2", phraseData);
    fs::create_symlink(outside, library / "link.vrdz2");
    // A readable archive whose root is a track, which must be refused for its class although it
    // lies in the right folder.
    const auto notAPhrase = write(library / "note.vrdz2", archive(V(std::make_shared<KxTrack>())));
    write(library / "broken.vrdz2", {1, 2, 3});

    KxTrack track;
    auto phrase = track.getPhrase(inside.string());
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->phraseStyle(), "Jazz");
    std::string error;
    // The link and the path with \"..\" both begin inside the library but end at the outside file:
    // two steps up from Music/Verdanto_PhraseLibrary is the home folder, and from there
    // elsewhere/swing.vrdz2. A comparison of the path's beginning alone would let both through.
    for (const fs::path& p : {outside, library / "link.vrdz2", library / ".." / ".." / "elsewhere" / "swing.vrdz2",
                              notAPhrase, library / "broken.vrdz2", library / "missing.vrdz2"}) {
        EXPECT_FALSE(track.getPhrase(p.string())) << p;
        EXPECT_FALSE(KxPhraseLibrary::readPhraseFile(p.string(), &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
}

// Looks up one file three times while only the catalog changes. Pointer equality shows whether the
// track handed out the phrase it already holds or a newly read one.
TEST_F(StoredPhraseFiles, ContainersOfOneTrackShareThePhraseOfOneCatalogEntry) {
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
    // The held phrase is named \"/x/beat.vrdz1\" and the catalog entry \"beat\", yet they match,
    // so folder and extension do not count in the comparison.
    catalog.entries = {{file.string(), "Rock", "beat", 1}};
    EXPECT_EQ(track->getPhrase(file.string()), held);
    // Path, style and name still agree and only the type differs, 3 against 1, which is enough to
    // rule out sharing.
    catalog.entries = {{file.string(), "Rock", "beat", 3}};
    EXPECT_NE(track->getPhrase(file.string()), held);
}

}  // namespace
