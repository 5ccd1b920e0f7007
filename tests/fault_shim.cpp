// A library that the end-to-end tests preload into the POSIX program (LD_PRELOAD), so that
// the real backend meets the failures that real files seldom give: it stands between the
// program and the C library's open, read, write, close, tcsetattr, sched_yield, pipe and
// pthread_create, and, with a clock of the test's, clock_gettime and pselect. Its environment
// variables:
//
//   FAULT_SHIM_PATH    a pattern (fnmatch) of the paths whose descriptors it watches
//   FAULT_SHIM_CALL    read, write, close, fchmod or restore: the call to fail on a watched
//                      descriptor (restore is a tcsetattr that gives a watched terminal that
//                      is out of canonical mode its canonical mode back: settings put back);
//                      pipe or pthread_create: the call to fail, whatever it is for (a
//                      pthread_create that fails returns the error and starts no thread)
//   FAULT_SHIM_AT      which call of that kind fails, 1 for the first
//   FAULT_SHIM_ERRNO   the error it fails with (a close still closes, as Linux does); 0 for
//                      a write makes it take nothing and report no error, as a faulty file
//                      system's may
//   FAULT_SHIM_EVERY   when set, every later call of that kind fails too
//   FAULT_SHIM_HOLD    when set, the call does not fail but waits for ever, as one that the
//                      kernel holds (a hard NFS mount, a FUSE server that ignores interrupts):
//                      it blocks every signal and waits in sigwaitinfo for none, so that no
//                      handler runs inside it and only a signal that ends the process ends it
//   FAULT_SHIM_WAIT    when set, the call first waits until a signal handler has run (as one
//                      waiting for a device that the signal interrupts), then fails as set
//   FAULT_SHIM_FAULT   when set, the call faults instead, as a fault of the program's own
//                      would inside it: with SIGFPE's number a division by zero, with SIGBUS's
//                      a read of a mapped page beyond its file's end, with SIGILL's an illegal
//                      instruction (x86's ud2), and otherwise a write to a page that nothing
//                      may write (SIGSEGV)
//   FAULT_SHIM_RELEASE with FAULT_SHIM_HOLD, a file whose creation ends the hold: the call is
//                      then made, late, as it would have been
//   FAULT_SHIM_MARK    a file created when the first call fails, waits or holds
//   FAULT_SHIM_DRAIN   when set, every watched read waits until whoever reads standard
//                      output, when that is a pipe, has read all that was written to it:
//                      each read of the pipe then holds what one write put in
//   FAULT_SHIM_REPORT  a file that receives, at the exit, the calls counted on watched
//                      descriptors (read, write, close, fchmod, fchown), the opens of watched
//                      paths, the calls of sched_yield, pipe and pthread_create, one "name
//                      count" per line, "write_calls" with the write system calls that the
//                      process made before its exit handlers ran, its C library's own
//                      included (Linux's /proc/self/io; -1 when unknown),
//                      "create_mode" with every permission bit that a call creating a
//                      watched file asked for (-1 when none was created), and "exposed": how
//                      often a watched file's group bits were open to a group other than
//                      FAULT_SHIM_GROUP (at its creation, or after an fchmod or fchown)
//   FAULT_SHIM_GROUP   the one group that may have a watched file's group bits
//   FAULT_SHIM_SWAP    a file (a FIFO, a folder) put in place of the first watched path that
//                      is opened, just before the open: the name changed after the program
//                      looked at it
//   FAULT_SHIM_SWAP_AFTER  when set, the swap is made just after that open instead: the name
//                      changed after the program opened it for a look
//   FAULT_SHIM_CLOCK   a file that holds the program's monotonic clock (CLOCK_MONOTONIC), in
//                      milliseconds as decimal text, which stands still until the test writes
//                      another time there (best by renaming a new file over it); a pselect
//                      with a time limit waits until that clock has passed it, or a signal
//                      handler has run, and looks at the clock every few milliseconds
//   FAULT_SHIM_REFUSE  system calls that a seccomp filter (refused_calls.h), set up before the
//                      program starts, refuses with EPERM, separated by commas: rt_sigtimedwait,
//                      pselect, tgkill, and alarm (setitimer with it); where no filter can be set
//                      up, the process ends at once with ShimCannotRefuse
//
// A variable that starts with FAULT_SHIM_ and is none of these, a FAULT_SHIM_CALL that is no
// call the shim can fail, or a FAULT_SHIM_REFUSE name that the filter does not know, ends the
// process as the shim is loaded, before the program's main, with ShimRefusesSetting and a line
// on standard error that names it: a test that misspells one would otherwise inject nothing,
// and could pass.
//
// Only descriptors opened on a matching path are watched, so standard output and anything else
// the program writes are left alone. A file opened again through /proc/self/fd/N is watched
// when N is.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault_shim_status.h"
#include "support/refused_calls.h"

namespace {

enum Call { Read, Write, Close, ModeChange, Restore, PipeCreation, ThreadStart, CallCount };
const char* const callNames[] = {"read", "write", "close", "fchmod", "restore", "pipe", "pthread_create"};
static_assert(sizeof callNames / sizeof *callNames == CallCount);

// Every variable the shim reads, in one table: settings() reads them by these names, and the
// check at load refuses any other that starts with the prefix.
enum Variable {
    PathVariable,
    CallVariable,
    AtVariable,
    ErrnoVariable,
    EveryVariable,
    HoldVariable,
    WaitVariable,
    FaultVariable,
    ReleaseVariable,
    MarkVariable,
    DrainVariable,
    ReportVariable,
    GroupVariable,
    SwapVariable,
    SwapAfterVariable,
    RefuseVariable,
    ClockVariable,
    VariableCount
};
const char* const variableNames[] = {
    "FAULT_SHIM_PATH",   "FAULT_SHIM_CALL",   "FAULT_SHIM_AT",    "FAULT_SHIM_ERRNO",   "FAULT_SHIM_EVERY",
    "FAULT_SHIM_HOLD",   "FAULT_SHIM_WAIT",   "FAULT_SHIM_FAULT", "FAULT_SHIM_RELEASE", "FAULT_SHIM_MARK",
    "FAULT_SHIM_DRAIN",  "FAULT_SHIM_REPORT", "FAULT_SHIM_GROUP", "FAULT_SHIM_SWAP",    "FAULT_SHIM_SWAP_AFTER",
    "FAULT_SHIM_REFUSE", "FAULT_SHIM_CLOCK",
};
static_assert(sizeof variableNames / sizeof *variableNames == VariableCount);
const char VariablePrefix[] = "FAULT_SHIM_";

const char* variable(Variable which) { return getenv(variableNames[which]); }

// The call of that name, or CallCount.
int callNamed(const char* name) {
    for (int i = 0; i < CallCount; ++i)
        if (strcmp(name, callNames[i]) == 0) return i;
    return CallCount;
}

enum Counted { Opens, GroupChanges, Exposures, CountedCount };

struct Settings {
    const char* pattern = nullptr;
    int failCall = CallCount;  // CallCount: fail nothing
    long failAt = 0;
    int failError = 0;
    bool drain = false;
    const char* report = nullptr;
    const char* swap = nullptr;
    bool swapAfter = false;
    bool every = false;
    bool hold = false;
    bool wait = false;
    int fault = 0;  // the signal of the fault to make; 0: none
    const char* release = nullptr;
    const char* mark = nullptr;
    long group = -1;
    const char* clock = nullptr;
};

constexpr int MaxWatched = 4096;
bool watched[MaxWatched];
long counts[CallCount];
long counted[CountedCount];
long yields = 0;
long createModes = -1;

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);
using ModeFunction = int (*)(int, mode_t);
using OwnerFunction = int (*)(int, uid_t, gid_t);
using YieldFunction = int (*)();
using PipeFunction = int (*)(int*);
using ThreadFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using TerminalSetFunction = int (*)(int, int, const struct termios*);
using ClockFunction = int (*)(clockid_t, struct timespec*);
using SelectFunction = int (*)(int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*);

// The C library's own function of that name, the one this library stands in front of.
template <typename Function>
Function next(Function* kept, const char* name) {
    if (*kept == nullptr) *kept = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return *kept;
}

OpenFunction realOpen(const char* name) {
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

const Settings& settings() {
    static Settings loaded;
    static bool done = false;
    if (!done) {
        done = true;
        loaded.pattern = variable(PathVariable);
        const char* call = variable(CallVariable);
        if (call != nullptr) loaded.failCall = callNamed(call);
        const char* at = variable(AtVariable);
        loaded.failAt = at != nullptr ? strtol(at, nullptr, 10) : 0;
        const char* error = variable(ErrnoVariable);
        loaded.failError = error != nullptr ? static_cast<int>(strtol(error, nullptr, 10)) : 0;
        loaded.drain = variable(DrainVariable) != nullptr;
        loaded.report = variable(ReportVariable);
        loaded.swap = variable(SwapVariable);
        loaded.swapAfter = variable(SwapAfterVariable) != nullptr;
        loaded.every = variable(EveryVariable) != nullptr;
        loaded.hold = variable(HoldVariable) != nullptr;
        loaded.wait = variable(WaitVariable) != nullptr;
        const char* fault = variable(FaultVariable);
        if (fault != nullptr) {
            int named = static_cast<int>(strtol(fault, nullptr, 10));
            loaded.fault = named == SIGFPE || named == SIGBUS || named == SIGILL ? named : SIGSEGV;
        }
        loaded.mark = variable(MarkVariable);
        loaded.release = variable(ReleaseVariable);
        const char* group = variable(GroupVariable);
        loaded.group = group != nullptr ? strtol(group, nullptr, 10) : -1;
        loaded.clock = variable(ClockVariable);
    }
    return loaded;
}

// Puts the swap file in place of path, once, when path is a watched one and this is the moment
// (before the open, or after it) chosen.
void swapAround(const char* path, bool afterOpening) {
    static bool swapped = false;
    const Settings& s = settings();
    if (swapped || s.swapAfter != afterOpening || s.swap == nullptr || s.pattern == nullptr || path == nullptr ||
        fnmatch(s.pattern, path, 0) != 0)
        return;
    swapped = true;
    unlink(path);
    rename(s.swap, path);
}

bool isWatched(int fd) { return fd >= 0 && fd < MaxWatched && watched[fd]; }

void remember(int fd, const char* path) {
    if (fd < 0 || fd >= MaxWatched) return;
    const char* pattern = settings().pattern;
    const char* const self = "/proc/self/fd/";
    bool matches = pattern != nullptr && path != nullptr && fnmatch(pattern, path, 0) == 0;
    if (path != nullptr && strncmp(path, self, strlen(self)) == 0)
        matches = isWatched(static_cast<int>(strtol(path + strlen(self), nullptr, 10)));
    watched[fd] = matches;
    if (matches) ++counted[Opens];
}

// Counts a moment at which a watched file's group bits are open to a group they are not for.
void checkExposure(int fd) {
    struct stat status;
    if (!isWatched(fd) || fstat(fd, &status) != 0) return;
    if ((status.st_mode & 0070) != 0 && static_cast<long>(status.st_gid) != settings().group) ++counted[Exposures];
}

void markOnce() {
    static bool marked = false;
    const char* path = settings().mark;
    if (marked || path == nullptr) return;
    marked = true;
    int fd = realOpen("open")(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) realClose()(fd);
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
    while (access(release, F_OK) != 0) poll(nullptr, 0, 1);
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

// Counts a call on a watched descriptor and tells whether it is the one to fail; errno is
// then set. A call to hold returns only once released, and is then made.
bool strikes(Call call) {
    ++counts[call];
    const Settings& s = settings();
    if (s.failCall != call || counts[call] < s.failAt || (counts[call] > s.failAt && !s.every)) return false;
    markOnce();
    if (s.hold) {
        hold();
        return false;
    }
    if (s.wait) pause();
    if (s.fault != 0) fault(s.fault);
    errno = s.failError;
    return true;
}

// Waits until standard output, when it is a pipe, holds nothing unread.
void waitForStandardOutputToBeRead() {
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    int unread = 0;
    while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0) poll(nullptr, 0, 1);
}

bool needsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

void rememberCreation(int fd, int flags, mode_t mode) {
    if (!isWatched(fd) || !needsMode(flags)) return;
    createModes = (createModes < 0 ? 0 : createModes) | static_cast<long>(mode);
}

int openAndRemember(const char* name, const char* path, int flags, mode_t mode) {
    swapAround(path, false);
    int fd = realOpen(name)(path, flags, mode);
    remember(fd, path);
    swapAround(path, true);
    rememberCreation(fd, flags, mode);
    if (needsMode(flags)) checkExposure(fd);
    return fd;
}

int openAtAndRemember(const char* name, int folder, const char* path, int flags, mode_t mode) {
    swapAround(path, false);
    int fd = realOpenAt(name)(folder, path, flags, mode);
    remember(fd, path);
    swapAround(path, true);
    rememberCreation(fd, flags, mode);
    if (needsMode(flags)) checkExposure(fd);
    return fd;
}

// Whether settings give a terminal that is out of canonical mode its canonical mode back.
bool putsCanonicalModeBack(int fd, const struct termios* settings) {
    struct termios now;
    return settings != nullptr && (settings->c_lflag & ICANON) != 0 && tcgetattr(fd, &now) == 0 &&
           (now.c_lflag & ICANON) == 0;
}

// The program's monotonic clock in nanoseconds, as the test's clock file has it; -1 when the
// file cannot be read.
long long programClock() {
    int fd = realOpen("open")(settings().clock, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[32];
    ssize_t got = realRead()(fd, text, sizeof text - 1);
    realClose()(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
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

// Ends the process with the setting that the shim cannot act on (a whole entry of the
// environment, or a variable and its value), and why.
[[noreturn]] void refuseSetting(const char* entry, const char* value, const char* why) {
    char text[512];
    int length = snprintf(text, sizeof text, "fault_shim: %s%s%s: %s\n", entry, value != nullptr ? "=" : "",
                          value != nullptr ? value : "", why);
    if (length > 0) realWrite()(STDERR_FILENO, text, strlen(text));
    _exit(ShimRefusesSetting);
}

bool isShimVariable(const char* entry) {
    size_t length = strcspn(entry, "=");
    for (const char* name : variableNames)
        if (strlen(name) == length && strncmp(entry, name, length) == 0) return true;
    return false;
}

// Before anything else: a setting the shim cannot act on ends the process, and then the filter
// is set up, which ends it where it cannot be.
__attribute__((constructor)) void checkSettingsAndRefuseNamedCalls() {
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (strncmp(*entry, VariablePrefix, sizeof VariablePrefix - 1) == 0 && !isShimVariable(*entry))
            refuseSetting(*entry, nullptr, "no variable of the fault shim");
    const char* call = variable(CallVariable);
    if (call != nullptr && callNamed(call) == CallCount)
        refuseSetting(variableNames[CallVariable], call, "no call that the fault shim can fail");
    const char* names = variable(RefuseVariable);
    if (names != nullptr && !knowsRefusableCalls(names))
        refuseSetting(variableNames[RefuseVariable], names, "a call that the filter does not know");
    if (names != nullptr && *names != '\0' && !refuseCallsWithSeccomp(names)) _exit(ShimCannotRefuse);
}

// The write system calls that the process has made so far, whatever made them; -1 when unknown.
long writeCalls() {
    int fd = realOpen("open")("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    ssize_t got = realRead()(fd, text, sizeof text - 1);
    realClose()(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* at = strstr(text, "syscw: ");
    return at != nullptr ? strtol(at + strlen("syscw: "), nullptr, 10) : -1;
}

__attribute__((destructor)) void writeReport() {
    const char* path = settings().report;
    if (path == nullptr) return;
    const long calls = writeCalls();
    char text[1024];
    int length = snprintf(text, sizeof text,
                          "sched_yield %ld\ncreate_mode %ld\nopen %ld\nfchown %ld\nexposed %ld\nwrite_calls %ld\n",
                          yields, createModes, counted[Opens], counted[GroupChanges], counted[Exposures], calls);
    for (int i = 0; i < CallCount && length > 0 && static_cast<size_t>(length) < sizeof text; ++i)
        length +=
            snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s %ld\n", callNames[i], counts[i]);
    int fd = realOpen("open")(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (length > 0 && static_cast<size_t>(length) < sizeof text) realWrite()(fd, text, static_cast<size_t>(length));
    realClose()(fd);
}

}  // namespace

// The mode that open and openat take after the flags when they may create a file; a macro, as
// only the variadic function itself can read its arguments.
#define MODE_AFTER(flags)                 \
    mode_t mode = 0;                      \
    if (needsMode(flags)) {               \
        va_list arguments;                \
        va_start(arguments, flags);       \
        mode = va_arg(arguments, mode_t); \
        va_end(arguments);                \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    MODE_AFTER(flags);
    return openAndRemember("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_AFTER(flags);
    return openAndRemember("open64", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    MODE_AFTER(flags);
    return openAtAndRemember("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    MODE_AFTER(flags);
    return openAtAndRemember("openat64", folder, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
    if (isWatched(fd)) {
        if (settings().drain) waitForStandardOutputToBeRead();
        if (strikes(Read)) return -1;
    }
    return realRead()(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (isWatched(fd) && strikes(Write)) return settings().failError == 0 ? 0 : -1;
    return realWrite()(fd, data, size);
}

int close(int fd) {
    bool watching = isWatched(fd);
    if (watching) watched[fd] = false;
    int result = realClose()(fd);
    if (watching && strikes(Close)) return -1;
    return result;
}

int fchmod(int fd, mode_t mode) {
    if (isWatched(fd) && strikes(ModeChange)) return -1;
    int result = realFchmod()(fd, mode);
    checkExposure(fd);
    return result;
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (isWatched(fd)) ++counted[GroupChanges];
    int result = realFchown()(fd, owner, group);
    checkExposure(fd);
    return result;
}

int sched_yield() {
    ++yields;
    return realYield()();
}

int tcsetattr(int fd, int when, const struct termios* settings) {
    if (isWatched(fd) && putsCanonicalModeBack(fd, settings) && strikes(Restore)) return -1;
    return realTcsetattr()(fd, when, settings);
}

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

int pipe(int ends[2]) {
    if (strikes(PipeCreation)) return -1;
    return realPipe()(ends);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    if (strikes(ThreadStart)) return errno;
    return realPthreadCreate()(thread, attributes, start, argument);
}

}  // extern "C"
