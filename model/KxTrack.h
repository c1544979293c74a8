#pragma once
// One staff of a sentence: the chord track, an instrument track, or one of
// the two tracks of a phrase. A track owns its contents (note, pattern,
// phrase or chord containers), their per-bar index, the grand-staff split per
// bar, a drum map, an instrument range and its own MIDI manager; it keeps
// display and edit state for the sentence editor and the part of the
// document's MIDI set-up that it plays on.
//
// Every change to a track or its contents goes through the operations here
// (and the containers' setters), on the main thread; the playback thread
// reads the contents through the queries while the user edits, which is why
// all mutation stays inside these operations.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/KxValueRange.h"
#include "platform/Archive.h"

class KxBarInfo;
class KxChordContainer;
class KxChordTrackViewProtocol;
class KxClefTrackViewProtocol;
class KxContainer;
class KxMidiOutput;
class KxMidiInfo;
class KxNote;
class KxNoteContainer;
class KxNoteRange;
class KxPatternContainer;
class KxPercussionInfo;
class KxPhraseProtocol;
class KxSentenceProtocol;
class KxTrackViewProtocol;

namespace vd {
class UndoManager;
}

class KxTrack : public vd::Archivable, public std::enable_shared_from_this<KxTrack> {
public:
    static constexpr int kArchiveVersion = 2;
    static constexpr const char* kClassName = "KxTrack";
    static constexpr int kDefaultClefDiverging = 92;
    static constexpr int kPartCount = 32;
    // The largest octave shift either way that a track holds.
    static constexpr int kMaxOctShift = 10;
    // What each setting may hold: the reader refuses anything else and the
    // setters leave the setting as it was when given anything else.
    static constexpr KxValueRange kStaffTypeRange{1, 3};  // grand staff, treble, bass
    static constexpr KxValueRange kViewTypeRange{0, 3};   // note, chord notes, expert, rhythm
    static constexpr KxValueRange kPartRange{0, kPartCount - 1};
    static constexpr KxValueRange kOctShiftRange{-kMaxOctShift, kMaxOctShift};
    // A key shift is absent or a two-character note name ("C ", "Bb").
    static bool isKeyShift(const std::optional<std::string>& keyShift) { return !keyShift || keyShift->size() == 2; }
    static constexpr int kDrumChannel = 9;
    static constexpr int kDynamicsStep = 120;
    static constexpr int kAnyRecordingChannel = 99;

    using ContainerList = std::vector<std::shared_ptr<KxContainer>>;
    using NoteContainerList = std::vector<std::shared_ptr<KxNoteContainer>>;
    using DrumMap = std::vector<std::shared_ptr<KxPercussionInfo>>;
    using NoteList = std::vector<std::shared_ptr<KxNote>>;

    // The defaults, the instrument range "None" and a private MIDI manager.
    KxTrack();
    ~KxTrack() override;
    KxTrack(const KxTrack&) = delete;
    KxTrack& operator=(const KxTrack&) = delete;

    // Sizes the split list and appends one bar record per bar of the sentence.
    void initTrack();

    // ---- Plain accessors ----
    KxSentenceProtocol* sentence() const { return _sentence; }
    // Also gives the chord containers of the track this sentence.
    void setSentence(KxSentenceProtocol* sentence);
    KxClefTrackViewProtocol* clefView() const { return _clefView; }
    void setClefView(KxClefTrackViewProtocol* view);
    KxTrackViewProtocol* noteView() const { return _noteView; }
    void setNoteView(KxTrackViewProtocol* view) { _noteView = view; }
    bool isExpand() const { return _isExpand; }
    bool isNoteDisp() const { return _isNoteDisp; }
    bool isWriteEnabled() const { return _isWriteEnabled; }
    bool isRecordingEnabled() const { return _isRecordingEnabled; }
    int channelForRecording() const { return _channelForRecording; }
    int createKind() const { return _createKind; }
    bool isPatternDisplay() const { return _isPatternDisplay; }
    int staffType() const { return _staffType; }
    const std::vector<int>& clefDivergingArray() const { return _clefDivergingArray; }
    void setClefDivergingArray(std::vector<int> values);
    const DrumMap& drumsetMap() const { return _drumsetMap; }
    const std::string& title() const { return _title; }
    int viewType() const { return _viewType; }
    // A view type the range does not hold is refused, as by the setters
    // below of staff type, part, octave shift, key shift and create kind.
    void setViewType(int viewType) {
        if (kViewTypeRange.holds(viewType)) _viewType = viewType;
    }
    int trackNo() const { return _trackNo; }
    int octShift() const { return _octShift; }
    const std::optional<std::string>& keyShift() const { return _keyShift; }
    const std::shared_ptr<const KxNoteRange>& noteRange() const { return _noteRange; }
    bool isCaution() const { return _isCaution; }
    // The track's own MIDI output, made on first use from the output the
    // program installed by then (so the order in which a track and the MIDI
    // engine are made does not matter). Any thread.
    const std::shared_ptr<KxMidiOutput>& midiOutput() const;
    const ContainerList& contents() const { return _contents; }
    // Replaces the list as it stands (no index, no undo).
    void setContents(ContainerList contents);
    const std::vector<std::shared_ptr<KxBarInfo>>& barInfoArray() const { return _barInfoArray; }
    void setBarInfoArray(std::vector<std::shared_ptr<KxBarInfo>> entries) { _barInfoArray = std::move(entries); }

    std::string createKindString() const;
    // The chord strip of the document's open editor, or null.
    KxChordTrackViewProtocol* chordTrackView() const;
    // The sentence's document's undo manager, or null.
    vd::UndoManager* undoManager() const;

    // ---- Undoable setters ----
    void setExpand(bool expand);
    void setNoteDisp(bool noteDisp);
    void setWriteEnabled(bool enabled);
    void setRecordingEnabled(bool enabled);
    void setChannelForRecording(int channel);
    void setCreateKindStatus(int kind);
    void setPatternDisplay(bool display);
    void setStaffType(int staffType, bool viewUpdate);
    void setClefDiverging(int value, int bar);
    void setDrumsetMap(DrumMap map);
    void setTitle(const std::string& title);
    void setTrackNo(int trackNo);
    void setOctShift(int octShift);
    void setKeyShift(std::optional<std::string> keyShift);
    void setNoteRange(std::shared_ptr<const KxNoteRange> range);

    // ---- Other state ----
    void setCaution(bool caution);
    // 92 for a bar the list does not hold.
    int clefDivergingAtBar(int bar) const;
    void addClefDiverging(int value);
    void removeClefDiverging(int bar);
    void changeNoteByNewDrumset();
    void setNoOfNotesToDrumsetMap();
    // Click-to-hear flags, one per MIDI note number.
    bool isNoteOn(int noteNumber) const;
    void setNoteOn(int noteNumber, bool state);

    // ---- Part look-ups in the document's MIDI set-up (0 without one) ----
    int destId() const;
    int channel() const;
    int prog() const;
    int bank00() const;
    int bank32() const;
    int vol() const;
    // The program and banks in force at a place: the part's values, replaced
    // by each program change at or before it (all zeros restore the part's).
    void programChangeInBar(int bar, int beat, int position, int& prgChange, int& bank00, int& bank32) const;

    // ---- Contents and the per-bar index ----
    // Whether the track takes a container at its place: one past the
    // sentence's last bar, or at a place no file holds, would be gone after
    // saving and reopening, so addContents refuses it (callers beep).
    bool holdsPlace(const KxContainer& container) const;
    void addContents(const std::shared_ptr<KxContainer>& container);
    void removeContents(const std::shared_ptr<KxContainer>& container);
    void addContentToBarInfo(const std::shared_ptr<KxContainer>& container);
    void removeContentFromBarInfo(const std::shared_ptr<KxContainer>& container);
    std::shared_ptr<KxBarInfo> barInfoAtBar(int bar) const;
    void addBarInfo(const std::shared_ptr<KxBarInfo>& entry);
    void removeBarInfo(int bar);
    void reorderContents();
    // Whether the contents already stand in the order reorderContents puts
    // them in.
    bool contentsInOrder() const;
    // Whether the contents lie inside the sentence in the order of
    // reorderContents and the index is what repairBarInfo makes of them:
    // one entry per bar that only this track holds, each listing its bars'
    // contents in the index order. A track read from a sound file answers
    // yes, and then needs no repair.
    bool contentsAndIndexInOrder() const;
    void repairBarInfo();
    void repairBarInfo_undo();
    std::shared_ptr<KxContainer> nextContent(const KxContainer* container) const;
    std::shared_ptr<KxContainer> backwardContent(const KxContainer* container) const;

    // ---- Queries (new lists) ----
    // Kind filter: -1 kinds below 6, 0 all, 1 notes and rests, 2 and above
    // exactly that kind, -2 and below that kind's magnitude and above.
    ContainerList contentsInBar(int bar, int beat, int position, int part, int kind) const;
    ContainerList contentsInBar(int bar, int beat, int position, int part, bool inGclef, int kind) const;
    // Whether a container's kind passes a kind filter code.
    static bool kindMatches(int kind, int filter);
    // Containers of the bar whose span holds the place; nothing for a bar
    // below 1 or a negative beat or position.
    std::optional<ContainerList> contentsIncludeBar(int bar, int beat, int position, int part, int kind) const;
    std::optional<ContainerList> chordIncludeBar(int bar, int beat, int position) const;
    // One dynamics container per 120-tick step of the beat: the mark placed
    // there, else a new container with the value of the level (and any
    // hairpin) in force.
    NoteContainerList dynamicsInBar(int bar, int beat);
    // One step of dynamicsInBar without its new container: a step the level
    // fills has no mark.
    struct DynamicsStep {
        int position = 0;
        int dynamicValue = 0;
        KxNoteContainer* mark = nullptr;
    };
    // The steps of dynamicsInBar (the marks get their values just the same).
    // byScan finds the level in force by walking every container and each
    // step's mark by its own query: the direct rule, kept as the reference
    // the walk over the track's marks alone is checked and measured against.
    void dynamicsStepsInBar(int bar, int beat, std::vector<DynamicsStep>& out, bool byScan = false);
    // Level percentage of a dynamics mark (100 for anything but 0..7).
    static int calcDynamicValue(int level);
    // Slope, in percentage points per step, of a hairpin that starts at a tick.
    float dynamicDelta(int level, int startTick) const;

    void transpose(int interval, const std::string& fromKey, const std::string& toKey);
    void changeRoot(const std::optional<std::string>& key);

    // ---- Bar-structure changes (undoable, through the contents operations) ----
    // Whether this is its sentence's chord track.
    bool isChordTrack() const;
    // Before the sentence takes a new time signature or bar count (the NEW
    // values): drops or trims what will not fit.
    void updateAfterNumerator(int numerator, int denominator, int noOfBars);
    // After the change (the OLD values; only the bar count is used): grows
    // or shrinks the split list, the index and the contents to the new bars.
    void updatebforeNumerator(int numerator, int denominator, int noOfBars);
    // After the sentence grew by count bars: moves bar `before` and later
    // back by count; the chord track fills the gap with its next chord.
    void addBars(int count, int before);
    // Takes out count bars from bar `at`, leaving count empty bars at the
    // end; the chord track closes its gap and covers every bar again.
    void delBars(int count, int at);
    // A program-change (or tempo) mark of 240 ticks at an absolute tick, its
    // note at the top of the staff view (none without a view).
    void insertProgChange(int program, int bank00, int bank32, int tick);
    void insertTempo(int bpm, int tick);
    // For playback from a bar (expanded tracks only): the last tempo mark
    // before the bar becomes the sentence's playing tempo; the SysEx marks
    // before it are sent in order.
    void setCurrentTempoAtBar(int bar);
    void setCurrentSysExAtBar(int bar);

    // ---- Fitting the track to its notes ----
    using PitchCounts = std::array<std::uint16_t, 128>;
    // Chooses staff type and octave shift for the counted sounding pitches
    // (a rhythm track gets a drum map of them instead).
    void staffOptimizeing(const PitchCounts& counts);
    // How many of the track's notes (note containers of kind note) sound
    // each pitch.
    PitchCounts notePitchCounts() const;
    // Clears the tie chains that cross between the clef halves.
    void reappraiseTie();
    // The voicing under one melody note of a selection, highest first; empty
    // when no chord covers it.
    NoteList voicingNotesFromSource(const NoteContainerList& source, int index) const;
    // The sounding length of a tied chain from its container.
    int getRealDuration(const KxNoteContainer& container) const;

    // ---- Pattern and phrase capture ----
    // The upper voices of the chord in force at a pattern slot; nothing
    // without a chord.
    std::optional<NoteList> capturePatternNotes(const KxContainer* container) const;
    void recapturePatternContainer();
    // The list with every phrase container replaced by what it renders, each
    // pattern slot of it flattened into note containers, sorted.
    ContainerList captureContents(const ContainerList& containers);
    // The phrase of a library file: shared with a phrase container of this
    // track that plays the same catalog entry, else read from the file.
    std::shared_ptr<KxPhraseProtocol> getPhrase(const std::string& path) const;

    // ---- Archive ----
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;
    // Why the reader refuses a track of these values; null when it takes it.
    static const char* fieldFault(const std::optional<std::string>& keyShift, int staffType, int viewType,
                                  int trackNo, int octShift, int createKind, std::size_t bars, std::size_t splits);

    // Whether two containers are in one lane (a rest counted as a note; below
    // kind 6 also the same clef half).
    static bool sameLane(const KxContainer& a, const KxContainer& b);

private:
    template <class F>
    void registerUndo(F&& action);
    // The note containers of kind dynamics in list order; rebuilt when the
    // list or any note container's kind changed since. Under _dynamicsMarksLock.
    const std::vector<KxNoteContainer*>& dynamicsMarks() const;
    template <class Marks>
    float dynamicDeltaAmong(Marks&& marks, int level, int startTick) const;
    template <class Marks>
    void dynamicsStepsAmong(Marks&& marks, int bar, int beat, std::vector<DynamicsStep>& out, bool byScan);
    ContainerList selectInBar(int bar, int beat, int position, int part, const bool* inGclef, int kind) const;
    // Bars [first, last] that list a container under the index rule.
    void indexBars(const KxContainer& container, int& first, int& last) const;
    void indexBars(int bar, int beat, int position, int duration, int& first, int& last) const;
    // Where a container was listed in the index, so that undo puts it back
    // exactly there.
    using IndexPlaces = std::vector<std::pair<std::shared_ptr<KxBarInfo>, std::size_t>>;
    void enterInIndex(const std::shared_ptr<KxContainer>& container);
    IndexPlaces removeFromIndex(const KxContainer* container);
    void putBackInIndex(const std::shared_ptr<KxContainer>& container, const IndexPlaces& places);
    // The inverses of the removals: each restores the place the removal took
    // the object from and registers the removal again.
    void restoreContents(const std::shared_ptr<KxContainer>& container, std::size_t index, const IndexPlaces& places);
    void restoreContentInBarInfo(const std::shared_ptr<KxContainer>& container, const IndexPlaces& places);
    void insertBarInfo(const std::shared_ptr<KxBarInfo>& entry, int bar);
    void insertClefDiverging(int value, int bar);
    void insertInContents(const std::shared_ptr<KxContainer>& container);
    void postChordContainerChange(const KxContainer& container, bool added);
    bool viewShowsSentence() const;
    void runEngravingPasses(bool withBeams);
    void installDrumsetMap(DrumMap map, bool repitch);
    int tickOf(int bar, int beat, int position) const;
    int tickOf(const KxContainer& container) const;
    bool spanContains(const KxContainer& container, int tick) const;
    bool comesBefore(const KxContainer& a, const KxContainer& b) const;
    std::shared_ptr<const KxMidiInfo> midiInfo() const;
    template <class F>
    int partValue(F read) const;
    // A kind-3 or kind-4 mark placed at a tick, before the track adds it.
    std::shared_ptr<KxNoteContainer> makeMarkAt(int kind, int tick);

    KxSentenceProtocol* _sentence = nullptr;
    bool _isExpand = true;
    bool _isNoteDisp = true;
    bool _isWriteEnabled = false;
    int _channelForRecording = 0;
    bool _isRecordingEnabled = false;
    bool _isPatternDisplay = false;
    int _staffType = 1;
    std::vector<int> _clefDivergingArray;
    std::string _title;
    int _viewType = 0;
    KxClefTrackViewProtocol* _clefView = nullptr;
    KxTrackViewProtocol* _noteView = nullptr;
    std::int32_t _destId = 0;
    int _trackNo = 0;
    int _octShift = 0;
    int _createKind = 0;
    std::int32_t _pan = 0;
    std::int32_t _reverb = 0;
    std::int32_t _chorus = 0;
    std::optional<std::string> _keyShift;
    ContainerList _contents;
    // Counts the changes of the list: which containers, in which order.
    std::uint64_t _contentsRevision = 0;
    // Playback reads the marks under the model lock while the main thread may
    // read them for an audition; the list is rebuilt on demand by either.
    mutable std::mutex _dynamicsMarksLock;
    mutable std::vector<KxNoteContainer*> _dynamicsMarks;
    mutable std::uint64_t _dynamicsMarksRevision = ~std::uint64_t(0);
    mutable std::uint64_t _dynamicsMarksKinds = ~std::uint64_t(0);
    std::vector<std::shared_ptr<KxBarInfo>> _barInfoArray;
    DrumMap _drumsetMap;
    std::shared_ptr<const KxNoteRange> _noteRange;
    bool _isCaution = false;
    std::array<std::uint8_t, 128> _noteOn{};
    mutable std::once_flag _midiOutputMade;
    mutable std::shared_ptr<KxMidiOutput> _midiOutput;
};
