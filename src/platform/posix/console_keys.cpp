// The console keyboard is the controlling terminal, opened for each key read or test and put
// into non-canonical mode only for as long as the call lasts.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"

namespace {

// How long the bytes of an escape sequence may lag behind the Esc that starts it; a lone
// Esc key press is followed by nothing for longer.
constexpr int EscapeWaitMs = 100;
constexpr int SequenceMaxBytes = 16;

// The second code of an extended key, until it is read.
int pendingSecondCode = -1;

// What a signal handler needs to put the terminal back before the signal ends the program.
volatile sig_atomic_t rawTerminal = -1;
struct termios savedSettings;

constexpr int StopSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
struct sigaction previousActions[sizeof StopSignals / sizeof StopSignals[0]];
bool replaced[sizeof StopSignals / sizeof StopSignals[0]];

void restoreAndResignal(int signal) {
    if (rawTerminal >= 0) tcsetattr(rawTerminal, TCSANOW, &savedSettings);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered when this handler returns, with the default action
}

// A signal that would end the program while the terminal is raw restores it first.
// Signals that the program ignores stay ignored.
void guardSignals() {
    for (size_t i = 0; i < sizeof StopSignals / sizeof StopSignals[0]; ++i) {
        struct sigaction guard {};
        guard.sa_handler = restoreAndResignal;
        sigemptyset(&guard.sa_mask);
        sigaction(StopSignals[i], nullptr, &previousActions[i]);
        replaced[i] = previousActions[i].sa_handler == SIG_DFL;
        if (replaced[i]) sigaction(StopSignals[i], &guard, nullptr);
    }
}

void unguardSignals() {
    for (size_t i = 0; i < sizeof StopSignals / sizeof StopSignals[0]; ++i)
        if (replaced[i]) sigaction(StopSignals[i], &previousActions[i], nullptr);
}

int openTerminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

// Makes the terminal raw: no line editing, echo, signal keys or flow control, so that Ctrl+C
// is code 3 and Ctrl+S does not stop the output.
bool makeRaw(int fd) {
    if (tcgetattr(fd, &savedSettings) != 0) return false;
    struct termios raw = savedSettings;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    guardSignals();
    rawTerminal = fd;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) return true;
    rawTerminal = -1;
    unguardSignals();
    return false;
}

void restoreAndClose(int fd) {
    tcsetattr(fd, TCSANOW, &savedSettings);
    rawTerminal = -1;
    unguardSignals();
    close(fd);
}

bool byteArrives(int fd, int waitMs) {
    struct pollfd wanted = {fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&wanted, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (wanted.revents & POLLIN) != 0;
}

// One byte, or -1 at the end of the terminal's input or on an error.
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

}  // namespace

int readConsoleKey() {
    if (pendingSecondCode >= 0) {
        int code = pendingSecondCode;
        pendingSecondCode = -1;
        return code;
    }
    int fd = openTerminal();
    if (fd < 0) return NoConsoleKey;
    if (!makeRaw(fd)) {
        close(fd);
        return NoConsoleKey;
    }
    int code = readByte(fd);
    if (code == 0x1b && byteArrives(fd, EscapeWaitMs)) {
        int second = readByte(fd);
        if (second >= 0) {
            int final = readSequenceEnd(fd, second);
            pendingSecondCode = final >= 0 ? final : 0;
            code = 0;
        }
    }
    restoreAndClose(fd);
    return code < 0 ? NoConsoleKey : code;
}

bool consoleKeyWaiting() {
    if (pendingSecondCode >= 0) return true;
    // A job in the background of a shell has no keys of its own waiting, and changing the
    // terminal's settings from there would stop it (SIGTTOU).
    // Out of canonical mode, a line still being typed is readable too.
    int fd = openTerminal();
    if (fd < 0) return false;
    if (tcgetpgrp(fd) != getpgrp() || !makeRaw(fd)) {
        close(fd);
        return false;
    }
    bool waiting = byteArrives(fd, 0);
    restoreAndClose(fd);
    return waiting;
}
