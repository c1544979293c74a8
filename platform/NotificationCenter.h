#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vd {

// A named notification with an optional sender and extra values.
struct Notification {
    std::string name;
    const void* object = nullptr;  // sender identity; only compared, never owned
    std::map<std::string, std::any> userInfo;
};

// Named notifications delivered to observers on the main thread.
//
// post() delivers synchronously, in registration order, and must be called on
// the main thread. postFromAnyThread() queues the post to the main thread, so a
// worker thread never runs observers itself. An observer registered with a
// name receives only that name (an empty name: every notification); one
// registered with an object receives only posts from that object (null: any).
// Observers may add or remove observers while a post is being delivered; an
// observer removed during a post is not called afterwards.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    // Ends the default centre: the program calls it last, once nothing that
    // observes it is left. A later defaultCenter() makes a new one.
    static void endDefault();

    Token addObserver(const std::string& name, const void* object, Handler handler);
    void removeObserver(Token token);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr,
              std::map<std::string, std::any> userInfo = {});
    void postFromAnyThread(const std::string& name, const void* object = nullptr,
                           std::map<std::string, std::any> userInfo = {});

    // Holds main-thread posts back (nesting counts): while held, post()
    // queues; when the last hold ends, the queued posts are delivered in
    // order. A song command holds posts so that observers run after it has
    // released the model lock.
    void holdPosts();
    void releasePosts();
    bool isHoldingPosts() const { return _held > 0; }

    std::size_t observerCount() const;

private:
    void deliver(const Notification& notification);

    struct Entry {
        Token token;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    Token _next = 1;
    // Main thread only.
    int _held = 0;
    std::vector<Notification> _heldPosts;
};

// Removes its observer when it goes away.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter& center, NotificationCenter::Token token)
        : _center(&center), _token(token) {}
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ObserverToken(ObserverToken&& o) noexcept { *this = std::move(o); }
    ObserverToken& operator=(ObserverToken&& o) noexcept {
        if (this != &o) { reset(); _center = o._center; _token = o._token; o._center = nullptr; }
        return *this;
    }
    ~ObserverToken() { reset(); }
    void reset() { if (_center) _center->removeObserver(_token); _center = nullptr; }

private:
    NotificationCenter* _center = nullptr;
    NotificationCenter::Token _token = 0;
};

}  // namespace vd
