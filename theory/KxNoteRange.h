/*
 * Holds a name with an upper and a lower note number and can write itself to an archive.
 * Constructor and setters store what they are given; the 0..127 limits are tested only by
 * initWithCoder and archiveFault.
 */
#pragma once
#include <optional>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Archive.h"

// The playable range of one instrument, looked up by its name.
class KxNoteRange : public vd::Archivable {
public:
    // registerStaffArchiveClasses registers the class under this same string, so both follow a
    // change here.
    static constexpr const char* kClassName = "KxNoteRange";

    KxNoteRange() = default;
    KxNoteRange(std::string name, int top, int bottom)
        : _rangeName(std::move(name)), _top(top), _bottom(bottom) {}

    // Copies all three fields, and gives a plain KxNoteRange even for a derived object.
    std::shared_ptr<KxNoteRange> copy() const { return std::make_shared<KxNoteRange>(*this); }

    const std::string& rangeName() const { return _rangeName; }
    void setRangeName(std::string name) { _rangeName = std::move(name); }
    int top() const { return _top; }
    void setTop(int top) { _top = top; }
    int bottom() const { return _bottom; }
    void setBottom(int bottom) { _bottom = bottom; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    std::string _rangeName;
    std::int32_t _top = 0;
    std::int32_t _bottom = 0;
};
