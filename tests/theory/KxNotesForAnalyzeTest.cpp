/*
 * Fills a table of twelve notes and reads it back by index. The caller names the place of each
 * store, and passing noOfNotes() appends. The degree is derived from the note number and the
 * velocity comes back scaled, while reads outside the table answer fixed values.
 */
#include <gtest/gtest.h>

#include "theory/KxNotesForAnalyze.h"

TEST(KxNotesForAnalyze, StoresNotesInOrderWithDegreeAndScaledVelocity) {
    KxNotesForAnalyze notes;
    EXPECT_EQ(notes.noOfNotes(), 0);
    notes.setNotesInf(60, 127, 960, false, notes.noOfNotes());
    notes.setNotesInf(71, 64, 480, true, notes.noOfNotes());
    notes.setNotesInf(0, 0, 0, false, notes.noOfNotes());

    EXPECT_EQ(notes.noOfNotes(), 3);
    EXPECT_EQ(notes.noteNoAtIndex(0), 60);
    EXPECT_EQ(notes.degreeAtIndex(0), 1);    // C
    // The degree is the note number modulo 12, plus 1: 71 % 12 is 11, which gives 12.
    EXPECT_EQ(notes.degreeAtIndex(1), 12);   // B
    EXPECT_EQ(notes.degreeAtIndex(2), 1);
    EXPECT_EQ(notes.velocityAtIndex(0), 100);
    // Velocity is scaled from 127 to 100 and cut to a whole number: 64 * 100 / 127 is 50.4, so 50.
    EXPECT_EQ(notes.velocityAtIndex(1), 50);
    EXPECT_EQ(notes.velocityAtIndex(2), 0);
    EXPECT_EQ(notes.noteLenghAtIndex(1), 480);
    EXPECT_FALSE(notes.isDoubleAtIndex(0));
    EXPECT_TRUE(notes.isDoubleAtIndex(1));
}

TEST(KxNotesForAnalyze, ThirteenthNoteAndBadPlacesAreDropped) {
    KxNotesForAnalyze notes;
    for (int i = 0; i < 13; ++i) notes.setNotesInf(std::uint8_t(48 + i), 100, 960, false, notes.noOfNotes());
    EXPECT_EQ(notes.noOfNotes(), 12);
    EXPECT_EQ(notes.noteNoAtIndex(11), 59);

    KxNotesForAnalyze other;
    other.setNotesInf(60, 100, 960, false, -1);
    other.setNotesInf(60, 100, 960, false, 12);
    EXPECT_EQ(other.noOfNotes(), 0);

    // Storing again at counted places never counts past the places there are.
    for (int i = 0; i < 20; ++i) other.setNotesInf(60, 100, 960, false, 0);
    // Each accepted store counts, even over a place already filled, until the count stands at 12.
    EXPECT_EQ(other.noOfNotes(), 12);
}

TEST(KxNotesForAnalyze, PlacesOutsideTheTableAnswerAllOnes) {
    KxNotesForAnalyze notes;
    notes.setNotesInf(60, 100, 960, true, 0);
    for (int index : {-1, 12, 1000}) {
        EXPECT_EQ(notes.noteNoAtIndex(index), 255);
        EXPECT_EQ(notes.degreeAtIndex(index), 255);
        EXPECT_EQ(notes.noteLenghAtIndex(index), -1);
        EXPECT_EQ(notes.velocityAtIndex(index), -1);
        EXPECT_FALSE(notes.isDoubleAtIndex(index));
    }
}

TEST(KxNotesForAnalyze, LongLengthsDoNotWrapNegative) {
    KxNotesForAnalyze notes;
    notes.setNotesInf(60, 100, 32767, false, 0);
    notes.setNotesInf(62, 100, 32768, false, 1);
    notes.setNotesInf(64, 100, 3840 * 20, false, 2);
    EXPECT_EQ(notes.noteLenghAtIndex(0), 32767);
    // Lengths stop at the signed 16-bit maximum. Wrapped, 32768 would turn negative, and the 76800
    // below would become 11264, a wrong length that looks plausible.
    EXPECT_EQ(notes.noteLenghAtIndex(1), 32767);
    EXPECT_EQ(notes.noteLenghAtIndex(2), 32767);
}
