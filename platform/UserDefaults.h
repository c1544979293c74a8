#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace vd {

using DefaultsValue = std::variant<std::int64_t, double, bool, std::string>;

// Where the user defaults live: QSettings in the app, memory in tests.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const DefaultsValue& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual void sync() {}
};

class MemoryDefaultsStore : public DefaultsStore {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;

private:
    mutable std::mutex _mutex;
    std::map<std::string, DefaultsValue> _values;
};

// The application's settings by key, with registered defaults beneath the
// stored values. Typed getters convert where the conversion is plain (a stored
// "12" reads as 12, a number as its text); a value that does not convert reads
// as the registered default, then as zero or empty.
class UserDefaults {
public:
    static UserDefaults& standard();
    // Replaces the store behind standard() (the app installs QSettings).
    static void setStandardStore(std::unique_ptr<DefaultsStore> store);

    explicit UserDefaults(std::unique_ptr<DefaultsStore> store);

    void registerDefaults(const std::map<std::string, DefaultsValue>& defaults);
    // The stored value only (no registered default).
    std::optional<DefaultsValue> storedValue(const std::string& key) const;
    // The stored value, else the registered default.
    std::optional<DefaultsValue> objectForKey(const std::string& key) const;

    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;

    void setInteger(const std::string& key, std::int64_t value);
    void setDouble(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    void setString(const std::string& key, const std::string& value);
    void removeObjectForKey(const std::string& key);
    void synchronize();

    DefaultsStore& store() { return *_store; }

private:
    std::unique_ptr<DefaultsStore> _store;
    mutable std::mutex _mutex;
    std::map<std::string, DefaultsValue> _registered;
};

}  // namespace vd
