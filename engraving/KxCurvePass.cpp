/*
 * Builds slur and tie curves in two stages. slurs() and ties() walk the notes of a voice and staff
 * half and record a step for each, holding its place, mark, direction and height; laySlurs() and
 * layTies() then turn the steps into curves with the x positions of the moment. The second stage
 * can therefore be repeated alone after a change of x. The first stage reads directions and
 * articulation heights from the row's state, so the stem pass has to come before it. Slurs keep
 * one curve open at a time, ties one for each pitch.
 */
#include "engraving/KxCurvePass.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include "model/KxNoteContainer.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "views/KxTrackGeometry.h"

namespace {

constexpr int kSlurStartX = 8, kSlurEndX = 16, kSlurRise = 20, kSlurInset = 3;
constexpr int kTieStartX = 12, kTieEndX = 4, kTieBow = 8;
// Size of the slot table in layTies(); ties() drops pitches outside 0 to 127 before they can
// become an index.
constexpr int kPitches = 128;

// When the middle sits at the start's or end's x, it moves halfway.
void centreMiddle(vd::Point& m, vd::Point s, vd::Point e) {
    // With the start at 100 and the end at 200, a middle at 100 or 200 moves to 150, while one at
    // 140 stays.
    if (m.x == s.x || m.x == e.x) m.x = s.x + (e.x - s.x) / 2;
}

}  // namespace

std::vector<const KxNoteContainer*> KxCurvePass::walk(const KxTrack& t, int part, bool inGclef) const {
    // keptHalf() files its lists under voice 0 or 1, so another part has to be gathered here
    // instead. It also needs an open pass.
    if (part == 0 || part == 1) return _engraver.keptHalf(part, inGclef);
    std::vector<const KxNoteContainer*> out;
    for (const auto& c : t.contentsInBar(-1, -1, -1, part, inGclef, 1))
        if (c->containerClass() != KxContainerClass::Chord) out.push_back(static_cast<const KxNoteContainer*>(c.get()));
    return out;
}

void KxCurvePass::slurs(int part, bool inGclef) {
    auto* steps = _state.slurSteps(part, inGclef);
    if (!steps) return;
    steps->clear();
    if (const KxTrack* t = _engraver.track()) {
        for (const auto* c : walk(*t, part, inGclef)) {
            // Every head of a chord stands for its top note.
            const KxNoteContainer* top = _engraver.topNoteContainer(*c);
            // There is no top note when neither a note nor a rest stands at the container's place.
            if (!top) continue;
            const auto& e = _state.of(top);
            KxRowEngraving::CurveStep step;
            step.bar = top->bar();
            step.beat = top->beat();
            step.position = top->position();
            step.mark = top->slur();
            step.direction = e.direction;
            step.accentY = e.accentY;
            // Notes without a mark are recorded too; laySlurs() passes over them.
            steps->push_back(step);
        }
    }
    laySlurs(part, inGclef);
}

void KxCurvePass::laySlurs(int part, bool inGclef) {
    auto* curves = _state.slurList(part, inGclef);
    const auto* steps = _state.slurSteps(part, inGclef);
    if (!curves || !steps) return;
    curves->clear();
    if (!_engraver.track()) return;
    const double rowHeight = _engraver.geometry().boundsHeight();

    // The middle point 20 px beyond an articulation height, away from the stem.
    auto outward = [&](double x, int accentY, int direction) {
        vd::Point m{x, 0};
        // y grows upward, so the side away from an upward stem is the lower one. With accentY 15
        // and the stem up, 15 - 20 falls below the row and becomes 3; in a row 100 high, accentY
        // 90 with the stem down gives 110, which becomes 97.
        if (direction == KxContainerEngraving::kStemUp) {
            m.y = accentY - kSlurRise;
            if (m.y < 0) m.y = kSlurInset;
        } else {
            m.y = accentY + kSlurRise;
            if (m.y > rowHeight) m.y = rowHeight - kSlurInset;
        }
        return m;
    };
    auto followMiddle = [&](vd::Point& m, double x, int accentY, int direction) {
        // With the stem up and the middle at y 30, a note at accentY 25 moves the middle to 5, and
        // a note at 35 leaves it.
        const bool up = direction == KxContainerEngraving::kStemUp;
        if ((up && m.y > accentY) || (!up && accentY > m.y)) m = outward(x, accentY, direction);
    };

    vd::Point start, middle, end;
    bool open = false;
    // The ends of the curves made so far: an equal curve has the same ends.
    std::set<std::tuple<double, double, double, double>> made;
    for (const auto& step : *steps) {
        const int accentY = step.accentY, direction = step.direction;
        const double x = _engraver.geometry().convertXposFrombar(step.bar, step.beat, step.position);
        switch (step.mark) {
            case 1:
                // A start replaces a slur still open. The further heads of a start chord repeat
                // the same step and so set the same values again.
                start = {x + kSlurStartX, double(accentY)};
                middle = outward(x + kSlurStartX, accentY, direction);
                open = true;
                break;
            case 2:
                if (open) followMiddle(middle, x + kSlurStartX, accentY, direction);
                break;
            case 3: {
                if (!open) break;
                end = {x + kSlurEndX, double(accentY)};
                // The end note may pull the middle to its own x, so centring has to wait until
                // after this.
                followMiddle(middle, x + kSlurEndX, accentY, direction);
                centreMiddle(middle, start, end);
                KxSlurInfo curve;
                curve.setSlurStart(start);
                // The controls keep the x of the ends, which makes the curve leave and arrive
                // vertically; their y is halfway to the middle, for example 30 between 40 and 20.
                curve.setSlurStartControl({start.x, (start.y + middle.y) / 2});
                curve.setSlurMid(middle);
                curve.setSlurMidControl1({start.x, middle.y});
                curve.setSlurMidControl2({end.x, middle.y});
                curve.setSlurEnd(end);
                curve.setSlurEndControl({end.x, (end.y + middle.y) / 2});
                // The further heads of the end chord lead to the same curve.
                if (made.emplace(start.x, start.y, end.x, end.y).second) curves->push_back(curve);
                open = false;
                break;
            }
            default:
                break;
        }
    }
}

void KxCurvePass::ties(int part, bool inGclef) {
    auto* steps = _state.tieSteps(part, inGclef);
    if (!steps) return;
    steps->clear();
    if (const KxTrack* t = _engraver.track()) {
        for (const auto* c : walk(*t, part, inGclef)) {
            const int mark = c->tie();
            if (mark < 1 || mark > 3) continue;
            const int direction = _state.of(c).direction;
            // Each head of a chord gets a step of its own, so a chord of three tied heads opens
            // three ties.
            for (const auto& head : _engraver.heads(*c)) {
                if (!head) continue;
                const int pitch = head->realNoteNumber();
                if (pitch < 0 || pitch >= kPitches) continue;
                KxRowEngraving::CurveStep step;
                step.bar = c->bar();
                step.beat = c->beat();
                step.position = c->position();
                step.mark = mark;
                step.direction = direction;
                step.pitch = pitch;
                // The height is stored with the step, so layTies() does not need the head again.
                step.y = _engraver.keptNoteInfo(head, c->bar()).height;
                steps->push_back(step);
            }
        }
    }
    layTies(part, inGclef);
}

void KxCurvePass::layTies(int part, bool inGclef) {
    auto* curves = _state.tieList(part, inGclef);
    const auto* steps = _state.tieSteps(part, inGclef);
    if (!curves || !steps) return;
    curves->clear();
    if (!_engraver.track()) return;

    struct Slot {
        vd::Point start, middle, end;
        bool open = false;
    };
    std::array<Slot, kPitches> slots{};
    for (const auto& step : *steps) {
        const int mark = step.mark;
        const bool up = step.direction == KxContainerEngraving::kStemUp;
        const double x = _engraver.geometry().convertXposFrombar(step.bar, step.beat, step.position);
        Slot& slot = slots[std::size_t(step.pitch)];
        const double y = step.y;
        auto followMiddle = [&] {
            if ((up && slot.middle.y > y) || (!up && y > slot.middle.y)) slot.middle = {x + kTieStartX, y};
        };
        if (mark == 1) {
            // A second start on the same pitch drops the tie that was open there.
            slot.start = slot.middle = {x + kTieStartX, y};
            slot.open = true;
            continue;
        }
        if (!slot.open) continue;
        // An end mark may move the middle as well, so this runs for marks 2 and 3 alike.
        followMiddle();
        if (mark == 2) continue;
        slot.end = {x + kTieEndX, y};
        vd::Point m = slot.middle;
        const vd::Point s = slot.start, e = slot.end;
        // Heads at x 100 and 200 and y 50 give a start at 112 and an end at 204. The middle goes
        // to 158, and with the stem up its y becomes 42, with the stem down 58. Centring changes x
        // alone, so the test for a flat tie still sees the heads' heights.
        centreMiddle(m, s, e);
        if (m.y == s.y || m.y == e.y) m.y += up ? -kTieBow : kTieBow;
        KxSlurInfo curve;
        curve.setSlurStart(s);
        curve.setSlurStartControl({s.x, (s.y + m.y) / 2});
        curve.setSlurMid(m);
        // Unlike a slur's, these controls lie halfway in x: 135 and 181 for a tie from 112 over
        // 158 to 204.
        curve.setSlurMidControl1({s.x + (m.x - s.x) / 2, m.y});
        curve.setSlurMidControl2({m.x + (e.x - m.x) / 2, m.y});
        curve.setSlurEnd(e);
        curve.setSlurEndControl({e.x, (e.y + m.y) / 2});
        curves->push_back(curve);
        slot.open = false;
    }
}
