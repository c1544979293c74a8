#pragma once
// How much memory a piece of code holds at its worst: the highest number of
// bytes that operator new had handed out and not yet taken back, above the
// level when the measurement began, while the function ran. Counts every
// thread's allocations made through operator new (the standard containers
// and make_shared among them), at the allocator's own sizes.
//
// Link AllocationMeter.cpp into the test program: it replaces the global
// operator new and delete there, which then count only while a measurement
// runs. One measurement at a time.

#include <cstddef>
#include <functional>

namespace vdtest {

std::size_t peakBytesDuring(const std::function<void()>& run);

}  // namespace vdtest
