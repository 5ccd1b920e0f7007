#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/kept_error.h"
#include "platform/posix/signals.h"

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

FileHandle refused(int error) {
    keepError(error);
    return InvalidFile;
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
    // The name may have changed since: O_NONBLOCK keeps the open of what it names now from
    // waiting, and the check is made again on what was opened.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refused(errno);
    int refusal = fstat(fd, &status) != 0 ? errno : refusalOf(status);
    if (refusal != 0) {
        close(fd);
        return refused(refusal);
    }
    return FileHandle{fd};
}

FileHandle createNewFile(const char* path) {
    // O_EXCL refuses any existing name, a dangling symbolic link included.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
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
