// The export log's tail: the newest output within its limits, what was cut
// counted, and a taker that is told once per batch and shown either what
// follows its copy or, after a cut, the whole tail anew.
#include <gtest/gtest.h>

#include "lilypond/LilyLogTail.h"

TEST(LilyLogTail, TheTakerGetsWhatIsNewAndIsToldOncePerBatch) {
    LilyLogTail tail(100, 10);
    EXPECT_TRUE(tail.add("one\n"));
    EXPECT_FALSE(tail.add("two\n")) << "a wake-up is already on its way";
    auto taken = tail.take();
    EXPECT_FALSE(taken.replace);
    EXPECT_EQ(taken.text, "one\ntwo\n");
    EXPECT_EQ(taken.cutBytes, 0u);
    EXPECT_TRUE(tail.take().text.empty());
    EXPECT_TRUE(tail.add("three"));
    EXPECT_EQ(tail.take().text, "three");
    tail.clear();
    EXPECT_TRUE(tail.add("again"));
    EXPECT_EQ(tail.take().text, "again");
}

TEST(LilyLogTail, CutsFromTheFrontAtALineEndOrACharacterStart) {
    struct Case {
        const char* what;
        std::size_t maxBytes, maxLines;
        std::vector<std::string> pieces;
        std::string kept;
    };
    const Case cases[] = {
        {"bytes, at a line end", 10, 100, {"aaaa\nbbbb\n", "cc\n"}, "bbbb\ncc\n"},
        {"line ends", 100, 2, {"a\nb\n", "c\nd"}, "b\nc\nd"},
        {"a piece larger than the log", 6, 100, {"early\n", "0123456789"}, "456789"},
        // "é" is two bytes, "€" three: a cut never splits one.
        {"within a line, at a character", 4, 100, {"ééé€"}, "€"},
        {"within a line, at a character", 4, 100, {"aé€"}, "€"},
    };
    for (const auto& c : cases) {
        LilyLogTail tail(c.maxBytes, c.maxLines);
        std::size_t total = 0;
        for (const auto& piece : c.pieces) {
            tail.add(piece);
            total += piece.size();
        }
        const auto taken = tail.take();
        EXPECT_TRUE(taken.replace) << c.what;
        EXPECT_EQ(taken.text, c.kept) << c.what;
        EXPECT_EQ(taken.cutBytes + taken.text.size(), total) << c.what;
    }
}

TEST(LilyLogTail, ACutAfterATakeShowsTheWholeTailAnew) {
    LilyLogTail tail(8, 100);
    tail.add("1234\n");
    EXPECT_EQ(tail.take().text, "1234\n");
    tail.add("56\n");
    EXPECT_FALSE(tail.take().replace) << "still within the limit";
    tail.add("789\n");
    const auto taken = tail.take();
    EXPECT_TRUE(taken.replace);
    EXPECT_EQ(taken.text, "56\n789\n");
    EXPECT_EQ(taken.cutBytes, 5u);
    EXPECT_EQ(LilyLogTail::cutNote(taken.cutBytes), "… 5 bytes of earlier output cut …\n");
    // A long flood in small pieces keeps the tail exact.
    for (int i = 0; i < 100000; ++i) tail.add("ab\n");
    EXPECT_EQ(tail.take().text, "ab\nab\n");
}
