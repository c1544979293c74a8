#pragma once
// What the model asks of the phrase library: its catalog, and the folder
// that phrase files are read from.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KxPhraseProtocol;

// Posted (no object) when a phrase file was written to the library.
inline constexpr const char* kPhraseDidSaveNotification = "PhraseDidSave";

// One catalog entry, as the model reads it.
struct KxPhraseIndexEntry {
    std::string path;
    std::string phraseStyle;
    std::string phraseName;
    int instrumentType = 0;
};

class KxPhraseLibrary {
public:
    // Phrase files larger than this are not read.
    static constexpr std::uintmax_t kMaxPhraseFileBytes = 16u << 20;

    virtual ~KxPhraseLibrary() = default;
    // Empty before the catalog was first built.
    virtual std::vector<KxPhraseIndexEntry> phraseCatalog() const = 0;

    // The installed library (not owned), or null before the phrase library
    // starts.
    static KxPhraseLibrary* shared();
    static void setShared(KxPhraseLibrary* library);

    // "Verdanto_PhraseLibrary" in the user's music folder (~/Music on an
    // English desktop; vd::UserFolders).
    static std::filesystem::path libraryFolder();
    // The path with every link resolved when it names an existing file
    // inside the library folder; nothing otherwise.
    static std::optional<std::filesystem::path> canonicalPathInLibrary(const std::string& path,
                                                                       std::string* error = nullptr);
    // Reads the phrase stored in a file inside the library folder, decoded
    // through the archive's class registry; null for a path outside the
    // folder, a file that does not decode or a root that is no phrase.
    static std::shared_ptr<KxPhraseProtocol> readPhraseFile(const std::string& path, std::string* error = nullptr);
};
