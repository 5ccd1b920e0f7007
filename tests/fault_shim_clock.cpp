// The program's monotonic clock, when FAULT_SHIM_CLOCK names the test's file of it: the
// fault shim's clock_gettime reads it there, and its pselect waits by it.
#include <sys/select.h>
#include <time.h>

#include <cstdlib>

#include "fault_shim_internal.h"

using namespace faultShim;

namespace {

// The program's monotonic clock in nanoseconds, as the test's clock file has it; -1 when the
// file cannot be read.
long long programClock() {
    char text[32];
    if (!readFileStart(settings().clock, text, sizeof text)) return -1;
    return strtoll(text, nullptr, 10) * 1000000LL;
}

// How often a wait on the program's clock looks at it.
constexpr long ClockLookNs = 5000000L;

// A pselect whose time limit runs on the program's clock: the real pselect waits a few
// milliseconds at a time, each with the caller's sets and mask, until the clock has passed the
// limit, a descriptor is ready, or a signal handler has run.
int pselectOnProgramClock(int count, fd_set* readable, fd_set* writable, fd_set* failed, const struct timespec* wait,
                          const sigset_t* mask) {
    long long start = programClock();
    if (start < 0) return realPselect()(count, readable, writable, failed, wait, mask);
    const long long end = start + wait->tv_sec * 1000000000LL + wait->tv_nsec;
    fd_set* sets[3] = {readable, writable, failed};
    fd_set asked[3];
    for (int i = 0; i < 3; ++i)
        if (sets[i] != nullptr) asked[i] = *sets[i];
    for (;;) {
        long long now = programClock();
        bool over = now >= 0 && now >= end;
        struct timespec look = {0, over ? 0 : ClockLookNs};
        for (int i = 0; i < 3; ++i)
            if (sets[i] != nullptr) *sets[i] = asked[i];
        int result = realPselect()(count, readable, writable, failed, &look, mask);
        if (result != 0 || over) return result;
    }
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock == CLOCK_MONOTONIC && settings().clock != nullptr) {
        long long at = programClock();
        if (at >= 0) {
            now->tv_sec = static_cast<time_t>(at / 1000000000LL);
            now->tv_nsec = static_cast<long>(at % 1000000000LL);
            return 0;
        }
    }
    return realClockGettime()(clock, now);
}

int pselect(int count, fd_set* readable, fd_set* writable, fd_set* failed, const struct timespec* wait,
            const sigset_t* mask) {
    if (settings().clock == nullptr || wait == nullptr)
        return realPselect()(count, readable, writable, failed, wait, mask);
    return pselectOnProgramClock(count, readable, writable, failed, wait, mask);
}

}  // extern "C"
