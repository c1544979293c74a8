/*
 * Keeps one element of a track and carries it through editing, sorting, click-to-hear and
 * archiving. An undoable edit registers its inverse, stores the value and asks the view to redraw;
 * the inverse goes through the same setter, so undoing registers the way back again. Staff view,
 * sentence and undo manager are reached through the raw track pointer, and without a track those
 * steps do nothing. Audition sends a modified copy and leaves the element itself alone. Reading an
 * archive decodes into locals, checks them together and only then stores them.
 */
#include "model/KxNoteContainer.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <typeinfo>

#include "model/KxContainerAuditionOutput.h"
#include "model/KxPatternContainer.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxTrack.h"
#include "model/KxTrackViewProtocol.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "theory/KxNote.h"

namespace {

// The preference key and its registered default. The model reads the user
// defaults directly (the preferences live above it) and falls back to the
// default when the preferences have not registered theirs yet.
constexpr const char* kInitialVelocityKey = "InitialVelocity";
constexpr int kInitialVelocityDefault = 60;

// Start tick of a container as the given sentence counts it, or by the container's own startTick
// when there is no sentence.
int tickIn(const KxSentenceProtocol* sentence, const KxContainer& c) {
    if (sentence) return sentence->convertFrombar(c.bar(), c.beat(), c.position());
    return c.startTick();
}

}  // namespace

KxNoteContainer::KxNoteContainer() : _vcoeff(initialVcoeff()) {}

int KxNoteContainer::initialVcoeff() {
    auto& defaults = vd::UserDefaults::standard();
    // A stored 0 (or less) would make every new note silent: it is refused
    // and the default stands. Soft coefficients below the setter's floor are
    // a player's choice and stay.
    if (!defaults.objectForKey(kInitialVelocityKey)) return kInitialVelocityDefault;
    const auto v = defaults.integerForKey(kInitialVelocityKey);
    // A stored 10 is returned as 10, although setVcoeff would raise it to 20. The upper limit is
    // applied in 64 bits before the cast, so a huge stored number becomes 100 instead of wrapping.
    if (v < 1) return kInitialVelocityDefault;
    return int(std::min<std::int64_t>(v, kMaxVcoeff));
}

vd::UndoManager* KxNoteContainer::undoManager() const { return _track ? _track->undoManager() : nullptr; }

KxSentenceProtocol* KxNoteContainer::placingSentence() const { return _track ? _track->sentence() : nullptr; }

// Tests track, view and sentence in that order. A true result is what allows setNote_noUndo and
// setBar_noUndo to use the view without testing the pointers again.
bool KxNoteContainer::viewShowsSentence() const {
    return _track && _track->noteView() && _track->noteView()->selectedSentence();
}

void KxNoteContainer::invalidate() {
    if (_track && _track->noteView()) _track->noteView()->invalidateContainer(this);
}

// ---- Undoable setters ----

#define VD_EQUALITY_SETTER(Name, field, takes)                         \
    void KxNoteContainer::Name(decltype(field) value) {                \
        if (value == field || !(takes)) return;                        \
        registerUndo([this, old = field] { Name(old); });              \
        field = value;                                                 \
        invalidate();                                                  \
    }

// Each of these returns before registering anything when the value is unchanged or out of range,
// so a refused edit leaves no undo step: setPart(2) does nothing. The old value is captured before
// the store. setDynamic judges by the current kind: 12 is refused for a dynamics mark but accepted
// for a note.
VD_EQUALITY_SETTER(setPart, _part, kPartRange.holds(value))
VD_EQUALITY_SETTER(setTie, _tie, kMarkRange.holds(value))
VD_EQUALITY_SETTER(setSlur, _slur, kMarkRange.holds(value))
VD_EQUALITY_SETTER(setTriplet, _triplet, kMarkRange.holds(value))
VD_EQUALITY_SETTER(setReverse, _reverse, true)
VD_EQUALITY_SETTER(setAccent, _accent, kAccentRange.holds(value))
VD_EQUALITY_SETTER(setSwing, _swing, true)
VD_EQUALITY_SETTER(setDynamic, _dynamic, dynamicFits(_kind, value))

#undef VD_EQUALITY_SETTER

namespace {
// One counter for all containers, so a change in any track moves it. The release increment pairs
// with the acquire load in kindChanges: whoever sees the new count also sees the kind stored
// before it.
std::atomic<std::uint64_t> kindChangeCount{0};
}

std::uint64_t KxNoteContainer::kindChanges() { return kindChangeCount.load(std::memory_order_acquire); }

std::shared_ptr<KxNoteContainer> KxNoteContainer::makeDynamicsStep(KxTrack* track, int bar, int beat, int position,
                                                                   int dynamicValue) {
    auto step = std::make_shared<KxNoteContainer>();
    // Set directly: a new container's kind changes no list derived from kinds.
    step->_kind = kDynamics;
    // Placed while the track is still null, so the call neither redraws nor lays out anything in
    // the view. Setting the track first would make every step touch the staff.
    step->setBar_noUndo(bar, beat, position, 0);
    step->setDynamicValue(dynamicValue);
    step->setTrack(track);
    return step;
}

KxNoteContainer::Range KxNoteContainer::dynamicRange(int kind) {
    if (kind == kDynamics) return kDynamicsMarkRange;
    if (kind == kTempo) return {1, std::numeric_limits<int>::max()};
    // The full int range: clamping to it changes nothing, and dynamicFits is true for every value.
    return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
}

void KxNoteContainer::setKind(int kind) {
    if (kind == _kind || !isKnownKind(kind)) return;
    // The value is fitted to the new kind before both are stored, so a note holding 0 that turns
    // into a tempo gets 1.
    changeKind(kind, dynamicRange(kind).clamp(_dynamic));
}

// Makes no range check, because its callers pass a pair that belongs together. A note with value
// 42 turned into a dynamics mark stores 9; undo passes the note kind and 42 back in one call,
// where setDynamic would refuse 42 as long as the mark's kind was in place.
void KxNoteContainer::changeKind(int kind, int dynamic) {
    registerUndo([this, oldKind = _kind, oldDynamic = _dynamic] { changeKind(oldKind, oldDynamic); });
    const bool changed = kind != _kind;
    _kind = kind;
    _dynamic = dynamic;
    // Counted after the store, so a list rebuilt because of the new count finds the new kind.
    if (changed) kindChangeCount.fetch_add(1, std::memory_order_release);
    invalidate();
}

void KxNoteContainer::setVcoeff(int vcoeff) {
    if (vcoeff == _vcoeff) return;
    registerUndo([this, old = _vcoeff] { setVcoeff(old); });
    // Out-of-range values are limited rather than refused: 150 is stored as 100 and 5 as 20.
    _vcoeff = std::clamp(vcoeff, kMinVcoeff, kMaxVcoeff);
    invalidate();
}

void KxNoteContainer::setPitchBendType(std::uint8_t type) {
    if (type == _pitchBendType) return;
    registerUndo([this, old = _pitchBendType] { setPitchBendType(old); });
    _pitchBendType = type;
    // Length and depth go through their own setters, which register their own inverses but do not
    // redraw; the invalidate below covers all three. Changing from one non-zero type to another
    // also brings them to 20 and 1.
    setPitchBendLength(type == 0 ? 0 : 20);
    setPitchBendDepth(type == 0 ? 0 : 1);
    invalidate();
}

void KxNoteContainer::setPitchBendLength(std::uint8_t length) {
    // The byte type could carry up to 255, so values from 101 up are refused here. The depth
    // setter has no such limit and takes the whole byte.
    if (length == _pitchBendLength || !kBendLengthRange.holds(length)) return;
    registerUndo([this, old = _pitchBendLength] { setPitchBendLength(old); });
    _pitchBendLength = length;
}

void KxNoteContainer::setPitchBendDepth(std::uint8_t depth) {
    if (depth == _pitchBendDepth) return;
    registerUndo([this, old = _pitchBendDepth] { setPitchBendDepth(old); });
    _pitchBendDepth = depth;
}

void KxNoteContainer::setNote(std::shared_ptr<KxNote> note) {
    // There is no equality test, so every call makes an undo step, even with the same note. The
    // captured shared pointer keeps the old note alive for as long as that step exists.
    registerUndo([this, old = _note] { setNote(old); });
    setNote_noUndo(std::move(note));
}

void KxNoteContainer::setNote_noUndo(std::shared_ptr<KxNote> note) {
    _note = std::move(note);
    if (_note && viewShowsSentence()) {
        KxTrackViewProtocol* view = _track->noteView();
        // The view is handed this container for the rectangle, so the note and its clef are stored
        // before convertRect is called. Without a note or a shown sentence, clef and bounds keep
        // their earlier values.
        _inGclef = view->convertHeightFromNote(*_note, _bar).inGclef;
        _bounds = view->convertRect(this);
        invalidate();
    }
}

void KxNoteContainer::setSysExData(std::optional<Bytes> data) {
    // The undo step holds a copy of the old bytes, or the absence of any, so clearing the data can
    // be undone too.
    registerUndo([this, old = _sysExData] { setSysExData(old); });
    _sysExData = std::move(data);
    invalidate();
}

void KxNoteContainer::setBar(int bar, int beat, int position, int duration) {
    // All four values travel in one step, so undo never leaves the element at a half-restored
    // place. The values are taken as given, with no range check.
    registerUndo([this, b = _bar, bt = _beat, p = _position, d = _duration] { setBar(b, bt, p, d); });
    setBar_noUndo(bar, beat, position, duration);
}

void KxNoteContainer::setBar_noUndo(int bar, int beat, int position, int duration) {
    // Asked for twice: here while the fields and bounds still describe the old place, and again
    // below once the new bounds are known. Without this first call the old spot would not be
    // reported to the view.
    invalidate();
    _bar = bar;
    _beat = beat;
    _position = position;
    _duration = duration;
    if (viewShowsSentence()) {
        _bounds = _track->noteView()->convertRect(this);
        invalidate();
    }
}

void KxNoteContainer::setPrgChange(std::uint8_t program, std::uint8_t bank00, std::uint8_t bank32) {
    // All or nothing: program 5 with a bank of 200 leaves all three fields as they were. No undo
    // step is registered.
    if (!kByteRange.holds(program) || !kByteRange.holds(bank00) || !kByteRange.holds(bank32)) return;
    _prgChange = program;
    _bank00 = bank00;
    _bank32 = bank32;
}

// ---- Other operations ----

void KxNoteContainer::transpose(int interval, const std::string& fromKey, const std::string& toKey) {
    if (!_note) return;
    // Only the sign of the interval is used, so 3 and 7 pass the same direction and 0 counts as
    // upward. The change is stored without an undo step, and elements without a note are left
    // alone.
    setNote_noUndo(KxNote::transNoteFrom(*_note, fromKey, toKey, interval >= 0));
}

std::string KxNoteContainer::sysExString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (!_sysExData) return out;
    out.reserve(_sysExData->size() * 2);
    for (std::uint8_t b : *_sysExData) {
        // High half first: 0x3C gives 3 and then 12, written as "3C".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

vd::Rect KxNoteContainer::draggingRect() const {
    if (_kind != kNote) return {};
    // A strip 4 units wide inside the right edge: bounds from x 100 with width 20 give a grip from
    // 116 to 120.
    return {_bounds.x + _bounds.width - 4, _bounds.y, 4, _bounds.height};
}

int KxNoteContainer::positionCompare(const KxNoteContainer* other) const {
    if (!other) return 0;
    // Both places are measured with this container's sentence, so the ticks are comparable even
    // when the other one has no track. Two elements of the same kind at the same tick compare as
    // equal, as does a null argument.
    const KxSentenceProtocol* s = placingSentence();
    const int mine = tickIn(s, *this);
    const int theirs = tickIn(s, *other);
    if (mine != theirs) return mine < theirs ? -1 : 1;
    if (_kind != other->_kind) return _kind > other->_kind ? -1 : 1;
    return 0;
}

int KxNoteContainer::noteNumberDescendingCompare(const KxNoteContainer* other) const {
    if (!other || !_note || !other->_note) return 0;
    const int mine = _note->realNoteNumber();
    const int theirs = other->_note->realNoteNumber();
    if (mine == theirs) return 0;
    // With 60 here and 64 in the other the result is 1, so the 64 sorts first. Elements without a
    // note compare as equal.
    return mine > theirs ? -1 : 1;
}

// Writes the fields directly, without undo, redraw or a count of the kind change. The note is
// copied as well, so editing one element's note leaves the other's alone. Track, beam, bounds and
// the other layout values are not taken over; a caller that needs a track sets it afterwards.
void KxNoteContainer::copyFieldsTo(KxNoteContainer& c) const {
    c._note = _note ? _note->copy() : nullptr;
    c._bar = _bar;
    c._beat = _beat;
    c._position = _position;
    c._duration = _duration;
    c._part = _part;
    c._kind = _kind;
    c._swing = _swing;
    c._vcoeff = _vcoeff;
    c._dynamic = _dynamic;
    c._prgChange = _prgChange;
    c._bank00 = _bank00;
    c._bank32 = _bank32;
    c._pitchBendType = _pitchBendType;
    c._pitchBendLength = _pitchBendLength;
    c._pitchBendDepth = _pitchBendDepth;
    c._tie = _tie;
    c._slur = _slur;
    c._triplet = _triplet;
    c._reverse = _reverse;
    c._accent = _accent;
    c._inGclef = _inGclef;
    c._sysExData = _sysExData;
}

std::shared_ptr<KxContainer> KxNoteContainer::copy() const {
    auto c = std::make_shared<KxNoteContainer>();
    copyFieldsTo(*c);
    return c;
}

// ---- Audition ----

bool KxNoteContainer::prepareAudition(int bar, int beat, int position, bool resetControllers,
                                      AuditionContext& ctx) const {
    KxSentenceProtocol* s = placingSentence();
    // Leaves before anything is sent. A sentence can only come from a track, so past this point
    // the track pointer is known to be set.
    if (!s) return false;
    ctx.destId = std::uint32_t(_track->destId());
    ctx.channel = _track->channel();
    // The start tick comes from the element's own place, while program and expression below are
    // looked up at the place passed in.
    ctx.startTick = s->convertFrombar(_bar, _beat, _position);
    ctx.beatDuration = s->beatDuration();
    ctx.bpm = s->tempo();
    // Octaves to semitones: a shift of -1 becomes -12.
    ctx.oct = _track->octShift() * 12;
    const int volume = _track->vol();

    int program = 0, bank00 = 0, bank32 = 0;
    _track->programChangeInBar(bar, beat, position, program, bank00, bank32);
    int expression = 0;
    // The last step at or before the position wins, which relies on the steps coming in ascending
    // order. With steps at 0, 120 and 240, position 130 takes the value at 120; with none early
    // enough the expression stays 0.
    for (const auto& step : _track->dynamicsInBar(bar, beat)) {
        if (step->position() <= position) expression = step->dynamicValue();
    }

    auto& out = KxContainerAuditionOutput::shared();
    // The reset goes first, since after the other messages it would wipe the expression just sent.
    if (resetControllers) out.resetAllController(ctx.destId, ctx.channel);
    out.sendProgramChange(ctx.destId, ctx.channel, program, bank00, bank32);
    out.sendVolumeChange(ctx.destId, ctx.channel, volume);
    out.sendExpression(ctx.destId, ctx.channel, expression);
    return true;
}

void KxNoteContainer::clickNoteOnAtBar(int bar, int beat, int position) {
    if (_kind != kNote || !_note) return;
    AuditionContext ctx;
    if (!prepareAudition(bar, beat, position, true, ctx)) return;
    const int pitch = _note->realNoteNumber();
    // Tested after prepareAudition, so clicking a pitch that already sounds sends program, volume
    // and expression again but starts no second note.
    if (_track->isNoteOn(pitch)) return;
    auto held = std::static_pointer_cast<KxNoteContainer>(copy());
    held->_tie = 0;
    // A duration of -1 marks the press and 0, in clickNoteOff, the release. The place is set
    // before the track, so the copy does not touch the staff view.
    held->setBar_noUndo(_bar, _beat, _position, -1);
    held->setTrack(_track);
    _track->setNoteOn(pitch, true);
    KxContainerAuditionOutput::shared().sendNotes(ctx.destId, ctx.channel, {held}, ctx.startTick, 0,
                                                  ctx.beatDuration, ctx.bpm, ctx.oct);
}

void KxNoteContainer::clickNoteOff() {
    // The sentence test also proves that there is a track for the calls below. Release sends no
    // program or controllers, so it does without prepareAudition.
    if (_kind != kNote || !_note || !placingSentence()) return;
    KxSentenceProtocol* s = placingSentence();
    auto ending = std::static_pointer_cast<KxNoteContainer>(copy());
    ending->_tie = 0;
    ending->setBar_noUndo(_bar, _beat, _position, 0);
    ending->setTrack(_track);
    _track->setNoteOn(_note->realNoteNumber(), false);
    KxContainerAuditionOutput::shared().sendNotes(
        std::uint32_t(_track->destId()), _track->channel(), {ending}, s->convertFrombar(_bar, _beat, _position), 0,
        s->beatDuration(), s->tempo(), _track->octShift() * 12);
}

// ---- Archive ----

void KxNoteContainer::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // A track that no shared pointer owns is written as nil.
    coder.encodeBackReference(_track && !_track->weak_from_this().expired() ? _track : nullptr);
    // The order of these calls is the file format, and initWithCoder reads in the same order.
    // Swing was added in version 2, the velocity coefficient in 3, program and banks in 4, pitch
    // bend in 5 and SysEx in 6. A further field belongs at the end, with a higher kArchiveVersion
    // and a matching version test in the reader.
    coder.encodeObject(_note);
    coder.encodeInt32(_bar);
    coder.encodeInt32(_beat);
    coder.encodeInt32(_position);
    coder.encodeInt32(_duration);
    coder.encodeInt32(_part);
    coder.encodeInt32(_tie);
    coder.encodeInt32(_slur);
    coder.encodeInt32(_accent);
    coder.encodeInt32(_balken);
    coder.encodeInt32(_triplet);
    coder.encodeInt8(_inGclef ? 1 : 0);
    coder.encodeInt8(_reverse ? 1 : 0);
    coder.encodeInt32(_kind);
    coder.encodeInt32(_dynamic);
    coder.encodeInt8(_swing ? 1 : 0);
    coder.encodeInt32(_vcoeff);
    coder.encodeUInt8(_prgChange);
    coder.encodeUInt8(_bank00);
    coder.encodeUInt8(_bank32);
    coder.encodeUInt8(_pitchBendType);
    coder.encodeUInt8(_pitchBendLength);
    coder.encodeUInt8(_pitchBendDepth);
    coder.encodeObject(_sysExData ? vd::ArchiveValue(*_sysExData) : vd::ArchiveValue());
}

namespace {
// Why the reader refuses a container of these values; null when it takes it.
const char* noteContainerFault(int bar, int beat, int position, int duration, int kind, int part, int tie, int slur,
                               int accent, int balken, int triplet, int vcoeff, int prg, int b00, int b32,
                               int dynamic, int bendLength) {
    using C = KxNoteContainer;
    if (!KxContainer::isValidPlace(bar, beat, position, duration)) return "note container: place out of range";
    // The kind is checked before the value field, whose permitted range depends on it. The first
    // failing test decides the message.
    if (!KxContainer::isKnownKind(kind)) return "note container: unknown content kind";
    if (!C::kPartRange.holds(part)) return "note container: part is not 0 or 1";
    if (!C::kMarkRange.holds(tie) || !C::kMarkRange.holds(slur) || !C::kMarkRange.holds(triplet) ||
        !C::kMarkRange.holds(balken) || !C::kAccentRange.holds(accent))
        return "note container: mark out of range";
    // The velocity played is velocity x vcoeff / 100 and must stay a MIDI byte.
    if (!C::kVcoeffRange.holds(vcoeff)) return "note container: velocity coefficient out of range";
    if (!C::kByteRange.holds(prg) || !C::kByteRange.holds(b00) || !C::kByteRange.holds(b32))
        return "note container: program or bank above 127";
    // Only tempo and dynamics marks limit this value, so a misfit that is not a tempo must be a
    // mark.
    if (!C::dynamicFits(kind, dynamic))
        return kind == KxContainer::kTempo ? "note container: tempo is not positive"
                                           : "note container: unknown dynamics mark";
    if (!C::kBendLengthRange.holds(bendLength)) return "note container: pitch-bend length above 100 percent";
    return nullptr;
}
}  // namespace

std::string KxNoteContainer::noteFieldsFault() const {
    // Applies the reader's own checks to the present fields, so both sides agree on what an
    // archive may hold.
    const char* fault = noteContainerFault(_bar, _beat, _position, _duration, _kind, _part, _tie, _slur, _accent,
                                           _balken, _triplet, _vcoeff, _prgChange, _bank00, _bank32, _dynamic,
                                           _pitchBendLength);
    return fault ? fault : "";
}

std::optional<std::string> KxNoteContainer::archiveFault() const {
    // A subclass may read more than these fields: it answers for itself.
    if (typeid(*this) != typeid(KxNoteContainer) && typeid(*this) != typeid(KxPatternContainer))
        return std::nullopt;
    // An empty string means the fields are acceptable, whereas the nullopt above means no answer.
    // The exact typeid comparison keeps further subclasses from being judged by these checks
    // alone.
    return noteFieldsFault();
}

void KxNoteContainer::initWithCoder(vd::ArchiveReader& coder) {
    const int version = coder.versionForClassName(kClassName);
    // The owning track is left for the track to set when it adopts its
    // contents: a reference read here may point at an object nothing keeps.
    coder.decodeBackReference<vd::Archivable>();
    auto note = coder.decodeObjectOfType<KxNote>();
    // Everything goes into locals first, so a failed read or a refused value leaves this container
    // as it was.
    const int bar = coder.decodeInt32();
    const int beat = coder.decodeInt32();
    const int position = coder.decodeInt32();
    const int duration = coder.decodeInt32();
    const int part = coder.decodeInt32();
    const int tie = coder.decodeInt32();
    const int slur = coder.decodeInt32();
    const int accent = coder.decodeInt32();
    const int balken = coder.decodeInt32();
    const int triplet = coder.decodeInt32();
    const bool inGclef = coder.decodeInt8() != 0;
    const bool reverse = coder.decodeInt8() != 0;
    const int kind = coder.decodeInt32();
    const int dynamic = coder.decodeInt32();
    bool swing = false;
    int vcoeff = kLegacyVcoeff;
    std::uint8_t prg = 0, b00 = 0, b32 = 0, bendType = 0, bendLength = 0, bendDepth = 0;
    std::optional<Bytes> sysEx;
    // Older files stop early and the values above stand: a version 3 file supplies swing and
    // coefficient, while program, banks and bend stay 0 and there is no SysEx.
    if (version >= 2) swing = coder.decodeInt8() != 0;
    if (version >= 3) vcoeff = coder.decodeInt32();
    if (version >= 4) {
        prg = coder.decodeUInt8();
        b00 = coder.decodeUInt8();
        b32 = coder.decodeUInt8();
    }
    if (version >= 5) {
        bendType = coder.decodeUInt8();
        bendLength = coder.decodeUInt8();
        bendDepth = coder.decodeUInt8();
    }
    if (version >= 6) {
        vd::ArchiveValue v = coder.decodeObject();
        if (auto b = v.bytes()) sysEx = *b;
        else if (!v.isNil()) coder.fail("note container: SysEx data is not byte data");
    }
    // One test covers all the reads above, before any of their values is judged.
    if (coder.failed()) return;

    if (const char* fault = noteContainerFault(bar, beat, position, duration, kind, part, tie, slur, accent, balken,
                                               triplet, vcoeff, prg, b00, b32, dynamic, bendLength))
        return coder.fail(fault);

    _track = nullptr;
    // Nothing from here on can be refused. The fields are stored directly, so loading makes no
    // undo steps and no redraws.
    _note = std::move(note);
    _bar = bar;
    _beat = beat;
    _position = position;
    _duration = duration;
    _part = part;
    _tie = tie;
    _slur = slur;
    _accent = accent;
    _balken = balken;
    _triplet = triplet;
    _inGclef = inGclef;
    _reverse = reverse;
    // Only a change of kind tells the lists derived from kinds to look
    // again; a song's notes mostly read the kind they were made with.
    if (kind != _kind) {
        _kind = kind;
        kindChangeCount.fetch_add(1, std::memory_order_release);
    }
    _dynamic = dynamic;
    _swing = swing;
    _vcoeff = vcoeff;
    _prgChange = prg;
    _bank00 = b00;
    _bank32 = b32;
    _pitchBendType = bendType;
    _pitchBendLength = bendLength;
    _pitchBendDepth = bendDepth;
    _sysExData = std::move(sysEx);
    // What the reader does not read starts from zero.
    _accentY = 0;
    _stroke = 0;
    _direction = 0;
    // Differs from a newly made container, whose shift starts at -1.
    _shift = 0;
    _bounds = {};
    _dynamicValue.store(0, std::memory_order_relaxed);
}
