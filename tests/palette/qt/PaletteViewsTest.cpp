/*
 * Drives the chord palette's views with simulated mouse and key events and checks what reaches a
 * fake palette: its current, previous and target chords, the commands it gets and the notes left
 * sounding. The matrix and chord name views are given that palette by pointer, while the guide
 * images and the staff layout are checked as plain functions of their input. Each test builds its
 * own objects, but the steps within a test build on the state earlier steps left, so their order
 * matters. Points on the matrix are y-up, and pixel() turns them into widget coordinates.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "FakeChordPalette.h"
#include "palette/ui/KxBeforeChordView.h"
#include "palette/ui/KxChordMatrixGuide.h"
#include "palette/ui/KxChordMatrixView.h"
#include "palette/ui/KxChordPaletteView.h"
#include "palette/ui/KxChordStaffView.h"
#include "palette/ui/KxCurrentChordView.h"
#include "theory/KxNote.h"

namespace {

// The widget pixel of a y-up point of the matrix view.
QPoint pixel(int x, int yUp) { return {x, KxChordMatrixView::kHeight - 1 - yUp}; }

}  // namespace

// The grid starts at x 40 and y 0 with cells of 20, so column = (x - 40) / 20 + 1 and row = y / 20
// + 1, rounded down. The point 379, 239 gives 339 / 20 = 16 and 239 / 20 = 11, hence column 17 and
// row 12; one step further either way is outside.
TEST(KxChordMatrixView, MapsTheGridEdges) {
    struct Case {
        int x, y;
        bool inside;
        int row, column;
    } cases[] = {{39, 0, false, 0, 0},  {380, 0, false, 0, 0},   {40, 240, false, 0, 0}, {40, 0, true, 1, 1},
                 {379, 239, true, 12, 17}, {59, 19, true, 1, 1}, {60, 20, true, 2, 2}};
    for (const Case& c : cases) {
        int row = 0, column = 0;
        EXPECT_EQ(KxChordMatrixView::cellAt(QPoint(c.x, c.y), row, column), c.inside) << c.x << "," << c.y;
        // Outside the grid only the false result is promised here; what cellAt leaves in row and
        // column is not checked.
        if (c.inside) {
            EXPECT_EQ(std::pair(row, column), std::pair(c.row, c.column)) << c.x << "," << c.y;
        }
    }
}

TEST(KxChordMatrixView, APickMakesTheCurrentChordAndSoundsWhileHeld) {
    FakeChordPalette palette;
    KxChordMatrixView view;
    view.setChordPalette(&palette);

    // One pixel left of the first column, then one above the top row: neither may select a cell or
    // make a chord.
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixel(39, 10));
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixel(40, 240));
    EXPECT_EQ(view.selectedRow(), -1);
    EXPECT_FALSE(palette.cur);

    QTest::mousePress(&view, Qt::LeftButton, {}, pixel(40, 0));  // bV major triad
    EXPECT_EQ(view.selectedRow(), 1);
    EXPECT_EQ(view.selectedColumn(), 1);
    ASSERT_TRUE(palette.cur);
    EXPECT_EQ(palette.cur->chordNameInKey(), "Gb");
    EXPECT_EQ(palette.view, KxChordViewRole::Current);
    // One more than the triad's three tones; the four-tone Dm7 in the last test likewise leaves 5.
    EXPECT_EQ(palette.output.hanging(), 4);
    palette.part.destId = 99;  // the sentence changes under the held button
    QTest::mouseRelease(&view, Qt::LeftButton, {}, pixel(40, 0));
    // The count falls to 0 only if the release ends the very notes the press began, although the
    // part's destId has changed in between.
    EXPECT_EQ(palette.output.hanging(), 0);

    // Lock off: the first pick becomes the previous chord at the second.
    auto first = palette.cur;
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixel(379, 239));  // VII madd9
    EXPECT_EQ(palette.cur->chordNameInKey(), "Bmadd9");
    EXPECT_EQ(palette.before, first);
    // Lock on: the previous chord stays.
    palette.beforeLock = true;
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixel(140, 150));  // row 8 (V), column 6 (add9)
    EXPECT_EQ(palette.cur->chordNameInKey(), "Gadd9");
    EXPECT_EQ(palette.before, first);

    // Smoothing leads the new chord toward the previous one; in A minor the rows are A minor's.
    palette.sentence = KxSentenceKey{"A ", 1};
    palette.smoothing = true;
    // Selects the cell and makes the chord without a mouse event, so the result depends on the
    // palette's state alone.
    view.setRow(8, 3);
    view.createChord();
    auto expected = KxChord::createChordFromMatrixRow(8, 3, "A ");
    // beforeLock is still on, so the previous chord is still the first pick, Gb, and not the Gadd9
    // just replaced. The expected chord must be led toward that same one.
    expected->smoothingBy(first.get());
    std::vector<std::shared_ptr<KxNote>> a, b;
    palette.cur->componentKxNotes(a);
    expected->componentKxNotes(b);
    ASSERT_EQ(a.size(), b.size());
    // Pitches are compared one by one because the name below confirms only the key and the cell,
    // not how the chord was led.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->realNoteNumber(), b[i]->realNoteNumber());
    EXPECT_EQ(palette.cur->chordNameInKey(), "E7");

    // Without a chord-notes track a pick sounds nothing.
    palette.hasTrack = false;
    // Earlier picks have already filled the list, so only its growth tells. The click at 45, 5
    // falls in row 1, column 1, so the silence does not come from missing the grid.
    const std::size_t sent = palette.output.notes.size();
    QTest::mouseClick(&view, Qt::LeftButton, {}, pixel(45, 5));
    EXPECT_EQ(palette.output.notes.size(), sent);
}

TEST(KxChordMatrixView, HoverGuideFollowsTheMouseAndTheMode) {
    FakeChordPalette palette;
    KxChordMatrixView view;
    QLabel guide;
    view.setChordPalette(&palette);
    view.setGuideField(&guide);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::mouseMove(&view, pixel(85, 145));  // row 8, column 3: G7
    EXPECT_TRUE(view.isMouseInView());
    EXPECT_EQ(view.mouseInRow(), 8);
    EXPECT_EQ(view.mouseInColumn(), 3);
    EXPECT_EQ(guide.text(), "G7  Dominant");
    // At y 10 this would be row 1 if x were ignored; the hovered cell must stay at row 8.
    QTest::mouseMove(&view, pixel(20, 10));  // left of the grid: the cell stays
    EXPECT_EQ(view.mouseInRow(), 8);
    EXPECT_EQ(guide.text(), "G7  Dominant");

    // Only the palette's sentence changes, and the next move must read it afresh. Row 7 is the
    // key's own root, so it now gives A and no longer C.
    palette.sentence = KxSentenceKey{"A ", 1};
    QTest::mouseMove(&view, pixel(285, 125));  // row 7, column 13: Am6
    EXPECT_EQ(guide.text(), "Am6  Tonic");

    // sendEvent delivers at once, so the checks below need no event loop and no real pointer
    // movement.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isMouseInView());
    EXPECT_EQ(view.mouseInRow(), -1);
    EXPECT_EQ(guide.text(), "");
}

TEST(KxChordMatrixView, KeysActOnThePalette) {
    FakeChordPalette palette;
    KxChordMatrixView view;
    view.setChordPalette(&palette);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right})
        QTest::keyClick(&view, key);
    // The whole map is compared, so a stray command fails too; the second Right shows that each
    // key press counts.
    EXPECT_EQ(palette.commands, (std::map<std::string, int>{{"send", 1}, {"startStop", 1}, {"left", 1}, {"right", 2}}));
}

TEST(KxChordMatrixGuide, MarksEachFunctionalCellOfTheMode) {
    using F = KxChordMatrixGuide::Function;
    EXPECT_EQ(KxChordMatrixGuide::markOfGuide("  Tonic").function, F::Tonic);
    EXPECT_TRUE(KxChordMatrixGuide::markOfGuide("  substitute_SubDominantMinor").substitute);
    EXPECT_EQ(KxChordMatrixGuide::markOfGuide("  substitute_SubDominantMinor").function, F::SubDominantMinor);
    // A dominant of another degree has a function of its own and must not be taken for the plain
    // Dominant.
    EXPECT_EQ(KxChordMatrixGuide::markOfGuide("  DominantForIIm7").function, F::SecondaryDominant);
    // The leading word decides; the dominant named in the brackets does not change the function.
    EXPECT_EQ(KxChordMatrixGuide::markOfGuide("  substitute_SubDominant (DominantForIIIm7)").function, F::SubDominant);
    EXPECT_EQ(KxChordMatrixGuide::markOfGuide("").function, F::None);

    // Cell colours in the images: G7 is a dominant in both modes, C (I) a tonic only in major.
    auto colorAt = [](const QImage& image, int row, int column) {
        // Samples near the cell's upper left corner: row 8, column 3 reads x 40 + 40 + 3 = 83 and
        // y-up 140 + 17 = 157.
        return image.pixelColor(40 + 20 * (column - 1) + 3, KxChordMatrixGuide::kHeight - 1 - (20 * (row - 1) + 17));
    };
    const QImage& major = KxChordMatrixGuide::imageNamed("majorguide");
    const QImage& minor = KxChordMatrixGuide::imageNamed("minorguide");
    ASSERT_EQ(major.size(), QSize(KxChordMatrixGuide::kWidth, KxChordMatrixGuide::kHeight));
    const QColor dominant = KxChordMatrixGuide::cellColor({F::Dominant, false});
    const QColor none = KxChordMatrixGuide::cellColor({});
    EXPECT_EQ(colorAt(major, 8, 3), dominant);
    EXPECT_EQ(colorAt(minor, 8, 3), dominant);
    EXPECT_EQ(colorAt(major, 7, 1), KxChordMatrixGuide::cellColor({F::Tonic, false}));
    // Row 7, column 1 is the major triad on the key's root, which the minor guide leaves unmarked;
    // its tonic is looked for in column 12 instead.
    EXPECT_EQ(colorAt(minor, 7, 1), none);
    EXPECT_EQ(colorAt(minor, 7, 12), KxChordMatrixGuide::cellColor({F::Tonic, false}));
    EXPECT_EQ(major.pixelColor(10, 100).alpha(), 0);  // the key's names show through
    EXPECT_TRUE(KxChordMatrixGuide::imageNamed("noguide").isNull());
}

namespace {

// Names are two characters long, with a space where there is no accidental.
std::vector<std::shared_ptr<KxNote>> notes(std::initializer_list<std::pair<const char*, int>> names) {
    std::vector<std::shared_ptr<KxNote>> out;
    for (auto [name, oct] : names) out.push_back(std::make_shared<KxNote>(name, oct, 100, 0));
    return out;
}

// Keeps the layout's order, which the cases below rely on: ledger lines run from the staff
// outward, as 24 then 18 for C2.
std::vector<double> ledgerYs(const KxChordStaffView::Layout& layout) {
    std::vector<double> ys;
    for (const auto& l : layout.ledgers) ys.push_back(l.y);
    return ys;
}

}  // namespace

// Each scale step is 3 units of y upward and staff lines are 6 apart. From E4 at 84, G5 is nine
// steps up at 111, just above the top line at 108, and needs no ledger line; A5 at 114 does. G3
// goes to the treble staff and F3 to the bass.
TEST(KxChordStaffView, PlacesNotesLedgerLinesAndSeconds) {
    struct Case {
        const char* name;
        int oct;
        double y;
        bool treble;
        std::vector<double> ledgers;
    } cases[] = {
        {"C ", 4, 78, true, {78}},      {"C ", 2, 18, false, {24, 18}}, {"G ", 3, 69, true, {78, 72}},
        {"F ", 3, 48, false, {}},       {"E ", 4, 84, true, {}},        {"G ", 5, 111, true, {}},       {"A ", 5, 114, true, {114}},
        {"C ", 6, 120, true, {114, 120}},
    };
    for (const Case& c : cases) {
        auto layout = KxChordStaffView::layoutNotes(notes({{c.name, c.oct}}), 50);
        ASSERT_EQ(layout.notes.size(), 1u);
        EXPECT_EQ(layout.notes[0].y, c.y) << c.name << c.oct;
        EXPECT_EQ(layout.notes[0].treble, c.treble) << c.name << c.oct;
        EXPECT_EQ(ledgerYs(layout), c.ledgers) << c.name << c.oct;
    }

    // E4 F4: the upper head to the right. E4 F4 G4: right, then back.
    auto second = KxChordStaffView::layoutNotes(notes({{"E ", 4}, {"F ", 4}}), 50);
    EXPECT_EQ(second.notes[0].x, 50);
    EXPECT_EQ(second.notes[1].x, 66);
    auto cluster = KxChordStaffView::layoutNotes(notes({{"E ", 4}, {"F ", 4}, {"G ", 4}}), 50);
    // G4 is a second above F4, but F4 already moved right, so the left column is free again.
    EXPECT_EQ(cluster.notes[2].x, 50);

    // A shifted head below the staff gets its own ledger line through it.
    auto low = KxChordStaffView::layoutNotes(notes({{"B ", 3}, {"C ", 4}}), 50);
    EXPECT_EQ(low.notes[1].x, 66);
    // B3 at y 75 hangs under the line at 78 and C4 sits on it. Each head gets its own piece, from
    // 2.5 left of its x and 14 long.
    EXPECT_EQ(low.ledgers, (std::vector<KxChordStaffView::Ledger>{{47.5, 61.5, 78}, {63.5, 77.5, 78}}));

    // Sharps a third apart stagger; a sixth apart they share a column.
    auto sharps = KxChordStaffView::layoutNotes(notes({{"F#", 4}, {"A#", 4}, {"D#", 5}}), 50);
    // Taken from the top down, D#5 gets the near column, A#4 9 units below moves 5.5 further left,
    // and F#4 15 units below D#5 fits under it again.
    EXPECT_EQ(sharps.notes[2].accidentalX, 44);    // D#5
    EXPECT_EQ(sharps.notes[1].accidentalX, 38.5);  // A#4, a fourth below: too close
    EXPECT_EQ(sharps.notes[0].accidentalX, 44);    // F#4, a sixth below D#5
}

// Only places 0 and 1 exist; setting 2 or -1 must change nothing, and reading 2 gives no chord.
TEST(KxChordStaffView, KeepsTwoPlaces) {
    KxChordStaffView view;
    auto chord = std::make_shared<KxChord>(" 0-V7", "C ");
    view.setSourceChordAtIndex(1, chord);
    view.setSourceChordAtIndex(2, chord);
    view.setSourceChordAtIndex(-1, chord);
    EXPECT_EQ(view.sourceChord(1), chord);
    EXPECT_FALSE(view.sourceChord(0));
    EXPECT_FALSE(view.sourceChord(2));

    // An empty place draws no bar line, and the veil still covers x 40 to 80.
    QImage empty(view.size(), QImage::Format_ARGB32);
    view.setSourceChordAtIndex(1, nullptr);
    view.render(&empty);
    const int y = KxChordStaffView::kHeight - 1 - 70;  // between the staves
    // x 60 lies inside the veil and x 100 beyond it, so a bar line drawn at 40 or 80 would make
    // one of the pairs differ.
    EXPECT_EQ(empty.pixelColor(40, y), empty.pixelColor(60, y));
    EXPECT_EQ(empty.pixelColor(80, y), empty.pixelColor(100, y));
}

TEST(KxChordViews, AClickSelectsTheViewSoundsItsChordAndMakesItTheTarget) {
    FakeChordPalette palette;
    palette.containerChord = std::make_shared<KxChord>(" 0-IIm7", "C ");
    palette.cur = std::make_shared<KxChord>(" 0-V7", "C ");
    palette.before = std::make_shared<KxChord>(" 0-VIm", "C ");
    KxChordPaletteView container;
    KxCurrentChordView current;
    KxBeforeChordView before;
    for (KxChordNameView* v : std::initializer_list<KxChordNameView*>{&container, &current, &before})
        v->setChordPalette(&palette);

    // Without a position QTest presses the middle of the widget. Press and release are split so
    // that the held notes can be counted in between.
    QTest::mousePress(&container, Qt::LeftButton);
    EXPECT_EQ(palette.view, KxChordViewRole::Container);
    ASSERT_TRUE(palette.target);
    EXPECT_EQ(palette.target->chordNameInKey(), "Dm7");
    EXPECT_NE(palette.target, palette.containerChord);  // a copy
    EXPECT_EQ(palette.output.hanging(), 5);
    QTest::mouseRelease(&container, Qt::LeftButton);
    EXPECT_EQ(palette.output.hanging(), 0);

    QTest::mouseClick(&current, Qt::LeftButton);
    EXPECT_EQ(palette.view, KxChordViewRole::Current);
    // The same object, not an equal one: a change made through the target is a change to the
    // current chord.
    EXPECT_EQ(palette.target, palette.cur);  // the current chord itself

    QTest::mousePress(&before, Qt::LeftButton);
    // The previous chord's view only sounds its chord. The click on the current view just before
    // set the role and target that must survive here.
    EXPECT_EQ(palette.view, KxChordViewRole::Current);  // unchanged
    EXPECT_EQ(palette.target, palette.cur);
    EXPECT_EQ(palette.output.hanging(), 4);
    QTest::mouseRelease(&before, Qt::LeftButton);
    EXPECT_EQ(palette.output.hanging(), 0);

    // No container chord: the click selects the view and clears the target.
    palette.containerChord.reset();
    QTest::mouseClick(&container, Qt::LeftButton);
    EXPECT_EQ(palette.view, KxChordViewRole::Container);
    // The target still held the current chord before this click, so an empty one shows it was
    // cleared.
    EXPECT_FALSE(palette.target);
}
