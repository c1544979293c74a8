#pragma once
#include "platform/Pasteboard.h"

namespace vd {

// The system clipboard, each type under its application/x-verdanto-<type>
// MIME type. Must be used on the main thread.
class QtPasteboard : public Pasteboard {
public:
    void clearContents() override;
    void setData(const std::string& type, const Bytes& data) override;
    std::optional<Bytes> dataForType(const std::string& type) const override;
    std::vector<std::string> types() const override;
};

}  // namespace vd
