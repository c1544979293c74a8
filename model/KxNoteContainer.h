#pragma once
// One element of an instrument track: a note or rest, a dynamics mark, a
// program change, a tempo change, a MIDI message or a SysEx message, with the
// marks the user edits, a velocity coefficient, a pitch-bend curve and the
// layout caches that the staff views fill in. Its setters register their
// inverse on the document's undo manager and redraw it in the staff view.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/KxContainer.h"
#include "model/KxValueRange.h"
#include "platform/Geometry.h"

class KxNote;
class KxTrack;

class KxNoteContainer : public KxContainer {
public:
    static constexpr int kArchiveVersion = 6;
    static constexpr const char* kClassName = "KxNoteContainer";
    // The velocity coefficient of containers read from files older than
    // version 3.
    static constexpr int kLegacyVcoeff = 60;
    static constexpr int kMinVcoeff = 20;
    static constexpr int kMaxVcoeff = 100;

    // What each field may hold: the reader refuses anything else and the
    // setters leave the field as it was when given anything else (the
    // velocity coefficient is clamped, to kMinVcoeff at least).
    using Range = KxValueRange;
    static constexpr Range kPartRange{0, 1};
    static constexpr Range kMarkRange{0, 3};  // tie, slur, triplet, beam
    static constexpr Range kAccentRange{0, 2};
    static constexpr Range kVcoeffRange{0, kMaxVcoeff};
    static constexpr Range kByteRange{0, 127};  // program and banks
    static constexpr Range kDynamicsMarkRange{0, 9};
    static constexpr Range kBendLengthRange{0, 100};
    // What the value field holds in a container of that kind: a dynamics
    // mark is one of the marks, a tempo is positive (it divides when ticks
    // become time); other kinds take any value.
    static Range dynamicRange(int kind);
    static bool dynamicFits(int kind, int dynamic) { return dynamicRange(kind).holds(dynamic); }

    using Bytes = std::vector<std::uint8_t>;

    // The defaults; the velocity coefficient comes from "InitialVelocity".
    KxNoteContainer();
    // For the decoder, which sets every field: the user's initial velocity
    // is not looked up for each of the many notes of a song being read.
    explicit KxNoteContainer(vd::ArchiveDecoding) {}
    KxNoteContainer(const KxNoteContainer&) = delete;
    KxNoteContainer& operator=(const KxNoteContainer&) = delete;

    // The user-defaults velocity coefficient, 1 to 100; a stored value
    // below 1 is refused and gives the default, 60.
    static int initialVcoeff();
    // Counts every change of any note container's kind, so that a track can
    // tell whether a list it derived from its contents' kinds still holds.
    static std::uint64_t kindChanges();
    // A dynamics value at a place of a track's beat where no mark stands
    // (no duration; in no track's contents).
    static std::shared_ptr<KxNoteContainer> makeDynamicsStep(KxTrack* track, int bar, int beat, int position,
                                                             int dynamicValue);

    // ---- KxContainer ----
    KxContainerClass containerClass() const override { return KxContainerClass::Note; }
    int bar() const override { return _bar; }
    int beat() const override { return _beat; }
    int position() const override { return _position; }
    int noteDuration() const override { return _duration; }
    int part() const override { return _part; }
    bool inGclef() const override { return _inGclef; }
    int kind() const override { return _kind; }
    void setBar(int bar, int beat, int position, int duration) override;
    void setBar_noUndo(int bar, int beat, int position, int duration) override;
    void invalidate() override;
    vd::UndoManager* undoManager() const override;
    void transpose(int interval, const std::string& fromKey, const std::string& toKey) override;
    std::shared_ptr<KxContainer> copy() const override;
    KxSentenceProtocol* placingSentence() const override;

    // ---- Fields ----
    const std::shared_ptr<KxNote>& note() const { return _note; }
    int tie() const { return _tie; }
    int slur() const { return _slur; }
    int accent() const { return _accent; }
    int accentY() const { return _accentY; }
    int stroke() const { return _stroke; }
    int balken() const { return _balken; }
    int triplet() const { return _triplet; }
    int direction() const { return _direction; }
    bool reverse() const { return _reverse; }
    bool swing() const { return _swing; }
    int dynamic() const { return _dynamic; }
    int vcoeff() const { return _vcoeff; }
    std::uint8_t prgChange() const { return _prgChange; }
    std::uint8_t bank00() const { return _bank00; }
    std::uint8_t bank32() const { return _bank32; }
    std::uint8_t pitchBendType() const { return _pitchBendType; }
    std::uint8_t pitchBendLength() const { return _pitchBendLength; }
    std::uint8_t pitchBendDepth() const { return _pitchBendDepth; }
    int shift() const { return _shift; }
    const std::optional<Bytes>& sysExData() const { return _sysExData; }
    KxTrack* track() const { return _track; }
    vd::Rect bounds() const { return _bounds; }
    int dynamicValue() const { return _dynamicValue.load(std::memory_order_relaxed); }

    // ---- Undoable setters ----
    // A value the new kind cannot hold is brought to the nearest one it can
    // (a dynamics mark of 42 set while the container was a note becomes 9);
    // undo gives back both.
    void setKind(int kind);
    void setPart(int part);
    void setTie(int tie);
    void setSlur(int slur);
    void setTriplet(int triplet);
    void setReverse(bool reverse);
    void setAccent(int accent);
    void setSwing(bool swing);
    void setDynamic(int dynamic);
    // Limited to 20..100.
    void setVcoeff(int vcoeff);
    // Type 0 also clears length and depth; any other type sets 20 and 1.
    void setPitchBendType(std::uint8_t type);
    void setPitchBendLength(std::uint8_t length);
    void setPitchBendDepth(std::uint8_t depth);
    void setNote(std::shared_ptr<KxNote> note);
    void setSysExData(std::optional<Bytes> data);

    // ---- Plain stores ----
    void setNote_noUndo(std::shared_ptr<KxNote> note);
    void setPrgChange(std::uint8_t program, std::uint8_t bank00, std::uint8_t bank32);
    void setAccentY(int v) { _accentY = v; }
    void setInGclef(bool v) { _inGclef = v; }
    void setBalken(int v) {
        if (kMarkRange.holds(v)) _balken = v;
    }
    void setStroke(int v) { _stroke = v; }
    void setDirection(int v) { _direction = v; }
    void setShift(int v) { _shift = v; }
    void setDynamicValue(int v) { _dynamicValue.store(v, std::memory_order_relaxed); }
    void setTrack(KxTrack* track) { _track = track; }
    void setBounds(vd::Rect r) { _bounds = r; }

    // ---- Other operations ----
    // Upper-case hexadecimal pairs without separators; "" without data.
    std::string sysExString() const;
    // The grip for dragging a note's duration; zero for every other kind.
    vd::Rect draggingRect() const;
    // Sort order of track contents: -1 earlier, 1 later, 0 same. At equal
    // ticks the larger kind comes first.
    int positionCompare(const KxNoteContainer* other) const;
    // Higher sounding note first.
    int noteNumberDescendingCompare(const KxNoteContainer* other) const;

    // Click-to-hear of a note (kind 0); other kinds ignore it.
    virtual void clickNoteOnAtBar(int bar, int beat, int position);
    virtual void clickNoteOff();

    // ---- Archive ----
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

protected:
    // Why the reader refuses the note container's own fields as they stand
    // (a subclass adds its own); empty when it takes them.
    std::string noteFieldsFault() const;

    // Copies the fields a copy takes into a fresh container of the same class.
    void copyFieldsTo(KxNoteContainer& copy) const;
    // Whether the track's staff row shows a sentence.
    bool viewShowsSentence() const;
    // Program, banks, beat length, tempo, volume and expression at a clicked
    // place; false when the container cannot sound (no track or sentence).
    struct AuditionContext {
        std::uint32_t destId = 0;
        int channel = 0;
        int startTick = 0;
        int beatDuration = 0;
        int bpm = 0;
        int oct = 0;
    };
    bool prepareAudition(int bar, int beat, int position, bool resetControllers, AuditionContext& context) const;

private:
    // Stores both with one undo step, so that undoing puts back a value the
    // old kind held before the kind it belongs to.
    void changeKind(int kind, int dynamic);

    // Packed: a song holds hundreds of thousands of note containers, and
    // reading one is mostly writing its bytes.
    std::shared_ptr<KxNote> _note;
    KxTrack* _track = nullptr;
    int _kind = 0;
    int _bar = 0;
    int _beat = 0;
    int _position = 0;
    int _duration = 0;
    int _part = 0;
    int _tie = 0;
    int _slur = 0;
    int _accent = 0;
    int _accentY = 0;
    int _stroke = 0;
    int _balken = 0;
    int _triplet = 0;
    int _direction = 0;
    int _dynamic = 0;
    int _vcoeff = 0;
    int _shift = -1;
    // Written by the playback thread's dynamics pass while views read it.
    std::atomic<int> _dynamicValue{0};
    bool _reverse = false;
    bool _inGclef = true;
    bool _swing = false;
    std::uint8_t _prgChange = 0;
    std::uint8_t _bank00 = 0;
    std::uint8_t _bank32 = 0;
    std::uint8_t _pitchBendType = 0;
    std::uint8_t _pitchBendLength = 0;
    std::uint8_t _pitchBendDepth = 0;
    std::optional<Bytes> _sysExData;
    vd::Rect _bounds;
};
