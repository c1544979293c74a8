/*
 * Supplies the current clock, real unless another is installed, and the sleeping of both clock
 * kinds.
 */
#include "platform/HostClock.h"

#include <chrono>
#include <thread>

namespace vd {

namespace {
SteadyHostClock gSteady;
std::atomic<HostClock*> gCurrent{nullptr};
}  // namespace

HostClock& HostClock::current() {
    HostClock* c = gCurrent.load();
    return c ? *c : gSteady;
}

void HostClock::setCurrent(HostClock* clock) { gCurrent.store(clock); }

std::uint64_t SteadyHostClock::now() const {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void SteadyHostClock::sleepUntil(std::uint64_t hostTime) {
    // Reads hostTime against the same epoch as now(), so values from now() can be used directly.
    auto target = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(hostTime));
    std::this_thread::sleep_until(target);
}

void ManualHostClock::sleepUntil(std::uint64_t hostTime) {
    _sleeps.fetch_add(1);
    std::uint64_t cur = _now.load();
    // A failed exchange reloads cur, so sleeping never turns time back: at 800, a sleep until 500
    // changes nothing.
    while (cur < hostTime && !_now.compare_exchange_weak(cur, hostTime)) {
    }
}

}  // namespace vd
