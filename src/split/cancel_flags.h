// The cancel request: two process-wide flags, which the copy loop reads at the top of each pass,
// and the one function that sets them. A request is never withdrawn.
#pragma once

#include <atomic>

// Lock-free, so that setting them never waits, whichever thread does it. cancelRequestedByUser is
// a stop the user asked for (Ctrl+C, Ctrl+Break, the console closed; on POSIX SIGINT, SIGQUIT,
// SIGHUP); cancelRequested, a stop the user did not ask for (a logoff or a shutdown; on POSIX
// SIGTERM). That is the name the run's contract gives it, kept although it reads as any stop.
inline std::atomic<bool> cancelRequestedByUser{false};
inline std::atomic<bool> cancelRequested{false};

static_assert(std::atomic<bool>::is_always_lock_free);

// Asks a running split to stop at its next pass. Called from the console event handler, on a
// thread other than the split's (the system's on Win32, the split's signal thread on POSIX).
inline void requestCancel(bool byUser) {
    if (byUser)
        cancelRequestedByUser.store(true);
    else
        cancelRequested.store(true);
}
