#pragma once
// The row of a note track (view type 0): notes in notation or piano roll.
// Note entry and editing come with their own work; the row draws its staff,
// grid and marks through the base, its notes in notation through the note
// painter that whoever engraves the row sets (the score drawing), and its
// piano roll through the shared piano-roll core.

#include "views/KxTrackView.h"

class KxPhraseContainerBase;
// ---- Note entry ----
class KxNotesForAnalyze;
// ---- Pitch moves and editing commands: declarations ----
class KxNote;
class KxNoteCopyObj;
// ---- end ----

class KxNoteTrackView : public KxTrackView {
    Q_OBJECT
public:
    using KxTrackView::KxTrackView;
    RowClass rowClass() const override { return RowClass::Note; }

    // ---- Note entry ----
    // Brings the notes inspector's note controls in line with the selection.
    void setEnabledNoteAction() override;
    // A note (a dynamics mark on a dynamics track) at the entry note: it
    // takes the rhythm of a chord already there, is selected, and the entry
    // note moves on to its end; a collision beeps. One undo step.
    void createNoteWithShiftKey(bool shift) override;
    // One note per key of step input at the entry note, all selected; keys
    // drawn outside the staff are skipped, colliding ones beep. The entry
    // note moves on once, after the last key. One undo step.
    void createNotesFromMIDIInput(const KxNotesForAnalyze& notes);
    // The selection to the previous / next content of its lane, the entry
    // note one step in entry-note mode (Caps Lock), else the player's bar.
    void moveLeft() override;
    void moveRight() override;
    // One selected, unmarked note a sixteenth earlier / later, or the entry
    // note one step in entry-note mode.
    void moveBackwardAndModifySelection() override;
    void moveForwardAndModifySelection() override;
    // The remote arrow keys of the MIDI input: the entry note one step, in
    // any display state.
    void moveLeftByMIDIInput();
    void moveRightByMIDIInput();
    // Redraws, and refreshes the inspector when a selected note changed.
    void invalidateContainer(const KxContainer* container) override;
    // ---- end of note entry ----

protected:
    // Note bars, marks, phrase blocks, the selected note's label and the
    // entry note of the bars that meet the rectangle.
    void drawPianoRoll(YUpPainter& painter, const QRectF& dirty) override;
    // One phrase container as a labelled block.
    void drawPhraseContainer(YUpPainter& painter, const KxPhraseContainerBase& phrase);

    // ---- Note entry ----
private:
    // A detached copy of the entry note with a note, ready to be added: the
    // track's kind, accent 2 on expert and rhythm rows, the rhythm of a
    // chord at its place, its bounds in this row.
    std::shared_ptr<KxNoteContainer> entryNoteCopy(std::shared_ptr<KxNote> note, int vcoeff) const;
    void moveHorizontally(bool forward);
    void shiftBySixteenth(bool forward);
    // The entry note one step; with announce, the player's bar follows it
    // and the editor scrolls to it.
    void stepEntryNote(bool forward, bool announce);
    void announceBar(int bar);
    void nameCreateStep() const;
    // ---- end of note entry ----
    // ---- Pitch moves and editing commands ----
public:
    // Caps Lock on is entry-note mode: the up and down moves then move the
    // entry note, except from the letter keys (sender "U" / "D"), which still
    // move the selected notes.
    void moveUp() override { moveUp(std::string()); }
    void moveDown() override { moveDown(std::string()); }
    virtual void moveUp(const std::string& sender);
    virtual void moveDown(const std::string& sender);
    // An octave; in entry-note mode the entry note's.
    void moveUpAndModifySelection() override;
    void moveDownAndModifySelection() override;
    // The entry note a semitone (spelled with sharps) or an octave, within
    // the drawable rows; no undo.
    virtual void moveUpEntryNote(bool octave);
    virtual void moveDownEntryNote(bool octave);
    // The entry note takes a step-input key's pitch (less the track's octave
    // shift), in any display state.
    void moveEntryNoteByMIDIInput(unsigned char key);

    // The note clipboard: the pasteboard type is the track's kind name.
    // What does not apply to the row's notes goes to the sentence editor.
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void deleteBackward() override { deleteSelection(); }
    void selectAll();
    // Notated notes into performance notes, in place: tied chains become one
    // note, plain notes sound for nine tenths, staccato for a half.
    void modifyNotesForExpert(NoteList& containers);
    // The MIDI input's last recording into the track.
    void recordNotes();
    // Asks the editor for its voicing sheet with this row as source.
    void voicingNotes();
    // One voiced note from a copy of the source container (no undo name: the
    // voicing command names its step).
    void addVoicingNoteFromSource(const KxNoteContainer& source,
                                  const std::vector<std::shared_ptr<KxNote>>& voicingNotes, int voicingKind,
                                  int voicingOct);
    // ---- Voicing: the note clipboard as the sentence editor reads it ----
    // The payload under a type, decoded as this row's paste decodes it (only
    // the clipboard's classes); null when there is none or it does not decode.
    static std::shared_ptr<KxNoteCopyObj> noteClipboardPayload(const std::string& type);
    // ---- end ----

    Answer validateCommand(const vd::Command& command, std::string* title) const override;
    void performCommand(const vd::Command& command) override;

protected:
    // The letter keys "U" and "D" reach the moves with their characters.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveSelectionPitch(bool up, bool octave);
    // Whether the track takes clipboard data of a type (notes and dynamics
    // are one family), and the first such type on the pasteboard.
    bool takesClipboardType(const std::string& type) const;
    std::optional<std::string> clipboardType() const;
    // The payload under the fitting type, when it decodes and suits this
    // row's sentence and view type for a paste.
    std::shared_ptr<KxNoteCopyObj> pastePayload(std::string* type) const;
    // Hands a command on to the sentence editor.
    void handToEditor(const char* action);
    // ---- end of pitch moves and editing commands ----
};
