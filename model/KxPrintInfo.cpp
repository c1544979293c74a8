/*
 * Stores, compares and archives the page settings of a print job. settingsFault holds the
 * acceptance rules in one place: initWithCoder applies them to values just read, and archiveFault
 * to the values held now. The setters do not apply them, so an object can hold settings that its
 * own reader would refuse.
 */
#include "model/KxPrintInfo.h"

#include <typeinfo>

KxPrintInfo::KxPrintInfo() : _paperName("A4"), _paperSize{595.276, 841.89} {}

std::shared_ptr<KxPrintInfo> KxPrintInfo::copy() const { return std::make_shared<KxPrintInfo>(*this); }

bool KxPrintInfo::operator==(const KxPrintInfo& o) const {
    return _paperName == o._paperName && _paperSize == o._paperSize && _orientation == o._orientation &&
           _leftMargin == o._leftMargin && _rightMargin == o._rightMargin && _topMargin == o._topMargin &&
           _bottomMargin == o._bottomMargin && _scalingFactor == o._scalingFactor;
}

// The values carry no keys, so initWithCoder must read them in exactly this order and with these
// types.
void KxPrintInfo::encodeWithCoder(vd::ArchiveWriter& coder) const {
    coder.encodeObject(_paperName);
    coder.encodeSize(_paperSize);
    coder.encodeInt32(_orientation);
    coder.encodeDouble(_leftMargin);
    coder.encodeDouble(_rightMargin);
    coder.encodeDouble(_topMargin);
    coder.encodeDouble(_bottomMargin);
    coder.encodeDouble(_scalingFactor);
}

const char* KxPrintInfo::settingsFault(const vd::Size& paper, int orientation, double left, double right, double top,
                                       double bottom, double scale) {
    // The print job divides by the paper and the scaling factor and lays
    // pages out inside the margins: each must leave a page to print on.
    auto side = [](double v) { return v > 0 && v <= kMaxPaperSide; };
    if (!side(paper.width) || !side(paper.height)) return "print settings: paper size out of range";
    if (orientation != kPortrait && orientation != kLandscape) return "print settings: unknown orientation";
    if (left < 0 || right < 0 || top < 0 || bottom < 0) return "print settings: negative margin";
    // The paper size is kept as in portrait, so landscape swaps the sides before the margins are
    // compared. On A4, top and bottom margins adding up to 600 fit the portrait height of 841.89
    // but not the landscape height of 595.276.
    const vd::Size oriented = orientation == kLandscape ? vd::Size{paper.height, paper.width} : paper;
    if (left + right >= oriented.width || top + bottom >= oriented.height)
        return "print settings: the margins leave no room on the paper";
    if (scale < kMinScale || scale > kMaxScale) return "print settings: scaling factor out of range";
    return nullptr;
}

std::optional<std::string> KxPrintInfo::archiveFault() const {
    // A derived class gets no verdict, since these rules cover only the fields here; for this
    // class an empty text means no fault.
    if (typeid(*this) != typeid(KxPrintInfo)) return std::nullopt;
    const char* fault = settingsFault(_paperSize, _orientation, _leftMargin, _rightMargin, _topMargin, _bottomMargin,
                                      _scalingFactor);
    return std::string(fault ? fault : "");
}

void KxPrintInfo::initWithCoder(vd::ArchiveReader& coder) {
    // Everything is read into locals and checked before a member changes, so a refused archive
    // leaves the old settings whole.
    std::string name = coder.decodeString();
    const vd::Size paper = coder.decodeSize();
    const int orientation = coder.decodeInt32();
    const double left = coder.decodeDouble();
    const double right = coder.decodeDouble();
    const double top = coder.decodeDouble();
    const double bottom = coder.decodeDouble();
    const double scale = coder.decodeDouble();
    if (coder.failed()) return;

    if (const char* fault = settingsFault(paper, orientation, left, right, top, bottom, scale))
        return coder.fail(fault);

    _paperName = std::move(name);
    _paperSize = paper;
    _orientation = orientation;
    _leftMargin = left;
    _rightMargin = right;
    _topMargin = top;
    _bottomMargin = bottom;
    _scalingFactor = scale;
}
