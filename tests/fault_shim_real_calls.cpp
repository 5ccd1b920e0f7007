// The C library's own functions that the fault shim stands in front of, looked up once each
// behind it (RTLD_NEXT), and the short reads of a file that the shim makes with them.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstring>

#include "fault_shim_internal.h"

namespace faultShim {
namespace {

// Fills the caller's pointer at its first use and returns it from then on. Each function below
// keeps its pointer in a static of its own, so a name is looked up only when first needed.
template <typename Function>
Function next(Function* kept, const char* name) {
    // RTLD_NEXT searches the libraries after this one; a plain lookup could find the shim's own
    // function, which would then call itself without end.
    if (*kept == nullptr) *kept = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return *kept;
}

}  // namespace

OpenFunction realOpen(const char* name) {
    // One pointer for each spelling: any name but "open" shares the second, which keeps whichever
    // was looked up first.
    static OpenFunction open = nullptr, open64 = nullptr;
    return next(strcmp(name, "open") == 0 ? &open : &open64, name);
}

OpenAtFunction realOpenAt(const char* name) {
    static OpenAtFunction openat = nullptr, openat64 = nullptr;
    return next(strcmp(name, "openat") == 0 ? &openat : &openat64, name);
}

ReadFunction realRead() {
    static ReadFunction kept = nullptr;
    return next(&kept, "read");
}

WriteFunction realWrite() {
    static WriteFunction kept = nullptr;
    return next(&kept, "write");
}

CloseFunction realClose() {
    static CloseFunction kept = nullptr;
    return next(&kept, "close");
}

ModeFunction realFchmod() {
    static ModeFunction kept = nullptr;
    return next(&kept, "fchmod");
}

OwnerFunction realFchown() {
    static OwnerFunction kept = nullptr;
    return next(&kept, "fchown");
}

YieldFunction realYield() {
    static YieldFunction kept = nullptr;
    return next(&kept, "sched_yield");
}

PipeFunction realPipe() {
    static PipeFunction kept = nullptr;
    return next(&kept, "pipe");
}

ThreadFunction realPthreadCreate() {
    static ThreadFunction kept = nullptr;
    return next(&kept, "pthread_create");
}

TerminalSetFunction realTcsetattr() {
    static TerminalSetFunction kept = nullptr;
    return next(&kept, "tcsetattr");
}

ClockFunction realClockGettime() {
    static ClockFunction kept = nullptr;
    return next(&kept, "clock_gettime");
}

SelectFunction realPselect() {
    static SelectFunction kept = nullptr;
    return next(&kept, "pselect");
}

// Makes one read only, so a longer file is cut: a 32-byte buffer takes at most 31 bytes and the
// terminator. The size must be at least 1.
bool readFileStart(const char* path, char* text, size_t size) {
    int fd = realOpen("open")(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = realRead()(fd, text, size - 1);
    realClose()(fd);
    // An empty file counts as unreadable, so programClock gives -1 for it, not time 0.
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}

}  // namespace faultShim
