/*
 * Connects the phrase library with the archive registry and the model, so that phrases can be read
 * by class name and the model reaches the library through its own interfaces. std::call_once makes
 * a thread that calls during the set-up wait for its end.
 */
#include "phrases/PhraseArchive.h"

#include <mutex>

#include "model/DocumentArchive.h"
#include "model/KxNoteContainer.h"
#include "model/KxPhrasePlacement.h"
#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseContainer.h"
#include "phrases/KxPhraseDropPlacement.h"
#include "phrases/KxPhraseFileWriter.h"
#include "phrases/KxPhraseServices.h"
#include "phrases/KxRFillPhrase.h"
#include "phrases/KxRWBassPhrase.h"

void registerPhraseArchiveClasses() {
    // Stands outside the once-block, so it runs on every call and before the phrase classes are
    // added.
    registerDocumentArchiveClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = vd::ArchiveRegistry::shared();
        registry.registerClass<KxPhrase>(KxPhrase::kClassName, KxPhrase::kArchiveVersion);
        // The subclasses are read with the version recorded for "KxPhrase".
        registry.registerClass<KxRWBassPhrase>(KxRWBassPhrase::kClassName, 0, KxPhrase::kClassName);
        registry.registerClass<KxRFillPhrase>(KxRFillPhrase::kClassName, 0, KxPhrase::kClassName);
        registry.registerClass<KxPhraseContainer>(KxPhraseContainerBase::kClassName,
                                                  KxPhraseContainerBase::kArchiveVersion, KxNoteContainer::kClassName);
        // One object serves both interfaces.
        KxPhraseLibrary::setShared(&KxPhraseServices::shared());
        KxPhraseConversion::setShared(&KxPhraseServices::shared());
        // The model holds only this pointer, so drops reach the library without the model
        // including its headers.
        KxPhrasePlacement::setShared(&KxPhraseDropPlacement::shared());
        // The sentence editor saves phrases through the library.
        KxPhraseWriter::setShared(&KxPhraseFileWriter::shared());
    });
}
