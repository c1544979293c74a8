#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vd {

// The general pasteboard: named types to bytes. Writing replaces everything
// that was on it (clearContents, then one setData per type). Bytes read from
// it come from outside the program and are decoded like a file.
class Pasteboard {
public:
    using Bytes = std::vector<std::uint8_t>;
    virtual ~Pasteboard() = default;

    virtual void clearContents() = 0;
    virtual void setData(const std::string& type, const Bytes& data) = 0;
    virtual std::optional<Bytes> dataForType(const std::string& type) const = 0;
    virtual std::vector<std::string> types() const = 0;
    bool hasType(const std::string& type) const;

    static Pasteboard& general();
    // Installs the general pasteboard (the app installs the system clipboard).
    static void setGeneral(std::unique_ptr<Pasteboard> pasteboard);

    // The MIME type under which a type name travels on the system clipboard:
    // "application/x-verdanto-" followed by the name, with every character
    // outside letters, digits, '.', '-' and '+' written as %XX.
    static std::string mimeTypeForType(const std::string& type);
    // The inverse; nothing for a MIME type that is not one of ours.
    static std::optional<std::string> typeForMimeType(const std::string& mime);
};

class MemoryPasteboard : public Pasteboard {
public:
    void clearContents() override;
    void setData(const std::string& type, const Bytes& data) override;
    std::optional<Bytes> dataForType(const std::string& type) const override;
    std::vector<std::string> types() const override;

private:
    mutable std::mutex _mutex;
    std::map<std::string, Bytes> _items;
};

}  // namespace vd
