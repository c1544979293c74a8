/*
 * Checks that drum entries and note ranges survive being archived and read back, and that the
 * reader refuses fields it cannot accept. The good cases go through roundTrip, which writes real
 * objects and reads them again. The bad cases go through decodeForged, where a Forged object
 * writes chosen fields under a real class name and the real class then has to read them. Reading
 * depends on the shared class registry, which the fixture fills before each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Archive.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"
#include "theory/StaffArchive.h"

namespace {

using vd::ArchiveReader;
using vd::ArchiveValue;
using vd::ArchiveWriter;

class StaffArchive : public ::testing::Test {
protected:
    // This runs before each test although the registry outlives them, so registering the same
    // classes again has to be harmless.
    void SetUp() override { registerStaffArchiveClasses(); }

    static ArchiveReader::Result roundTrip(const ArchiveValue& root) {
        std::string error;
        auto data = ArchiveWriter::archivedData(root, &error);
        // An ASSERT cannot be used in a function that returns a value, so a write error is
        // recorded here and the data is still handed to the reader.
        EXPECT_TRUE(error.empty()) << error;
        return ArchiveReader::unarchive(data);
    }
};

// Writes arbitrary fields under a real class name, so that the real reader
// meets data that our own writer would never produce.
class Forged : public vd::Archivable {
public:
    Forged(std::string name, std::function<void(ArchiveWriter&)> write)
        : _name(std::move(name)), _write(std::move(write)) {}
    std::string archiveClassName() const override { return _name; }
    void encodeWithCoder(ArchiveWriter& coder) const override { _write(coder); }
    // Left empty because a Forged object is only ever written; on reading, the class name leads to
    // the real class.
    void initWithCoder(ArchiveReader&) override {}

private:
    std::string _name;
    std::function<void(ArchiveWriter&)> _write;
};

ArchiveReader::Result decodeForged(const std::string& className, std::function<void(ArchiveWriter&)> write) {
    // The forger gets a registry of its own, so the shared one keeps the real class under this
    // name. The writer uses the local registry and the reader, which is given none, does not.
    vd::ArchiveRegistry forger;
    // The factory may return null because this registry serves writing alone and never has to
    // create an object.
    forger.registerClass(className, 0, [] { return std::shared_ptr<vd::Archivable>(); });
    auto obj = std::make_shared<Forged>(className, std::move(write));
    std::string error;
    auto data = ArchiveWriter::archivedData(ArchiveValue(obj), &error, forger);
    EXPECT_TRUE(error.empty()) << error;
    return ArchiveReader::unarchive(data);
}

TEST_F(StaffArchive, RegistersBothClassesAtVersionZeroOnce) {
    // SetUp has already registered the classes, so this is the second call, and the version must
    // still be 0.
    registerStaffArchiveClasses();
    auto& registry = vd::ArchiveRegistry::shared();
    for (const char* name : {"KxPercussionInfo", "KxNoteRange"}) {
        EXPECT_TRUE(registry.isRegistered(name)) << name;
        EXPECT_EQ(registry.version(name), 0) << name;
    }
}

TEST_F(StaffArchive, DrumMapComesBackWithoutLaneBookkeeping) {
    auto drums = KxStaff::defalutDrumSet();
    drums[2]->setName("Rim Snare");
    // The height is part of the archive and comes back as 48.5, unlike with copy(), which resets
    // it to 0. The note count and the before number set below are not kept.
    drums[2]->setNoteHeight(48.5f);
    drums[2]->setNoOfNotes(9);
    drums[2]->setBeforeNumber(40);

    auto result = roundTrip(ArchiveValue::listOf(drums));
    ASSERT_TRUE(result.ok()) << result.error;
    const auto* list = result.root.list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), drums.size());
    for (std::size_t i = 0; i < drums.size(); ++i) {
        // A list element of another class would give null here, so the check that follows guards
        // the field reads.
        auto back = (*list)[i].objectAs<KxPercussionInfo>();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->noteNumber(), drums[i]->noteNumber());
        EXPECT_EQ(back->name(), drums[i]->name());
        EXPECT_EQ(back->noteHeight(), drums[i]->noteHeight());
        // A track taking this map must move none of its notes.
        EXPECT_EQ(back->beforeNumber(), -1);
        EXPECT_EQ(back->noOfNotes(), 0);
    }
    EXPECT_EQ((*list)[2].objectAs<KxPercussionInfo>()->name(), "Rim Snare");
}

TEST_F(StaffArchive, RangeComesBackWhole) {
    auto shared = KxStaff::noteRangeByName("Bb Trumpet");
    ASSERT_TRUE(shared);
    auto own = shared->copy();
    // The copy is an object of its own, so what gets archived is not the shared table entry.
    EXPECT_NE(own.get(), shared.get());
    EXPECT_EQ(own->rangeName(), "Bb Trumpet");
    EXPECT_EQ(own->top(), 85);
    EXPECT_EQ(own->bottom(), 52);

    auto result = roundTrip(ArchiveValue(own));
    ASSERT_TRUE(result.ok()) << result.error;
    auto back = result.root.objectAs<KxNoteRange>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rangeName(), "Bb Trumpet");
    EXPECT_EQ(back->top(), 85);
    EXPECT_EQ(back->bottom(), 52);
}

TEST_F(StaffArchive, RejectsBadFields) {
    struct Case {
        const char* what;
        const char* className;
        std::function<void(ArchiveWriter&)> write;
    };
    const std::vector<Case> cases{
        {"drum note above 127", "KxPercussionInfo",
         [](ArchiveWriter& c) {
             // As an unsigned byte -56 is 256 - 56 = 200, which is above the highest note, 127.
             c.encodeInt8(std::int8_t(-56));
             c.encodeObject("Kick");
             c.encodeFloat(0);
         }},
        {"drum name not a string", "KxPercussionInfo",
         [](ArchiveWriter& c) {
             c.encodeInt8(36);
             // The name is the second field and must be a string; the integer is written correctly
             // but has the wrong type.
             c.encodeObject(ArchiveValue::integer(5));
             c.encodeFloat(0);
         }},
        {"drum note of the wrong width", "KxPercussionInfo",
         [](ArchiveWriter& c) {
             // The value 36 is a valid note; only its width differs from the eight bits the reader
             // asks for.
             c.encodeInt32(36);
             c.encodeObject("Kick");
             c.encodeFloat(0);
         }},
        {"drum fields cut short", "KxPercussionInfo",
         [](ArchiveWriter& c) { c.encodeInt8(36); }},
        {"range top above 127", "KxNoteRange",
         [](ArchiveWriter& c) {
             c.encodeObject("Flute");
             c.encodeInt32(200);
             c.encodeInt32(60);
         }},
        {"range bottom below 0", "KxNoteRange",
         [](ArchiveWriter& c) {
             c.encodeObject("Flute");
             c.encodeInt32(89);
             c.encodeInt32(-1);
         }},
    };
    for (const auto& c : cases) {
        auto result = decodeForged(c.className, c.write);
        EXPECT_FALSE(result.ok()) << c.what;
        // A refused archive must leave no root behind, so a caller cannot pick up a half-read
        // object.
        EXPECT_TRUE(result.root.isNil()) << c.what;
    }

    // The forger itself writes what the real classes accept.
    auto fine = decodeForged("KxPercussionInfo", [](ArchiveWriter& c) {
        // 127 is the highest note accepted, next to the refused 200. Without this case, the
        // refusals above could all come from a forger that writes unreadable data.
        c.encodeInt8(127);
        c.encodeObject("127");
        c.encodeFloat(8);
    });
    ASSERT_TRUE(fine.ok()) << fine.error;
    EXPECT_EQ(fine.root.objectAs<KxPercussionInfo>()->noteNumber(), 127);
}

}  // namespace
