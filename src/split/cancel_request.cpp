#include <atomic>

#include "split/cancel_flags.h"
#include "split/split_engine.h"

// Lock-free atomics, so that a signal handler may set them.
std::atomic<bool> cancelRequestedByUser{false};
std::atomic<bool> cancelRequested{false};

static_assert(std::atomic<bool>::is_always_lock_free);

void requestCancel(bool byUser) {
    if (byUser)
        cancelRequestedByUser.store(true);
    else
        cancelRequested.store(true);
}
