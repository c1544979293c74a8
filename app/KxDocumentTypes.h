#pragma once
#include <string>
#include <vector>

// The document types the program reads and writes, with their file name
// extensions (matched without regard to case) and MIME types. The native
// type is the only one a document keeps as its file: any other opens as an
// untitled native document.
struct KxDocumentType {
    std::string name;                     // "VerdantoFormat"
    std::string description;              // for file dialogs
    std::string mimeType;
    std::vector<std::string> extensions;  // without the dot; the first is proposed when saving
    bool writable = false;
};

class KxDocumentTypes {
public:
    static constexpr const char* kNativeType = "VerdantoFormat";
    static constexpr const char* kSMFType = "StandardMIDIFileFormat";
    static constexpr const char* kNativeExtension = "vrdn";

    static const std::vector<KxDocumentType>& all();
    static const KxDocumentType* typeNamed(const std::string& name);
    // The type a file name's extension declares; null when none does.
    static const KxDocumentType* typeForFileName(const std::string& fileName);

    // Name filters for file dialogs: "Description (*.ext1 *.ext2)".
    static std::string nameFilter(const KxDocumentType& type);
    // One filter covering every readable type, then one per type.
    static std::vector<std::string> openNameFilters();
};
