#pragma once
// The closed range of values a model field may hold. Each field states its
// range once, as one of these, and both its setter and the archive reader
// use it, so that nothing a setter takes is refused when the song is opened
// again.

#include <algorithm>

struct KxValueRange {
    int low, high;
    constexpr bool holds(int v) const { return v >= low && v <= high; }
    // The nearest value the range holds.
    constexpr int clamp(int v) const { return std::clamp(v, low, high); }
};
