#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <condition_variable>

namespace vd {

// The host clock: an unsigned count of nanoseconds on a monotonic clock (its
// frequency is therefore 1e9). Playback reads it through current(), which
// tests replace with a ManualHostClock to run in simulated time.
class HostClock {
public:
    static constexpr std::uint64_t kFrequency = 1000000000ull;

    virtual ~HostClock() = default;
    virtual std::uint64_t now() const = 0;
    // Blocks until the clock reads at least hostTime (returns at once for a
    // time already past).
    virtual void sleepUntil(std::uint64_t hostTime) = 0;
    void sleepFor(std::uint64_t nanos) { sleepUntil(now() + nanos); }

    static std::uint64_t nanosToHostTime(std::uint64_t nanos) { return nanos; }
    static std::uint64_t hostTimeToNanos(std::uint64_t host) { return host; }

    static HostClock& current();
    // Installs a clock (not owned; null restores the steady clock).
    static void setCurrent(HostClock* clock);
};

// std::chrono::steady_clock.
class SteadyHostClock : public HostClock {
public:
    std::uint64_t now() const override;
    void sleepUntil(std::uint64_t hostTime) override;
};

// Simulated time: sleeping advances the clock at once (from any thread), and
// advance() moves it by hand.
class ManualHostClock : public HostClock {
public:
    explicit ManualHostClock(std::uint64_t start = 1000000000ull) : _now(start) {}
    std::uint64_t now() const override { return _now.load(); }
    void sleepUntil(std::uint64_t hostTime) override;
    void advance(std::uint64_t nanos) { _now.fetch_add(nanos); }
    void set(std::uint64_t t) { _now.store(t); }
    std::uint64_t sleepCount() const { return _sleeps.load(); }

private:
    std::atomic<std::uint64_t> _now;
    std::atomic<std::uint64_t> _sleeps{0};
};

}  // namespace vd
