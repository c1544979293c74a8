#pragma once
// The typed archive: the program's own binary encoding of object graphs.
//
// Layout: magic "VRDNARCH", a 16-bit format number, the class table (name,
// version, superclass index) and then one value stream. Every value carries a
// type code. Objects are written once and referenced afterwards, so shared
// objects and cycles come back as they were; the reader registers an object
// before it reads its fields.
//
// Decoding is strict: only registered classes are made, every read checks the
// stored type, sizes, counts, lengths and nesting are limited, and the first
// failure ends decoding with a message. A failed decode never hands back a
// partial result. Class readers validate decoded values that they later use as
// an index, a divisor or a MIDI byte, and call fail() when one is out of range.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/Geometry.h"

namespace vd {

class ArchiveReader;
class ArchiveWriter;

// A class whose objects can be archived. The class name written to the
// archive is archiveClassName(); it must be registered with the registry.
class Archivable {
public:
    virtual ~Archivable() = default;
    virtual std::string archiveClassName() const = 0;
    virtual void encodeWithCoder(ArchiveWriter& coder) const = 0;
    // Reads the fields written by encodeWithCoder, in the same order. On bad
    // data it calls coder.fail(...) and returns.
    virtual void initWithCoder(ArchiveReader& coder) = 0;
};

// The classes an archive may hold, with their versions and superclasses.
class ArchiveRegistry {
public:
    using Factory = std::function<std::shared_ptr<Archivable>()>;

    static ArchiveRegistry& shared();

    // Registering a name again replaces its entry.
    void registerClass(const std::string& name, int version, Factory factory,
                       const std::string& superclass = {});
    template <class T>
    void registerClass(const std::string& name, int version, const std::string& superclass = {}) {
        registerClass(name, version, [] { return std::make_shared<T>(); }, superclass);
    }
    bool isRegistered(const std::string& name) const;
    int version(const std::string& name) const;  // -1 when unknown
    std::string superclass(const std::string& name) const;
    std::shared_ptr<Archivable> create(const std::string& name) const;

private:
    struct Entry {
        int version;
        Factory factory;
        std::string superclass;
    };
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Entry> _classes;
};

// A number object (integer, real or boolean).
struct ArchiveNumber {
    enum class Kind : std::uint8_t { Integer, Real, Boolean };
    Kind kind = Kind::Integer;
    std::int64_t i = 0;
    double d = 0;

    static ArchiveNumber integer(std::int64_t v) { return {Kind::Integer, v, double(v)}; }
    static ArchiveNumber real(double v) { return {Kind::Real, clampToInt(v), v}; }
    static ArchiveNumber boolean(bool v) { return {Kind::Boolean, v ? 1 : 0, v ? 1.0 : 0.0}; }
    std::int64_t intValue() const { return kind == Kind::Real ? clampToInt(d) : i; }
    double doubleValue() const { return kind == Kind::Real ? d : double(i); }
    bool boolValue() const { return kind == Kind::Real ? d != 0 : i != 0; }
    bool operator==(const ArchiveNumber&) const = default;

private:
    static std::int64_t clampToInt(double v);
};

// An object-typed value: nil, string, number, byte data, list, string-keyed
// dictionary or an archivable object.
class ArchiveValue {
public:
    using List = std::vector<ArchiveValue>;
    using Dict = std::map<std::string, ArchiveValue>;
    using Bytes = std::vector<std::uint8_t>;
    using Object = std::shared_ptr<Archivable>;

    ArchiveValue() = default;
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(std::string s) : _v(std::move(s)) {}
    ArchiveValue(const char* s) : _v(std::string(s)) {}
    ArchiveValue(ArchiveNumber n) : _v(n) {}
    ArchiveValue(Bytes b) : _v(std::move(b)) {}
    ArchiveValue(List l) : _v(std::move(l)) {}
    ArchiveValue(Dict d) : _v(std::move(d)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Archivable, T>>>
    ArchiveValue(std::shared_ptr<T> o) : _v(fromObject(std::move(o))) {}
    static ArchiveValue integer(std::int64_t v) { return ArchiveNumber::integer(v); }
    static ArchiveValue real(double v) { return ArchiveNumber::real(v); }
    static ArchiveValue boolean(bool v) { return ArchiveNumber::boolean(v); }

    bool isNil() const { return std::holds_alternative<std::monostate>(_v); }
    const std::string* string() const { return std::get_if<std::string>(&_v); }
    const ArchiveNumber* number() const { return std::get_if<ArchiveNumber>(&_v); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&_v); }
    const List* list() const { return std::get_if<List>(&_v); }
    List* list() { return std::get_if<List>(&_v); }
    const Dict* dict() const { return std::get_if<Dict>(&_v); }
    Dict* dict() { return std::get_if<Dict>(&_v); }
    const Object* object() const { return std::get_if<Object>(&_v); }
    // The archivable object as T, or null when the value is anything else.
    template <class T>
    std::shared_ptr<T> objectAs() const {
        auto o = object();
        return o ? std::dynamic_pointer_cast<T>(*o) : nullptr;
    }
    // Dictionary look-up; nil when this is no dictionary or the key is absent.
    const ArchiveValue& operator[](const std::string& key) const;

    // Lists of archivable objects, in both directions.
    template <class T>
    static ArchiveValue listOf(const std::vector<std::shared_ptr<T>>& items) {
        List l;
        l.reserve(items.size());
        for (auto& it : items) l.emplace_back(it);
        return ArchiveValue(std::move(l));
    }

    const auto& variant() const { return _v; }

private:
    using Variant = std::variant<std::monostate, std::string, ArchiveNumber, Bytes, List, Dict, Object>;
    static Variant fromObject(Object o) {
        if (!o) return std::monostate{};
        return Variant(std::in_place_type<Object>, std::move(o));
    }
    Variant _v;
};

struct ArchiveLimits {
    std::size_t maxBytes = 256u << 20;      // whole archive
    std::size_t maxObjects = 4u << 20;      // distinct objects
    std::size_t maxLength = 64u << 20;      // one string or data block, in bytes
    std::size_t maxCount = 16u << 20;       // entries of one list or dictionary
    std::size_t maxClasses = 4096;          // class table entries
    int maxDepth = 1000;                    // nested objects, lists and dictionaries
};

// The writer refuses whatever the reader would refuse under the same limits
// (so that nothing is ever written that cannot be read back): a class it
// does not know, nesting, counts, lengths, objects or a size beyond the
// limits, strings that are not UTF-8, numbers that are not finite, and an
// object that contains itself other than through a back reference.
class ArchiveWriter {
public:
    // Archives root; on failure returns no data and sets *error.
    static std::vector<std::uint8_t> archivedData(const ArchiveValue& root, std::string* error = nullptr,
                                                  const ArchiveRegistry& registry = ArchiveRegistry::shared(),
                                                  const ArchiveLimits& limits = {});

    void encodeInt8(std::int8_t v);
    void encodeUInt8(std::uint8_t v);
    void encodeInt16(std::int16_t v);
    void encodeUInt16(std::uint16_t v);
    void encodeInt32(std::int32_t v);
    void encodeUInt32(std::uint32_t v);
    void encodeInt64(std::int64_t v);
    void encodeUInt64(std::uint64_t v);
    void encodeFloat(float v);
    void encodeDouble(double v);
    void encodeBool(bool v);
    void encodeRect(const Rect& r);
    void encodePoint(const Point& p);
    void encodeSize(const Size& s);
    void encodeObject(const ArchiveValue& value);
    template <class T>
    void encodeObjectList(const std::vector<std::shared_ptr<T>>& items) {
        encodeObject(ArchiveValue::listOf(items));
    }
    // The field that the reader reads with decodeBackReference: the one
    // place where an object may lead back to one still being written.
    void encodeBackReference(const ArchiveValue& value);

    // Fails the encoding (the first message is kept).
    void fail(const std::string& message);
    bool failed() const { return !_error.empty(); }

private:
    ArchiveWriter(const ArchiveRegistry& registry, const ArchiveLimits& limits)
        : _registry(registry), _limits(limits) {}
    std::uint32_t classIndex(const std::string& name);
    void put(const void* p, std::size_t n);
    void tag(char t) { _stream.push_back(std::uint8_t(t)); }
    void putU32(std::uint32_t v);

    struct ClassEntry {
        std::string name;
        int version;
        std::int32_t super;
    };
    const ArchiveRegistry& _registry;
    ArchiveLimits _limits;
    std::vector<std::uint8_t> _stream;
    std::vector<ClassEntry> _classes;
    std::unordered_map<std::string, std::uint32_t> _classIndex;
    std::unordered_map<const Archivable*, std::uint32_t> _objects;
    std::vector<bool> _inProgress;
    bool _allowBackRef = false;
    int _depth = 0;
    std::string _error;
};

class ArchiveReader {
public:
    struct Result {
        ArchiveValue root;
        // Every object decoded, kept alive so that the caller can check the
        // plain back references (read with decodeBackReference) against their
        // owners before letting the rest go.
        std::vector<std::shared_ptr<Archivable>> objects;
        std::string error;  // empty when decoding succeeded
        bool ok() const { return error.empty(); }
    };

    static Result unarchive(std::span<const std::uint8_t> data,
                            const ArchiveRegistry& registry = ArchiveRegistry::shared(),
                            const ArchiveLimits& limits = {});

    // Each read checks the stored type code; a mismatch fails the decode and
    // reads as zero.
    std::int8_t decodeInt8();
    std::uint8_t decodeUInt8();
    std::int16_t decodeInt16();
    std::uint16_t decodeUInt16();
    std::int32_t decodeInt32();
    std::uint32_t decodeUInt32();
    std::int64_t decodeInt64();
    std::uint64_t decodeUInt64();
    float decodeFloat();   // non-finite values fail the decode
    double decodeDouble(); // non-finite values fail the decode
    bool decodeBool();
    Rect decodeRect();
    Point decodePoint();
    Size decodeSize();
    ArchiveValue decodeObject();

    // Typed object reads: nil gives null (or an empty string or list); any
    // other kind of value fails the decode.
    template <class T>
    std::shared_ptr<T> decodeObjectOfType() {
        ArchiveValue v = decodeObject();
        if (v.isNil()) return nullptr;
        auto p = v.objectAs<T>();
        if (!p) fail("unexpected value where an object of a particular class was stored");
        return p;
    }
    template <class T>
    std::vector<std::shared_ptr<T>> decodeObjectList() {
        std::vector<std::shared_ptr<T>> out;
        ArchiveValue v = decodeObject();
        if (v.isNil() || failed()) return out;
        auto l = v.list();
        if (!l) { fail("a list was expected"); return out; }
        out.reserve(l->size());
        for (auto& e : *l) {
            auto p = e.objectAs<T>();
            if (!p) { fail("a list holds an object of the wrong class"); out.clear(); return out; }
            out.push_back(std::move(p));
        }
        return out;
    }
    // A non-owning reference: the one read that may point back at an object
    // still being decoded (a cycle). Every other read refuses that, so owning
    // fields can never form a cycle however the data is crafted.
    template <class T>
    std::shared_ptr<T> decodeBackReference() {
        ArchiveValue v = decodeBackReferenceValue();
        if (v.isNil()) return nullptr;
        auto p = v.objectAs<T>();
        if (!p) fail("unexpected value where a reference to an object of a particular class was stored");
        return p;
    }
    std::string decodeString();
    ArchiveValue::Bytes decodeBytes();

    // The version recorded in this archive for a class; -1 when the archive
    // holds no object of that class or a subclass of it.
    int versionForClassName(const std::string& name) const;

    // Fails the decode (the first message is kept).
    void fail(const std::string& message);
    bool failed() const { return !_error.empty(); }
    const std::string& error() const { return _error; }

private:
    ArchiveReader(std::span<const std::uint8_t> data, const ArchiveRegistry& registry, const ArchiveLimits& limits)
        : _data(data), _registry(registry), _limits(limits) {}
    bool take(void* out, std::size_t n);
    bool expectTag(char t, const char* what);
    bool readU32(std::uint32_t& v);
    bool readHeader();
    ArchiveValue decodeValue(char t);
    ArchiveValue decodeBackReferenceValue();

    struct ClassEntry {
        std::string name;
        int version;
        std::int32_t super;
    };
    std::span<const std::uint8_t> _data;
    std::size_t _pos = 0;
    const ArchiveRegistry& _registry;
    ArchiveLimits _limits;
    std::vector<ClassEntry> _classes;
    std::vector<std::shared_ptr<Archivable>> _objects;
    std::vector<bool> _inProgress;
    bool _allowBackRef = false;
    int _depth = 0;
    std::string _error;
};

}  // namespace vd
