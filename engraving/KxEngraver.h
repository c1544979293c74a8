#pragma once
// The engraving passes of one staff row, run before the row draws: beams,
// note heads and accidentals, stems, slurs and ties, written into the row's
// KxRowEngraving. They read the model (the track and its per-bar index) and
// the row's geometry only, so screen rows, print rows and tests run the same
// code without widgets. An engraver is a light handle over a row's geometry
// and state; make one where it is needed, or keep one beside the state.
//
// How a row drives them. The passes must run in this order, each over the
// four staff places P = (part 0, upper), (part 0, lower), (part 1, upper),
// (part 1, lower): 1 beams bar by bar for every bar, 2 heads and accidentals
// for every bar, 3 stems, 4 slurs, 5 ties (stems read the beam marks; slurs
// and ties read the stem directions). Callers:
//
//   caller                                      what it runs
//   the sentence editor laying out its rows     resetContainersBounds() on the
//     (rows of view type 0 and 1 in notation      geometry when asked, then
//     display; a piano-roll row is not            engraveAllKept(): all five
//     engraved until it switches back)            where what they read changed
//   KxTrack::setNoteDisp, each display switch   engraveAll(), then a redraw
//     (rows of view type 0 and 1)
//   KxTrack::setKeyShift                        resetContainersBounds(), then
//                                                 engraveKeepingBeams(), redraw
//   the editor's muteUpdate, for the track      engraveKeepingBeams(), redraw
//     that was expanded
//   the chord-note row after a chord change     chordChanged(bar, ...)
//   the chord-note row after creating or        decideNoteImage(bar of the new
//     pasting patterns                            containers)
//   the print page builder, every printed       engraveAll() on the print row,
//     staff whatever its view type                with the print geometry
//
// The model reaches the passes through the row's KxEngravingProtocol calls
// (KxTrack::setNoteDisp and setKeyShift already call them in this order);
// the row answers each by the engraver's function of the same name. Screen
// rows of view type 2 and 3 never run them.
//
// The row kind chooses the hooks: a note row (view type 0) and a chord-note
// row (view type 1) decide stems, heads, accidentals and ties; a plain row
// gets beams and slurs only, with undecided stems. A printed staff is a note
// row whatever its track's view type, but for the chord-note one
// (printRowKindOfViewType): expert and drum staves print heads, accidentals,
// stems and ties too, a drum staff with its heads in its lanes.
//
// Threads. The editor's layout runs engraveAllKept() for the note rows of
// one layout side by side on the thread pool, each reading only its own
// row's geometry and track and writing its own state while the model stays
// unchanged; a chord-note row, which reads the chord track as well, runs on
// the calling thread. Every other call is made on the main thread.
//
// What is kept between calls lives in the row's KxRowEngraving, not in the
// engraver: each container's results, the curves and the steps of the slur
// and tie walks, and for engraveAllKept() a fingerprint of what the last
// whole engraving read (the row, its sentence, every container of its track
// and, on a chord-note row, the heads its patterns take from the chord
// track) and one of the x grid it used. An unchanged fingerprint skips the
// passes (a changed x grid lays the curves out again from the kept steps);
// any other pass run clears the fingerprints. The editor keeps a row's
// state with its track (KxScoreDrawing), so a new row of the track starts
// from it. Within one outermost call the engraver looks each head's height
// and each place's chord up once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engraving/KxNotationGlyph.h"
#include "engraving/KxRowEngraving.h"
#include "model/KxEngravingProtocol.h"

class KxNote;
class KxNoteContainer;
class KxTrack;
class KxTrackGeometry;
struct KxNoteInfo;

enum class KxEngravingRowKind { Plain, Note, ChordNote };

class KxEngraver : public KxEngravingProtocol {
public:
    using Chord = std::vector<const KxNoteContainer*>;
    using Heads = std::span<const std::shared_ptr<KxNote>>;

    // The kind follows the track's view type (0 note row, 1 chord-note row).
    KxEngraver(const KxTrackGeometry& geometry, KxRowEngraving& state);
    KxEngraver(const KxTrackGeometry& geometry, KxRowEngraving& state, KxEngravingRowKind kind);

    static KxEngravingRowKind rowKindOfViewType(int viewType);
    // The kind of a printed staff: chord-note for view type 1, else note.
    static KxEngravingRowKind printRowKindOfViewType(int viewType);

    const KxTrackGeometry& geometry() const { return _geometry; }
    KxRowEngraving& state() const { return _state; }
    KxEngravingRowKind rowKind() const { return _kind; }
    KxTrack* track() const;

    // ---- Drivers ----
    // Steps 1 to 5.
    void engraveAll();
    // Steps 1 to 5 as engraveAll(), when what
    // they read has changed since the last run made this way: nothing runs
    // when the row and its track's containers are as they were; when just the
    // x positions moved (a zoom) the slurs and ties are laid out again from
    // the steps their last walks kept, without walking again; when just the
    // key changed the heads and signs are decided again, and the stems and
    // curves only where a head moved. On a
    // chord-note row what the passes read includes the heads each pattern
    // takes from the chord track.
    void engraveAllKept();
    // Steps 2 to 5: the beam marks stay.
    void engraveKeepingBeams();
    // How many bars the drivers above have engraved since the program
    // started, over all rows and threads: what a caller's kept engraving
    // spared shows as bars not counted.
    static std::uint64_t engravedBars();
    // After a chord change at a bar (-1: every bar): heads and accidentals of
    // that bar and the next; in notation display of patterns the stems of
    // part 0; the ties of part 0.
    void chordChanged(int bar, bool patternNotation);

    // ---- The passes (KxEngravingProtocol) ----
    // Beam marks of a bar (from 1) of one part and half: groups per beat in
    // x/4, per half beat in x/2, per three eighths in x/8, none otherwise.
    void decideBalken(int bar, int part, bool inGclef) override;
    // Heads, accidentals and head shifts of a bar, -1 every bar (note and
    // chord-note rows; nothing on other rows).
    void decideNoteImage(int bar) override;
    // Stems of a bar with its neighbours, -1 every bar.
    void decideStroke(int bar, int part, bool inGclef) override;
    void desideSlurPart(int part, bool inGclef) override;
    // Note and chord-note rows; nothing on other rows.
    void desideTiePart(int part, bool inGclef) override;

    // ---- Hooks of the stem and slur passes ----
    // Direction and common stem end of a chord, or of a group (inBalken:
    // only beamed or bracketed heads give the group's extent).
    KxStrokeInfo strokeInfo(const Chord& containers, bool inBalken) const;
    // Stem end and articulation height of one chord of a group.
    KxStrokeInfo changeStrokeInfo(const Chord& chord, KxStrokeInfo group) const;
    // The container of c's chord whose own note stands highest (the first of
    // equal heights); null for an empty chord. Other rows: c itself.
    const KxNoteContainer* topNoteContainer(const KxNoteContainer& c) const;

    // ---- Image choice ----
    static KxNotationGlyph noteHeadImage(int duration, bool isRest, int vcoefficient);
    static KxNotationGlyph noteflagImage(int duration, int direction, bool isRest);
    static KxNotationGlyph restImage(int duration);

    // ---- Shared by the passes ----
    // The notes and rests standing exactly at c's place, of c's part and half,
    // in index order.
    Chord chordAt(const KxNoteContainer& c) const;
    // The notes and rests standing exactly at a place of one half; part -1
    // takes both voices.
    Chord chordAtPlace(int bar, int beat, int position, int part, bool inGclef) const;
    // The heads of a container: its note on a note row, the heads the
    // accidental pass stored on a chord-note row; none elsewhere.
    Heads heads(const KxNoteContainer& c) const;
    // The row's bounds height, truncated: the upper limit of a stem.
    int rowTop() const;

private:
    static constexpr int kStemLength = 36;
    static constexpr int kAccentAbove = 8;
    static constexpr int kAccentBelow = 17;

    // Steps 2 to 5.
    void engraveFromNoteImages();
    // Fingerprints of what the passes read: the row and every container of
    // the track (on a chord-note row with its patterns' heads), and the x grid.
    std::optional<std::uint64_t> inputsDigest() const;
    std::uint64_t xDigest() const;
    // The key, apart: a key change reaches the signs and may move heads.
    std::uint64_t keyDigest() const;
    // Within a Pass: every head's place and staff, which the stems and
    // curves read of the key.
    std::uint64_t headsDigest() const;
    // The two walks of a per-beat or per-half-beat group.
    void beamGroup(const Chord& list, int beat, int from, int to, int limit);
    void beamEighths(int bar, int part, bool inGclef, int numerator);
    void setBalken(const KxNoteContainer& c, int mark);
    void setStroke(const KxNoteContainer& c, KxStrokeInfo info);
    // Truncated top and bottom head heights; heads of containers that fail
    // the filter are left out.
    template <class Filter>
    void extent(const Chord& containers, Filter keep, int& top, int& bottom) const;
    KxStrokeInfo ownStem(int direction, int top, int bottom) const;

    // While one pass (or hook) runs, with the passes it calls, the model
    // stands still: each head's height and each place's chord is looked up
    // once and kept until the outermost call returns, so an engraver kept
    // across edits never answers from an older model.
    struct Memo;
    class Pass {
    public:
        explicit Pass(const KxEngraver& engraver);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        const KxEngraver& _engraver;
    };
    friend class Pass;
    friend class KxAccidentalPass;
    friend class KxCurvePass;
    // Within a Pass: the kept answers.
    const KxNoteInfo& keptNoteInfo(const std::shared_ptr<KxNote>& head, int bar) const;
    const Chord& keptChord(int bar, int beat, int position, int part, bool inGclef) const;
    const Chord& keptChordAt(const KxNoteContainer& c) const;
    Chord findChord(int bar, int beat, int position, int part, bool inGclef) const;
    // Files every chord of a bar's places under its voice and half.
    void fileChords(int bar) const;
    // Within a Pass: the notes and rests of one voice and half of the whole
    // track, in track order.
    const Chord& keptHalf(int part, bool inGclef) const;

    const KxTrackGeometry& _geometry;
    KxRowEngraving& _state;
    KxEngravingRowKind _kind;
    mutable std::shared_ptr<Memo> _memo;
    mutable int _passDepth = 0;
};
