#include <gtest/gtest.h>

#include <QTest>

#include "RowEditTestSupport.h"
#include "theory/KxPercussionInfo.h"
#include "views/KxRhythmClefTrackView.h"
#include "views/KxRhythmTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// A rhythm track in piano roll with its row and its header; the header lays
// the drum map out in lanes, as the sentence editor's pairing does.
class RhythmRowTest : public EditRowTest {
public:
    void SetUp() override {
        EditRowTest::SetUp();
        track->setViewType(3);
        rhythm = std::make_unique<KxRhythmTrackView>();
        rhythm->setSentenceEdtior(&editor);
        rhythm->setInstrument(track.get());
        track->setNoteView(rhythm.get());
        rhythm->initEntryContainer();
        header.setSentenceEdtior(&editor);
        header.setInstrument(track.get());
        track->setClefView(&header);
        drums({35, 36, 38, 42, 46});
        rhythm->resize(KxTrackGeometry::sentenceWidth(1, 4, 4, 4), int(rhythm->height()));
        settle();
    }
    void TearDown() override {
        track->setClefView(nullptr);
        track->setNoteView(nullptr);
        EditRowTest::TearDown();
    }
    void drums(const std::vector<int>& numbers) {
        KxTrack::DrumMap map;
        for (int n : numbers) map.push_back(std::make_shared<KxPercussionInfo>(n, "Drum" + std::to_string(n)));
        track->setDrumsetMap(map);
    }
    // A drum hit of a note number, with the bounds the row gives it.
    std::shared_ptr<KxNoteContainer> hit(int bar, int beat, int number) {
        auto c = note(bar, beat, 0, 480);
        c->setNote_noUndo(std::make_shared<KxNote>(number, 127, KxNote::kChordVoice));
        c->setBounds(rhythm->convertRect(c.get()));
        return c;
    }
    void pick(const std::vector<std::shared_ptr<KxNoteContainer>>& notes) {
        rhythm->setSelectedContainers({notes.begin(), notes.end()});
    }
    int numberAt(double y) const {
        const auto n = rhythm->convertNoteFromPoint({10, y});
        return n ? n->realNoteNumber() : -1;
    }

    KxRhythmClefTrackView header;
    std::unique_ptr<KxRhythmTrackView> rhythm;
};

TEST_F(RhythmRowTest, LanesMapPitchesToHeightsAndBack) {
    // Clicks: lane i takes y from 30 + 8i up to 38 + 8i (exclusive); below
    // lane 0 is lane 0, above the top lane is the top lane.
    const std::pair<double, int> clicks[] = {{0, 35},  {29.9, 35}, {30, 35}, {37.9, 35}, {38, 36},
                                             {46, 38}, {61.9, 42}, {62, 46}, {250, 46}};
    for (auto [y, number] : clicks) EXPECT_EQ(numberAt(y), number) << "y " << y;
    const auto clicked = rhythm->convertNoteFromPoint({10, 40});
    EXPECT_EQ(clicked->velocity(), 127);
    EXPECT_EQ(clicked->kind(), KxNote::kChordVoice);

    // Notes sit 4 above their lane's reference height, 4 when in no lane.
    const std::pair<int, float> heights[] = {{35, 34}, {36, 42}, {38, 50}, {46, 66}, {60, 4}};
    for (auto [number, y] : heights) {
        const KxNoteInfo info = rhythm->convertHeightFromNote(std::make_shared<KxNote>(number, 127, 2), 1);
        EXPECT_EQ(info.height, y) << "note " << number;
        EXPECT_FALSE(info.inGclef);
        EXPECT_TRUE(info.ledgerLines.empty());
        EXPECT_EQ(info.middleLine, 0);
        EXPECT_EQ(numberAt(y - 4), y > 4 ? number : 35);  // and back
    }
    // A hit's rectangle is centred on its lane.
    auto c = hit(1, 0, 38);
    EXPECT_NEAR(c->bounds().y + c->bounds().height / 2, 50, 1);
    EXPECT_FALSE(rhythm->isClickInRedBelt({10, 50}));

    drums({});
    EXPECT_EQ(rhythm->convertNoteFromPoint({10, 40}), nullptr);
    EXPECT_EQ(rhythm->convertHeightFromNote(std::make_shared<KxNote>(35, 127, 2), 1).height, 4);
}

TEST_F(RhythmRowTest, OnlyTheFirst23DrumsHaveLanes) {
    std::vector<int> numbers;
    for (int i = 0; i < 26; ++i) numbers.push_back(30 + i);
    drums(numbers);
    // The hidden entries keep height 0: a walk over them would answer the
    // last hidden drum for every click.
    EXPECT_EQ(numberAt(250), 30 + 22);
    EXPECT_EQ(numberAt(100), 30 + (100 - 30) / 8);
    EXPECT_EQ(numberAt(0), 30);
    EXPECT_EQ(rhythm->convertHeightFromNote(std::make_shared<KxNote>(30 + 24, 127, 2), 1).height, 4);
    EXPECT_EQ(rhythm->convertHeightFromNote(std::make_shared<KxNote>(30 + 22, 127, 2), 1).height, 30 + 8 * 22 + 4);
}

TEST_F(RhythmRowTest, RowHeights) {
    EXPECT_EQ(rhythm->height(), 260);
    EXPECT_EQ(rhythm->maxHeight(), 260);
    EXPECT_EQ(header.height(), 260);
    track->setExpand(false);
    EXPECT_EQ(rhythm->height(), 18);
    EXPECT_EQ(rhythm->maxHeight(), 260);
    EXPECT_EQ(header.height(), 18);
}

TEST_F(RhythmRowTest, LaneMovesStepOneLaneAndStopAtTheEnds) {
    struct Case {
        int from;
        bool up;
        int to;
    };
    const Case cases[] = {
        {36, true, 38}, {38, false, 36}, {46, true, 46},  // the top lane keeps its notes
        {35, false, 35},                                    // and lane 0 too
        {60, true, 46}, {60, false, 35},                    // from no lane to the end lane
    };
    for (const Case& k : cases) {
        auto c = hit(2, 0, k.from);
        pick({c});
        settle();
        k.up ? rhythm->moveUp() : rhythm->moveDown();
        sentence->undo.endUserAction();
        EXPECT_EQ(c->note()->realNoteNumber(), k.to) << k.from << (k.up ? " up" : " down");
        EXPECT_EQ(c->note()->kind(), KxNote::kChordVoice);
        EXPECT_EQ(vd::Beep::count(), 0);
        // One step, even where the note stays in its end lane.
        EXPECT_EQ(sentence->undo.undoCount(), 1u);
        EXPECT_EQ(sentence->undo.undoActionName(), "ChangePitch");
        sentence->undo.undo();
        EXPECT_EQ(c->note()->realNoteNumber(), k.from);
        track->removeContents(c);
    }
}

TEST_F(RhythmRowTest, ABlockedOrTiedMoveBeeps) {
    auto a = hit(1, 0, 36);
    hit(1, 0, 38);  // the lane above is taken at that time
    pick({a});
    settle();
    rhythm->moveUp();
    sentence->undo.endUserAction();
    EXPECT_EQ(a->note()->realNoteNumber(), 36);
    EXPECT_EQ(vd::Beep::count(), 1);
    EXPECT_EQ(sentence->undo.undoActionName(), "ChangePitch");

    auto b = hit(2, 0, 36);
    hit(2, 1, 36);
    b->setTie(1);
    pick({b});
    settle();
    rhythm->moveUp();
    EXPECT_EQ(b->note()->realNoteNumber(), 36);
    EXPECT_EQ(vd::Beep::count(), 1);

    // No octave between drums.
    auto c = hit(3, 0, 36);
    pick({c});
    settle();
    QTest::keyClick(rhythm.get(), Qt::Key_Up, Qt::ShiftModifier);
    rhythm->moveDownAndModifySelection();
    EXPECT_EQ(c->note()->realNoteNumber(), 36);
    EXPECT_EQ(vd::Beep::count(), 2);
    EXPECT_EQ(sentence->undo.undoCount(), 0u);
}

TEST_F(RhythmRowTest, TheEntryNoteStepsLanesAndIgnoresOctaves) {
    auto entry = rhythm->entryNoteContainer();
    entry->setNote_noUndo(std::make_shared<KxNote>(36, 127, 2));
    rhythm->moveUpEntryNote(false);
    EXPECT_EQ(entry->note()->realNoteNumber(), 38);
    rhythm->moveUpEntryNote(true);
    rhythm->moveDownEntryNote(true);
    EXPECT_EQ(entry->note()->realNoteNumber(), 38);
    rhythm->moveDownEntryNote(false);
    rhythm->moveDownEntryNote(false);
    rhythm->moveDownEntryNote(false);
    EXPECT_EQ(entry->note()->realNoteNumber(), 35);

    // Caps Lock: the arrows move the entry note, the letter keys the notes.
    auto n = hit(1, 0, 36);
    pick({n});
    vd::CapsLock::setSwitchState(true);
    QTest::keyClick(rhythm.get(), Qt::Key_Up);
    EXPECT_EQ(entry->note()->realNoteNumber(), 36);
    EXPECT_EQ(n->note()->realNoteNumber(), 36);
    QTest::keyClick(rhythm.get(), 'U');
    EXPECT_EQ(n->note()->realNoteNumber(), 38);
    EXPECT_EQ(entry->note()->realNoteNumber(), 36);
}

TEST_F(RhythmRowTest, RowDrawsLanesBarLinesAndANoteInItsLane) {
    track->setCreateKindStatus(0);
    auto c = hit(1, 1, 38);  // lane 2: centred at 50
    const QImage image = renderOf(*rhythm);
    save(image, "row_rhythm");
    const int x = 20;  // inside bar 1, beat 0, away from the notes
    EXPECT_EQ(at(image, x, 35), QColor(230, 230, 230));  // lane 0 shaded
    EXPECT_TRUE(isWhite(at(image, x, 43)));               // lane 1 not
    EXPECT_EQ(at(image, x, 32 + 8 * 22 + 4), QColor(230, 230, 230));  // lane 22, the top one
    EXPECT_TRUE(isWhite(at(image, x, 32 + 8 * 23 + 4)));              // above the lanes
    const int bar2 = rhythm->convertXposFrombar(2, 0, 0);
    EXPECT_TRUE(isDark(at(image, bar2, 100)));                        // a bar line over the lanes
    EXPECT_FALSE(isDark(at(image, bar2, 240)));                       // not above them
    const vd::Rect r = c->bounds();
    const int cx = int(r.x + r.width / 2);
    EXPECT_FALSE(isWhite(at(image, cx, 50)));  // the note, in its lane
    EXPECT_TRUE(isWhite(at(image, cx, 43)) || at(image, cx, 43) == QColor(230, 230, 230));
}

TEST_F(RhythmRowTest, AMessageKindRowShowsOnlyBeatLines) {
    track->setCreateKindStatus(13);
    const QImage image = renderOf(*rhythm);
    const int bar2 = rhythm->convertXposFrombar(2, 0, 0);
    EXPECT_FALSE(isDark(at(image, bar2, 100)));
    EXPECT_NE(at(image, 20, 35), QColor(230, 230, 230));
    EXPECT_FALSE(isWhite(at(image, rhythm->convertXposFrombar(1, 1, 0), 200)));  // the beat line
}

TEST_F(RhythmRowTest, TheHeaderNamesEachLanesDrum) {
    header.resize(120, 260);
    const QImage image = renderOf(header);
    save(image, "header_rhythm_names");
    // A name beside each laid-out lane, none beside the empty ones.
    // (The header is tinted: count the dark pixels of the letters.)
    auto letters = [&](int yUp) {
        int n = 0;
        for (int x = 4; x < 60; ++x)
            for (int y = yUp; y < yUp + 6; ++y) n += isDark(at(image, x, y)) ? 1 : 0;
        return n;
    };
    for (int lane = 0; lane < 5; ++lane) EXPECT_GT(letters(30 + 8 * lane + 1), 5) << lane;
    EXPECT_EQ(letters(30 + 8 * 7 + 1), 0);
}

}  // namespace
