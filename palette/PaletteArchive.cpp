/*
 * Registers the theory classes, then the progression class, once per process; a concurrent caller
 * waits until the first has finished.
 */
#include "palette/PaletteArchive.h"

#include <mutex>

#include "palette/KxProgression.h"
#include "platform/Archive.h"
#include "theory/TheoryArchive.h"

void registerPaletteArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerTheoryArchiveClasses();
        vd::ArchiveRegistry::shared().registerClass<KxProgression>("KxProgression", KxProgression::kArchiveVersion);
    });
}
