#pragma once
// A library phrase: a short accompaniment pattern with the chords it was
// written over, kept in a phrase file and fitted bar by bar to the chords of
// another sentence. It is the sentence of its own two tracks (the chords and
// the pattern). Its subclasses differ in the bars one placement covers and in
// how they render.
//
// Phrase files are shared between users, so reading one validates every
// field that later serves as a divisor, an index or a MIDI byte; a file that
// fails is refused whole with a message.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/KxPhraseContainerBase.h"
#include "model/KxPhraseProtocol.h"
#include "model/KxPhraseWriter.h"
#include "platform/Archive.h"

class KxDocumentProtocol;
class KxMidiInfo;
class KxNoteContainer;
class KxPhraseContainer;
class KxPhraseIndex;
class KxSentence;

class KxPhrase : public vd::Archivable, public KxPhraseProtocol, public std::enable_shared_from_this<KxPhrase> {
public:
    static constexpr int kArchiveVersion = 3;
    static constexpr const char* kClassName = "KxPhrase";
    // The user-defaults keys naming the part each instrument type 1 to 5
    // auditions on, and the phrase-file extensions by instrument type: the
    // editor's save dialog names them through the model's interface.
    static constexpr const auto& kRehearsalKeys = KxPhraseWriter::kRehearsalKeys;
    static constexpr const auto& kExtensions = KxPhraseWriter::kExtensions;
    static constexpr int kRhythm = 1;
    static constexpr int kBass = 4;

    using Rendered = KxPhraseContainerBase::Rendered;

    // Empty style and name, "C " major, 4/4, tempo 96, 8 bars, an empty chord
    // track and one empty instrument track, program and banks 0.
    KxPhrase();
    ~KxPhrase() override;
    KxPhrase(const KxPhrase&) = delete;
    KxPhrase& operator=(const KxPhrase&) = delete;

    // ---- Class side ----
    // A phrase of this class made from bars [first, first + count) of a
    // sentence and one of its tracks: the chords and containers overlapping
    // them, clipped and moved so that the first bar becomes bar 1.
    static std::shared_ptr<KxPhrase> convertToPhraseFrom(const KxSentenceProtocol& sentence, const KxTrack& instrument,
                                                         int first, int count);
    // A new sentence holding the phrase's chords and notes; its document is
    // set, and the document names and appends it.
    static std::shared_ptr<KxSentence> convertToSentenceFrom(const KxPhrase& phrase, KxDocumentProtocol* document);
    // 1 "Rhythm" ... 5 "Horn"; nothing for other values.
    static std::optional<std::string> instrumentTypeName(int type);
    // Rebuilds the catalog from the phrase files under the library folder;
    // files that do not read are left out, each with a message on stderr.
    static void createPhraseCatalog();
    // The files the last build left out, each "path: reason".
    static std::vector<std::string> skippedPhraseFiles();
    // The catalog of the last build; empty before the first.
    static std::vector<std::shared_ptr<KxPhraseIndex>> phraseCatalog();

    // ---- KxSentenceProtocol: the phrase's tracks register no undo ----
    vd::UndoManager* undoManager() const override { return nullptr; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    std::string rootKey() const override { return _rootKey; }
    int keyMode() const override { return _keyMode; }
    int numeratorOfTimeSig() const override { return _numeratorOfTimeSig; }
    int denominatorOfTimeSig() const override { return _denominatorOfTimeSig; }
    int tempo() const override { return _tempo; }
    int noOfBars() const override { return _noOfBars; }
    KxTrack* chordTrack() const override { return _chordTrack.get(); }
    const std::vector<std::shared_ptr<KxTrack>>& instruments() const override { return _instruments; }

    // ---- KxPhraseProtocol ----
    std::string phraseStyle() const override { return _phraseStyle; }
    // The last path component of the stored name, without its extension.
    std::string phraseName() const override;
    int instrumentType() const override { return _instrumentType; }

    // ---- Fields ----
    KxDocumentProtocol* document() const { return _document; }
    const std::string& phrasePath() const { return _phraseName; }
    int phraseDuration() const { return _duration; }
    const std::shared_ptr<KxTrack>& chordTrackObject() const { return _chordTrack; }
    // The pattern: the one instrument track.
    KxTrack* instrumentTrack() const { return _instruments.empty() ? nullptr : _instruments.front().get(); }
    int progNo() const { return _progNo; }
    int progB00() const { return _progB00; }
    int progB32() const { return _progB32; }
    const std::optional<std::string>& rehearsaltrackName() const { return _rehearsaltrackName; }

    // Setters that register the old value on the document's undo manager
    // when the value changes (none without a document).
    void setPhraseStyle(const std::string& style);
    void setInstrumentType(int type);
    void setPhraseName(const std::string& name);
    void setKeyMode(int mode);
    void setNumeratorOfTimeSig(int numerator);
    void setDenominatorOfTimeSig(int denominator);
    void setTempo(int tempo);
    void setNoOfBars(int bars);
    void setPhraseDuration(int duration);
    void setChordTrack(std::shared_ptr<KxTrack> track);
    void setInstruments(std::vector<std::shared_ptr<KxTrack>> tracks);
    // withNote 1 transposes the phrase into the key; any other value re-roots
    // only the chords. Undoable; nothing for the current key.
    void setRootKey(const std::string& key, int withNote);
    // Plain stores.
    void setProgNo(int program) { _progNo = program; }
    void setProgB00(int bank) { _progB00 = bank; }
    void setProgB32(int bank) { _progB32 = bank; }
    void setRehearsaltrackName(std::optional<std::string> key) { _rehearsaltrackName = std::move(key); }
    void setDocument(KxDocumentProtocol* document) { _document = document; }

    // ---- Other operations ----
    // Moves the tracks by the interval between the two keys' tonics (from C
    // upward, -11..+11); the stored key stays.
    void transposeFrom(const std::string& fromKey, const std::string& toKey);
    // An independent phrase of the same class with copies of both tracks.
    virtual std::shared_ptr<KxPhrase> copy() const;
    // The bars one placement covers.
    virtual int initialNoOfBars() const { return _noOfBars; }

    // The part (0..31) the phrase auditions on: the user default under its
    // rehearsal key when that is one of the five, else under its instrument
    // type's key; 0 for other types.
    int auditionPart() const;
    // Sends the pattern, after the phrase's program, to the audition part's
    // destination and channel in the set-up given. Leaves the track as it is.
    void playPhrase(const KxMidiInfo& midiInfo);
    // Flushes the audition part's destination, all notes off, controllers reset.
    void stopPlay(const KxMidiInfo& midiInfo);
    // Each pattern container of the pattern takes the upper voices of the
    // phrase's chord at its start.
    void capturePatternNotes();
    // The chord names joined by "  --  ".
    std::string chordProgressionString() const;

    // The containers one window of a phrase container sounds: the window
    // starts at (bar, beat) of the container's sentence and lasts duration
    // ticks. Main thread.
    virtual Rendered captureContentsAt(int bar, int beat, int duration, KxPhraseContainer& container);

    // ---- Archive ----
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

    // Checks the shape of a decoded phrase: a message, or nothing when valid.
    // Any rehearsal key is taken (one of another version of the program
    // too): the palette places a key it does not know after the phrase
    // before it, and the audition reads only the five known ones.
    static std::optional<std::string> validate(int instrumentType, const std::string& key, int numerator,
                                               int denominator, int tempo, int bars, int duration, int program,
                                               int bank00, int bank32);

protected:
    template <class P>
    static std::shared_ptr<P> makeFrom(const KxSentenceProtocol& sentence, const KxTrack& instrument, int first,
                                       int count) {
        auto p = std::make_shared<P>();
        p->takeSelection(sentence, instrument, first, count);
        return p;
    }
    void takeSelection(const KxSentenceProtocol& sentence, const KxTrack& instrument, int first, int count);
    // A fresh object of the receiving class, for copy().
    virtual std::shared_ptr<KxPhrase> makeEmpty() const { return std::make_shared<KxPhrase>(); }

    // ---- The renderers' common part ----
    struct Window {
        KxSentenceProtocol* sentence = nullptr;  // the container's sentence S
        KxTrack* track = nullptr;                // the container's track
        KxTrack* pattern = nullptr;              // this phrase's instrument track
        int now = 0;                             // window start tick in S
        int length = 0;                          // window length D
        int start = 0;                           // container start tick c0
        int end = 0;                             // container end tick
        int outBar = 0, outBeat = 0;             // the window's place
    };
    // False when the container cannot sound (no track, sentence or pattern).
    bool openWindow(int bar, int beat, int duration, const KxPhraseContainer& container, Window& w) const;
    // The program change at the container's start, when asked for.
    void appendProgramChange(const Window& w, const KxPhraseContainer& container, Rendered& out) const;
    // The copy of a pattern container placed at its output tick, or null when
    // it falls outside [lo, lo + D) or past the container's end.
    std::shared_ptr<KxNoteContainer> placedCopy(const Window& w, const KxNoteContainer& e, int lo, int& out) const;
    // Fits a placed copy to the chord at its output time (notes), or lets it
    // take its chord notes (patterns).
    void fit(const Window& w, const KxPhraseContainer& container, const KxNoteContainer& e, KxNoteContainer& copy,
             int out) const;
    bool fitsNotes(const KxPhraseContainer& container) const;
    // The pattern's note containers in order.
    std::vector<std::shared_ptr<KxNoteContainer>> patternContents() const;

private:
    template <class F>
    void registerUndo(F&& action);
    void adoptTracks();

    KxDocumentProtocol* _document = nullptr;
    std::string _phraseStyle;
    int _instrumentType = 0;
    std::string _phraseName;
    std::string _rootKey = "C ";
    int _keyMode = 0;
    int _numeratorOfTimeSig = 4;
    int _denominatorOfTimeSig = 4;
    int _tempo = 96;
    int _noOfBars = 8;
    int _duration = 0;
    std::shared_ptr<KxTrack> _chordTrack;
    std::vector<std::shared_ptr<KxTrack>> _instruments;
    int _progNo = 0;
    int _progB00 = 0;
    int _progB32 = 0;
    std::optional<std::string> _rehearsaltrackName;
};
