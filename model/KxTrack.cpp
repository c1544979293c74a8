/*
 * Holds one track: a list of containers, an index listing the same containers under each bar they
 * touch, and the track's settings. Adding, removing and restoring a container changes list and
 * index together and raises a revision number that the cached dynamics marks are checked against.
 * Undoable setters register a call to their own inverse, store the value and then refresh the
 * views. The sentence supplies the tick conversion, bar count, MIDI settings and undo manager, so
 * it has to be set before initTrack sizes the index. Capture and dynamics methods derive playable
 * data from the list, and the archive methods write the track and rebuild it after checking what
 * was read.
 */
#include "model/KxTrack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <typeinfo>
#include <unordered_set>

#include "model/KxBarInfo.h"
#include "model/KxChordContainer.h"
#include "model/KxClefTrackViewProtocol.h"
#include "model/KxMelodyVoicing.h"
#include "model/KxMidiInfo.h"
#include "model/KxMidiOutput.h"
#include "model/KxNoteContainer.h"
#include "model/KxPatternContainer.h"
#include "model/KxPhraseContainerBase.h"
#include "model/KxPhraseLibrary.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxSentenceEditorProtocol.h"
#include "model/KxSentenceProtocol.h"
#include "model/KxStaffOptimizer.h"
#include "model/KxTieChains.h"
#include "model/KxTrackBarStructure.h"
#include "model/KxTrackViewProtocol.h"
#include "model/ModelArchive.h"
#include "model/ModelNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "theory/KxChord.h"
#include "theory/KxNote.h"
#include "theory/KxNoteRange.h"
#include "theory/KxPercussionInfo.h"
#include "theory/KxStaff.h"

namespace {

// Every class but Chord is taken to derive from KxNoteContainer. The unchecked casts in asNote and
// further down rest on this, so a new class that does not derive from it must be excluded here.
bool isNoteClass(const KxContainer& c) { return c.containerClass() != KxContainerClass::Chord; }

// The pointer is borrowed from the shared one, and is null both for a null container and for a
// chord container, so callers can test the two cases at once.
KxNoteContainer* asNote(const std::shared_ptr<KxContainer>& c) {
    return c && isNoteClass(*c) ? static_cast<KxNoteContainer*>(c.get()) : nullptr;
}

// A dynamics percentage as the 0..127 value sent.
int dynamicsValueOf(int percentage) { return std::clamp(percentage * 127 / 100, 0, 127); }

// Marks 0 to 7 are fixed levels. Marks 8 and 9 start a gradual change that runs from the level in
// force to the next fixed level.
bool isHairpin(int mark) { return mark == 8 || mark == 9; }

// The four halves of a two-part staff, which the engraving passes visit in this order.
constexpr struct {
    int part;
    bool inGclef;
} kStaffHalves[4] = {{0, true}, {0, false}, {1, true}, {1, false}};

}  // namespace

KxTrack::KxTrack() : _noteRange(KxStaff::noteRangeByName("None")) {}

// The output is made when first asked for. call_once lets several threads ask at the same moment
// and still get the same single output.
const std::shared_ptr<KxMidiOutput>& KxTrack::midiOutput() const {
    std::call_once(_midiOutputMade, [this] { _midiOutput = KxMidiOutput::makeTrackOutput(); });
    return _midiOutput;
}

KxTrack::~KxTrack() {
    // A container may outlive its track (the palette, an undo step or a
    // clipboard copy keeps it): it must not reach back into a freed track.
    for (const auto& c : _contents) {
        // Chord containers are skipped, because they are not note containers and have no track
        // pointer that this file sets.
        KxNoteContainer* n = asNote(c);
        if (!n) continue;
        // A container that another track has adopted in the meantime keeps its pointer to that
        // track.
        if (n->track() == this) n->setTrack(nullptr);
        // The contents a phrase has captured carry their own track pointer and are not in
        // _contents, so they have to be reached through the phrase.
        if (c->containerClass() == KxContainerClass::Phrase)
            for (const auto& r : static_cast<const KxPhraseContainerBase&>(*c).capturedContents())
                if (r && r->track() == this) r->setTrack(nullptr);
    }
}

// An action is normally the setter itself called with the old value. When undo runs it, that call
// registers the opposite change, which gives redo without extra code. Without a sentence there is
// no undo manager and the action is dropped.
template <class F>
void KxTrack::registerUndo(F&& action) {
    vd::UndoManager* um = undoManager();
    if (!um) return;
    // The actions capture a raw this. The strong reference kept beside them holds the track alive
    // for as long as the undo step exists. For a track not owned by a shared_ptr the lock gives
    // null and nothing is held.
    um->registerUndo(this, [keep = weak_from_this().lock(), action = std::forward<F>(action)]() mutable { action(); });
}

// Meant for a track whose index is still empty: the clef splits are assigned afresh, but the bar
// entries are appended to whatever is there. Without a sentence, or with a negative bar count, no
// bars are made.
void KxTrack::initTrack() {
    const int bars = _sentence ? std::max(0, _sentence->noOfBars()) : 0;
    _clefDivergingArray.assign(std::size_t(bars), kDefaultClefDiverging);
    for (int i = 0; i < bars; ++i) _barInfoArray.push_back(std::make_shared<KxBarInfo>());
}

// ---- Plain accessors and look-ups ----

void KxTrack::setSentence(KxSentenceProtocol* sentence) {
    _sentence = sentence;
    // Chord containers are handed the sentence directly; containers of the other classes are not
    // touched here.
    for (const auto& c : _contents)
        if (c->containerClass() == KxContainerClass::Chord) static_cast<KxChordContainer&>(*c).setSentence(sentence);
}

void KxTrack::setClefView(KxClefTrackViewProtocol* view) {
    _clefView = view;
    if (_clefView) _clefView->resetDrumMap();
}

// Replaces the whole list without registering undo, unlike setClefDiverging, which changes one bar
// undoably.
void KxTrack::setClefDivergingArray(std::vector<int> values) {
    _clefDivergingArray = std::move(values);
    if (_noteView) _noteView->setNeedsDisplay();
}

// Only the list is replaced. Nothing is registered for undo and the bar index still lists the old
// containers, so a caller has to rebuild it, for instance with repairBarInfo. The new revision
// makes dynamicsMarks drop its pointers into the old list.
void KxTrack::setContents(ContainerList contents) {
    _contents = std::move(contents);
    ++_contentsRevision;
}

std::string KxTrack::createKindString() const { return KxStaff::createKindString(_createKind); }

KxChordTrackViewProtocol* KxTrack::chordTrackView() const {
    KxSentenceEditorProtocol* editor = _sentence ? _sentence->sentenceEditor() : nullptr;
    return editor ? editor->chordTrackView() : nullptr;
}

// Null while the track has no sentence, which turns every registerUndo into a no-op. initWithCoder
// relies on that.
vd::UndoManager* KxTrack::undoManager() const { return _sentence ? _sentence->undoManager() : nullptr; }

bool KxTrack::viewShowsSentence() const { return _noteView && _noteView->selectedSentence(); }

std::shared_ptr<const KxMidiInfo> KxTrack::midiInfo() const { return _sentence ? _sentence->midiInfo() : nullptr; }

// Reads one value of the part from the sentence's MIDI settings, holding them alive during the
// read. Without a sentence or settings the answer is 0.
template <class F>
int KxTrack::partValue(F read) const {
    auto info = midiInfo();
    return info ? read(*info) : 0;
}

int KxTrack::destId() const {
    return partValue([this](const KxMidiInfo& m) { return m.destId(_trackNo); });
}
int KxTrack::channel() const {
    return partValue([this](const KxMidiInfo& m) { return m.channel(_trackNo); });
}
int KxTrack::prog() const {
    return partValue([this](const KxMidiInfo& m) { return m.prog(_trackNo); });
}
int KxTrack::bank00() const {
    return partValue([this](const KxMidiInfo& m) { return m.bank00(_trackNo); });
}
int KxTrack::bank32() const {
    return partValue([this](const KxMidiInfo& m) { return m.bank32(_trackNo); });
}
int KxTrack::vol() const {
    return partValue([this](const KxMidiInfo& m) { return m.control(KxMidiInfo::kVolume, _trackNo); });
}

// Bars count from 1, beats and positions from 0. Without a sentence, four beats of 960 ticks are
// assumed: bar 2, beat 1, position 120 gives 3840 + 960 + 120 = 4920.
int KxTrack::tickOf(int bar, int beat, int position) const {
    if (_sentence) return _sentence->convertFrombar(bar, beat, position);
    return (bar - 1) * 3840 + beat * 960 + position;
}

int KxTrack::tickOf(const KxContainer& c) const { return tickOf(c.bar(), c.beat(), c.position()); }

// The start belongs to the span and the end does not. A container at tick 960 lasting 240 holds
// 960 to 1199, so at 1200 only the one that follows it is found.
bool KxTrack::spanContains(const KxContainer& c, int tick) const {
    const int start = tickOf(c);
    return start <= tick && tick < start + c.noteDuration();
}

// Sort order of contents: by tick, the larger kind first at equal ticks.
bool KxTrack::comesBefore(const KxContainer& a, const KxContainer& b) const {
    const int ta = tickOf(a), tb = tickOf(b);
    if (ta != tb) return ta < tb;
    // A kind at or above kFirstMessage therefore comes ahead of every lower kind at the same tick.
    return a.kind() > b.kind();
}

// Starts from the part's own program and banks, then lets each program change up to the given
// place overwrite them, so the last one wins. The three outputs are set in every case.
void KxTrack::programChangeInBar(int bar, int beat, int position, int& prgChange, int& b00, int& b32) const {
    prgChange = prog();
    b00 = bank00();
    b32 = bank32();
    const int at = tickOf(bar, beat, position);
    for (const auto& c : _contents) {
        KxNoteContainer* n = asNote(c);
        if (!n || n->kind() != KxContainer::kProgramChange) continue;
        // Stopping here is right only while program changes are listed in order of start, which
        // insertInContents keeps for each lane.
        if (tickOf(*n) > at) break;
        // A change with program and both banks at zero means a return to the part's own sound.
        // With the part at program 5, a change to 40 in bar 2 and an all-zero one in bar 4, bar 3
        // answers 40 and bar 5 answers 5.
        if (n->prgChange() == 0 && n->bank00() == 0 && n->bank32() == 0) {
            prgChange = prog();
            b00 = bank00();
            b32 = bank32();
        } else {
            prgChange = n->prgChange();
            b00 = n->bank00();
            b32 = n->bank32();
        }
    }
}

// ---- Undoable setters ----

void KxTrack::setExpand(bool expand) {
    // The old value is captured before the field changes. The same order is needed in each setter
    // below that follows this pattern.
    registerUndo([this, old = _isExpand] { setExpand(old); });
    _isExpand = expand;
    if (auto* editor = _sentence ? _sentence->sentenceEditor() : nullptr) editor->muteUpdate(expand, this);
}

// Each pass covers all four staff halves before the next begins. Beams are optional because a
// change of key shift redraws without deciding them again. Without a note view there is nothing to
// do.
void KxTrack::runEngravingPasses(bool withBeams) {
    KxTrackViewProtocol* v = _noteView;
    if (!v) return;
    if (withBeams) {
        const int bars = _sentence ? _sentence->noOfBars() : 0;
        for (int bar = 1; bar <= bars; ++bar)
            for (auto h : kStaffHalves) v->decideBalken(bar, h.part, h.inGclef);
    }
    v->decideNoteImage(-1);
    for (auto h : kStaffHalves) v->decideStroke(-1, h.part, h.inGclef);
    for (auto h : kStaffHalves) v->desideSlurPart(h.part, h.inGclef);
    for (auto h : kStaffHalves) v->desideTiePart(h.part, h.inGclef);
}

void KxTrack::setNoteDisp(bool noteDisp) {
    registerUndo([this, old = _isNoteDisp] { setNoteDisp(old); });
    _isNoteDisp = noteDisp;
    // When no view shows the sentence, only the flag changes: the buttons stay as they are and a
    // running recording is not switched off.
    if (!viewShowsSentence()) return;
    _noteView->clearSelection();
    _noteView->clearBeats();
    // The engraving passes apply to view types 0 and 1 only.
    if (_viewType == 0 || _viewType == 1) runEngravingPasses(true);
    _noteView->setNeedsDisplay();
    using B = KxClefTrackViewProtocol::Button;
    if (noteDisp) {
        if (_clefView) {
            _clefView->setButtonState(B::ViewType, true);
            _clefView->setButtonEnabled(B::Operation, false);
            _clefView->setButtonEnabled(B::Kind, false);
            _clefView->setButtonEnabled(B::Recording, false);
        }
        // Recording is not available in the note display, so it ends here. The call registers an
        // undo step of its own, which brings recording back.
        setRecordingEnabled(false);
    } else if (_clefView) {
        _clefView->setButtonState(B::ViewType, false);
        _clefView->setButtonEnabled(B::Operation, true);
        _clefView->setButtonEnabled(B::Kind, true);
        // Recording becomes available again only if the Operation button is on, the same tie
        // between the two that setWriteEnabled keeps.
        _clefView->setButtonEnabled(B::Recording, _clefView->buttonState(B::Operation));
    }
}

void KxTrack::setWriteEnabled(bool enabled) {
    registerUndo([this, old = _isWriteEnabled] { setWriteEnabled(old); });
    _isWriteEnabled = enabled;
    using B = KxClefTrackViewProtocol::Button;
    if (_clefView) {
        _clefView->setButtonState(B::Operation, enabled);
        _clefView->setButtonEnabled(B::Recording, enabled);
    }
    // A track that cannot be written to must not go on recording.
    if (!enabled) setRecordingEnabled(false);
    if (_noteView) {
        _noteView->clearSelection();
        _noteView->clearBeats();
    }
}

void KxTrack::setRecordingEnabled(bool enabled) {
    registerUndo([this, old = _isRecordingEnabled] { setRecordingEnabled(old); });
    _isRecordingEnabled = enabled;
    if (_clefView) _clefView->setButtonState(KxClefTrackViewProtocol::Button::Recording, enabled);
    if (enabled) {
        // A channel is claimed when the sentence reports it in use as a recording channel, with
        // this track passed along in the question. Without a sentence no channel is claimed.
        auto claimed = [this](int ch) { return _sentence && _sentence->isUseRecordingChannel(ch, this); };
        int free = 0;
        for (int ch = 1; ch <= 16 && free == 0; ++ch)
            if (!claimed(ch)) free = ch;
        // The any-channel setting is preferred. If it is claimed, the lowest free channel is
        // taken: with 1 and 2 claimed as well, that is 3. If all 16 are claimed, free is still 0,
        // the value also stored when recording is off.
        setChannelForRecording(claimed(kAnyRecordingChannel) ? free : kAnyRecordingChannel);
    } else {
        setChannelForRecording(0);
    }
    if (_clefView) _clefView->setNeedsDisplay();
}

void KxTrack::setChannelForRecording(int channel) {
    registerUndo([this, old = _channelForRecording] { setChannelForRecording(old); });
    _channelForRecording = channel;
    if (_clefView) _clefView->setNeedsDisplay();
    // Posted on every call, so listeners follow undo and redo as well as direct changes.
    vd::NotificationCenter::defaultCenter().post(kMidiThroughDidChangeNotification, nullptr);
}

void KxTrack::setCreateKindStatus(int kind) {
    // A refused value returns before anything is registered, so no undo step exists for a change
    // that never happened. The range checks in the other setters stand first for the same reason.
    if (!KxContainer::isKnownKind(kind)) return;
    registerUndo([this, old = _createKind] { setCreateKindStatus(old); });
    _createKind = kind;
    if (_clefView) _clefView->setNeedsDisplay();
    if (_noteView) {
        _noteView->clearSelection();
        _noteView->clearBeats();
        _noteView->setNeedsDisplay();
    }
    vd::NotificationCenter::defaultCenter().post(kChangeFirstResponderNotification, _noteView);
}

void KxTrack::setPatternDisplay(bool display) {
    registerUndo([this, old = _isPatternDisplay] { setPatternDisplay(old); });
    _isPatternDisplay = display;
    if (auto* editor = _sentence ? _sentence->sentenceEditor() : nullptr) editor->setUpView(false);
}

void KxTrack::setStaffType(int staffType, bool viewUpdate) {
    if (!kStaffTypeRange.holds(staffType)) return;
    // The inverse carries viewUpdate along, so undoing refreshes the editor exactly when the
    // change itself did.
    registerUndo([this, old = _staffType, viewUpdate] { setStaffType(old, viewUpdate); });
    _staffType = staffType;
    // Each container takes its clef half and bounds afresh for the new staff.
    for (const auto& c : ContainerList(_contents))
        if (KxNoteContainer* n = asNote(c)) n->setNote(n->note());
    if (viewUpdate)
        if (auto* editor = _sentence ? _sentence->sentenceEditor() : nullptr) editor->setUpView(true);
}

void KxTrack::setClefDiverging(int value, int bar) {
    // Bars outside the list are ignored here, while clefDivergingAtBar answers the default for
    // them.
    if (bar < 1 || bar > int(_clefDivergingArray.size())) return;
    registerUndo([this, old = clefDivergingAtBar(bar), bar] { setClefDiverging(old, bar); });
    _clefDivergingArray[std::size_t(bar - 1)] = value;
    if (_noteView) _noteView->setNeedsDisplay();
}

void KxTrack::installDrumsetMap(DrumMap map, bool repitch) {
    // The inverse restores the lanes only: the re-pitched notes come back
    // through their own undo actions, and re-pitching by the old lanes again
    // would move notes that never moved.
    registerUndo([this, old = _drumsetMap] { installDrumsetMap(old, false); });
    // The new map has to be in place before the notes are re-pitched, because
    // changeNoteByNewDrumset reads the old and new pitches from its lanes.
    _drumsetMap = std::move(map);
    if (repitch) changeNoteByNewDrumset();
    if (_clefView) _clefView->resetDrumMap();
    if (_noteView) {
        _noteView->resetContainersBounds();
        _noteView->setNeedsDisplay();
    }
}

void KxTrack::setDrumsetMap(DrumMap map) { installDrumsetMap(std::move(map), true); }

void KxTrack::setTitle(const std::string& title) {
    registerUndo([this, old = _title] { setTitle(old); });
    _title = title;
    if (_clefView) _clefView->setNeedsDisplay();
}

// The number selects the part in the sentence's MIDI settings, so destination, channel, program,
// banks and volume all change with it.
void KxTrack::setTrackNo(int trackNo) {
    if (!kPartRange.holds(trackNo)) return;
    registerUndo([this, old = _trackNo] { setTrackNo(old); });
    _trackNo = trackNo;
    if (auto* editor = _sentence ? _sentence->sentenceEditor() : nullptr) editor->checkOverlap();
}

void KxTrack::setOctShift(int octShift) {
    if (!kOctShiftRange.holds(octShift)) return;
    registerUndo([this, old = _octShift] { setOctShift(old); });
    _octShift = octShift;
    if (_clefView) _clefView->setNeedsDisplay();
}

void KxTrack::setKeyShift(std::optional<std::string> keyShift) {
    if (!isKeyShift(keyShift)) return;
    registerUndo([this, old = _keyShift] { setKeyShift(old); });
    _keyShift = std::move(keyShift);
    if (_noteView) {
        // The containers' bounds are reset before the engraving passes run on them.
        _noteView->resetContainersBounds();
        runEngravingPasses(false);
        _noteView->setNeedsDisplay();
    }
    if (_clefView) _clefView->setNeedsDisplay();
}

void KxTrack::setNoteRange(std::shared_ptr<const KxNoteRange> range) {
    registerUndo([this, old = _noteRange] { setNoteRange(old); });
    _noteRange = std::move(range);
    if (_noteView) _noteView->setNeedsDisplay();
}

// ---- Other state ----

void KxTrack::setCaution(bool caution) {
    _isCaution = caution;
    if (_clefView) _clefView->setNeedsDisplay();
}

int KxTrack::clefDivergingAtBar(int bar) const {
    if (bar < 1 || bar > int(_clefDivergingArray.size())) return kDefaultClefDiverging;
    return _clefDivergingArray[std::size_t(bar - 1)];
}

void KxTrack::addClefDiverging(int value) {
    _clefDivergingArray.push_back(value);
    // Taken after the push, the size is the 1-based number of the new bar: with four splits
    // before, the inverse removes bar 5.
    registerUndo([this, bar = int(_clefDivergingArray.size())] { removeClefDiverging(bar); });
}

void KxTrack::removeClefDiverging(int bar) {
    if (bar < 1 || bar > int(_clefDivergingArray.size())) return;
    const int value = _clefDivergingArray[std::size_t(bar - 1)];
    _clefDivergingArray.erase(_clefDivergingArray.begin() + (bar - 1));
    registerUndo([this, value, bar] { insertClefDiverging(value, bar); });
}

void KxTrack::insertClefDiverging(int value, int bar) {
    // A bar past the end appends: with four splits, bar 9 becomes 5. The inverse uses this clamped
    // number, since the one asked for might name no bar.
    const int at = std::clamp(bar, 1, int(_clefDivergingArray.size()) + 1);
    _clefDivergingArray.insert(_clefDivergingArray.begin() + (at - 1), value);
    registerUndo([this, at] { removeClefDiverging(at); });
}

void KxTrack::changeNoteByNewDrumset() {
    // Every note moves by the pitch it had before the map changed: with two
    // drums exchanged in a chain (38 -> 40, 36 -> 38) moving lane by lane
    // would carry the 36 notes on to 40 as well.
    std::vector<std::pair<std::shared_ptr<KxContainer>, int>> moves;
    for (const auto& c : _contents) {
        KxNoteContainer* n = asNote(c);
        if (!n || n->kind() != KxContainer::kNote || !n->note()) continue;
        // A lane with a negative beforeNumber moves nothing. The first lane whose earlier pitch
        // matches decides, so a note is moved once at most.
        for (const auto& lane : _drumsetMap)
            if (lane && lane->beforeNumber() >= 0 && n->note()->realNoteNumber() == lane->beforeNumber()) {
                moves.emplace_back(c, int(lane->noteNumber()));
                break;
            }
    }
    // The pitches change only after all matches are found. The list holds shared pointers, so the
    // containers stay alive even if a change drops one from the track.
    for (const auto& [c, number] : moves)
        asNote(c)->setNote(std::make_shared<KxNote>(number, 127, KxNote::kChordVoice));
}

// Counts afresh for each lane by exact pitch. Rests, chord containers and containers without a
// note are not counted.
void KxTrack::setNoOfNotesToDrumsetMap() {
    for (const auto& lane : _drumsetMap) {
        if (!lane) continue;
        int count = 0;
        for (const auto& c : _contents) {
            KxNoteContainer* n = asNote(c);
            if (n && n->kind() == KxContainer::kNote && n->note() && n->note()->realNoteNumber() == lane->noteNumber())
                ++count;
        }
        lane->setNoOfNotes(count);
    }
}

bool KxTrack::isNoteOn(int noteNumber) const {
    // Numbers outside 0 to 127 read as off, and setNoteOn ignores them, so the table is never
    // indexed out of bounds.
    return noteNumber >= 0 && noteNumber < 128 && _noteOn[std::size_t(noteNumber)] != 0;
}

void KxTrack::setNoteOn(int noteNumber, bool state) {
    if (noteNumber >= 0 && noteNumber < 128) _noteOn[std::size_t(noteNumber)] = state ? 1 : 0;
}

// ---- Contents and the per-bar index ----

bool KxTrack::sameLane(const KxContainer& a, const KxContainer& b) {
    // A rest takes up time in the same lane as the notes, so the two kinds are ordered against
    // each other.
    auto laneKind = [](int k) { return k == KxContainer::kRest ? KxContainer::kNote : k; };
    const int ka = laneKind(a.kind());
    if (ka != laneKind(b.kind())) return false;
    // Messages have one lane per kind for the whole track, while the lower kinds have a separate
    // lane for each clef half.
    return ka >= KxContainer::kFirstMessage || a.inGclef() == b.inGclef();
}

void KxTrack::indexBars(const KxContainer& c, int& first, int& last) const {
    indexBars(c.bar(), c.beat(), c.position(), c.noteDuration(), first, last);
}

// Finds the first and last bar a span touches. With four beats of 960, a note on beat 3 of bar 1
// lasting 960 ends at bar 2, beat 0, position 0 and stays in bar 1 alone; lasting 1200 it reaches
// into bar 2. Without a sentence only the starting bar is given.
void KxTrack::indexBars(int bar, int beat, int position, int duration, int& first, int& last) const {
    first = last = bar;
    if (!_sentence) return;
    int endBar = 0, endBeat = 0, endPosition = 0;
    _sentence->convertDuration(_sentence->convertFrombar(bar, beat, position + duration), endBar, endBeat,
                               endPosition);
    // A container ending exactly on a bar line is not in the next bar.
    if (endBar > first && endBeat == 0 && endPosition == 0) --endBar;
    // The last bar never falls before the first, whatever the conversion answers.
    last = std::max(first, endBar);
}

// Lists the container under every bar it touches: a note held from bar 2 into bar 4 gets three
// entries. Bars without an entry are cut off, so a container beyond the index is listed nowhere.
void KxTrack::enterInIndex(const std::shared_ptr<KxContainer>& c) {
    int first = 0, last = 0;
    indexBars(*c, first, last);
    first = std::max(first, 1);
    last = std::min(last, int(_barInfoArray.size()));
    for (int bar = first; bar <= last; ++bar) _barInfoArray[std::size_t(bar - 1)]->addContents(c);
}

KxTrack::IndexPlaces KxTrack::removeFromIndex(const KxContainer* c) {
    // Every entry is searched, so that an entry made for an older place
    // never keeps a container the track no longer indexes there.
    IndexPlaces places;
    for (const auto& entry : _barInfoArray) {
        const auto at = entry->indexOfContents(c);
        if (at < 0) continue;
        // The place is noted before the removal, so that putBackInIndex can restore the entry's
        // exact order. Holding the entry itself, not its bar number, keeps this valid when bars
        // are inserted or deleted in between.
        places.emplace_back(entry, std::size_t(at));
        entry->removeContents(c);
    }
    return places;
}

// The stored places fit only entries in the state they had right after the removal, which undoing
// the later changes first brings back.
void KxTrack::putBackInIndex(const std::shared_ptr<KxContainer>& c, const IndexPlaces& places) {
    for (const auto& [entry, at] : places) entry->insertContentsAt(at, c);
}

void KxTrack::insertInContents(const std::shared_ptr<KxContainer>& c) {
    // Before the first container of its lane that starts after it. A lane
    // is listed in order of start, so that is found walking back from the
    // end to the first of the lane that does not start after it: a note
    // added after the others (recording, step input, reading a file) is
    // placed in a few steps, not by a walk over the whole track.
    auto at = _contents.end();
    for (auto it = _contents.end(); it != _contents.begin();) {
        --it;
        // Containers of other lanes are passed over. The insertion therefore keeps order within
        // each lane but not across the whole list; reorderContents does the latter.
        if (!sameLane(*c, **it)) continue;
        // An equal start also stops the walk, so a new note of a chord goes after those already
        // there. With starts 0, 960 and 1920 in the lane, a new 960 passes 1920 and lands just
        // before it.
        if (!c->startsBefore(**it)) break;
        at = it;
    }
    _contents.insert(at, c);
    ++_contentsRevision;
}

// The first match is the nearest one because a lane is listed in order of start. Other notes of
// the same chord do not start later and are skipped.
std::shared_ptr<KxContainer> KxTrack::nextContent(const KxContainer* c) const {
    if (!c) return nullptr;
    for (const auto& other : _contents)
        if (sameLane(*c, *other) && c->startsBefore(*other)) return other;
    return nullptr;
}

std::shared_ptr<KxContainer> KxTrack::backwardContent(const KxContainer* c) const {
    if (!c) return nullptr;
    for (auto it = _contents.rbegin(); it != _contents.rend(); ++it) {
        const KxContainer& other = **it;
        // Stricter than sameLane: the kind must be equal, so a rest is not found when looking back
        // from a note, although nextContent would find one looking ahead.
        if (other.kind() != c->kind()) continue;
        if (c->kind() < KxContainer::kFirstMessage && other.inGclef() != c->inGclef()) continue;
        if (other.startsBefore(*c)) return *it;
    }
    return nullptr;
}

void KxTrack::postChordContainerChange(const KxContainer& c, bool added) {
    if (c.containerClass() != KxContainerClass::Chord) return;
    auto& center = vd::NotificationCenter::defaultCenter();
    center.post(kContainerDidChangeNotification, chordTrackView());
    // The second notification names the chord container itself and goes out only when it was added
    // or restored, not when it was removed.
    if (added) center.post(kChordDidChangeNotification, &c);
}

// Only the start has to lie inside the sentence. A container may sound past the last bar, where
// enterInIndex cuts its listing short.
bool KxTrack::holdsPlace(const KxContainer& c) const {
    if (!KxContainer::isValidPlace(c.bar(), c.beat(), c.position(), c.noteDuration())) return false;
    return !_sentence || c.bar() <= _sentence->noOfBars();
}

// A null container, one without a valid place or one already in the track is refused silently and
// registers no undo. List and index are both changed before the notification goes out, so a
// listener finds the container in each.
void KxTrack::addContents(const std::shared_ptr<KxContainer>& c) {
    if (c && !holdsPlace(*c)) return;
    if (!c || std::find(_contents.begin(), _contents.end(), c) != _contents.end()) return;
    registerUndo([this, c] { removeContents(c); });
    insertInContents(c);
    enterInIndex(c);
    postChordContainerChange(*c, true);
    c->invalidate();
    if (_clefView) _clefView->setNeedsDisplay();
}

void KxTrack::removeContents(const std::shared_ptr<KxContainer>& container) {
    // A copy: the caller may pass an element of the list this erases from.
    const std::shared_ptr<KxContainer> c = container;
    auto it = c ? std::find(_contents.begin(), _contents.end(), c) : _contents.end();
    if (it == _contents.end()) return;
    // Kept so that undo returns the container to this very position. A fresh search through
    // insertInContents could place it differently among containers with equal starts.
    const auto index = std::size_t(it - _contents.begin());
    _contents.erase(it);
    ++_contentsRevision;
    auto places = removeFromIndex(c.get());
    // This inverse can be registered only now, because it needs the index places that the removal
    // has just returned.
    registerUndo([this, c, index, places] { restoreContents(c, index, places); });
    postChordContainerChange(*c, false);
    c->invalidate();
    if (_clefView) _clefView->setNeedsDisplay();
}

void KxTrack::restoreContents(const std::shared_ptr<KxContainer>& c, std::size_t index, const IndexPlaces& places) {
    if (std::find(_contents.begin(), _contents.end(), c) != _contents.end()) return;
    registerUndo([this, c] { removeContents(c); });
    // The position is limited to the present size, so a list that has become shorter gets the
    // container at its end.
    _contents.insert(_contents.begin() + std::ptrdiff_t(std::min(index, _contents.size())), c);
    ++_contentsRevision;
    putBackInIndex(c, places);
    postChordContainerChange(*c, true);
    c->invalidate();
    if (_clefView) _clefView->setNeedsDisplay();
}

// Changes the index only, not the list. The bars are worked out from the container's place at the
// time of the call, so after a move this has to run once the new place is set.
void KxTrack::addContentToBarInfo(const std::shared_ptr<KxContainer>& c) {
    if (!c) return;
    registerUndo([this, c] { removeContentFromBarInfo(c); });
    enterInIndex(c);
}

// Finds the container by searching every entry, not by its place, so it works even if the place
// has already changed.
void KxTrack::removeContentFromBarInfo(const std::shared_ptr<KxContainer>& c) {
    if (!c) return;
    auto places = removeFromIndex(c.get());
    registerUndo([this, c, places] { restoreContentInBarInfo(c, places); });
}

void KxTrack::restoreContentInBarInfo(const std::shared_ptr<KxContainer>& c, const IndexPlaces& places) {
    registerUndo([this, c] { removeContentFromBarInfo(c); });
    putBackInIndex(c, places);
}

// Bars count from 1; any bar without an entry gives null.
std::shared_ptr<KxBarInfo> KxTrack::barInfoAtBar(int bar) const {
    if (bar < 1 || bar > int(_barInfoArray.size())) return nullptr;
    return _barInfoArray[std::size_t(bar - 1)];
}

void KxTrack::addBarInfo(const std::shared_ptr<KxBarInfo>& entry) {
    if (!entry) return;
    _barInfoArray.push_back(entry);
    registerUndo([this, bar = int(_barInfoArray.size())] { removeBarInfo(bar); });
}

// The removed entry is kept by the inverse and comes back as the same object. Places recorded by
// removeFromIndex that point at it stay usable.
void KxTrack::removeBarInfo(int bar) {
    auto entry = barInfoAtBar(bar);
    if (!entry) return;
    _barInfoArray.erase(_barInfoArray.begin() + (bar - 1));
    registerUndo([this, entry, bar] { insertBarInfo(entry, bar); });
}

void KxTrack::insertBarInfo(const std::shared_ptr<KxBarInfo>& entry, int bar) {
    const int at = std::clamp(bar, 1, int(_barInfoArray.size()) + 1);
    _barInfoArray.insert(_barInfoArray.begin() + (at - 1), entry);
    registerUndo([this, at] { removeBarInfo(at); });
}

// Sorts the list and every index entry by tick and kind, and leaves equal ones in their former
// order. The revision goes up because the dynamics cache depends on the order as well as the
// members. No undo is registered.
void KxTrack::reorderContents() {
    auto before = [this](const auto& a, const auto& b) { return comesBefore(*a, *b); };
    std::stable_sort(_contents.begin(), _contents.end(), before);
    ++_contentsRevision;
    for (const auto& entry : _barInfoArray) {
        auto list = entry->barContents();
        std::stable_sort(list.begin(), list.end(), before);
        entry->setBarContents(std::move(list));
    }
}

bool KxTrack::contentsInOrder() const {
    // What is_sorted with comesBefore answers, with each tick counted once.
    int previousTick = 0, previousKind = 0;
    for (std::size_t i = 0; i < _contents.size(); ++i) {
        const KxContainer& c = *_contents[i];
        const int tick = tickOf(c), kind = c.kind();
        // Kinds may fall or stay equal within one tick but not rise, matching comesBefore.
        if (i > 0 && (tick < previousTick || (tick == previousTick && kind > previousKind))) return false;
        previousTick = tick;
        previousKind = kind;
    }
    return true;
}

namespace {
// The latest start an index entry lists for one clef.
struct LatestStart {
    int bar = 0, beat = 0, position = 0;
    bool any = false;
    // Whether a container starting at the place goes after everything of
    // the clef listed so far (or ties with the latest).
    int compare(int cBar, int cBeat, int cPosition) const {
        // Where nothing is listed yet, any start counts as later, so the first container can be
        // appended.
        if (!any) return 1;
        const auto c = std::tie(cBar, cBeat, cPosition);
        const auto l = std::tie(bar, beat, position);
        return c > l ? 1 : c == l ? 0 : -1;
    }
};
}  // namespace

// Checks, without changing anything, that the list is sorted and the index lists exactly these
// containers in the order of adding them. False covers doubtful cases as well as real differences,
// so a caller may then repair without harm to a correct track.
bool KxTrack::contentsAndIndexInOrder() const {
    const int bars = _sentence ? _sentence->noOfBars() : int(_barInfoArray.size());
    if (int(_barInfoArray.size()) != bars) return false;
    // An entry also held elsewhere, or standing twice in this array, gives false, because its list
    // could then serve more than one bar.
    for (const auto& entry : _barInfoArray)
        if (!entry || entry.use_count() != 1 || typeid(*entry) != typeid(KxBarInfo)) return false;
    // One walk in contents order, each container's fields read once (a song
    // has hundreds of thousands): each lies inside the sentence, in the
    // order of comesBefore, and is the next one its entries list, at the
    // end of its clef as addContents puts it.
    std::vector<std::size_t> listed(_barInfoArray.size());
    // Two slots per bar, one for each clef: bar 3 uses slot 4, or slot 5 when the container is in
    // the G clef.
    std::vector<LatestStart> latest(_barInfoArray.size() * 2);
    int previousTick = 0, previousKind = 0;
    bool first = true;
    for (const auto& c : _contents) {
        const int cBar = c->bar(), cBeat = c->beat(), cPosition = c->position();
        // repairBarInfo would remove a container that starts past the last bar, so a track with
        // one is not in order.
        if (cBar > bars) return false;
        const int tick = tickOf(cBar, cBeat, cPosition), kind = c->kind();
        if (!first && (tick < previousTick || (tick == previousTick && kind > previousKind))) return false;
        first = false;
        previousTick = tick;
        previousKind = kind;
        const bool gclef = c->inGclef();
        int firstBar = 0, lastBar = 0;
        indexBars(cBar, cBeat, cPosition, c->noteDuration(), firstBar, lastBar);
        firstBar = std::max(firstBar, 1);
        lastBar = std::min(lastBar, bars);
        for (int bar = firstBar; bar <= lastBar; ++bar) {
            const auto& list = _barInfoArray[std::size_t(bar - 1)]->barContents();
            std::size_t& at = listed[std::size_t(bar - 1)];
            LatestStart& l = latest[std::size_t(bar - 1) * 2 + (gclef ? 1 : 0)];
            const int order = l.compare(cBar, cBeat, cPosition);
            if (order < 0 || at >= list.size() || list[at] != c) return false;
            // A container listed twice would be listed once.
            if (order == 0)
                for (std::size_t i = 0; i < at; ++i)
                    if (list[i] == c) return false;
            ++at;
            l = {cBar, cBeat, cPosition, true};
        }
    }
    // Anything an entry lists beyond what was matched is not in the contents, or is listed once
    // too often.
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i] != _barInfoArray[i]->barContents().size()) return false;
    return true;
}

// Empties the index and fills it again from the contents. Containers that start past the last bar
// are reported and removed from the track, the one part of this that can be undone.
void KxTrack::repairBarInfo() {
    const int bars = _sentence ? _sentence->noOfBars() : int(_barInfoArray.size());
    for (int bar = 1; bar <= std::min(bars, int(_barInfoArray.size())); ++bar)
        _barInfoArray[std::size_t(bar - 1)]->clearContents();
    // Rebuilding the index registers nothing: undo and redo repair again
    // (repairBarInfo_undo). Only the removals are undone one by one.
    // The bars of each container are found first, so that every entry's
    // list is made once at its final size (a song of many notes has as many
    // lists to fill).
    ContainerList aside;
    std::vector<std::pair<int, int>> spans;
    spans.reserve(_contents.size());
    std::vector<std::size_t> counts(_barInfoArray.size());
    for (const auto& c : _contents) {
        if (c->bar() <= bars) {
            int first = 0, last = 0;
            indexBars(*c, first, last);
            first = std::max(first, 1);
            last = std::min(last, int(_barInfoArray.size()));
            spans.emplace_back(first, last);
            for (int bar = first; bar <= last; ++bar) ++counts[std::size_t(bar - 1)];
        } else {
            std::fprintf(stderr, "repair RemoveOverBar content %s %s %d\n",
                         _sentence ? _sentence->sentenceName().c_str() : "", _title.c_str(), c->bar());
            aside.push_back(c);
            // An empty span, first greater than last, keeps spans parallel to _contents while
            // making the filling loop skip this container.
            spans.emplace_back(1, 0);
        }
    }
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i]) _barInfoArray[i]->reserveContents(counts[i]);
    // Contents in order mostly start after everything of their clef that an
    // entry lists already: they then go to its end, which addContents would
    // find only by visiting every container listed. The latest start listed
    // per entry and clef tells; any other container takes the full way.
    // Only where every entry is the track's own, distinct and emptied above:
    // else addContents must find what one is listed under already.
    std::vector<const KxBarInfo*> entries;
    for (const auto& e : _barInfoArray) entries.push_back(e.get());
    std::sort(entries.begin(), entries.end());
    // With more entries than bars the clearing loop above stops early and the surplus entries keep
    // their old lists, so the short way must not be used.
    bool fresh =
        int(_barInfoArray.size()) <= bars && std::adjacent_find(entries.begin(), entries.end()) == entries.end();
    // A tie with the latest start goes to the end as well (a chord, or
    // notes held on from an earlier bar, which a file may hold by the
    // thousand), where the contents name each container once.
    std::vector<const KxContainer*> members;
    for (const auto& c : _contents) members.push_back(c.get());
    std::sort(members.begin(), members.end());
    fresh = fresh && std::adjacent_find(members.begin(), members.end()) == members.end();
    std::vector<LatestStart> latest(_barInfoArray.size() * 2);
    for (std::size_t k = 0; k < _contents.size(); ++k) {
        if (spans[k].first > spans[k].second) continue;
        const auto& c = _contents[k];
        const int cBar = c->bar(), cBeat = c->beat(), cPosition = c->position();
        const std::size_t clef = c->inGclef() ? 1 : 0;
        for (int bar = spans[k].first; bar <= spans[k].second; ++bar) {
            LatestStart& l = latest[std::size_t(bar - 1) * 2 + clef];
            KxBarInfo& entry = *_barInfoArray[std::size_t(bar - 1)];
            if (fresh && l.compare(cBar, cBeat, cPosition) >= 0) {
                entry.appendContents(c);
                l = {cBar, cBeat, cPosition, true};
            } else {
                entry.addContents(c);
            }
        }
    }
    // Removed only now, because the loops above walk _contents and match spans to it by position.
    for (const auto& c : aside) removeContents(c);
}

// Registers itself before repairing. Where undo runs the latest action first, the removed
// containers are thus back in the track before the index is rebuilt.
void KxTrack::repairBarInfo_undo() {
    registerUndo([this] { repairBarInfo_undo(); });
    repairBarInfo();
}

// ---- Queries ----

bool KxTrack::kindMatches(int kind, int filter) {
    // The filter is a small code: -1 takes the kinds below kFirstMessage, 0 all kinds, 1 notes and
    // rests, and 2 or more exactly that kind. Below -1 it is a lower limit: -20 takes every kind
    // from 20 up.
    if (filter == -1) return kind < KxContainer::kFirstMessage;
    if (filter == 0) return true;
    if (filter == 1) return kind == KxContainer::kNote || kind == KxContainer::kRest;
    if (filter >= 2) return kind == filter;
    return kind >= -filter;
}

KxTrack::ContainerList KxTrack::selectInBar(int bar, int beat, int position, int part, const bool* inGclef,
                                            int kind) const {
    ContainerList out;
    const ContainerList* source = &_contents;
    // A real bar is looked up in the index, which saves walking the whole track but also lists
    // containers held over from earlier bars.
    if (bar >= 1) {
        auto entry = barInfoAtBar(bar);
        if (!entry) return out;
        source = &entry->barContents();
    }
    for (const auto& c : *source) {
        if (!kindMatches(c->kind(), kind)) continue;
        if (part != -1 && c->part() != part) continue;
        if (inGclef && c->inGclef() != *inGclef) continue;
        // Giving a beat or a position limits the result to containers that start in the bar. A
        // note held from bar 1 into bar 2 is found for bar 2 with both at -1, but not for bar 2,
        // beat 0. A position counts only together with a beat.
        if (bar != -1 && !(beat == -1 && position == -1)) {
            if (c->bar() != bar) continue;
            if (beat != -1 && (c->beat() != beat || (position != -1 && c->position() != position))) continue;
        }
        out.push_back(c);
    }
    return out;
}

KxTrack::ContainerList KxTrack::contentsInBar(int bar, int beat, int position, int part, int kind) const {
    return selectInBar(bar, beat, position, part, nullptr, kind);
}

KxTrack::ContainerList KxTrack::contentsInBar(int bar, int beat, int position, int part, bool inGclef,
                                              int kind) const {
    return selectInBar(bar, beat, position, part, &inGclef, kind);
}

// Finds what sounds at a moment, including containers that started earlier. A negative or zero
// place that cannot exist gives nullopt, while a bar without an entry gives an empty list.
std::optional<KxTrack::ContainerList> KxTrack::contentsIncludeBar(int bar, int beat, int position, int part,
                                                                   int kind) const {
    if (bar < 1 || beat < 0 || position < 0) return std::nullopt;
    ContainerList out;
    auto entry = barInfoAtBar(bar);
    if (!entry) return out;
    const int tick = tickOf(bar, beat, position);
    for (const auto& c : entry->barContents()) {
        // Here kind is an upper limit, not the code that kindMatches reads; -1 sets no limit.
        if (kind != -1 && c->kind() > kind) continue;
        if (part != -1 && c->part() != part) continue;
        if (spanContains(*c, tick)) out.push_back(c);
    }
    return out;
}

// Walks the whole list, not the index, and returns containers of any class that sound at the tick,
// not chords alone.
std::optional<KxTrack::ContainerList> KxTrack::chordIncludeBar(int bar, int beat, int position) const {
    if (bar < 1 || beat < 0 || position < 0) return std::nullopt;
    ContainerList out;
    const int tick = tickOf(bar, beat, position);
    for (const auto& c : _contents)
        if (spanContains(*c, tick)) out.push_back(c);
    return out;
}

// Levels 0 to 7 become 30 to 100 percent in steps of ten, and anything else counts as 100. Level 4
// is 70 percent, which dynamicsValueOf turns into 88.
int KxTrack::calcDynamicValue(int level) { return level >= 0 && level <= 7 ? 30 + 10 * level : 100; }

// The dynamics marks are walked in list order, exactly as a walk over every
// container would meet them; the list of marks only saves looking at the
// notes in between.
const std::vector<KxNoteContainer*>& KxTrack::dynamicsMarks() const {
    // The list can stay the same while a container becomes a dynamics mark or stops being one, so
    // the cache is checked against the count of kind changes as well as the revision. Callers hold
    // _dynamicsMarksLock, since this const method rewrites the cache.
    const std::uint64_t kinds = KxNoteContainer::kindChanges();
    if (_dynamicsMarksRevision != _contentsRevision || _dynamicsMarksKinds != kinds) {
        _dynamicsMarks.clear();
        for (const auto& c : _contents) {
            KxNoteContainer* n = asNote(c);
            if (n && n->kind() == KxContainer::kDynamics) _dynamicsMarks.push_back(n);
        }
        _dynamicsMarksRevision = _contentsRevision;
        _dynamicsMarksKinds = kinds;
    }
    return _dynamicsMarks;
}

namespace {

// The marks of a list of containers that are note containers of kind dynamics.
template <class List>
std::vector<KxNoteContainer*> dynamicsOf(const List& list) {
    std::vector<KxNoteContainer*> marks;
    for (const auto& c : list)
        if (KxNoteContainer* n = asNote(c); n && n->kind() == KxContainer::kDynamics) marks.push_back(n);
    return marks;
}

}  // namespace

// Gives the change in percent for each step of a hairpin, aimed at the first fixed level at or
// after its start; other hairpins are passed over. From level 4 (70) to level 6 (90) over ten
// steps this is 2. Without a later level the hairpin stays flat.
template <class Marks>
float KxTrack::dynamicDeltaAmong(Marks&& marks, int level, int startTick) const {
    for (KxNoteContainer* n : marks) {
        if (n->dynamic() < 0 || n->dynamic() > 7) continue;
        const int tick = tickOf(*n);
        if (tick < startTick) continue;
        const int steps = (tick - startTick) / kDynamicsStep;
        // A target less than one step away leaves no room for a change, and dividing by zero steps
        // has to be avoided.
        if (steps == 0) return 0;
        return float(calcDynamicValue(n->dynamic()) - calcDynamicValue(level)) / float(steps);
    }
    return 0;
}

float KxTrack::dynamicDelta(int level, int startTick) const {
    // Held until the result is ready, because the marks are read straight from the shared cache.
    std::lock_guard lock(_dynamicsMarksLock);
    return dynamicDeltaAmong(dynamicsMarks(), level, startTick);
}

// Gives one container for each step of the beat: the track's own mark where one stands, otherwise
// one made for the value. The lock is already released when these are made.
KxTrack::NoteContainerList KxTrack::dynamicsInBar(int bar, int beat) {
    std::vector<DynamicsStep> steps;
    dynamicsStepsInBar(bar, beat, steps);
    NoteContainerList result;
    result.reserve(steps.size());
    for (const DynamicsStep& step : steps) {
        if (step.mark)
            result.push_back(std::static_pointer_cast<KxNoteContainer>(step.mark->shared_from_this()));
        else
            result.push_back(KxNoteContainer::makeDynamicsStep(this, bar, beat, step.position, step.dynamicValue));
    }
    return result;
}

// With byScan the marks are gathered from the contents and each step is looked up on its own;
// otherwise the cached marks and one pass over the bar's index serve. The lock covers the whole
// computation, as the marks are passed on by reference.
void KxTrack::dynamicsStepsInBar(int bar, int beat, std::vector<DynamicsStep>& out, bool byScan) {
    out.clear();
    std::lock_guard lock(_dynamicsMarksLock);
    if (byScan)
        dynamicsStepsAmong(dynamicsOf(_contents), bar, beat, out, true);
    else
        dynamicsStepsAmong(dynamicsMarks(), bar, beat, out, false);
}

template <class Marks>
void KxTrack::dynamicsStepsAmong(Marks&& marks, int bar, int beat, std::vector<DynamicsStep>& out, bool byScan) {
    // Level 4 is in force until a mark says otherwise. This loop replays the marks before the
    // beat, so a beat can be worked out without computing the ones before it.
    int level = 4;
    bool hairpin = false;
    int hairpinStart = 0;
    for (KxNoteContainer* n : marks) {
        if (n->bar() == bar && n->beat() >= beat) break;
        if (n->bar() > bar) continue;
        if (isHairpin(n->dynamic())) {
            hairpin = true;
            // The level stays untouched, because the hairpin starts from it. Only its starting
            // tick is needed to place later steps along the slope.
            hairpinStart = tickOf(*n);
        } else {
            level = n->dynamic();
            hairpin = false;
        }
    }
    // A hairpin begun before this beat is still running, and its slope is needed from the first
    // step.
    float slope = hairpin ? dynamicDeltaAmong(marks, level, hairpinStart) : 0;

    // The first container of the bar's index that is a dynamics mark of each
    // step; one pass over the index rather than one per step.
    const int beatTicks = _sentence ? _sentence->beatDuration() : 960;
    // Room for the steps of a beat as long as a whole note, the size the slot index below relies
    // on.
    constexpr int kMostSteps = KxSentenceProtocol::kWholeNoteTicks / kDynamicsStep;
    std::array<KxContainer*, kMostSteps> placed{};
    if (!byScan) {
        if (auto entry = barInfoAtBar(bar))
            for (const auto& c : entry->barContents()) {
                if (!c || c->kind() != KxContainer::kDynamics || c->bar() != bar || c->beat() != beat) continue;
                const int position = c->position();
                // A mark between two steps gets no slot here. It still sets the level for later
                // beats, because the replay above looks at all marks.
                if (position < 0 || position >= beatTicks || position % kDynamicsStep != 0) continue;
                KxContainer*& slot = placed[std::size_t(position / kDynamicsStep)];
                if (!slot) slot = c.get();
            }
    }

    for (int step = 0; step < beatTicks; step += kDynamicsStep) {
        const int tick = tickOf(bar, beat, step);
        KxNoteContainer* mark = nullptr;
        if (byScan) {
            auto marksHere = contentsInBar(bar, beat, step, -1, KxContainer::kDynamics);
            mark = marksHere.empty() ? nullptr : asNote(marksHere.front());
        } else if (KxContainer* first = placed[std::size_t(step / kDynamicsStep)];
                   first && first->containerClass() != KxContainerClass::Chord) {
            mark = static_cast<KxNoteContainer*>(first);
        }
        if (mark) {
            // The hairpin's own step still sends the level it starts from; the change shows from
            // the following step on.
            if (isHairpin(mark->dynamic())) {
                hairpin = true;
                hairpinStart = tick;
                slope = dynamicDeltaAmong(marks, level, tick);
                mark->setDynamicValue(dynamicsValueOf(calcDynamicValue(level)));
            } else {
                level = mark->dynamic();
                hairpin = false;
                mark->setDynamicValue(dynamicsValueOf(calcDynamicValue(level)));
            }
            out.push_back({step, mark->dynamicValue(), mark});
            continue;
        }
        int percentage = calcDynamicValue(level);
        // The steps since the hairpin began times the slope, cut toward zero. Starting from 70
        // percent with slope 2, the third step gives 76 percent, sent as 96. dynamicsValueOf keeps
        // the result within 0 to 127.
        if (hairpin) percentage += int(std::trunc(float((tick - hairpinStart) / kDynamicsStep) * slope));
        out.push_back({step, dynamicsValueOf(percentage), nullptr});
    }
}

// On the drum channel a note number picks a drum, not a pitch, so transposing would change the
// instruments played.
void KxTrack::transpose(int interval, const std::string& fromKey, const std::string& toKey) {
    if (channel() == kDrumChannel || fromKey == toKey) return;
    // Walks a copy, so the loop holds even if a container changes the track's list while it is
    // transposed.
    for (const auto& c : ContainerList(_contents)) {
        if (c->kind() != KxContainer::kNote && c->kind() != KxContainer::kRest) continue;
        c->transpose(interval, fromKey, toKey);
        // Runs after the transposition, so what is captured reflects the new pitch.
        if (c->containerClass() != KxContainerClass::Chord) c->captureContents();
    }
}

void KxTrack::changeRoot(const std::optional<std::string>& key) {
    if (!key) return;
    for (const auto& c : _contents)
        if (c->kind() == KxContainer::kNote || c->kind() == KxContainer::kRest) c->changeRoot(*key);
}

// ---- Bar-structure changes ----

bool KxTrack::isChordTrack() const { return _sentence && _sentence->chordTrack() == this; }

void KxTrack::updateAfterNumerator(int numerator, int denominator, int noOfBars) {
    KxTrackBarStructure::updateAfter(*this, numerator, denominator, noOfBars);
}

void KxTrack::updatebforeNumerator(int, int, int noOfBars) { KxTrackBarStructure::updateBefore(*this, noOfBars); }

void KxTrack::addBars(int count, int before) { KxTrackBarStructure::addBars(*this, count, before); }

void KxTrack::delBars(int count, int at) { KxTrackBarStructure::delBars(*this, count, at); }

// Builds a message container at a tick without adding it to the track. The place and note are set
// through calls that register no undo, so the caller's addContents is the step that undo takes
// back. Gives null without a sentence or for a negative tick.
std::shared_ptr<KxNoteContainer> KxTrack::makeMarkAt(int kind, int tick) {
    if (!_sentence || tick < 0) return nullptr;
    std::shared_ptr<KxNoteContainer> c;
    if (_viewType == 1) c = std::make_shared<KxPatternContainer>();
    else c = std::make_shared<KxNoteContainer>();
    // The kind goes in before the track, so that a container the track does
    // not hold yet registers no undo.
    c->setKind(kind);
    c->setTrack(this);
    // A temporary note, present while the view works out the container's rectangle. It is replaced
    // below by the note at the top of the staff, or by none.
    c->setNote_noUndo(std::make_shared<KxNote>("C ", 7, 127, KxNote::kPlain));
    int bar = 0, beat = 0, position = 0;
    _sentence->convertDuration(tick, bar, beat, position);
    c->setBar_noUndo(bar, beat, position, 240);
    // The mark sits at the top of the staff; without a view it has no note.
    std::shared_ptr<KxNote> top;
    if (_noteView)
        top = _noteView->convertNoteFromPoint({_noteView->convertRect(c.get()).x, _noteView->maxHeight() - 8});
    c->setNote_noUndo(std::move(top));
    return c;
}

// All three values have to fit a MIDI data byte, 0 to 127. A change with all three at 0 is
// accepted, but programChangeInBar reads it as a return to the part's own sound.
void KxTrack::insertProgChange(int program, int b00, int b32, int tick) {
    auto inRange = [](int v) { return v >= 0 && v <= 127; };
    if (!inRange(program) || !inRange(b00) || !inRange(b32)) return;
    auto c = makeMarkAt(KxContainer::kProgramChange, tick);
    if (!c) return;
    c->setPrgChange(std::uint8_t(program), std::uint8_t(b00), std::uint8_t(b32));
    addContents(c);
}

void KxTrack::insertTempo(int bpm, int tick) {
    // A tempo is a divisor when ticks become time.
    if (bpm <= 0) return;
    auto c = makeMarkAt(KxContainer::kTempo, tick);
    if (!c) return;
    // A tempo mark keeps its beats per minute in the dynamic field, where setCurrentTempoAtBar
    // reads it back.
    c->setDynamic(bpm);
    addContents(c);
}

// Passes on each tempo set before the bar in list order, so the last one stands. A tempo inside
// the bar itself is not applied here, and a track that is not expanded sets none.
void KxTrack::setCurrentTempoAtBar(int bar) {
    if (!_isExpand || !_sentence) return;
    for (const auto& c : _contents) {
        KxNoteContainer* n = asNote(c);
        if (n && n->kind() == KxContainer::kTempo && n->bar() < bar && n->dynamic() > 0)
            _sentence->setCurTempo(n->dynamic());
    }
}

// Sends all system exclusive messages from earlier bars in list order, not just the last, since
// each may set something different in the device.
void KxTrack::setCurrentSysExAtBar(int bar) {
    if (!_isExpand) return;
    for (const auto& c : _contents) {
        KxNoteContainer* n = asNote(c);
        if (n && n->kind() == KxContainer::kSysEx && n->bar() < bar && n->sysExData())
            midiOutput()->sendSysEx(std::uint32_t(destId()), &*n->sysExData());
    }
}

// ---- Fitting the track to its notes ----

void KxTrack::staffOptimizeing(const PitchCounts& counts) { KxStaffOptimizer::optimize(*this, counts); }

// Counts stop at 0xFFFF and do not wrap to 0. Chord containers, and note containers without a
// note, add nothing.
KxTrack::PitchCounts KxTrack::notePitchCounts() const {
    PitchCounts counts{};
    for (const auto& c : _contents) {
        if (c->kind() != KxContainer::kNote || c->containerClass() == KxContainerClass::Chord) continue;
        const auto& note = static_cast<const KxNoteContainer&>(*c).note();
        const int pitch = note ? note->realNoteNumber() : -1;
        if (pitch >= 0 && pitch <= 127 && counts[std::size_t(pitch)] < 0xFFFF) ++counts[std::size_t(pitch)];
    }
    return counts;
}

void KxTrack::reappraiseTie() { KxTieChains::reappraise(*this); }

KxTrack::NoteList KxTrack::voicingNotesFromSource(const NoteContainerList& source, int index) const {
    if (!_sentence) return {};
    return KxMelodyVoicing::voicing(*_sentence, source, index);
}

int KxTrack::getRealDuration(const KxNoteContainer& container) const {
    return KxTieChains::realDuration(*this, container);
}

// ---- Pattern and phrase capture ----

std::optional<KxTrack::NoteList> KxTrack::capturePatternNotes(const KxContainer* container) const {
    // Turns a pattern container into the notes of the chord sounding at its start on the
    // sentence's chord track. nullopt means there is no chord to take notes from; an empty list
    // means the chord gave none.
    if (!container || container->containerClass() != KxContainerClass::Pattern || !_sentence) return std::nullopt;
    KxTrack* chords = _sentence->chordTrack();
    if (!chords) return std::nullopt;
    const int tick = tickOf(*container);
    for (const auto& c : chords->contents()) {
        if (c->containerClass() != KxContainerClass::Chord || !chords->spanContains(*c, tick)) continue;
        // The container sounding at the tick decides, even when it holds no chord.
        const auto& chord = static_cast<const KxChordContainer&>(*c).chord();
        if (!chord) return std::nullopt;
        NoteList notes;
        chord->componentKxNotes(notes);
        // The chord's first component note is left out, so a chord of four component notes yields
        // three.
        if (!notes.empty()) notes.erase(notes.begin());
        return notes;
    }
    return std::nullopt;
}

// Only view type 2 is handled. A pattern in the track is captured again itself, while a phrase
// does this for the patterns inside it.
void KxTrack::recapturePatternContainer() {
    if (_viewType != 2) return;
    for (const auto& c : _contents) {
        if (c->containerClass() == KxContainerClass::Pattern) {
            c->captureContents();
        } else if (c->containerClass() == KxContainerClass::Phrase) {
            static_cast<KxPhraseContainerBase&>(*c).recapturePatterns();
        }
    }
}

// Replaces each phrase in a copy of the list by the containers it renders, with patterns inside
// the phrase turned into notes. Everything else passes through, and the track's own list and index
// stay as they are. Without a sentence the copy comes back unchanged.
KxTrack::ContainerList KxTrack::captureContents(const ContainerList& containers) {
    ContainerList list = containers;
    if (!_sentence) return list;
    const int beatTicks = _sentence->beatDuration();
    std::unordered_set<const KxContainer*> collected;
    ContainerList produced;
    for (const auto& c : list) {
        if (!c || c->containerClass() != KxContainerClass::Phrase) continue;
        collected.insert(c.get());
        const auto& phraseContainer = static_cast<const KxPhraseContainerBase&>(*c);
        const int end = tickOf(c->bar(), c->beat(), c->position() + c->noteDuration());
        // Rendering goes beat by beat from the start of the beat the phrase begins in, not from
        // its position. With beats of 960, a phrase in bar 1 at beat 1, position 480, lasting 1920
        // ends at 3360 and is asked for the beats at 960, 1920 and 2880.
        for (int t = tickOf(c->bar(), c->beat(), 0); t < end; t += beatTicks) {
            int bar = 0, beat = 0, position = 0;
            _sentence->convertDuration(t, bar, beat, position);
            auto rendered = phraseContainer.contentsInBar(bar, beat, beatTicks);
            if (!rendered) continue;
            for (const auto& r : *rendered) {
                if (!r) continue;
                if (r->containerClass() != KxContainerClass::Pattern) {
                    produced.push_back(r);
                    continue;
                }
                // A pattern with no chord sounding at its start produces no notes.
                auto notes = capturePatternNotes(r.get());
                if (!notes) continue;
                for (const auto& note : *notes) {
                    // Given its values before the track owns it: no undo.
                    auto n = std::make_shared<KxNoteContainer>();
                    n->setBar_noUndo(r->bar(), r->beat(), r->position(), r->noteDuration());
                    n->setKind(KxContainer::kNote);
                    n->setAccent(2);
                    n->setVcoeff(r->vcoeff());
                    n->setNote_noUndo(note);
                    n->setTrack(this);
                    produced.push_back(std::move(n));
                }
            }
        }
    }
    // The phrases go only after the loop, which was walking this same list. The rendered
    // containers are then appended, so the sort below is needed to bring them into order.
    std::erase_if(list, [&](const auto& c) { return collected.count(c.get()) != 0; });
    list.insert(list.end(), produced.begin(), produced.end());
    std::stable_sort(list.begin(), list.end(), [this](const auto& a, const auto& b) { return comesBefore(*a, *b); });
    return list;
}

// Looks the path up in the library's catalog to learn the phrase's style, name and instrument,
// then searches this track for a phrase with the same three. The file is read only if none is
// found.
std::shared_ptr<KxPhraseProtocol> KxTrack::getPhrase(const std::string& path) const {
    KxPhraseIndexEntry wanted;
    if (KxPhraseLibrary* library = KxPhraseLibrary::shared()) {
        for (auto& entry : library->phraseCatalog()) {
            if (entry.path == path) {
                wanted = std::move(entry);
                break;
            }
        }
    }
    // Reusing a phrase the track already holds lets its containers share one object.
    for (const auto& c : _contents) {
        if (c->containerClass() != KxContainerClass::Phrase) continue;
        auto phrase = static_cast<const KxPhraseContainerBase&>(*c).phrase();
        if (phrase && phrase->phraseStyle() == wanted.phraseStyle && phrase->phraseName() == wanted.phraseName &&
            phrase->instrumentType() == wanted.instrumentType)
            return phrase;
    }
    return KxPhraseLibrary::readPhraseFile(path);
}

// ---- Archive ----

void KxTrack::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // The order of these calls is the file format, and initWithCoder has to read the fields in the
    // same order. The sentence goes in as a back reference, so the track does not own it in the
    // archive.
    coder.encodeBackReference(_sentence ? vd::ArchiveValue(_sentence->archivedSentence()) : vd::ArchiveValue());
    coder.encodeObject(_title);
    coder.encodeObject(_keyShift ? vd::ArchiveValue(*_keyShift) : vd::ArchiveValue());
    coder.encodeInt8(_isExpand ? 1 : 0);
    coder.encodeInt8(_isNoteDisp ? 1 : 0);
    coder.encodeInt32(_staffType);
    coder.encodeInt32(_viewType);
    // This is the stored field, not the value destId() looks up in the MIDI settings.
    coder.encodeInt32(_destId);
    coder.encodeInt32(_trackNo);
    coder.encodeInt32(_octShift);
    coder.encodeInt32(_createKind);
    coder.encodeInt32(_pan);
    coder.encodeInt32(_reverb);
    coder.encodeInt32(_chorus);
    coder.encodeObjectList(_contents);
    coder.encodeObjectList(_barInfoArray);
    coder.encodeObject(integerList(_clefDivergingArray));
    coder.encodeObject(_drumsetMap.empty() ? vd::ArchiveValue() : vd::ArchiveValue::listOf(_drumsetMap));
    coder.encodeObject(_noteRange ? vd::ArchiveValue(std::const_pointer_cast<KxNoteRange>(_noteRange))
                                  : vd::ArchiveValue());
}

// Used by both archiveFault and initWithCoder, so one set of limits applies to writing and
// reading. Returns null when all fields are in range, otherwise the text of the first fault.
const char* KxTrack::fieldFault(const std::optional<std::string>& keyShift, int staffType, int viewType, int trackNo,
                                int octShift, int createKind, std::size_t bars, std::size_t splits) {
    if (!isKeyShift(keyShift)) return "track: key shift is not a note name";
    if (!kStaffTypeRange.holds(staffType)) return "track: unknown staff type";
    if (!kViewTypeRange.holds(viewType)) return "track: unknown view type";
    if (!kPartRange.holds(trackNo)) return "track: part outside 0..31";
    if (!kOctShiftRange.holds(octShift)) return "track: octave shift out of range";
    if (!KxContainer::isKnownKind(createKind)) return "track: unknown create kind";
    if (bars > std::size_t(KxContainer::kMaxBar) || splits > std::size_t(KxContainer::kMaxBar))
        return "track: more bars than a sentence can have";
    return nullptr;
}

// Has three answers: nullopt for a derived class, which this check does not judge, an empty string
// for a track without a fault, and otherwise the fault's text.
std::optional<std::string> KxTrack::archiveFault() const {
    if (typeid(*this) != typeid(KxTrack)) return std::nullopt;
    if (const char* fault = fieldFault(_keyShift, _staffType, _viewType, _trackNo, _octShift, _createKind,
                                       _barInfoArray.size(), _clefDivergingArray.size()))
        return std::string(fault);
    // A missing entry reads as an object of the wrong class.
    auto anyNull = [](const auto& list) { return std::any_of(list.begin(), list.end(), [](const auto& e) { return !e; }); };
    if (anyNull(_contents) || anyNull(_barInfoArray) || anyNull(_drumsetMap))
        return std::string("a list holds an object of the wrong class");
    return std::string();
}

// Reads everything into locals, checks it, and only then fills the members, so a failed read
// leaves the track's fields as they were.
void KxTrack::initWithCoder(vd::ArchiveReader& coder) {
    // The version tells which trailing fields exist: the drum map from version 1 on, the note
    // range from version 2 on. Asking for a field that an older archive lacks would upset the
    // reading.
    const int version = coder.versionForClassName(kClassName);
    // The sentence sets itself when it adopts the track (a reference read
    // here may point at an object that nothing keeps after decoding).
    coder.decodeBackReference<vd::Archivable>();
    std::string title = coder.decodeString();
    std::optional<std::string> keyShift;
    {
        vd::ArchiveValue v = coder.decodeObject();
        if (auto s = v.string()) keyShift = *s;
        else if (!v.isNil()) coder.fail("track: key shift is not a string");
    }
    const bool isExpand = coder.decodeInt8() != 0;
    const bool isNoteDisp = coder.decodeInt8() != 0;
    const int staffType = coder.decodeInt32();
    const int viewType = coder.decodeInt32();
    const std::int32_t legacyDestId = coder.decodeInt32();
    const int trackNo = coder.decodeInt32();
    const int octShift = coder.decodeInt32();
    const int createKind = coder.decodeInt32();
    const std::int32_t pan = coder.decodeInt32();
    const std::int32_t reverb = coder.decodeInt32();
    const std::int32_t chorus = coder.decodeInt32();
    auto contents = coder.decodeObjectList<KxContainer>();
    auto barInfo = coder.decodeObjectList<KxBarInfo>();
    std::vector<int> splits = decodeIntegerList(coder, "track: the split list");
    DrumMap drums;
    if (version >= 1) drums = coder.decodeObjectList<KxPercussionInfo>();
    std::shared_ptr<KxNoteRange> range;
    if (version >= 2) range = coder.decodeObjectOfType<KxNoteRange>();
    // Checked before the lists are used, since after a failed read the locals may hold anything.
    if (coder.failed()) return;

    if (const char* fault = fieldFault(keyShift, staffType, viewType, trackNo, octShift, createKind, barInfo.size(),
                                       splits.size()))
        return coder.fail(fault);

    // The track adopts its contents; a container already adopted by another
    // track is refused. A container listed again, and an index entry of one
    // the track lacks, are dropped with a log line: the index is derived
    // from the contents and rebuilt whenever a sentence is repaired. A note
    // container is marked adopted by its track (a decoded one has none
    // yet), so only the others need a set.
    // What is kept moves up in place (no second list of the contents).
    std::unordered_set<const KxContainer*> otherMembers;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        auto& c = contents[i];
        bool again = false;
        if (KxNoteContainer* n = asNote(c)) {
            if (n->track() && n->track() != this) {
                // Nothing keeps a pointer to a track that failed to read.
                for (std::size_t k = 0; k < kept; ++k)
                    if (KxNoteContainer* m = asNote(contents[k])) m->setTrack(nullptr);
                return coder.fail("track: a container belongs to two tracks");
            }
            again = n->track() == this;
            n->setTrack(this);
        } else {
            again = !otherMembers.insert(c.get()).second;
        }
        if (again) {
            std::fprintf(stderr, "repair RemoveTwice content %s %d\n", title.c_str(), c->bar());
            continue;
        }
        // Closes the gaps left by dropped containers: A, B, A, C ends as A, B, C with kept at 3,
        // and the resize below cuts off the rest. The test avoids moving a pointer onto itself.
        if (kept != i) contents[kept] = std::move(c);
        ++kept;
    }
    contents.resize(kept);
    auto isMember = [this, &otherMembers](const std::shared_ptr<KxContainer>& c) {
        if (KxNoteContainer* n = asNote(c)) return n->track() == this;
        return otherMembers.count(c.get()) != 0;
    };
    for (const auto& entry : barInfo) {
        const auto& held = entry->barContents();
        // Most entries need no change, and this check spares them a copy of their list.
        if (std::all_of(held.begin(), held.end(), isMember)) continue;
        auto listed = held;
        const auto stale = std::erase_if(listed, [&isMember](const auto& c) { return !isMember(c); });
        if (stale == 0) continue;
        std::fprintf(stderr, "repair RemoveIndexEntry %s %zu\n", title.c_str(), std::size_t(stale));
        entry->setBarContents(std::move(listed));
    }
    for (const auto& c : contents) {
        KxNoteContainer* n = asNote(c);
        if (!n) continue;
        n->setTrack(this);
        // Captured contents are not in the track's list, so the adoption loop above has not given
        // them a track.
        if (c->containerClass() == KxContainerClass::Phrase)
            for (const auto& r : static_cast<const KxPhraseContainerBase&>(*c).capturedContents())
                if (r) r->setTrack(this);
    }

    // Cleared before the setters below run: without a sentence there is no undo manager, so
    // reading a file registers no undo steps.
    _sentence = nullptr;
    _title = std::move(title);
    _keyShift = std::move(keyShift);
    _isExpand = isExpand;
    _isNoteDisp = isNoteDisp;
    _staffType = staffType;
    _viewType = viewType;
    _destId = legacyDestId;
    _trackNo = trackNo;
    _octShift = octShift;
    _createKind = createKind;
    _pan = pan;
    _reverb = reverb;
    _chorus = chorus;
    _contents = std::move(contents);
    ++_contentsRevision;
    _barInfoArray = std::move(barInfo);
    _clefDivergingArray = std::move(splits);
    // Comes after the contents are in place, because installing the map walks them to re-pitch
    // notes.
    if (version >= 1) setDrumsetMap(std::move(drums));
    _isCaution = false;
    // An archive without a range leaves the one the track already has.
    if (version >= 2 && range) setNoteRange(std::move(range));
}
