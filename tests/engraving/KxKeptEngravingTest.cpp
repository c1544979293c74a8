#include <gtest/gtest.h>

#include <functional>

#include "engraving/KxEngraver.h"
#include "tests/engraving/EngravingTestSupport.h"
#include "theory/KxNote.h"

using namespace engravingtest;

namespace {

// Two bars of sixteenths in two-note chords under slurs with a tie across the
// bar line, a second voice of quarters, beamed eighths on the lower staff.
void fill(RowFixture& f) {
    static const char* names[] = {"C ", "D ", "E ", "F#", "G ", "Ab", "B ", "Db"};
    for (int bar = 1; bar <= 4; ++bar) {
        for (int step = 0; step < 16; ++step) {
            auto c = f.note(step == 15 || (step == 0 && bar > 1) ? "Db" : names[(bar + step) % 8], 5, bar, step / 4,
                            (step % 4) * 240, 240);
            c->setSlur(step % 4 == 0 ? 1 : step % 4 == 3 ? 3 : 0);
            c->setTie(step == 15 ? 1 : step == 0 && bar > 1 ? 3 : 0);
            if (step % 2 == 0) f.note(names[(bar + step + 2) % 8], 5, bar, step / 4, (step % 4) * 240, 240);
        }
        for (int beat = 0; beat < 4; ++beat) f.note(names[(bar + beat) % 8], 4, bar, beat, 0, 960, 1);
        for (int step = 0; step < 8; ++step) f.note(names[(bar + step) % 6], 3, bar, step / 2, (step % 2) * 480, 480);
    }
}

std::shared_ptr<KxNoteContainer> noteAt(RowFixture& f, int bar, int beat, int position, int part = 0) {
    for (const auto& c : f.track->contents()) {
        auto n = std::dynamic_pointer_cast<KxNoteContainer>(c);
        if (n && n->bar() == bar && n->beat() == beat && n->position() == position && n->part() == part) return n;
    }
    return nullptr;
}

bool samePoints(const KxSlurInfo& a, const KxSlurInfo& b) {
    return a.slurStart() == b.slurStart() && a.slurStartControl() == b.slurStartControl() &&
           a.slurMid() == b.slurMid() && a.slurMidControl1() == b.slurMidControl1() &&
           a.slurMidControl2() == b.slurMidControl2() && a.slurEnd() == b.slurEnd() &&
           a.slurEndControl() == b.slurEndControl();
}

void expectSameCurves(const std::vector<KxSlurInfo>& kept, const std::vector<KxSlurInfo>& fresh, const char* what) {
    ASSERT_EQ(kept.size(), fresh.size()) << what;
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(samePoints(kept[i], fresh[i])) << what << " curve " << i;
}

// The kept state against a full engraving of the same row into a new state.
void expectSameAsFresh(RowFixture& f, const KxRowEngraving& kept, const std::string& edit) {
    KxRowEngraving fresh;
    KxEngraver(f.row, fresh).engraveAll();
    for (const auto& c : f.track->contents()) {
        const KxContainerEngraving& k = kept.of(c.get());
        const KxContainerEngraving& n = fresh.of(c.get());
        EXPECT_EQ(k.balken, n.balken) << edit;
        EXPECT_EQ(k.direction, n.direction) << edit;
        EXPECT_EQ(k.stroke, n.stroke) << edit;
        EXPECT_EQ(k.accentY, n.accentY) << edit;
        EXPECT_EQ(k.headImage, n.headImage) << edit;
        EXPECT_EQ(k.accidentalImage, n.accidentalImage) << edit;
        EXPECT_EQ(k.shift, n.shift) << edit;
    }
    for (int part : {0, 1})
        for (bool g : {true, false}) {
            expectSameCurves(kept.slurInfos(part, g), fresh.slurInfos(part, g), (edit + " slurs").c_str());
            expectSameCurves(kept.tieInfos(part, g), fresh.tieInfos(part, g), (edit + " ties").c_str());
        }
}

}  // namespace

// The row engraved again after each edit, keeping what it can, reads as a
// full engraving of the edited row does; edits pile up on one row.
TEST(KeptEngraving, MatchesAFullEngravingAfterEachEdit) {
    RowFixture f(4, 4, 0, kGrand, 4);
    fill(f);
    KxRowEngraving kept;
    KxEngraver(f.row, kept).engraveAllKept();
    expectSameAsFresh(f, kept, "first run");

    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"nothing changed", [] {}},
        {"note entry", [&] { f.note("A ", 5, 2, 1, 480, 480); }},
        {"delete", [&] { f.track->removeContents(noteAt(f, 3, 2, 240)); }},
        {"tie", [&] {
             noteAt(f, 1, 3, 0)->setTie(1);
             noteAt(f, 1, 3, 240)->setTie(3);
         }},
        {"slur", [&] {
             noteAt(f, 2, 0, 0, 1)->setSlur(1);
             noteAt(f, 2, 2, 0, 1)->setSlur(3);
         }},
        {"triplet", [&] {
             for (int i = 0; i < 3; ++i) {
                 auto c = f.note("E ", 4, 4, 3, i * 320, 320, 1);
                 c->setTriplet(i + 1);
             }
         }},
        {"transposition", [&] { f.track->transpose(2, "C ", "D "); }},
        {"one note moved", [&] { noteAt(f, 2, 1, 0)->setNote_noUndo(std::make_shared<KxNote>("G#", 6, 100, 0)); }},
        {"stem flipped", [&] { noteAt(f, 3, 0, 0, 1)->setReverse(true); }},
        {"key change", [&] { f.sentence->key = "Eb"; }},
        {"key shift", [&] { f.track->setKeyShift(std::string("Bb")); }},
        {"split moved", [&] { f.track->setClefDiverging(110, 2); }},
        {"display switch", [&] {
             f.track->setNoteDisp(false);
             f.track->setNoteDisp(true);
         }},
        {"zoom", [&] { f.host.zoom = 2.0; }},
        // Sixteenths a pixel or two apart: places may share an x.
        {"zoom far out", [&] { f.host.zoom = 0.1; }},
        {"zoom back", [&] { f.host.zoom = 1.0; }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        KxEngraver(f.row, kept).engraveAllKept();
        expectSameAsFresh(f, kept, what);
    }
}

// A pass run on the kept state by another caller (a key shift keeps the
// beams, a chord change engraves a bar) leaves it partly done: the next kept
// run engraves the whole row again instead of trusting it.
TEST(KeptEngraving, AnotherPassOnTheStateMakesTheNextRunWhole) {
    RowFixture f(4, 4, 0, kTreble, 4);
    fill(f);
    KxRowEngraving kept;
    KxEngraver(f.row, kept).engraveAllKept();
    // Beams of one bar undone by hand, as a partial pass could leave them.
    auto first = noteAt(f, 1, 0, 0);
    ASSERT_NE(kept.of(first.get()).balken, 0);
    for (bool g : {true, false}) KxEngraver(f.row, kept).decideStroke(1, 0, g);
    KxEngraver(f.row, kept).engraveAllKept();
    expectSameAsFresh(f, kept, "after a partial pass");
}
