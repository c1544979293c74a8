#pragma once
// The engraving state of one staff row: what the passes decided for each of
// the track's containers (beam mark, stem direction and end, the height of
// articulations, head and accidental images, the head shift of seconds and,
// on a chord-note row, the heads a pattern shows) and the row's slur and tie
// curves per part and staff half.
//
// Only the passes (KxEngraver and its two helpers) write it; drawing reads
// it. It lives beside the model, never in it: nothing here is archived,
// copied with a container or undone, a screen row and a print row of the same
// track each keep their own (their geometry differs), and the playback thread
// never sees a pass write. Entries are keyed by container; an entry whose
// container has gone reads as the defaults (a new container at a reused
// address does not inherit it), and each full run drops such entries.
// Containers are held by shared pointers, as a track holds them; one that is
// not keeps no entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engraving/KxNotationGlyph.h"
#include "engraving/KxSlurInfo.h"

class KxContainer;
class KxNote;

// Stem direction, stem end and articulation height of a chord or group.
struct KxStrokeInfo {
    int direction = 0;  // 0 undecided, 1 stem up, 2 stem down
    int stroke = 0;     // y where the stem ends
    int accentY = 0;    // y just beyond the outermost head, away from the stem
    bool operator==(const KxStrokeInfo&) const = default;
};

// What the passes decided for one container. A container the passes have
// not reached reads as these defaults.
struct KxContainerEngraving {
    static constexpr int kNoBeam = 0, kBeamStart = 1, kBeamMiddle = 2, kBeamEnd = 3;
    static constexpr int kUndecided = 0, kStemUp = 1, kStemDown = 2;

    int balken = kNoBeam;
    int direction = kUndecided;
    int stroke = 0;
    int accentY = 0;
    // Note row: the head (or rest) image and the sign before the head.
    KxNotationGlyph headImage = KxNotationGlyph::None;
    KxNotationGlyph accidentalImage = KxNotationGlyph::None;
    // Note row: -1 undecided, 0 in place, 1 moved aside for a second.
    int shift = -1;
    // Chord-note row: the heads the container shows (a pattern's chord notes,
    // highest first; any other kind its own note) and, parallel to them, each
    // head's image, sign and shift (None where nothing is drawn).
    std::vector<std::shared_ptr<KxNote>> notes;
    std::vector<KxNotationGlyph> headImages;
    std::vector<KxNotationGlyph> accidentalImages;
    std::vector<int> shifts;
};

class KxRowEngraving {
public:
    KxRowEngraving() = default;
    KxRowEngraving(const KxRowEngraving&) = delete;
    KxRowEngraving& operator=(const KxRowEngraving&) = delete;

    // ---- What drawing reads ----
    // The container's decisions, or the defaults.
    const KxContainerEngraving& of(const KxContainer* container) const;
    int balken(const KxContainer* c) const { return of(c).balken; }
    int direction(const KxContainer* c) const { return of(c).direction; }
    int stroke(const KxContainer* c) const { return of(c).stroke; }
    int accentY(const KxContainer* c) const { return of(c).accentY; }
    KxNotationGlyph headImage(const KxContainer* c) const { return of(c).headImage; }
    KxNotationGlyph accidentalImage(const KxContainer* c) const { return of(c).accidentalImage; }
    int shift(const KxContainer* c) const { return of(c).shift; }
    // The note row's test for a head moved aside.
    bool isNeighboring(const KxContainer* c) const { return of(c).shift == 1; }
    // Chord-note row: one entry per head, None past the end.
    KxNotationGlyph headImageAt(const KxContainer* c, std::size_t head) const;
    KxNotationGlyph accidentalImageAt(const KxContainer* c, std::size_t head) const;

    // The curves of a part (0 or 1) and staff half (true: upper staff or a
    // treble staff alone); empty for a part outside 0 and 1.
    const std::vector<KxSlurInfo>& slurInfos(int part, bool inGclef) const;
    const std::vector<KxSlurInfo>& tieInfos(int part, bool inGclef) const;

    // Containers with an entry (gone ones included until the next full run).
    std::size_t entryCount() const { return _entries.size(); }

private:
    friend class KxEngraver;
    friend class KxAccidentalPass;
    friend class KxCurvePass;

    // The container's entry, made (with the defaults) when it has none or
    // when its old one belonged to a container that has gone.
    KxContainerEngraving& entry(const KxContainer& container);
    // Entries of containers that have gone.
    void dropGone();
    // Every decision back to the defaults, no curves and no curve walks:
    // what a full run starts from, so that a later zoom cannot lay out a
    // curve from a walk the run did not make again.
    void clearDecisions();
    std::vector<KxSlurInfo>* slurList(int part, bool inGclef);
    std::vector<KxSlurInfo>* tieList(int part, bool inGclef);

    // One step of the last slur or tie walk of a part and half, as far as
    // it does not depend on x: a zoom lays the curves out again from these.
    struct CurveStep {
        int bar = 0, beat = 0, position = 0;
        int mark = 0;
        int direction = 0;
        int accentY = 0;  // slur: the top note's articulation height
        int pitch = 0;    // tie: the head's pitch and height
        double y = 0;
    };
    std::vector<CurveStep>* slurSteps(int part, bool inGclef);
    std::vector<CurveStep>* tieSteps(int part, bool inGclef);

    struct Slot {
        std::weak_ptr<const KxContainer> owner;
        KxContainerEngraving values;
    };
    std::unordered_map<const KxContainer*, Slot> _entries;
    // What the last whole engraving kept by KxEngraver::engraveAllKept read
    // (the row, the track's containers) and the x positions its curves
    // used; any other pass run forgets them.
    std::optional<std::uint64_t> _inputs;
    std::optional<std::uint64_t> _xInputs;
    // Of the same engraving: the key it read, and every head's height and
    // staff as the stems and curves read them.
    std::optional<std::uint64_t> _keyInputs;
    std::optional<std::uint64_t> _heads;
    // [part][half], half 0 the lower staff (or a bass staff alone).
    std::array<std::array<std::vector<KxSlurInfo>, 2>, 2> _slurInfos;
    std::array<std::array<std::vector<KxSlurInfo>, 2>, 2> _tieInfos;
    std::array<std::array<std::vector<CurveStep>, 2>, 2> _slurSteps;
    std::array<std::array<std::vector<CurveStep>, 2>, 2> _tieSteps;
};
