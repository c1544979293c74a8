// The export configuration model: copies, the repeat count, choosing the
// staff of each entry, following deleted or shortened sentences, templates.
#include <gtest/gtest.h>

#include "SentenceTestSupport.h"
#include "model/DocumentArchive.h"
#include "model/KxLilyConfig.h"
#include "model/LilyInfo.h"
#include "model/LilyStaff.h"

namespace {

using V = vd::ArchiveValue;

// Each test starts with the base's own document and default sentence; this layer adds the classes
// the configuration needs for archiving and a source of further sentences.
class LilyModelTest : public modeltest::SentenceFixture {
protected:
    // The base call has to stay: it creates the sentence and picks its melody and chord-notes
    // tracks, which would otherwise be null in the tests.
    void SetUp() override {
        SentenceFixture::SetUp();
        registerDocumentArchiveClasses();
    }
    // The result belongs to no song. An update that is handed only the fixture's sentence
    // therefore treats this one as deleted, which the tests on updating rely on. It is given the
    // address of the fixture's document, so it should not be used beyond the test.
    std::shared_ptr<KxSentence> otherSentence(int bars) {
        auto s = std::make_shared<KxSentence>("C ", 0, 4, 4, bars);
        s->setDocument(&doc);
        return s;
    }
};

TEST_F(LilyModelTest, ACopySharesTheSentencesButNoEntryOrStaff) {
    auto entry = std::make_shared<LilyInfo>(sentence);
    entry->setSelectedStaff(melody);
    entry->setRepeatcount(2);
    entry->setAlternatives({std::make_shared<LilyInfo>(sentence)});
    entry->setFine(4);
    entry->setRepeatID(std::string("x"));
    // This flag, like the melody text and identifier set on the staff below, gets a value other
    // than its default, so that its absence from the copy can be seen.
    entry->setNeedsRepeatTie(true);
    auto staff = std::make_shared<LilyStaff>(LilyStaff::kMelody, "staff-01");
    staff->setMelodyTrack(2);
    staff->melodyString() = "text";
    staff->setMelodyIdentifier("A");
    KxLilyConfig config;
    config.setTitle(std::string("Song"));
    config.setOctEb(1);
    config.setLilyArray({entry});
    config.setLilyStaffArray({staff});

    auto copy = config.copy();
    ASSERT_EQ(copy->lilyArray().size(), 1u);
    const auto& e = copy->lilyArray()[0];
    // Comparing shared pointers compares addresses: unequal means a separate object was made,
    // equal (as for the sentence and the selected staff) means the same object is shared.
    EXPECT_NE(e, entry);
    EXPECT_NE(e->alternatives().at(0), entry->alternatives()[0]);
    EXPECT_EQ(e->sourceSentence(), sentence);
    EXPECT_EQ(e->selectedStaff(), melody);
    EXPECT_EQ(e->fine(), 4);
    EXPECT_EQ(e->repeatID(), std::optional<std::string>("x"));
    EXPECT_FALSE(e->needsRepeatTie());
    EXPECT_EQ(copy->title(), std::optional<std::string>("Song"));
    EXPECT_EQ(copy->octEb(), 1);
    const auto& s = copy->lilyStaffArray().at(0);
    EXPECT_NE(s, staff);
    EXPECT_EQ(s->melodyTrack(), 2);
    EXPECT_EQ(s->name(), std::optional<std::string>("staff-01"));
    // Text and identifier start empty in the copied staff, while its track number and name are
    // carried over.
    EXPECT_EQ(s->melodyString(), "");
    EXPECT_EQ(s->melodyIdentifier(), "");

    // The range defaults to the whole sentence, so the source's end index is 7, the last of 8 bars
    // counted from zero. Changing the copy must not reach it.
    e->setEndBar(2);
    EXPECT_EQ(entry->endBar(), 7) << "the source keeps its own bar range";
}

TEST_F(LilyModelTest, TheRepeatCountCutsTheAlternatives) {
    LilyInfo entry(sentence);
    LilyInfo::List four;
    for (int i = 0; i < 4; ++i) four.push_back(std::make_shared<LilyInfo>(sentence));
    entry.setAlternatives(four);
    entry.setRepeatcount(3);
    ASSERT_EQ(entry.alternatives().size(), 3u);
    // The cut is made at the end of the list: with four endings and a count of 3, the first three
    // objects stay and the fourth goes.
    EXPECT_EQ(entry.alternatives()[2], four[2]);
    // Raising the count does not bring back an ending that an earlier, lower count removed.
    entry.setRepeatcount(5);
    EXPECT_EQ(entry.alternatives().size(), 3u);
    // A count of 1 means no repeat, so the list is emptied instead of being cut to one ending.
    entry.setRepeatcount(1);
    EXPECT_TRUE(entry.alternatives().empty());
}

TEST_F(LilyModelTest, TheStaffIsTheFirstNoteTrackOfThePartInEveryAlternative) {
    // Part 5 holds a chord-notes track first, then a note track.
    auto chords = addTrack(3, 5);
    auto notes = addTrack(0, 5);
    LilyInfo entry(sentence);
    auto other = otherSentence(4);
    auto alternative = std::make_shared<LilyInfo>(other);
    entry.setRepeatcount(2);
    entry.setAlternatives({alternative});
    // One call sets the staff of the entry and of its endings. Null is returned as soon as one of
    // them lacks the part, although the entry itself did find its track, as the next check shows.
    EXPECT_EQ(entry.setStaffByTrackNo(5), nullptr) << "the alternative's sentence has no part 5";
    EXPECT_EQ(entry.selectedStaff(), notes);
    EXPECT_EQ(alternative->selectedStaff(), nullptr);

    // Built by hand because the fixture's addTrack appends to the default sentence. The order is
    // the same: sentence and part are set before the track is initialised.
    auto otherNotes = std::make_shared<KxTrack>();
    otherNotes->setSentence(other.get());
    otherNotes->setTrackNo(5);
    otherNotes->initTrack();
    other->addInstrument(otherNotes, other->instruments().back());
    // With the part found everywhere, the result is the track of the entry's own sentence, while
    // each ending selects a track from its own.
    EXPECT_EQ(entry.setStaffByTrackNo(5), notes);
    EXPECT_EQ(alternative->selectedStaff(), otherNotes);
    // A part that does not exist clears the previous choice; the old staff is not left selected.
    EXPECT_EQ(entry.setStaffByTrackNo(9), nullptr);
    EXPECT_EQ(entry.selectedStaff(), nullptr);
}

TEST_F(LilyModelTest, UpdatingPullsBarsAndMarksBackIntoAShortenedSentence) {
    // The sentence has 8 bars.
    struct Case {
        // Pointers to setter and getter let one loop check each field. The result is 1 when
        // something was adjusted and 0 when nothing was; the entry after the table shows -1, for a
        // sentence that is gone.
        const char* what;
        void (LilyInfo::*set)(int);
        int (LilyInfo::*get)() const;
        int value, expected, result;
    };
    // The limits differ by field. Start and end are indices from zero, so 8 bars allow at most 7
    // and an end of 8 becomes 7. Marks may stand at 8, so D.C. at 8 stays and at 10 moves to 8.
    // Line and page breaks are left alone even at 12.
    const Case cases[] = {
        {"start index 9", &LilyInfo::setStartBar, &LilyInfo::startBar, 9, 7, 1},
        {"end index 8", &LilyInfo::setEndBar, &LilyInfo::endBar, 8, 7, 1},
        {"D.C. at 8", &LilyInfo::setDC, &LilyInfo::dc, 8, 8, 0},
        {"D.C. at 10", &LilyInfo::setDC, &LilyInfo::dc, 10, 8, 1},
        {"segno at 9", &LilyInfo::setSegno, &LilyInfo::segno, 9, 8, 1},
        {"fine at 12", &LilyInfo::setFine, &LilyInfo::fine, 12, 8, 1},
        {"end bar line at 30", &LilyInfo::setEndBarLine, &LilyInfo::endBarLine, 30, 8, 1},
        {"line break at 12", &LilyInfo::setBreakLine, &LilyInfo::breakLine, 12, 12, 0},
        {"page break at 12", &LilyInfo::setBreakPage, &LilyInfo::breakPage, 12, 12, 0},
    };
    for (const auto& k : cases) {
        // A new entry for each row keeps an earlier adjustment from affecting the result of the
        // next.
        LilyInfo entry(sentence);
        (entry.*k.set)(k.value);
        EXPECT_EQ(entry.updateBySourceSentenses({sentence}), k.result) << k.what;
        EXPECT_EQ((entry.*k.get)(), k.expected) << k.what;
    }
    LilyInfo gone(otherSentence(4));
    EXPECT_EQ(gone.updateBySourceSentenses({sentence}), -1);
}

TEST_F(LilyModelTest, AnEndingWhoseSentenceIsGoneIsDroppedAloneAndSaid) {
    auto kept = otherSentence(2);
    auto deleted = otherSentence(4);
    deleted->setSentenceName("Bridge");
    sentence->setSentenceName("Verse");
    LilyInfo entry(sentence);
    entry.setRepeatcount(3);
    auto first = std::make_shared<LilyInfo>(kept);
    first->setEndBar(5);  // beyond the 2 bars of its sentence
    // The first and last endings share one sentence, so dropping the middle one shows that endings
    // are judged singly, by whether their sentence is in the list passed to the update.
    entry.setAlternatives({first, std::make_shared<LilyInfo>(deleted), std::make_shared<LilyInfo>(kept)});
    std::vector<std::string> dropped;
    EXPECT_EQ(entry.updateBySourceSentenses({sentence, kept}, &dropped), 1);
    ASSERT_EQ(entry.alternatives().size(), 2u);
    EXPECT_EQ(entry.alternatives()[0], first);
    // Surviving endings are corrected in the same pass: the end index 5 becomes 1, the last bar of
    // a two-bar sentence.
    EXPECT_EQ(first->endBar(), 1);
    // The count is not lowered to match, so three repeats now have two endings.
    EXPECT_EQ(entry.repeatcount(), 3);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].find("\"Verse\""), std::string::npos) << dropped[0];
    EXPECT_NE(dropped[0].find("\"Bridge\""), std::string::npos) << dropped[0];
}

TEST_F(LilyModelTest, AnEntryAmongItsOwnEndingsIsRefusedOnLoad) {
    // Depth 0 puts the entry directly among its own endings; depth 2 closes the loop through two
    // further entries, so a check of direct children alone would miss it.
    for (int depth : {0, 2}) {
        auto entry = std::make_shared<LilyInfo>(sentence);
        entry->setRepeatcount(2);
        auto inner = entry;
        std::vector<std::shared_ptr<LilyInfo>> chain{entry};
        for (int i = 0; i < depth; ++i) {
            auto next = std::make_shared<LilyInfo>(sentence);
            next->setRepeatcount(2);
            inner->setAlternatives({next});
            inner = next;
            chain.push_back(next);
        }
        inner->setAlternatives({entry});  // the cycle closes here
        EXPECT_TRUE(entry->reaches(inner.get()));
        V::Dict root;
        root["sentences"] = V::listOf(std::vector<std::shared_ptr<KxSentence>>{sentence});
        root["entry"] = V(entry);
        std::string error;
        auto data = vd::ArchiveWriter::archivedData(V(root), &error);
        auto result = vd::ArchiveReader::unarchive(data);
        EXPECT_FALSE(result.ok()) << "depth " << depth;
        // Entries own their endings through shared pointers, so a closed loop would never be
        // freed. Emptying each list breaks it.
        for (auto& e : chain) e->setAlternatives({});  // let the test's own cycle go
    }
}

TEST_F(LilyModelTest, TemplatesAndIdentifiersFollowTheStaffType) {
    const auto& t = LilyStaff::templates();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0]->name(), std::optional<std::string>("Melody"));
    EXPECT_EQ(t[1]->name(), std::optional<std::string>("ChordName"));
    EXPECT_EQ(t[2]->name(), std::optional<std::string>("ChordCompornent"));
    EXPECT_EQ(&LilyStaff::templates(), &t) << "built once";
    // The position of a template in the list is also its type number, so the order of the list
    // matters.
    for (int type = 0; type < 3; ++type) {
        auto s = t[std::size_t(type)]->copy();
        EXPECT_EQ(s->type(), type);
        EXPECT_EQ(s->name(), t[std::size_t(type)]->name());
        EXPECT_EQ(s->melodyTrack(), 0);
        EXPECT_EQ(s->instrumentName(), std::nullopt);
    }
    // Only the melody identifier takes its prefix from the staff type; the left-hand and dynamics
    // prefixes are the same for all three.
    const char* melodyIds[] = {"melodyAA", "chordAA", "compornentAA"};
    for (int type = 0; type < 3; ++type) {
        LilyStaff s(type, "x");
        s.setMelodyIdentifier("AA");
        s.setLeftHandIdentifier("AA");
        s.setDynamicsIdentifier("AA");
        EXPECT_EQ(s.melodyIdentifier(), melodyIds[type]);
        EXPECT_EQ(s.leftHandIdentifier(), "leftAA");
        EXPECT_EQ(s.dynamicsIdentifier(), "dynamicsAA");
    }
    // A type outside the three known ones has no prefix, and its melody identifier stays empty
    // instead of becoming a bare "A".
    LilyStaff odd(7, "x");
    odd.setMelodyIdentifier("A");
    EXPECT_EQ(odd.melodyIdentifier(), "");
}

TEST_F(LilyModelTest, AConfigurationAppliesOnlyToTheControllerThatMadeIt) {
    KxLilyConfig c;
    // A configuration without a plug-in name applies to no controller; a missing name is not a
    // wildcard.
    EXPECT_FALSE(c.isApplicableTo(KxLilyConfig::kLeadSheetPluginName));
    c.setPluginName(std::string("KxLeadSheet"));
    EXPECT_TRUE(c.isApplicableTo(KxLilyConfig::kLeadSheetPluginName));
    c.setPluginName(std::string("KxBigBand"));
    EXPECT_FALSE(c.isApplicableTo(KxLilyConfig::kLeadSheetPluginName));
}

}  // namespace
