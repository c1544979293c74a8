#pragma once
// One entry of a track's per-bar index: the containers that overlap the bar,
// in the order of their places within each clef half.

#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"

class KxContainer;
class KxTrack;

class KxBarInfo : public vd::Archivable {
public:
    static constexpr const char* kClassName = "KxBarInfo";

    using Contents = std::vector<std::shared_ptr<KxContainer>>;

    KxBarInfo() = default;

    // Nothing sets it; it is kept for the archive.
    KxTrack* track() const { return _track; }
    void setTrack(KxTrack* track) { _track = track; }
    const Contents& barContents() const { return _barContents; }
    void setBarContents(Contents contents) { _barContents = std::move(contents); }
    // Empties the list, keeping its room for the contents to come.
    void clearContents() { _barContents.clear(); }
    // Room for n more contents.
    void reserveContents(std::size_t n) { _barContents.reserve(_barContents.size() + n); }
    // At the end, unchecked: for a caller that knows the container belongs
    // there and is not listed yet.
    void appendContents(const std::shared_ptr<KxContainer>& container) { _barContents.push_back(container); }

    // Inserts before the first entry of the same clef half that starts
    // strictly later; an entry already listed is not added twice.
    void addContents(const std::shared_ptr<KxContainer>& container);
    void removeContents(const KxContainer* container);
    // Where the container is listed, or -1.
    std::ptrdiff_t indexOfContents(const KxContainer* container) const;
    // Puts a container back where it was listed (undo of a removal).
    void insertContentsAt(std::size_t index, const std::shared_ptr<KxContainer>& container);
    // The first entry of the same clef half that starts strictly later.
    std::shared_ptr<KxContainer> nextContent(const KxContainer* container) const;
    bool contains(const KxContainer* container) const;

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    KxTrack* _track = nullptr;
    Contents _barContents;
};
