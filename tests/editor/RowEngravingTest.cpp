// The editor's own rows, engraved as the program installs it, answer every
// caller that reruns the engraving passes: after each, a row shows what a
// full layout of the editor would show, with no zoom or resize between.

#include <QComboBox>
#include <QImage>
#include <QPainter>

#include "EditorTestSupport.h"
#include "editor/KxEditorComposition.h"
#include "editor/KxInstrumentSettingSheet.h"
#include "engraving/KxEngraver.h"
#include "engraving/ui/KxScoreDrawing.h"
#include "model/KxChordContainer.h"
#include "model/KxPatternContainer.h"
#include "theory/KxChord.h"
#include "views/KxChordNoteView.h"

using namespace editortest;

namespace {

constexpr int kTreble = 2;

class RowEngraving : public EditorWithSheets {
protected:
    void SetUp() override {
        EditorWithSheets::SetUp();
        KxEditorComposition::install();
    }
    void TearDown() override {
        EditorWithSheets::TearDown();
        KxSentenceEditor::setEngraver(nullptr);
        KxTrackView::setEngraving(nullptr);
        KxChordNoteView::setPasses({});
    }

    static QImage picture(KxTrackView* row) {
        QImage image(row->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        row->render(painter);
        return image;
    }
    // The row as it is now must equal the row after the editor's full layout.
    void expectAsLaidOut(const KxTrack* t) {
        KxTrackView* row = rowOf(t);
        ASSERT_TRUE(row);
        flush();
        const QImage now = picture(row);
        editor->setUpView(true);
        flush();
        ASSERT_EQ(rowOf(t), row) << "the layout keeps the row";
        EXPECT_TRUE(now == picture(row)) << "the row differs from its full layout";
    }
    // Dark pixels in a note head's box at a place of the row.
    static int darkAt(const QImage& image, int x, int y) {
        int dark = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = 0; dx < 14; ++dx)
                if (image.valid(x + dx, y + dy) && qGray(image.pixel(x + dx, y + dy)) < 128) ++dark;
        return dark;
    }
    static bool headDrawn(KxTrackView* row, const KxNoteContainer& note) {
        const QImage image = picture(row);
        const int y = row->height() - int(row->convertHeightFromNote(note.note(), note.bar()).height);
        const int x = row->convertXposFrombar(note.bar(), note.beat(), note.position());
        // The same staff lines an eighth later, still inside the note.
        const int empty = darkAt(image, row->convertXposFrombar(note.bar(), note.beat(), note.position() + 480) + 4, y);
        return darkAt(image, x + 4, y) > empty + 10;
    }
};

TEST_F(RowEngraving, NotesEnteredInPianoRollAreEngravedOnTheSwitchBack) {
    auto sen = sentence("S", 4, 4, 4);
    auto melody = addTrack(*sen, 0, kTreble, "Melody");
    melody->setNoteDisp(false);
    openOn(sen);
    KxTrackView* row = rowOf(melody.get());
    ASSERT_TRUE(row);

    // A half note, a tied pair, a slurred pair and a flat, after the layout.
    auto half = addNote(*melody, "A ", 4, 1, 1, 0, 1920);
    auto tieFrom = addNote(*melody, "C ", 5, 2, 0, 0, 960);
    auto tieTo = addNote(*melody, "C ", 5, 2, 1, 0, 960);
    tieFrom->setTie(1);
    tieTo->setTie(3);
    auto slurFrom = addNote(*melody, "E ", 5, 3, 0, 0, 960);
    auto slurTo = addNote(*melody, "G ", 4, 3, 2, 0, 960);
    slurFrom->setSlur(1);
    slurTo->setSlur(3);
    addNote(*melody, "Eb", 5, 4, 0, 0, 960);
    flush();

    melody->setNoteDisp(true);
    flush();
    EXPECT_TRUE(headDrawn(row, *half));
    EXPECT_EQ(row->tieInfos().size(), 1u);
    EXPECT_EQ(row->slurInfos().size(), 1u);
    expectAsLaidOut(melody.get());

    // A redo of the switch engraves as well.
    undo()->undo();
    flush();
    ASSERT_FALSE(melody->isNoteDisp());
    undo()->disableUndoRegistration();
    auto later = addNote(*melody, "F ", 5, 1, 3, 0, 960);
    undo()->enableUndoRegistration();
    undo()->redo();
    flush();
    ASSERT_TRUE(melody->isNoteDisp());
    EXPECT_TRUE(headDrawn(row, *later));
}

TEST_F(RowEngraving, TheSheetsTranspositionRedrawsTheAccidentals) {
    auto sen = sentence("S", 4, 4, 2);
    auto melody = addTrack(*sen, 0, kTreble, "Melody");
    // Written in D major for a Bb instrument and in A major for an Eb one,
    // the signs before these heads change with the written key.
    addNote(*melody, "Eb", 5, 1, 0, 0, 960);
    addNote(*melody, "F#", 4, 1, 1, 0, 960);
    addNote(*melody, "Bb", 4, 1, 2, 0, 960);
    openOn(sen);

    for (const char* shift : {"Bb", "Eb", "  "}) {
        SCOPED_TRACE(shift);
        focus(melody.get());
        editor->performAction("instrumentSetting:");
        flush();
        auto* sheet = dynamic_cast<KxInstrumentSettingSheet*>(sheets().openSheet());
        ASSERT_TRUE(sheet);
        sheet->o_transInst->setCurrentIndex(sheet->o_transInst->findText(shift));
        press(sheet, QDialogButtonBox::Ok);
        ASSERT_EQ(melody->keyShift().value_or("  "), shift);
        expectAsLaidOut(melody.get());
    }
    undo()->undo();
    flush();
    ASSERT_EQ(melody->keyShift(), "Eb");
    expectAsLaidOut(melody.get());
}

TEST_F(RowEngraving, AnExpandedTrackShowsTheNotesEnteredWhileItWasCollapsed) {
    auto sen = sentence("S", 4, 4, 2);
    auto melody = addTrack(*sen, 0, kTreble, "Melody");
    openOn(sen);
    melody->setExpand(false);
    flush();
    auto note = addNote(*melody, "D ", 5, 1, 2, 0, 960);
    melody->setExpand(true);
    flush();
    EXPECT_TRUE(headDrawn(rowOf(melody.get()), *note));
    expectAsLaidOut(melody.get());
}

// Patterns shown as notes follow the chords and the sheet's transposition.
TEST_F(RowEngraving, PatternsInNotationFollowChordChangesAndTheTransposition) {
    auto sen = sentence("S", 4, 4, 2);
    for (const auto& c : sen->chordTrack()->contents())
        static_cast<KxChordContainer&>(*c).setChord(std::make_shared<KxChord>(" 0-I", "C "));
    KxTrack* patterns = sen->chordNotesTrack();
    ASSERT_TRUE(patterns);
    patterns->setPatternDisplay(true);
    for (int bar : {1, 2})
        for (int beat : {0, 1}) {
            auto p = std::make_shared<KxPatternContainer>();
            p->setTrack(patterns);
            p->setKind(KxContainer::kNote);
            p->setInGclef(true);
            p->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 127, KxNote::kPlain));
            p->setBar_noUndo(bar, beat, 0, 960);
            patterns->addContents(p);
            p->captureContents();
        }
    openOn(sen);
    ASSERT_TRUE(rowOf(patterns));

    auto& second = static_cast<KxChordContainer&>(*sen->chordTrack()->contents()[1]);
    second.setChord(std::make_shared<KxChord>(" 0-bVI", "C "));
    flush();
    expectAsLaidOut(patterns);

    focus(patterns);
    editor->performAction("instrumentSetting:");
    flush();
    auto* sheet = dynamic_cast<KxInstrumentSettingSheet*>(sheets().openSheet());
    ASSERT_TRUE(sheet);
    sheet->o_transInst->setCurrentIndex(sheet->o_transInst->findText("Eb"));
    press(sheet, QDialogButtonBox::Ok);
    ASSERT_EQ(patterns->keyShift(), "Eb");
    expectAsLaidOut(patterns);
}

TEST_F(RowEngraving, OnlyNotationRowsRunThePasses) {
    auto sen = sentence("S", 4, 4, 2);
    auto messages = addTrack(*sen, 2, kTreble, "Volume");
    auto melody = addTrack(*sen, 0, kTreble, "Melody");
    addNote(*melody, "G ", 4, 1, 0, 0, 480)->setSlur(1);
    addNote(*melody, "A ", 4, 1, 0, 480, 480)->setSlur(3);
    openOn(sen);
    KxTrackView* row = rowOf(messages.get());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->hasNotePainter());
    row->desideSlurPart(0, true);
    row->decideNoteImage(-1);
    EXPECT_FALSE(row->hasNotePainter()) << "a message row is given no engraving";

    // Without an installed engraver a row ignores the passes.
    KxTrackView* notes = rowOf(melody.get());
    notes->setSlurInfos({});
    KxTrackView::setEngraving(nullptr);
    notes->desideSlurPart(0, true);
    EXPECT_TRUE(notes->slurInfos().empty());
    KxEditorComposition::install();
    notes->desideSlurPart(0, true);
    EXPECT_EQ(notes->slurInfos().size(), 1u);
}

// A row's engraving stays with its track, not with the row: closing the
// editor and opening it again, or showing another sentence and coming back,
// engraves no bar of an unchanged song, note rows and patterns in notation
// alike, and shows the same rows. A change is engraved again.
TEST_F(RowEngraving, ReopeningOrSwitchingBackToAnUnchangedSongEngravesNothing) {
    auto fill = [](KxSentence& sen) {
        for (const auto& c : sen.chordTrack()->contents())
            static_cast<KxChordContainer&>(*c).setChord(std::make_shared<KxChord>(" 0-IV", "C "));
        KxTrack* patterns = sen.chordNotesTrack();
        patterns->setPatternDisplay(true);
        for (int bar = 1; bar <= 4; ++bar) {
            auto p = std::make_shared<KxPatternContainer>();
            p->setTrack(patterns);
            p->setKind(KxContainer::kNote);
            p->setInGclef(true);
            p->setNote_noUndo(std::make_shared<KxNote>("C ", 5, 127, KxNote::kPlain));
            p->setBar_noUndo(bar, 0, 0, 1920);
            patterns->addContents(p);
            p->captureContents();
        }
        auto melody = addTrack(sen, 0, kTreble, "Melody");
        for (int bar = 1; bar <= 4; ++bar)
            for (int step = 0; step < 4; ++step) {
                auto c = addNote(*melody, step % 2 ? "F#" : "Bb", 5, bar, step, 0, 960);
                if (step == 0) c->setSlur(1);
                if (step == 3) c->setSlur(3);
            }
        return melody;
    };
    auto first = sentence("First", 4, 4, 4), second = sentence("Second", 4, 4, 4);
    auto melody = fill(*first);
    fill(*second);
    doc = open({first, second});
    editor = openEditor(doc);
    ASSERT_TRUE(editor);
    std::vector<const KxTrack*> tracks = {first->chordNotesTrack(), melody.get()};
    auto pictures = [&] {
        std::vector<QImage> out;
        for (const KxTrack* t : tracks) {
            KxTrackView* row = rowOf(t);
            EXPECT_TRUE(row && row->hasNotePainter());
            out.push_back(row ? picture(row) : QImage());
        }
        return out;
    };
    const std::vector<QImage> shown = pictures();
    const std::uint64_t engraved = KxEngraver::engravedBars();

    editor->performClose();
    flush();
    editor = openEditor(doc);
    ASSERT_TRUE(editor);
    EXPECT_EQ(KxEngraver::engravedBars(), engraved) << "reopening engraved again";
    EXPECT_TRUE(pictures() == shown) << "the reopened rows differ";

    select(doc, 1);
    const std::uint64_t atSecond = KxEngraver::engravedBars();
    EXPECT_GE(atSecond, engraved + 8) << "the other sentence's two rows of four bars are its own";
    select(doc, 0);
    EXPECT_EQ(KxEngraver::engravedBars(), atSecond) << "coming back engraved again";
    EXPECT_TRUE(pictures() == shown) << "the rows differ after coming back";

    // A change is engraved, and so is a chord the patterns take their heads from.
    addNote(*melody, "C ", 5, 4, 3, 480, 480);
    editor->setUpView(true);
    EXPECT_GT(KxEngraver::engravedBars(), atSecond);
    const std::uint64_t afterNote = KxEngraver::engravedBars();
    editor->performClose();
    flush();
    static_cast<KxChordContainer&>(*first->chordTrack()->contents()[0]).setChord(std::make_shared<KxChord>(" 0-V", "C "));
    editor = openEditor(doc);
    ASSERT_TRUE(editor);
    EXPECT_GT(KxEngraver::engravedBars(), afterNote) << "the patterns kept heads of a chord gone";
}

// A layout engraves its rows side by side; each row shows what engraving it
// alone shows. Five note rows of different staves and contents are laid out
// together, then, with one row engraved at a time, laid out again after a
// key change there and back (every row's passes run again): pixel for
// pixel the same rows, the same curves.
TEST_F(RowEngraving, RowsEngravedTogetherShowWhatEachEngravedAloneShows) {
    auto sen = sentence("S", 4, 4, 8);
    static const char* names[] = {"C ", "D ", "Eb", "F#", "G ", "Ab", "B ", "Db"};
    std::vector<std::shared_ptr<KxTrack>> tracks;
    for (int i = 0; i < 5; ++i) {
        auto t = addTrack(*sen, 0, i % 3 == 0 ? 1 : i % 3 == 1 ? kTreble : 3, "Track");
        for (int bar = 1; bar <= 8; ++bar)
            for (int step = 0; step < 8; ++step) {
                auto c = addNote(*t, names[(bar + step * (i + 1)) % 8], i % 3 == 2 ? 3 : 5, bar, step / 2,
                                 (step % 2) * 480, 480);
                if (step % 4 == 0) c->setSlur(1);
                if (step % 4 == 3) c->setSlur(3);
                if (step == 7 && bar < 8) c->setTie(1);
                if (step == 0 && bar > 1) c->setTie(3);
            }
        tracks.push_back(t);
    }
    openOn(sen);
    flush();
    std::vector<QImage> together;
    std::vector<std::size_t> curves;
    for (const auto& t : tracks) {
        KxTrackView* row = rowOf(t.get());
        ASSERT_TRUE(row);
        together.push_back(picture(row));
        curves.push_back(row->slurInfos().size() + row->tieInfos().size());
        EXPECT_GT(curves.back(), 0u);
    }

    KxSentenceEditor::setEngraver(&KxScoreDrawing::engraveRow);  // and no engraving together
    undo()->disableUndoRegistration();
    sen->setRootKey("A ", 0);
    editor->setUpView(true);
    sen->setRootKey("C ", 0);
    undo()->enableUndoRegistration();
    editor->setUpView(true);
    flush();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        KxTrackView* row = rowOf(tracks[i].get());
        EXPECT_EQ(row->slurInfos().size() + row->tieInfos().size(), curves[i]);
        EXPECT_TRUE(picture(row) == together[i]) << "the row differs from its engraving alone";
    }
}

}  // namespace
