#pragma once
// The row of a chord-note track (view type 1): accompaniment patterns that
// sound the chords in force.
//
// A pattern fixes when and how long the accompaniment sounds; its pitches
// come from the chord track, so the row edits time, length and marks only
// and follows every chord change ("ChordDidChange") while it shows a track.

#include <functional>
#include <memory>
#include <string>

#include "views/KxTrackView.h"

class KxChord;
class KxMidiOutput;
class KxNoteCopyObj;
class KxPatternContainer;

class KxChordNoteView : public KxTrackView {
    Q_OBJECT
public:
    explicit KxChordNoteView(QWidget* parent = nullptr);
    ~KxChordNoteView() override;
    RowClass rowClass() const override { return RowClass::ChordNote; }

    // The clipboard type of copied patterns.
    static constexpr const char* kPatternCopyIdentifier = "patternCopyIdentifier";

    // ---- Engraving ----
    // The passes a chord change and a new pattern rerun. Whoever engraves
    // the rows installs them; without them the row only redraws.
    struct Passes {
        // Heads of a bar and the next (bar -1: all), the stems of part 0 when
        // asked, the ties of part 0, and the row's curves taken over.
        std::function<void(KxChordNoteView& row, int bar, bool patternNotation)> chordChanged;
        // Heads and accidentals of one bar.
        std::function<void(KxChordNoteView& row, int bar)> decideNoteImage;
    };
    static void setPasses(Passes passes);

    // ---- Chord changes ----
    // The chord container that changed (compared only, never read), or null
    // for all bars.
    void ChordChanged(const void* chordContainer);
    // Clears the ties of a run whose later patterns no longer sound the
    // first one's notes (undoable); a run that agrees keeps them.
    void tieCheck(const NoteList& run);
    // Patterns carry no pitches of their own: any tie in the set fails it;
    // with reset every tied container of the set loses its tie.
    bool checkTie(const NoteList& containers, bool reset) override;

    // ---- The notes inspector ----
    // What the inspector's controls should show for the selection.
    struct NoteActions {
        bool normal = false, staccato = false, tenuto = false, rest = false, reverse = false;
        bool part = false, slur = false, tie = false, triplet = false, swing = false;
        bool velocity = false;  // slider and text
        std::string velocityText;
        int velocityValue = 0;
        bool operator==(const NoteActions&) const = default;
    };
    // Tie, slur and triplet keep their previous enabling when fewer than two
    // consecutive patterns are selected.
    NoteActions noteActions(const NoteActions& previous) const;
    NoteActions noteActions() const;
    const NoteActions& lastNoteActions() const { return _noteActions; }
    // Whoever shows the inspector installs the receiver; none by default.
    static void setNoteActionsReceiver(std::function<void(const NoteActions&)> receiver);
    void setEnabledNoteAction() override;

    // ---- Editing ----
    void createNoteWithShiftKey(bool shift) override;
    void moveContainer(const std::shared_ptr<KxNoteContainer>& container, std::shared_ptr<KxNote> note,
                       int tick) override;
    void moveLeft() override;
    void moveRight() override;
    void moveBackwardAndModifySelection() override;
    void moveForwardAndModifySelection() override;
    void moveLeftByMIDIInput() {}
    void moveRightByMIDIInput() {}
    void deleteBackward() override { deletePatterns(); }

    // Each answers whether it acted; false hands the command on to the
    // sentence editor (the staff commands).
    bool copyPatterns();
    bool cutPatterns();
    bool pastePatterns();
    bool deletePatterns();
    void selectAll();
    // Toggles pattern display; the item's new check state.
    bool modeChange(bool checked);

    Answer validateCommand(const vd::Command& command, std::string* title) const override;
    void performCommand(const vd::Command& command) override;

    // Where audition goes; null is the shared MIDI manager.
    static void setChordAuditionOutput(KxMidiOutput* output);

protected:
    // Piano-roll drawing: pattern blocks, marks, the selected pattern's label
    // and the entry note of the bars that meet the rectangle.
    void drawPianoRoll(YUpPainter& painter, const QRectF& dirty) override;
    bool followsChords() const override { return true; }
    void chordDidChange(const void* chordContainer) override { ChordChanged(chordContainer); }
    bool ownAudition(TrackingPhase phase, vd::Point point) override;
    // The shared player's start bar, one bar back or on.
    virtual void movePlayBar(bool forward);

private:
    void runNoteImage(int bar);
    void moveSideways(bool forward);
    void moveOneStep(bool forward);
    void scrollToBar(int bar);
    // The clipboard's payload when it offers patterns of this sentence's
    // time signature; null otherwise (bad data too, said in *bad).
    std::shared_ptr<KxNoteCopyObj> patternPayload(bool* bad = nullptr) const;
    // The earliest selected beat as a place, or false.
    bool firstSelectedBeat(int& bar, int& beat) const;
    void sendProgramAt(vd::Point point) const;

    std::shared_ptr<KxChord> _soundingChord;
    NoteActions _noteActions;
};
