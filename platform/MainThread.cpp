/*
 * Passes closures from any thread to the main one, through the installed dispatcher or, when there
 * is none, through a built-in queue. That queue is a locked deque which runs nothing by itself:
 * its work waits until someone calls drain(). The id of the main thread can be replaced at run
 * time, so a mutex guards it.
 */
#include "platform/MainThread.h"

#include <atomic>

namespace vd {

namespace {
std::atomic<Dispatcher*> gDispatcher{nullptr};
std::mutex gMainMutex;
// Until setCurrentThreadAsMain() is called, the thread that runs the static initialisers counts as
// the main one.
std::thread::id gMainId = std::this_thread::get_id();
}  // namespace

void QueueDispatcher::dispatch(std::function<void()> fn) {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(fn));
}

int QueueDispatcher::drain() {
    int ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(_mutex);
            if (_queue.empty()) return ran;
            fn = std::move(_queue.front());
            _queue.pop_front();
        }
        // Runs with the lock released, so fn may itself call dispatch(); the mutex is not
        // recursive and would deadlock if still held.
        fn();
        ++ran;
    }
}

std::size_t QueueDispatcher::pending() const {
    std::lock_guard lock(_mutex);
    return _queue.size();
}

QueueDispatcher& MainThread::defaultQueue() {
    // Never destroyed: work queued at the end holds objects whose release
    // must not run among the static destructors.
    static auto* queue = new QueueDispatcher;
    return *queue;
}

void MainThread::runOnMain(std::function<void()> fn) {
    Dispatcher* d = gDispatcher.load();
    if (d)
        d->dispatch(std::move(fn));
    else
        defaultQueue().dispatch(std::move(fn));
}

void MainThread::runOnMainOrNow(std::function<void()> fn) {
    if (isMainThread())
        fn();
    else
        runOnMain(std::move(fn));
}

bool MainThread::isMainThread() {
    std::lock_guard lock(gMainMutex);
    return std::this_thread::get_id() == gMainId;
}

void MainThread::setCurrentThreadAsMain() {
    std::lock_guard lock(gMainMutex);
    gMainId = std::this_thread::get_id();
}

void MainThread::setDispatcher(Dispatcher* dispatcher) { gDispatcher.store(dispatcher); }

}  // namespace vd
