#pragma once
// The song's model lock: a mutex that lets a waiting reader go first.
//
// The playback thread takes it (lock) for each beat's gathering, which lasts
// well under a millisecond; the main thread takes it (lockForCommand) for a
// whole command. A plain mutex is not fair: commands run back to back could
// take it again and again before the woken playback thread gets to run, and
// its beats would go out late. So a command that finds the playback thread
// waiting lets it have the lock first (waiting a bounded time, before it
// holds the lock, never while it holds it).

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class KxModelLock {
public:
    // The longest a command lets a waiting reader go first.
    static constexpr std::chrono::milliseconds kReaderGrace{50};

    // BasicLockable, for std::lock_guard on the reading side.
    void lock() {
        _waiting.fetch_add(1, std::memory_order_acq_rel);
        _mutex.lock();
        _waiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    void unlock() { _mutex.unlock(); }
    bool try_lock() { return _mutex.try_lock(); }

    // The main thread's command.
    void lockForCommand() {
        const auto until = std::chrono::steady_clock::now() + kReaderGrace;
        while (_waiting.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        _mutex.lock();
    }

private:
    std::mutex _mutex;
    std::atomic<int> _waiting{0};
};
