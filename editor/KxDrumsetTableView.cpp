/*
 * Sounds the pressed row's drum and starts the drags of the drum tables. A press goes from
 * mousePressEvent through preview, which finds the drum with drumAt and the track through the
 * track source, to oneshotPlay, which sends a one-note container to the MIDI output; the base
 * class handles the press afterwards. A drag asks the model for the payload and leaves any change
 * of the rows to whoever takes the drop.
 */
#include "editor/KxDrumsetTableView.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <memory>
#include <set>

#include "editor/KxDrumsetDataSource1.h"
#include "editor/KxDrumsetDataSource2.h"
#include "model/KxMidiOutput.h"
#include "model/KxNoteContainer.h"
#include "model/KxPlayContainerFactory.h"
#include "model/KxTrack.h"
#include "platform/HostClock.h"
#include "theory/KxNote.h"
#include "theory/KxPercussionInfo.h"

KxDrumsetTableView::KxDrumsetTableView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A drag carries one block of rows.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setDragEnabled(true);
    // Drops insert between rows instead of overwriting cells.
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setStretchLastSection(true);
    setAlternatingRowColors(true);
}

// The tag is asked first, so a table of tag 1 never looks at its model here. For the others the
// cast gives null when the model is missing or of another type. The pointer is borrowed from the
// list and must not outlive the entry.
const KxPercussionInfo* KxDrumsetTableView::drumAt(int row) const {
    if (_tag == 1) return KxDrumsetDataSource2::entry(row);
    const auto* source = dynamic_cast<const KxDrumsetDataSource1*>(model());
    if (!source || row < 0 || row >= int(source->drumsetMap().size())) return nullptr;
    return source->drumsetMap()[std::size_t(row)].get();
}

bool KxDrumsetTableView::preview(int row) {
    const KxPercussionInfo* drum = drumAt(row);
    // Calling an empty std::function throws, so it is tested before the call.
    KxTrack* track = _track ? _track() : nullptr;
    if (!drum || !track) return false;
    oneshotPlay(*drum, track, std::uint32_t(track->destId()), track->channel());
    return true;
}

void KxDrumsetTableView::oneshotPlay(const KxPercussionInfo& drum, KxTrack* track, std::uint32_t destId,
                                     int channel) {
    if (!track) return;
    // Sent from the main thread: the send only hands time-stamped events to
    // the back-end and never waits, and the container is read here while
    // nothing else can change the track.
    auto c = std::make_shared<KxNoteContainer>();
    c->setBar_noUndo(1, 0, 0, 60);
    c->setNote_noUndo(std::make_shared<KxNote>(int(drum.noteNumber()), 127, KxNote::kChordVoice));
    c->setTrack(track);
    KxMidiOutput::shared().sendNotes(destId, channel, {KxPlayContainerFactory::make(*c)}, 0,
                                     vd::HostClock::current().now(), 960, 120, 0);
}

void KxDrumsetTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The row comes from the pointer position, not from the selection, which the base class
        // updates only afterwards. Below the last row rowAt gives -1 and nothing sounds.
        const int row = rowAt(event->position().toPoint().y());
        if (row >= 0) preview(row);
    }
    QTableView::mousePressEvent(event);
}

// Replaces the base class's drag, which removes the selected rows itself after a move; the result
// of exec is therefore ignored here.
void KxDrumsetTableView::startDrag(Qt::DropActions supportedActions) {
    if (!model() || !selectionModel()) return;
    QModelIndexList rows;
    std::set<int> seen;
    // Keeps one index for each row: rows 3 and 4 selected across two columns arrive as four
    // indexes and leave as two.
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (seen.insert(i.row()).second) rows << i;
    QMimeData* data = model()->mimeData(rows);
    if (!data) return;
    // The drag takes ownership of the payload, and Qt deletes the drag object when it is done.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(supportedActions & (Qt::MoveAction | Qt::CopyAction), Qt::MoveAction);
}
