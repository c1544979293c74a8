#pragma once
// Replacing a file's contents whole, the way every document and settings
// file of the program is saved: the bytes go to a temporary file beside the
// target, are synced to the disk, and the temporary file is renamed over the
// target (then the folder is synced). A failure at any step removes the
// temporary file and leaves the old file exactly as it was. A save that was
// killed cannot clean up; the next save of the same file removes what such
// saves left (a temporary file no live writer holds locked).
//
// A symbolic link is followed to the file it names (through any chain of
// links), so the link stays a link and its target gets the new contents. An
// existing target keeps its permissions (and, where allowed, its owner); a
// target that cannot be written, or that is no plain file, is refused.
//
// Failures are described in words a user understands ("The disk is full.")
// rather than by a bare error number.

#include <cstdint>
#include <span>
#include <string>

namespace vd {

class AtomicFile {
public:
    // Writes data as the new contents of path. False, with a message for
    // the user, when anything fails; the old file is then untouched.
    static bool write(const std::string& path, std::span<const std::uint8_t> data, std::string& error);

    // Writes all of data to an open file, going on after short writes and
    // interruptions. False with the failing errno value.
    static bool writeAll(int fd, std::span<const std::uint8_t> data, int& err);

    // A sentence for the user saying why a file operation failed, for an
    // errno value: the common ones in plain words, others as the system
    // names them, with the number.
    static std::string errorMessage(int err);

    // Called once at start-up: a file-size limit (ulimit -f) then makes a
    // write fail with EFBIG, reported like any other failure, instead of
    // the SIGXFSZ signal killing the program in the middle of a save.
    static void ignoreFileSizeSignal();
};

}  // namespace vd
