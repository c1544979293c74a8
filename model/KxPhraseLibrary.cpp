/*
 * Finds and loads phrase files of the library folder, and holds the installed library in an atomic
 * pointer. readPhraseFile first passes its path through canonicalPathInLibrary, then checks the
 * file's type and size, and only then reads and decodes it. Each failure returns an empty result
 * and, if the caller gave a string, a message.
 */
#include "model/KxPhraseLibrary.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "model/KxPhraseProtocol.h"
#include "platform/Archive.h"
#include "platform/UserFolders.h"

namespace {

std::atomic<KxPhraseLibrary*> installed{nullptr};

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

KxPhraseLibrary* KxPhraseLibrary::shared() { return installed.load(); }

void KxPhraseLibrary::setShared(KxPhraseLibrary* library) { installed.store(library); }

std::filesystem::path KxPhraseLibrary::libraryFolder() {
    return std::filesystem::path(vd::UserFolders::music()) / "Verdanto_PhraseLibrary";
}

std::optional<std::filesystem::path> KxPhraseLibrary::canonicalPathInLibrary(const std::string& path,
                                                                              std::string* error) {
    namespace fs = std::filesystem;
    // With an error code, the filesystem calls report a missing path here instead of throwing.
    std::error_code ec;
    // Both sides resolved, links included, so that no path leads out of the
    // library folder.
    const fs::path folder = fs::canonical(libraryFolder(), ec);
    if (ec) return setError(error, "the phrase library folder does not exist"), std::nullopt;
    if (path.empty()) return setError(error, "the phrase file does not exist"), std::nullopt;
    const fs::path file = fs::canonical(fs::path(path), ec);
    if (ec) return setError(error, "the phrase file does not exist"), std::nullopt;
    // Compares whole path components, not text. With the folder /m/Lib, /m/Lib/a/b gives a/b and
    // passes, /m/Lib2/b gives ../Lib2/b and is refused, and the folder itself gives "." and is
    // refused too.
    const fs::path relative = file.lexically_relative(folder);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return setError(error, "the phrase file lies outside the phrase library folder"), std::nullopt;
    return file;
}

std::shared_ptr<KxPhraseProtocol> KxPhraseLibrary::readPhraseFile(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto canonical = canonicalPathInLibrary(path, error);
    if (!canonical) return nullptr;
    const fs::path file = *canonical;
    if (!fs::is_regular_file(file, ec)) return setError(error, "the phrase file is not a regular file"), nullptr;
    const auto size = fs::file_size(file, ec);
    // The size is tested before the whole file is loaded into memory. A file of exactly 16,777,216
    // bytes still passes.
    if (ec || size > kMaxPhraseFileBytes) return setError(error, "the phrase file is too large"), nullptr;

    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set and no end-of-file bit, so it stops
    // here rather than being decoded as empty data.
    if (!in.good() && !in.eof()) return setError(error, "the phrase file could not be read"), nullptr;

    auto result = vd::ArchiveReader::unarchive(data);
    if (!result.ok()) return setError(error, result.error), nullptr;
    auto phrase = result.root.objectAs<KxPhraseProtocol>();
    if (!phrase) return setError(error, "the phrase file does not hold a phrase"), nullptr;
    return phrase;
}
