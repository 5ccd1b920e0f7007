// The faults that the fault shim makes of the call it is set to fail: an error, a hold that
// only the end of the process or a release file ends, a wait for a signal handler or a release
// file, or a fault
// as of the program's own code; the first of them marked by a file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "fault_shim_internal.h"

namespace faultShim {
namespace {

void markOnce() {
    static bool marked = false;
    const char* path = settings().mark;
    if (marked || path == nullptr) return;
    marked = true;
    int fd = realOpen("open")(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) realClose()(fd);
}

void awaitRelease(const char* release) {
    while (access(release, F_OK) != 0) poll(nullptr, 0, 1);
}

// A wait that nothing but the end of the process ends, or, with a release file, its creation.
void hold() {
    sigset_t all, none, found;
    sigfillset(&all);
    sigemptyset(&none);
    pthread_sigmask(SIG_BLOCK, &all, &found);
    const char* release = settings().release;
    if (release == nullptr)
        for (;;) sigwaitinfo(&none, nullptr);
    awaitRelease(release);
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
}

// Faults as the program's own code would: the instruction is made again when a handler returns,
// and faults again.
void fault(int signal) {
    if (signal == SIGFPE) {
        // Neither operand is known, or 1 / x would be a comparison.
        volatile int one = 1, zero = 0;
        volatile int quotient = one / zero;
        (void)quotient;
    } else if (signal == SIGILL) {
        __builtin_trap();
    } else if (signal == SIGBUS) {
        // An empty file mapped: its first page lies beyond the end.
        int fd = memfd_create("fault_shim", MFD_CLOEXEC);
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        realClose()(fd);
        (void)*static_cast<volatile char*>(page);
    } else {
        *static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1;
    }
}

}  // namespace

bool strikes(Call call) {
    ++counts[call];
    const Settings& s = settings();
    if (s.failCall != call || counts[call] < s.failAt || (counts[call] > s.failAt && !s.every)) return false;
    markOnce();
    if (s.hold) {
        hold();
        return false;
    }
    if (s.wait) {
        if (s.release != nullptr)
            awaitRelease(s.release);
        else
            pause();
    }
    if (s.fault != 0) fault(s.fault);
    errno = s.failError;
    return true;
}

}  // namespace faultShim
