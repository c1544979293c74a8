#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Archive.h"
#include "tests/support/ArchiveFixtures.h"

using namespace vd;
using vdtest::DerivedScalars;
using vdtest::Node;
using vdtest::Scalars;

namespace {

struct ArchiveTest : ::testing::Test {
    ArchiveRegistry registry;
    void SetUp() override { vdtest::registerFixtures(registry); }

    std::vector<std::uint8_t> write(const ArchiveValue& root) {
        std::string err;
        auto data = ArchiveWriter::archivedData(root, &err, registry);
        EXPECT_EQ(err, "");
        return data;
    }
    ArchiveReader::Result read(const std::vector<std::uint8_t>& data, const ArchiveLimits& limits = {}) {
        return ArchiveReader::unarchive(data, registry, limits);
    }
    // A small graph: a root with three children; the third links to the first.
    std::shared_ptr<Node> sampleTree() {
        auto root = std::make_shared<Node>();
        root->name = "root";
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_shared<Node>();
            c->value = i + 1;
            c->name = "child " + std::to_string(i);
            c->setParent(root);
            root->children.push_back(c);
        }
        root->children[2]->link = root->children[0];
        return root;
    }
};

TEST_F(ArchiveTest, ScalarsAndValuesRoundTrip) {
    auto s = std::make_shared<DerivedScalars>();
    s->i8 = -5;
    s->u8 = 250;
    s->i16 = -30000;
    s->i32 = -2000000000;
    s->i64 = -(1ll << 40);
    s->u64 = ~0ull;
    s->f = 1.5f;
    s->d = -0.125;
    s->b = true;
    s->r = {1, 2, 300, 400};
    s->extra = "Größe ♯";
    ArchiveValue::Dict dict{{"n", ArchiveValue::integer(7)},
                            {"x", ArchiveValue::real(2.5)},
                            {"flag", ArchiveValue::boolean(true)},
                            {"bytes", ArchiveValue::Bytes{0xF0, 0x7E, 0xF7}},
                            {"list", ArchiveValue::List{"a", ArchiveValue(), ArchiveValue::integer(-1)}}};
    s->any = dict;

    for (int format : {kArchiveFormat1, kArchiveFormat2}) {
        SCOPED_TRACE("format " + std::to_string(format));
        std::string err;
        auto result = read(ArchiveWriter::archivedData(s, &err, registry, {}, format));
        ASSERT_TRUE(result.ok()) << result.error;
        auto back = result.root.objectAs<DerivedScalars>();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->i8, -5);
        EXPECT_EQ(back->u8, 250);
        EXPECT_EQ(back->i16, -30000);
        EXPECT_EQ(back->i32, -2000000000);
        EXPECT_EQ(back->i64, -(1ll << 40));
        EXPECT_EQ(back->u64, ~0ull);
        EXPECT_EQ(back->f, 1.5f);
        EXPECT_EQ(back->d, -0.125);
        EXPECT_TRUE(back->b);
        EXPECT_EQ(back->r, (Rect{1, 2, 300, 400}));
        EXPECT_EQ(back->extra, "Größe ♯");
        EXPECT_EQ(back->any["n"].number()->intValue(), 7);
        EXPECT_EQ(back->any["x"].number()->doubleValue(), 2.5);
        EXPECT_TRUE(back->any["flag"].number()->boolValue());
        EXPECT_EQ(*back->any["bytes"].bytes(), (ArchiveValue::Bytes{0xF0, 0x7E, 0xF7}));
        ASSERT_EQ(back->any["list"].list()->size(), 3u);
        EXPECT_TRUE((*back->any["list"].list())[1].isNil());
        EXPECT_TRUE(back->any["absent"].isNil());
    }
}

TEST_F(ArchiveTest, EmptyDataTextAndCollectionsRoundTrip) {
    // An empty byte vector has no storage: its data() is null.
    auto s = std::make_shared<DerivedScalars>();
    s->any = ArchiveValue::Dict{{"", ArchiveValue::Bytes{}},
                                {"list", ArchiveValue::List{ArchiveValue::Bytes{}, "", ArchiveValue::List{}}},
                                {"dict", ArchiveValue::Dict{}}};
    for (int format : {kArchiveFormat1, kArchiveFormat2}) {
        SCOPED_TRACE("format " + std::to_string(format));
        std::string err;
        auto result = read(ArchiveWriter::archivedData(s, &err, registry, {}, format));
        ASSERT_TRUE(result.ok()) << result.error;
        auto back = result.root.objectAs<DerivedScalars>();
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->any[""].bytes());
        EXPECT_TRUE(back->any[""].bytes()->empty());
        const auto* list = back->any["list"].list();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 3u);
        ASSERT_TRUE((*list)[0].bytes());
        EXPECT_TRUE((*list)[0].bytes()->empty());
        EXPECT_TRUE(back->any["dict"].dict() && back->any["dict"].dict()->empty());
    }
}

TEST_F(ArchiveTest, SharedObjectsAndBackReferencesKeepIdentity) {
    auto root = sampleTree();
    auto result = read(write(root));
    ASSERT_TRUE(result.ok()) << result.error;
    auto back = result.root.objectAs<Node>();
    ASSERT_EQ(back->children.size(), 3u);
    EXPECT_EQ(back->children[1]->name, "child 1");
    // The link is the very same object as the first child, and every child's
    // parent is the decoded root (a cycle through back references).
    EXPECT_EQ(back->children[2]->link.get(), back->children[0].get());
    for (auto& c : back->children) EXPECT_EQ(c->parent, back.get());
    EXPECT_EQ(result.objects.size(), 4u);
}

TEST_F(ArchiveTest, VersionsAreReadFromTheArchiveNotTheProgram) {
    ArchiveRegistry old;
    vdtest::registerFixtures(old, /*scalarsVersion=*/1);
    auto data = ArchiveWriter::archivedData(std::make_shared<DerivedScalars>(), nullptr, old);

    auto result = read(data);  // the program now registers version 3
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.root.objectAs<Scalars>()->versionSeen, 1);

    auto fresh = read(write(std::make_shared<Scalars>()));
    EXPECT_EQ(fresh.root.objectAs<Scalars>()->versionSeen, 3);
}

TEST_F(ArchiveTest, UnregisteredClassCannotBeWrittenOrRead) {
    ArchiveRegistry bare;
    std::string err;
    EXPECT_TRUE(ArchiveWriter::archivedData(std::make_shared<Node>(), &err, bare).empty());
    EXPECT_NE(err.find("Node"), std::string::npos);

    auto data = write(sampleTree());
    auto result = ArchiveReader::unarchive(data, bare);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("unknown class"), std::string::npos);
    EXPECT_TRUE(result.root.isNil());
}

// A class registered under a name stays the class of that name: a later
// registration (a stand-in, another class of the same name) cannot take its
// place, whatever the order in which the subsystems register.
TEST_F(ArchiveTest, ALaterRegistrationCannotReplaceAnEarlierOne) {
    EXPECT_FALSE(registry.registerClass<Scalars>("Node", 7));
    EXPECT_FALSE(registry.registerClass("Node", 9, [] { return std::shared_ptr<Archivable>(); }));
    EXPECT_EQ(registry.version("Node"), 0);
    auto result = read(write(sampleTree()));
    ASSERT_TRUE(result.ok()) << result.error;
    auto root = result.root.objectAs<Node>();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children.size(), 3u);

    ArchiveRegistry fresh;
    EXPECT_TRUE(fresh.registerClass<Node>("Node", 0));
    EXPECT_FALSE(fresh.registerClass<Node>("Node", 0));
}

TEST_F(ArchiveTest, EveryTruncationFailsCleanly) {
    auto data = write(sampleTree());
    for (std::size_t n = 0; n < data.size(); ++n) {
        std::vector<std::uint8_t> cut(data.begin(), data.begin() + n);
        auto result = read(cut);
        EXPECT_FALSE(result.ok()) << "prefix of " << n << " bytes decoded";
        EXPECT_TRUE(result.root.isNil());
        EXPECT_TRUE(result.objects.empty());
    }
    auto extended = data;
    extended.push_back(0);
    EXPECT_FALSE(read(extended).ok());
}

TEST_F(ArchiveTest, CorruptBytesNeverCrash) {
    auto data = write(sampleTree());
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
            auto bad = data;
            bad[i] ^= x;
            auto result = read(bad);
            if (!result.ok()) {
                EXPECT_TRUE(result.root.isNil());
            }
        }
    }
}

TEST_F(ArchiveTest, LimitsAreEnforced) {
    auto data = write(sampleTree());
    ArchiveLimits small;
    small.maxBytes = data.size() - 1;
    EXPECT_NE(read(data, small).error.find("larger"), std::string::npos);

    ArchiveLimits shallow;
    shallow.maxDepth = 2;
    EXPECT_NE(read(data, shallow).error.find("deeply"), std::string::npos);

    ArchiveLimits few;
    few.maxObjects = 2;
    EXPECT_NE(read(data, few).error.find("too many objects"), std::string::npos);

    // A list whose count claims far more entries than the data holds.
    ArchiveValue::List l{"x"};
    auto listData = ArchiveWriter::archivedData(l, nullptr, registry, {}, kArchiveFormat1);
    auto countAt = listData.size() - (1 + 4 + 1) - 4;  // tag 't', length, "x", then back over the count
    listData[countAt + 3] = 0x7F;
    EXPECT_FALSE(read(listData).ok());
    listData = write(l);
    ASSERT_EQ(listData[listData.size() - 4], 1);  // 'L', count, 't', length, "x"
    listData[listData.size() - 4] = 0x7F;
    EXPECT_FALSE(read(listData).ok());
}

// A file of a few bytes a value must not make the reader take gigabytes: the
// memory that decoded values take is charged as they are read and the decode
// ends, with a message, before it allocates past the limit.
TEST_F(ArchiveTest, DecodingStaysWithinItsMemoryLimit) {
    // Every list entry is a value of its own, so a value must stay small.
    EXPECT_LE(sizeof(ArchiveValue), 24u);

    // 16 million nils in a 16 MB file: a list of that many values would take
    // 384 MB; with a limit of 256 MB the reader refuses it up front.
    const std::uint32_t entries = 16u << 20;
    auto crafted = write(ArchiveValue::List{});
    crafted.pop_back();  // the empty list's count
    for (std::uint32_t v = entries; ; v >>= 7) {
        crafted.push_back(std::uint8_t(v >= 0x80 ? (v & 0x7F) | 0x80 : v));
        if (v < 0x80) break;
    }
    crafted.resize(crafted.size() + entries, '0');
    ArchiveLimits budget;
    budget.maxMemory = 256u << 20;
    auto refused = read(crafted, budget);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("more memory than allowed"), std::string::npos) << refused.error;
    EXPECT_TRUE(refused.root.isNil());

    // Objects count too: a limit that the sample tree needs is refused, the
    // same limit with room to spare is not, and the writer, which counts
    // the same way, refuses what the reader would.
    auto tree = write(sampleTree());
    ArchiveLimits tight;
    tight.maxMemory = 1000;
    EXPECT_NE(read(tree, tight).error.find("more memory"), std::string::npos);
    std::string error;
    EXPECT_TRUE(ArchiveWriter::archivedData(sampleTree(), &error, registry, tight).empty());
    EXPECT_NE(error.find("more memory"), std::string::npos);
    ArchiveLimits roomy;
    roomy.maxMemory = 100000;
    EXPECT_TRUE(read(tree, roomy).ok());
}

// Format 2 keeps every value in one form only and in its range.
TEST_F(ArchiveTest, Int32ValuesAtEveryWidthOfTheCompactFormRoundTrip) {
    const std::int32_t values[] = {0,     -16,  47,    -17,   48,   -64, 63, -65, 64, -8192, 8191, -8193, 8192,
                                   -1000, 1000, 65535, -65536, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()};
    for (int format : {kArchiveFormat1, kArchiveFormat2}) {
        for (std::int32_t v : values) {
            auto node = std::make_shared<Node>();
            node->value = v;
            std::string err;
            auto result = read(ArchiveWriter::archivedData(node, &err, registry, {}, format));
            ASSERT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(result.root.objectAs<Node>()->value, v) << "format " << format;
        }
    }
    // Two bytes of which the last is 0 are not the shortest form of 48.
    auto node = std::make_shared<Node>();
    node->value = 48;
    auto data = write(node);
    const std::vector<std::uint8_t> shortest = {'i', 0x60};
    auto at = std::search(data.begin(), data.end(), shortest.begin(), shortest.end());
    ASSERT_NE(at, data.end());
    at[1] = 0xE0;
    data.insert(at + 2, 0x00);
    EXPECT_NE(read(data).error.find("malformed number"), std::string::npos);
}

TEST_F(ArchiveTest, MalformedCompactNumbersAreRejected) {
    auto overlong = write(ArchiveValue::integer(0));
    ASSERT_EQ(overlong.back(), 0);  // 'n', 'q', zigzag 0
    overlong.back() = 0x80;
    overlong.push_back(0);
    EXPECT_NE(read(overlong).error.find("malformed number"), std::string::npos);

    auto node = std::make_shared<Node>();
    node->value = 1 << 30;  // zigzag 2^31: 80 80 80 80 08
    auto data = write(node);
    const std::vector<std::uint8_t> big = {'i', 0x80, 0x80, 0x80, 0x80, 0x08};
    auto at = std::search(data.begin(), data.end(), big.begin(), big.end());
    ASSERT_NE(at, data.end());
    at[5] = 0x18;  // 2^32 + 2^31 zigzagged: beyond 32 bits
    EXPECT_NE(read(data).error.find("out of its range"), std::string::npos);
}

TEST_F(ArchiveTest, WrongTypesAndSelfOwnershipAreRejected) {
    // A Scalars stream read where a Node was stored fails on the first field.
    ArchiveRegistry swapped;
    swapped.registerClass<Scalars>("Node", 0);
    auto data = write(sampleTree());
    EXPECT_FALSE(ArchiveReader::unarchive(data, swapped).ok());

    // A node that owns itself: refused, so owning fields never form a cycle.
    // The writer will not make one, so the node is written as its own
    // parent (a back reference) and the two last fields swapped.
    struct Layout {
        int format;
        std::vector<std::uint8_t> parentThenNoLink, noLinkThenParent;
    };
    for (const Layout& layout : {Layout{kArchiveFormat1, {'r', 0, 0, 0, 0, '0', 'E'}, {'0', 'r', 0, 0, 0, 0, 'E'}},
                                 Layout{kArchiveFormat2, {'r', 0, '0', 'E'}, {'0', 'r', 0, 'E'}}}) {
        auto self = std::make_shared<Node>();
        self->setParent(self);
        auto bytes = ArchiveWriter::archivedData(self, nullptr, registry, {}, layout.format);
        const auto n = std::ptrdiff_t(layout.parentThenNoLink.size());
        ASSERT_TRUE(std::equal(layout.parentThenNoLink.begin(), layout.parentThenNoLink.end(), bytes.end() - n));
        std::copy(layout.noLinkThenParent.begin(), layout.noLinkThenParent.end(), bytes.end() - n);
        auto result = read(bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.error.find("contains itself"), std::string::npos);
    }

    // Not an archive at all.
    EXPECT_FALSE(read({'h', 'e', 'l', 'l', 'o'}).ok());
}

TEST_F(ArchiveTest, InvalidUtf8AndNonFiniteNumbersAreRejected) {
    auto data = write(ArchiveValue("ab"));
    data[data.size() - 1] = 0xC3;  // a lead byte with nothing after it
    EXPECT_FALSE(read(data).ok());

    auto s = std::make_shared<Scalars>();
    s->d = 3.0;
    auto sd = write(s);
    // Find the double 3.0 and turn it into a NaN.
    double three = 3.0, nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i + 8 <= sd.size(); ++i)
        if (std::memcmp(&sd[i], &three, 8) == 0) {
            std::memcpy(&sd[i], &nan, 8);
        }
    EXPECT_FALSE(read(sd).ok());
}

// Whatever the reader refuses, the writer refuses first, with a message:
// nothing is written that cannot be read back.
TEST_F(ArchiveTest, TheWriterRefusesWhatTheReaderWouldRefuse) {
    auto refusal = [&](const ArchiveValue& root, const ArchiveLimits& limits = {}) {
        std::string error;
        auto data = ArchiveWriter::archivedData(root, &error, registry, limits);
        EXPECT_TRUE(data.empty());
        return error;
    };
    // Nesting one level deeper than the reader allows, and exactly as deep.
    ArchiveLimits shallow;
    shallow.maxDepth = 6;
    auto chain = [](int length) {
        auto top = std::make_shared<Node>();
        auto node = top;
        for (int i = 1; i < length; ++i) {
            node->children.push_back(std::make_shared<Node>());
            node = node->children.back();
        }
        return top;
    };
    EXPECT_NE(refusal(chain(4), shallow).find("nested more than 6 levels"), std::string::npos);
    std::string error;
    auto deepest = ArchiveWriter::archivedData(chain(3), &error, registry, shallow);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(read(deepest, shallow).ok());
    // A chain far deeper than the limit is refused without walking it all.
    EXPECT_NE(refusal(chain(20000)).find("nested"), std::string::npos);

    auto self = std::make_shared<Node>();
    self->link = self;
    EXPECT_NE(refusal(self).find("contains itself"), std::string::npos);
    self->link.reset();

    ArchiveLimits small;
    small.maxCount = 2;
    small.maxLength = 3;
    small.maxObjects = 2;
    small.maxBytes = 64;
    EXPECT_NE(refusal(ArchiveValue::List{ArchiveValue::integer(1), ArchiveValue::integer(2), ArchiveValue::integer(3)}, small).find("more entries"), std::string::npos);
    EXPECT_NE(refusal(ArchiveValue("four"), small).find("longer"), std::string::npos);
    EXPECT_NE(refusal(ArchiveValue::Bytes(4), small).find("longer"), std::string::npos);
    EXPECT_NE(refusal(chain(3), small).find("more objects"), std::string::npos);
    ArchiveLimits tiny;
    tiny.maxBytes = 64;
    EXPECT_NE(refusal(ArchiveValue(std::string(100, 'x')), tiny).find("larger"), std::string::npos);

    EXPECT_NE(refusal(ArchiveValue(std::string("\xC3"))).find("UTF-8"), std::string::npos);
    EXPECT_NE(refusal(ArchiveValue::Dict{{std::string("\xFF"), ArchiveValue()}}).find("UTF-8"), std::string::npos);
    EXPECT_NE(refusal(ArchiveValue::real(std::numeric_limits<double>::infinity())).find("finite"), std::string::npos);
    auto scalars = std::make_shared<Scalars>();
    scalars->d = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(refusal(scalars).find("finite"), std::string::npos);
}

}  // namespace

namespace {

// A record whose class tells the writer what its reader would refuse.
class Checked : public Archivable {
public:
    int value = 0;
    std::string archiveClassName() const override { return "Checked"; }
    void encodeWithCoder(ArchiveWriter& c) const override { c.encodeInt32(value); }
    void initWithCoder(ArchiveReader& c) override {
        value = c.decodeInt32();
        if (value < 0) c.fail("a negative value");
    }
    std::optional<std::string> archiveFault() const override {
        return std::string(value < 0 ? "a negative value" : "");
    }
};

}  // namespace

TEST_F(ArchiveTest, TheWriterNamesWhatAReaderWouldRefuseAndWhatNoClassAnsweredFor) {
    registry.registerClass<Checked>("Checked", 0);
    auto good = std::make_shared<Checked>();
    good->value = 3;
    auto bad = std::make_shared<Checked>();
    bad->value = -1;

    auto written = ArchiveWriter::write(ArchiveValue::List{ArchiveValue(good), ArchiveValue(sampleTree())}, registry);
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(written.objectFault, "");
    EXPECT_EQ(written.uncheckedObjects, 4u);  // the tree's nodes
    EXPECT_TRUE(read(written.data).ok());

    written = ArchiveWriter::write(ArchiveValue::List{ArchiveValue(good), ArchiveValue(bad)}, registry);
    EXPECT_EQ(written.uncheckedObjects, 0u);
    EXPECT_NE(written.objectFault.find("\"Checked\" would not read back: a negative value"), std::string::npos);
    EXPECT_FALSE(read(written.data).ok());
}

// The pass over the bytes that saving makes in place of reading them back:
// it takes whatever the writer makes, in both formats, and never a damaged
// form that the reader would refuse for its form.
TEST_F(ArchiveTest, TheFormCheckTakesWhatIsWrittenAndCatchesDamage) {
    auto scalars = std::make_shared<Scalars>();
    scalars->i32 = 100000;
    scalars->i64 = -7;
    scalars->d = 0.5;
    const ArchiveValue root(ArchiveValue::List{
        ArchiveValue(sampleTree()), ArchiveValue(scalars), ArchiveValue("t\xC3\xA9xt"), ArchiveValue::integer(-5),
        ArchiveValue::real(2.5), ArchiveValue::boolean(true), ArchiveValue(ArchiveValue::Bytes{1, 2, 3}),
        ArchiveValue(ArchiveValue::Dict{{"key", ArchiveValue()}, {"k\xC3\xA9", ArchiveValue::integer(1)}})});
    for (int format : {kArchiveFormat1, kArchiveFormat2}) {
        std::string error;
        const auto data = ArchiveWriter::archivedData(root, &error, registry, {}, format);
        ASSERT_EQ(error, "");
        EXPECT_EQ(ArchiveReader::verify(data, registry), "") << "format " << format;

        for (std::size_t n = 0; n < data.size(); ++n)
            EXPECT_NE(ArchiveReader::verify({data.data(), n}, registry), "") << "prefix of " << n << " bytes";
        auto extended = data;
        extended.push_back(0);
        EXPECT_NE(ArchiveReader::verify(extended, registry), "");

        // The object count of the header (the four bytes before the stream).
        std::size_t streamStart = 14;
        std::uint32_t classes = 0;
        std::memcpy(&classes, data.data() + 10, 4);
        for (std::uint32_t i = 0; i < classes; ++i) {
            std::uint32_t len = 0;
            std::memcpy(&len, data.data() + streamStart, 4);
            streamStart += 4 + len + 8;
        }
        streamStart += 4;
        auto miscounted = data;
        miscounted[streamStart - 4] ^= 1;
        EXPECT_NE(ArchiveReader::verify(miscounted, registry).find("number of objects"), std::string::npos);

        // Whatever the reader takes, the check takes too (it must never fail
        // a save whose bytes would open).
        for (std::size_t i = streamStart; i < data.size(); ++i) {
            for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
                auto bad = data;
                bad[i] ^= x;
                const std::string form = ArchiveReader::verify(bad, registry);
                if (read(bad).ok()) {
                    EXPECT_EQ(form, "") << "byte " << i;
                }
            }
        }
    }
}

namespace {

// A record whose writing does what an encodeWithCoder may do in the middle
// of an archiving: archive a graph of its own (a second writer at work
// while the first is), and write a copy of an object already written.
class WritesInside : public Archivable {
public:
    std::shared_ptr<Node> tree;
    ArchiveRegistry* registry = nullptr;
    mutable std::vector<std::uint8_t> inner;
    std::string archiveClassName() const override { return "WritesInside"; }
    void encodeWithCoder(ArchiveWriter& c) const override {
        inner = ArchiveWriter::archivedData(tree, nullptr, *registry);
        c.encodeObject(tree);
        c.encodeObject(std::make_shared<Node>(*tree->children[2]->link));
    }
    void initWithCoder(ArchiveReader& c) override {
        tree = c.decodeObjectOfType<Node>();
        c.decodeObjectOfType<Node>();
    }
};

}  // namespace

// Identity is what the writer decides by: an object met again is a
// reference, a copy is another object, and a writer that starts inside
// another neither loses the outer one its numbers nor takes them for its own.
TEST_F(ArchiveTest, AWriterInsideAnotherAndCopiesMadeWhileWritingKeepIdentity) {
    registry.registerClass<WritesInside>("WritesInside", 0);
    auto tree = sampleTree();
    auto shared = std::make_shared<Node>();
    shared->name = "shared";
    tree->children[2]->link = shared;
    auto inside = std::make_shared<WritesInside>();
    inside->tree = tree;
    inside->registry = &registry;
    const auto alone = write(tree);

    // The node that the tree links to is written (and numbered) before the
    // record.
    const auto data = write(ArchiveValue::List{ArchiveValue(shared), ArchiveValue(inside)});
    EXPECT_EQ(inside->inner, alone);
    auto result = read(data);
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& list = *result.root.list();
    auto first = list[0].objectAs<Node>();
    auto back = list[1].objectAs<WritesInside>();
    ASSERT_TRUE(first && back && back->tree);
    EXPECT_EQ(back->tree->children[2]->link.get(), first.get());
    // The linked node, the record, the tree (4 nodes) and the copy, which is
    // not the original.
    EXPECT_EQ(result.objects.size(), 7u);

    // Written again, the same graph gives the same bytes.
    EXPECT_EQ(write(ArchiveValue::List{ArchiveValue(shared), ArchiveValue(inside)}), data);
}

namespace {

// Long runs of small integers around a text, a one-byte and a two-byte
// number and an object held directly in a field: the forms that the form
// check passes over in bulk.
class Wide : public Archivable {
public:
    std::string name = "wide";
    std::shared_ptr<Wide> child;
    std::shared_ptr<Wide> again;
    std::string archiveClassName() const override { return "Wide"; }
    void encodeWithCoder(ArchiveWriter& c) const override {
        for (int i = 0; i < 40; ++i) c.encodeInt32(i % 48);
        c.encodeObject(name);
        c.encodeObject(child);
        c.encodeInt32(100);
        c.encodeInt32(100000);
        c.encodeObject(again);
        for (int i = 0; i < 20; ++i) c.encodeUInt8(std::uint8_t(i % 16));
    }
    void initWithCoder(ArchiveReader& c) override {
        for (int i = 0; i < 40; ++i) c.decodeInt32();
        name = c.decodeString();
        child = c.decodeObjectOfType<Wide>();
        c.decodeInt32();
        c.decodeInt32();
        again = c.decodeObjectOfType<Wide>();
        for (int i = 0; i < 20; ++i) c.decodeUInt8();
    }
};

}  // namespace

TEST_F(ArchiveTest, TheFormCheckAgreesWithTheReaderOnRunsNestingAndDamage) {
    registry.registerClass<Wide>("Wide", 0);
    auto top = std::make_shared<Wide>();
    top->child = std::make_shared<Wide>();
    top->child->child = std::make_shared<Wide>();
    top->name = "d\xC3\xA9";
    top->again = top->child->child;
    const auto data = write(ArchiveValue::List{ArchiveValue(top), ArchiveValue(top->child)});
    ASSERT_EQ(ArchiveReader::verify(data, registry), "");

    // The nesting limit holds for values inside objects inside objects.
    for (int depth = 1; depth <= 8; ++depth) {
        ArchiveLimits limits;
        limits.maxDepth = depth;
        EXPECT_EQ(ArchiveReader::verify(data, registry, limits) == "", read(data, limits).ok()) << "depth " << depth;
    }
    for (std::size_t n = 0; n < data.size(); ++n)
        EXPECT_NE(ArchiveReader::verify({data.data(), n}, registry), "") << "prefix of " << n << " bytes";
    // A reference to an object further back than any stored.
    const std::size_t streamStart = 14 + (4 + 4 + 8) + 4;  // one class, "Wide"
    auto far = data;
    const auto ref = std::find(far.begin() + std::ptrdiff_t(streamStart), far.end(), std::uint8_t('r'));
    ASSERT_NE(ref, far.end());
    *(ref + 1) = 0x7F;
    EXPECT_NE(ArchiveReader::verify(far, registry), "");
    EXPECT_FALSE(read(far).ok());

    // Damage in the stream (the header counts objects, which only the check
    // compares): whatever the reader takes, the check takes.
    for (std::size_t i = streamStart; i < data.size(); ++i) {
        for (std::uint8_t x : {0x01, 0x40, 0x80, 0xFF}) {
            auto bad = data;
            bad[i] ^= x;
            if (read(bad).ok()) { EXPECT_EQ(ArchiveReader::verify(bad, registry), "") << "byte " << i; }
        }
    }
}

// The room left for the header follows the last archive written: a longer
// or a shorter class table than last time still gives the same bytes.
TEST_F(ArchiveTest, HeadersLongerAndShorterThanTheLastOneGiveTheSameBytes) {
    auto scalars = std::make_shared<Scalars>();
    auto derived = std::make_shared<DerivedScalars>();
    const ArchiveValue small(sampleTree());
    const ArchiveValue large(ArchiveValue::List{ArchiveValue(sampleTree()), ArchiveValue(scalars), ArchiveValue(derived)});
    const auto smallFirst = write(small);
    const auto largeAfterSmall = write(large);
    const auto smallAfterLarge = write(small);
    EXPECT_EQ(smallAfterLarge, smallFirst);
    EXPECT_EQ(write(large), largeAfterSmall);
    for (const auto* data : {&smallFirst, &largeAfterSmall}) {
        EXPECT_TRUE(read(*data).ok());
        EXPECT_EQ(ArchiveReader::verify(*data, registry), "");
    }
}
