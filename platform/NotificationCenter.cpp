#include "platform/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "platform/MainThread.h"

namespace vd {

namespace {
// Made on first use; ended by the program (endDefault) after everything that
// observes it, never by a static destructor, which would run after the
// observers' owners had already gone or before they go.
std::atomic<NotificationCenter*> gDefault{nullptr};
std::mutex gDefaultMutex;
}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    if (NotificationCenter* center = gDefault.load(std::memory_order_acquire)) return *center;
    std::lock_guard lock(gDefaultMutex);
    if (!gDefault.load()) gDefault.store(new NotificationCenter, std::memory_order_release);
    return *gDefault.load();
}

void NotificationCenter::endDefault() {
    std::lock_guard lock(gDefaultMutex);
    delete gDefault.exchange(nullptr);
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* object,
                                                          Handler handler) {
    std::lock_guard lock(_mutex);
    Token t = _next++;
    _entries.push_back({t, name, object, std::make_shared<Handler>(std::move(handler))});
    return t;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(_mutex);
    std::erase_if(_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const Notification& n) {
    if (_held > 0) {
        _heldPosts.push_back(n);
        return;
    }
    deliver(n);
}

void NotificationCenter::holdPosts() { ++_held; }

void NotificationCenter::releasePosts() {
    if (_held == 0 || --_held > 0) return;
    // Observers may post again (delivered at once now) or hold again (queued
    // behind what is still to be delivered here).
    std::vector<Notification> posts;
    posts.swap(_heldPosts);
    for (const auto& n : posts) post(n);
}

void NotificationCenter::deliver(const Notification& n) {
    // Take a snapshot so observers may change the registrations while they
    // run; each handler is re-checked before it is called so one removed
    // during this post is not called.
    std::vector<std::pair<Token, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(_mutex);
        for (auto& e : _entries)
            if ((e.name.empty() || e.name == n.name) && (!e.object || e.object == n.object))
                targets.emplace_back(e.token, e.handler);
    }
    for (auto& [token, handler] : targets) {
        bool live;
        {
            std::lock_guard lock(_mutex);
            live = std::any_of(_entries.begin(), _entries.end(), [t = token](const Entry& e) { return e.token == t; });
        }
        if (live) (*handler)(n);
    }
}

void NotificationCenter::post(const std::string& name, const void* object, std::map<std::string, std::any> userInfo) {
    post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::postFromAnyThread(const std::string& name, const void* object,
                                           std::map<std::string, std::any> userInfo) {
    Notification n{name, object, std::move(userInfo)};
    MainThread::runOnMain([this, n = std::move(n)] { post(n); });
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(_mutex);
    return _entries.size();
}

}  // namespace vd
