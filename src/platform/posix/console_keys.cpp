// The console keyboard is the controlling terminal, opened for each key read or test and put
// into non-canonical mode only for as long as the call lasts.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/console_keys.h"
#include "platform/posix/signals.h"

namespace {

constexpr int SequenceMaxBytes = 16;

// The second code that the Win32 console gives Ctrl+@ (Ctrl+2), whose byte is NUL.
constexpr int CtrlAtSecondCode = 3;

// Codes of a key already taken from the terminal but not handed out yet: the second code of an
// extended key, or a whole key that the key test had to read to see that it was there.
int pendingCodes[2];
int pendingCount = 0;

int takePending() {
    int code = pendingCodes[0];
    pendingCodes[0] = pendingCodes[1];
    --pendingCount;
    return code;
}

int openTerminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

struct RawTerminal {
    int fd;
    struct termios cooked;
};

// A job in the background that changes the terminal's settings is stopped (SIGTTOU) until the
// shell brings it to the foreground; the call then returns EINTR, and is made again.
bool setTerminal(int fd, const struct termios& settings) {
    int result;
    do {
        result = tcsetattr(fd, TCSANOW, &settings);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Makes the terminal raw: no line editing, echo, signal keys, literal-next or flow control, so
// that Ctrl+C is code 3, Ctrl+V is a key of its own and Ctrl+S does not stop the output.
bool makeRaw(RawTerminal* terminal) {
    if (tcgetattr(terminal->fd, &terminal->cooked) != 0) return false;
    struct termios raw = terminal->cooked;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    guardRawTerminal(terminal->fd, terminal->cooked, raw);
    if (setTerminal(terminal->fd, raw)) return true;
    unguardRawTerminal();
    return false;
}

void restoreAndClose(RawTerminal* terminal) {
    setTerminal(terminal->fd, terminal->cooked);
    unguardRawTerminal();
    close(terminal->fd);
}

bool byteArrives(int fd, int waitMs) {
    struct pollfd wanted = {fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&wanted, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (wanted.revents & POLLIN) != 0;
}

// One byte, or -1 at the end of the terminal's input or on an error. A stop and continue
// interrupts the wait; it goes on.
int readByte(int fd) {
    unsigned char byte;
    ssize_t got;
    do {
        got = read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

// After Esc and its next byte: the rest of a CSI ("[") or SS3 ("O") sequence, up to its
// final byte, which is returned; any other byte is an Alt combination and is itself the final.
int readSequenceEnd(int fd, int second) {
    if (second == 'O') return byteArrives(fd, EscapeWaitMs) ? readByte(fd) : second;
    if (second != '[') return second;
    int last = second;
    for (int i = 0; i < SequenceMaxBytes && byteArrives(fd, EscapeWaitMs); ++i) {
        last = readByte(fd);
        if (last < 0 || (last >= 0x40 && last <= 0x7e)) break;
    }
    return last;
}

// Reads one key press into pendingCodes: one code, or 0 and a second code for an extended key
// (an escape sequence, or Ctrl+@). False at the end of the terminal's input.
bool readKey(int fd) {
    int code = readByte(fd);
    if (code < 0) return false;
    int second = -1;
    if (code == 0) {
        second = CtrlAtSecondCode;
    } else if (code == 0x1b && byteArrives(fd, EscapeWaitMs)) {
        int next = readByte(fd);
        if (next >= 0) {
            int final = readSequenceEnd(fd, next);
            code = 0;
            second = final >= 0 ? final : 0;
        }
    }
    pendingCodes[pendingCount++] = code;
    if (second >= 0) pendingCodes[pendingCount++] = second;
    return true;
}

}  // namespace

int readConsoleKey() {
    if (pendingCount > 0) return takePending();
    RawTerminal terminal{openTerminal(), {}};
    if (terminal.fd < 0) return NoConsoleKey;
    if (!makeRaw(&terminal)) {
        close(terminal.fd);
        return NoConsoleKey;
    }
    bool got = readKey(terminal.fd);
    restoreAndClose(&terminal);
    return got ? takePending() : NoConsoleKey;
}

bool consoleKeyWaiting() {
    if (pendingCount > 0) return true;
    // A job in the background of a shell has no keys of its own waiting, and changing the
    // terminal's settings from there would stop it (SIGTTOU).
    RawTerminal terminal{openTerminal(), {}};
    if (terminal.fd < 0) return false;
    if (tcgetpgrp(terminal.fd) != getpgrp() || !makeRaw(&terminal)) {
        close(terminal.fd);
        return false;
    }
    // Out of canonical mode, a line still being typed is readable too. The key is read here,
    // so that the end of the terminal's input counts as no key, and the read that follows
    // never waits.
    if (byteArrives(terminal.fd, 0)) readKey(terminal.fd);
    restoreAndClose(&terminal);
    return pendingCount > 0;
}

void showOnConsole(const char* text) {
    // Standard output on the controlling terminal of this session shows the text already.
    if (isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0)) return;
    int fd = openTerminal();
    if (fd < 0) return;
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t put = write(fd, text, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        text += put;
        length -= static_cast<size_t>(put);
    }
    close(fd);
}
