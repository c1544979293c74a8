#pragma once
#include <optional>
// One entry of a document's performance order: the sentence played at that
// place. Several entries may name one sentence; the document owns the
// sentences, and an entry never keeps its sentence alive.

#include <memory>
#include <string>

#include "platform/Archive.h"

class KxSentence;

class KxPerformance final : public vd::Archivable {
public:
    static constexpr const char* kClassName = "KxPerformance";
    static constexpr int kArchiveVersion = 0;

    KxPerformance() = default;
    explicit KxPerformance(const std::shared_ptr<KxSentence>& sentence) : _sentence(sentence) {}

    // Null once the sentence is gone.
    std::shared_ptr<KxSentence> sentence() const { return _sentence.lock(); }
    void setSentence(const std::shared_ptr<KxSentence>& sentence) { _sentence = sentence; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    // Reads the reference without owning the sentence: the archive's
    // "sentences" list (or whoever decodes the entry) must hold it.
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    // Not owning, and never dangling after the document lets the sentence go.
    std::weak_ptr<KxSentence> _sentence;
};
