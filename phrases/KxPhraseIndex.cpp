/*
 * Derives what the palette shows of a phrase from its file path: each call takes the stem and cuts
 * it at the dashes anew, so a changed path takes effect at once. The catalog order uses the same
 * derived name.
 */
#include "phrases/KxPhraseIndex.h"

#include <filesystem>

std::string KxPhraseIndex::phraseName() const { return std::filesystem::path(_path).stem().string(); }

// Pushes a part before testing for the end, so the list is never empty, not even for an empty
// name; groupName() and variationName() rely on that. "A--B" gives "A", "" and "B".
std::vector<std::string> KxPhraseIndex::nameParts() const {
    std::vector<std::string> parts;
    const std::string name = phraseName();
    std::string::size_type from = 0;
    for (;;) {
        const auto dash = name.find('-', from);
        parts.push_back(name.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
        if (dash == std::string::npos) return parts;
        from = dash + 1;
    }
}

std::string KxPhraseIndex::groupName() const { return nameParts().front(); }

std::string KxPhraseIndex::variationName() const {
    const auto parts = nameParts();
    return parts.size() > 1 ? parts[1] : parts[0];
}

std::optional<std::string> KxPhraseIndex::instComment() const {
    const auto parts = nameParts();
    if (parts.size() < 3) return std::nullopt;
    return parts[2];
}

int KxPhraseIndex::compare(const KxPhraseIndex& other) const {
    if (int c = _phraseStyle.compare(other._phraseStyle)) return c < 0 ? -1 : 1;
    if (int c = phraseName().compare(other.phraseName())) return c < 0 ? -1 : 1;
    if (_instrumentType != other._instrumentType) return _instrumentType < other._instrumentType ? -1 : 1;
    return 0;
}
