#include "theory/StaffArchive.h"

#include <mutex>

#include "platform/Archive.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"

void registerStaffArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = vd::ArchiveRegistry::shared();
        // Neither class has changed its fields, so both stay at version 0 and
        // read whatever version an archive records.
        registry.registerClass<KxPercussionInfo>(KxPercussionInfo::kClassName, 0);
        registry.registerClass<KxNoteRange>(KxNoteRange::kClassName, 0);
    });
}
