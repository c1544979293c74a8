#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <thread>

namespace vd {

// Hands work to the main thread. Every thread other than the main one uses
// runOnMain and never blocks waiting for the main thread, so the main thread
// may join those threads without a deadlock.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Queue fn to run later on the main thread; callable from any thread.
    virtual void dispatch(std::function<void()> fn) = 0;
};

// The dispatcher of tests and tools without an event loop: work is queued
// until the owner drains it on the main thread.
class QueueDispatcher : public Dispatcher {
public:
    void dispatch(std::function<void()> fn) override;
    // Runs queued work, including work queued while draining; returns how many ran.
    int drain();
    std::size_t pending() const;

private:
    mutable std::mutex _mutex;
    std::deque<std::function<void()>> _queue;
};

class MainThread {
public:
    // Queues fn on the main thread through the installed dispatcher.
    static void runOnMain(std::function<void()> fn);
    // Runs fn now when called on the main thread, else queues it.
    static void runOnMainOrNow(std::function<void()> fn);
    static bool isMainThread();
    // The calling thread becomes the main thread (the app and test mains call this).
    static void setCurrentThreadAsMain();
    // Installs the dispatcher (not owned; null restores the built-in queue).
    static void setDispatcher(Dispatcher* dispatcher);
    // The built-in queue used when no other dispatcher is installed.
    static QueueDispatcher& defaultQueue();
};

}  // namespace vd
