#include "platform/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

// More links than this in one chain is a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names, following symbolic links; false with errno
// set for a loop or a link that cannot be read. A link whose target does not
// exist yet names that target: saving creates it.
bool resolveLinks(std::string path, std::string& out, int& err) {
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return true;
        }
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        target.resize(std::size_t(n));
        path = !target.empty() && target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    err = ELOOP;
    return false;
}

std::string randomSuffix() {
    static thread_local std::mt19937 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(6, 'x');
    for (char& c : s) c = kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kTemporaryEnd = ".saving";

// The hidden name's start shared by every temporary file of a target: room
// for the dot and the suffix within the longest name a folder holds.
std::string temporaryPrefix(const std::string& target) { return "." + nameOf(target).substr(0, 200) + "."; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new temporary file beside the target, hidden, created with the default
// permissions of a new file (0666 less the umask). The writer holds a lock
// on it until it has been renamed: that lock is how a later save tells a
// file still being written from one a killed save left.
int createTemporary(const std::string& target, std::string& temporary, int& err) {
    const std::string prefix = folderOf(target) + "/" + temporaryPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + randomSuffix() + std::string(kTemporaryEnd);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        // Between creating and locking, another save may have taken the
        // file for stale and removed it: then start again with a new name.
        struct stat mine {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 &&
            ::lstat(temporary.c_str(), &named) == 0 && sameFile(mine, named))
            return fd;
        ::close(fd);
    }
    err = errno;
    return -1;
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kSuffixLength + kTemporaryEnd.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(kTemporaryEnd)) return false;
    for (char c : name.substr(prefix.size(), kSuffixLength))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes the temporary files of earlier saves of the target whose writer
// is gone: a killed save leaves one as large as the song. A file is only
// removed while this process holds its lock and the name still leads to
// it, so a live writer's file, or a new one that took a freed name, stays.
// Files of other users are theirs to clear. Failing here never stops the
// save.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, prefix)) continue;
        const std::string file = folder + "/" + entry->d_name;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(file.c_str(), &named) == 0 && sameFile(held, named))
            ::unlink(file.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

bool AtomicFile::writeAll(int fd, std::span<const std::uint8_t> data, int& err) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            // No progress and no error: the device takes nothing more.
            err = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool AtomicFile::write(const std::string& path, std::span<const std::uint8_t> data, std::string& error) {
    auto fail = [&error](int err) {
        error = errorMessage(err);
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    std::string target;
    int err = 0;
    if (!resolveLinks(path, target, err)) return fail(err);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
        // A device, pipe or socket is never replaced by a plain file.
        if (!S_ISREG(existing.st_mode)) {
            error = "It is not a plain file.";
            return false;
        }
        // A file its owner made read-only stays as it is.
        if (::access(target.c_str(), W_OK) != 0) return fail(errno);
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    removeStaleTemporaries(target);
    std::string temporary;
    const int fd = createTemporary(target, temporary, err);
    if (fd < 0) return fail(err);
    // Removed while still locked, so the name cannot be another save's yet.
    auto abandon = [&](int why) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return fail(why);
    };
    if (exists) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(errno);
        // Only the superuser may give a file away; others keep their own.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) return abandon(errno);
    }
    if (!writeAll(fd, data, err)) return abandon(err);
    // A full disk may only show when the data reaches it.
    if (::fsync(fd) != 0) return abandon(errno);
    // The lock belongs to the open file, not to this descriptor: a copy
    // keeps it held until the rename, while closing the descriptor still
    // reports a late write failure.
    const int lock = ::dup(fd);
    if (lock < 0) return abandon(errno);
    if (::close(fd) != 0) {
        err = errno;
        ::unlink(temporary.c_str());
        ::close(lock);
        return fail(err);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(temporary.c_str());
        ::close(lock);
        return fail(err);
    }
    ::close(lock);
    // The new name lasts once the folder is on the disk too. Some file
    // systems cannot sync a folder; the file itself is safe by now.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    error.clear();
    return true;
}

std::string AtomicFile::errorMessage(int err) {
    switch (err) {
    case ENOSPC:
        return "The disk is full.";
    case EDQUOT:
        return "The disk is full: your disk quota is used up.";
    case EFBIG:
        return "The file would be larger than the system allows.";
    case EACCES:
    case EPERM:
        return "You do not have permission to write there.";
    case EROFS:
        return "The disk is read-only.";
    case ENOENT:
        return "The folder does not exist.";
    case ENOTDIR:
        return "A part of the path is not a folder.";
    case EISDIR:
        return "A folder of that name is in the way.";
    case ENAMETOOLONG:
        return "The file name is too long.";
    case ELOOP:
        return "The path has too many symbolic links.";
    case EIO:
        return "The disk reported an input/output error.";
    case EMFILE:
    case ENFILE:
        return "Too many files are open.";
    case ENOMEM:
        return "There is not enough memory.";
    case EBUSY:
    case ETXTBSY:
        return "The file is in use.";
    default:
        break;
    }
    return std::string(std::strerror(err)) + " (error " + std::to_string(err) + ").";
}

void AtomicFile::ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace vd
