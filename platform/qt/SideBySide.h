#pragma once
// Runs independent pieces of one job side by side: the calling thread takes
// pieces and so do up to n - 1 threads of Qt's global pool, and the call
// returns when every piece has run. A helper the pool has not started by the
// time the caller runs out of pieces is taken back, never waited for, so a
// busy pool only leaves the caller to do the work alone. The pieces must not
// touch what the others touch, nor anything main-thread-only (widgets,
// notifications, undo); the caller is blocked meanwhile, so they may read
// what it reads.

#include <cstddef>
#include <functional>

namespace vd {

void sideBySide(std::size_t n, const std::function<void(std::size_t)>& piece);

}  // namespace vd
