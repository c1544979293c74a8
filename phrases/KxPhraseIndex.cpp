#include "phrases/KxPhraseIndex.h"

#include <filesystem>

std::string KxPhraseIndex::phraseName() const { return std::filesystem::path(_path).stem().string(); }

int KxPhraseIndex::compare(const KxPhraseIndex& other) const {
    if (int c = _phraseStyle.compare(other._phraseStyle)) return c < 0 ? -1 : 1;
    if (int c = phraseName().compare(other.phraseName())) return c < 0 ? -1 : 1;
    if (_instrumentType != other._instrumentType) return _instrumentType < other._instrumentType ? -1 : 1;
    return 0;
}
