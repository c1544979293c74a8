/*
 * Checks the percussion table that is indexed by note number, the default drum set whose names
 * come from it, and what a single drum entry passes on when copied. The table is shared, while a
 * call for the default set hands out entries of its own. The tests therefore change one set and
 * look for leaks in a second set, in the table and in a later call. expectFresh is the common
 * check that an entry carries no lane state yet.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

namespace {

void expectFresh(const KxPercussionInfo& drum) {
    EXPECT_EQ(drum.noOfNotes(), 0);
    EXPECT_EQ(drum.noteHeight(), 0.0f);
    EXPECT_EQ(drum.beforeNumber(), -1);
}

TEST(KxPercussionInfo, MapCoversEveryNoteWithItsName) {
    const auto& map = KxStaff::GMPercussionMap();
    ASSERT_EQ(map.size(), 128u);
    std::set<int> withBlank;
    for (int n = 0; n < 128; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(map[n]->noteNumber(), n);
        expectFresh(*map[n]);
        const std::string& name = map[n]->name();
        // Just the notes 27 to 87 have a name of their own; outside them the name is the number in
        // decimal, so note 0 is "0".
        if (n < 27 || n > 87)
            EXPECT_EQ(name, std::to_string(n));
        else
            EXPECT_NE(name, std::to_string(n));
        if (name.find(' ') != std::string::npos) withBlank.insert(n);
    }
    // The blank belongs to these six names, so "Low Bongo" losing it would fail here.
    EXPECT_EQ(withBlank, (std::set<int>{61, 66, 68, 72, 74, 76}));
    EXPECT_EQ(map[27]->name(), "HighQ");
    EXPECT_EQ(map[35]->name(), "KickDrum2");
    EXPECT_EQ(map[42]->name(), "ClosedHi-hat");
    EXPECT_EQ(map[58]->name(), "Vibra-slap");
    EXPECT_EQ(map[61]->name(), "Low Bongo");
    EXPECT_EQ(map[76]->name(), "Hi WoodBlock");
    EXPECT_EQ(map[81]->name(), "OpenTriangle");
    EXPECT_EQ(map[87]->name(), "OpenSurdo");
}

TEST(KxPercussionInfo, DefaultDrumSetIsAFreshCopyEachTime) {
    // The order is that of the set, not of pitch: 38 stands before 37.
    const std::vector<int> notes{0, 36, 38, 37, 44, 42, 46, 43, 41, 47, 45, 50, 48, 49, 57, 51, 59, 55, 127};
    auto a = KxStaff::defalutDrumSet();
    auto b = KxStaff::defalutDrumSet();
    ASSERT_EQ(a.size(), notes.size());
    ASSERT_EQ(b.size(), notes.size());
    const auto& map = KxStaff::GMPercussionMap();
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(a[i]->noteNumber(), notes[i]);
        EXPECT_EQ(a[i]->name(), map[notes[i]]->name());
        EXPECT_NE(a[i], b[i]);
        EXPECT_NE(a[i].get(), map[notes[i]].get());
    }
    EXPECT_EQ(a.front()->name(), "0");
    EXPECT_EQ(a[1]->name(), "KickDrum1");
    EXPECT_EQ(a.back()->name(), "127");

    a[1]->setName("Kick");
    a[1]->setBeforeNumber(35);
    EXPECT_EQ(b[1]->name(), "KickDrum1");
    EXPECT_EQ(b[1]->beforeNumber(), -1);
    EXPECT_EQ(map[36]->name(), "KickDrum1");
    EXPECT_EQ(KxStaff::defalutDrumSet()[1]->name(), "KickDrum1");
}

TEST(KxPercussionInfo, CopyTakesNumberAndNameOnly) {
    KxPercussionInfo drum(38, "Aco.Snare");
    expectFresh(drum);
    drum.setName("Snare");
    drum.setNoOfNotes(12);
    drum.setNoteHeight(40.5f);
    drum.setBeforeNumber(40);

    auto copy = drum.copy();
    EXPECT_EQ(copy->noteNumber(), 38);
    EXPECT_EQ(copy->name(), "Snare");
    expectFresh(*copy);
    EXPECT_EQ(drum.noOfNotes(), 12);  // the original keeps its lane state
}

TEST(KxPercussionInfo, NoteNumberKeepsItsLowEightBits) {
    // 256 + 36 loses the 256 and leaves 36, while -1 has its low eight bits set and reads as 255;
    // nothing clamps the number to 127.
    EXPECT_EQ(KxPercussionInfo(256 + 36, "x").noteNumber(), 36);
    EXPECT_EQ(KxPercussionInfo(-1, "x").noteNumber(), 255);
}

}  // namespace
