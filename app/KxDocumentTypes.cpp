/*
 * Builds one fixed table of document types on first use and answers from it: lookups by type name
 * or by file name, and the filter strings for file dialogs. The pointers handed out point into
 * that table, which lives until the program ends, so callers may keep them and must not delete
 * them. Table order matters: a lookup returns its first match, and the open filters follow the
 * same order.
 */
#include "app/KxDocumentTypes.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

const std::vector<KxDocumentType>& KxDocumentTypes::all() {
    static const std::vector<KxDocumentType> types = [] {
        std::vector<KxDocumentType> t;
        t.push_back({kNativeType, "Verdanto Song", "application/x-verdanto-song", {kNativeExtension}, true});
        t.push_back({kSMFType, "Standard MIDI File", "audio/midi", {"mid", "midi"}, true});
        // A phrase's file extension follows its instrument type; "vrdz" (type 0)
        // reads like the first of them.
        for (int i = 1; i <= 5; ++i) {
            // Type 1 gets {"vrdz", "vrdz1"}, type 2 only {"vrdz2"}, and so on to type 5.
            std::vector<std::string> ext;
            if (i == 1) ext.push_back("vrdz");
            ext.push_back("vrdz" + std::to_string(i));
            t.push_back({"ZaltPhraseFormat" + std::to_string(i), "Verdanto Phrase", "application/x-verdanto-phrase",
                         ext, false});
        }
        return t;
    }();
    return types;
}

const KxDocumentType* KxDocumentTypes::typeNamed(const std::string& name) {
    for (const auto& t : all())
        if (t.name == name) return &t;
    return nullptr;
}

const KxDocumentType* KxDocumentTypes::typeForFileName(const std::string& fileName) {
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
    // "v1.2/take" has no type.
    auto slash = fileName.find_last_of('/');
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    auto dot = base.find_last_of('.');
    // A leading dot marks a hidden name, not an extension, so ".mid" has no type, while "a.b.MID"
    // ends in "mid" and is a Standard MIDI File.
    if (dot == std::string::npos || dot == 0) return nullptr;
    std::string ext = lowered(base.substr(dot + 1));
    for (const auto& t : all())
        for (const auto& e : t.extensions)
            if (e == ext) return &t;
    return nullptr;
}

std::string KxDocumentTypes::nameFilter(const KxDocumentType& type) {
    std::string patterns;
    for (const auto& e : type.extensions) patterns += (patterns.empty() ? "*." : " *.") + e;
    return type.description + " (" + patterns + ")";
}

std::vector<std::string> KxDocumentTypes::openNameFilters() {
    std::vector<std::string> filters;
    std::string every;
    std::vector<std::string> seen;  // the phrase types share one description
    for (const auto& t : all()) {
        for (const auto& e : t.extensions) every += (every.empty() ? "*." : " *.") + e;
    }
    filters.push_back("All Verdanto Documents (" + every + ")");
    for (const auto& t : all()) {
        // Types that share a description become one filter listing the extensions of them all, so
        // the five phrase types give a single entry from *.vrdz to *.vrdz5.
        if (std::find(seen.begin(), seen.end(), t.description) != seen.end()) continue;
        seen.push_back(t.description);
        std::string patterns;
        for (const auto& u : all())
            if (u.description == t.description)
                for (const auto& e : u.extensions) patterns += (patterns.empty() ? "*." : " *.") + e;
        filters.push_back(t.description + " (" + patterns + ")");
    }
    return filters;
}
