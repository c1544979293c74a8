/*
 * Carries a phrase file's path through a drag and turns it back into a phrase. writePath stores
 * the archived path beside a mark of this process; readPhrase gets the path from acceptedPath,
 * which looks at that mark, and then loads the file through the phrase library.
 */
#include "model/KxPhraseDrag.h"

#include <random>

#include "model/KxPhraseLibrary.h"
#include "model/KxPhraseProtocol.h"
#include "platform/Archive.h"

namespace {

// Longer than any path the library holds; bounds what a foreign drag makes
// us decode.
constexpr std::size_t kMaxPayloadBytes = 64 * 1024;

const vd::Pasteboard::Bytes& processMark() {
    // Filled on the first call and kept for the run, so writing and comparing use the same 16
    // bytes.
    static const vd::Pasteboard::Bytes mark = [] {
        std::random_device random;
        vd::Pasteboard::Bytes bytes(16);
        for (auto& b : bytes) b = std::uint8_t(random());
        return bytes;
    }();
    return mark;
}

// Callers join this to their empty result with a comma, so one return statement does both. A null
// error drops the text.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool KxPhraseDrag::writePath(const std::string& path, vd::Pasteboard& pasteboard, std::string* error) {
    const auto canonical = KxPhraseLibrary::canonicalPathInLibrary(path, error);
    if (!canonical) return false;
    auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(canonical->string()), error);
    if (data.empty()) return false;
    // Cleared only after the path and its archive are ready, so a failure leaves the earlier
    // contents in place. Clearing has to come before both writes, or it would remove them.
    pasteboard.clearContents();
    pasteboard.setData(kDragType, data);
    pasteboard.setData(kOriginType, processMark());
    return true;
}

bool KxPhraseDrag::isFromThisProcess(const vd::Pasteboard& pasteboard) {
    const auto mark = pasteboard.dataForType(kOriginType);
    return mark && *mark == processMark();
}

std::optional<std::string> KxPhraseDrag::acceptedPath(const vd::Pasteboard& pasteboard, std::string* error) {
    const auto data = pasteboard.dataForType(kDragType);
    if (!data) return setError(error, "the drag carries no phrase"), std::nullopt;
    // Checked before decoding: 65,536 bytes pass, one more is refused.
    if (data->size() > kMaxPayloadBytes) return setError(error, "the phrase drag is too large"), std::nullopt;
    auto result = vd::ArchiveReader::unarchive(*data);
    if (!result.ok()) return setError(error, "the phrase drag does not decode: " + result.error), std::nullopt;
    const std::string* path = result.root.string();
    if (!path || path->empty()) return setError(error, "the phrase drag holds no file path"), std::nullopt;
    // writePath stores a path that is already canonical, so it is returned as it stands. Any other
    // drag has its path resolved and checked here.
    if (isFromThisProcess(pasteboard)) return *path;
    const auto canonical = KxPhraseLibrary::canonicalPathInLibrary(*path, error);
    if (!canonical) return std::nullopt;
    return canonical->string();
}

std::shared_ptr<KxPhraseProtocol> KxPhraseDrag::readPhrase(const vd::Pasteboard& pasteboard, std::string* error) {
    const auto path = acceptedPath(pasteboard, error);
    if (!path) return nullptr;
    // Also for our own drags: the file may have changed since the palette
    // listed it, and it is read with every check a foreign file gets.
    return KxPhraseLibrary::readPhraseFile(*path, error);
}
