#pragma once
#include <memory>

#include "platform/Pasteboard.h"

class QObject;

namespace vd {

// The system clipboard, each type under its application/x-verdanto-<type>
// MIME type. Must be used on the main thread.
//
// The list of types is kept until the clipboard changes: menus ask for it
// whenever the program goes idle, and on X11 each fresh look is a round
// trip to whichever program owns the clipboard.
class QtPasteboard : public Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;
    void clearContents() override;
    void setData(const std::string& type, const Bytes& data) override;
    std::optional<Bytes> dataForType(const std::string& type) const override;
    std::vector<std::string> types() const override;

private:
    std::unique_ptr<QObject> _context;  // ends the clipboard connection with it
    mutable std::optional<std::vector<std::string>> _types;
};

}  // namespace vd
