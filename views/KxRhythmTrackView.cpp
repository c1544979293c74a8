#include "views/KxRhythmTrackView.h"

#include "model/KxNoteContainer.h"
#include "model/KxSong.h"
#include "model/KxTrack.h"
#include "platform/Beep.h"
#include "theory/KxNote.h"
#include "theory/KxPercussionInfo.h"
#include "views/KxTrackDrawing.h"

#include <algorithm>

namespace {

// Rows in notation do not edit; locked tracks neither.
bool isEditable(const KxTrack* track) { return track && !track->isNoteDisp() && track->isWriteEnabled(); }

void sortByPosition(KxTrackView::NoteList& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->positionCompare(b.get()) < 0; });
}

}  // namespace

double KxRhythmTrackView::height() const {
    const KxTrack* track = instrument();
    return track && !track->isExpand() ? collapsedHeight : rhythmHeight;
}

std::shared_ptr<KxNote> KxRhythmTrackView::convertNoteFromPoint(vd::Point point) const {
    const KxTrack* track = instrument();
    if (!track) return nullptr;
    return drumNoteAtY(track->drumsetMap(), point.y);
}

KxNoteInfo KxRhythmTrackView::convertHeightFromNote(const std::shared_ptr<KxNote>& note, int) const {
    static const DrumLanes none;
    const KxTrack* track = instrument();
    return drumHeightFromNote(track ? track->drumsetMap() : none, note);
}

void KxRhythmTrackView::drawBackground(YUpPainter& painter, const QRectF& dirty) {
    KxTrackDrawing::drawBeatShading(painter, drawingRow(), dirty);
    drawStaff(painter, dirty);
}

void KxRhythmTrackView::drawStaff(YUpPainter& painter, const QRectF& dirty) {
    KxTrackDrawing::drawDrumStaff(painter, drawingRow(), dirty);
}

// ---- Lane moves ----

int KxRhythmTrackView::targetLane(int number, bool up) const {
    const KxTrack* track = instrument();
    if (!track) return -1;
    const DrumLanes& map = track->drumsetMap();
    const int count = int(std::min<std::size_t>(map.size(), drumLaneCount));
    if (count == 0) return -1;
    // Up takes the first lane of the drum, down the last, so that a drum
    // listed twice can still be left in either direction.
    const int lane = drumLaneOfNumber(map, number, !up);
    if (up) return lane < 0 || lane >= count - 1 ? count - 1 : lane + 1;
    return lane <= 0 ? 0 : lane - 1;
}

void KxRhythmTrackView::moveUp(const std::string& sender) {
    if (!isEditable(instrument())) return;
    if (withCapsLockKey() && sender != "U") return moveUpEntryNote(false);
    moveLanes(true);
}

void KxRhythmTrackView::moveDown(const std::string& sender) {
    if (!isEditable(instrument())) return;
    if (withCapsLockKey() && sender != "D") return moveDownEntryNote(false);
    moveLanes(false);
}

void KxRhythmTrackView::moveUpAndModifySelection() { vd::Beep::beep(); }
void KxRhythmTrackView::moveDownAndModifySelection() { vd::Beep::beep(); }

void KxRhythmTrackView::moveLanes(bool up) {
    KxTrack* track = instrument();
    if (!track) return;
    KxSong::Command command(commandSong());
    NoteList selection = selectedNoteContainers();
    sortByPosition(selection);
    if (!checkTie(selection, false)) return vd::Beep::beep();
    const int top = int(boundsHeight()) - 8;
    bool changed = false;
    for (const auto& c : selection) {
        const std::shared_ptr<KxNote> old = c->note();
        if (!old || !holdsContainer(*c)) continue;
        const auto note = drumNoteOfLane(track->drumsetMap(), targetLane(old->realNoteNumber(), up));
        if (!note) continue;
        const double y = convertHeightFromNote(note, c->bar()).height;
        if (y < noteMargin || y > top) continue;
        changed = true;
        c->setNote(note);
        // Two hits of one drum at one time would sound as one: refuse it.
        if (containerUndercontainer(c.get())) {
            c->setNote(old);
            vd::Beep::beep();
        }
    }
    if (changed) nameUndoStep("ChangePitch");
}

void KxRhythmTrackView::moveEntryLane(bool up) {
    const auto& entry = entryNoteContainer();
    const KxTrack* track = instrument();
    if (!entry || !entry->note() || !track) return;
    const auto note = drumNoteOfLane(track->drumsetMap(), targetLane(entry->note()->realNoteNumber(), up));
    if (!note) return;
    const double y = convertHeightFromNote(note, entry->bar()).height;
    if (y >= noteMargin && y <= int(boundsHeight()) - 8) entry->setNote_noUndo(note);
    update();
}

void KxRhythmTrackView::moveUpEntryNote(bool octave) {
    if (!octave) moveEntryLane(true);
}

void KxRhythmTrackView::moveDownEntryNote(bool octave) {
    if (!octave) moveEntryLane(false);
}
