#include "model/LilyInfo.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include "model/KxContainer.h"
#include "model/KxSentence.h"
#include "model/KxTrack.h"
#include "model/ModelArchive.h"

LilyInfo::LilyInfo(const std::shared_ptr<KxSentence>& sentence)
    : _sourceSentence(sentence), _endBar(sentence ? sentence->noOfBars() - 1 : 0) {}

std::shared_ptr<LilyInfo> LilyInfo::copy() const {
    auto c = std::make_shared<LilyInfo>();
    c->_selectedStaffIndex = 0;
    c->_sourceSentence = _sourceSentence;
    c->_selectedStaff = _selectedStaff;
    c->_alternatives.reserve(_alternatives.size());
    for (const auto& a : _alternatives) c->_alternatives.push_back(a->copy());
    c->_startBar = _startBar;
    c->_endBar = _endBar;
    c->_auftakt = _auftakt;
    c->_repeatcount = _repeatcount;
    c->_dc = _dc;
    c->_segno = _segno;
    c->_ds = _ds;
    c->_toCoda = _toCoda;
    c->_coda = _coda;
    c->_fine = _fine;
    c->_endBarLine = _endBarLine;
    c->_breakLine = _breakLine;
    c->_breakPage = _breakPage;
    c->_repeatID = _repeatID;
    return c;
}

void LilyInfo::setRepeatcount(int count) {
    _repeatcount = count;
    if (count <= 1) {
        _alternatives.clear();
        return;
    }
    if (_alternatives.size() > std::size_t(count)) _alternatives.resize(std::size_t(count));
}

std::shared_ptr<KxTrack> LilyInfo::setStaffByTrackNo(int trackNo) {
    _selectedStaff = nullptr;
    if (_sourceSentence) {
        for (const auto& t : _sourceSentence->instruments()) {
            if (t->viewType() == 0 && t->trackNo() == trackNo) {
                _selectedStaff = t;
                break;
            }
        }
    }
    bool allFound = _selectedStaff != nullptr;
    for (const auto& a : _alternatives)
        if (!a->setStaffByTrackNo(trackNo)) allFound = false;
    return allFound ? _selectedStaff : nullptr;
}

int LilyInfo::updateBySourceSentenses(const std::vector<std::shared_ptr<KxSentence>>& sentences,
                                      std::vector<std::string>* dropped) {
    if (!_sourceSentence || std::find(sentences.begin(), sentences.end(), _sourceSentence) == sentences.end())
        return -1;
    int result = 0;
    const int n = std::max(1, _sourceSentence->noOfBars());
    auto pull = [&](int& value, int limit) {
        if (value > limit) {
            value = limit;
            result = 1;
        }
    };
    pull(_startBar, n - 1);
    pull(_endBar, n - 1);
    for (int* mark : {&_dc, &_segno, &_ds, &_toCoda, &_coda, &_fine, &_endBarLine}) pull(*mark, n);

    // Losing one ending must not cost the user the whole entry: only the
    // ending whose sentence is gone goes.
    for (auto it = _alternatives.begin(); it != _alternatives.end();) {
        const int r = (*it)->updateBySourceSentenses(sentences, dropped);
        if (r < 0) {
            if (dropped) {
                const auto& gone = (*it)->sourceSentence();
                dropped->push_back("An ending of \"" + _sourceSentence->sentenceName() + "\" was removed: its sentence \"" +
                                   (gone ? gone->sentenceName() : std::string()) + "\" is no longer in the song.");
            }
            it = _alternatives.erase(it);
            result = 1;
            continue;
        }
        if (r > 0) result = 1;
        ++it;
    }
    return result;
}

bool LilyInfo::reaches(const LilyInfo* entry) const {
    if (entry == this) return true;
    for (const auto& a : _alternatives)
        if (a && a->reaches(entry)) return true;
    return false;
}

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

const char* LilyInfo::fieldFault(int startBar, int endBar, int repeatcount, const std::array<int, 10>& marks) {
    // The writers index the sentence's bars from these and repeat as often
    // as the count says.
    if (startBar < 0 || endBar < startBar || endBar >= KxContainer::kMaxBar)
        return "LilyPond entry: bar range out of order or out of range";
    if (repeatcount < 1 || repeatcount > kMaxRepeatCount) return "LilyPond entry: repeat count out of range";
    if (std::any_of(marks.begin(), marks.end(), [](int m) { return m < 0 || m > KxContainer::kMaxBar; }))
        return "LilyPond entry: mark outside the bars";
    if (marks[7] > 1) return "LilyPond entry: the upbeat flag is neither 0 nor 1";
    return nullptr;
}

std::optional<std::string> LilyInfo::archiveFault() const {
    if (typeid(*this) != typeid(LilyInfo)) return std::nullopt;
    if (!_sourceSentence) return std::string("LilyPond entry: no sentence");
    const std::array<int, 10> marks{_dc, _segno, _ds, _toCoda, _coda, _fine, _endBarLine, _auftakt, _breakLine,
                                    _breakPage};
    if (const char* fault = fieldFault(_startBar, _endBar, _repeatcount, marks)) return std::string(fault);
    // A missing ending reads as an object of the wrong class; an entry among
    // its own endings the writer refuses as an object that contains itself.
    if (std::any_of(_alternatives.begin(), _alternatives.end(), [](const auto& a) { return !a; }))
        return std::string("a list holds an object of the wrong class");
    return std::string();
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
    if (const char* fault = fieldFault(startBar, endBar, repeatcount, marks)) return coder.fail(fault);
    // An entry among its own endings would make copying, updating and
    // writing go round for ever. The decoder hands back this very entry
    // (still without endings) where the file refers back to it, so the cycle
    // shows here at the entry where it closes.
    for (const auto& a : alternatives)
        if (!a || a->reaches(this)) return coder.fail("LilyPond entry: an ending refers back to its own entry");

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
