/*
 * Archives a performance entry as a back reference to its sentence rather than as a copy of it. An
 * entry whose sentence is missing is refused on reading, and archiveFault reports one whose
 * sentence has gone.
 */
#include "model/KxPerformance.h"

#include <typeinfo>

#include "model/KxSentence.h"

void KxPerformance::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeBackReference(vd::ArchiveValue(_sentence.lock()));
}

void KxPerformance::initWithCoder(vd::ArchiveReader& coder) {
    auto sentence = coder.decodeBackReference<KxSentence>();
    if (coder.failed()) return;
    if (!sentence) return coder.fail("performance: no sentence");
    _sentence = sentence;
}

std::optional<std::string> KxPerformance::archiveFault() const {
    if (typeid(*this) != typeid(KxPerformance)) return std::nullopt;
    if (_sentence.expired()) return std::string("performance: no sentence");
    return std::string();
}
