#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "engraving/KxEngraver.h"
#include "tests/engraving/EngravingTestSupport.h"
#include "theory/KxNote.h"

using namespace engravingtest;

namespace {

// Four bars of sixteenths in two-note chords under slurs with a tie across the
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

// The first note or rest of a part at a place, on the upper staff or the lower.
std::shared_ptr<KxNoteContainer> noteAt(RowFixture& f, int bar, int beat, int position, int part = 0,
                                        bool upper = true) {
    for (const auto& c : f.track->contents()) {
        auto n = std::dynamic_pointer_cast<KxNoteContainer>(c);
        if (n && n->bar() == bar && n->beat() == beat && n->position() == position && n->part() == part &&
            n->inGclef() == upper)
            return n;
    }
    ADD_FAILURE() << "no note at " << bar << "." << beat << "." << position << " part " << part;
    return std::make_shared<KxNoteContainer>();
}

// A move as the editor makes one: out of the bar index, placed, back in.
void place(RowFixture& f, const std::shared_ptr<KxNoteContainer>& c, int bar, int beat, int position, int duration) {
    f.track->removeContentFromBarInfo(c);
    c->setBar(bar, beat, position, duration);
    f.track->addContentToBarInfo(c);
}

void write(std::ostream& out, vd::Point p) { out << " (" << p.x << "," << p.y << ")"; }

void write(std::ostream& out, const char* what, const std::vector<KxSlurInfo>& curves) {
    for (const auto& c : curves) {
        out << what;
        for (vd::Point p : {c.slurStart(), c.slurStartControl(), c.slurMid(), c.slurMidControl1(), c.slurMidControl2(),
                            c.slurEnd(), c.slurEndControl()})
            write(out, p);
        out << "\n";
    }
}

// Every decision of a row's state, in words, container by container in the
// track's order (each named by its place), then the curves.
std::string engraved(RowFixture& f, const KxRowEngraving& state, bool places = true) {
    std::ostringstream out;
    for (const auto& c : f.track->contents()) {
        const KxContainerEngraving& e = state.of(c.get());
        if (places) out << c->bar() << "." << c->beat() << "." << c->position() << " p" << c->part();
        out << " beam " << e.balken
            << " stem " << e.direction << " to " << e.stroke << " accent " << e.accentY << " head "
            << int(e.headImage) << " sign " << int(e.accidentalImage) << " shift " << e.shift << "\n";
    }
    for (int part : {0, 1})
        for (bool upper : {true, false}) {
            const std::string place = " p" + std::to_string(part) + (upper ? " upper" : " lower");
            write(out, ("slur" + place).c_str(), state.slurInfos(part, upper));
            write(out, ("tie" + place).c_str(), state.tieInfos(part, upper));
        }
    return out.str();
}

// The lines where two engravings differ, with their numbers.
std::string difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string out;
    for (int n = 1;; ++n) {
        std::string p, q;
        const bool inA = bool(std::getline(x, p)), inB = bool(std::getline(y, q));
        if (!inA && !inB) return out;
        if (p != q) out += std::to_string(n) + ": " + p + "\n   " + q + "\n";
    }
}

// Runs the row's engraving as the editor does, kept across the edits, and
// checks it against a full engraving of the same row into a new state. The
// kind follows the track's view type unless one is given (a printed staff).
class KeptRow {
public:
    explicit KeptRow(RowFixture& f) : _f(f) {}

    KxEngraver engraver(KxRowEngraving& state) const {
        return kind ? KxEngraver(_f.row, state, *kind) : KxEngraver(_f.row, state);
    }
    std::string fresh(bool places = true) const {
        KxRowEngraving state;
        engraver(state).engraveAll();
        return engraved(_f, state, places);
    }
    void expectSameAsFresh(const std::string& when) {
        engraver(_kept).engraveAllKept();
        EXPECT_EQ(difference(engraved(_f, _kept), fresh()), "") << when << ": kept, then fresh";
    }

    // Each edit must change what the passes decide, or it pins nothing;
    // then the kept run must see it, and again after a zoom, when only the
    // curves are laid out anew from the steps the edited row's walks kept.
    struct Edit {
        std::string what;
        std::function<void()> apply;
        bool changesTheRow = true;
    };
    void run(const std::vector<Edit>& edits) {
        expectSameAsFresh("first run");
        for (const auto& e : edits) {
            const std::string before = fresh(false);
            e.apply();
            if (e.changesTheRow) {
                EXPECT_NE(difference(fresh(false), before), "") << e.what << " decides nothing new: it pins nothing";
            }
            expectSameAsFresh(e.what);
            _f.host.zoom = _f.host.zoom == 1.0 ? 1.5 : 1.0;
            expectSameAsFresh(e.what + ", then a zoom");
        }
    }

    std::optional<KxEngravingRowKind> kind;

private:
    RowFixture& _f;
    KxRowEngraving _kept;
};

}  // namespace

// The row engraved again after each edit, keeping what it can, reads as a
// full engraving of the edited row does; edits pile up on one row, each
// changing one thing the passes read.
TEST(KeptEngraving, MatchesAFullEngravingAfterEachEdit) {
    RowFixture f(4, 4, 0, kGrand, 4);
    fill(f);
    KeptRow row(f);
    std::shared_ptr<KxNoteContainer> triplet[3];
    row.run({
        {"nothing changed", [] {}, false},
        {"note entry", [&] { f.note("A ", 5, 2, 1, 480, 480); }},
        {"delete", [&] { f.track->removeContents(noteAt(f, 3, 2, 240)); }},
        {"a quarter takes its neighbour's pitch",
         [&] { noteAt(f, 1, 1, 0, 1)->setNote_noUndo(std::make_shared<KxNote>("D ", 4, 100, KxNote::kPlain)); }},
        {"a tie between equal pitches", [&] {
             noteAt(f, 1, 0, 0, 1)->setTie(1);
             noteAt(f, 1, 1, 0, 1)->setTie(3);
         }},
        {"slur", [&] {
             noteAt(f, 2, 0, 0, 1)->setSlur(1);
             noteAt(f, 2, 2, 0, 1)->setSlur(3);
         }},
        {"three notes entered", [&] {
             for (int i = 0; i < 3; ++i) triplet[i] = f.note(i == 1 ? "A " : "E ", 4, 4, 3, i * 320, 320, 1);
         }},
        {"made a triplet", [&] {
             for (int i = 0; i < 3; ++i) triplet[i]->setTriplet(i + 1);
         }},
        {"transposition", [&] { f.track->transpose(2, "C ", "D "); }},
        {"one note moved", [&] { noteAt(f, 2, 1, 0)->setNote_noUndo(std::make_shared<KxNote>("G#", 6, 100, 0)); }},
        // The same sounding pitch on another line, with another sign.
        {"a note spelled anew in place", [&] {
             KxNote& n = *noteAt(f, 1, 3, 720)->note();
             const int pitch = n.realNoteNumber();
             n.setNoteName(n.noteName() == "D#" ? "Eb" : "D#");
             n.reSetNoteNumber();
             ASSERT_EQ(n.realNoteNumber(), pitch);
         }},
        {"a note an octave up in place", [&] {
             KxNote& n = *noteAt(f, 2, 3, 480)->note();
             n.setOct(n.oct() + 1);
             n.reSetNoteNumber();
         }},
        {"stem flipped", [&] { noteAt(f, 3, 0, 0, 1)->setReverse(true); }},
        {"velocity 30: the muted head", [&] { noteAt(f, 2, 2, 0, 1)->setVcoeff(30); }},
        {"a note turned into a rest", [&] { noteAt(f, 3, 1, 0, 1)->setKind(KxContainer::kRest); }},
        {"a note moved to voice 2", [&] { noteAt(f, 3, 2, 480)->setPart(1); }},
        {"a length change", [&] { place(f, noteAt(f, 4, 1, 0, 1), 4, 1, 0, 1920); }},
        {"a note moved along its beat, into a chord", [&] { place(f, noteAt(f, 3, 0, 240), 3, 0, 0, 240); }},
        {"a note moved a beat on", [&] { place(f, noteAt(f, 3, 2, 0, 1), 3, 3, 0, 960); }},
        {"a note moved to the next bar", [&] { place(f, noteAt(f, 2, 3, 0, 1), 3, 3, 0, 960); }},
        {"a note moved to the lower staff", [&] { noteAt(f, 4, 0, 240)->setInGclef(false); }},
        // In its place in the list and holding the same note: only the
        // container's address tells the two apart (a full engraving reads
        // the same, but the kept state has no entry for the new one).
        {"a note replaced by another holding the same note", [&] {
             auto old = noteAt(f, 4, 2, 0, 1);
             auto twin = std::static_pointer_cast<KxNoteContainer>(old->copy());
             twin->setTrack(f.track.get());
             twin->setNote_noUndo(old->note());
             auto contents = f.track->contents();
             std::replace(contents.begin(), contents.end(), std::static_pointer_cast<KxContainer>(old),
                          std::static_pointer_cast<KxContainer>(twin));
             f.track->removeContentFromBarInfo(old);
             f.track->setContents(contents);
             f.track->addContentToBarInfo(twin);
         }, false},
        {"key change", [&] { f.sentence->key = "Eb"; }},
        {"minor", [&] { f.sentence->mode = 1; }},
        {"key shift", [&] { f.track->setKeyShift(std::string("Bb")); }},
        {"split moved", [&] { f.track->setClefDiverging(110, 2); }},
        // Another state's passes leave this one alone.
        {"display switch", [&] {
             f.track->setNoteDisp(false);
             f.track->setNoteDisp(true);
         }, false},
        {"collapsed", [&] { f.track->setExpand(false); }},
        {"expanded", [&] { f.track->setExpand(true); }},
        {"4/4 to 3/4", [&] { f.sentence->numerator = 3; }},
        {"3/4 to 3/8", [&] { f.sentence->denominator = 8; }},
        {"back to 4/4", [&] {
             f.sentence->numerator = 4;
             f.sentence->denominator = 4;
         }},
        // Notes past the last bar: no pass reaches them.
        {"the last bar gone, its notes left", [&] { f.sentence->bars = 3; }},
        {"the last bar back", [&] { f.sentence->bars = 4; }},
        {"zoom", [&] { f.host.zoom = 2.0; }},
        // Sixteenths a pixel or two apart: places may share an x.
        {"zoom far out", [&] { f.host.zoom = 0.1; }},
    });
}

// A printed staff engraves heads whatever its track's view type: a drum
// track's heads take no signs, and a staff of another kind engraved into the
// same state is engraved anew. On a collapsed row (one height for every
// staff) whose notes all lie above the split, a change of staff moves heads
// and nothing else the passes read.
TEST(KeptEngraving, FollowsTheStaffAndTheRowKind) {
    RowFixture f(4, 4, 0, kTreble, 2);
    static const char* names[] = {"F#", "Bb", "C#", "Eb"};
    for (int step = 0; step < 8; ++step) {
        auto c = f.note(names[step % 4], 5, 1, step / 2, (step % 2) * 480, 480);
        c->setSlur(step == 0 ? 1 : step == 3 ? 3 : 0);
    }
    f.note("F#", 5, 1, 3, 480, 480)->setTie(1);
    f.note("F#", 5, 2, 0, 0, 960)->setTie(3);
    f.track->setExpand(false);
    KeptRow row(f);
    row.kind = KxEngravingRowKind::Note;
    row.run({
        {"treble to grand staff", [&] { f.track->setStaffType(kGrand, false); }},
        {"drum view", [&] { f.track->setViewType(3); }},
        {"engraved as the screen's row of a drum track", [&] { row.kind = KxEngravingRowKind::Plain; }},
    });
    for (const auto& c : f.track->contents()) EXPECT_TRUE(static_cast<KxNoteContainer&>(*c).inGclef());
}

// A group whose closing mark is taken off is left unstemmed: stems decided
// again with the beams kept (as a key shift decides them) forget its
// articulation height, which a full engraving of the row does not have.
TEST(KeptEngraving, AGroupLeftOpenKeepsNoArticulationHeight) {
    RowFixture f(4, 4, 0, kTreble, 1);
    auto start = f.note("C ", 5, 1, 0, 0, 960);
    start->setSlur(1);
    auto end = f.note("E ", 5, 1, 1, 0, 960);
    end->setSlur(3);
    KxRowEngraving state;
    KxEngraver(f.row, state).engraveAll();
    ASSERT_NE(state.of(start.get()).accentY, 0);
    end->setSlur(0);
    KxEngraver(f.row, state).engraveKeepingBeams();
    EXPECT_EQ(state.of(start.get()).direction, KxContainerEngraving::kUndecided);
    KxRowEngraving fresh;
    KxEngraver(f.row, fresh).engraveAll();
    EXPECT_EQ(difference(engraved(f, state), engraved(f, fresh)), "");
}

// A pass run on the kept state by another caller (a key shift keeps the
// beams, a chord change engraves a bar) leaves it partly done: the next kept
// run engraves the whole row again instead of trusting it, even when the
// model is back as the kept run last read it.
TEST(KeptEngraving, AnotherPassOnTheStateMakesTheNextRunWhole) {
    RowFixture f(4, 4, 0, kTreble, 4);
    fill(f);
    KxRowEngraving kept;
    KxEngraver(f.row, kept).engraveAllKept();
    // The stems of bar 1 decided for a flipped stem, which is then undone.
    auto flipped = noteAt(f, 1, 0, 0);
    const int before = kept.of(flipped.get()).direction;
    flipped->setReverse(true);
    for (bool g : {true, false}) KxEngraver(f.row, kept).decideStroke(1, 0, g);
    ASSERT_NE(kept.of(flipped.get()).direction, before);
    flipped->setReverse(false);
    KxEngraver(f.row, kept).engraveAllKept();
    KxRowEngraving fresh;
    KxEngraver(f.row, fresh).engraveAll();
    EXPECT_EQ(difference(engraved(f, kept), engraved(f, fresh)), "");
}
