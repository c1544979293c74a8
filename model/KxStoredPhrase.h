#pragma once
// A library phrase as documents and phrase files store it, kept so that they
// load and save unchanged before the phrase library provides its own class.
// It answers the sentence operations for its two tracks and its catalog
// identity; it neither renders nor auditions.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/KxPhraseProtocol.h"
#include "platform/Archive.h"

class KxStoredPhrase : public vd::Archivable,
                       public KxPhraseProtocol,
                       public std::enable_shared_from_this<KxStoredPhrase> {
public:
    static constexpr int kArchiveVersion = 3;
    static constexpr const char* kClassName = "KxPhrase";
    static constexpr const char* kWalkingBassClassName = "KxRWBassPhrase";
    static constexpr const char* kFillClassName = "KxRFillPhrase";

    // The class name the phrase was stored under, written back the same.
    explicit KxStoredPhrase(std::string className = kClassName);

    // ---- KxSentenceProtocol: a phrase has no document ----
    vd::UndoManager* undoManager() const override { return nullptr; }
    KxSentenceEditorProtocol* sentenceEditor() const override { return nullptr; }
    std::shared_ptr<const KxMidiInfo> midiInfo() const override { return nullptr; }
    std::string rootKey() const override { return _rootKey; }
    int keyMode() const override { return _keyMode; }
    int numeratorOfTimeSig() const override { return _numerator; }
    int denominatorOfTimeSig() const override { return _denominator; }
    int tempo() const override { return _tempo; }
    int noOfBars() const override { return _noOfBars; }
    KxTrack* chordTrack() const override { return _chordTrack.get(); }
    const std::vector<std::shared_ptr<KxTrack>>& instruments() const override { return _instruments; }
    std::shared_ptr<vd::Archivable> archivedSentence() const override;

    // ---- KxPhraseProtocol ----
    std::string phraseStyle() const override { return _phraseStyle; }
    // The last path component of the stored name, without its extension.
    std::string phraseName() const override;
    int instrumentType() const override { return _instrumentType; }

    std::string archiveClassName() const override { return _className; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;

private:
    std::string _className;
    std::string _phraseStyle;
    int _instrumentType = 0;
    std::string _phraseName;
    std::string _rootKey = "C ";
    int _keyMode = 0;
    int _numerator = 4;
    int _denominator = 4;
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
