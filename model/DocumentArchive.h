#pragma once
// Archive registration of the document-level records (window information,
// print settings, the LilyPond export configurations, the pasteboard
// payloads) and of everything a document holds, and the pasteboard side of
// the payloads.

#include <memory>
#include <span>
#include <string>

#include "platform/Archive.h"

namespace vd {
class Pasteboard;
}

// Registers the model's classes, the MIDI set-up and the document-level
// records with the shared registry. Idempotent and thread-safe.
void registerDocumentArchiveClasses();

// Archives a record as the root object and puts it on the pasteboard under
// the type, replacing what it held; false, with why, when it cannot be
// archived (the pasteboard is then left alone).
bool writeRecordToPasteboard(const vd::Archivable& record, vd::Pasteboard& pasteboard, const std::string& type,
                             std::string* error);

// Decodes data from outside whose root must be one object of exactly the
// named class; null, with why, on any failure. Nothing but the root (and
// what it holds) outlives the call.
std::shared_ptr<vd::Archivable> decodeRecordRoot(std::span<const std::uint8_t> data, const std::string& className,
                                                 std::string* error);
// The same for the data held under a pasteboard type.
std::shared_ptr<vd::Archivable> readRecordRootFromPasteboard(const vd::Pasteboard& pasteboard, const std::string& type,
                                                             const std::string& className, std::string* error);

// The pasteboard side of a payload record T (with its kClassName): written
// as the root of an archive under a type; read back from data that comes
// from outside, decoded through the registry, checked by T's reader and
// taken whole or not at all (null, with why).
template <class T>
class KxPasteboardRecord : public vd::Archivable {
public:
    bool writeToPasteboard(vd::Pasteboard& pasteboard, const std::string& type, std::string* error = nullptr) const {
        return writeRecordToPasteboard(*this, pasteboard, type, error);
    }
    static std::shared_ptr<T> readFromPasteboard(const vd::Pasteboard& pasteboard, const std::string& type,
                                                 std::string* error = nullptr) {
        return std::dynamic_pointer_cast<T>(readRecordRootFromPasteboard(pasteboard, type, T::kClassName, error));
    }
    static std::shared_ptr<T> fromData(std::span<const std::uint8_t> data, std::string* error = nullptr) {
        return std::dynamic_pointer_cast<T>(decodeRecordRoot(data, T::kClassName, error));
    }
};
