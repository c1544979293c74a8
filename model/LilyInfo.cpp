#include "model/LilyInfo.h"

#include <algorithm>
#include <array>

#include "model/KxContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"

LilyInfo::LilyInfo(const std::shared_ptr<KxSentence>& sentence)
    : _sourceSentence(sentence), _endBar(sentence ? sentence->noOfBars() - 1 : 0) {}

void LilyInfo::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(_sourceSentence);
    coder.encodeObject(_selectedStaff);
    coder.encodeObjectList(_alternatives);
    coder.encodeInt32(_selectedStaffIndex);
    coder.encodeInt32(_startBar);
    coder.encodeInt32(_endBar);
    coder.encodeInt32(_repeatcount);
    coder.encodeInt32(_dc);
    coder.encodeInt32(_segno);
    coder.encodeInt32(_ds);
    coder.encodeInt32(_toCoda);
    coder.encodeInt32(_coda);
    coder.encodeInt32(_fine);
    coder.encodeInt32(_endBarLine);
    coder.encodeInt32(_auftakt);
    coder.encodeInt32(_breakLine);
    coder.encodeInt32(_breakPage);
    coder.encodeObject(optionalString(_repeatID));
}

void LilyInfo::initWithCoder(vd::ArchiveReader& coder) {
    auto sentence = coder.decodeObjectOfType<KxSentence>();
    auto staff = coder.decodeObjectOfType<KxTrack>();
    auto alternatives = coder.decodeObjectList<LilyInfo>();
    const int staffIndex = coder.decodeInt32();
    const int startBar = coder.decodeInt32();
    const int endBar = coder.decodeInt32();
    const int repeatcount = coder.decodeInt32();
    std::array<int, 10> marks{};  // dc segno ds toCoda coda fine endBarLine auftakt breakLine breakPage
    for (int& m : marks) m = coder.decodeInt32();
    auto repeatID = decodeOptionalString(coder, "LilyPond entry: the repeat label");
    if (coder.failed()) return;

    if (!sentence) return coder.fail("LilyPond entry: no sentence");
    // The writers index the sentence's bars from these and repeat as often
    // as the count says.
    if (startBar < 0 || endBar < startBar || endBar >= KxContainer::kMaxBar)
        return coder.fail("LilyPond entry: bar range out of order or out of range");
    if (repeatcount < 1 || repeatcount > kMaxRepeatCount) return coder.fail("LilyPond entry: repeat count out of range");
    if (std::any_of(marks.begin(), marks.end(), [](int m) { return m < 0 || m > KxContainer::kMaxBar; }))
        return coder.fail("LilyPond entry: mark outside the bars");
    if (marks[7] > 1) return coder.fail("LilyPond entry: the upbeat flag is neither 0 nor 1");

    _sourceSentence = std::move(sentence);
    // The track is chosen again before every export; one that has left its
    // sentence since (the user removed it) is forgotten rather than kept
    // without a sentence.
    const auto& tracks = _sourceSentence->instruments();
    _selectedStaff = std::find(tracks.begin(), tracks.end(), staff) != tracks.end() ? std::move(staff) : nullptr;
    _alternatives = std::move(alternatives);
    _selectedStaffIndex = staffIndex;
    _startBar = startBar;
    _endBar = endBar;
    _repeatcount = repeatcount;
    _dc = marks[0];
    _segno = marks[1];
    _ds = marks[2];
    _toCoda = marks[3];
    _coda = marks[4];
    _fine = marks[5];
    _endBarLine = marks[6];
    _auftakt = marks[7];
    _breakLine = marks[8];
    _breakPage = marks[9];
    _repeatID = std::move(repeatID);
}
