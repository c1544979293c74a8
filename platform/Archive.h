#pragma once
// The typed archive: the program's own binary encoding of object graphs.
//
// Layout: magic "VRDNARCH", a 16-bit format number, the class table (name,
// version, superclass index) and then one value stream. Every value carries a
// type code. Objects are written once and referenced afterwards, so shared
// objects and cycles come back as they were; the reader registers an object
// before it reads its fields.
//
// Format 1 stores numbers, counts and lengths in fixed widths. Format 2
// (written now) holds the same values in the same order more compactly:
// integers, counts, lengths and class indexes as variable-length numbers,
// small integers and the first classes inside the type code itself, and a
// reference as the distance back to its object. The reader accepts both.
//
// Decoding is strict: only registered classes are made, every read checks the
// stored type, sizes, counts, lengths, nesting and the memory the decoded
// values take are limited, and the first failure ends decoding with a
// message. A failed decode never hands back a partial result. Class readers
// validate decoded values that they later use as an index, a divisor or a
// MIDI byte, and call fail() when one is out of range.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ArchiveArena.h"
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
    // The writer's check before the object is written: why initWithCoder
    // would refuse the fields as they stand, or an empty text when it would
    // take them. A class whose reader checks nothing may answer empty; the
    // default (no answer) says the class cannot tell, and whoever needs to
    // know that the data opens again must then read it back.
    virtual std::optional<std::string> archiveFault() const { return std::nullopt; }

private:
    friend class ArchiveWriter;
    // The number the writer now at work gave this object, with that
    // writer's generation, so that finding an object written before takes
    // no table. A copy is another object and starts unnumbered.
    struct WriterMark {
        std::uint64_t value = 0;
        WriterMark() = default;
        WriterMark(const WriterMark&) {}
        WriterMark& operator=(const WriterMark&) { return *this; }
    };
    mutable WriterMark _writerMark;
};

// The classes an archive may hold, with their versions and superclasses.
class ArchiveRegistry {
public:
    using Factory = std::function<std::shared_ptr<Archivable>()>;

    static ArchiveRegistry& shared();

    // The first registration of a name holds: registering it again changes
    // nothing and answers false, so that no later registration (a stand-in,
    // a class of the same name) can take the place of the real class.
    // objectSize is what one decoded object takes in memory (0: a generous
    // default); the reader charges it against its memory limit.
    bool registerClass(const std::string& name, int version, Factory factory,
                       const std::string& superclass = {}, std::size_t objectSize = 0);
    template <class T>
    bool registerClass(const std::string& name, int version, const std::string& superclass = {}) {
        // Decoded objects come out of the decode's arena (ArchiveArena.h).
        return registerClass(name, version, [] { return ArchiveArena::make<T>(); }, superclass, sizeof(T));
    }
    bool isRegistered(const std::string& name) const;
    int version(const std::string& name) const;  // -1 when unknown
    std::string superclass(const std::string& name) const;
    std::shared_ptr<Archivable> create(const std::string& name) const;
    // The factory and the memory one object takes; no factory when unknown.
    Factory factory(const std::string& name) const;
    std::size_t objectSize(const std::string& name) const;

private:
    struct Entry {
        int version;
        Factory factory;
        std::string superclass;
        std::size_t objectSize;
    };
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Entry> _classes;
};

// A number object (integer, real or boolean).
struct ArchiveNumber {
    enum class Kind : std::uint8_t { Integer, Real, Boolean };
    Kind kind = Kind::Integer;
    union {
        std::int64_t i = 0;  // integer and boolean (0 or 1)
        double d;            // real
    };

    static ArchiveNumber integer(std::int64_t v) { return ArchiveNumber(Kind::Integer, v); }
    static ArchiveNumber real(double v) {
        ArchiveNumber n(Kind::Real, 0);
        n.d = v;
        return n;
    }
    static ArchiveNumber boolean(bool v) { return ArchiveNumber(Kind::Boolean, v ? 1 : 0); }
    ArchiveNumber() = default;
    std::int64_t intValue() const { return kind == Kind::Real ? clampToInt(d) : i; }
    double doubleValue() const { return kind == Kind::Real ? d : double(i); }
    bool boolValue() const { return kind == Kind::Real ? d != 0 : i != 0; }
    bool operator==(const ArchiveNumber& o) const {
        return kind == o.kind && (kind == Kind::Real ? d == o.d : i == o.i);
    }

private:
    ArchiveNumber(Kind k, std::int64_t v) : kind(k), i(v) {}
    static std::int64_t clampToInt(double v);
};

// One heap-held value of an ArchiveValue: keeps the value itself small (a
// decoded list of a million nils is a million small values). Copies deeply.
template <class T>
class ArchiveBox {
public:
    explicit ArchiveBox(T v) : _p(new T(std::move(v))) {}
    ArchiveBox(const ArchiveBox& o) : _p(o._p ? new T(*o._p) : nullptr) {}
    ArchiveBox(ArchiveBox&& o) noexcept : _p(o._p) { o._p = nullptr; }
    ArchiveBox& operator=(ArchiveBox o) noexcept {
        std::swap(_p, o._p);
        return *this;
    }
    ~ArchiveBox() { delete _p; }
    T* get() const { return _p; }

private:
    T* _p;
};

// An object-typed value: nil, string, number, byte data, list, string-keyed
// dictionary or an archivable object. A value moved from is nil.
class ArchiveValue {
public:
    using List = std::vector<ArchiveValue>;
    using Dict = std::map<std::string, ArchiveValue>;
    using Bytes = std::vector<std::uint8_t>;
    using Object = std::shared_ptr<Archivable>;

    ArchiveValue() = default;
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(std::string s) : _v(ArchiveBox<std::string>(std::move(s))) {}
    ArchiveValue(const char* s) : _v(ArchiveBox<std::string>(std::string(s))) {}
    ArchiveValue(ArchiveNumber n) : _v(n) {}
    ArchiveValue(Bytes b) : _v(ArchiveBox<Bytes>(std::move(b))) {}
    ArchiveValue(List l) : _v(ArchiveBox<List>(std::move(l))) {}
    ArchiveValue(Dict d) : _v(ArchiveBox<Dict>(std::move(d))) {}
    ArchiveValue(const ArchiveValue&) = default;
    ArchiveValue& operator=(const ArchiveValue&) = default;
    ArchiveValue(ArchiveValue&& o) noexcept : _v(std::move(o._v)) { o._v.emplace<std::monostate>(); }
    ArchiveValue& operator=(ArchiveValue&& o) noexcept {
        if (this != &o) {
            _v = std::move(o._v);
            o._v.emplace<std::monostate>();
        }
        return *this;
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Archivable, T>>>
    ArchiveValue(std::shared_ptr<T> o) : _v(fromObject(std::move(o))) {}
    static ArchiveValue integer(std::int64_t v) { return ArchiveNumber::integer(v); }
    static ArchiveValue real(double v) { return ArchiveNumber::real(v); }
    static ArchiveValue boolean(bool v) { return ArchiveNumber::boolean(v); }

    bool isNil() const { return std::holds_alternative<std::monostate>(_v); }
    const std::string* string() const { return boxed<std::string>(); }
    const ArchiveNumber* number() const { return std::get_if<ArchiveNumber>(&_v); }
    const Bytes* bytes() const { return boxed<Bytes>(); }
    const List* list() const { return boxed<List>(); }
    List* list() { return boxed<List>(); }
    const Dict* dict() const { return boxed<Dict>(); }
    Dict* dict() { return boxed<Dict>(); }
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

    using Variant = std::variant<std::monostate, ArchiveBox<std::string>, ArchiveNumber, ArchiveBox<Bytes>,
                                 ArchiveBox<List>, ArchiveBox<Dict>, Object>;

private:
    template <class T>
    T* boxed() const {
        auto b = std::get_if<ArchiveBox<T>>(&_v);
        return b ? b->get() : nullptr;
    }
    static Variant fromObject(Object o) {
        if (!o) return std::monostate{};
        return Variant(std::in_place_type<Object>, std::move(o));
    }
    Variant _v;
};

struct ArchiveLimits {
    std::size_t maxBytes = 256u << 20;      // whole archive
    // What the decoded values and objects may take in memory, counted as
    // they are read (so that a small file cannot ask for a huge amount).
    std::size_t maxMemory = std::size_t(1) << 30;
    std::size_t maxObjects = 4u << 20;      // distinct objects
    std::size_t maxLength = 64u << 20;      // one string or data block, in bytes
    std::size_t maxCount = 16u << 20;       // entries of one list or dictionary
    std::size_t maxClasses = 4096;          // class table entries
    int maxDepth = 1000;                    // nested objects, lists and dictionaries
};

// The format numbers the reader knows; the writer writes kCurrentFormat
// unless asked for format 1 (which older versions of the program read).
inline constexpr int kArchiveFormat1 = 1;
inline constexpr int kArchiveFormat2 = 2;
inline constexpr int kCurrentArchiveFormat = kArchiveFormat2;

// The writer refuses whatever the reader would refuse under the same limits
// (so that nothing is ever written that cannot be read back): a class it
// does not know, nesting, counts, lengths, objects, memory or a size beyond
// the limits, strings that are not UTF-8, numbers that are not finite, and
// an object that contains itself other than through a back reference.
class ArchiveWriter {
public:
    // Archives root; on failure returns no data and sets *error.
    static std::vector<std::uint8_t> archivedData(const ArchiveValue& root, std::string* error = nullptr,
                                                  const ArchiveRegistry& registry = ArchiveRegistry::shared(),
                                                  const ArchiveLimits& limits = {},
                                                  int format = kCurrentArchiveFormat);

    // What one archiving produced: the bytes (none on failure, with why);
    // why the reader of the first object that its class says would be
    // refused refuses it (Archivable::archiveFault; the bytes are made all
    // the same, for the caller to refuse); and how many objects were written
    // whose class could not tell.
    struct Written {
        std::vector<std::uint8_t> data;
        std::string error;
        std::string objectFault;
        std::size_t uncheckedObjects = 0;
    };
    // Archives root into one buffer made for about sizeHint bytes and
    // objectHint objects (0: unknown); the hints only save reallocation.
    static Written write(const ArchiveValue& root, const ArchiveRegistry& registry = ArchiveRegistry::shared(),
                         const ArchiveLimits& limits = {}, int format = kCurrentArchiveFormat,
                         std::size_t sizeHint = 0, std::size_t objectHint = 0);

    // The small values that format 2 holds in the type code alone go
    // straight into the buffer here; the rest take the general path.
    void encodeInt8(std::int8_t v) {
        if (v >= 0 && v <= kImmediateByteHigh && immediate()) return putImmediate(std::uint8_t(kImmediateInt8 + v));
        encodeInt8Tagged(v);
    }
    void encodeUInt8(std::uint8_t v) {
        if (v <= kImmediateByteHigh && immediate()) return putImmediate(std::uint8_t(kImmediateUInt8 + v));
        encodeUInt8Tagged(v);
    }
    void encodeInt16(std::int16_t v);
    void encodeUInt16(std::uint16_t v);
    void encodeInt32(std::int32_t v) {
        if (v >= kImmediateInt32Low && v <= kImmediateInt32High && immediate())
            return putImmediate(std::uint8_t(kImmediateInt32 + (v - kImmediateInt32Low)));
        encodeInt32Tagged(v);
    }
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
    // A string field, written as encodeObject(ArchiveValue(s)) would write
    // it without making the value first.
    void encodeObject(const std::string& s);
    void encodeObject(const char* s) { s ? encodeObject(std::string(s)) : encodeObject(ArchiveValue()); }
    void encodeObject(std::nullptr_t) { encodeObject(ArchiveValue()); }
    // An object field, written as encodeObject(ArchiveValue(o)) would write
    // it without making the value first.
    template <class T, class = std::enable_if_t<std::is_base_of_v<Archivable, T>>>
    void encodeObject(const std::shared_ptr<T>& o) {
        encodeArchivable(o.get(), false);
    }
    template <class T>
    void encodeObjectList(const std::vector<std::shared_ptr<T>>& items) {
        if (!beginList(items.size())) return;
        for (const auto& it : items) encodeArchivable(it.get(), false);
        --_depth;
    }
    // The field that the reader reads with decodeBackReference: the one
    // place where an object may lead back to one still being written.
    void encodeBackReference(const ArchiveValue& value);
    void encodeBackReference(const Archivable* object) { encodeArchivable(object, true); }

    // Fails the encoding (the first message is kept).
    void fail(const std::string& message);
    bool failed() const { return !_error.empty(); }

private:
    ArchiveWriter(const ArchiveRegistry& registry, const ArchiveLimits& limits, int format)
        : _registry(registry), _limits(limits), _format(format) {}
    // The immediate type codes of format 2 (the reader's, checked against
    // them where both are defined).
    static constexpr std::uint8_t kImmediateInt32 = 0x80;
    static constexpr int kImmediateInt32Low = -16, kImmediateInt32High = 47;
    static constexpr std::uint8_t kImmediateInt8 = 0xC0;
    static constexpr std::uint8_t kImmediateUInt8 = 0xD0;
    static constexpr int kImmediateByteHigh = 15;
    // Whether an immediate value may go into the buffer as one byte now.
    bool immediate() const { return _format != kArchiveFormat1 && _size < _stream.size(); }
    void putImmediate(std::uint8_t code) { _stream.data()[_size++] = code; }
    void encodeInt8Tagged(std::int8_t v);
    void encodeUInt8Tagged(std::uint8_t v);
    void encodeInt32Tagged(std::int32_t v);
    std::uint32_t classIndex(const std::string& name);
    // The class index of an object's class name: the classes seen so far are
    // few, so they are compared in place before the table is asked.
    std::uint32_t classOf(const std::string& name);
    // The stream is one buffer: _size bytes written, the rest of the
    // buffer's length (made in large steps) still to be written.
    void put(const void* p, std::size_t n) {
        // An empty vector's data() may be null, which memcpy must never see.
        if (n == 0) return;
        if (n > _stream.size() - _size) grow(n);
        std::memcpy(_stream.data() + _size, p, n);
        _size += n;
    }
    void tag(char t) {
        if (_size == _stream.size()) grow(1);
        _stream[_size++] = std::uint8_t(t);
    }
    void grow(std::size_t n);
    // An object (null: nil); allowBack as for encodeBackReference.
    void encodeArchivable(const Archivable* o, bool allowBack);
    // A non-null object at the current depth: a reference when written
    // before, else its class, its fields and the end mark.
    void encodeObjectFields(const Archivable* o, bool allowBack);
    void putU32(std::uint32_t v);
    // A count, length or index: fixed 32 bits in format 1, a variable-length
    // number in format 2.
    void putCount(std::uint32_t v);
    void putVarint(std::uint64_t v);
    void putText(const std::string& s);
    void putSigned(char t, std::int64_t v);
    void putUnsigned(char t, std::uint64_t v);
    // Opens a list of count entries, one level deeper (the entries follow,
    // then the level is left); false, with nothing opened, on failure.
    bool beginList(std::size_t count);
    void charge(std::size_t bytes);

    struct ClassEntry {
        std::string name;
        int version;
        std::int32_t super;
        std::size_t objectSize;
    };
    const ArchiveRegistry& _registry;
    ArchiveLimits _limits;
    int _format;
    std::vector<std::uint8_t> _stream;
    std::size_t _size = 0;
    std::size_t _headerRoom = 0;  // the bytes left in front of the stream for the header
    std::vector<ClassEntry> _classes;
    std::unordered_map<std::string, std::uint32_t> _classIndex;
    // The objects written so far and their numbers: an open-addressing
    // table (keys and numbers side by side), small enough that a large song
    // does not need more memory for it than for its bytes.
    // One writer at a time numbers the objects in the objects themselves
    // (Archivable::_writerMark, under a generation of its own); a writer
    // that starts while another is at work (on another thread, or inside an
    // object's encodeWithCoder) keeps its numbers in the table instead and
    // leaves the marks alone.
    class ObjectTable {
    public:
        ~ObjectTable();
        // Numbers in the objects when no other writer is at work.
        void claimMarks();
        void reserve(std::size_t objects);
        // The number of o, or count() (and o entered under it) when new.
        std::uint32_t findOrAdd(const Archivable* o);
        std::uint32_t count() const { return _count; }

    private:
        // Key and number side by side: one look-up touches one cache line.
        struct Slot {
            const Archivable* key;
            std::uint32_t id;
        };
        void rehash(std::size_t slots);
        std::vector<Slot> _slots;
        std::uint32_t _count = 0;
        std::uint64_t _generation = 0;  // 0: numbers in the table
        bool _counted = false;          // counted among the writers at work
    } _objects;
    std::vector<bool> _inProgress;
    std::size_t _unchecked = 0;
    std::string _objectFault;
    bool _allowBackRef = false;
    int _depth = 0;
    std::size_t _memory = 0;  // what the reader will charge for the values written
    std::string _error;
};

class ArchiveReader {
public:
    // A song's objects number hundreds of thousands: their table is made
    // of huge pages once it is large.
    using ObjectList = std::vector<std::shared_ptr<Archivable>, ArchiveTableAllocator<std::shared_ptr<Archivable>>>;
    struct Result {
        ArchiveValue root;
        // Every object decoded, kept alive so that the caller can check the
        // plain back references (read with decodeBackReference) against their
        // owners before letting the rest go.
        ObjectList objects;
        std::string error;  // empty when decoding succeeded
        bool ok() const { return error.empty(); }
    };

    static Result unarchive(std::span<const std::uint8_t> data,
                            const ArchiveRegistry& registry = ArchiveRegistry::shared(),
                            const ArchiveLimits& limits = {});

    // Checks the form of data without making any object: the header, the
    // class table (every class registered), every value's type code, number,
    // length, nesting, reference and end mark, the object count and that
    // nothing follows the root. Empty when the form is sound, else why.
    // What it cannot see is what each class's reader checks in its fields.
    static std::string verify(std::span<const std::uint8_t> data,
                              const ArchiveRegistry& registry = ArchiveRegistry::shared(),
                              const ArchiveLimits& limits = {});

    // Each read checks the stored type code; a mismatch fails the decode and
    // reads as zero.
    // The small values that most fields hold sit in their type code alone
    // (format 2): those are read here in place, the rest out of line.
    std::int8_t decodeInt8() {
        const std::uint8_t t = peekCompact();
        if (t < kInlineInt8 || t > kInlineInt8 + kInlineByteHigh) return readInt8();
        ++_pos;
        return std::int8_t(t - kInlineInt8);
    }
    std::uint8_t decodeUInt8() {
        const std::uint8_t t = peekCompact();
        if (t < kInlineUInt8 || t > kInlineUInt8 + kInlineByteHigh) return readUInt8();
        ++_pos;
        return std::uint8_t(t - kInlineUInt8);
    }
    std::int16_t decodeInt16();
    std::uint16_t decodeUInt16();
    std::int32_t decodeInt32() {
        const std::uint8_t t = peekCompact();
        if (t < kInlineInt32 || t >= kInlineInt32 + 64) return readInt32();
        ++_pos;
        return std::int32_t(t - kInlineInt32) + kInlineInt32Low;
    }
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
        auto p = takeObjectAs<T>(v);
        if (!p) fail("unexpected value where an object of a particular class was stored");
        return p;
    }
    template <class T>
    std::vector<std::shared_ptr<T>> decodeObjectList() {
        std::vector<std::shared_ptr<T>> out;
        std::uint32_t count = 0;
        if (!beginList(count)) return out;
        out.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ArchiveValue e = decodeObject();
            if (failed()) break;
            auto p = takeObjectAs<T>(e);
            if (!p) { fail("a list holds an object of the wrong class"); break; }
            out.push_back(std::move(p));
        }
        --_depth;
        if (failed()) out.clear();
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
    // The same for a name that stays in place (a class's name constant):
    // answered from a small cache after the first time.
    int versionForClassName(const char* name) const;

    // Fails the decode (the first message is kept).
    void fail(const std::string& message);
    bool failed() const { return !_error.empty(); }
    const std::string& error() const { return _error; }

private:
    ArchiveReader(std::span<const std::uint8_t> data, const ArchiveRegistry& registry, const ArchiveLimits& limits)
        : _data(data), _registry(registry), _limits(limits) {}
    // The type codes that hold a value (format 2; Archive.cpp checks that
    // they are the writer's).
    static constexpr std::uint8_t kInlineInt32 = 0x80;  // -16..47
    static constexpr int kInlineInt32Low = -16;
    static constexpr std::uint8_t kInlineInt8 = 0xC0;   // 0..15
    static constexpr std::uint8_t kInlineUInt8 = 0xD0;  // 0..15
    static constexpr int kInlineByteHigh = 15;
    // The next type code when it may hold a value in place: format 2, no
    // failure so far and data left; else 0, which holds none.
    std::uint8_t peekCompact() const {
        return _format == kArchiveFormat2 && _pos < _data.size() && _error.empty() ? _data[_pos] : 0;
    }
    std::int8_t readInt8();
    std::uint8_t readUInt8();
    std::int32_t readInt32();
    bool take(void* out, std::size_t n);
    bool expectTag(char t, const char* what);
    bool readU32(std::uint32_t& v);
    bool readCount(std::uint32_t& v);
    bool readVarint(std::uint64_t& v, int maxBytes);
    // An integer scalar: the immediate forms (format 2) or the tag and the
    // value; false, with the decode failed, when it is not one or out of range.
    bool readSigned(char t, std::int64_t lo, std::int64_t hi, std::int64_t& v, const char* what);
    bool readUnsigned(char t, std::uint64_t hi, std::uint64_t& v, const char* what);
    bool readHeader();
    // Reads a list's count and enters it, one level deeper, as reading a
    // list value does (the caller leaves the level); false, with nothing
    // entered, for nil or on failure.
    bool beginList(std::uint32_t& count);
    bool charge(std::size_t bytes);
    ArchiveValue decodeValue(std::uint8_t t);
    // verify's walk: passes over one value of type code t, making nothing.
    bool skipValue(std::uint8_t t);
    bool skipText(const char* what);
    std::size_t _seenObjects = 0;
    std::size_t _expectedObjects = 0;
    // The object of a value as T, taken out of the value (no count change).
    template <class T>
    std::shared_ptr<T> takeObjectAs(ArchiveValue& v) {
        auto* o = const_cast<ArchiveValue::Object*>(v.object());
        if (!o) return nullptr;
        T* p = castObject<T>(o->get());
        return p ? std::shared_ptr<T>(std::move(*o), p) : nullptr;
    }
    // dynamic_cast<T*>, remembered for the few pairs of classes that a file
    // repeats hundreds of thousands of times: for one class of object the
    // cast moves the pointer by the same distance, or always fails.
    template <class T>
    T* castObject(Archivable* a) {
        if constexpr (std::is_same_v<T, Archivable>) {
            return a;
        } else {
            const std::type_info* from = &typeid(*a);
            const std::type_info* to = &typeid(T);
            for (const Cast& c : _casts)
                if (c.from == from && c.to == to)
                    return c.fails ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(a) + c.offset);
            T* p = dynamic_cast<T*>(a);
            _casts[_nextCast++ % std::size(_casts)] =
                Cast{from, to, p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(a) : 0, p == nullptr};
            return p;
        }
    }
    struct Cast {
        const std::type_info* from = nullptr;
        const std::type_info* to = nullptr;
        std::ptrdiff_t offset = 0;
        bool fails = false;
    };
    Cast _casts[8];
    std::size_t _nextCast = 0;
    ArchiveValue decodeBackReferenceValue();

    struct ClassEntry {
        std::string name;
        int version;
        std::int32_t super;
        ArchiveRegistry::Factory factory;
        std::size_t objectSize;
    };
    std::span<const std::uint8_t> _data;
    std::size_t _pos = 0;
    const ArchiveRegistry& _registry;
    ArchiveLimits _limits;
    int _format = 0;
    std::vector<ClassEntry> _classes;
    mutable std::vector<std::pair<const char*, int>> _versionCache;
    ObjectList _objects;
    std::vector<bool> _inProgress;
    bool _allowBackRef = false;
    int _depth = 0;
    std::size_t _memory = 0;
    std::string _error;
};

}  // namespace vd
