#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/system_facilities.h"
#if KAVREN_HAVE_ACL_XATTR
#include <sys/xattr.h>
#endif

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

// Why the opened file cannot be a source, or 0 when it can: besides its kind, a source that is
// standard output itself (kavren log ... >> log) would read its own text back and grow without
// end, as cat's "input file is output file" says.
int refusalOfOpened(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) return errno;
    if (int refusal = refusalOf(status)) return refusal;
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == status.st_dev && output.st_ino == status.st_ino)
        return SourceIsOutputError;
    return 0;
}

// Whether the source may have an access ACL, whose mask its group bits then are. Where the
// system's ACLs cannot be seen, every source is taken to have one.
bool mayHaveAccessControlList(FileHandle file) {
#if KAVREN_HAVE_ACL_XATTR
    return fgetxattr(descriptor(file), "system.posix_acl_access", nullptr, 0) >= 0;
#else
    (void)file;
    return true;
#endif
}

FileHandle refused(int error) {
    keepError(error);
    return InvalidFile;
}

// How often the open of a source under a lease is tried again where the program cannot wait in
// the open itself.
constexpr long LeaseRetryNanoseconds = 100 * 1000 * 1000;

// Opens by name without waiting for a writer or a device, as O_NONBLOCK does; while another
// process holds a lease on the file (Samba's oplocks and NFS delegations reach local files so),
// tries again every 100 ms: each open asks the holder to give the lease up, and the system
// breaks it itself after /proc/sys/fs/lease-break-time. A stop request ends the wait, with
// EINTR as the error. What it opens is whatever the name gives at that moment.
int openByName(const char* path) {
    for (;;) {
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || (errno != EWOULDBLOCK && errno != EINTR)) return fd;
        if (stopRequested()) {
            errno = EINTR;
            return -1;
        }
        if (errno == EWOULDBLOCK) {
            struct timespec pause = {0, LeaseRetryNanoseconds};
            nanosleep(&pause, nullptr);
        }
    }
}

#if KAVREN_HAVE_O_PATH && KAVREN_HAVE_PROC_SELF_FD
int closedKeepingErrno(int fd, int result) {
    int kept = errno;
    close(fd);
    errno = kept;
    return result;
}

// What reopenForReading gives when /proc is missing (a chroot).
constexpr int NoProc = -2;

// Opens for reading the very file that named holds (an O_PATH descriptor of a regular file),
// through /proc: no FIFO or device put in its place since can come in between. It waits in the
// open itself while another process holds a lease, as a reader does, so that the file is had
// the moment the lease is given up; a holder that takes it again at once could otherwise keep
// an open that tries again later out for ever. A stop request ends the wait, with EINTR.
int reopenForReading(int named) {
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", named);
    int fd;
    do {
        fd = open(self, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !stopRequested());
    if (fd < 0 && errno == ENOENT) return NoProc;
    return fd;
}

// Opens the source without acting on anything the name gives that is no regular file: O_PATH
// reads and acts on nothing, not even a FIFO's waiting writer, and only what it found to be a
// regular file is opened for reading. Without /proc the open is made by name again, and a FIFO
// put in place of the file in between is opened (it never waits) before it is refused.
int openSource(const char* path) {
    int named = open(path, O_PATH | O_CLOEXEC);
    if (named < 0) return -1;
    struct stat status;
    if (fstat(named, &status) != 0) return closedKeepingErrno(named, -1);
    if (int refusal = refusalOf(status)) {
        close(named);
        errno = refusal;
        return -1;
    }
    int fd = reopenForReading(named);
    if (fd == NoProc) fd = openByName(path);
    return closedKeepingErrno(named, fd);
}
#else
// Without O_PATH and /proc the name is looked at first and opened afterwards: a FIFO put in its
// place in between is opened (it never waits) before it is refused.
int openSource(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return -1;
    if (int refusal = refusalOf(status)) {
        errno = refusal;
        return -1;
    }
    return openByName(path);
}
#endif

// The umask, which fchmod does not apply; reading it means setting it, so it is set back at once.
mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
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
    int fd = openSource(path);
    if (fd < 0) return refused(errno);
    // Where the name was opened again, it may give another file by then: the check is made
    // again on what was opened.
    if (int refusal = refusalOfOpened(fd)) {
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

PartModel partModelOf(FileHandle source) {
    // Only the read and write bits are taken: a part is no program, and set-user-ID or sticky
    // bits mean nothing on it. The owner, who has just read the source, may always read and
    // write the parts, or could not join them. With an access control list the group bits are
    // its mask, the most that any named user or group may have, not what the owning group has,
    // so the parts' group gets nothing then, nor where access lists cannot be seen. Without the
    // source's mode, the part is its owner's alone.
    PartModel model;
    struct stat status;
    mode_t mode = 0600;
    if (fstat(descriptor(source), &status) == 0) {
        mode |= status.st_mode & 0066;
        if (mayHaveAccessControlList(source)) mode &= static_cast<mode_t>(~0070);
        model.group = static_cast<int64_t>(status.st_gid);
    }
    model.permissions = mode & ~currentUmask();
    return model;
}

FileHandle createNewFile(const char* path, PartModel* model) {
    // A part whose group bits give nothing, or whose group is known to be the source's, is
    // created with its bits at once. Otherwise the group a new file gets (the user's, or a
    // set-group-ID folder's) may let members of another group in: the part is created with its
    // owner's bits only, given the source's group (a member of that group may give it), and only
    // then its group's bits, or none where the group could not be given. The first part shows
    // which group the folder gives, and the later ones take that from the model.
    const mode_t bits = static_cast<mode_t>(model->permissions);
    const bool groupMatters = (bits & 0070) != 0 && model->group >= 0;
    const bool atOnce = !groupMatters || model->newFilesGroup == PartGroup::Source;
    // O_EXCL refuses any existing name, a dangling symbolic link included.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, atOnce ? bits : (bits & 0700));
    if (fd < 0) {
        failed();
        return InvalidFile;
    }
    if (atOnce) return FileHandle{fd};
    const gid_t group = static_cast<gid_t>(model->group);
    if (model->newFilesGroup == PartGroup::NotKnownYet) {
        struct stat status;
        model->newFilesGroup = fstat(fd, &status) == 0 && status.st_gid == group ? PartGroup::Source : PartGroup::Other;
    }
    mode_t mode = bits;
    if (model->newFilesGroup == PartGroup::Other && fchown(fd, static_cast<uid_t>(-1), group) != 0)
        mode &= static_cast<mode_t>(~0070);
    // A file system that keeps no such bits (FAT, where the mount sets them) refuses the change:
    // the part then stays as it was created, never more open than its owner's.
    fchmod(fd, mode);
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
