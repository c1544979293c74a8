/*
 * Counts beeps atomically and passes each one to a replaceable handler guarded by a mutex.
 */
#include "platform/Beep.h"

#include <memory>
#include <mutex>

namespace vd {

namespace {
std::atomic<int> gCount{0};
std::mutex gMutex;
std::function<void()> gHandler;
}  // namespace

void Beep::beep() {
    gCount.fetch_add(1);
    std::function<void()> h;
    {
        std::lock_guard lock(gMutex);
        // Copied so that it runs outside the lock: a handler may then call setHandler() without
        // deadlocking.
        h = gHandler;
    }
    if (h) h();
}

void Beep::setHandler(std::function<void()> handler) {
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

int Beep::count() { return gCount.load(); }
void Beep::resetCount() { gCount.store(0); }

}  // namespace vd
