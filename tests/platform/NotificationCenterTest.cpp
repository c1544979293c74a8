/*
 * Exercises the path of a post to its observers: matched by name and sender, skipped once removed,
 * handed over from another thread, and held back until released. The tests build a fresh center
 * apiece, so counts start at zero. The cross-thread test also goes through the shared main queue,
 * which it drains by hand in place of an event loop. Observers capture locals by reference, so
 * delivery has to happen before the test body ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

using namespace vd;

TEST(NotificationCenter, FiltersByNameAndObject) {
    NotificationCenter nc;
    int a = 0, b = 0, all = 0;
    int sender1 = 0, sender2 = 0;
    auto t1 = nc.addObserver("A", nullptr, [&](const Notification&) { ++a; });
    auto t2 = nc.addObserver("A", &sender1, [&](const Notification&) { ++b; });
    // An empty name with a null object matches any post, so this counter reaches 3. The first
    // observer takes "A" from either sender, 2, and the second only the "A" from sender1, 1.
    auto t3 = nc.addObserver("", nullptr, [&](const Notification&) { ++all; });
    nc.post("A", &sender2);
    nc.post("A", &sender1);
    nc.post("B");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(all, 3);
    nc.removeObserver(t1);
    nc.removeObserver(t2);
    nc.removeObserver(t3);
    EXPECT_EQ(nc.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalled) {
    NotificationCenter nc;
    int second = 0;
    NotificationCenter::Token t2 = 0;
    // The lambda reads t2 when it runs, so it sees the token assigned on the next line and not the
    // initial 0. The check needs this observer to be called before the second one.
    nc.addObserver("X", nullptr, [&](const Notification&) { nc.removeObserver(t2); });
    t2 = nc.addObserver("X", nullptr, [&](const Notification&) { ++second; });
    nc.post("X");
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, TokenRemovesItsObserver) {
    NotificationCenter nc;
    int n = 0;
    {
        ObserverToken tok(nc, nc.addObserver("X", nullptr, [&](const Notification&) { ++n; }));
        nc.post("X");
    }
    nc.post("X");
    EXPECT_EQ(n, 1);
}

TEST(NotificationCenter, PostFromAnotherThreadArrivesOnMain) {
    NotificationCenter nc;
    std::thread::id seen;
    int value = 0;
    nc.addObserver("Worker", nullptr, [&](const Notification& n) {
        seen = std::this_thread::get_id();
        value = std::any_cast<int>(n.userInfo.at("v"));
    });
    std::thread worker([&] { nc.postFromAnyThread("Worker", nullptr, {{"v", 42}}); });
    worker.join();
    EXPECT_EQ(value, 0);  // nothing runs on the worker
    // Exactly one task is expected, so work left in the shared queue by another test would fail
    // this check.
    EXPECT_EQ(MainThread::defaultQueue().drain(), 1);
    EXPECT_EQ(seen, std::this_thread::get_id());
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(MainThread::isMainThread());
}

TEST(NotificationCenter, HeldPostsArriveInOrderWhenTheLastHoldEnds) {
    NotificationCenter nc;
    std::vector<std::string> seen;
    auto t = nc.addObserver("", nullptr, [&](const Notification& n) {
        seen.push_back(n.name);
        // Posted while delivering the held ones: at once, not held again.
        if (n.name == "A") nc.post("C");
    });
    nc.holdPosts();
    nc.holdPosts();
    nc.post("A");
    nc.post("B");
    nc.releasePosts();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(nc.isHoldingPosts());
    nc.releasePosts();
    // "C" is posted from inside the delivery of "A", so it lands before "B", which is still
    // waiting its turn.
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "C", "B"}));
    nc.releasePosts();  // unbalanced: no effect
    nc.post("D");
    EXPECT_EQ(seen.back(), "D");
    nc.removeObserver(t);
}
