#pragma once
// The widget-free geometry of one staff row: every conversion between the
// row's y-up coordinates (origin lower left) and the model's bars, beats,
// ticks and pitches, the rectangles of containers, the hit tests and the
// areas to redraw. The screen row, the engraving passes and the print rows
// all work through one of these (subclasses override the conversions that
// differ, e.g. a print grid), so that no caller computes a position itself.
//
// It answers the model's view protocol where the answer is geometry, so a
// track can be given it as its noteView; the protocol's other calls
// (selection, curves, redraw) do nothing here and are the row's business.
//
// Two width forms exist on purpose. The float form (beatWidth) places
// rectangles for invalidation, chord look-up, beat selection and shading;
// the even form (evenBeatWidth) places container bounds, staves and notation.
// Where the beat width is not an even integer (an eighth beat at 0.25x) the
// two disagree, and each caller keeps to its own form.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/KxTrackViewProtocol.h"
#include "platform/Geometry.h"

class KxChord;
class KxContainer;
class KxNote;
class KxNoteContainer;
class KxPercussionInfo;
class KxSentenceProtocol;
class KxTrack;

namespace vd {
class UndoManager;
}

// What the row's editor supplies: the zoom, the sentence shown and the notes
// inspector's grid. The sentence editor answers it; tests give a fake.
class KxTrackGeometryHost {
public:
    virtual ~KxTrackGeometryHost() = default;
    // 0.25 to 4; anything else is clamped into that range.
    virtual double magnification() const = 0;
    virtual KxSentenceProtocol* selectedSentence() const = 0;
    // The grid in ticks of rows above view type 1 (the notes inspector).
    virtual int quantiseValue() const = 0;
};

// Where a note is written in a row.
struct KxNoteInfo {
    float height = 0;                 // y of the head's centre
    bool inGclef = false;             // upper (G) staff or treble alone
    std::shared_ptr<KxNote> note;     // the written note
    std::vector<int> ledgerLines;     // y of each ledger line needed
    bool stemDown = false;            // height at or above the middle line
    float middleLine = 0;             // 64, or 136 on a grand staff's upper staff
};

// The rectangle spanned by two corners in any order.
vd::Rect KxRectFromPoints(vd::Point a, vd::Point b);

class KxTrackGeometry : public KxTrackViewProtocol {
public:
    static constexpr int quarterNoteWidth = 56;
    static constexpr std::array<int, 5> lowerStaffLines{48, 56, 64, 72, 80};
    static constexpr std::array<int, 5> upperStaffLines{120, 128, 136, 144, 152};
    static constexpr int redBeltHeight = 24;
    static constexpr double singleStaffHeight = 144;
    static constexpr double grandStaffHeight = 218;
    static constexpr double collapsedHeight = 18;
    static constexpr double minMagnification = 0.25;
    static constexpr double maxMagnification = 4.0;
    // The y band in which a height reads as a note: [4, maxHeight - 4].
    static constexpr int noteMargin = 4;
    // Staff types of a track.
    static constexpr int kGrandStaff = 1;
    static constexpr int kTrebleStaff = 2;
    static constexpr int kBassStaff = 3;

    // ---- Zoom and widths, for any row and for the editor's layout ----
    static double clampMagnification(double magnification);
    // Doubling below the top limit, halving above the bottom one.
    static double upMagnification(double magnification);
    static double downMagnification(double magnification);
    static double beatWidth(double magnification, int denominator);
    static int evenBeatWidth(double magnification, int denominator);
    // The width of the staff area: bars x (numerator x evenBeatWidth) + 2.
    static int sentenceWidth(double magnification, int numerator, int denominator, int noOfBars);

    KxTrackGeometry() = default;
    KxTrackGeometry(KxTrackGeometryHost* host, KxTrack* instrument) : _host(host), _instrument(instrument) {}

    KxTrackGeometryHost* host() const { return _host; }
    void setHost(KxTrackGeometryHost* host) { _host = host; }
    KxTrack* instrument() const { return _instrument; }
    void setInstrument(KxTrack* instrument) { _instrument = instrument; }
    bool withCommandKey() const { return _withCommandKey; }
    void setWithCommandKey(bool held) { _withCommandKey = held; }

    double magnification() const;
    // Of the shown sentence; 0 without one.
    double beatWidth() const;
    int evenBeatWidth() const;

    // ---- Heights ----
    // 18 when the track is collapsed, else maxHeight. Pure: giving up the
    // keyboard focus on collapse is the widget's job. A widget row deriving
    // from a widget class as well must say which height it means.
    virtual double height() const;
    // The row's bounds height, what float-form rectangles span; the widget
    // answers its real one.
    virtual double boundsHeight() const { return height(); }
    // The staff base of a staff type and half (noteBaseY).
    static int noteBaseY(int staffType, bool upperHalf);

    // ---- Time ----
    // A point to the snapped bar (from 1), beat (from 0) and position;
    // -1, -1, -1 without a sentence.
    virtual void convertPoint(vd::Point point, int& bar, int& beat, int& position) const;
    // The grid convertPoint snaps to.
    int snapGrid() const;
    // A time span as a rectangle of the row, float form; empty without a sentence.
    virtual vd::Rect convertFrombar(int bar, int beat, int position, int duration) const;
    // The x of a place, even form; 0 without a sentence.
    virtual int convertXposFrombar(int bar, int beat, int position) const;
    // Absolute ticks through the shown sentence (-1 without one).
    int convertFrombar(int bar, int beat, int position) const;
    void convertDuration(int tick, int& bar, int& beat, int& position) const;

    // ---- Pitch ----
    // The written place of a sounding note in a bar; the zero record for null
    // or without a sentence. The model's short form below answers from this
    // one, so a subclass overrides this (and adds `using
    // KxTrackGeometry::convertHeightFromNote;` to keep both names visible).
    virtual KxNoteInfo convertHeightFromNote(const std::shared_ptr<KxNote>& note, int bar) const;
    // The sounding note under a point (velocity 127), or null.
    std::shared_ptr<KxNote> convertNoteFromPoint(vd::Point point) const override;
    // The written note at a height of a bar, or null (outside the staff band,
    // in the red belt, no sentence).
    virtual std::shared_ptr<KxNote> writtenNoteAtBar(int bar, double y) const;
    // The red belt of a grand staff's bar (even form); empty on other staves.
    vd::Rect redBeltRect(int bar) const;

    // ---- Message lanes: a value v has its 4 x 4 px marker's top at v + 10
    // (pitch bend: v / 128 + 10); a height reads back inside the lane ----
    static constexpr int messageLaneBottom = 10;
    static constexpr int messageLaneTop = 137;
    static bool isPitchBendKind(int kind) { return kind >= 300 && kind <= 399; }
    static int messageTopY(int kind, int value);
    // The value a height stands for, the height first held inside the lane.
    static int messageValueAtY(int kind, double y);

    // ---- Drum lanes of a rhythm row: lane i's reference height is
    // 30 + 8i, its notes sit at 34 + 8i, its band spans 32 + 8i to 40 + 8i.
    // Only the first 23 entries of a drum map are laid out; later entries
    // have no lane (their notes sit at the row's bottom, clicks never reach
    // them) ----
    using DrumLanes = std::vector<std::shared_ptr<KxPercussionInfo>>;
    static constexpr int drumLaneCount = 23;
    static constexpr int drumLaneSpacing = 8;
    static constexpr int drumLaneBottom = 32;
    static constexpr double rhythmRowHeight = 260;
    // The laid-out lane a y reads as: the last whose reference height is at
    // or below y, lane 0 below them all; -1 for an empty map.
    static int drumLaneAtY(const DrumLanes& map, double y);
    // The laid-out lane holding a sounding note number, searching from the
    // first lane (or from the last with fromTop); -1 when none does.
    static int drumLaneOfNumber(const DrumLanes& map, int number, bool fromTop = false);
    // The drum note of a lane: its note number, velocity 127, chord-voice kind.
    static std::shared_ptr<KxNote> drumNoteOfLane(const DrumLanes& map, int lane);
    static std::shared_ptr<KxNote> drumNoteAtY(const DrumLanes& map, double y);
    // Where a note sits in a rhythm row: its lane's height + 4, or 4.
    static KxNoteInfo drumHeightFromNote(const DrumLanes& map, const std::shared_ptr<KxNote>& note);

    // ---- Containers ----
    vd::Rect convertRect(const KxContainer* container) const override;
    // The columns of the whole beats whose columns the rectangle's x span
    // touches, the row's height high; its y plays no part.
    vd::Rect convertBeatRect(vd::Rect rect) const;
    // The beat, counted through the shown sentence from 0, whose column
    // holds x as the bars are drawn (unsnapped: the last sixteenth of a bar
    // is in its last beat); -1 without a sentence.
    int beatAtX(double x) const;
    std::shared_ptr<KxContainer> containerUnderPoint(vd::Point point) const;
    std::vector<std::shared_ptr<KxNoteContainer>> containersUnderPointX(vd::Point point) const override;
    std::shared_ptr<KxContainer> containerUndercontainer(const KxContainer* container) const;
    std::shared_ptr<KxChord> chordUnderPoint(vd::Point point) const;
    // The row area to redraw for a container: its bar and the next, full row
    // height. The editor's content view redraws the same x span at its height.
    vd::Rect invalidationRect(const KxContainer* container) const;
    void resetContainersBounds() override;
    // resetContainersBounds in its two steps, for laying out many rows:
    // placeContainers sets every container's bounds from the geometry alone
    // and answers the marks standing outside the row (rows may be placed
    // side by side); bringMarksIntoRow then moves those marks into the row,
    // a model edit of the main thread, and places them again.
    std::vector<KxNoteContainer*> placeContainers();
    void bringMarksIntoRow(const std::vector<KxNoteContainer*>& marks);

    // ---- The step-entry note, owned by the row ----
    void initEntryContainer();
    const std::shared_ptr<KxNoteContainer>& entryNoteContainer() const { return _entryNoteContainer; }

    // ---- KxTrackViewProtocol ----
    KxSentenceProtocol* selectedSentence() const override;
    vd::UndoManager* undoManager() const;

    // While one lives, the row answers from what it read when the first
    // began: its host's zoom and shown sentence, the sentence's time
    // signature and key, and the track's key shift. A layout, a drawing pass
    // or an engraving pass converts tens of thousands of places and changes
    // none of these, so it holds one over its whole run; whoever changes
    // them must hold none. Scopes nest; one row's scopes stay on one thread.
    class SteadyScope {
    public:
        explicit SteadyScope(const KxTrackGeometry& geometry);
        ~SteadyScope();
        SteadyScope(const SteadyScope&) = delete;
        SteadyScope& operator=(const SteadyScope&) = delete;

    private:
        const KxTrackGeometry& _geometry;
    };
    // 218 for a grand staff, else 144, whatever the collapse state.
    double maxHeight() const override;
    KxNoteHeight convertHeightFromNote(const KxNote& note, int bar) const final;
    // Computes the area and hands it to markNeedsDisplay.
    void invalidateContainer(const KxContainer* container) override;
    void clearSelection() override {}
    void clearBeats() override {}
    void resetTie(KxNoteContainer*) override {}
    void resetSlur(KxNoteContainer*) override {}
    void resetTriplet(KxNoteContainer*) override {}
    void setNeedsDisplay() override {}
    void decideBalken(int, int, bool) override {}
    void decideNoteImage(int) override {}
    void decideStroke(int, int, bool) override {}
    void desideSlurPart(int, bool) override {}
    void desideTiePart(int, bool) override {}

protected:
    // Redraw request for a row area; the widget marks it.
    virtual void markNeedsDisplay(vd::Rect) {}

    // The shown sentence's time signature, made safe for arithmetic.
    struct TimeSig {
        int numerator = 4;
        int denominator = 4;
        int beatTicks = 960;
    };
    TimeSig timeSig(const KxSentenceProtocol& sentence) const;
    // The track's key shift when it transposes (neither none nor "C ").
    std::optional<std::string> transposingKeyShift() const;

private:
    // The sounding number of a grand staff's split note (-1: none). Heights
    // are asked for every head drawn and engraved, and the split note only
    // changes with the split, the key and the key shift: the last answer is
    // kept with what it was made from.
    int splitNoteNumber(int bar, int split) const;
    struct SplitNote {
        const void* sentence = nullptr;
        int split = 0;
        int staffType = 0;
        int keyMode = 0;
        std::string rootKey;
        std::optional<std::string> keyShift;
        int number = -1;
    };
    mutable std::optional<SplitNote> _splitNote;
    // Within a steady scope, once the kept split note has been checked
    // against the key: only the split needs comparing.
    mutable bool _splitNoteSteady = false;

    // What a steady scope read when it began.
    struct Steady {
        KxSentenceProtocol* sentence = nullptr;
        double magnification = 1;
        TimeSig timeSig;
        double beatWidth = 0;
        int evenBeatWidth = 0;
        std::optional<std::string> keyShift;
    };
    mutable Steady _steady;
    mutable int _steadyDepth = 0;

    KxTrackGeometryHost* _host = nullptr;
    KxTrack* _instrument = nullptr;
    bool _withCommandKey = false;
    std::shared_ptr<KxNoteContainer> _entryNoteContainer;
};
