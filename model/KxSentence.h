#pragma once
#include <optional>
// One section of a song: a name, a key and mode, a time signature, a tempo,
// a number of bars, the chord track and the instrument tracks in display
// order. Its tracks and their containers reach the document's undo manager,
// open editor and MIDI set-up through it.
//
// A time-signature or bar-count change runs in two halves around the
// setters: settingWillChangeAfterNumerator() with the coming values lets the
// instrument tracks drop what will not fit; settingDidChangebforeNumerator()
// with the former values re-times the chord track and lets the instrument
// tracks grow or shrink to the new bars. Every step is undoable.

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/KxSentenceProtocol.h"
#include "platform/Archive.h"
#include "platform/Geometry.h"

class KxContainer;
class KxDocumentProtocol;
class KxNote;
class KxNoteContainer;
class KxNotesForAnalyze;

class KxSentence final : public vd::Archivable,
                         public KxSentenceProtocol,
                         public std::enable_shared_from_this<KxSentence> {
public:
    static constexpr const char* kClassName = "KxSentence";
    static constexpr int kArchiveVersion = 0;
    // Limits that keep every tick of the sentence inside 32 bits.
    static constexpr int kMaxNumerator = 64;
    static constexpr int kMaxSentenceTicks = 1 << 30;

    using TrackList = std::vector<std::shared_ptr<KxTrack>>;
    using NoteContainerList = std::vector<std::shared_ptr<KxNoteContainer>>;

    // The default sentence: "UnTitled" in C major, 4/4, tempo 96, 8 bars,
    // one empty chord per bar, a "Chord Notes" track with a root pair on
    // every beat and an empty melody track.
    KxSentence();
    // The bare sentence of an import: the given key, mode, time signature and
    // bar count, one empty chord per bar and an empty "Chord Notes" track. A
    // value outside the limits is replaced by its default (4/4, 1 bar).
    KxSentence(const std::string& key, int mode, int numerator, int denominator, int noOfBars);
    // An empty shell for the decoder, which fills every field.
    struct DecodeTag {};
    explicit KxSentence(DecodeTag);
    ~KxSentence() override;
    KxSentence(const KxSentence&) = delete;
    KxSentence& operator=(const KxSentence&) = delete;

    // Denominators 1 to 64 in powers of two; numerators 1 to kMaxNumerator.
    static bool isValidDenominator(int denominator);
    static bool isValidTimeSignature(int numerator, int denominator);
    static bool isValidShape(int numerator, int denominator, int noOfBars);

    // ---- Document ----
    KxDocumentProtocol* document() const { return _document; }
    void setDocument(KxDocumentProtocol* document) { _document = document; }

    // ---- KxSentenceProtocol ----
    vd::UndoManager* undoManager() const override;
    KxSentenceEditorProtocol* sentenceEditor() const override;
    std::shared_ptr<const KxMidiInfo> midiInfo() const override;
    KxSong* song() const override;
    std::string sentenceName() const override { return _sentenceName; }
    std::string rootKey() const override { return _rootKey; }
    int keyMode() const override { return _keyMode; }
    int numeratorOfTimeSig() const override { return _numeratorOfTimeSig; }
    int denominatorOfTimeSig() const override { return _denominatorOfTimeSig; }
    int tempo() const override { return _tempo; }
    int noOfBars() const override { return _noOfBars; }
    KxTrack* chordTrack() const override { return _chordTrack.get(); }
    const TrackList& instruments() const override { return _instruments; }
    int curTempo() const override { return _curTempo.load(std::memory_order_relaxed); }
    void setCurTempo(int tempo) override { _curTempo.store(tempo, std::memory_order_relaxed); }
    bool isUseRecordingChannel(int channel, const KxTrack* track) const override;
    // Nil: see the source.
    std::shared_ptr<vd::Archivable> archivedSentence() const override;

    // ---- Undoable setters (no undo without a document) ----
    // Posts "sentenceDidChangeForController" in every case.
    void setSentenceName(const std::string& name);
    // withNote 1 transposes notes and chords; any other value re-derives
    // only the chords' degrees in the new key.
    void setRootKey(const std::string& key, int withNote);
    // Values outside the limits are ignored. Contents are not touched: a
    // time-signature or bar-count change goes through the two halves.
    void setKeyMode(int mode);
    void setNumeratorOfTimeSig(int numerator);
    void setDenominatorOfTimeSig(int denominator);
    void setTempo(int tempo);
    void setNoOfBars(int bars);
    const std::shared_ptr<KxTrack>& chordTrackObject() const { return _chordTrack; }
    void setChordTrack(std::shared_ptr<KxTrack> track);
    void setInstruments(TrackList tracks);

    // Moves the chord track and every instrument track from one key to the
    // other (by the interval of the two tonics counted upward from C); keeps
    // the sentence's key. An empty or unknown key does nothing.
    void transposeFrom(const std::string& fromKey, const std::string& toKey);

    // The first instrument track of view type 1, or null.
    KxTrack* chordNotesTrack() const;
    int instrumentNo() const { return _instrumentNo; }
    // Never undone.
    void updateInstrumentNo();

    // ---- Instrument list (undoable; posts "sentenceDidChangeForEditor") ----
    // Inserts directly after the reference: at the front without one, at the
    // end when it is the last track or not listed.
    void addInstrument(const std::shared_ptr<KxTrack>& track, const std::shared_ptr<KxTrack>& atTrack);
    // atTrack is the track the undo re-inserts after (the one before the
    // removed track, null for the first).
    void removeInstrument(const std::shared_ptr<KxTrack>& track, const std::shared_ptr<KxTrack>& atTrack);
    // Moves a run of tracks directly before the destination (to the end when
    // null); from is the track that followed the run, for the undo.
    void reOrderInstruments(const TrackList& tracks, const std::shared_ptr<KxTrack>& from,
                            const std::shared_ptr<KxTrack>& destination);
    KxTrack* instrumentByTrackNumber(int trackNo) const;

    // ---- Bar-structure change protocol ----
    void settingWillChangeAfterNumerator(int numerator, int denominator, int noOfBars);
    void settingDidChangebforeNumerator(int numerator, int denominator, int noOfBars);
    void instrumentsUpdateAfterNumerator(int numerator, int denominator, int noOfBars);
    void chordTrackUpdatebforeNumerator(int numerator, int denominator, int noOfBars);
    void instrumentsUpdatebforeNumerator(int numerator, int denominator, int noOfBars);
    // Undoable itself, so that undo and redo post again.
    void postNotification();

    // ---- Derived notes ----
    // Fills the chord-notes track's pattern slots with the voices of the
    // chords in force.
    void initChordNotesTrack();
    // What initChordNotesTrack would give each pattern container of the
    // chord-notes track, without storing it (writers that must not change
    // the model while playback reads it use this).
    std::unordered_map<const KxContainer*, std::vector<std::shared_ptr<KxNote>>> chordNotesForPatterns() const;
    // The same for one pattern container of the chord-notes track, read at
    // the time of asking.
    std::optional<std::vector<std::shared_ptr<KxNote>>> chordNotesForPattern(const KxTrack& track,
                                                                            const KxContainer& c) const override;
    // The written notes of [fromTick, toTick) for the melody analysis: up to
    // 12 pitches, lowest first, each with its sounding length in the span.
    KxNotesForAnalyze collectNotesFromTick(int fromTick, int toTick) const override;
    // The note containers under a horizontal position in every expanded
    // track's staff view, in track order.
    NoteContainerList allContainersUnderPointX(vd::Point point) const;

    // An independent copy made through the archive (no shared track or
    // container, no document); null when the sentence cannot be archived.
    std::shared_ptr<KxSentence> copy() const;

    // ---- Archive ----
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    template <class F>
    void registerUndo(F&& action);
    void makeChordTrack(int bars);
    std::shared_ptr<KxTrack> makeChordNotesTrack();
    void postEditorChange();
    // Container changes through undoable setters, clamped at zero length.
    void setChordDuration(const std::shared_ptr<KxContainer>& c, long long duration);

    KxDocumentProtocol* _document = nullptr;
    std::string _sentenceName = "UnTitled";
    std::string _rootKey = "C ";
    int _keyMode = 0;
    int _numeratorOfTimeSig = 4;
    int _denominatorOfTimeSig = 4;
    int _tempo = 96;
    int _noOfBars = 8;
    std::shared_ptr<KxTrack> _chordTrack;
    TrackList _instruments;
    int _instrumentNo = 3;
    // Read and set by the playback thread while playing.
    std::atomic<int> _curTempo{0};
};
