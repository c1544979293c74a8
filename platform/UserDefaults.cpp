/*
 * Reads settings from two layers: a replaceable store, then a map of registered defaults. The
 * typed getters try to convert the stored value, then the registered one, and end at the zero
 * value of the type; setters and removal touch the store alone. The mutex of UserDefaults guards
 * the registered map, while the memory store locks its own values.
 */
#include "platform/UserDefaults.h"

#include <charconv>
#include <cmath>

namespace vd {

std::optional<DefaultsValue> MemoryDefaultsStore::value(const std::string& key) const {
    std::lock_guard lock(_mutex);
    auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
}

void MemoryDefaultsStore::setValue(const std::string& key, const DefaultsValue& value) {
    std::lock_guard lock(_mutex);
    _values[key] = value;
}

void MemoryDefaultsStore::remove(const std::string& key) {
    std::lock_guard lock(_mutex);
    _values.erase(key);
}

namespace {

// Never destroyed by a static destructor: the platform that installs a
// store of its own writes and takes it out again while its application exists.
std::unique_ptr<UserDefaults>& standardSlot() {
    // The slot starts with a memory store, so standard() works before another store is installed.
    static auto* slot =
        new std::unique_ptr<UserDefaults>(std::make_unique<UserDefaults>(std::make_unique<MemoryDefaultsStore>()));
    return *slot;
}

std::optional<std::int64_t> toInteger(const DefaultsValue& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
    if (auto p = std::get_if<double>(&v)) {
        // An int64 ends near 9.22e18 and casting a double beyond its range is undefined, so such
        // values, infinities and NaN count as not convertible. The cast cuts towards zero: -2.7
        // gives -2.
        if (!std::isfinite(*p) || std::fabs(*p) > 9.2e18) return std::nullopt;
        return std::int64_t(*p);
    }
    const auto& s = std::get<std::string>(v);
    std::int64_t out = 0;
    // from_chars skips no blanks itself. It stops at the first character that is no digit, so "
    // 12 bars" reads as 12, while "abc" and numbers too large for the type fail.
    auto b = s.data(), e = s.data() + s.size();
    while (b < e && *b == ' ') ++b;
    auto [ptr, ec] = std::from_chars(b, e, out);
    if (ec != std::errc() || ptr == b) return std::nullopt;
    return out;
}

std::optional<double> toDouble(const DefaultsValue& v) {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return double(*p);
    if (auto p = std::get_if<bool>(&v)) return *p ? 1.0 : 0.0;
    const auto& s = std::get<std::string>(v);
    double out = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars accepts "inf" and "nan" as text, hence the extra check. Leading blanks are not
    // skipped here, so " 1.5" does not convert.
    if (ec != std::errc() || ptr == s.data() || !std::isfinite(out)) return std::nullopt;
    return out;
}

std::string toString(const DefaultsValue& v) {
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<bool>(&v)) return *p ? "1" : "0";
    char buf[64];
    // Without a precision to_chars writes the shortest text that reads back as the same double,
    // independent of the locale: 0.1 becomes "0.1".
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(v));
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

}  // namespace

UserDefaults& UserDefaults::standard() { return *standardSlot(); }

void UserDefaults::setStandardStore(std::unique_ptr<DefaultsStore> store) {
    auto& slot = standardSlot();
    // The registered defaults move to the new object, so registering may come before or after the
    // store is installed. The old object is destroyed, so a reference taken from standard()
    // earlier must not be used afterwards.
    auto registered = slot->_registered;
    slot = std::make_unique<UserDefaults>(std::move(store));
    slot->_registered = std::move(registered);
}

UserDefaults::UserDefaults(std::unique_ptr<DefaultsStore> store) : _store(std::move(store)) {}

void UserDefaults::registerDefaults(const std::map<std::string, DefaultsValue>& defaults) {
    std::lock_guard lock(_mutex);
    // Registering again merges: a repeated key takes the new value, other keys stay.
    for (auto& [k, v] : defaults) _registered[k] = v;
}

std::optional<DefaultsValue> UserDefaults::storedValue(const std::string& key) const { return _store->value(key); }

std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
    if (auto v = _store->value(key)) return v;
    std::lock_guard lock(_mutex);
    auto it = _registered.find(key);
    if (it == _registered.end()) return std::nullopt;
    return it->second;
}

namespace {
// A stored value that fails to convert does not hide the default: with "abc" stored and 5
// registered, integerForKey gives 5. The lock covers only the registered map; the store is read
// before it is taken.
template <class T, class F>
T convertWithFallback(const UserDefaults& d, const DefaultsStore& store, const std::map<std::string, DefaultsValue>& reg,
                      std::mutex& m, const std::string& key, F convert) {
    if (auto v = store.value(key))
        if (auto c = convert(*v)) return *c;
    (void)d;
    std::lock_guard lock(m);
    auto it = reg.find(key);
    if (it != reg.end())
        if (auto c = convert(it->second)) return *c;
    return T{};
}
}  // namespace

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    return convertWithFallback<std::int64_t>(*this, *_store, _registered, _mutex, key, toInteger);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    return convertWithFallback<double>(*this, *_store, _registered, _mutex, key, toDouble);
}

// Going through the integer means a stored 0.5 is cut to 0 and reads false, and the text "true"
// does not convert, so the registered default decides.
bool UserDefaults::boolForKey(const std::string& key) const { return integerForKey(key) != 0; }

// Each value type has a text form, so a stored value is returned whatever its type and the
// registered default serves only a key that is not stored.
std::string UserDefaults::stringForKey(const std::string& key) const {
    return convertWithFallback<std::string>(*this, *_store, _registered, _mutex, key,
                                            [](const DefaultsValue& v) { return std::optional<std::string>(toString(v)); });
}

void UserDefaults::setInteger(const std::string& key, std::int64_t value) { _store->setValue(key, value); }
void UserDefaults::setDouble(const std::string& key, double value) { _store->setValue(key, value); }
void UserDefaults::setBool(const std::string& key, bool value) { _store->setValue(key, value); }
void UserDefaults::setString(const std::string& key, const std::string& value) { _store->setValue(key, value); }
// Removing the stored value uncovers the registered default again.
void UserDefaults::removeObjectForKey(const std::string& key) { _store->remove(key); }
void UserDefaults::synchronize() { _store->sync(); }

}  // namespace vd
