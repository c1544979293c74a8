#pragma once
// What the staff rows and their headers ask of the sentence editor that
// shows them, beyond the geometry's zoom, sentence and grid. The editor
// window answers it; tests give a fake. Rows and headers hold it as a plain,
// possibly null pointer that the editor sets when it takes them from its
// pools and clears when it closes.

#include "views/KxTrackGeometry.h"

class QMenu;
// ---- Note entry ----
class KxNoteControls;
// ---- end ----
class KxTrackView;

class KxSentenceEditorInterface : public KxTrackGeometryHost {
public:
    // Opens the settings sheet of the focused track: the drum map of a rhythm
    // track, the instrument sheet otherwise.
    virtual void instrumentSetting() = 0;
    // A click in a row chose the bar (from 1) the player starts from.
    virtual void playBarDidChange(int /*bar*/) {}
    // The context menu of an editable piano-roll row; none by default.
    virtual QMenu* contextMenuForNoteTrack() { return nullptr; }
    // ---- Expert rows ----
    // The context menu of an editable expert row; the note rows' menu when
    // the editor offers no menu of its own.
    virtual QMenu* contextMenuForExpertTrack() { return contextMenuForNoteTrack(); }
    // Whether the user is resizing the editor's window just now: the expert
    // and rhythm headers leave their drawing until the resize ends.
    virtual bool inLiveResize() const { return false; }
    // ---- end ----
    // ---- Note entry ----
    // Scrolls the rows so that a row rectangle's span is in view.
    virtual void visibleUpdate(const vd::Rect& /*rect*/) {}
    // The notes inspector whose note controls follow the focused row's
    // selection; none by default.
    virtual KxNoteControls* noteInspector() const { return nullptr; }
    // ---- Pitch moves and editing commands ----
    // Opens the voicing sheet with a note row as its source; nothing by default.
    virtual void showVoicingSheet(KxTrackView* /*source*/) {}
    // ---- end ----
};
