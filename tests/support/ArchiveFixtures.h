#pragma once
// Small archivable classes used by the archive tests and its fuzz target.
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"

namespace vdtest {

// A tree node: owned children, a plain back reference to its parent and an
// optional shared "link" to any finished node.
class Node : public vd::Archivable {
public:
    std::int32_t value = 0;
    std::string name;
    std::vector<std::shared_ptr<Node>> children;
    Node* parent = nullptr;
    std::shared_ptr<Node> link;

    std::string archiveClassName() const override { return "Node"; }
    void encodeWithCoder(vd::ArchiveWriter& c) const override {
        c.encodeInt32(value);
        c.encodeObject(name);
        c.encodeObjectList(children);
        c.encodeBackReference(parent ? vd::ArchiveValue(parentHandle()) : vd::ArchiveValue());
        c.encodeObject(link);
    }
    void initWithCoder(vd::ArchiveReader& c) override {
        value = c.decodeInt32();
        name = c.decodeString();
        children = c.decodeObjectList<Node>();
        auto p = c.decodeBackReference<Node>();
        parent = p.get();
        _parentHandle = p;
        link = c.decodeObjectOfType<Node>();
    }
    // Nodes are owned by shared_ptr; a node knows the handle of its parent.
    std::shared_ptr<Node> parentHandle() const { return _parentHandle.lock(); }
    void setParent(const std::shared_ptr<Node>& p) {
        parent = p.get();
        _parentHandle = p;
    }

private:
    std::weak_ptr<Node> _parentHandle;
};

// Every scalar kind, versioned.
class Scalars : public vd::Archivable {
public:
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    vd::Rect r;
    vd::ArchiveValue any;
    int versionSeen = -2;

    std::string archiveClassName() const override { return "Scalars"; }
    void encodeWithCoder(vd::ArchiveWriter& c) const override {
        c.encodeInt8(i8);
        c.encodeUInt8(u8);
        c.encodeInt16(i16);
        c.encodeInt32(i32);
        c.encodeInt64(i64);
        c.encodeUInt64(u64);
        c.encodeFloat(f);
        c.encodeDouble(d);
        c.encodeBool(b);
        c.encodeRect(r);
        c.encodeObject(any);
    }
    void initWithCoder(vd::ArchiveReader& c) override {
        versionSeen = c.versionForClassName("Scalars");
        i8 = c.decodeInt8();
        u8 = c.decodeUInt8();
        i16 = c.decodeInt16();
        i32 = c.decodeInt32();
        i64 = c.decodeInt64();
        u64 = c.decodeUInt64();
        f = c.decodeFloat();
        d = c.decodeDouble();
        b = c.decodeBool();
        r = c.decodeRect();
        any = c.decodeObject();
    }
};

// A subclass stored under its own name with its superclass's fields.
class DerivedScalars : public Scalars {
public:
    std::string extra;
    std::string archiveClassName() const override { return "DerivedScalars"; }
    void encodeWithCoder(vd::ArchiveWriter& c) const override {
        Scalars::encodeWithCoder(c);
        c.encodeObject(extra);
    }
    void initWithCoder(vd::ArchiveReader& c) override {
        Scalars::initWithCoder(c);
        extra = c.decodeString();
    }
};

// The field types no other fixture holds: point, size and the unsigned
// 16- and 32-bit integers.
class Shapes : public vd::Archivable {
public:
    vd::Point point;
    vd::Size size;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;

    std::string archiveClassName() const override { return "Shapes"; }
    void encodeWithCoder(vd::ArchiveWriter& c) const override {
        c.encodePoint(point);
        c.encodeSize(size);
        c.encodeUInt16(u16);
        c.encodeUInt32(u32);
    }
    void initWithCoder(vd::ArchiveReader& c) override {
        point = c.decodePoint();
        size = c.decodeSize();
        u16 = c.decodeUInt16();
        u32 = c.decodeUInt32();
    }
};

inline void registerFixtures(vd::ArchiveRegistry& r, int scalarsVersion = 3) {
    r.registerClass<Node>("Node", 0);
    r.registerClass<Scalars>("Scalars", scalarsVersion);
    r.registerClass<DerivedScalars>("DerivedScalars", 1, "Scalars");
    r.registerClass<Shapes>("Shapes", 0);
}

}  // namespace vdtest
