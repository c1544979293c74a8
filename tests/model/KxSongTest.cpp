// The song without a window: its command scope (one lock for nested
// operations, observers told after the lock is released, undo and redo as
// commands), its lists and its join.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "model/KxChordContainer.h"
#include "model/KxPerformance.h"
#include "model/KxSentence.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"

namespace {

// Whether another thread could take the lock now.
bool lockIsFree(KxModelLock& lock) {
    // The calling thread may itself hold the lock, so its own try_lock would not tell what another
    // thread would get. The helper gives the lock back at once and is joined before `free` is
    // read, so the captured references stay valid and the read cannot race.
    bool free = false;
    std::thread([&] {
        if (lock.try_lock()) {
            free = true;
            lock.unlock();
        }
    }).join();
    return free;
}

class KxSongTest : public ::testing::Test {
protected:
    KxSong song;
    // gtest builds a new fixture for each test, so each has its own song, but the center is the
    // shared default one. That is why the registrations sit in local ObserverTokens and not in the
    // fixture.
    vd::NotificationCenter& center = vd::NotificationCenter::defaultCenter();
};

TEST_F(KxSongTest, NestedCommandsTakeTheLockOnceAndObserversRunAfterItIsReleased) {
    std::vector<bool> freeWhenTold;
    // `freeWhenTold` is declared before the token and so destroyed after it, which keeps the
    // callback's reference valid for as long as the token lives.
    vd::ObserverToken token(center, center.addObserver(kSentenceDidChangeForControllerNotification, nullptr,
                                                       [&](const vd::Notification&) {
                                                           freeWhenTold.push_back(lockIsFree(song.modelLock()));
                                                       }));
    {
        // The enclosing block sets the command's lifetime: `outer` ends at the closing brace, and
        // the checks below the block rely on that.
        KxSong::Command outer(song);
        EXPECT_TRUE(KxSong::isCommandRunning());
        // Each list operation opens a command of its own inside this one.
        song.newSentence();
        song.newSentence();
        // Two inner commands have ended by now, so this fails if the end of a nested command gives
        // up the outer one's lock.
        EXPECT_FALSE(lockIsFree(song.modelLock()));
        EXPECT_TRUE(freeWhenTold.empty());
    }
    EXPECT_FALSE(KxSong::isCommandRunning());
    EXPECT_TRUE(lockIsFree(song.modelLock()));
    // Each new sentence is announced (its name and the list), all after the release.
    EXPECT_GE(freeWhenTold.size(), 2u);
    // all_of is true for an empty list, so the size check before it is what gives this one its
    // meaning.
    EXPECT_TRUE(std::all_of(freeWhenTold.begin(), freeWhenTold.end(), [](bool free) { return free; }));
    EXPECT_EQ(song.sentences().size(), 2u);
    EXPECT_EQ(song.sentences()[1]->document(), &song);
    EXPECT_EQ(song.sentences()[1]->song(), &song);
}

TEST_F(KxSongTest, UndoAndRedoRunAsCommands) {
    auto sentence = song.newSentence();
    // Closes the undo step that holds the new sentence. Without this the action registered below
    // could share its step, and the two undo calls could not be told apart.
    song.undoManager()->endUserAction();
    std::vector<bool> inCommand;
    vd::ObserverToken token(center, center.addObserver(kSentenceDidChangeForControllerNotification, nullptr,
                                                       [&](const vd::Notification&) {
                                                           inCommand.push_back(song.isInCommand());
                                                       }));
    // A setter's inverse registered on the sentence runs inside the undo.
    bool undoneUnderLock = false;
    // The closure only records the lock's state and registers no inverse, so the redo further down
    // has just the sentence to bring back.
    song.undoManager()->registerUndo(this, [&] { undoneUnderLock = !lockIsFree(song.modelLock()); });
    song.undoManager()->endUserAction();
    song.undoManager()->undo();
    EXPECT_TRUE(undoneUnderLock);
    song.undoManager()->undo();
    EXPECT_TRUE(song.sentences().empty());
    song.undoManager()->redo();
    EXPECT_EQ(song.sentences().size(), 1u);
    EXPECT_GE(inCommand.size(), 2u);
    // Here too an empty list would pass, hence the count of two before it: one for the undo that
    // removes the sentence, one for the redo.
    EXPECT_TRUE(std::none_of(inCommand.begin(), inCommand.end(), [](bool in) { return in; }));
    EXPECT_TRUE(lockIsFree(song.modelLock()));
}

TEST_F(KxSongTest, PerformanceOrderChangesAreAnnouncedForThePlayer) {
    int announced = 0;
    vd::ObserverToken token(center, center.addObserver(kPerformanceOrderDidChangeNotification, &song,
                                                       [&](const vd::Notification&) { ++announced; }));
    auto sentence = song.newSentence();
    auto entry = std::make_shared<KxPerformance>(sentence);
    song.addPerformanceOrder(entry, nullptr);
    song.removePerformanceOrder(entry, nullptr);
    // The observer is in place before newSentence(), so exactly two also shows that creating a
    // sentence does not post this notification.
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(song.performanceOrder().empty());
}

TEST_F(KxSongTest, TheJoinCopiesEveryEntryAtItsOffsetAndSurvivesASaveAndOpen) {
    auto a = song.newSentence();
    auto b = song.newSentence();
    for (const auto& s : {a, b}) song.addPerformanceOrder(std::make_shared<KxPerformance>(s), nullptr);
    // The order is now a, b, a, so b's bars start after one length of a, and the joined length is
    // twice a plus b.
    song.addPerformanceOrder(std::make_shared<KxPerformance>(a), nullptr);
    ASSERT_TRUE(song.isEnabledConvertPerformance());
    auto chord = std::make_shared<KxChordContainer>();
    chord->setSentence(b.get());
    chord->setBar_noUndo(2, 0, 0, 960);
    // The chord enters b after the entries were made, so the join has to read the tracks at the
    // time it runs.
    b->chordTrack()->addContents(chord);

    auto joined = song.convertPerformanceOrderToSentence();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->noOfBars(), a->noOfBars() * 2 + b->noOfBars());
    const int offset = a->noOfBars();
    const auto& chords = joined->chordTrack()->contents();
    EXPECT_TRUE(std::any_of(chords.begin(), chords.end(), [&](const auto& c) { return c->bar() == offset + 2; }));
    EXPECT_EQ(joined->document(), &song);
    EXPECT_EQ(song.sentences().back(), joined);

    std::string error;
    const auto bytes = song.archivedData(error);
    ASSERT_FALSE(bytes.empty()) << error;
    KxSong back;
    ASSERT_TRUE(back.loadArchive(bytes, error)) << error;
    // The three are a, b and the joined one, which sits last at index 2.
    ASSERT_EQ(back.sentences().size(), 3u);
    EXPECT_EQ(back.sentences()[2]->noOfBars(), joined->noOfBars());
    EXPECT_EQ(back.sentences()[2]->document(), &back);
    EXPECT_EQ(back.sentenceNo(), song.sentenceNo());
}

TEST_F(KxSongTest, AFileThatDoesNotDecodeLeavesTheSongAsItWas) {
    auto sentence = song.newSentence();
    std::string error;
    const std::vector<std::uint8_t> junk{1, 2, 3, 4};
    EXPECT_FALSE(song.loadArchive(junk, error));
    EXPECT_FALSE(error.empty());
    // ASSERT rather than EXPECT, because the next line indexes the list. That line compares shared
    // pointers, so an equal but rebuilt sentence would not pass.
    ASSERT_EQ(song.sentences().size(), 1u);
    EXPECT_EQ(song.sentences()[0], sentence);
}

}  // namespace
