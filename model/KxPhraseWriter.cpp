/*
 * Maps phrase file names to instrument types and holds the installed writer in an atomic pointer.
 */
#include "model/KxPhraseWriter.h"

#include <atomic>
#include <filesystem>

namespace {
std::atomic<KxPhraseWriter*> installed{nullptr};
}

int KxPhraseWriter::instrumentTypeForPath(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() < 2) return 0;
    // The extension includes its dot, so comparing starts at index 1: "a.vrdz3" gives 3.
    for (int type = 0; type < 6; ++type)
        if (extension.compare(1, std::string::npos, kExtensions[type]) == 0) return type;
    return 0;
}

KxPhraseWriter* KxPhraseWriter::shared() { return installed.load(); }

void KxPhraseWriter::setShared(KxPhraseWriter* writer) { installed.store(writer); }
