#pragma once
// The staff row of one track in the sentence editor: a widget that is its own
// row geometry (KxTrackGeometry), laid out in y-up coordinates (origin lower
// left). It keeps the row's display state (selected beats, rubber band,
// curves) and paints through the shared drawing core (KxTrackDrawing), so
// the print rows draw the same way. The subclasses fill the note hooks.
//
// The two bases share names: `height` is the row's height by the track's
// state (the widget's pixel height is QWidget::height()), and
// `convertHeightFromNote` keeps both the long and the model's short form.

#include <QWidget>
#include <functional>
#include <set>
#include <vector>

#include "views/KxTrackDrawing.h"
#include "views/KxTrackGeometry.h"
// ---- Keyboard and entry note / Mark and value commands: includes ----
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/CommandRouter.h"
#include "platform/NotificationCenter.h"
#include "views/KxTrackHold.h"

class KxSong;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
// ---- end ----

class KxSentenceEditorInterface;
class KxNotesForAnalyze;  // MIDI step input
class QFocusEvent;
class QHideEvent;
class QMouseEvent;
class YUpPainter;
namespace KxPianoRollDrawing {
struct Roll;
}

class KxTrackView : public QWidget, public KxTrackGeometry, public vd::CommandResponder {
    Q_OBJECT
public:
    // The exact class of a row: the editor decides by it, not by inheritance.
    enum class RowClass { Track, Note, Expert, Rhythm, ChordNote };

    explicit KxTrackView(QWidget* parent = nullptr);
    ~KxTrackView() override;

    virtual RowClass rowClass() const { return RowClass::Track; }

    KxSentenceEditorInterface* sentenceEdtior() const { return _sentenceEdtior; }
    void setSentenceEdtior(KxSentenceEditorInterface* editor);
    // Takes the track to show and redraws; the track's noteView is the
    // editor's to set.
    void setInstrument(KxTrack* track);
    // The row's track while the shown sentence still lists it; a track that
    // left it (undo, redo, a deletion, another sentence shown) or went (a
    // cleared undo stack freed it) is let go, and the answer is null. The
    // row asks this before it reads its track on a notification, and lets
    // go as soon as its sentence's tracks change, so that nothing reaches a
    // track through a row the editor has not laid out again yet.
    KxTrack* heldInstrument();
    // Forgets the track, and takes this row off it as its noteView when the
    // track is still there.
    void releaseInstrument();

    using KxTrackGeometry::height;
    using KxTrackGeometry::convertHeightFromNote;

    // ---- What the drawing reads of the row's state ----
    // Absolute beat indices (from 0 at bar 1).
    const std::set<int>& selectedBeats() const { return _selectedBeats; }
    void setSelectedBeats(std::set<int> beats);
    const std::set<int>& rubberbandBeats() const { return _rubberbandBeats; }
    void setRubberbandBeats(std::set<int> beats);
    // Empty for none.
    vd::Rect rubberbandRect() const { return _rubberbandRect; }
    void setRubberbandRect(vd::Rect rect);
    // The pointer during a drag of the grand staff's split line, or none.
    const std::optional<vd::Point>& clickPoint() const { return _clickPoint; }
    void setClickPoint(std::optional<vd::Point> point);
    // The slur and tie curves of the engraving, in drawing order.
    const std::vector<KxTrackCurve>& slurInfos() const { return _slurInfos; }
    const std::vector<KxTrackCurve>& tieInfos() const { return _tieInfos; }
    void setSlurInfos(std::vector<KxTrackCurve> curves) { _slurInfos = std::move(curves); }
    void setTieInfos(std::vector<KxTrackCurve> curves) { _tieInfos = std::move(curves); }
    const std::vector<std::shared_ptr<KxContainer>>& selectedContainers() const { return _selectedContainer; }
    void setSelectedContainers(std::vector<std::shared_ptr<KxContainer>> containers);

    bool isSelectedContainer(const KxContainer* container) const;
    bool isContainerIntersectsRubberband(const KxContainer* container) const;

    // The score drawing of the notes in notation display, set by whoever
    // engraves the row (the row itself knows no engraving); none draws no
    // notes. It may hold what it draws from, such as the row's engraving.
    using NotePainter = std::function<void(KxTrackView& row, YUpPainter& painter, const QRectF& dirty)>;
    void setNotePainter(NotePainter notePainter) { _notePainter = std::move(notePainter); }
    bool hasNotePainter() const { return bool(_notePainter); }

    // Paints the whole row into a painter of the row's size (screen, image
    // or a test), as a repaint would.
    void render(QPainter& painter);

    // ---- KxTrackViewProtocol ----
    void setNeedsDisplay() override { update(); }

    // ---- Engraving ----
    // The passes the model sends on a display switch or a key shift, and
    // anyone else who engraves one row. A row of a track of view type 0 or 1
    // runs each on the engraver that whoever engraves the rows installs (the
    // row's own engraving state, curves handed back to the row); other rows,
    // and every row while none is installed, ignore them.
    using EngravingFactory = std::function<std::unique_ptr<KxEngravingProtocol>(KxTrackView& row)>;
    static void setEngraving(EngravingFactory factory);
    void decideBalken(int bar, int part, bool inGclef) override;
    void decideNoteImage(int bar) override;
    void decideStroke(int bar, int part, bool inGclef) override;
    void desideSlurPart(int part, bool inGclef) override;
    void desideTiePart(int part, bool inGclef) override;

    // Gives up the keyboard focus when the track is collapsed. Reading the
    // height leaves the focus alone; the row calls this when it shrinks.
    void resignFocusIfCollapsed();

    // ---- Selection and mouse ----
    // Container selection is part of the undo history ("Selection Change"),
    // so undoing an edit also restores what was selected with it. Its undo
    // actions are keyed by track and container, never by this row, so a row
    // that went back to its pool or away is never reached by them.
    void selectContainer(const std::shared_ptr<KxContainer>& container);
    void deselectContainer(const std::shared_ptr<KxContainer>& container);
    void selectContainerAction(const std::shared_ptr<KxContainer>& container);
    void deselectContainerAction(const std::shared_ptr<KxContainer>& container);
    void clearSelection() override;
    // What the note rows do when the selection changes (the notes
    // inspector's controls); nothing here.
    virtual void setEnabledNoteAction() {}

    // Whole beats, as absolute beat numbers numerator x (bar - 1) + beat.
    bool isSelectedBeat(int beat) const { return _selectedBeats.count(beat) > 0; }
    void selectBeat(int beat);
    void deselectBeat(int beat);
    void clearBeats() override;
    std::optional<int> convertAbsBeat(int bar, int beat) const;
    // The bar whose first beat is the one selected beat, else 0.
    int selectedBar() const;
    // From the bar of the first selected beat (which must open its bar) to
    // the bar of the last (which must close its bar); {0, 0} otherwise.
    vd::Range selectedBars() const;
    // The tick of the one selected beat, else -1.
    int selectedBeatPosition() const;
    std::set<int> beatIntersectingRect(vd::Rect rect) const;
    // In track order; a rectangle exactly 2 high selects by time alone.
    std::vector<std::shared_ptr<KxContainer>> containersIntersectingRect(vd::Rect rect) const;
    vd::Rect rubberBeatRect() const { return _rubberBeatRect; }

    virtual bool isClickInRedBelt(vd::Point point) const;
    // Moves one container to a note and an absolute tick, or leaves it where
    // it was when the place is outside the sentence or taken.
    virtual void moveContainer(const std::shared_ptr<KxNoteContainer>& container, std::shared_ptr<KxNote> note,
                               int tick);
    // Moves the entry note to a point, without undo.
    void changeEntryNoteContainer(vd::Point point);
    // ---- Expert rows ----
    // The entry note placed by the mouse, with Command held or not; the
    // expert row takes Command for its fine grid.
    virtual void changeEntryNoteContainerWithEvent(vd::Point point, bool /*command*/) {
        changeEntryNoteContainer(point);
    }
    // ---- end ----
    // The container being dragged, or null at rest.
    KxNoteContainer* moveingContainer() const { return _moveingContainer.get(); }
    // The bar a click at a point asks the player to start from.
    int playBarAtPoint(vd::Point point) const;

    // The phases of a drag handed to a row's own tracking.
    enum class TrackingPhase { Press, Drag, Release };

protected:
    // A press as the row handles it: a point in row coordinates, the click
    // count, and whether it auditions (Alt, or the middle button, which no
    // window manager takes), extends (Shift) or snaps finely (Ctrl).
    struct MousePress {
        vd::Point point;
        int clickCount = 1;
        bool audition = false;
        bool shift = false;
        bool command = false;
    };
    void mouseDown(const MousePress& press);
    // Drags a note's end; nothing here (the expert row does it).
    virtual void changeDurationContainerWithEvent(TrackingPhase, vd::Point, bool /*command*/) {}
    // ---- Chords ----
    // Rows whose contents follow the chords say so: while they hold a track
    // each change of a chord of the shown sentence's chord track (or of
    // every chord: null) reaches chordDidChange. Changes of other sentences'
    // chords never do.
    virtual bool followsChords() const { return false; }
    virtual void chordDidChange(const void* /*chordContainer*/) {}
    // ---- Chord-note row: hooks of its own ----
    // A sounding press the row tracks itself (the chord-note row's chords):
    // true at the press takes the drag and release too; false leaves the
    // base's audition.
    virtual bool ownAudition(TrackingPhase, vd::Point) { return false; }
    // ---- end ----

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A row hidden during a drag (taken back to its pool) gets no release:
    // the drag ends there.
    void hideEvent(QHideEvent* event) override;

private:
    // The installed engraver for this row, or null when the row runs no passes.
    std::unique_ptr<KxEngravingProtocol> engraving();

    struct MouseTracking;
    struct MouseTrackingDeleter {
        void operator()(MouseTracking* tracking) const;
    };
    static MouseTracking* newMouseTracking(KxTrackView* row);
    vd::Point mouseRowPoint(const QMouseEvent* event) const;
    void selectAndTrackMouse(const MousePress& press);
    void soundAndTrackMouse(const MousePress& press);
    void beginTracking(int mode, const MousePress& press);
    void trackMouse(vd::Point point, bool shift, bool command);
    void endMouseTracking(vd::Point point, bool shift, bool command);
    void rubberbandStep(vd::Point point, bool beats, bool command);
    void moveNotesStep(vd::Point point);
    void moveMessagesStep(vd::Point point);
    void moveRedBeltStep(vd::Point point);
    void auditionStep(vd::Point point, bool shift);
    void autoscroll(vd::Point point);
    void resetCursorRects(vd::Point point);
    void setMoveActionName(const std::string& kindName);
    KxSong* trackingSong() const;

    vd::Rect _rubberBeatRect;
    std::vector<std::shared_ptr<KxContainer>> _rubberbandContainers;
    std::shared_ptr<KxNoteContainer> _moveingContainer;
    std::unique_ptr<MouseTracking, MouseTrackingDeleter> _mouse{newMouseTracking(this)};
    // ---- end of selection and mouse ----

protected:
    // ---- The drawing pass and its parts, replaced by subclasses ----
    virtual void drawRect(YUpPainter& painter, const QRectF& dirty);
    virtual void drawBackground(YUpPainter& painter, const QRectF& dirty);
    virtual void drawStaff(YUpPainter& painter, const QRectF& dirty);
    virtual void drawNotes(YUpPainter& painter, const QRectF& dirty);
    // Notation of the notes: the note painter, when one is set.
    virtual void drawNote(YUpPainter& painter, const QRectF& dirty);
    // Piano roll of the notes; empty here.
    virtual void drawPianoRoll(YUpPainter& painter, const QRectF& dirty);
    virtual void drawMIDImessageBackground(YUpPainter& painter, const QRectF& dirty);
    virtual void drawMIDImessage(YUpPainter& painter, const QRectF& dirty);

    // What the drawing core needs of this row.
    KxTrackDrawing::Row drawingRow() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void markNeedsDisplay(vd::Rect rect) override;
    double boundsHeight() const override { return QWidget::height(); }

    // ---- Piano roll ----
    // The container a drag is moving, drawn with the row's contents; none
    // until a drag supplies one.
    virtual std::shared_ptr<KxNoteContainer> pianoRollMovingContainer() const { return nullptr; }
    // The step-entry note the piano roll shows; the row's own by default.
    virtual std::shared_ptr<KxNoteContainer> pianoRollEntryNote() const { return entryNoteContainer(); }
    // What the piano-roll drawing core needs of this row.
    KxPianoRollDrawing::Roll pianoRoll() const;

    // ---- Keyboard and entry note ----
public:
    // The note lengths the duration key steps through, in ticks: sixteenth
    // to whole, dotted values between.
    static constexpr std::array<int, 8> durationLadder{240, 480, 720, 960, 1440, 1920, 2880, 3840};

    // Caps Lock as it was at the last key press: with it on, Return creates
    // a note at the entry note.
    bool withCapsLockKey() const { return _withCapsLockKey; }
    // The row's key map; keys it does not use go on to the parent.
    void keyDown(QKeyEvent* event);
    // The entry note goes just after the container (forward) or one
    // sixteenth before its start, keeping its own length; no undo.
    void moveEntryNoteNextPosition(const KxContainer* container, bool forward);
    // After the sentence changed its shape (bars, time signature, bars put
    // in or taken out): the entry note comes back inside it, to the nearest
    // place that exists, and the selection lets go of what left the track.
    // No undo; the editor runs it on every layout and entry runs it first.
    void fitToSentence();
    // One step of the duration ladder for the selected notes and rests, one
    // more dynamics level for the selected marks; one undo step.
    void changeDuration(bool extending);
    // One step for one note or rest; false when its marks forbid it.
    bool changeDurationOneNote(const std::shared_ptr<KxNoteContainer>& container, bool extending);
    // The next dynamics mark, after the last back to the first (undoable).
    void changeDynamic(KxNoteContainer* container);
    // A message of the track's create kind at a point of the value lane
    // (y-up); the Control key snaps to the fine grid on expert rows.
    // Returns the container made, or null (outside the lane, a message of
    // that kind already there: the beep).
    virtual std::shared_ptr<KxNoteContainer> createMIDImessage(vd::Point point, bool commandKey);
    // The editor's note-row menu while this is an editable piano roll of the
    // active window; null otherwise.
    QMenu* menuForEvent(QContextMenuEvent* event);
    // Flips the track header's edit lock and applies it (Ctrl+L on the row,
    // or the "lockOperation:" command).
    void lockOperation();

    // What the keys and commands reach in the note rows; nothing here.
    virtual void createNoteWithShiftKey(bool /*shift*/) {}
    virtual void moveUp() {}
    virtual void moveDown() {}
    virtual void moveLeft() {}
    virtual void moveRight() {}
    virtual void moveUpAndModifySelection() {}
    virtual void moveDownAndModifySelection() {}
    virtual void moveLeftAndModifySelection() {}
    virtual void moveRightAndModifySelection() {}
    virtual void moveBackwardAndModifySelection() {}
    virtual void moveForwardAndModifySelection() {}
    virtual void deleteBackward() {}
    // The space bar: the shared player starts or stops.
    virtual void toggleTransport();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The song whose command an edit of this row runs in (null without one).
    KxSong* commandSong() const;
    // Names the open undo step; the first word localized, then the create
    // kind's name in brackets when asked.
    void nameUndoStep(const char* name, bool withKind = false) const;
    // The absolute tick of a container through the shown sentence.
    int tickOf(const KxContainer& container) const;
    // The selected note containers (chord containers left out).
    std::vector<std::shared_ptr<KxNoteContainer>> selectedNoteContainers() const;
    // Takes a container out of the track, gives it a place and length and
    // puts it back, so that the track's order and index follow; false for a
    // container that is not the track's.
    bool placeContainer(const std::shared_ptr<KxNoteContainer>& container, int bar, int beat, int position,
                        int duration);
    // Whether the container is one of the track's.
    bool holdsContainer(const KxContainer& container) const;

private:
    // Adds a container made here to the selection.
    void selectCreatedContainer(const std::shared_ptr<KxNoteContainer>& container);
    bool _withCapsLockKey = false;

    // ---- Mark and value commands ----
public:
    using NoteList = std::vector<std::shared_ptr<KxNoteContainer>>;

    // The selected notes as consecutive onsets, one per onset in time order;
    // nothing for a gap or for notes of both voices or both staff halves.
    std::optional<NoteList> continueContainers() const;
    void noteAccentChange(int accent);
    void slurNotes();
    void tieNotes();
    void tripletNotes();
    void swingNotes();
    // Whole-mark removal around one container (the caller names the step).
    void resetSlur(KxNoteContainer* container) override;
    void resetTie(KxNoteContainer* container) override;
    void resetTriplet(KxNoteContainer* container) override;
    void resetSwing(KxNoteContainer* container);
    // Whether the marks of a set are complete runs; with reset, a slur check
    // clears the set's slurs, a tie check the ties of the set, a triplet
    // check takes the marked containers out of the list.
    bool checkSlur(const NoteList& containers, bool reset);
    virtual bool checkTie(const NoteList& containers, bool reset);
    bool checkTripet(NoteList& containers, bool reset);
    void changeVelocity(int percentage);
    void relativeChangeVelocity(int difference);
    void changePitchBendType(std::uint8_t type);
    void changePitchBendLength(std::uint8_t length);
    void changePitchBendDepth(std::uint8_t depth);
    void changeRest();
    void changePart();
    void reverseStroke();
    // tag 0 sets the position in the beat, any other tag the duration.
    void changePositionDuration(int tag, int value);
    void quantise(int grid);
    void changeValue(int value);
    void setKeyPressureNote(const KxNote& note);
    // Hexadecimal digits, spaces between them allowed; a leading F0 and a
    // trailing F7 are dropped. False, with why, and nothing changed for
    // anything else, a status byte inside or no digits at all.
    bool setSysEx(const std::string& text, std::string* error = nullptr);
    // The bytes a SysEx text stands for, or why it stands for none.
    static std::optional<std::vector<std::uint8_t>> parseSysEx(const std::string& text, std::string* error = nullptr);
    void setPhraseSensitiveChord(int flag);
    void setPhraseNeedsProgChange(int flag);

    // ---- vd::CommandResponder: the menu commands of the focused row ----
    Answer validateCommand(const vd::Command& command, std::string* title) const override;
    void performCommand(const vd::Command& command) override;

private:
    // The notes and rests at a tick in one voice and staff half, track order.
    NoteList notesAt(int tick, int part, bool inGclef) const;
    // Notes and rests of the track in one staff half, track order.
    NoteList notesInHalf(bool inGclef) const;
    void markRun(bool slur);
    bool checkMarks(const NoteList& containers, int (KxNoteContainer::*mark)() const) const;
    // ---- end of the mark and value commands ----

    // ---- MIDI step input, as the sentence editor routes it ----
public:
    // Hooks that the note rows' step input answers; a row without step input
    // ignores them. Notes for every key held, at the entry note:
    virtual void createNotesFromMIDIInput(const KxNotesForAnalyze& notes) { (void)notes; }
    // The entry note takes the key's pitch:
    virtual void moveEntryNoteByMIDIInput(std::uint8_t key) { (void)key; }
    // ---- end of MIDI step input ----

private:
    KxSentenceEditorInterface* _sentenceEdtior = nullptr;
    std::set<int> _selectedBeats;
    std::set<int> _rubberbandBeats;
    vd::Rect _rubberbandRect;
    std::optional<vd::Point> _clickPoint;
    std::vector<KxTrackCurve> _slurInfos;
    std::vector<KxTrackCurve> _tieInfos;
    std::vector<std::shared_ptr<KxContainer>> _selectedContainer;
    NotePainter _notePainter;

    // ---- The track's lifetime ----
    // Observes the shown sentence's track list and, for rows that follow
    // chords, the chords, while the row holds a track.
    void observeTrack(bool on);
    bool isChordOfShownSentence(const void* sender) const;
    KxTrackHold _hold;
    vd::NotificationCenter::Token _trackListObserver = 0;
    vd::NotificationCenter::Token _chordObserver = 0;
};
