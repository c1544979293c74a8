#pragma once
// The chord strip of the sentence editor: the chord containers of the shown
// sentence's chord track as boxes along the bar line, under a 20-px band of
// bar numbers, beat ticks and the player's marker.
//
// It keeps the chord selection (in the order the user made it) that the
// chord palette, the notes inspector's chord buttons and the editor's chord
// commands work on; a knob on a selected box moves the chord's start while
// its predecessor gives or takes the same half beats; chords are copied and
// pasted under "chordCopyIdentifier". The strip holds no model data: every
// change goes through the containers' and the track's undoable operations,
// each user action as one command of the song and one undo step.
//
// Coordinates are y-up (origin at the lower left) like the staff rows'; one
// beat is the editor's even beat width, and everything snaps to half beats.
// Main thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "model/KxChordTrackViewProtocol.h"
#include "platform/CommandRouter.h"
#include "platform/Geometry.h"

class KxChordContainer;
class KxSentenceEditor;
class KxSentenceProtocol;
class KxTrack;
class YUpPainter;

namespace vd {
class UndoManager;
}

class KxChordTrackView : public QWidget, public KxChordTrackViewProtocol, public vd::CommandResponder {
public:
    static constexpr const char* kCopyType = "chordCopyIdentifier";
    static constexpr int kBarStripHeight = 20;
    static constexpr int kKnobWidth = 6;

    using ContainerList = std::vector<std::shared_ptr<KxChordContainer>>;

    // Which of the notes inspector's chord buttons the selection allows.
    struct ChordActions {
        bool divide = false;
        bool join = false;
        bool swap = false;
        bool operator==(const ChordActions&) const = default;
    };

    explicit KxChordTrackView(KxSentenceEditor* editor, QWidget* parent = nullptr);
    ~KxChordTrackView() override;

    KxSentenceEditor* sentenceEditor() const { return o_SentenceEdtior; }
    KxSentenceProtocol* selectedSentence() const;
    // The shown sentence's document's undo manager; null without a sentence.
    vd::UndoManager* undoManager() const;

    // ---- Geometry (all answer for the shown sentence) ----
    // The box of a span; the zero rectangle without a sentence.
    vd::Rect convertFrombar(int bar, int beat, int position, int duration) const;
    // The place under a y-up point, the position snapped down to 240 ticks;
    // all -1 without a sentence.
    void convertPoint(vd::Point point, int& bar, int& beat, int& position) const;
    // Absolute ticks of a place; -1 without a sentence.
    int convertFrombar(int bar, int beat, int position) const;
    // A tick count split into a place; all -1 without a sentence.
    void convertDuration(int ticks, int& bar, int& beat, int& position) const;
    // The view's height in y-up terms (its bounds top).
    double boundsHeight() const { return height(); }

    // ---- Selection ----
    ContainerList selectedContainer() const override { return _selectedContainer; }
    bool isSelectedContainer(const KxChordContainer* container) const;
    void selectContainer(const std::shared_ptr<KxChordContainer>& container);
    void deselectContainer(const std::shared_ptr<KxChordContainer>& container);
    void clearSelection();
    void forwardSelect(KxChordContainer* container) override;
    void backwardSelect(KxChordContainer* container) override;
    std::shared_ptr<KxChordContainer> beforeContainer(const KxChordContainer* container) const override;
    // Forgets selected containers that are no longer in the shown chord track
    // (another sentence is shown, the track lost them to an undo).
    void dropStaleSelection();

    // The chord buttons for the present selection; setEnabledChordAction
    // hands them to whoever installed a handler (the notes inspector).
    ChordActions chordActions() const;
    void setEnabledChordAction();
    static void setChordActionHandler(std::function<void(const ChordActions&)> handler);

    std::shared_ptr<KxChordContainer> containerUnderPoint(vd::Point point) const;
    // 1 when the point is on the container's knob and the container is not
    // the chord track's first, else 0.
    int knobUnderPoint(vd::Point point, const KxChordContainer& container) const;
    void invalidateContainer(KxChordContainer* container, bool allView) override;

    // ---- Editing (each one command and one undo step) ----
    // Moves the chord's start to the point's half beat; its predecessor's
    // end follows. False when refused (nothing changed).
    bool changeStartOfContainer(const std::shared_ptr<KxChordContainer>& container, vd::Point point);
    // Moves the chord's end to the point's half beat. False when refused.
    bool changeDurationOfContainer(const std::shared_ptr<KxChordContainer>& container, vd::Point point);
    void copy();
    void cut();
    void paste();
    void deleteChords();
    void selectAll();
    bool canPaste() const;

    // ---- Keys ----
    void moveLeft() override;
    void moveRight() override;

    // ---- Menu commands ----
    Answer validateCommand(const vd::Command& command, std::string* title) const override;
    void performCommand(const vd::Command& command) override;

    // The knob strips that show the resize cursor, y-up.
    std::vector<vd::Rect> cursorRects() const;

    // Draws the strip's y-up area dirty into painter (what paintEvent does).
    void drawRect(YUpPainter& painter, const vd::Rect& dirty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Tracking { None, Swallow, Extend, Knob };

    KxTrack* chordTrack() const;
    std::shared_ptr<KxChordContainer> sharedContainer(const KxChordContainer* container) const;
    int indexInTrack(const KxChordContainer* container) const;
    int evenBeatWidth() const;
    vd::Point yUpPoint(const QPointF& position) const;
    QRect qtRect(const vd::Rect& rect) const;
    void postContainerDidChange();
    void postPlayBar(int bar);
    void scrollToBar(int bar);
    void autoscroll(double x);
    void moveSelection(KxChordContainer* container, bool forward);
    void selectAndTrackMouse(QMouseEvent* event);
    void setUndoName(const char* name) const;
    // Sets a container's place and keeps the track's bar index in step.
    void placeContainer(const std::shared_ptr<KxChordContainer>& c, int bar, int beat, int position, int duration);
    bool changeDurationUnlocked(const std::shared_ptr<KxChordContainer>& container, vd::Point point);
    bool deleteUnlocked();
    void updateCursor(vd::Point point);

    void drawBackground(YUpPainter& painter, const vd::Rect& dirty);
    void drawPlayBeat(YUpPainter& painter, const vd::Rect& dirty);
    void drawChord(YUpPainter& painter, const vd::Rect& dirty);
    void drawKnob(YUpPainter& painter, int counter, const vd::Rect& box);

    KxSentenceEditor* o_SentenceEdtior;
    ContainerList _selectedContainer;
    Tracking _tracking = Tracking::None;
    std::shared_ptr<KxChordContainer> _trackedContainer;
    vd::UndoManager* _trackingUndo = nullptr;
    bool _knobChanged = false;
    ChordActions _chordActions;
};
