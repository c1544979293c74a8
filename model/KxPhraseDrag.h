#pragma once
// The drag of a phrase from the phrase palette onto a staff row: the
// payload under "phraseDragIdentifier" is the archive of the phrase file's
// path. Any program can put such a drag on the desktop, so the receiving
// side takes a drag only when this program made it, or when its path, links
// resolved, lies inside the phrase library folder; and it reads the file as
// outside input.

#include <memory>
#include <optional>
#include <string>

#include "platform/Pasteboard.h"

class KxPhraseProtocol;

class KxPhraseDrag {
public:
    static constexpr const char* kDragType = "phraseDragIdentifier";
    // This process's mark: a random token made once per run.
    static constexpr const char* kOriginType = "phraseDragOrigin";

    // Puts the canonical path of a phrase file of the library and this
    // process's mark; false, with nothing written, for any other path.
    static bool writePath(const std::string& path, vd::Pasteboard& pasteboard, std::string* error = nullptr);
    static bool isFromThisProcess(const vd::Pasteboard& pasteboard);
    // The path of a drag that may be taken: its payload is one string, and
    // the drag is this process's or its path lies inside the library folder.
    static std::optional<std::string> acceptedPath(const vd::Pasteboard& pasteboard, std::string* error = nullptr);
    // The phrase of a drag that may be taken, read from its file; null with
    // a message for anything else.
    static std::shared_ptr<KxPhraseProtocol> readPhrase(const vd::Pasteboard& pasteboard, std::string* error = nullptr);
};
