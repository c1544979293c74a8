/*
 * Keeps one process-wide pasteboard that can be swapped, an in-memory implementation of it, and
 * the two-way mapping between type names and MIME types. The slot behind general() starts with a
 * MemoryPasteboard and goes back to an empty one when setGeneral() is given null, so general() has
 * an object to return. The in-memory store takes its mutex in each operation and hands out copies,
 * not references into the map.
 */
#include "platform/Pasteboard.h"

#include <cctype>

namespace vd {

namespace {
// Never destroyed by a static destructor: the platform that installs a
// system pasteboard takes it out again while its application exists.
std::unique_ptr<Pasteboard>& generalSlot() {
    static auto* slot = new std::unique_ptr<Pasteboard>(std::make_unique<MemoryPasteboard>());
    return *slot;
}
constexpr const char* kMimePrefix = "application/x-verdanto-";

bool plainMimeChar(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '+'; }
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool Pasteboard::hasType(const std::string& type) const {
    for (auto& t : types())
        if (t == type) return true;
    return false;
}

Pasteboard& Pasteboard::general() { return *generalSlot(); }

// The pasteboard installed before is destroyed here, so a reference kept from an earlier general()
// must not be used after this call.
void Pasteboard::setGeneral(std::unique_ptr<Pasteboard> pasteboard) {
    generalSlot() = pasteboard ? std::move(pasteboard) : std::make_unique<MemoryPasteboard>();
}

std::string Pasteboard::mimeTypeForType(const std::string& type) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = kMimePrefix;
    // The name "a b" gives a%20b after the prefix: a space is 0x20, so its high half picks '2' and
    // its low half '0'. An unsigned c keeps both indexes within 0 to 15 for bytes from 0x80 up.
    for (unsigned char c : type) {
        if (plainMimeChar(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> Pasteboard::typeForMimeType(const std::string& mime) {
    std::string prefix = kMimePrefix;
    if (mime.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = prefix.size(); i < mime.size(); ++i) {
        char c = mime[i];
        if (c == '%') {
            // A '%' needs two characters after it: with only %4 left, i + 2 equals size() and the
            // whole name is refused.
            if (i + 2 >= mime.size()) return std::nullopt;
            int hi = hexValue(mime[i + 1]), lo = hexValue(mime[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else if (plainMimeChar(static_cast<unsigned char>(c))) {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

void MemoryPasteboard::clearContents() {
    std::lock_guard lock(_mutex);
    _items.clear();
}

void MemoryPasteboard::setData(const std::string& type, const Bytes& data) {
    std::lock_guard lock(_mutex);
    _items[type] = data;
}

std::optional<Pasteboard::Bytes> MemoryPasteboard::dataForType(const std::string& type) const {
    std::lock_guard lock(_mutex);
    auto it = _items.find(type);
    if (it == _items.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> MemoryPasteboard::types() const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    // The map is sorted by key, so the names come out in that order and not in the order they were
    // set.
    for (auto& [k, v] : _items) out.push_back(k);
    return out;
}

}  // namespace vd
