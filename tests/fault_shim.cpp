// The fault shim's core: the calls it stands in front of (open, read, write, close, fchmod,
// fchown, tcsetattr, sched_yield, pipe and pthread_create; its clock's are in
// fault_shim_clock.cpp), the descriptors it watches, what it counts on them, and the report of
// the counts at the exit. Its variables are described, and read, in fault_shim_settings.cpp.
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault_shim_internal.h"

long faultShim::counts[faultShim::CallCount];

using namespace faultShim;

namespace {

enum Counted { Opens, GroupChanges, Exposures, CountedCount };

constexpr int MaxWatched = 4096;
bool watched[MaxWatched];
long counted[CountedCount];
long yields = 0;
long createModes = -1;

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

// The write system calls that the process has made so far, whatever made them; -1 when unknown.
long writeCalls() {
    char text[1024];
    if (!readFileStart("/proc/self/io", text, sizeof text)) return -1;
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
    if (isWatched(fd) && strikes(SettingsChange)) return -1;
    if (isWatched(fd) && faultShim::settings().adjust && settings != nullptr && (settings->c_lflag & ICANON) == 0) {
        struct termios adjusted = *settings;
        adjusted.c_cflag ^= CSTOPB;
        return realTcsetattr()(fd, when, &adjusted);
    }
    return realTcsetattr()(fd, when, settings);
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
