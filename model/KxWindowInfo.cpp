/*
 * Saves and restores one rectangle, with a single frame check serving both reading and
 * archiveFault, so the two accept the same frames.
 */
#include "model/KxWindowInfo.h"

#include <typeinfo>

#include <cmath>

void KxWindowInfo::encodeWithCoder(vd::ArchiveWriter& coder) const { coder.encodeRect(_windowFrame); }

namespace {
const char* frameFault(const vd::Rect& frame) {
    // A NaN coordinate fails this comparison and so counts as out of range.
    auto inRange = [](double v) { return std::fabs(v) <= KxWindowInfo::kMaxCoordinate; };
    if (!inRange(frame.x) || !inRange(frame.y) || !inRange(frame.width) || !inRange(frame.height))
        return "window information: frame out of range";
    if (frame.width < 0 || frame.height < 0) return "window information: negative frame size";
    return nullptr;
}
}  // namespace

void KxWindowInfo::initWithCoder(vd::ArchiveReader& coder) {
    const vd::Rect frame = coder.decodeRect();
    if (coder.failed()) return;
    if (const char* fault = frameFault(frame)) return coder.fail(fault);
    // Stored only after every check, so a failed read leaves the earlier frame in place.
    _windowFrame = frame;
}

std::optional<std::string> KxWindowInfo::archiveFault() const {
    // A derived class gets no verdict here; for this exact class an empty string means no fault.
    if (typeid(*this) != typeid(KxWindowInfo)) return std::nullopt;
    const char* fault = frameFault(_windowFrame);
    return std::string(fault ? fault : "");
}
