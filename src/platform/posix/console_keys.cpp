// The console keyboard is the controlling terminal, opened and made raw once for each key
// window (the prompt, the drain) and put back once at its end; the key reads and tests in
// between never change its settings. Within a key call the signals of the window are blocked
// except while it waits for a byte, and what they mean is done here, in ordinary code.
#include "platform/posix/console_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/signals.h"

namespace {

int openTerminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

struct KeyWindow {
    int fd = -1;
    struct termios cooked;
    struct termios raw;
};

KeyWindow window;

// What the key decoder keeps from one key call to the next.
KeyDecoder keys;

// A job in the background that changes the terminal's settings is stopped (SIGTTOU) until the
// shell brings it to the foreground; the call then returns EINTR, and is made again.
bool setTerminal(const struct termios& settings) {
    int result;
    do {
        result = tcsetattr(window.fd, TCSANOW, &settings);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// What the signals recorded since the last look mean, done with the window's signals blocked.
// A continue makes the terminal raw again (the shell puts its own settings back while a job is
// stopped); any other signal puts the terminal back, takes its default action, and, when the
// program goes on, makes it raw again.
void actOnRecordedSignals() {
    while (int signal = takeRecordedSignal()) {
        if (signal != SIGCONT) {
            setTerminal(window.cooked);
            takeDefaultAction(signal);
        }
        setTerminal(window.raw);
    }
}

// One key call: the window's signals are blocked for it, except while it waits for a byte.
struct KeyCall {
    sigset_t unblocked;  // the mask the call found
};

// Blocks the window's signals, and acts on those recorded since the last call.
void beginKeyCall(KeyCall* call) {
    pthread_sigmask(SIG_BLOCK, &keyWindowSignals(), &call->unblocked);
    actOnRecordedSignals();
}

void endKeyCall(const KeyCall& call) { pthread_sigmask(SIG_SETMASK, &call.unblocked, nullptr); }

// Waits for the terminal to have input, or its end, for at most waitMs (-1: for ever). The
// window's signals are let in only here; each is acted on, and the wait goes on.
bool inputArrives(const KeyCall& call, int waitMs) {
    for (;;) {
        struct pollfd wanted = {window.fd, POLLIN, 0};
        struct timespec wait = {waitMs / 1000, (waitMs % 1000) * 1000000L};
        int ready = ppoll(&wanted, 1, waitMs < 0 ? nullptr : &wait, &call.unblocked);
        if (ready < 0 && errno == EINTR) {
            actOnRecordedSignals();
            continue;
        }
        return ready > 0;
    }
}

// The next byte: within waitMs, else NoByteYet; EndOfInput when the terminal's input has ended.
int nextByte(const KeyCall& call, int waitMs) {
    for (;;) {
        if (!inputArrives(call, waitMs)) return NoByteYet;
        unsigned char byte;
        ssize_t got = read(window.fd, &byte, 1);
        if (got == 1) return byte;
        // Another reader of the terminal took the byte first.
        if (got < 0 && errno == EAGAIN) continue;
        return EndOfInput;
    }
}

// The terminal as the key decoder's byte source, within a key call.
int terminalByte(void* call, int waitMs) { return nextByte(*static_cast<const KeyCall*>(call), waitMs); }

}  // namespace

void beginConsoleKeys(bool waitForForeground) {
    if (window.fd >= 0) return;
    window.fd = openTerminal();
    if (window.fd < 0) return;
    // A job in the background of a shell has no keys of its own waiting, and changing the
    // terminal's settings from there would stop it (SIGTTOU) until it is in the foreground.
    bool usable = tcgetattr(window.fd, &window.cooked) == 0 && (waitForForeground || tcgetpgrp(window.fd) == getpgrp());
    if (usable) {
        // Raw: no line editing, echo, signal keys, literal-next or flow control, so that Ctrl+C
        // is code 3, Ctrl+V is a key of its own and Ctrl+S does not stop the output.
        window.raw = window.cooked;
        window.raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        window.raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
        window.raw.c_cc[VMIN] = 1;
        window.raw.c_cc[VTIME] = 0;
        // Guarded first: a signal that came between the raw settings and the guard would end the
        // program with the terminal raw. One that comes now is acted on by the first key call.
        guardKeyWindow(window.fd, window.cooked);
        usable = setTerminal(window.raw);
        if (!usable) unguardKeyWindow();
    }
    if (!usable) {
        close(window.fd);
        window.fd = -1;
        return;
    }
    // Reads never wait: a byte that another reader takes first must not hold the key read with
    // its signals blocked.
    fcntl(window.fd, F_SETFL, fcntl(window.fd, F_GETFL) | O_NONBLOCK);
}

void endConsoleKeys() {
    if (window.fd < 0) return;
    sigset_t unblocked;
    pthread_sigmask(SIG_BLOCK, &keyWindowSignals(), &unblocked);
    setTerminal(window.cooked);
    // Whatever came and was not acted on yet takes effect now, with the terminal put back.
    unguardKeyWindow();
    close(window.fd);
    window.fd = -1;
    keys = KeyDecoder();
    pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
}

int readConsoleKey() {
    if (keys.pendingCount > 0) return takeKeyCode(&keys);
    if (window.fd < 0) return NoConsoleKey;
    KeyCall call;
    beginKeyCall(&call);
    bool got = decodeKey(&keys, {terminalByte, &call}, -1);
    endKeyCall(call);
    return got ? takeKeyCode(&keys) : NoConsoleKey;
}

bool consoleKeyWaiting() {
    if (keys.pendingCount > 0) return true;
    if (window.fd < 0) return false;
    // Out of canonical mode, a line still being typed is readable too. The key is read here,
    // so that the end of the terminal's input counts as no key, and the read that follows
    // never waits.
    KeyCall call;
    beginKeyCall(&call);
    bool got = decodeKey(&keys, {terminalByte, &call}, 0);
    endKeyCall(call);
    return got;
}

void discardConsoleInput() {
    int fd = openTerminal();
    if (fd < 0) return;
    if (tcgetpgrp(fd) == getpgrp()) tcflush(fd, TCIFLUSH);
    close(fd);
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
