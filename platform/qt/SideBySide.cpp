/*
 * Shares n pieces between the calling thread and helpers from Qt's global pool, each taking the
 * next index from an atomic counter until none is left. The caller works too, so everything gets
 * done even when the pool is busy.
 */
#include "platform/qt/SideBySide.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace vd {

namespace {

class Helper final : public QRunnable {
public:
    // The unique_ptr in sideBySide owns the helper, so the pool must not delete it after run.
    Helper(const std::function<void()>& drain, QSemaphore& done) : _drain(drain), _done(done) { setAutoDelete(false); }
    void run() override {
        _drain();
        _done.release();
    }

private:
    const std::function<void()>& _drain;
    QSemaphore& _done;
};

}  // namespace

void sideBySide(std::size_t n, const std::function<void(std::size_t)>& piece) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // The caller counts as one worker: 3 pieces and 8 pool threads give min(2, 7) = 2 helpers.
    const std::size_t helpers =
        n > 1 ? std::min(n - 1, std::size_t(std::max(0, pool->maxThreadCount() - 1))) : std::size_t(0);
    std::atomic<std::size_t> next{0};
    const std::function<void()> drain = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) piece(i);
    };
    if (helpers == 0) {
        drain();
        return;
    }
    QSemaphore done;
    std::vector<std::unique_ptr<Helper>> asked;
    for (std::size_t k = 0; k < helpers; ++k) {
        asked.push_back(std::make_unique<Helper>(drain, done));
        pool->start(asked.back().get());
    }
    drain();
    int running = 0;
    // A helper still queued is taken back and will never release done, so only the others are
    // waited for. They hold references to locals here, which must outlive them.
    for (const auto& helper : asked)
        if (!pool->tryTake(helper.get())) ++running;
    done.acquire(running);
}

}  // namespace vd
