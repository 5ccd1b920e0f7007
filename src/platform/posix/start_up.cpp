#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "platform/platform.h"
#include "platform/posix/signals.h"
#include "platform/standard_output.h"

void setUpProcess() {
    // First of all: a standard descriptor that the program was started without would be taken
    // by the next file opened, a source or a part, and the console text would go into it. Each
    // closed one is opened on /dev/null, which takes the lowest free number, its own.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);

    ignoreWriteSignals();

    // The system's descriptions in the user's language, converted to the user's character set;
    // nothing else the program does depends on the locale.
    setlocale(LC_MESSAGES, "");
    setlocale(LC_CTYPE, "");

    setUpStandardOutput(isatty(STDOUT_FILENO) != 0);
}
