/*
 * Measures how many counted pitches fit each of fifteen staff windows and fits a track to the
 * fullest one. bestStaff only computes. optimize takes its result and either gives a rhythm track
 * a drum map or sets staff type and octave shift and rewrites the notes to match.
 */
#include "model/KxStaffOptimizer.h"

#include <algorithm>

#include "model/KxNoteContainer.h"
#include "model/KxTrack.h"
#include "theory/KxNote.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

namespace {

constexpr int kRhythmView = 3;
constexpr int kKeyPressure = 6;  // a message that carries a note

}  // namespace

KxStaffChoice KxStaffOptimizer::bestStaff(const Counts& counts) {
    KxStaffChoice best;
    for (int shift : {0, -2, -1, 1, 2}) {
        for (int type : {3, 2, 1}) {
            const vd::Range window = KxStaff::notesRangeOfStaffType(type);
            const int low = std::max(0, int(window.location) + 12 * shift);
            // The top follows from the clamped low, so a window pushed below 0 slides up instead
            // of shrinking: start 21, length 88, shift -2 gives -3, so 0 to 87. At the upper end
            // it is cut at 127.
            const int high = std::min(127, low + int(window.length) - 1);
            long score = 0;
            for (int pitch = low; pitch <= high; ++pitch) score += counts[std::size_t(pitch)];
            // The strict comparison keeps the earlier candidate on a tie, so an unshifted staff
            // beats an equally good shifted one.
            if (score > best.score) best = {type, shift, score};
        }
    }
    return best;
}

void KxStaffOptimizer::optimize(KxTrack& track, const Counts& counts) {
    const KxStaffChoice choice = bestStaff(counts);
    if (choice.score == 0) return;

    if (track.viewType() == kRhythmView) {
        const auto& percussion = KxStaff::GMPercussionMap();
        KxTrack::DrumMap map;
        for (std::size_t pitch = 0; pitch < counts.size() && pitch < percussion.size(); ++pitch)
            if (counts[pitch] > 0 && percussion[pitch]) map.push_back(percussion[pitch]->copy());
        track.setDrumsetMap(std::move(map));
        return;
    }

    track.setStaffType(choice.staffType, false);
    track.setOctShift(choice.octShift);
    if (choice.octShift == 0) return;
    for (const auto& c : KxTrack::ContainerList(track.contents())) {
        if (c->containerClass() == KxContainerClass::Chord) continue;
        if (c->kind() != KxContainer::kNote && c->kind() != kKeyPressure) continue;
        auto& n = static_cast<KxNoteContainer&>(*c);
        if (!n.note()) continue;
        // The written octave moves against the shift: with octShift -1, octave 4 becomes octave 5.
        n.setNote(std::make_shared<KxNote>(n.note()->noteName(), n.note()->oct() - choice.octShift, 127,
                                           KxNote::kPlain));
    }
}
