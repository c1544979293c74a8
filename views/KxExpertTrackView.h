#pragma once
// The row of an expert track (view type 2): a note row whose header offers
// every content kind, MIDI messages included.

#include "platform/Pasteboard.h"
#include "views/KxNoteTrackView.h"

class KxExpertTrackView : public KxNoteTrackView {
    Q_OBJECT
public:
    explicit KxExpertTrackView(QWidget* parent = nullptr);
    ~KxExpertTrackView() override;
    RowClass rowClass() const override { return RowClass::Expert; }

    // ---- Notes inspector ----
    // The place, grid, velocity, message value, SysEx data and phrase
    // options of the selection, in the inspector's controls.
    void setEnabledNoteAction() override;
    void setEnabledNoteAction_Note();
    void setEnabledNoteAction_Message();
    // ---- end ----

    // A container's change redraws the whole row and the staff area's
    // column over its bar and the next (other rows may show it there), then
    // the inspector shows the selection again.
    void invalidateContainer(const KxContainer* container) override;

    // With Shift on a track that makes notes: a block sounding the chord
    // tones in force at the entry note; otherwise a note as on any note row.
    void createNoteWithShiftKey(bool shift) override;

    // ---- Phrase drop ----
    // Whether a drop at a point (row coordinates, y up) may happen: the
    // track is editable and the point is outside the red belt.
    bool isDragEnable(vd::Point point) const;
    // Places the phrase of a drag at a point: on a phrase container it
    // replaces that container's phrase, elsewhere a new container starts at
    // the point's bar, as long as the phrase or up to the sentence's end.
    // One undo step ("DragPhrase"); false, with nothing changed, when the
    // drag is refused (foreign path, no phrase, locked row, collision).
    bool performDragOperation(const vd::Pasteboard& pasteboard, vd::Point point);

    // The selected phrase containers become the plain notes they render
    // (each chord-tone block one note per tone); the selection is cleared.
    // The caller names the undo step.
    void capturePhrase();

    // ---- Chords ----
    // The phrase and pattern containers overlapping the changed chord's bar
    // (every one for null or an unknown sender) render again.
    void ChordChanged(const void* chordContainer);

protected:
    bool followsChords() const override { return true; }
    void chordDidChange(const void* chordContainer) override { ChordChanged(chordContainer); }
    // With Command the entry note lands on the fine grid.
    void changeEntryNoteContainerWithEvent(vd::Point point, bool command) override;
    // The note end under the mouse follows it; one undo step.
    void changeDurationContainerWithEvent(TrackingPhase phase, vd::Point point, bool command) override;

    // The editor's expert menu while this is an editable piano roll of the
    // active window.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The note-end drag: the container's start tick, and whether a
    // duration was set since the press.
    int _durationStart = -1;
    bool _durationChanged = false;
};
