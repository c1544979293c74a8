/*
 * Carries records through the archive format and onto the pasteboard. Writing and decoding both
 * register the archive classes first, so callers need no set-up call. Going out, a record becomes
 * the root of an archive, and the pasteboard is touched only after archiving has succeeded. Coming
 * in, pasteboard data passes through the same decoder as raw data, which checks the class of the
 * root before handing it over. Failures return false or null and fill the error text when the
 * caller gave a place for it.
 */
#include "model/DocumentArchive.h"

#include <mutex>

#include "model/KxCopyTrackObj.h"
#include "model/KxLilyConfig.h"
#include "model/KxMidiInfo.h"
#include "model/KxNoteCopyObj.h"
#include "model/KxPrintInfo.h"
#include "model/KxWindowInfo.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"
#include "model/ModelArchive.h"
#include "platform/Pasteboard.h"

void registerDocumentArchiveClasses() {
    registerModelArchiveClasses();
    registerMidiInfoArchiveClass();
    // Only the lambda is held to a single run; the two calls above run each time. A thread
    // arriving while another is registering waits in call_once, so it does not return with the
    // registry half filled.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = vd::ArchiveRegistry::shared();
        registry.registerClass<KxWindowInfo>(KxWindowInfo::kClassName, KxWindowInfo::kArchiveVersion);
        registry.registerClass<KxPrintInfo>(KxPrintInfo::kClassName, KxPrintInfo::kArchiveVersion);
        registry.registerClass<KxLilyConfig>(KxLilyConfig::kClassName, KxLilyConfig::kArchiveVersion);
        registry.registerClass<LilyInfo>(LilyInfo::kClassName, LilyInfo::kArchiveVersion);
        registry.registerClass<LilyStaff>(LilyStaff::kClassName, LilyStaff::kArchiveVersion);
        registry.registerClass<KxNoteCopyObj>(KxNoteCopyObj::kClassName, KxNoteCopyObj::kArchiveVersion);
        registry.registerClass<KxCopyTrackObj>(KxCopyTrackObj::kClassName, KxCopyTrackObj::kArchiveVersion);
    });
}

bool writeRecordToPasteboard(const vd::Archivable& record, vd::Pasteboard& pasteboard, const std::string& type,
                             std::string* error) {
    registerDocumentArchiveClasses();
    // The writer only reads the record during the call: a pointer that owns
    // nothing is enough.
    std::shared_ptr<vd::Archivable> root(std::shared_ptr<void>(), const_cast<vd::Archivable*>(&record));
    std::string why;
    auto data = vd::ArchiveWriter::archivedData(vd::ArchiveValue(root), &why);
    // Success is judged by the error text, not by the size of the data. The test has to stay ahead
    // of clearContents, or a failed copy would wipe what the user had on the pasteboard.
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    pasteboard.clearContents();
    pasteboard.setData(type, data);
    return true;
}

std::shared_ptr<vd::Archivable> decodeRecordRoot(std::span<const std::uint8_t> data, const std::string& className,
                                                 std::string* error) {
    registerDocumentArchiveClasses();
    auto result = vd::ArchiveReader::unarchive(data);
    if (!result.ok()) {
        if (error) *error = result.error;
        return nullptr;
    }
    const auto* root = result.root.object();
    // The order matters: first that the root is an object at all, then that its pointer is not
    // null, then its name. The names are compared as text, so an object reporting any other class
    // name is refused.
    if (!root || !*root || (*root)->archiveClassName() != className) {
        if (error) *error = "the data holds no " + className;
        return nullptr;
    }
    return *root;
}

std::shared_ptr<vd::Archivable> readRecordRootFromPasteboard(const vd::Pasteboard& pasteboard, const std::string& type,
                                                             const std::string& className, std::string* error) {
    auto data = pasteboard.dataForType(type);
    if (!data) {
        if (error) *error = "the pasteboard holds nothing of the type " + type;
        return nullptr;
    }
    return decodeRecordRoot(*data, className, error);
}
