/*
 * Turns a graph of values and shared objects into one block of bytes and back.
 * ArchiveWriter::write encodes the root behind room left for the header, gathers the class table
 * on the way and then puts the header in front; ArchiveReader reads the header first, finds a
 * factory for each class and decodes the values recursively, while verify walks the same bytes
 * without making objects. Both sides number objects in the order they are first met, so that a
 * later occurrence becomes a reference. The first error is kept and stops further work, and both
 * sides apply the same kind of limits.
 */
#include "platform/Archive.h"

#include <cmath>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vd {

namespace {

// An archive opens with these eight bytes, and readHeader refuses data without them before it
// looks at the format number.
constexpr char kMagic[8] = {'V', 'R', 'D', 'N', 'A', 'R', 'C', 'H'};

// The writer's room for the header in front of the value stream, so that the
// header mostly goes in place at the end: what the last header took (the
// same song saved again names the same classes, and then nothing moves), or
// a room that most class tables fit.
constexpr std::size_t kHeaderRoom = 1024;
// Shared by the writers of all threads, but merely a guess at a size: a stale value costs one move
// of the stream in write and cannot change the bytes produced, so relaxed access is enough.
std::atomic<std::size_t> lastHeaderSize{0};

// Type codes of the value stream.
enum Tag : std::uint8_t {
    // These codes are plain ASCII and so stay below 0x80, which leaves the upper half of the byte
    // to the immediate codes of format 2. TNumber is followed by a second code that tells which
    // kind of number it holds, and TEnd closes the fields of an object.
    TInt8 = 'c', TUInt8 = 'C', TInt16 = 's', TUInt16 = 'S', TInt32 = 'i', TUInt32 = 'I',
    TInt64 = 'q', TUInt64 = 'Q', TFloat = 'f', TDouble = 'd', TBool = 'B',
    TRect = 'R', TPoint = 'P', TSize = 'Z',
    TNil = '0', TString = 't', TData = 'D', TNumber = 'n', TList = 'L', TDict = 'M',
    TObject = 'O', TRef = 'r', TEnd = 'E',
};

// Format 2 keeps the most frequent values in the type code alone: a 32-bit
// integer from -16 to 47, an 8-bit value from 0 to 15, and an object of one
// of the first 32 classes of the class table.
constexpr std::uint8_t kSmallInt32 = 0x80;  // 0x80..0xBF
// The code is 0x80 plus the distance from the low end: -16 is 0x80, 0 is 0x90 and 47 is 0xBF.
constexpr int kSmallInt32Low = -16, kSmallInt32High = 47;
constexpr std::uint8_t kSmallInt8 = 0xC0;   // 0xC0..0xCF
constexpr std::uint8_t kSmallUInt8 = 0xD0;  // 0xD0..0xDF
constexpr int kSmallByteHigh = 15;
// The object codes run to the top of the byte, so the readers need no upper bound: in format 2 any
// code from here on is an object, and class 3 is 0xE3.
constexpr std::uint8_t kSmallObject = 0xE0;  // 0xE0..0xFF
constexpr std::uint32_t kSmallObjectClasses = 32;

// The three integer ranges must lie side by side from 0x80 to 0xDF, because skipValue passes over
// them as one block with a single comparison. Moving one of them means changing that scan too.
static_assert(kSmallInt32 == 0x80 && kSmallInt32Low == -16 && kSmallInt32High == 47 && kSmallInt8 == 0xC0 &&
              kSmallUInt8 == 0xD0 && kSmallByteHigh == 15);

// Maps signed numbers to unsigned ones so that a small magnitude gives a short variable-length
// number: 0, -1, 1, -2 become 0, 1, 2, 3. Without it -1 would have its top bit set and take ten
// bytes. The shift by 63 gives all ones for a negative number and zero otherwise.
std::uint64_t zigzag(std::int64_t v) { return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63); }
// The inverse: the lowest bit is the sign, the rest the magnitude. For 5 that is 2 xor -1, which
// is -3.
std::int64_t unzigzag(std::uint64_t u) { return std::int64_t(u >> 1) ^ -std::int64_t(u & 1); }

// What a decoded value takes in memory, as the reader charges it against
// ArchiveLimits::maxMemory and the writer counts it in advance: the value
// slots of lists, the boxes of strings, data, lists and dictionaries with
// their heap blocks, dictionary nodes, and each object with its control
// block and its place in the reader's object table.
constexpr std::size_t kHeapBlock = 16;      // allocator overhead of one block
// Charged for a class that was registered with an object size of 0.
constexpr std::size_t kDefaultObjectSize = 512;
// A text of up to 15 bytes is taken to fit inside the string object itself; a longer one adds its
// own heap block, so 20 bytes add 21 + 16 = 37. Reader and writer must go on using the same cost
// functions, or the writer could produce an archive that the reader refuses under the same limits.
std::size_t textCost(std::size_t len) {
    return sizeof(std::string) + kHeapBlock + (len > 15 ? len + 1 + kHeapBlock : 0);
}
std::size_t bytesCost(std::size_t len) {
    return sizeof(ArchiveValue::Bytes) + kHeapBlock + (len ? len + kHeapBlock : 0);
}
std::size_t listCost(std::size_t count) {
    return sizeof(ArchiveValue::List) + kHeapBlock + (count ? count * sizeof(ArchiveValue) + kHeapBlock : 0);
}
std::size_t dictCost() { return sizeof(ArchiveValue::Dict) + kHeapBlock; }
std::size_t dictEntryCost(std::size_t keyLen) {
    return 32 + sizeof(std::string) + sizeof(ArchiveValue) + kHeapBlock + (keyLen > 15 ? keyLen + 1 + kHeapBlock : 0);
}
std::size_t objectCost(std::size_t objectSize) {
    return (objectSize ? objectSize : kDefaultObjectSize) + 2 * kHeapBlock + sizeof(std::shared_ptr<Archivable>) + 1;
}

// Accepts exactly the well-formed sequences of one to four bytes. The lead byte gives the number
// of bytes that follow and the first bits of the code point, and each following byte adds six
// bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC. An empty text is valid.
bool validUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        int extra;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // i + extra is the index of the last byte of the sequence, so it must lie below n: a lone
        // C3 at the end of a text is refused here, before the loop reads past the end.
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses code points written longer than needed (C0 80 would be another form of 0),
        // values beyond the Unicode range and the surrogates, which stand for no character of
        // their own in UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// One nil that lives as long as the program, so that a look-up which finds nothing can still
// return a reference.
const ArchiveValue& nilValue() {
    static const ArchiveValue nil;
    return nil;
}

}  // namespace

// Converting a double outside the range of the integer is undefined in C++, so such values are
// brought to the limits first: 1e19 gives the largest integer and -2.7 gives -2. The bounds stand
// a little inside the true range of about 9.223e18. NaN is tested first because it would pass both
// comparisons.
std::int64_t ArchiveNumber::clampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(v);
}

// A missing key and a value that is no dictionary both give nil, so look-ups can be chained
// without a test at each step. A reference to a found value points into the dictionary and lasts
// no longer than its entry.
const ArchiveValue& ArchiveValue::operator[](const std::string& key) const {
    auto d = dict();
    if (!d) return nilValue();
    auto it = d->find(key);
    return it == d->end() ? nilValue() : it->second;
}

// ---------------------------------------------------------------- registry

ArchiveRegistry& ArchiveRegistry::shared() {
    // Built on first use, so that a class registering itself during static initialisation finds
    // the registry ready whatever the order of the files.
    static ArchiveRegistry registry;
    return registry;
}

// The first registration of a name wins: a second one leaves the entry as it is and returns false.
bool ArchiveRegistry::registerClass(const std::string& name, int version, Factory factory,
                                    const std::string& superclass, std::size_t objectSize) {
    std::lock_guard lock(_mutex);
    return _classes.try_emplace(name, Entry{version, std::move(factory), superclass, objectSize}).second;
}

bool ArchiveRegistry::isRegistered(const std::string& name) const {
    std::lock_guard lock(_mutex);
    return _classes.count(name) != 0;
}

// Gives -1 for an unknown name, the same answer that the reader's versionForClassName gives for a
// class the archive does not name.
int ArchiveRegistry::version(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _classes.find(name);
    return it == _classes.end() ? -1 : it->second.version;
}

std::string ArchiveRegistry::superclass(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _classes.find(name);
    return it == _classes.end() ? std::string() : it->second.superclass;
}

// Hands out a copy of the factory, so that it can be called after the lock is released; readHeader
// keeps such a copy for each class of the archive.
ArchiveRegistry::Factory ArchiveRegistry::factory(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _classes.find(name);
    return it == _classes.end() ? Factory() : it->second.factory;
}

std::size_t ArchiveRegistry::objectSize(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _classes.find(name);
    return it == _classes.end() ? 0 : it->second.objectSize;
}

std::shared_ptr<Archivable> ArchiveRegistry::create(const std::string& name) const {
    // The factory runs here without the registry's lock, so a constructor may itself ask the
    // registry something.
    Factory f = factory(name);
    return f ? f() : nullptr;
}

// ------------------------------------------------------------------ writer

void ArchiveWriter::fail(const std::string& message) {
    // The first message is kept because later ones mostly follow from it. An empty message must be
    // replaced: an empty _error is what write takes for success.
    if (_error.empty()) _error = message.empty() ? std::string("the data cannot be archived") : message;
}

void ArchiveWriter::putU32(std::uint32_t v) { put(&v, 4); }

// Seven bits to a byte, lowest first, with the top bit set on every byte but the last: 300 becomes
// AC 02. Sixty-four bits need at most ten bytes, which is the room asked for below.
void ArchiveWriter::putVarint(std::uint64_t v) {
    // Written in place when the longest form fits, as it nearly always does.
    if (_stream.size() - _size < 10) grow(10);
    std::uint8_t* out = _stream.data() + _size;
    std::uint8_t* p = out;
    while (v >= 0x80) {
        *p++ = std::uint8_t(v | 0x80);
        v >>= 7;
    }
    *p++ = std::uint8_t(v);
    _size += std::size_t(p - out);
}

// Lengths, counts and similar numbers take four bytes in format 1 and a variable length in format
// 2; the reader's readCount is the counterpart.
void ArchiveWriter::putCount(std::uint32_t v) {
    if (_format == kArchiveFormat1) putU32(v);
    else putVarint(v);
}

// Adds up what opening the archive would cost, not what writing it takes, so that a song too large
// to be read back fails while it is saved. It returns nothing; callers that go on to do work look
// at failed().
void ArchiveWriter::charge(std::size_t bytes) {
    _memory += bytes;
    if (_memory > _limits.maxMemory) fail("opening the archive would take more memory than allowed");
}

// While the table is small a plain scan over the names is used in place of the map; the position
// in the table is the class number. A name not found goes to classIndex, which adds it. After a
// failure the result is 0 and means nothing, so the caller must check failed() before using it.
std::uint32_t ArchiveWriter::classOf(const std::string& name) {
    if (_classes.size() <= 64) {
        for (std::uint32_t i = 0; i < _classes.size(); ++i) {
            const std::string& known = _classes[i].name;
            if (known.size() == name.size() && std::memcmp(known.data(), name.data(), name.size()) == 0) return i;
        }
    }
    return classIndex(name);
}

// Numbers a class on first use and its superclass before it, because readHeader demands that a
// superclass stand earlier in the table. With an empty table and B derived from A, asking for B
// gives A number 0 with superclass -1, then B number 1 with superclass 0.
std::uint32_t ArchiveWriter::classIndex(const std::string& name) {
    auto it = _classIndex.find(name);
    if (it != _classIndex.end()) return it->second;
    if (!_registry.isRegistered(name)) {
        fail("class \"" + name + "\" is not registered for archiving");
        return 0;
    }
    // The same bounds on a name as in readHeader: 1 to 256 bytes.
    if (name.empty() || name.size() > 256 || _classes.size() >= _limits.maxClasses) {
        fail("class \"" + name + "\" cannot be named in an archive");
        return 0;
    }
    std::int32_t super = -1;
    std::string superName = _registry.superclass(name);
    // A class that names itself as its superclass is stored as having none; following it would
    // recurse without end.
    if (!superName.empty() && superName != name) super = std::int32_t(classIndex(superName));
    // Taken after the superclass has been added, since that call may have lengthened the table; an
    // index taken before it could belong to the superclass.
    std::uint32_t idx = std::uint32_t(_classes.size());
    _classes.push_back({name, _registry.version(name), super, _registry.objectSize(name)});
    _classIndex[name] = idx;
    return idx;
}

// Integers of every width: fixed width in format 1; in format 2 a variable-
// length number (zigzag for signed), or the type code alone for the small
// values that have one.
void ArchiveWriter::putSigned(char t, std::int64_t v) {
    tag(t);
    putVarint(zigzag(v));
}
void ArchiveWriter::putUnsigned(char t, std::uint64_t v) {
    tag(t);
    putVarint(v);
}

// Values from 0 to 15 take one byte, so 5 is 0xC5; a negative value takes its tag and one byte in
// either format. A variable length would gain nothing on a single byte.
void ArchiveWriter::encodeInt8Tagged(std::int8_t v) {
    if (_format != kArchiveFormat1 && v >= 0 && v <= kSmallByteHigh) return tag(char(kSmallInt8 + v));
    tag(TInt8);
    put(&v, 1);
}
void ArchiveWriter::encodeUInt8Tagged(std::uint8_t v) {
    if (_format != kArchiveFormat1 && v <= kSmallByteHigh) return tag(char(kSmallUInt8 + v));
    tag(TUInt8);
    put(&v, 1);
}
void ArchiveWriter::encodeInt16(std::int16_t v) {
    if (_format == kArchiveFormat1) { tag(TInt16); put(&v, 2); return; }
    putSigned(TInt16, v);
}
void ArchiveWriter::encodeUInt16(std::uint16_t v) {
    if (_format == kArchiveFormat1) { tag(TUInt16); put(&v, 2); return; }
    putUnsigned(TUInt16, v);
}
void ArchiveWriter::encodeInt32Tagged(std::int32_t v) {
    if (_format == kArchiveFormat1) { tag(TInt32); put(&v, 4); return; }
    // 10 becomes the single byte 0x9A (0x80 + 26). 100 lies outside the range and becomes the tag
    // followed by C8 01, the variable-length form of its zigzag value 200.
    if (v >= kSmallInt32Low && v <= kSmallInt32High) return tag(char(kSmallInt32 + (v - kSmallInt32Low)));
    putSigned(TInt32, v);
}
// Unsigned 32-bit values have no immediate form: even a 5 takes a tag and one byte in format 2,
// and readUnsigned accepts an immediate code for 8-bit values alone.
void ArchiveWriter::encodeUInt32(std::uint32_t v) {
    if (_format == kArchiveFormat1) { tag(TUInt32); put(&v, 4); return; }
    putUnsigned(TUInt32, v);
}
void ArchiveWriter::encodeInt64(std::int64_t v) {
    if (_format == kArchiveFormat1) { tag(TInt64); put(&v, 8); return; }
    putSigned(TInt64, v);
}
void ArchiveWriter::encodeUInt64(std::uint64_t v) {
    if (_format == kArchiveFormat1) { tag(TUInt64); put(&v, 8); return; }
    putUnsigned(TUInt64, v);
}
namespace {
// Refused at writing because the reader refuses NaN and infinity as well.
constexpr const char* kNotFinite = "a number to archive is not finite";
}  // namespace

// The bytes are still put after a failure, which does no harm: write throws the stream away once
// an error is set.
void ArchiveWriter::encodeFloat(float v) {
    if (!std::isfinite(v)) fail(kNotFinite);
    tag(TFloat);
    put(&v, 4);
}
void ArchiveWriter::encodeDouble(double v) {
    if (!std::isfinite(v)) fail(kNotFinite);
    tag(TDouble);
    put(&v, 8);
}
void ArchiveWriter::encodeBool(bool v) { std::uint8_t b = v; tag(TBool); put(&b, 1); }
// Four doubles stand behind one tag, without tags of their own, in the order in which decodeRect
// takes them. The layout is the same in both formats.
void ArchiveWriter::encodeRect(const Rect& r) {
    tag(TRect);
    double d[4] = {r.x, r.y, r.width, r.height};
    for (double v : d)
        if (!std::isfinite(v)) fail(kNotFinite);
    put(d, sizeof d);
}
void ArchiveWriter::encodePoint(const Point& p) {
    tag(TPoint);
    double d[2] = {p.x, p.y};
    if (!std::isfinite(d[0]) || !std::isfinite(d[1])) fail(kNotFinite);
    put(d, sizeof d);
}
void ArchiveWriter::encodeSize(const Size& s) {
    tag(TSize);
    double d[2] = {s.width, s.height};
    if (!std::isfinite(d[0]) || !std::isfinite(d[1])) fail(kNotFinite);
    put(d, sizeof d);
}

// Lets this one value refer to an object whose fields are still being written, such as a link from
// a child to its parent. Written in the ordinary way such a link fails as an object that contains
// itself. The field must be read with decodeBackReferenceValue, which gives the reader the same
// permission.
void ArchiveWriter::encodeBackReference(const ArchiveValue& value) {
    _allowBackRef = true;
    encodeObject(value);
    _allowBackRef = false;
}

// Starts a list whose entries the caller writes itself, without building a list value first. After
// true exactly count entries must follow, and the nesting stays one level deeper until the list is
// ended. After false the depth is unchanged and no entries may be written.
bool ArchiveWriter::beginList(std::size_t count) {
    if (failed()) return false;
    if (count > _limits.maxCount) {
        fail("a list has more entries than an archive may hold");
        return false;
    }
    // Counted as a level of nesting, as the reader does.
    if (_depth >= _limits.maxDepth) {
        fail("objects are nested more than " + std::to_string(_limits.maxDepth) + " levels deep");
        return false;
    }
    charge(listCost(count));
    tag(TList);
    putCount(std::uint32_t(count));
    // The charge above may have failed after the earlier check. The level must not be raised then,
    // because a caller that gets false does not end the list.
    if (failed()) return false;
    ++_depth;
    return true;
}

// The length counts bytes, not characters. "abc" takes five bytes in format 2 (tag, 3, and the
// text) and eight in format 1, where the length has four bytes.
void ArchiveWriter::putText(const std::string& s) {
    if (s.size() > _limits.maxLength) return fail("a text is longer than an archive may hold");
    if (!validUtf8(s)) return fail("a text to archive is not valid UTF-8");
    charge(textCost(s.size()));
    tag(TString);
    putCount(std::uint32_t(s.size()));
    put(s.data(), s.size());
}

// Gives the same bytes as the string case of the overload for values, but without making a value.
// The depth is checked although a string holds nothing, since the reader counts it as a level too.
void ArchiveWriter::encodeObject(const std::string& s) {
    _allowBackRef = false;
    if (failed()) return;
    if (_depth >= _limits.maxDepth) {
        fail("objects are nested more than " + std::to_string(_limits.maxDepth) + " levels deep");
        return;
    }
    putText(s);
    if (_size - _headerRoom > _limits.maxBytes) fail("the archive would be larger than allowed");
}

void ArchiveWriter::encodeObject(const ArchiveValue& value) {
    // Only the value written right here may lead back to an object still
    // being written, as in the reader.
    const bool allowBack = _allowBackRef;
    // Taken into a local and cleared at once, so that whatever is written inside this value starts
    // without the permission.
    _allowBackRef = false;
    // Once failed, nothing more is written: the data is thrown away, and a
    // graph too deep to read must not be walked to its end either.
    if (failed()) return;
    if (_depth >= _limits.maxDepth) {
        fail("objects are nested more than " + std::to_string(_limits.maxDepth) + " levels deep");
        return;
    }
    // Nil is written before the guard is made, as it has nothing nested inside it.
    if (value.isNil()) return tag(TNil);
    // Gives the level back on every way out of the function, including the early returns of the
    // visitor's checks.
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(_depth);

    // One overload for each kind of value, chosen by std::visit. The overloads return without a
    // result, so a failure shows in the writer's _error alone.
    struct Visitor {
        ArchiveWriter& w;
        bool allowBack;
        bool length(std::size_t n, const char* what) {
            if (n <= w._limits.maxLength) return true;
            w.fail(std::string(what) + " is longer than an archive may hold");
            return false;
        }
        bool count(std::size_t n, const char* what) {
            if (n <= w._limits.maxCount) return true;
            w.fail(std::string(what) + " has more entries than an archive may hold");
            return false;
        }
        bool text(const std::string& s) {
            if (validUtf8(s)) return true;
            w.fail("a text to archive is not valid UTF-8");
            return false;
        }
        void operator()(const std::monostate&) { w.tag(TNil); }
        void operator()(const ArchiveBox<std::string>& box) { w.putText(*box.get()); }
        void operator()(const ArchiveNumber& n) {
            w.tag(TNumber);
            // A number held as a value carries its own kind behind TNumber: real, boolean or
            // 64-bit integer. There is no immediate form here, so even a 0 takes three bytes in
            // format 2.
            if (n.kind == ArchiveNumber::Kind::Real) {
                if (!std::isfinite(n.d)) w.fail(kNotFinite);
                w.tag(TDouble);
                w.put(&n.d, 8);
            } else if (n.kind == ArchiveNumber::Kind::Boolean) {
                std::uint8_t b = n.i != 0;
                w.tag(TBool);
                w.put(&b, 1);
            } else if (w._format == kArchiveFormat1) {
                w.tag(TInt64);
                w.put(&n.i, 8);
            } else {
                w.putSigned(TInt64, n.i);
            }
        }
        void operator()(const ArchiveBox<ArchiveValue::Bytes>& box) {
            const auto& b = *box.get();
            if (!length(b.size(), "a data block")) return;
            w.charge(bytesCost(b.size()));
            w.tag(TData);
            w.putCount(std::uint32_t(b.size()));
            w.put(b.data(), b.size());
        }
        void operator()(const ArchiveBox<ArchiveValue::List>& box) {
            const auto& l = *box.get();
            if (!count(l.size(), "a list")) return;
            w.charge(listCost(l.size()));
            w.tag(TList);
            w.putCount(std::uint32_t(l.size()));
            // The entries come in with the permission cleared, so an entry cannot lead back to an
            // object in progress even when the list itself was written through
            // encodeBackReference.
            for (auto& e : l) w.encodeObject(e);
        }
        void operator()(const ArchiveBox<ArchiveValue::Dict>& box) {
            const auto& d = *box.get();
            if (!count(d.size(), "a dictionary")) return;
            w.charge(dictCost());
            w.tag(TDict);
            w.putCount(std::uint32_t(d.size()));
            for (auto& [k, v] : d) {
                // A key has no tag, because nothing but a text can stand there. Length and form
                // are checked before any byte of the entry is written.
                if (!length(k.size(), "a dictionary key") || !text(k)) return;
                w.charge(dictEntryCost(k.size()));
                w.putCount(std::uint32_t(k.size()));
                w.put(k.data(), k.size());
                w.encodeObject(v);
            }
        }
        void operator()(const ArchiveValue::Object& o) { w.encodeObjectFields(o.get(), allowBack); }
    };
    std::visit(Visitor{*this, allowBack}, value.variant());
    // Checked after each value rather than once at the end, so that an oversized graph stops
    // early. _size counts from the start of the buffer, so the room for the header is taken off
    // first.
    if (_size - _headerRoom > _limits.maxBytes) fail("the archive would be larger than allowed");
}

// The form of encodeObject for an object held by a plain pointer; null is written as nil. The
// permission comes as an argument here, and a flag left over from elsewhere is cleared.
void ArchiveWriter::encodeArchivable(const Archivable* o, bool allowBack) {
    _allowBackRef = false;
    if (failed()) return;
    if (_depth >= _limits.maxDepth) {
        fail("objects are nested more than " + std::to_string(_limits.maxDepth) + " levels deep");
        return;
    }
    if (!o) return tag(TNil);
    ++_depth;
    encodeObjectFields(o, allowBack);
    --_depth;
    if (_size - _headerRoom > _limits.maxBytes) fail("the archive would be larger than allowed");
}

// Writes an object in full the first time and as a reference after that, told apart by address or
// by a mark in the object. The objects must therefore stay alive until writing ends: a new one at
// the address of a freed one could be taken for it.
void ArchiveWriter::encodeObjectFields(const Archivable* o, bool allowBack) {
    const std::uint32_t known = _objects.count();
    const std::uint32_t id = _objects.findOrAdd(o);
    // findOrAdd returns the old count for a new object and a smaller number for a known one. With
    // three objects known, 3 means new, while 1 means the second object again, and format 2 then
    // writes 3 - 1 - 1 = 1, the distance back from the last.
    if (id != known) {
        // _inProgress is true from the numbering of an object until its fields are written, so
        // this catches a loop that was not declared as a back reference.
        if (_inProgress[id] && !allowBack) {
            fail("an object of class \"" + o->archiveClassName() + "\" contains itself");
            return;
        }
        tag(TRef);
        if (_format == kArchiveFormat1) putU32(id);
        else putVarint(known - 1 - id);
        return;
    }
    if (known >= _limits.maxObjects) {
        fail("there are more objects than an archive may hold");
        return;
    }
    // The object is numbered (above) before its fields so that a field that
    // leads back to it is written as a reference.
    _inProgress.push_back(true);
    const std::string name = o->archiveClassName();
    const std::uint32_t cls = classOf(name);
    // After a failure classOf has returned 0, which need not be a valid index; the class table
    // must not be touched below.
    if (failed()) return;
    // What the object's reader would refuse is noted, for the caller to
    // refuse (a test may want such bytes).
    if (auto fault = o->archiveFault()) {
        // A check that ran and found nothing gives an empty text, and the first real fault is the
        // one kept. It does not stop the writing. An object that offers no check at all is counted
        // in _unchecked instead.
        if (!fault->empty() && _objectFault.empty())
            _objectFault = "an object of class \"" + name + "\" would not read back: " + *fault;
    } else {
        ++_unchecked;
    }
    charge(objectCost(_classes[cls].objectSize));
    if (_format == kArchiveFormat1) {
        tag(TObject);
        putU32(cls);
    } else if (cls < kSmallObjectClasses) {
        // The class number sits in the code itself for the first 32 classes; class 40 takes the
        // tag and one more byte.
        tag(char(kSmallObject + cls));
    } else {
        tag(TObject);
        putVarint(cls);
    }
    // The object writes its fields without names or a count, so its initWithCoder must read the
    // same types in the same order. Nested objects come back into this function from here.
    o->encodeWithCoder(*this);
    // From now on references to this object are ordinary ones and need no permission.
    _inProgress[id] = false;
    // Marks the end of the fields, so that the reader notices a class that read fewer fields than
    // were written.
    tag(TEnd);
}

// ----------------------------------------------------------- object table

namespace {
// The slot an object starts its search at. Objects made one after another
// mostly share a page and are written one after another: the page picks a
// scattered region, the place in the page a slot in it, so that consecutive
// look-ups stay in the same cache lines.
inline std::size_t slotOf(const void* o, std::size_t slots) {
    // The high half of the product of a 64-bit hash and the number of slots lies from 0 to slots -
    // 1 without a division: a hash in the middle of its range with 512 slots gives 256.
    const auto p = std::uint64_t(reinterpret_cast<std::uintptr_t>(o));
    const auto region = std::uint64_t((unsigned __int128)((p >> 12) * 0x9E3779B97F4A7C15ull) * slots >> 64);
    // Within a page of 4096 bytes, the address divided by 16 gives one of 256 places.
    const std::size_t at = std::size_t(region + ((p >> 4) & 0xFF));
    // The sum passes the end by at most 255, so one subtraction brings it back. This needs tables
    // of at least 256 slots; reserve and findOrAdd make none below 512.
    return at >= slots ? at - slots : at;
}
}  // namespace

// Filled to at most four fifths: an object costs 15 bytes of table, which
// keeps the table well below the size of the bytes written for the objects.
namespace {
// Counts the writers that have claimed, whether or not they got the marks; the destructor of the
// table takes them off again.
std::atomic<int> writersAtWork{0};
std::atomic<std::uint32_t> lastWriterGeneration{0};
}  // namespace

void ArchiveWriter::ObjectTable::claimMarks() {
    // A writer that finds no other at work may keep its numbers in the objects themselves, which
    // spares the hash table. A second writer at the same time would overwrite those marks, so it
    // keeps _generation at 0 and uses the table.
    _counted = true;
    // The acquire here pairs with the release in the destructor: the marks of a writer that has
    // finished on another thread are seen before new ones are put over them.
    if (writersAtWork.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    std::uint32_t generation = lastWriterGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
    // A mark of 0 is no mark: after wrapping round, generation 0 is skipped.
    if (generation == 0) generation = lastWriterGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
    // The upper half of a mark is the generation and the lower half the object's number: object 3
    // of generation 7 is 0x0000000700000003. Marks of earlier saves differ in the upper half, so
    // they never need clearing.
    _generation = std::uint64_t(generation) << 32;
}

ArchiveWriter::ObjectTable::~ObjectTable() {
    if (_counted) writersAtWork.fetch_sub(1, std::memory_order_acq_rel);
}

void ArchiveWriter::ObjectTable::reserve(std::size_t objects) {
    // With marks in the objects there is no table to make room in. write therefore has to call
    // claimMarks first.
    if (_generation) return;
    // A quarter more slots than objects keeps within the filling limit of findOrAdd: 1000 objects
    // get 1251 slots and go in without a rehash.
    const std::size_t slots = std::max<std::size_t>(512, objects + objects / 4 + 1);
    if (slots > _slots.size()) rehash(slots);
}

// A slot depends on the size of the table, so every entry is placed anew; collisions go to the
// next free slot, round the end if need be. A null key marks a free slot, so null cannot be
// entered as an object.
void ArchiveWriter::ObjectTable::rehash(std::size_t slots) {
    std::vector<Slot> fresh(slots, Slot{nullptr, 0});
    for (const Slot& s : _slots) {
        if (!s.key) continue;
        std::size_t at = slotOf(s.key, slots);
        while (fresh[at].key)
            if (++at == slots) at = 0;
        fresh[at] = s;
    }
    _slots = std::move(fresh);
}

// Returns the number of the object, giving it the next one if it is new. The caller tells the two
// cases apart by comparing with count() taken before the call.
std::uint32_t ArchiveWriter::ObjectTable::findOrAdd(const Archivable* o) {
    if (_generation) {
        std::uint64_t& mark = o->_writerMark.value;
        // The upper half must match this writer's generation, otherwise the mark is left from an
        // earlier save and the object is new. The mark is changed even though the object is const.
        if ((mark & ~std::uint64_t(0xFFFFFFFFu)) == _generation) return std::uint32_t(mark);
        mark = _generation | _count;
        return _count++;
    }
    // Grown before the search, so that a free slot exists and the loop below ends. 512 slots hold
    // 409 objects; the next call doubles the table. The very first call finds no slots and makes
    // 512.
    if ((std::size_t(_count) + 1) * 5 > _slots.size() * 4) rehash(std::max<std::size_t>(512, _slots.size() * 2));
    const std::size_t slots = _slots.size();
    Slot* table = _slots.data();
    std::size_t at = slotOf(o, slots);
    while (const Archivable* k = table[at].key) {
        if (k == o) return table[at].id;
        if (++at == slots) at = 0;
    }
    table[at] = Slot{o, _count};
    return _count++;
}

void ArchiveWriter::grow(std::size_t n) {
    // Made in steps of an eighth (at least 64 KB), so that little of the
    // buffer stands unwritten; reserved room is taken without copying.
    const std::size_t step = std::max<std::size_t>(64 << 10, _stream.size() / 8);
    // _size is the number of bytes written, _stream.size() the number that may be written without
    // growing. The buffer may move here, so a pointer into it must be taken after the call, as
    // putVarint does.
    _stream.resize(_size + std::max(n, step));
}

// The short form of write: no bytes and a message on failure. It passes on neither an object fault
// nor the number of unchecked objects; a caller that acts on those has to call write.
std::vector<std::uint8_t> ArchiveWriter::archivedData(const ArchiveValue& root, std::string* error,
                                                      const ArchiveRegistry& registry, const ArchiveLimits& limits,
                                                      int format) {
    Written w = write(root, registry, limits, format);
    if (error) *error = w.error;
    return std::move(w.data);
}

// Sets up the buffer and the object numbering, encodes the root, then builds the header, which
// cannot be known earlier because the classes and the objects are counted while encoding. The
// hints affect how much is reserved and not the result.
ArchiveWriter::Written ArchiveWriter::write(const ArchiveValue& root, const ArchiveRegistry& registry,
                                            const ArchiveLimits& limits, int format, std::size_t sizeHint,
                                            std::size_t objectHint) {
    Written result;
    if (format != kArchiveFormat1 && format != kArchiveFormat2) {
        result.error = "the archive format " + std::to_string(format) + " is not known";
        return result;
    }
    ArchiveWriter w(registry, limits, format);
    // Comes before the reserve further down, which makes no table when the marks were won.
    w._objects.claimMarks();
    const std::size_t remembered = lastHeaderSize.load(std::memory_order_relaxed);
    w._headerRoom = remembered ? remembered : kHeaderRoom;
    w._stream.reserve(std::min<std::size_t>(std::max<std::size_t>(sizeHint, 64 << 10), limits.maxBytes) +
                      w._headerRoom);
    // The vector is sized to its first step; what was reserved beyond that is taken later by grow
    // without moving the buffer.
    w._stream.resize(std::min<std::size_t>(w._stream.capacity(), w._headerRoom + (64 << 10)));
    // The value stream starts behind the room for the header, and the positions that _size gives
    // include that room.
    w._size = w._headerRoom;
    w._objects.reserve(std::min<std::size_t>(std::max<std::size_t>(objectHint, 1024), limits.maxObjects));
    w.encodeObject(root);
    if (!w._error.empty()) {
        result.error = w._error;
        return result;
    }
    // The header is the eight opening bytes, a two-byte format number, a four-byte class count,
    // the classes, and a four-byte object count. Its integers have a fixed width in both formats.
    // A class takes 12 bytes besides its name: the length, the version and the superclass.
    std::vector<std::uint8_t> header(kMagic, kMagic + 8);
    auto append = [&header](const void* p, std::size_t n) {
        auto b = static_cast<const std::uint8_t*>(p);
        header.insert(header.end(), b, b + n);
    };
    const std::uint16_t formatNumber = std::uint16_t(format);
    append(&formatNumber, 2);
    std::uint32_t count = std::uint32_t(w._classes.size());
    append(&count, 4);
    for (auto& c : w._classes) {
        std::uint32_t len = std::uint32_t(c.name.size());
        append(&len, 4);
        append(c.name.data(), c.name.size());
        std::int32_t version = c.version;
        append(&version, 4);
        append(&c.super, 4);
    }
    std::uint32_t objects = w._objects.count();
    append(&objects, 4);
    const std::size_t streamSize = w._size - w._headerRoom;
    lastHeaderSize.store(header.size(), std::memory_order_relaxed);
    // The checks while encoding saw the stream alone; this one adds the header, so that readHeader
    // does not refuse the whole for its size.
    if (header.size() + streamSize > limits.maxBytes) {
        result.error = "the archive would be larger than allowed";
        return result;
    }
    // The header goes in front of the stream in place: no second copy of a
    // large song. It mostly fits the room left for it; a longer class table
    // moves the stream once.
    std::vector<std::uint8_t> out = std::move(w._stream);
    out.resize(w._size);
    const std::size_t room = w._headerRoom;
    if (header.size() <= room) {
        // The header is put right against the stream and the unused front is cut off: a header of
        // 300 bytes in a room of 1024 goes to offset 724, and the 724 bytes before it are erased.
        const std::size_t gap = room - header.size();
        std::memcpy(out.data() + gap, header.data(), header.size());
        if (gap) out.erase(out.begin(), out.begin() + std::ptrdiff_t(gap));
    } else {
        // Opens up the missing bytes at the front; what they hold does not matter, since the whole
        // header is then copied over them and the old room. With a room of 300 and a header of 340
        // the stream moves by 40.
        out.insert(out.begin(), header.begin() + std::ptrdiff_t(room), header.end());
        std::memcpy(out.data(), header.data(), header.size());
    }
    result.data = std::move(out);
    result.objectFault = std::move(w._objectFault);
    result.uncheckedObjects = w._unchecked;
    return result;
}

// ------------------------------------------------------------------ reader

void ArchiveReader::fail(const std::string& message) {
    if (_error.empty()) _error = message.empty() ? std::string("invalid data") : message;
}

// Takes all n bytes or none: on failure neither the position nor the output changes, which is why
// callers give their variables a value first.
bool ArchiveReader::take(void* out, std::size_t n) {
    if (failed()) return false;
    if (n == 0) return true;
    // Compared with what is left, rather than adding n to the position, so that a huge n cannot
    // overflow the sum.
    if (n > _data.size() - _pos) {
        fail("the archive is truncated");
        return false;
    }
    std::memcpy(out, _data.data() + _pos, n);
    _pos += n;
    return true;
}

bool ArchiveReader::readU32(std::uint32_t& v) { return take(&v, 4); }

// Undoes putVarint: AC 02 gives 44 + 2 * 128 = 300. maxBytes bounds how long a number may be. On
// failure v may hold part of a number and the position has moved, so the result must not be used.
bool ArchiveReader::readVarint(std::uint64_t& v, int maxBytes) {
    v = 0;
    if (failed()) return false;
    const std::uint8_t* d = _data.data();
    const std::size_t size = _data.size();
    for (int i = 0; i < maxBytes; ++i) {
        if (_pos == size) {
            fail("the archive is truncated");
            return false;
        }
        const std::uint8_t b = d[_pos++];
        // The tenth byte of a 64-bit number holds its top bit alone.
        if (i == 9 && b > 1) break;
        v |= std::uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            // Written in the fewest bytes, so that one value has one form.
            if (b == 0 && i > 0) break;
            return true;
        }
    }
    fail("the archive holds a malformed number");
    return false;
}

bool ArchiveReader::readCount(std::uint32_t& v) {
    if (_format == kArchiveFormat1) return readU32(v);
    std::uint64_t u = 0;
    if (!readVarint(u, 5)) return false;
    // Five bytes carry up to 35 bits, so a count can still exceed 32 bits and would be cut off by
    // the conversion below.
    if (u > 0xFFFFFFFFu) {
        fail("the archive holds a malformed number");
        return false;
    }
    v = std::uint32_t(u);
    return true;
}

// Called before the memory is taken, so that a short archive with large counts fails instead of
// allocating. Charges add up over the whole archive and are not given back.
bool ArchiveReader::charge(std::size_t bytes) {
    if (failed()) return false;
    _memory += bytes;
    if (_memory > _limits.maxMemory) {
        fail("the archive would take more memory than allowed (more than " +
             std::to_string(_limits.maxMemory >> 20) + " MB)");
        return false;
    }
    return true;
}

// Takes the type code and fails if it is another one. The failure is final: the reader does not go
// back to try a different type.
bool ArchiveReader::expectTag(char t, const char* what) {
    char got = 0;
    if (!take(&got, 1)) return false;
    if (got != t) {
        fail(std::string("the archive holds another type of value where ") + what + " was expected");
        return false;
    }
    return true;
}

bool ArchiveReader::readHeader() {
    // The inline codes that the class itself uses must agree with the constants here, or the two
    // ways of reading one integer would part.
    static_assert(kInlineInt32 == kSmallInt32 && kInlineInt32Low == kSmallInt32Low &&
                  kInlineInt32Low + 63 == kSmallInt32High && kInlineInt8 == kSmallInt8 &&
                  kInlineUInt8 == kSmallUInt8 && kInlineByteHigh == kSmallByteHigh);
    if (_data.size() > _limits.maxBytes) {
        fail("the archive is larger than allowed");
        return false;
    }
    if (_data.size() < 8 || std::memcmp(_data.data(), kMagic, 8) != 0) {
        fail("the data is not an archive of this program");
        return false;
    }
    _pos = 8;
    std::uint16_t format = 0;
    if (!take(&format, 2)) return false;
    if (format != kArchiveFormat1 && format != kArchiveFormat2) {
        fail("the archive format " + std::to_string(format) + " is not known");
        return false;
    }
    _format = format;
    std::uint32_t count = 0;
    if (!readU32(count)) return false;
    if (count > _limits.maxClasses) {
        fail("the archive names too many classes");
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        if (!readU32(len)) return false;
        // Checked against the bytes left before a string of that length is made.
        if (len == 0 || len > 256 || len > _data.size() - _pos) {
            fail("a class name in the archive is malformed");
            return false;
        }
        std::string name(len, '\0');
        if (!take(name.data(), len)) return false;
        std::int32_t version = 0, super = 0;
        if (!take(&version, 4) || !take(&super, 4)) return false;
        // A superclass must stand earlier in the table, which also rules out loops.
        if (super < -1 || super >= std::int32_t(i)) {
            fail("the class table of the archive is malformed");
            return false;
        }
        // The factory is looked up once per class, not once per object.
        auto factory = _registry.factory(name);
        // An unknown class is refused even if no object uses it, and verify refuses it as well,
        // though it makes no objects.
        if (!factory) {
            fail("the archive holds an object of the unknown class \"" + name + "\"");
            return false;
        }
        // Read while name still holds the text; the next line moves it away.
        const std::size_t size = _registry.objectSize(name);
        _classes.push_back({std::move(name), version, super, std::move(factory), size});
    }
    std::uint32_t objects = 0;
    if (!readU32(objects)) return false;
    if (objects > _limits.maxObjects) {
        fail("the archive holds too many objects");
        return false;
    }
    _expectedObjects = objects;
    return true;
}

// Returns an empty text when the bytes are well formed. No object is made, so whether a class
// reads its fields as they were stored shows only in unarchive.
std::string ArchiveReader::verify(std::span<const std::uint8_t> data, const ArchiveRegistry& registry,
                                  const ArchiveLimits& limits) {
    ArchiveReader r(data, registry, limits);
    if (r.readHeader()) {
        std::uint8_t t = 0;
        if (r.take(&t, 1)) r.skipValue(t);
        if (!r.failed() && r._pos != data.size()) r.fail("the archive has data after its end");
        // The walk must have met as many objects as the header announces; unarchive uses that
        // number just to size its tables.
        if (!r.failed() && r._seenObjects != r._expectedObjects)
            r.fail("the archive holds another number of objects than its header says");
    }
    return r._error;
}

bool ArchiveReader::skipText(const char* what) {
    std::uint32_t len = 0;
    if (!readCount(len)) return false;
    if (len > _limits.maxLength || len > _data.size() - _pos) {
        fail(std::string(what) + " in the archive is longer than the data");
        return false;
    }
    // Checked in place, as the reader would check the text it makes.
    std::string_view text(reinterpret_cast<const char*>(_data.data() + _pos), len);
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    // The text is copied for the check only if it holds a byte above 0x7F; plain ASCII is valid
    // UTF-8 as it stands.
    if (!ascii && !validUtf8(std::string(text))) {
        fail(std::string(what) + " in the archive is not valid UTF-8");
        return false;
    }
    _pos += len;
    return true;
}

// Passes over one value whose type code the caller has already taken, and leaves the position
// behind it. It recurses into lists, dictionaries and those objects that the loop further down
// does not handle in place.
bool ArchiveReader::skipValue(std::uint8_t t) {
    if (failed()) return false;
    if (_depth >= _limits.maxDepth) {
        fail("the archive nests objects too deeply");
        return false;
    }
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(_depth);
    const bool fixed = _format == kArchiveFormat1;
    // Holds the largest fixed piece read at once, the four doubles of a rectangle.
    std::uint8_t scratch[32];
    std::uint64_t u = 0;
    auto finiteDoubles = [&](int n) {
        if (!take(scratch, std::size_t(n) * 8)) return false;
        for (int i = 0; i < n; ++i) {
            double d;
            std::memcpy(&d, scratch + 8 * i, 8);
            if (!std::isfinite(d)) {
                fail("the archive holds a number that is not finite");
                return false;
            }
        }
        return true;
    };
    std::uint32_t cls = 0;
    // Objects are tested first because their codes lie above the immediate integers; whatever is
    // left from 0x80 up is a complete one-byte integer.
    if (!fixed && t >= kSmallObject) {
        cls = t - kSmallObject;
        t = TObject;
    } else if (!fixed && t >= kSmallInt32) {
        return true;  // an immediate small integer
    } else if (t == TObject && !readCount(cls)) {
        return false;
    }
    switch (t) {
    case TNil:
        return true;
    case TInt8:
    case TUInt8:
        return take(scratch, 1);
    case TInt16:
    case TUInt16:
        return fixed ? take(scratch, 2) : readVarint(u, 10);
    case TInt32:
    case TUInt32:
        return fixed ? take(scratch, 4) : readVarint(u, 10);
    case TInt64:
    case TUInt64:
        return fixed ? take(scratch, 8) : readVarint(u, 10);
    case TFloat: {
        float f = 0;
        if (!take(&f, 4)) return false;
        if (!std::isfinite(f)) {
            fail("the archive holds a float that is not a finite number");
            return false;
        }
        return true;
    }
    case TDouble:
        return finiteDoubles(1);
    case TBool:
        if (!take(scratch, 1)) return false;
        if (scratch[0] > 1) {
            fail("the archive holds a malformed boolean");
            return false;
        }
        return true;
    case TRect:
        return finiteDoubles(4);
    case TPoint:
    case TSize:
        return finiteDoubles(2);
    case TString:
        return skipText("a string");
    case TData: {
        std::uint32_t len = 0;
        if (!readCount(len)) return false;
        if (len > _limits.maxLength || len > _data.size() - _pos) {
            fail("a data block in the archive is longer than the data");
            return false;
        }
        _pos += len;
        return true;
    }
    case TNumber: {
        std::uint8_t sub = 0;
        if (!take(&sub, 1)) return false;
        if (sub == TInt64) return fixed ? take(scratch, 8) : readVarint(u, 10);
        if (sub == TDouble) return finiteDoubles(1);
        if (sub == TBool) {
            if (!take(scratch, 1)) return false;
            if (scratch[0] <= 1) return true;
        }
        fail("the archive holds a malformed number");
        return false;
    }
    case TList: {
        std::uint32_t count = 0;
        if (!readCount(count)) return false;
        // An entry takes at least one byte, so a larger count is refused before the loop starts.
        if (count > _limits.maxCount || count > _data.size() - _pos) {
            fail("a list in the archive is longer than the data");
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t e = 0;
            if (!take(&e, 1)) return false;
            if (e == TNil) continue;
            if (!skipValue(e)) return false;
        }
        return true;
    }
    case TDict: {
        std::uint32_t count = 0;
        if (!readCount(count)) return false;
        if (count > _limits.maxCount || count > _data.size() - _pos) {
            fail("a dictionary in the archive is longer than the data");
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t e = 0;
            if (!skipText("a dictionary key") || !take(&e, 1) || !skipValue(e)) return false;
        }
        return true;
    }
    case TRef: {
        std::uint32_t ref = 0;
        if (!readCount(ref)) return false;
        // Format 1 counts from the first object, format 2 back from the last.
        if (ref >= _seenObjects) {
            fail("the archive refers to an object that it has not stored");
            return false;
        }
        return true;
    }
    case TObject: {
        if (cls >= _classes.size()) {
            fail("the archive refers to a class that it does not name");
            return false;
        }
        if (++_seenObjects > _limits.maxObjects) {
            fail("the archive holds too many objects");
            return false;
        }
        // Most fields are small integers held in their type code alone, and
        // most others a nil, a number, a near reference, a short text or an
        // object of one of the first classes: those are passed over here
        // (objects inside this one without a call, one level deeper each),
        // the rest and anything amiss by skipValue, which fails as the
        // reader would.
        const std::uint8_t* d = _data.data();
        const std::size_t size = _data.size();
        // A local copy of the position for speed. It must be written back to _pos before skipValue
        // is called and before the function returns, and read again afterwards.
        std::size_t pos = _pos;
        // These objects raise _depth without a guard of their own, so each failing way out must
        // subtract inner by hand; a matching end code takes off one at a time.
        int inner = 0;  // objects open inside this one
        // A variable-length number of up to five bytes at pos, in its one
        // valid form; false (pos unchanged) for anything else.
        auto shortVarint = [&](std::uint64_t& v) {
            v = 0;
            // Works on pos alone and reports nothing. When it gives false the caller goes back to
            // the start of the number and lets readVarint find the proper error.
            for (std::size_t i = 0; i < 5 && pos + i < size; ++i) {
                const std::uint8_t b = d[pos + i];
                v |= std::uint64_t(b & 0x7F) << (7 * i);
                if (!(b & 0x80)) {
                    if (b == 0 && i > 0) return false;
                    pos += i + 1;
                    return true;
                }
            }
            return false;
        };
        for (;;) {
#ifdef __SSE2__
            // Sixteen bytes at a time while they are all immediate integers
            // (0x80 to 0xDF: below -32 as signed bytes).
            if (!fixed) {
                while (pos + 16 <= size) {
                    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
                    // Bit k is set if byte k is not an immediate integer, and the lowest set bit
                    // tells how many to pass over: for 85 C3 69 that is bit 2, so pos moves by 2.
                    // Every byte passed is a whole value, so the scan cannot slip into the
                    // contents of another one.
                    const unsigned others =
                        ~unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-32)))) & 0xFFFFu;
                    if (others) {
                        pos += unsigned(__builtin_ctz(others));
                        break;
                    }
                    pos += 16;
                }
            }
#endif
            if (pos == size) {
                _pos = pos;
                _depth -= inner;
                fail("the archive is truncated");
                return false;
            }
            const std::uint8_t f = d[pos++];
            if (f == TEnd) {
                // An end code closes the innermost open object; the function returns at the one
                // that closes the object it was called for.
                if (inner) {
                    --inner;
                    --_depth;
                    continue;
                }
                _pos = pos;
                return true;
            }
            if (!fixed) {
                if (f >= kSmallInt32 && f < kSmallObject) continue;
                // Every value but a scalar is one level down, as for the reader.
                const bool levelBelow = _depth < _limits.maxDepth;
                if (levelBelow) {
                    if (f == TNil) continue;
                    if (f >= kSmallObject && std::size_t(f - kSmallObject) < _classes.size() &&
                        _seenObjects < _limits.maxObjects) {
                        // Opens the nested object in place: it is counted as skipValue would count
                        // it, and its fields are simply the next ones of this loop.
                        ++_seenObjects;
                        ++_depth;
                        ++inner;
                        continue;
                    }
                }
                const std::size_t at = pos;
                std::uint64_t v = 0;
                if (f == TInt32 || f == TUInt32 || f == TInt16 || f == TUInt16 || f == TInt64 || f == TUInt64) {
                    if (shortVarint(v)) continue;
                } else if (f == TRef && levelBelow) {
                    if (shortVarint(v) && v < _seenObjects) continue;
                } else if (f == TString && levelBelow) {
                    // A short text of plain ASCII.
                    if (shortVarint(v) && v <= 64 && v <= _limits.maxLength && v <= size - pos) {
                        std::uint8_t high = 0;
                        // Joining all bytes with "or" leaves the top bit set if any of them is not
                        // ASCII, so one test after the loop settles it.
                        for (std::size_t i = 0; i < v; ++i) high |= d[pos + i];
                        if (!(high & 0x80)) {
                            pos += std::size_t(v);
                            continue;
                        }
                    }
                }
                // The quick way did not fit, so the position goes back to just behind the type
                // code, where skipValue expects it.
                pos = at;
            }
            _pos = pos;
            if (!skipValue(f)) {
                _depth -= inner;
                return false;
            }
            pos = _pos;
        }
    }
    default:
        fail("the archive holds a value of an unknown type");
        return false;
    }
}

ArchiveReader::Result ArchiveReader::unarchive(std::span<const std::uint8_t> data, const ArchiveRegistry& registry,
                                               const ArchiveLimits& limits) {
    ArchiveReader r(data, registry, limits);
    Result result;
    // The objects of one file are made and mostly freed together: they come
    // out of large blocks instead of one heap block each.
    ArchiveArena arena;
    ArchiveArena::Scope arenaScope(arena);
    // Objects take several times the bytes they are read from: a large
    // file fills full-sized blocks from the start.
    if (data.size() >= ArchiveArena::kLargestBlock / 4) arena.useLargestBlocks();
    if (r.readHeader()) {
        // The header tells how many objects follow; each takes at least two
        // bytes, which bounds what a damaged header can make the reader hold.
        const std::size_t expected = std::min<std::size_t>(r._expectedObjects, (data.size() - r._pos) / 2);
        // A header that claims a million objects with 200 bytes left makes room for 100.
        r._objects.reserve(expected);
        r._inProgress.reserve(expected);
        ArchiveValue root = r.decodeObject();
        if (!r.failed() && r._pos != data.size()) r.fail("the archive has data after its end");
        // Root and objects are handed over on success alone; after a failure the result holds just
        // the message, not a graph read halfway.
        if (!r.failed()) {
            result.root = std::move(root);
            result.objects = std::move(r._objects);
        }
    }
    result.error = r._error;
    return result;
}

// Keeps the answers for the first 16 names asked for; further names are looked up in the class
// table each time.
int ArchiveReader::versionForClassName(const char* name) const {
    for (const auto& [n, v] : _versionCache)
        if (n == name) return v;
    const int version = versionForClassName(std::string(name));
    if (_versionCache.size() < 16) _versionCache.emplace_back(name, version);
    return version;
}

// The version is the one stored in the archive, not the one registered now, so initWithCoder can
// tell which fields to expect.
int ArchiveReader::versionForClassName(const std::string& name) const {
    for (auto& c : _classes)
        if (c.name == name) return c.version;
    return -1;
}

bool ArchiveReader::readSigned(char t, std::int64_t lo, std::int64_t hi, std::int64_t& v, const char* what) {
    // The type code read in place: most fields are held in it alone.
    if (failed()) return false;
    if (_pos == _data.size()) {
        fail("the archive is truncated");
        return false;
    }
    const std::uint8_t got = _data[_pos++];
    if (_format != kArchiveFormat1) {
        // An immediate code is accepted only for the type it belongs to: 0x9A read as a 32-bit
        // integer gives 26 - 16 = 10, while 0xC5 in the same place fails as another type.
        if (t == char(TInt32) && got >= kSmallInt32 && got < kSmallInt32 + 64) {
            v = std::int64_t(got - kSmallInt32) + kSmallInt32Low;
            return true;
        }
        if (t == char(TInt8) && got >= kSmallInt8 && got <= kSmallInt8 + kSmallByteHigh) {
            v = got - kSmallInt8;
            return true;
        }
    }
    if (got != std::uint8_t(t)) {
        fail(std::string("the archive holds another type of value where ") + what + " was expected");
        return false;
    }
    if (_format == kArchiveFormat1 || t == char(TInt8)) {
        // Fixed width, little-endian as the machine stores it.
        if (t == char(TInt8)) { std::int8_t x = 0; if (!take(&x, 1)) return false; v = x; }
        else if (t == char(TInt16)) { std::int16_t x = 0; if (!take(&x, 2)) return false; v = x; }
        else if (t == char(TInt32)) { std::int32_t x = 0; if (!take(&x, 4)) return false; v = x; }
        else { std::int64_t x = 0; if (!take(&x, 8)) return false; v = x; }
        return true;
    }
    std::uint64_t u = 0;
    if (!readVarint(u, 10)) return false;
    v = unzigzag(u);
    // A variable-length number can hold more than the field's type, so 40000 for a 16-bit field is
    // refused here instead of being cut off. The fixed widths above cannot exceed their type.
    if (v < lo || v > hi) {
        fail(std::string("the archive holds ") + what + " out of its range");
        return false;
    }
    return true;
}

bool ArchiveReader::readUnsigned(char t, std::uint64_t hi, std::uint64_t& v, const char* what) {
    if (failed()) return false;
    if (_pos == _data.size()) {
        fail("the archive is truncated");
        return false;
    }
    const std::uint8_t got = _data[_pos++];
    if (_format != kArchiveFormat1 && t == char(TUInt8) && got >= kSmallUInt8 &&
        got <= kSmallUInt8 + kSmallByteHigh) {
        v = got - kSmallUInt8;
        return true;
    }
    if (got != std::uint8_t(t)) {
        fail(std::string("the archive holds another type of value where ") + what + " was expected");
        return false;
    }
    if (_format == kArchiveFormat1 || t == char(TUInt8)) {
        if (t == char(TUInt8)) { std::uint8_t x = 0; if (!take(&x, 1)) return false; v = x; }
        else if (t == char(TUInt16)) { std::uint16_t x = 0; if (!take(&x, 2)) return false; v = x; }
        else if (t == char(TUInt32)) { std::uint32_t x = 0; if (!take(&x, 4)) return false; v = x; }
        else { std::uint64_t x = 0; if (!take(&x, 8)) return false; v = x; }
        return true;
    }
    if (!readVarint(v, 10)) return false;
    if (v > hi) {
        fail(std::string("the archive holds ") + what + " out of its range");
        return false;
    }
    return true;
}

// Makes one reading method for a type, with its range taken from numeric_limits. A failure returns
// 0, which is also a valid value, so the caller learns of it through failed().
#define VD_DECODE_SIGNED(Name, Type, Code, What)                                                           \
    Type ArchiveReader::Name() {                                                                           \
        std::int64_t v = 0;                                                                                \
        if (!readSigned(char(Code), std::numeric_limits<Type>::min(), std::numeric_limits<Type>::max(), v, \
                        What))                                                                             \
            return Type{};                                                                                 \
        return Type(v);                                                                                    \
    }
#define VD_DECODE_UNSIGNED(Name, Type, Code, What)                                       \
    Type ArchiveReader::Name() {                                                         \
        std::uint64_t v = 0;                                                             \
        if (!readUnsigned(char(Code), std::numeric_limits<Type>::max(), v, What)) return Type{}; \
        return Type(v);                                                                  \
    }
VD_DECODE_SIGNED(readInt8, std::int8_t, TInt8, "an 8-bit value")
VD_DECODE_UNSIGNED(readUInt8, std::uint8_t, TUInt8, "an unsigned 8-bit value")
VD_DECODE_SIGNED(decodeInt16, std::int16_t, TInt16, "a 16-bit integer")
VD_DECODE_UNSIGNED(decodeUInt16, std::uint16_t, TUInt16, "an unsigned 16-bit integer")
std::int32_t ArchiveReader::readInt32() {
    // A place or a duration in ticks (format 2): the tag and one or two
    // bytes, read here without the general path. Two bytes hold at most 14
    // bits, always in the range; a second byte of 0 is not the shortest
    // form and is left to the general path to refuse.
    if (_format == kArchiveFormat2 && _error.empty() && _data.size() - _pos >= 3 && _data[_pos] == TInt32) {
        // Three bytes were required above even for a number of one byte, so this access and the
        // next stay inside the data. An integer too close to the end takes the general path.
        const std::uint8_t b1 = _data[_pos + 1];
        if (!(b1 & 0x80)) {
            _pos += 2;
            return std::int32_t(unzigzag(b1));
        }
        const std::uint8_t b2 = _data[_pos + 2];
        if (b2 != 0 && !(b2 & 0x80)) {
            _pos += 3;
            // C8 01 gives 72 + 128 = 200, which is 100 after zigzag. Two bytes reach from -8192 to
            // 8191.
            return std::int32_t(unzigzag(std::uint64_t(b1 & 0x7F) | std::uint64_t(b2) << 7));
        }
    }
    std::int64_t v = 0;
    if (!readSigned(char(TInt32), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                    v, "a 32-bit integer"))
        return 0;
    return std::int32_t(v);
}

VD_DECODE_UNSIGNED(decodeUInt32, std::uint32_t, TUInt32, "an unsigned 32-bit integer")
VD_DECODE_SIGNED(decodeInt64, std::int64_t, TInt64, "a 64-bit integer")
VD_DECODE_UNSIGNED(decodeUInt64, std::uint64_t, TUInt64, "an unsigned 64-bit integer")
#undef VD_DECODE_SIGNED
#undef VD_DECODE_UNSIGNED

float ArchiveReader::decodeFloat() {
    float v = 0;
    if (!expectTag(TFloat, "a float") || !take(&v, 4)) return 0;
    if (!std::isfinite(v)) {
        fail("the archive holds a float that is not a finite number");
        return 0;
    }
    return v;
}

double ArchiveReader::decodeDouble() {
    double v = 0;
    if (!expectTag(TDouble, "a double") || !take(&v, 8)) return 0;
    if (!std::isfinite(v)) {
        fail("the archive holds a double that is not a finite number");
        return 0;
    }
    return v;
}

bool ArchiveReader::decodeBool() {
    std::uint8_t b = 0;
    if (!expectTag(TBool, "a boolean") || !take(&b, 1)) return false;
    if (b > 1) {
        fail("the archive holds a malformed boolean");
        return false;
    }
    return b != 0;
}

namespace {
template <std::size_t N>
bool allFinite(const double (&d)[N]) {
    for (double v : d)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

Rect ArchiveReader::decodeRect() {
    double d[4] = {};
    if (!expectTag(TRect, "a rectangle") || !take(d, sizeof d)) return {};
    if (!allFinite(d)) {
        fail("the archive holds a rectangle that is not finite");
        return {};
    }
    return {d[0], d[1], d[2], d[3]};
}

Point ArchiveReader::decodePoint() {
    double d[2] = {};
    if (!expectTag(TPoint, "a point") || !take(d, sizeof d)) return {};
    if (!allFinite(d)) {
        fail("the archive holds a point that is not finite");
        return {};
    }
    return {d[0], d[1]};
}

Size ArchiveReader::decodeSize() {
    double d[2] = {};
    if (!expectTag(TSize, "a size") || !take(d, sizeof d)) return {};
    if (!allFinite(d)) {
        fail("the archive holds a size that is not finite");
        return {};
    }
    return {d[0], d[1]};
}

// Returns nil both for a stored nil and after a failure; failed() tells them apart.
ArchiveValue ArchiveReader::decodeObject() {
    std::uint8_t t = 0;
    if (!take(&t, 1)) return {};
    return decodeValue(t);
}

ArchiveValue ArchiveReader::decodeBackReferenceValue() {
    _allowBackRef = true;
    ArchiveValue v = decodeObject();
    // Needed when the data ends before the type code: decodeValue is not reached then, and the
    // permission would stay for the next value.
    _allowBackRef = false;
    return v;
}

std::string ArchiveReader::decodeString() {
    // Read straight into the string (no value made first), with the checks
    // that reading it as a value makes.
    // A short plain-ASCII string (a note name) of format 2 first: its tag,
    // a one-byte length and its bytes.
    if (_format == kArchiveFormat2 && _error.empty() && _depth < _limits.maxDepth && _data.size() - _pos >= 2 &&
        _data[_pos] == TString && _data[_pos + 1] < 0x80) {
        const std::size_t len = _data[_pos + 1];
        const std::uint8_t* text = _data.data() + _pos + 2;
        // If the length or the text does not fit, nothing has been consumed yet and the general
        // way below starts again at the type code.
        if (len <= _limits.maxLength && len <= _data.size() - _pos - 2 &&
            std::all_of(text, text + len, [](std::uint8_t c) { return c < 0x80; })) {
            _allowBackRef = false;
            if (!charge(textCost(len))) return {};
            _pos += 2 + len;
            return std::string(reinterpret_cast<const char*>(text), len);
        }
    }
    std::uint8_t t = 0;
    if (!take(&t, 1)) return {};
    _allowBackRef = false;
    if (_depth >= _limits.maxDepth) {
        fail("the archive nests objects too deeply");
        return {};
    }
    // A stored nil reads as an empty string without an error, so the two cannot be told apart
    // here.
    if (t == TNil) return {};
    if (t != TString) {
        fail("a string was expected");
        return {};
    }
    std::uint32_t len = 0;
    if (!readCount(len)) return {};
    if (len > _limits.maxLength || len > _data.size() - _pos) {
        fail("a string in the archive is longer than the data");
        return {};
    }
    if (!charge(textCost(len))) return {};
    std::string s(reinterpret_cast<const char*>(_data.data() + _pos), len);
    _pos += len;
    if (!validUtf8(s)) {
        fail("a string in the archive is not valid UTF-8");
        return {};
    }
    return s;
}

ArchiveValue::Bytes ArchiveReader::decodeBytes() {
    ArchiveValue v = decodeObject();
    if (v.isNil()) return {};
    // The value was made by the call above and is dropped on return, so its bytes are moved out
    // instead of copied.
    if (auto b = v.bytes()) return std::move(*const_cast<ArchiveValue::Bytes*>(b));
    fail("byte data was expected");
    return {};
}

// The counterpart of the writer's beginList. False without an error means that nil was stored in
// place of a list; count is then 0. After true the caller must read count entries and end the
// list, because the depth stays raised.
bool ArchiveReader::beginList(std::uint32_t& count) {
    count = 0;
    std::uint8_t t = 0;
    if (!take(&t, 1)) return false;
    if (t == TNil) return false;
    if (t != TList) {
        fail("a list was expected");
        return false;
    }
    if (_depth >= _limits.maxDepth) {
        fail("the archive nests objects too deeply");
        return false;
    }
    if (!readCount(count)) return false;
    // Every entry takes at least one byte, so a count beyond what is left is a lie.
    if (count > _limits.maxCount || count > _data.size() - _pos) {
        fail("a list in the archive is longer than the data");
        return false;
    }
    if (!charge(listCost(count))) return false;
    ++_depth;
    return true;
}

ArchiveValue ArchiveReader::decodeValue(std::uint8_t t) {
    // Only the value read right here may point back at an object still being
    // read; fields inside a new object read with the flag off again.
    bool allowBack = _allowBackRef;
    _allowBackRef = false;
    if (failed()) return {};
    if (_depth >= _limits.maxDepth) {
        fail("the archive nests objects too deeply");
        return {};
    }
    // The level is given back on every return, so the many early exits below need no care.
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(_depth);

    std::uint32_t cls = 0;
    if (_format != kArchiveFormat1 && t >= kSmallObject) {
        cls = t - kSmallObject;
        t = TObject;
    } else if (t == TObject && !readCount(cls)) {
        return {};
    }

    switch (t) {
    case TNil:
        return {};
    case TString: {
        std::uint32_t len = 0;
        if (!readCount(len)) return {};
        if (len > _limits.maxLength || len > _data.size() - _pos) {
            fail("a string in the archive is longer than the data");
            return {};
        }
        if (!charge(textCost(len))) return {};
        std::string s(reinterpret_cast<const char*>(_data.data() + _pos), len);
        _pos += len;
        if (!validUtf8(s)) {
            fail("a string in the archive is not valid UTF-8");
            return {};
        }
        return ArchiveValue(std::move(s));
    }
    case TData: {
        std::uint32_t len = 0;
        if (!readCount(len)) return {};
        if (len > _limits.maxLength || len > _data.size() - _pos) {
            fail("a data block in the archive is longer than the data");
            return {};
        }
        if (!charge(bytesCost(len))) return {};
        ArchiveValue::Bytes b(_data.data() + _pos, _data.data() + _pos + len);
        _pos += len;
        return ArchiveValue(std::move(b));
    }
    case TNumber: {
        std::uint8_t sub = 0;
        if (!take(&sub, 1)) return {};
        if (sub == TInt64) {
            std::int64_t v = 0;
            if (_format == kArchiveFormat1) {
                if (!take(&v, 8)) return {};
            } else {
                std::uint64_t u = 0;
                if (!readVarint(u, 10)) return {};
                v = unzigzag(u);
            }
            return ArchiveNumber::integer(v);
        }
        if (sub == TDouble) {
            double v = 0;
            if (!take(&v, 8)) return {};
            if (!std::isfinite(v)) {
                fail("the archive holds a number that is not finite");
                return {};
            }
            return ArchiveNumber::real(v);
        }
        if (sub == TBool) {
            std::uint8_t v = 0;
            if (!take(&v, 1)) return {};
            if (v > 1) {
                fail("the archive holds a malformed boolean");
                return {};
            }
            return ArchiveNumber::boolean(v != 0);
        }
        fail("the archive holds a malformed number");
        return {};
    }
    case TList: {
        std::uint32_t count = 0;
        if (!readCount(count)) return {};
        // Every entry takes at least one byte, so a count beyond what is left is a lie.
        if (count > _limits.maxCount || count > _data.size() - _pos) {
            fail("a list in the archive is longer than the data");
            return {};
        }
        // Charged before the entries are made: a short file cannot make the
        // reader reserve more than the limit allows.
        if (!charge(listCost(count))) return {};
        ArchiveValue::List l;
        l.reserve(count);
        // Stops at the first failure, so a large count does not run on over data that can no
        // longer be read.
        for (std::uint32_t i = 0; i < count && !failed(); ++i) l.push_back(decodeObject());
        if (failed()) return {};
        return ArchiveValue(std::move(l));
    }
    case TDict: {
        std::uint32_t count = 0;
        if (!readCount(count)) return {};
        // An entry takes at least a key length and a value.
        const std::size_t smallestEntry = _format == kArchiveFormat1 ? 5 : 2;
        // A format 1 entry has a four-byte key length and a one-byte value at the least, so 100
        // bytes hold at most 20 entries; in format 2 they hold at most 50.
        if (count > _limits.maxCount || count > (_data.size() - _pos) / smallestEntry) {
            fail("a dictionary in the archive is longer than the data");
            return {};
        }
        if (!charge(dictCost())) return {};
        ArchiveValue::Dict d;
        for (std::uint32_t i = 0; i < count && !failed(); ++i) {
            std::uint32_t len = 0;
            if (!readCount(len)) return {};
            if (len > _limits.maxLength || len > _data.size() - _pos) {
                fail("a dictionary key in the archive is longer than the data");
                return {};
            }
            if (!charge(dictEntryCost(len))) return {};
            std::string key(reinterpret_cast<const char*>(_data.data() + _pos), len);
            _pos += len;
            if (!validUtf8(key)) {
                fail("a dictionary key in the archive is not valid UTF-8");
                return {};
            }
            // Refused outright, since emplace would keep the first value and silently drop the
            // second.
            if (d.count(key)) {
                fail("a dictionary in the archive repeats a key");
                return {};
            }
            ArchiveValue v = decodeObject();
            d.emplace(std::move(key), std::move(v));
        }
        if (failed()) return {};
        return ArchiveValue(std::move(d));
    }
    case TRef: {
        std::uint32_t id = 0;
        if (_format == kArchiveFormat1) {
            if (!readU32(id)) return {};
        } else {
            // Format 2 stores how far back the object stands.
            std::uint32_t back = 0;
            if (!readCount(back)) return {};
            if (back >= _objects.size()) {
                fail("the archive refers to an object that it has not stored");
                return {};
            }
            // Undoes the writer's subtraction: with six objects read, 1 back means number 4.
            id = std::uint32_t(_objects.size() - 1 - back);
        }
        if (id >= _objects.size()) {
            fail("the archive refers to an object that it has not stored");
            return {};
        }
        if (_inProgress[id] && !allowBack) {
            fail("an object in the archive contains itself");
            return {};
        }
        // Hands out the same shared pointer again, so an object that was shared when written is
        // shared after reading, not doubled.
        return ArchiveValue(_objects[id]);
    }
    case TObject: {
        if (cls >= _classes.size()) {
            fail("the archive refers to a class that it does not name");
            return {};
        }
        if (_objects.size() >= _limits.maxObjects) {
            fail("the archive holds too many objects");
            return {};
        }
        const ClassEntry& entry = _classes[cls];
        // Charged before the factory runs, so that the limit stops the reading before the object
        // is made.
        if (!charge(objectCost(entry.objectSize))) return {};
        auto obj = entry.factory();
        if (!obj) {
            fail("the archive holds an object of the unknown class \"" + entry.name + "\"");
            return {};
        }
        // Registered before its fields are read, so that references back to it resolve.
        std::size_t id = _objects.size();
        _objects.push_back(obj);
        _inProgress.push_back(true);
        // The fields may hold further objects, which lengthen both tables; the number is therefore
        // kept in id and not taken from the end of the table afterwards.
        obj->initWithCoder(*this);
        _inProgress[id] = false;
        if (failed()) return {};
        std::uint8_t end = 0;
        if (!take(&end, 1)) return {};
        // Catches a class that reads fewer fields than were stored. One that reads more runs into
        // the end code, which no field accepts as its type.
        if (end != TEnd) {
            fail("an object of class \"" + _classes[cls].name + "\" in the archive has fields that were not read");
            return {};
        }
        return ArchiveValue(std::move(obj));
    }
    default:
        // Integers, floats, rectangles and the other bare fields also end up here: they have
        // reading methods of their own and cannot stand where a value is read.
        fail("the archive holds a value of an unknown type where an object was expected");
        return {};
    }
}

}  // namespace vd
