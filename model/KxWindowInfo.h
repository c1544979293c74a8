#pragma once
// The saved frame of a document's sentence-editor window. The zero rectangle
// (a new object) means no frame was saved yet: the editor then opens zoomed.

#include <optional>
#include <string>

#include "platform/Archive.h"
#include "platform/Geometry.h"

class KxWindowInfo : public vd::Archivable {
public:
    static constexpr const char* kClassName = "KxWindowInfo";
    static constexpr int kArchiveVersion = 0;
    // A frame beyond this in any direction is no window position: refused
    // when read.
    static constexpr double kMaxCoordinate = 1e6;

    KxWindowInfo() = default;

    const vd::Rect& windowFrame() const { return _windowFrame; }
    void setWindowFrame(const vd::Rect& frame) { _windowFrame = frame; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    vd::Rect _windowFrame;
};
