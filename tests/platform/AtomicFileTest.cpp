#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vd::AtomicFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/atomic-file-test-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static void put(const std::string& file, const std::string& text) { std::ofstream(file) << text; }
    static std::string get(const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
    // Nothing but the named entries: no temporary file is left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t mode(const std::string& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir;
};

TEST_F(AtomicFileTest, ReplacesTheContentsAndKeepsThePermissions) {
    std::string error;
    const std::string file = path("song.vrdn");
    ASSERT_TRUE(AtomicFile::write(file, bytes("first"), error)) << error;
    EXPECT_EQ(get(file), "first");
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(mode(file), 0666 & ~umask) << "a new file gets the usual permissions";

    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(AtomicFile::write(file, bytes("second, longer"), error)) << error;
    EXPECT_EQ(get(file), "second, longer");
    EXPECT_EQ(mode(file), 0640u);
    ASSERT_TRUE(AtomicFile::write(file, {}, error)) << error;
    EXPECT_EQ(get(file), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"song.vrdn"});
}

// A save killed half-way leaves its hidden temporary file. The next save of
// the same file removes those whose writer is gone, and keeps one another
// process is still writing (it holds a lock on it), the temporary files of
// other songs and anything merely named alike.
TEST_F(AtomicFileTest, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
    const std::string song = path("song.vrdn");
    put(song, "old");
    const std::vector<std::string> stale = {".song.vrdn.abc123.saving", ".song.vrdn.zz00zz.saving"};
    const std::vector<std::string> kept = {
        ".other.vrdn.abc123.saving",   // another song's
        ".song.vrdn.x.abc123.saving",  // the temporary file of "song.vrdn.x"
        ".song.vrdn.abc12.saving",     // not a name a save makes
        ".song.vrdn.ABC123.saving",
        "song.vrdn.abc123.saving",
    };
    for (const auto& name : stale) put(path(name), "half a song");
    for (const auto& name : kept) put(path(name), "someone else's");
    fs::create_directory(dir / ".song.vrdn.dir123.saving");

    // Another process is writing this one and holds its lock.
    const std::string live = ".song.vrdn.live00.saving";
    put(path(live), "being written");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(done[1]);
        const int fd = ::open(path(live).c_str(), O_WRONLY);
        char c = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');

    std::string error;
    EXPECT_TRUE(AtomicFile::write(song, bytes("new"), error)) << error;
    EXPECT_EQ(get(song), "new");
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_EQ(get(path(name)), "someone else's") << name;
    EXPECT_EQ(get(path(live)), "being written");
    EXPECT_TRUE(fs::is_directory(dir / ".song.vrdn.dir123.saving"));

    // Once that writer is gone its file goes with the next save.
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(AtomicFile::write(song, bytes("newer"), error)) << error;
    EXPECT_FALSE(fs::exists(dir / live));
    for (int fd : {ready[0], ready[1], done[0]}) ::close(fd);
}

// The link stays a link; the file it names (through a chain, relative or
// absolute) gets the contents, and a dangling link's target is created.
TEST_F(AtomicFileTest, SymbolicLinksAreFollowed) {
    fs::create_directory(dir / "real");
    put(path("real/favorites"), "old");
    fs::create_symlink("real/favorites", dir / "hop");
    fs::create_symlink(dir / "hop", dir / "link");
    std::string error;
    ASSERT_TRUE(AtomicFile::write(path("link"), bytes("new"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "hop"));
    EXPECT_EQ(get(path("real/favorites")), "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"hop", "link", "real"}));

    fs::create_symlink("real/missing", dir / "dangling");
    ASSERT_TRUE(AtomicFile::write(path("dangling"), bytes("made"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(get(path("real/missing")), "made");
}

// Each failure says why in words and leaves everything as it was.
TEST_F(AtomicFileTest, FailuresAreExplainedAndChangeNothing) {
    put(path("plain"), "kept");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {path("missing/song.vrdn"), "The folder does not exist."},
        {path("plain/song.vrdn"), "A part of the path is not a folder."},
        {path("folder"), "A folder of that name is in the way."},
        {path("pipe"), "It is not a plain file."},
        {path("loop-a"), "The path has too many symbolic links."},
        {path(std::string(300, 'n')), "The file name is too long."},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AtomicFile::write(c.path, bytes("new"), error)) << c.path;
        EXPECT_EQ(error, c.message) << c.path;
    }
    EXPECT_EQ(get(path("plain")), "kept");
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "loop-a", "loop-b", "pipe", "plain"}));
}

TEST_F(AtomicFileTest, ErrorNumbersBecomeSentences) {
    EXPECT_EQ(AtomicFile::errorMessage(ENOSPC), "The disk is full.");
    EXPECT_EQ(AtomicFile::errorMessage(EDQUOT).rfind("The disk is full", 0), 0u);
    EXPECT_EQ(AtomicFile::errorMessage(EFBIG), "The file would be larger than the system allows.");
    EXPECT_EQ(AtomicFile::errorMessage(EROFS), "The disk is read-only.");
    for (int err : {EACCES, EPERM, EIO, EMFILE, ENOMEM, EBUSY, EINVAL}) {
        const std::string message = AtomicFile::errorMessage(err);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("Unknown error"), std::string::npos) << message;
    }
    EXPECT_NE(AtomicFile::errorMessage(12345).find("12345"), std::string::npos);
}

// The write path against a device that is always full.
TEST_F(AtomicFileTest, AFullDeviceIsReportedAsFull) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    int err = 0;
    EXPECT_FALSE(AtomicFile::writeAll(fd, bytes("anything"), err));
    ::close(fd);
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(AtomicFile::errorMessage(err), "The disk is full.");
}

// Runs a step in a child process and answers its exit status.
template <class F>
int inChild(F step) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(step());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A real full disk: a small memory file system mounted in a mount namespace
// of a child process, so that nothing outlives the test.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFile) {
    constexpr int kNoMount = 77;
    const std::string mountPoint = path("disk");
    fs::create_directory(mountPoint);
    const int status = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return kNoMount;
        const std::string file = mountPoint + "/song.vrdn";
        put(file, "the old song");
        std::string error;
        if (AtomicFile::write(file, Bytes(256 * 1024, 'x'), error)) return 1;
        if (error != "The disk is full.") return 2;
        if (get(file) != "the old song") return 3;
        // Only the old file: the temporary one went with the failure.
        if (std::distance(fs::directory_iterator(mountPoint), fs::directory_iterator()) != 1) return 4;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "mounting a file system is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file-size limit: with the signal ignored (as the program does at
// start-up) the save fails with a message; without, the signal kills the
// process in the middle of the save. The old file stays either way.
TEST_F(AtomicFileTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheProgram) {
    const std::string file = path("song.vrdn");
    put(file, "the old song");
    auto save = [&](bool ignoreSignal) {
        return inChild([&] {
            if (ignoreSignal) AtomicFile::ignoreFileSizeSignal();
            struct rlimit limit {4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
            std::string error;
            if (AtomicFile::write(file, Bytes(64 * 1024, 'x'), error)) return 1;
            return error == "The file would be larger than the system allows." ? 0 : 2;
        });
    };
    const int reported = save(true);
    ASSERT_TRUE(WIFEXITED(reported)) << "killed by signal " << WTERMSIG(reported);
    EXPECT_EQ(WEXITSTATUS(reported), 0);
    EXPECT_EQ(get(file), "the old song");

    const int killed = save(false);
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
    EXPECT_EQ(get(file), "the old song");
    EXPECT_EQ(entries().size(), 2u) << "the killed save's temporary file is left, the old file whole";
}

}  // namespace
