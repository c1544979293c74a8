#pragma once
// One entry of a LilyPond export configuration, as the document stores it:
// a sentence played from a start bar to an end bar (0-based), possibly
// repeated with volta endings (alternatives, themselves entries), and the
// marks that stand at 1-based bar numbers (0: no such mark). The entry holds
// its sentence and its selected track; inside a document they are the
// document's own objects.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Archive.h"

class KxSentence;
class KxTrack;

class LilyInfo : public vd::Archivable {
public:
    static constexpr const char* kClassName = "LilyInfo";
    static constexpr int kArchiveVersion = 1;
    // The most passes of a repeat a file may ask for.
    static constexpr int kMaxRepeatCount = 99;

    using List = std::vector<std::shared_ptr<LilyInfo>>;

    LilyInfo() = default;
    // A new entry of the whole sentence.
    explicit LilyInfo(const std::shared_ptr<KxSentence>& sentence);

    // A new entry on the same sentence and track with copies of the
    // alternatives, the bar range, the marks and the repeat label; the
    // reserved index and the repeat-tie flag start afresh.
    std::shared_ptr<LilyInfo> copy() const;

    const std::shared_ptr<KxSentence>& sourceSentence() const { return _sourceSentence; }
    void setSourceSentence(std::shared_ptr<KxSentence> sentence) { _sourceSentence = std::move(sentence); }
    const std::shared_ptr<KxTrack>& selectedStaff() const { return _selectedStaff; }
    void setSelectedStaff(std::shared_ptr<KxTrack> track) { _selectedStaff = std::move(track); }
    int selectedStaffIndex() const { return _selectedStaffIndex; }
    int startBar() const { return _startBar; }
    void setStartBar(int bar) { _startBar = bar; }
    int endBar() const { return _endBar; }
    void setEndBar(int bar) { _endBar = bar; }
    int auftakt() const { return _auftakt; }
    void setAuftakt(int value) { _auftakt = value; }
    int repeatcount() const { return _repeatcount; }
    // Also cuts the alternatives down to the count (none at all for 1).
    void setRepeatcount(int count);
    int dc() const { return _dc; }
    void setDC(int bar) { _dc = bar; }
    int segno() const { return _segno; }
    void setSegno(int bar) { _segno = bar; }
    int ds() const { return _ds; }
    void setDS(int bar) { _ds = bar; }
    int toCoda() const { return _toCoda; }
    void setToCoda(int bar) { _toCoda = bar; }
    int coda() const { return _coda; }
    void setCoda(int bar) { _coda = bar; }
    int fine() const { return _fine; }
    void setFine(int bar) { _fine = bar; }
    int endBarLine() const { return _endBarLine; }
    void setEndBarLine(int bar) { _endBarLine = bar; }
    int breakLine() const { return _breakLine; }
    void setBreakLine(int bar) { _breakLine = bar; }
    int breakPage() const { return _breakPage; }
    void setBreakPage(int bar) { _breakPage = bar; }
    const std::optional<std::string>& repeatID() const { return _repeatID; }
    void setRepeatID(std::optional<std::string> label) { _repeatID = std::move(label); }
    const List& alternatives() const { return _alternatives; }
    void setAlternatives(List alternatives) { _alternatives = std::move(alternatives); }
    // Set on the second and later endings while they are written: their
    // first tie or slur ends with a repeat tie.
    bool needsRepeatTie() const { return _needsRepeatTie; }
    void setNeedsRepeatTie(bool value) { _needsRepeatTie = value; }

    // Chooses, here and in every alternative, the first note staff (view
    // type 0) of the sentence with this part number (0-based). Answers the
    // track chosen here, or null when this entry or any alternative has none.
    std::shared_ptr<KxTrack> setStaffByTrackNo(int trackNo);

    // Brings the entry in line with the song's sentences after a sentence
    // was deleted or shortened: -1 when the entry's own sentence is gone
    // (the caller drops the entry); otherwise bars and marks beyond the
    // sentence's end are pulled back (line and page breaks stay) and an
    // alternative whose sentence is gone is dropped on its own, with a line
    // for the user added to `dropped`. 1 when anything changed, else 0.
    int updateBySourceSentenses(const std::vector<std::shared_ptr<KxSentence>>& sentences,
                                std::vector<std::string>* dropped = nullptr);

    // Whether `entry` is this entry or lies among its alternatives at any
    // depth.
    bool reaches(const LilyInfo* entry) const;

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    // Why the reader refuses these values; null when it takes them.
    static const char* fieldFault(int startBar, int endBar, int repeatcount, const std::array<int, 10>& marks);

    std::shared_ptr<KxSentence> _sourceSentence;
    int _selectedStaffIndex = -1;
    std::shared_ptr<KxTrack> _selectedStaff;
    int _startBar = 0;
    int _endBar = 0;
    int _auftakt = 0;
    int _repeatcount = 1;
    int _dc = 0;
    int _segno = 0;
    int _ds = 0;
    int _toCoda = 0;
    int _coda = 0;
    int _fine = 0;
    int _endBarLine = 0;
    int _breakLine = 0;
    int _breakPage = 0;
    std::optional<std::string> _repeatID;
    List _alternatives;
    bool _needsRepeatTie = false;
};
