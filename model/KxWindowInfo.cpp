#include "model/KxWindowInfo.h"

#include <cmath>

void KxWindowInfo::encodeWithCoder(vd::ArchiveWriter& coder) const { coder.encodeRect(_windowFrame); }

void KxWindowInfo::initWithCoder(vd::ArchiveReader& coder) {
    const vd::Rect frame = coder.decodeRect();
    if (coder.failed()) return;
    auto inRange = [](double v) { return std::fabs(v) <= kMaxCoordinate; };
    if (!inRange(frame.x) || !inRange(frame.y) || !inRange(frame.width) || !inRange(frame.height))
        return coder.fail("window information: frame out of range");
    if (frame.width < 0 || frame.height < 0) return coder.fail("window information: negative frame size");
    _windowFrame = frame;
}
