#pragma once
#include <optional>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Archive.h"

// One drum of a track's drum map: the note it plays, the name shown in its
// lane, and the lane state that the track and the rhythm views keep on it.
class KxPercussionInfo : public vd::Archivable {
public:
    static constexpr const char* kClassName = "KxPercussionInfo";

    KxPercussionInfo() = default;
    // The note number is taken as its low 8 bits.
    KxPercussionInfo(int noteNumber, std::string name);
    // Only copy() copies, and it takes over note number and name alone.
    KxPercussionInfo(const KxPercussionInfo&) = delete;
    KxPercussionInfo& operator=(const KxPercussionInfo&) = delete;

    // A fresh drum with the same note number and name: no note count, lane
    // position 0 and no replaced note.
    std::shared_ptr<KxPercussionInfo> copy() const;

    std::uint8_t noteNumber() const { return _noteNumber; }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    int noOfNotes() const { return _noOfNotes; }
    void setNoOfNotes(int n) { _noOfNotes = n; }
    float noteHeight() const { return _noteHeight; }
    void setNoteHeight(float h) { _noteHeight = h; }
    std::int16_t beforeNumber() const { return _beforeNumber; }
    void setBeforeNumber(std::int16_t n) { _beforeNumber = n; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    // Restores note number, name and lane position; the note count and the
    // replaced note are not archived and start afresh.
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    std::uint8_t _noteNumber = 0;
    std::string _name;
    std::int32_t _noOfNotes = 0;
    float _noteHeight = 0;
    std::int16_t _beforeNumber = -1;
};
