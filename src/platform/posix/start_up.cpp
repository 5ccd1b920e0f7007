#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "platform/platform.h"
#include "platform/posix/split_signals.h"
#include "platform/standard_output.h"

namespace {

// Fills the closed standard descriptor fd, the lowest free number, with one end of a pipe whose
// other end is closed at once: standard input then reads the end of its data, and the output
// descriptors fail every write with EPIPE (SIGPIPE is ignored), as writes to a closed descriptor
// would, so that a usage screen nobody could get is a failure. A pipe whose other end the
// program kept would fill up and block instead. Unlike /dev/null, a pipe needs no device.
bool fillWithPipe(int fd) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    // The read end has taken fd, which was the lowest free number.
    if (ends[0] != fd) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (fd == STDIN_FILENO) return close(ends[1]) == 0 || errno == EINTR;
    bool moved = dup2(ends[1], fd) == fd;  // closes the read end
    close(ends[1]);
    return moved;
}

bool isClosed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

bool setUpProcess() {
    // First of all: a standard descriptor that the program was started without would be taken
    // by the next file opened, a source or a part, and the console text would go into it. Each
    // closed one gets a pipe's end, which takes the lowest free number, its own. When not even
    // a pipe can be had, the program ends before it opens anything.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (isClosed(fd) && !fillWithPipe(fd)) return false;

    ignoreWriteSignals();

    // The system's descriptions in the user's language, converted to the user's character set;
    // nothing else the program does depends on the locale.
    setlocale(LC_MESSAGES, "");
    setlocale(LC_CTYPE, "");

    setUpStandardOutput(standardOutputIsConsole());
    return true;
}
