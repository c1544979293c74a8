#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeAuditionOutput.h"
#include "palette/KxFavoriteProgressions.h"
#include "palette/KxProgressionAudition.h"
#include "palette/PaletteArchive.h"
#include "platform/Archive.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"

namespace fs = std::filesystem;

namespace {

using Drop = KxFavoriteProgressions::DropOperation;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::shared_ptr<KxChord>> chords(std::initializer_list<const char*> romans, const char* key = "C ") {
    std::vector<std::shared_ptr<KxChord>> out;
    for (const char* r : romans) out.push_back(std::make_shared<KxChord>(std::string(" 0-") + r, key));
    return out;
}

// A home folder of its own for each test.
class Favorites : public ::testing::Test {
protected:
    void SetUp() override {
        _oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        home = fs::path(::testing::TempDir()) /
               ("fav-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // In the music folder, ~/Music where the desktop names it no other way.
        file = home / "Music" / "Verdanto_myFavorites";
        vd::Beep::resetCount();
    }
    void TearDown() override {
        setenv("HOME", _oldHome.c_str(), 1);
        fs::remove_all(home);
    }
    // Progressions named by their first letters: A B C in major, x y in minor.
    KxFavoriteProgressions seeded() {
        KxFavoriteProgressions f;
        f.addProgression(chords({"I", "IV"}), 0);
        f.addProgression(chords({"IIm7", "V7"}), 0);
        f.addProgression(chords({"Im", "bVI"}), 1);
        f.addProgression(chords({"VIm", "IIm"}), 0);
        f.addProgression(chords({"IVm", "V7"}), 1);
        f.selectChords(0);
        return f;
    }
    std::vector<std::string> shown(const KxFavoriteProgressions& f) {
        std::vector<std::string> names;
        for (const auto& p : f.selectedChords()) names.push_back(p->name());
        return names;
    }
    std::vector<std::string> reloaded(int mode) {
        KxFavoriteProgressions f;
        EXPECT_TRUE(f.loadFavorites()) << f.loadError();
        f.selectChords(mode);
        return shown(f);
    }

    fs::path home, file;

private:
    std::string _oldHome;
};

}  // namespace

TEST_F(Favorites, AddingSavesBothModesUnderTheHomeFolder) {
    EXPECT_EQ(KxFavoriteProgressions::defaultPath(), file.string());
    KxFavoriteProgressions f;
    EXPECT_TRUE(f.loadFavorites());  // no file yet: no favourites, no error
    EXPECT_EQ(f.numberOfRows(), 0);
    EXPECT_EQ(f.addProgression(chords({"I"}), 0), -1);

    EXPECT_EQ(f.addProgression(chords({"I", "IV", "V7"}), 0), 0);
    ASSERT_TRUE(fs::exists(file));  // the folder was made
    EXPECT_EQ(f.objectValue("Chord", 0), "I - IV - V7 - ");
    EXPECT_EQ(f.objectValue("Comment", 0), "");
    EXPECT_EQ(f.addProgression(chords({"Im", "IVm"}), 1), 0);
    EXPECT_EQ(f.numberOfRows(), 1);  // the minor list is shown now

    // The same selection again keeps one progression, with the new chords and its comment.
    EXPECT_EQ(f.selectChords(0), 1);
    EXPECT_TRUE(f.setObjectValue("Comment", 0, "cadence"));
    EXPECT_FALSE(f.setObjectValue("Chord", 0, "renamed"));
    auto again = chords({"I", "IV", "V7"});
    again[2]->setInversion(1);
    EXPECT_EQ(f.addProgression(again, 0), 0);
    EXPECT_EQ(f.favorites().size(), 2u);
    EXPECT_EQ(f.selectedChords()[0]->chordAtIndex(2)->inversion(), 1);

    // Nine chords: the first eight are kept, the name lists all nine.
    const int row = f.addProgression(chords({"I", "II", "III", "IV", "V", "VI", "VII", "I", "V"}), 0);
    EXPECT_EQ(row, 1);
    const auto& nine = *f.selectedChords()[1];
    EXPECT_EQ(nine.name(), "I - II - III - IV - V - VI - VII - I - V - ");
    EXPECT_TRUE(nine.chordAtIndex(7));
    EXPECT_FALSE(nine.chordAtIndex(8));
    EXPECT_EQ(nine.type(), 4);

    KxFavoriteProgressions loaded;
    ASSERT_TRUE(loaded.loadFavorites()) << loaded.loadError();
    EXPECT_EQ(loaded.favorites().size(), 3u);
    EXPECT_EQ(loaded.selectChords(1), 1);
    EXPECT_EQ(loaded.objectValue("Chord", 0), "Im - IVm - ");
    loaded.selectChords(0);
    EXPECT_EQ(loaded.objectValue("Comment", 0), "cadence");
    EXPECT_EQ(loaded.selectedChords()[0]->chordAtIndex(2)->chordNameInKey(), "G7/B");
    EXPECT_EQ(vd::Beep::count(), 0);
}

TEST_F(Favorites, DeletingLeavesTheOtherModeInTheFile) {
    KxFavoriteProgressions f = seeded();
    EXPECT_FALSE(f.deleteProgression(3));
    EXPECT_TRUE(f.deleteProgression(1));
    EXPECT_EQ(shown(f), (std::vector<std::string>{"I - IV - ", "VIm - IIm - "}));
    EXPECT_EQ(reloaded(0), shown(f));
    EXPECT_EQ(reloaded(1), (std::vector<std::string>{"Im - bVI - ", "IVm - V7 - "}));
}

TEST_F(Favorites, ReorderIsSavedInTheOrderShown) {
    KxFavoriteProgressions f = seeded();
    vd::MemoryPasteboard board;
    const std::vector<std::string> start = shown(f);  // A B C
    ASSERT_TRUE(f.writeRows({1}, board));
    EXPECT_FALSE(f.writeRows({}, board));

    struct Case {
        int row;
        Drop op;
        bool allowed;
    } cases[] = {{1, Drop::Above, false}, {2, Drop::Above, false}, {0, Drop::On, false}, {-1, Drop::Above, false},
                 {4, Drop::Above, false}, {0, Drop::Above, true},  {3, Drop::Above, true}};
    for (const Case& c : cases) EXPECT_EQ(f.validateDrop(board, c.row, c.op), c.allowed) << c.row;

    EXPECT_FALSE(f.acceptDrop(board, 2, Drop::Above));
    EXPECT_EQ(shown(f), start);
    ASSERT_TRUE(f.acceptDrop(board, 0, Drop::Above));  // B to the top
    EXPECT_EQ(shown(f), (std::vector<std::string>{start[1], start[0], start[2]}));
    EXPECT_EQ(reloaded(0), shown(f));
    EXPECT_EQ(reloaded(1), (std::vector<std::string>{"Im - bVI - ", "IVm - V7 - "}));
    EXPECT_EQ(f.selectChords(0), 3);  // rebuilt from the full list, still in the new order
    EXPECT_EQ(shown(f), reloaded(0));

    ASSERT_TRUE(f.writeRows({0}, board));
    ASSERT_TRUE(f.acceptDrop(board, 3, Drop::Above));  // below the last row: to the end
    EXPECT_EQ(shown(f), (std::vector<std::string>{start[0], start[2], start[1]}));

    // A run of two: drops inside it or right after it change nothing.
    ASSERT_TRUE(f.writeRows({0, 1}, board));
    for (int row : {0, 1, 2}) EXPECT_FALSE(f.acceptDrop(board, row, Drop::Above)) << row;
    EXPECT_EQ(shown(f), (std::vector<std::string>{start[0], start[2], start[1]}));
    ASSERT_TRUE(f.acceptDrop(board, 3, Drop::Above));
    EXPECT_EQ(shown(f), (std::vector<std::string>{start[1], start[0], start[2]}));
}

TEST_F(Favorites, DragDataFromOutsideIsChecked) {
    KxFavoriteProgressions f = seeded();
    vd::MemoryPasteboard board;
    auto put = [&](vd::ArchiveValue root) {
        board.setData(KxFavoriteProgressions::kDragType, vd::ArchiveWriter::archivedData(root));
    };
    put(vd::ArchiveValue::List{vd::ArchiveValue::integer(7)});
    EXPECT_FALSE(f.validateDrop(board, 0, Drop::Above));
    put(vd::ArchiveValue::List{vd::ArchiveValue::integer(-1)});
    EXPECT_FALSE(f.validateDrop(board, 0, Drop::Above));
    put(vd::ArchiveValue::List{vd::ArchiveValue("1")});
    EXPECT_FALSE(f.validateDrop(board, 0, Drop::Above));
    put(vd::ArchiveValue::List{vd::ArchiveValue::integer(1), vd::ArchiveValue::integer(2),
                               vd::ArchiveValue::integer(0), vd::ArchiveValue::integer(0)});
    EXPECT_FALSE(f.acceptDrop(board, 0, Drop::Above));  // more rows than shown
    board.setData(KxFavoriteProgressions::kDragType, {1, 2, 3});
    EXPECT_FALSE(f.acceptDrop(board, 0, Drop::Above));
    board.clearContents();
    EXPECT_FALSE(f.validateDrop(board, 0, Drop::Above));
    EXPECT_EQ(shown(f), reloaded(0));
}

TEST_F(Favorites, AnUnreadableFileIsReportedAndNeverWrittenOver) {
    registerPaletteArchiveClasses();
    const std::vector<std::vector<std::uint8_t>> bad = {
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'},
        // A well-formed archive of a class that a favourites file never holds.
        vd::ArchiveWriter::archivedData(vd::ArchiveValue::List{vd::ArchiveValue(std::make_shared<KxNote>(60, 100, 0))}),
        // A list of the right class among other things.
        vd::ArchiveWriter::archivedData(vd::ArchiveValue::List{vd::ArchiveValue("text")}),
    };
    for (const auto& bytes : bad) {
        ASSERT_FALSE(bytes.empty());
        writeBytes(file, bytes);
        vd::Beep::resetCount();
        KxFavoriteProgressions f;
        EXPECT_FALSE(f.loadFavorites());
        EXPECT_NE(f.loadError().find("could not be read"), std::string::npos) << f.loadError();
        EXPECT_EQ(f.numberOfRows(), 0);
        EXPECT_EQ(f.addProgression(chords({"I", "V"}), 0), 0);  // kept in memory
        EXPECT_EQ(f.numberOfRows(), 1);
        EXPECT_EQ(vd::Beep::count(), 1);
        EXPECT_EQ(readBytes(file), bytes);
    }
}

// A failed save beeps, keeps the change in memory and says why; the old
// file stays whole.
TEST_F(Favorites, AFailedWriteIsExplainedAndKeepsTheChangeInMemory) {
    writeBytes(home / "Music", {'x'});  // a file where the folder should be
    KxFavoriteProgressions f;
    std::vector<std::string> told;
    f.setSaveFailureHandler([&](const std::string& why) { told.push_back(why); });
    EXPECT_TRUE(f.loadFavorites());
    EXPECT_EQ(f.addProgression(chords({"I", "V"}), 0), 0);
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(f.numberOfRows(), 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(told, std::vector<std::string>{"A part of the path is not a folder."});
    EXPECT_EQ(f.saveError(), told.back());

    // A folder where the file should be: the save fails, the folder stays.
    fs::remove(home / "Music");
    fs::create_directories(file);
    EXPECT_FALSE(f.saveFavorites());
    EXPECT_EQ(told.back(), "A folder of that name is in the way.");
    EXPECT_TRUE(fs::is_directory(file));
    fs::remove(file);
    EXPECT_TRUE(f.saveFavorites());
    EXPECT_EQ(f.saveError(), "");
    EXPECT_EQ(told.size(), 2u);
}

// Saved the way documents are: a symbolic link stays a link and the file it
// names gets the favourites; no temporary file is left beside it.
TEST_F(Favorites, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    fs::create_directories(home / "synced");
    fs::create_directories(file.parent_path());
    fs::create_symlink(home / "synced" / "favorites", file);
    KxFavoriteProgressions f;
    EXPECT_TRUE(f.loadFavorites());
    f.addProgression(chords({"I", "IV"}), 0);  // made through the link
    EXPECT_TRUE(f.loadFavorites());
    f.addProgression(chords({"I", "V"}), 0);  // replaced through the link
    EXPECT_EQ(f.saveError(), "");
    EXPECT_TRUE(fs::is_symlink(file));
    KxFavoriteProgressions reread(file.string());
    EXPECT_TRUE(reread.loadFavorites());
    EXPECT_EQ(reread.favorites().size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "synced"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

namespace {

// A progression as the first archive version wrote it: no comment.
class ProgressionV1 : public vd::Archivable {
public:
    std::string archiveClassName() const override { return "KxProgression"; }
    void encodeWithCoder(vd::ArchiveWriter& c) const override {
        c.encodeInt32(1);
        c.encodeInt32(4);
        c.encodeInt32(0);
        c.encodeObject("Im - V7 - ");
        c.encodeObject(_tonic);
        c.encodeObject(_dominant);
        for (int i = 2; i < 8; ++i) c.encodeObject(nullptr);
    }
    void initWithCoder(vd::ArchiveReader&) override {}

private:
    std::shared_ptr<KxChord> _tonic = std::make_shared<KxChord>(" 0-Im", "A ");
    std::shared_ptr<KxChord> _dominant = std::make_shared<KxChord>(" 0-V7", "A ");
};

}  // namespace

TEST_F(Favorites, AVersionOneFileLoadsWithoutComments) {
    vd::ArchiveRegistry old;
    old.registerClass<ProgressionV1>("KxProgression", 1);
    old.registerClass<KxChord>("KxChord", KxChord::kArchiveVersion);
    writeBytes(file, vd::ArchiveWriter::archivedData(
                         vd::ArchiveValue::List{vd::ArchiveValue(std::make_shared<ProgressionV1>())}, nullptr, old));
    KxFavoriteProgressions f;
    ASSERT_TRUE(f.loadFavorites()) << f.loadError();
    ASSERT_EQ(f.selectChords(1), 1);
    EXPECT_FALSE(f.selectedChords()[0]->comment());
    EXPECT_EQ(f.objectValue("Comment", 0), "");
    EXPECT_EQ(f.selectedChords()[0]->chordAtIndex(1)->chordNameInKey(), "E7");
}

TEST_F(Favorites, PickingMovesTheFirstChordToTheSentenceKeyWhileTheAuditionKeepsItsOwn) {
    KxFavoriteProgressions f;
    f.addProgression(chords({"I", "VIm", "IV", "V7"}), 0);
    EXPECT_EQ(f.firstChordInKey(0, "G ")->chordNameInKey(), "G");
    EXPECT_FALSE(f.firstChordInKey(1, "G "));

    FakeAuditionOutput out;
    KxProgressionAudition audition(&out);
    audition.start(f.selectedChords()[0]);
    EXPECT_TRUE(audition.isPlay());
    EXPECT_TRUE(out.notes.empty());  // the first chord sounds at the first firing
    KxAuditionPart part{7, 2, 100, 0};
    int firings = 0;
    for (std::size_t sent = 0; audition.soundPlay(part); sent = out.notes.size()) {
        ++firings;
        int started = 0;
        for (std::size_t i = sent; i < out.notes.size(); ++i) started += out.notes[i].on ? 1 : 0;
        EXPECT_GE(started, 4);
        EXPECT_EQ(out.hanging(), started);  // one chord at a time
        part.destId = 7 + std::uint32_t(firings);  // the palette's sentence changes meanwhile
    }
    EXPECT_EQ(firings, 4);
    EXPECT_FALSE(audition.isPlay());
    EXPECT_EQ(out.hanging(), 0);  // each chord stopped where it was started

    // Stopped by a mouse-up in the middle.
    audition.start(f.selectedChords()[0]);
    audition.soundPlay(part);
    audition.stop();
    EXPECT_EQ(out.hanging(), 0);
    EXPECT_FALSE(audition.soundPlay(part));
}
