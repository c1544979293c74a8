/*
 * Paints piano-roll rows into images and compares chosen pixels with the colours that
 * KxPianoRollDrawing gives to chord tones, other notes, voices, selection, slurs, ties and
 * phrases. The fixture builds a small sentence with one track and one row. A test adds containers,
 * sets their marks and calls render(), which refreshes the containers' bounds before painting. The
 * samples are then placed by those bounds, with y counted upward from the bottom edge of the
 * picture. Some tests also call the drawing helpers directly, to check which containers are picked
 * or which colour is chosen without reading pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "ViewsTestSupport.h"
#include "model/KxPatternContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPhraseProtocol.h"
#include "tests/support/Screenshot.h"
#include "theory/KxNoteRange.h"
#include "views/KxChordNoteView.h"
#include "views/KxNoteTrackView.h"
#include "views/KxPianoRollDrawing.h"
#include "views/KxRhythmTrackView.h"

using namespace modeltest;
using namespace viewstest;

namespace {

// Colours as they come out over the white row.
QColor overWhite(const QColor& c) {
    // Blends each channel with white by the colour's alpha: at alpha 0.2 a channel of 0 becomes 0
    // * 0.2 + 255 * 0.8 = 204. The result is opaque, so it can be compared with a pixel read from
    // the image.
    const double a = c.alphaF();
    auto mix = [a](int v) { return int(std::lround(v * a + 255 * (1 - a))); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

::testing::AssertionResult near(const QColor& seen, const QColor& expected, int tolerance = 4) {
    // The tolerance is inclusive and applies to each channel separately: with 4, a channel of 204
    // matches an expected 200 and 205 does not. Alpha is not compared, so a translucent expected
    // colour has to go through overWhite() first.
    if (std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance &&
        std::abs(seen.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seen " << seen.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// Saves the picture for viewing, once at its own size and once enlarged. No check depends on
// whether the saving succeeds.
void savePicture(const QImage& image, const QString& name) {
    image.save(vdtest::screenshotPath(name + QStringLiteral(".png")));
    // The fast transformation repeats pixels instead of smoothing them, so single pixels stay
    // recognisable at three times the size.
    image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(vdtest::screenshotPath(name + QStringLiteral("@3x.png")));
}

// A phrase with constant answers: one bar of 4/4, and null for the undo manager, the editor, the
// MIDI info and the chord track. Code that is handed this phrase must cope with those nulls.
class FakePhrase : public KxPhraseProtocol {
public:
    vd::UndoManager* undoManager() const override { return nullptr; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    std::string rootKey() const override { return "C "; }
    int keyMode() const override { return 0; }
    int numeratorOfTimeSig() const override { return 4; }
    int denominatorOfTimeSig() const override { return 4; }
    int tempo() const override { return 120; }
    int noOfBars() const override { return 1; }
    KxTrack* chordTrack() const override { return nullptr; }
    // Returns a reference, so the vector has to be a member that lives as long as the phrase; here
    // it stays empty.
    const std::vector<std::shared_ptr<KxTrack>>& instruments() const override { return tracks; }
    std::string phraseStyle() const override { return "Pop"; }
    std::string phraseName() const override { return "Riff"; }
    int instrumentType() const override { return 4; }
    std::vector<std::shared_ptr<KxTrack>> tracks;
};

// A container that hands out the fake phrase and has no rendered notes: the captured contents are
// default-constructed and a request for a single bar yields nullopt. What is painted for it
// therefore can't come from notes inside the phrase.
class FakePhraseContainer : public KxPhraseContainerBase {
public:
    std::shared_ptr<KxPhraseProtocol> phrase() const override { return source; }
    const Rendered& capturedContents() const override { return rendered; }
    std::optional<Rendered> contentsInBar(int, int, int) const override { return std::nullopt; }
    std::shared_ptr<KxPhraseProtocol> source = std::make_shared<FakePhrase>();
    Rendered rendered;
};

// A 4/4 sentence of four bars with C in bar 1, F in bar 2 and no chord after,
// and one piano-roll row of a treble track in it.
class RollTest : public ::testing::Test {
protected:
    // Each test starts with a note row. A test for another kind of row calls show() again, before
    // it adds any notes, because show() replaces the sentence and the track along with the row.
    void SetUp() override { show(std::make_unique<KxNoteTrackView>()); }

    void show(std::unique_ptr<KxTrackView> newRow, int viewType = 0) {
        // The track holds a plain pointer to its row, so it is detached before the row is replaced
        // further down.
        if (track) track->setNoteView(nullptr);
        sentence = std::make_unique<FakeSentence>(false, 4, 4, 4);
        // The empty strings leave bars 3 and 4 without a chord, which gives the tests a place
        // where no pitch can match the harmony.
        sentence->makeChordTrack({"C", "F", "", ""});
        track = sentence->addTrack(viewType);
        track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
        track->setNoteDisp(false);
        editor.shown = sentence.get();
        row = std::move(newRow);
        // The row gets plain pointers to the editor and the track and owns neither; the fixture
        // keeps both alive.
        row->setSentenceEdtior(&editor);
        row->setInstrument(track.get());
        track->setNoteView(row.get());
        // Makes the row wide enough for all four bars, so that containers in the last bar are
        // inside the picture too.
        row->resize(KxTrackGeometry::sentenceWidth(1.0, 4, 4, 4), int(row->height()));
    }

    void TearDown() override {
        // Detaches the row while it still exists; otherwise the track would be left with a
        // dangling pointer once the fixture's members are destroyed.
        if (track) track->setNoteView(nullptr);
    }

    // Bars count from 1 and beats from 0. A 4/4 bar lasts 3840 ticks, so a beat is 960 and the
    // default 720 fills three quarters of it, leaving a gap before a note on the next beat.
    std::shared_ptr<KxNoteContainer> note(int bar, int beat, const std::string& name = "C ", int oct = 5,
                                          int duration = 720, int vcoeff = 100) {
        auto c = addNote(*track, bar, beat, 0, duration, 0, name, oct);
        // The coefficient is a percentage that ends up as the colour's alpha: 100 paints opaque
        // and 20 paints with alpha 0.2. Setting it here keeps the expected colours independent of
        // the note's own velocity.
        c->setVcoeff(vcoeff);
        return c;
    }

    // Kind 0 is a sounding pattern, 1 a rest and 2 a dynamics mark, as the chord-note test uses
    // them. The setters without undo let the container be filled in without recording undo steps.
    std::shared_ptr<KxPatternContainer> pattern(int bar, int beat, int kind = 0, int vcoeff = 100) {
        auto c = std::make_shared<KxPatternContainer>();
        c->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
        c->setKind(kind);
        c->setVcoeff(vcoeff);
        c->setBar_noUndo(bar, beat, 0, 720);
        c->setTrack(track.get());
        track->addContents(c);
        return c;
    }

    QImage render() {
        // Without this the bounds could predate a note's latest change, and both the painting and
        // the samples rely on them.
        row->resetContainersBounds();
        return renderOf(*row);
    }

    // The colour inside a bar, between its two highlight lines and just
    // below its centre, where no staff line runs.
    static QColor fillOf(const QImage& image, const KxNoteContainer& c, int dx = 3) {
        // Converts to whole pixels by cutting off the fraction. The default of 3 pixels from the
        // left stays clear of the bar's edge and still lies in the filled half of a staccato bar;
        // tests pass a larger dx where they need another column.
        const vd::Rect r = c.bounds();
        return at(image, int(r.x) + dx, int(r.y) + 2);
    }

    // The declaration order matters: members are destroyed from the last to the first, so the row
    // goes before the track, the sentence and the editor it refers to.
    FakeSentenceEditor editor;
    std::unique_ptr<FakeSentence> sentence;
    std::shared_ptr<KxTrack> track;
    std::unique_ptr<KxTrackView> row;
};

using namespace KxPianoRollDrawing;

// Each container isolates one colour rule, and some combine two to show which wins. The
// coefficient of 20 on two of them shows that chord-tone and selection colours both fade with it.
TEST_F(RollTest, NoteColoursTellSelectionHarmonyRangeAndVoice) {
    auto chordTone = note(1, 0, "C ");
    auto other = note(1, 1, "D ");
    auto selected = note(1, 2, "E ");
    auto faint = note(1, 3, "G ", 5, 720, 20);
    auto noChord = note(3, 0, "C ");
    auto high = note(2, 0, "A ");
    // Has the same pitch as the out-of-range note before it. It is still expected in the
    // second-voice colour, so the voice takes precedence over the range.
    auto highSecondVoice = note(2, 1, "A ");
    highSecondVoice->setPart(1);
    auto selectedFaint = note(2, 2, "F ", 5, 720, 20);
    auto patternOnNoteRow = pattern(3, 2);
    // Everything from A7 up is out of this instrument's range.
    track->setNoteRange(std::make_shared<KxNoteRange>("Test", high->note()->realNoteNumber() - 1, 0));
    // Selects one opaque and one faint note: selection replaces the hue but keeps the alpha.
    row->setSelectedContainers({selected, selectedFaint});

    const QImage image = render();
    savePicture(image, "pianoroll_note_colours");
    EXPECT_TRUE(near(fillOf(image, *chordTone), chordToneColor(1)));
    EXPECT_TRUE(near(fillOf(image, *other), otherNoteColor(1)));
    EXPECT_TRUE(near(fillOf(image, *selected), selectionColor(1)));
    EXPECT_TRUE(near(fillOf(image, *faint), overWhite(chordToneColor(0.2))));
    EXPECT_TRUE(near(fillOf(image, *noChord), otherNoteColor(1)));
    EXPECT_TRUE(near(fillOf(image, *high), outOfRangeColor()));
    EXPECT_TRUE(near(fillOf(image, *highSecondVoice), secondVoiceColor(1)));
    EXPECT_TRUE(near(fillOf(image, *selectedFaint), overWhite(selectionColor(0.2))));
    EXPECT_TRUE(near(fillOf(image, *patternOnNoteRow), patternColor(1)));

    // A range of "None" blackens nothing.
    track->setNoteRange(std::make_shared<KxNoteRange>("None", 0, 0));
    EXPECT_TRUE(near(fillOf(render(), *high), otherNoteColor(1)));
}

TEST_F(RollTest, TheRubberBandMarksLikeTheSelection) {
    auto touched = note(1, 0);
    auto untouched = note(3, 0, "D ");
    // The band is placed from the note's bounds, so they have to be up to date before it is built.
    row->resetContainersBounds();
    const vd::Rect r = touched->bounds();
    // Relative to the note, the band spans x from 4 to 14 and y from -10 to 2, so it overlaps only
    // the lowest 2 pixels of the bar. Touching is enough; the note needn't be enclosed.
    row->setRubberbandRect({r.x + 4, r.y - 10, 10, 12});
    const QImage image = render();
    // Samples 8 pixels in, which is within the band's horizontal span. The other note is two bars
    // away and must keep its normal colour.
    EXPECT_TRUE(near(fillOf(image, *touched, 8), selectionColor(1)));
    EXPECT_TRUE(near(fillOf(image, *untouched), otherNoteColor(1)));
}

TEST_F(RollTest, MarksShowReverseBendAndAccidentals) {
    auto flat = note(1, 0, "Bb", 4, 960);
    auto sharp = note(1, 2, "F#", 4, 960);
    auto reversed = note(2, 0, "C ", 4, 960);
    auto bent = note(2, 2, "C ", 4, 960);
    auto plain = note(3, 0, "C ", 4, 960);
    // Taken before the reverse and bend flags are set, as the reference for the comparison below.
    // The notes and their positions are the same in both pictures, so a differing pixel comes from
    // a mark.
    const QImage before = render();
    reversed->setReverse(true);
    bent->setPitchBendType(1);
    const QImage image = render();
    savePicture(image, "pianoroll_marks");
    // Pixels around a bar that a mark changed against a plain bar drawn the
    // same way.
    auto marked = [&](const QImage& picture, const QImage& reference, const KxNoteContainer& c) {
        // Searches 8 pixels beyond the bar above and below, since a mark may be drawn outside it.
        const vd::Rect b = c.bounds();
        int n = 0;
        for (int x = int(b.x); x < int(b.maxX()); ++x)
            for (int y = int(b.y) - 8; y < int(b.maxY()) + 8; ++y)
                if (at(picture, x, y) != at(reference, x, y)) ++n;
        return n;
    };
    EXPECT_GT(marked(image, before, *reversed), 5);
    EXPECT_GT(marked(image, before, *bent), 5);
    // The control: an unmarked note must not differ in a single pixel, which shows that the counts
    // above aren't noise.
    EXPECT_EQ(marked(image, before, *plain), 0);
    // The flat's "v" and the sharp's "^" are white strokes inside their bars.
    auto whiteInside = [&](const KxNoteContainer& c) {
        // Looks at 9 columns around the bar's middle and leaves out its lowest and highest rows,
        // so that white background beyond the edges isn't counted as a stroke.
        const vd::Rect b = c.bounds();
        int n = 0;
        for (int x = int(b.x + b.width / 2) - 3; x < int(b.x + b.width / 2) + 6; ++x)
            for (int y = int(b.y) + 1; y < int(b.maxY()) - 1; ++y)
                if (at(image, x, y).lightness() > 180) ++n;
        return n;
    };
    EXPECT_GT(whiteInside(*flat), 2);
    EXPECT_GT(whiteInside(*sharp), 2);
}

TEST_F(RollTest, EveryNoteOfADrumRowIsAChordTone) {
    // Replaces the note row from SetUp with a drum row. The D in bar 3 has no chord under it and
    // would get the other-note colour in a note row.
    show(std::make_unique<KxRhythmTrackView>(), 3);
    track->setStaffType(KxTrackGeometry::kTrebleStaff, false);
    auto offChord = note(3, 0, "D ");
    const QImage image = render();
    savePicture(image, "pianoroll_rhythm_row");
    EXPECT_TRUE(near(fillOf(image, *offChord), chordToneColor(1)));
}

TEST_F(RollTest, ArticulationSetsTheLengthOfTheBar) {
    auto plain = note(1, 0);
    auto staccato = note(1, 2);
    // Accent 1 shortens the filled part and accent 2 lengthens the bar. All these notes have the
    // same duration, so the differences in drawn length come from the articulation alone.
    staccato->setAccent(1);
    auto tenuto = note(2, 0);
    tenuto->setAccent(2);
    auto slurStart = note(2, 2);
    slurStart->setAccent(2);
    slurStart->setSlur(1);
    auto tied = note(3, 0, "C ", 4);
    tied->setTie(1);
    const QImage image = render();
    savePicture(image, "pianoroll_articulation");

    const QColor green = chordToneColor(1);
    auto rightmostColoured = [&](const KxNoteContainer& c) {
        const vd::Rect r = c.bounds();
        // Walks right from the bar's left edge until the next pixel is white and returns the
        // offset of the last coloured one. A bar 20 pixels wide gives 19. It follows a row 3
        // pixels above the lower edge.
        int x = int(r.x);
        while (x + 1 < image.width() && !isWhite(at(image, x + 1, int(r.y) + 3))) ++x;
        return x - int(r.x);
    };
    const int plainEnd = rightmostColoured(*plain);
    EXPECT_EQ(plainEnd, int(plain->bounds().width) - 1);
    EXPECT_EQ(rightmostColoured(*tenuto), plainEnd + 2);
    // This note has both the tenuto accent and a slur, and ends 3 pixels beyond tenuto alone.
    EXPECT_EQ(rightmostColoured(*slurStart), plainEnd + 5);

    // Staccato: framed over its whole length, only the first half filled.
    const vd::Rect s = staccato->bounds();
    EXPECT_TRUE(near(fillOf(image, *staccato), green));
    // Three quarters along lies in the unfilled half: white inside, while the lower edge and the
    // last column still show the frame.
    EXPECT_TRUE(isWhite(at(image, int(s.x + s.width * 3 / 4), int(s.y) + 3)));
    EXPECT_TRUE(near(at(image, int(s.x + s.width * 3 / 4), int(s.y)), green));
    EXPECT_TRUE(near(at(image, int(s.maxX()) - 1, int(s.y) + 3), green));

    // A slur shows as a black strip at the top of the row for a treble note,
    // a tie as a red one below it.
    const int top = int(row->height());
    EXPECT_TRUE(isDark(at(image, int(slurStart->bounds().x) + 4, top - 5)));
    EXPECT_TRUE(isWhite(at(image, int(plain->bounds().x) + 4, top - 5)));
    EXPECT_TRUE(near(at(image, int(tied->bounds().x) + 4, top - 9), tieColor()));
}

TEST_F(RollTest, SlurAndTieStripsOfTheBassHalfLieAtTheBottom) {
    track->setStaffType(KxTrackGeometry::kGrandStaff, false);
    // Takes over the height that the row reports for the grand staff, since the upper strips are
    // looked for relative to that height.
    row->resize(row->width(), int(row->height()));
    auto low = note(1, 0, "C ", 3);
    low->setSlur(1);
    low->setTie(1);
    auto high = note(2, 0, "C ", 6);
    high->setSlur(3);
    // Preconditions: the strips go to the bottom or the top according to the staff half, so the
    // test means nothing unless C3 falls in the bass half and C6 in the treble half.
    ASSERT_FALSE(row->convertHeightFromNote(low->note(), 1).inGclef);
    ASSERT_TRUE(row->convertHeightFromNote(high->note(), 2).inGclef);
    const QImage image = render();
    savePicture(image, "pianoroll_grand_strips");
    const int top = int(row->height());
    // The bass strips mirror the treble ones: the slur at 5 and the tie at 9 from the bottom
    // instead of from the top. The opposite edge must stay white for both notes.
    EXPECT_TRUE(isDark(at(image, int(low->bounds().x) + 4, 5)));
    EXPECT_TRUE(near(at(image, int(low->bounds().x) + 4, 9), tieColor()));
    EXPECT_TRUE(isWhite(at(image, int(low->bounds().x) + 4, top - 5)));
    EXPECT_TRUE(isDark(at(image, int(high->bounds().x) + 4, top - 5)));
    EXPECT_TRUE(isWhite(at(image, int(high->bounds().x) + 4, 5)));
}

TEST_F(RollTest, OnlyASingleSelectedNoteOrRestGetsALabel) {
    auto first = note(1, 0);
    first->setSlur(1);
    auto second = note(3, 0, "D ");
    auto dynamics = addDynamics(*track, 2, 0, 4);
    dynamics->setVcoeff(100);
    // The two blanks are intended: the name "C " is already padded to two characters, and another
    // blank separates it from the slur text.
    EXPECT_EQ(noteLabel(*first, row->convertHeightFromNote(first->note(), 1)), "C  inSlur");

    // The reference with nothing selected, so that staff lines and the slur strip cancel out when
    // pictures are compared.
    const QImage plain = render();
    // The pixels just above the note that differ from the row drawn with
    // nothing selected.
    auto labelPixels = [&](const QImage& image) {
        // Selecting a note also recolours its bar, so the search starts one pixel above the bar
        // and sees only the label. The area is 50 by 6 pixels, of which more than 40 must change.
        const vd::Rect b = first->bounds();
        int n = 0;
        for (int x = int(b.x); x < int(b.x) + 50; ++x)
            for (int y = int(b.maxY()) + 1; y < int(b.maxY()) + 7; ++y)
                if (at(image, x, y) != at(plain, x, y)) ++n;
        return n;
    };
    row->setSelectedContainers({first});
    const QImage one = render();
    savePicture(one, "pianoroll_label");
    EXPECT_GT(labelPixels(one), 40);

    row->setSelectedContainers({first, second});
    // With two notes selected the label must vanish altogether, not stay on the first one.
    EXPECT_EQ(labelPixels(render()), 0);
    row->setSelectedContainers({dynamics});
    const QImage mark = render();
    EXPECT_EQ(labelPixels(mark), 0);
    // A selected dynamics mark is filled in the selection colour.
    const vd::Rect d = dynamics->bounds();
    EXPECT_TRUE(near(at(mark, int(d.x) + 2, int(d.y) + 1), selectionColor(1)));
}

TEST_F(RollTest, EntryNoteAndLedgerLinesOnlyInRowsThatCreateNotes) {
    // Creates the entry note; it has to run before entryNoteContainer() is used.
    row->initEntryContainer();
    auto entry = row->entryNoteContainer();
    entry->setBar_noUndo(2, 1, 0, 240);
    // High enough to need ledger lines above the staff.
    auto high = note(1, 0, "C ", 6);
    const KxNoteInfo info = row->convertHeightFromNote(high->note(), 1);
    ASSERT_FALSE(info.ledgerLines.empty());
    // Looks for a ledger line more than 4 pixels below the note's height, since one closer in
    // could be hidden by the bar. The first line is only a starting value; the assertion after the
    // loop stops the test if no line qualifies.
    int ledger = info.ledgerLines.front();
    for (int y : info.ledgerLines)
        if (y < info.height - 4) ledger = y;
    ASSERT_LT(ledger, info.height - 4) << "a ledger line outside the note's bar";

    const int x = row->convertXposFrombar(2, 1, 0);
    const int top = int(row->height());
    QImage image = render();
    savePicture(image, "pianoroll_entry_note");
    EXPECT_TRUE(isDark(at(image, x + 15, top - 12)));                  // the black box's edge
    EXPECT_TRUE(near(at(image, x + 1, top - 13), entryNameBoxColor()));  // the grey box
    EXPECT_FALSE(isWhite(at(image, int(high->bounds().x) + 10, ledger)));

    // Turns the same row into a message row. The pixels that showed the entry box and the ledger
    // line are read again at the same places and must no longer do so.
    track->setCreateKindStatus(13);
    image = render();
    savePicture(image, "pianoroll_message_row");
    EXPECT_FALSE(isDark(at(image, x + 15, top - 12)));
    EXPECT_TRUE(isWhite(at(image, int(high->bounds().x) + 10, ledger)));
}

TEST_F(RollTest, PhraseBlocksAreLabelledAndTakeTheSelection) {
    auto phrase = std::make_shared<FakePhraseContainer>();
    phrase->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 100, KxNote::kPlain));
    // 3840 ticks are a whole 4/4 bar, so the block stretches from the start of bar 2 to the start
    // of bar 3, the two x positions computed below.
    phrase->setBar_noUndo(2, 0, 0, 3840);
    phrase->setTrack(track.get());
    track->addContents(phrase);
    const double y = row->convertHeightFromNote(phrase->note(), 2).height;
    const int x1 = row->convertXposFrombar(2, 0, 0);
    const int x2 = row->convertXposFrombar(3, 0, 0);

    QImage image = render();
    savePicture(image, "pianoroll_phrase");
    // The block runs from x1 + 2 to x2 - 5, round-capped, 8 high around y + 1.
    EXPECT_TRUE(near(at(image, x2 - 10, int(y) + 3), overWhite(phraseColor())));
    // Being 8 high around y + 1, the block covers y - 3 to y + 5: offsets 3 and -2 are inside it
    // and 7 is outside.
    EXPECT_TRUE(near(at(image, x2 - 10, int(y) - 2), overWhite(phraseColor())));
    EXPECT_TRUE(isWhite(at(image, x2 - 10, int(y) + 7)));
    // The round cap adds half the thickness, 4 pixels, to the end at x2 - 5. The colour thus stops
    // at x2 - 1 and leaves a gap before the next bar.
    EXPECT_TRUE(isWhite(at(image, x2 - 1, int(y) + 1)));
    // The white name stands on the block near its start.
    const int nameWhite = vdtest::countPixels(
        image, [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; },
        QRect(x1 + 10, image.height() - 1 - int(y) - 4, 30, 8));
    // The counted rectangle uses QImage's rows, which run downward, so y was flipped: it covers
    // heights y - 3 to y + 4, within the block. Neither the block's colour nor the background
    // around it can therefore pass for the name.
    EXPECT_GT(nameWhite, 5);

    row->setSelectedContainers({phrase});
    image = render();
    EXPECT_TRUE(near(at(image, x2 - 10, int(y) + 3), overWhite(selectedPhraseColor())));
}

TEST_F(RollTest, ABarAcrossABarLineIsDrawnOnce) {
    // Lasts two beats from the last beat of bar 1, so half of it lies in bar 2. It is faint on
    // purpose, because painting it twice would show: a channel of 0 gives 204 after one pass at
    // alpha 0.2 and about 163 after two.
    auto across = note(1, 3, "C ", 5, 1920, 20);
    const QImage image = render();
    const int x = row->convertXposFrombar(2, 0, 0) + 6;
    EXPECT_TRUE(near(at(image, x, int(across->bounds().y) + 3), overWhite(chordToneColor(0.2))));
    Roll roll;
    roll.row.geometry = row.get();
    // Asks for the whole row, so both bars that the note touches are visited, and it must still be
    // listed once.
    EXPECT_EQ(containersToDraw(roll, QRectF(0, 0, row->width(), row->height())).size(), 1u);
}

TEST_F(RollTest, OnlyTheBarsOfTheRectangleAreVisited) {
    note(1, 0);
    auto third = note(3, 1);
    note(4, 0);
    Roll roll;
    roll.row.geometry = row.get();
    // The rectangle runs from 10 to 30 pixels into bar 3, so the notes in bars 1 and 4 must be
    // left out.
    const double x = row->convertXposFrombar(3, 0, 0) + 10;
    const auto drawn = containersToDraw(roll, QRectF(x, 0, 20, row->height()));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.front(), third);
}

// A row in the middle of a drag: the dragged container is drawn wherever it
// is, on top.
class DraggingRow : public KxNoteTrackView {
public:
    std::shared_ptr<KxNoteContainer> moving;

protected:
    // Overrides the hook through which the row learns what is being dragged, so a test can
    // simulate a drag without mouse events. Null means no drag.
    std::shared_ptr<KxNoteContainer> pianoRollMovingContainer() const override { return moving; }
};

TEST_F(RollTest, TheDraggedContainerIsDrawnWithTheContents) {
    auto dragging = std::make_unique<DraggingRow>();
    // Keeps a typed pointer, since show() takes over ownership and the fixture knows the row only
    // as a KxTrackView. It is valid until the row is replaced.
    DraggingRow* drag = dragging.get();
    show(std::move(dragging));
    auto loose = makeNote(*track, 3, 2, 0, 720, 0, "D ", 5);
    loose->setVcoeff(100);
    drag->moving = loose;
    row->resetContainersBounds();
    // The dragged note isn't among the track's contents, so its bounds are set by hand from the
    // row's geometry.
    loose->setBounds(row->convertRect(loose.get()));
    const QImage image = renderOf(*row);
    EXPECT_TRUE(near(fillOf(image, *loose), otherNoteColor(1)));
    drag->moving = nullptr;
    // The same spot is white once nothing is dragged, which proves that the note came from the
    // hook and not from the contents.
    EXPECT_TRUE(isWhite(fillOf(renderOf(*row), *loose, 8)));
}

TEST_F(RollTest, ChordNotePatternsShowVelocityVoiceSelectionAndRests) {
    show(std::make_unique<KxChordNoteView>(), 1);
    auto loud = pattern(1, 0);
    auto faint = pattern(1, 2, 0, 20);
    // Faint like the pattern before it, yet expected at full strength below: in a chord-note row
    // the second voice ignores the coefficient, while a selected pattern still fades with it.
    auto secondVoice = pattern(2, 0, 0, 20);
    secondVoice->setPart(1);
    auto selected = pattern(2, 2, 0, 20);
    auto rest = pattern(3, 0, 1);
    auto slurred = pattern(3, 2);
    slurred->setSlur(2);
    auto dynamics = pattern(4, 0, 2);
    dynamics->setDynamic(5);
    dynamics->setVcoeff(100);
    row->setSelectedContainers({selected, dynamics});
    row->initEntryContainer();
    row->entryNoteContainer()->setBar_noUndo(4, 2, 0, 240);

    const QImage image = render();
    savePicture(image, "pianoroll_chord_notes");
    EXPECT_TRUE(near(fillOf(image, *loud), patternColor(1)));
    EXPECT_TRUE(near(fillOf(image, *faint), overWhite(patternColor(0.2))));
    EXPECT_TRUE(near(fillOf(image, *secondVoice), secondVoiceColor(1)));
    EXPECT_TRUE(near(fillOf(image, *selected), overWhite(selectionColor(0.2))));
    // A rest is a 2-pixel frame with nothing inside.
    EXPECT_TRUE(near(at(image, int(rest->bounds().x) + 5, int(rest->bounds().y)), patternColor(1)));
    // Sampled 5 pixels in, beyond the 2-pixel frame.
    EXPECT_TRUE(isWhite(fillOf(image, *rest, 5)));
    // A pattern inside a slur reaches 3 pixels further, with the strip on top.
    const vd::Rect s = slurred->bounds();
    // The bar's own pixels end just before maxX, so maxX + 2 is the third and last pixel of the
    // extension.
    EXPECT_TRUE(near(at(image, int(s.maxX()) + 2, int(s.y) + 3), patternColor(1)));
    EXPECT_TRUE(isDark(at(image, int(s.x) + 4, int(row->height()) - 5)));
    // Dynamics are filled only while selected.
    const vd::Rect d = dynamics->bounds();
    EXPECT_TRUE(near(at(image, int(d.x) + 2, int(d.y) + 1), selectionColor(1)));
    row->setSelectedContainers({});
    // Only the selection has changed since the first picture, so the rectangle read earlier still
    // fits the mark.
    EXPECT_TRUE(isWhite(at(render(), int(d.x) + 2, int(d.y) + 1)));
    // The entry note is drawn here too.
    EXPECT_TRUE(isDark(at(image, row->convertXposFrombar(4, 2, 0) + 15, int(row->height()) - 12)));
}

TEST(PianoRollColours, PrintColoursByHarmonyAloneAndKeepsNoSelection) {
    Roll roll;
    roll.printed = true;
    // Reports every container as selected, so the printed cases below prove that printing ignores
    // the selection.
    roll.row.isMarked = [](const KxContainer*) { return true; };
    KxPatternContainer c;
    c.setNote_noUndo(std::make_shared<KxNote>("C ", 7, 100, KxNote::kPlain));
    c.setVcoeff(40);
    // An output argument, set to true beforehand so that the printed case has to clear it
    // actively.
    bool marked = true;
    // In print the pattern takes the chord-tone colour instead of patternColor, with 40 percent
    // becoming alpha 0.4.
    EXPECT_EQ(chordNoteRowColor(roll, c, marked), chordToneColor(0.4));
    EXPECT_FALSE(marked);
    c.setPart(1);
    // The same container gives two strengths of the second-voice colour: full in a chord-note row,
    // but 0.4 in a note row, where the coefficient counts.
    EXPECT_EQ(chordNoteRowColor(roll, c, marked), secondVoiceColor(1));
    EXPECT_EQ(noteRowColor(roll, c, 0, 0, marked), secondVoiceColor(0.4));
    roll.printed = false;
    c.setPart(0);
    // Back on screen, the selection applies again and the flag reports it.
    EXPECT_EQ(chordNoteRowColor(roll, c, marked), selectionColor(0.4));
    EXPECT_TRUE(marked);
}

}  // namespace
