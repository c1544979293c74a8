/*
 * Adds KxNote and KxChord to the shared archive registry behind a once flag; concurrent first
 * callers wait until both are in.
 */
#include "theory/TheoryArchive.h"

#include <mutex>

#include "theory/KxChord.h"
#include "theory/KxNote.h"

void registerTheoryArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = vd::ArchiveRegistry::shared();
        registry.registerClass<KxNote>("KxNote", KxNote::kArchiveVersion);
        registry.registerClass<KxChord>("KxChord", KxChord::kArchiveVersion);
    });
}
