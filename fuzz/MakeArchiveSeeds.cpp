// Writes the archive fuzzer's seed corpus, each seed in both formats the
// reader accepts: a tree of nodes with back references, links and texts of
// every length class and UTF-8 width; the scalars at their smallest and
// largest values and at the edges of format 2's immediate forms; points,
// sizes and unsigned integers; values of every kind nested in lists and
// dictionaries, empty ones among them; and enough objects that references
// reach far back. Each must read back into values that write the same bytes.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "fuzz/SeedFile.h"
#include "platform/Archive.h"
#include "tests/support/ArchiveFixtures.h"

using namespace vd;

namespace {

template <class T>
using Limits = std::numeric_limits<T>;

std::shared_ptr<vdtest::Node> node(std::int32_t value, std::string name) {
    auto n = std::make_shared<vdtest::Node>();
    n->value = value;
    n->name = std::move(name);
    return n;
}

void adopt(const std::shared_ptr<vdtest::Node>& parent, const std::shared_ptr<vdtest::Node>& child) {
    child->setParent(parent);
    parent->children.push_back(child);
}

// Texts: empty, plain, two-, three- and four-byte UTF-8, and lengths that
// need one and two bytes of length.
ArchiveValue::List texts() {
    return {"", "C#", "Stra\xC3\x9F" "e", "\xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E", "\xF0\x9D\x84\x9E clef",
            std::string(70, 'a'), std::string(200, 'b')};
}

// Every kind of value, nested.
ArchiveValue everyValue() {
    ArchiveValue::List numbers{ArchiveValue::integer(0), ArchiveValue::integer(-1), ArchiveValue::integer(1LL << 40),
                               ArchiveValue::integer(Limits<std::int64_t>::min()), ArchiveValue::real(-0.25),
                               ArchiveValue::real(1e300), ArchiveValue::boolean(true), ArchiveValue::boolean(false)};
    ArchiveValue::Dict nested{{"list", ArchiveValue::List{ArchiveValue(), ArchiveValue::List{ArchiveValue::List{}}}},
                              {"dict", ArchiveValue::Dict{{"deeper", ArchiveValue::Dict{}}}},
                              {"\xC3\xA9t\xC3\xA9", "key of two-byte letters"}};
    return ArchiveValue::Dict{{"numbers", std::move(numbers)},
                              {"texts", texts()},
                              {"data", ArchiveValue::List{ArchiveValue::Bytes{}, ArchiveValue::Bytes{0xF0, 0x7E, 0xF7},
                                                          ArchiveValue::Bytes(300, 0x55)}},
                              {"nested", std::move(nested)},
                              {"", ArchiveValue()}};
}

template <class T>
std::shared_ptr<T> scalars(bool largest) {
    auto s = std::make_shared<T>();
    auto pick = [largest](auto low, auto high) { return largest ? high : low; };
    s->i8 = pick(Limits<std::int8_t>::min(), Limits<std::int8_t>::max());
    s->u8 = pick(std::uint8_t(16), Limits<std::uint8_t>::max());
    s->i16 = pick(Limits<std::int16_t>::min(), Limits<std::int16_t>::max());
    s->i32 = pick(Limits<std::int32_t>::min(), Limits<std::int32_t>::max());
    s->i64 = pick(Limits<std::int64_t>::min(), Limits<std::int64_t>::max());
    s->u64 = pick(std::uint64_t(1), Limits<std::uint64_t>::max());
    s->f = pick(-Limits<float>::max(), Limits<float>::min());
    s->d = pick(-Limits<double>::max(), Limits<double>::denorm_min());
    s->b = largest;
    s->r = largest ? Rect{1e9, -1e9, 0.5, 3} : Rect{-1, -2, -3, -4};
    s->any = largest ? everyValue() : ArchiveValue(ArchiveValue::List{});
    return s;
}

// At the edges of format 2's immediate forms: a 32-bit integer from -16
// to 47 and an 8-bit value from 0 to 15 are held in the type code alone.
ArchiveValue::List immediateEdges() {
    ArchiveValue::List out;
    for (std::int32_t i32 : {-17, -16, 47, 48, 8191, 8192}) {
        auto s = std::make_shared<vdtest::Scalars>();
        s->i32 = i32;
        s->i8 = std::int8_t(i32 & 0x1F);
        s->u8 = std::uint8_t(i32 & 0x1F);
        s->i16 = std::int16_t(i32);
        s->i64 = i32;
        s->u64 = std::uint64_t(i32 & 0xFFFF);
        out.push_back(s);
    }
    return out;
}

ArchiveValue shapes() {
    ArchiveValue::List out;
    for (bool largest : {false, true}) {
        auto s = std::make_shared<vdtest::Shapes>();
        s->point = largest ? Point{1e12, -3.5} : Point{0, 0};
        s->size = largest ? Size{595.5, 842} : Size{0, 0};
        s->u16 = largest ? Limits<std::uint16_t>::max() : 5;
        s->u32 = largest ? Limits<std::uint32_t>::max() : 200;
        out.push_back(s);
    }
    return out;
}

// A tree: children owning their own children, each pointing back at its
// parent; links to nodes finished earlier; names of every text class.
ArchiveValue tree() {
    auto root = node(-1, "root");
    const auto names = texts();
    std::shared_ptr<vdtest::Node> previous;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto child = node(std::int32_t(i * 1000), *names[i].string());
        adopt(root, child);
        auto grandchild = node(std::int32_t(i), "leaf");
        adopt(child, grandchild);
        if (previous) child->link = previous;
        previous = grandchild;
    }
    return root;
}

// Enough objects that format 2 refers back over more than one byte, and a
// chain deep enough to nest many levels.
ArchiveValue manyObjects() {
    auto root = node(0, "many");
    for (int i = 0; i < 200; ++i) adopt(root, node(i, ""));
    for (int i = 7; i < 200; i += 7) root->children[std::size_t(i)]->link = root->children[0];
    root->link = root->children[150];
    auto deep = root->children.back();
    for (int depth = 0; depth < 60; ++depth) {
        auto next = node(depth, "d");
        adopt(deep, next);
        deep = next;
    }
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeArchiveSeeds <folder>\n";
        return 2;
    }
    ArchiveRegistry reg;
    vdtest::registerFixtures(reg);

    const std::pair<const char*, ArchiveValue> seeds[] = {
        {"tree", tree()},
        {"scalars-smallest", scalars<vdtest::Scalars>(false)},
        {"scalars-largest", scalars<vdtest::DerivedScalars>(true)},
        {"immediate-edges", immediateEdges()},
        {"shapes", shapes()},
        {"values", everyValue()},
        {"text", ArchiveValue("text")},
        {"nothing", ArchiveValue()},
        {"many-objects", manyObjects()},
    };
    for (const auto& [name, value] : seeds) {
        for (int format : {kArchiveFormat1, kArchiveFormat2}) {
            std::string error;
            auto data = ArchiveWriter::archivedData(value, &error, reg, {}, format);
            // A seed the reader refuses or alters would not reach what it
            // is meant to reach.
            auto back = ArchiveReader::unarchive(data, reg);
            const bool same = back.ok() && ArchiveWriter::archivedData(back.root, &error, reg, {}, format) == data;
            if (error.empty() && !same)
                error = "does not read back into the same bytes" + (back.ok() ? std::string() : ": " + back.error);
            if (!error.empty()) {
                std::cerr << name << ": " << error << "\n";
                return 1;
            }
            if (!fuzzseeds::writeSeed(argv[1], std::string(name) + "-" + std::to_string(format), data)) return 1;
        }
    }
    return 0;
}
