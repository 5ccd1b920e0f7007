#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/platform.h"
#include "platform/posix/kept_error.h"
#include "platform/posix/split_signals.h"

namespace {

// Keeps errno as the last error and returns false, so a failing call reads as one line.
bool failed() {
    keepError(errno);
    return false;
}

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

// Why a file of this kind cannot be a source, or 0 when it can.
int refusalOf(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return NotRegularFileError;
    return 0;
}

bool hasAccessControlList(FileHandle file) {
#if defined(__linux__)
    return fgetxattr(descriptor(file), "system.posix_acl_access", nullptr, 0) >= 0;
#else
    (void)file;
    return false;
#endif
}

FileHandle refused(int error) {
    keepError(error);
    return InvalidFile;
}

// How often the open of a source under a lease is tried again where the program cannot wait in
// the open itself.
constexpr long LeaseRetryNanoseconds = 100 * 1000 * 1000;

// What openLeased gives when it cannot wait this way: no /proc, or no regular file there.
constexpr int CannotWaitInOpen = -2;

// Waits in the open itself, as a reader does, so that the file is had the moment its lease is
// given up; a holder that takes it again at once could otherwise keep an open that tries again
// later out for ever. The wait is made on the very file that the name gives now: opened by its
// path alone (O_PATH reads and acts on nothing), found to be a regular file, and opened again
// through /proc, so that no FIFO or device can come in between and make it wait. A stop
// request ends the wait, with EINTR.
int openLeased(const char* path) {
    int named = open(path, O_PATH | O_CLOEXEC);
    if (named < 0) return -1;
    struct stat status;
    int fd = CannotWaitInOpen;
    if (fstat(named, &status) == 0 && S_ISREG(status.st_mode)) {
        char self[32];
        snprintf(self, sizeof self, "/proc/self/fd/%d", named);
        do {
            fd = open(self, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR && !stopRequested());
        if (fd < 0 && errno == ENOENT) fd = CannotWaitInOpen;
    }
    int kept = errno;
    close(named);
    errno = kept;
    return fd;
}

// Opens without waiting for a writer or a device, as O_NONBLOCK does, but waits as a reader
// does while another process holds a lease on the file (Samba's oplocks and NFS delegations
// reach local files so): each open asks the holder to give the lease up, and the system breaks
// it itself after /proc/sys/fs/lease-break-time. A stop request ends the wait, with EINTR as
// the error.
int openWithoutWaitingForWriters(const char* path) {
    for (;;) {
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || (errno != EWOULDBLOCK && errno != EINTR)) return fd;
        if (stopRequested()) {
            errno = EINTR;
            return -1;
        }
        if (errno == EWOULDBLOCK) {
            fd = openLeased(path);
            if (fd != CannotWaitInOpen) return fd;
        }
        struct timespec pause = {0, LeaseRetryNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

bool pathExists(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 || failed();
}

bool lookUpFileSize(const char* path, uint64_t* size) {
    struct stat status;
    if (stat(path, &status) != 0) return failed();
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

FileHandle openForReading(const char* path) {
    // Refused before it is opened: opening a FIFO lets a waiting writer in, and opening a
    // device can act on it (a new pseudo-terminal, a rewound tape).
    struct stat status;
    if (stat(path, &status) != 0) return refused(errno);
    if (int refusal = refusalOf(status)) return refused(refusal);
    // The name may have changed since: the open must not wait for what it names now, and the
    // check is made again on what was opened.
    int fd = openWithoutWaitingForWriters(path);
    if (fd < 0) return refused(errno);
    int refusal = fstat(fd, &status) != 0 ? errno : refusalOf(status);
    if (refusal != 0) {
        close(fd);
        return refused(refusal);
    }
    return FileHandle{fd};
}

bool openFileSize(FileHandle file, uint64_t* size) {
    struct stat status;
    if (fstat(descriptor(file), &status) != 0) return failed();
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

FileHandle createNewFile(const char* path, FileHandle model) {
    // The mode is given to the call that creates the file, so that no part is ever more open
    // than its model, not even for a moment. Only the read and write bits are taken: a part is
    // no program, and set-user-ID or sticky bits mean nothing on it. The owner, who has just
    // read the model, may always read and write the parts, or could not join them. With an
    // access control list the group bits are its mask, the most that any named user or group
    // may have, not what the owning group has, so the parts' group gets nothing then. Without
    // the model's mode, the part is its owner's alone.
    struct stat status;
    mode_t mode = 0600;
    if (fstat(descriptor(model), &status) == 0) {
        mode |= status.st_mode & 0066;
        if (hasAccessControlList(model)) mode &= static_cast<mode_t>(~0070);
    }
    // O_EXCL refuses any existing name, a dangling symbolic link included.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        failed();
        return InvalidFile;
    }
    return FileHandle{fd};
}

bool readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* bytesRead) {
    // An interrupted read is made again, unless a stop has been requested: then it fails, and
    // the run ends as the cancellation, never as the end of the data.
    ssize_t got;
    do {
        got = read(descriptor(file), buffer, size);
    } while (got < 0 && errno == EINTR && !stopRequested());
    if (got < 0) return failed();
    *bytesRead = static_cast<uint32_t>(got);
    return true;
}

bool writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* bytesWritten) {
    // Interrupted: as for a read.
    ssize_t put;
    do {
        put = write(descriptor(file), data, size);
    } while (put < 0 && errno == EINTR && !stopRequested());
    *bytesWritten = put > 0 ? static_cast<uint32_t>(put) : 0;
    if (put < 0) return failed();
    if (put == 0) {  // No progress and no error: report it rather than spin.
        keepError(EIO);
        return false;
    }
    return true;
}

bool closeFile(FileHandle file) {
    // On Linux the descriptor is released even when close is interrupted.
    return close(descriptor(file)) == 0 || errno == EINTR || failed();
}

void yieldProcessor() { sched_yield(); }
