#pragma once
// One entry of the phrase catalog: what the palette lists of a phrase file
// without keeping the phrase. Never archived.

#include <optional>
#include <string>
#include <vector>

class KxPhraseIndex {
public:
    const std::string& phraseStyle() const { return _phraseStyle; }
    int instrumentType() const { return _instrumentType; }
    const std::string& rootKey() const { return _rootKey; }
    int keyMode() const { return _keyMode; }
    int numeratorOfTimeSig() const { return _numeratorOfTimeSig; }
    int denominatorOfTimeSig() const { return _denominatorOfTimeSig; }
    int tempo() const { return _tempo; }
    int noOfBars() const { return _noOfBars; }
    const std::string& path() const { return _path; }
    bool isPlay() const { return _isPlay; }
    const std::optional<std::string>& rehearsaltrackName() const { return _rehearsaltrackName; }

    void setPhraseStyle(std::string v) { _phraseStyle = std::move(v); }
    void setInstrumentType(int v) { _instrumentType = v; }
    void setRootKey(std::string v) { _rootKey = std::move(v); }
    void setKeyMode(int v) { _keyMode = v; }
    void setNumeratorOfTimeSig(int v) { _numeratorOfTimeSig = v; }
    void setDenominatorOfTimeSig(int v) { _denominatorOfTimeSig = v; }
    void setTempo(int v) { _tempo = v; }
    void setNoOfBars(int v) { _noOfBars = v; }
    void setPath(std::string v) { _path = std::move(v); }
    void setPlay(bool v) { _isPlay = v; }
    void setRehearsaltrackName(std::optional<std::string> v) { _rehearsaltrackName = std::move(v); }

    // The file name without its extension.
    std::string phraseName() const;
    // The library names a file "group-variation-comment": the parts of the
    // name split at "-". The variation is the group itself for a name
    // without "-"; the comment is absent below three parts. Empty parts are
    // kept as they stand.
    std::string groupName() const;
    std::string variationName() const;
    std::optional<std::string> instComment() const;
    // Catalog order: style, then name, then instrument type.
    int compare(const KxPhraseIndex& other) const;

private:
    std::vector<std::string> nameParts() const;

    std::string _phraseStyle;
    int _instrumentType = 0;
    std::string _rootKey = "C ";
    int _keyMode = 0;
    int _numeratorOfTimeSig = 4;
    int _denominatorOfTimeSig = 4;
    int _tempo = 96;
    int _noOfBars = 8;
    std::string _path;
    bool _isPlay = false;
    std::optional<std::string> _rehearsaltrackName;
};
