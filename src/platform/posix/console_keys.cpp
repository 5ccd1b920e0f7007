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
#include "platform/posix/signals.h"

namespace {

// The second code that the Win32 console gives Ctrl+@ (Ctrl+2), whose byte is NUL.
constexpr int CtrlAtSecondCode = 3;
// The second code of a key whose last byte is a letter that answers the question.
constexpr int OtherSecondCode = '?';

constexpr int EndOfInput = -1;
constexpr int NoByteYet = -2;

int openTerminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

struct KeyWindow {
    int fd = -1;
    struct termios cooked;
    struct termios raw;
};

KeyWindow window;

// Codes of a key already taken from the terminal but not handed out yet: the second code of an
// extended key, or a whole key that the key test had to read to see that it was there.
int pendingCodes[2];
int pendingCount = 0;
// A byte that ended a sequence without belonging to it: the first of the next key.
int heldByte = NoByteYet;

int takePending() {
    int code = pendingCodes[0];
    pendingCodes[0] = pendingCodes[1];
    --pendingCount;
    return code;
}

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
    if (heldByte != NoByteYet) {
        int byte = heldByte;
        heldByte = NoByteYet;
        return byte;
    }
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

// The byte after the last one of a sequence, within the wait for it.
int following(const KeyCall& call) { return nextByte(call, EscapeWaitMs); }

// A CSI sequence after "Esc [" and its first byte: parameter and intermediate bytes up to the
// final one, any number of them. Returns the final byte, or the last byte taken when the
// sequence breaks off.
int readControlSequence(const KeyCall& call, int byte) {
    int last = '[';
    for (;;) {
        if (byte < 0) return last;
        if (byte >= 0x40 && byte <= 0x7e) return byte;
        if (byte < 0x20 || byte > 0x3f) {
            heldByte = byte;  // no part of a sequence: the next key
            return last;
        }
        last = byte;
        byte = following(call);
    }
}

// A mouse report of the X10 kind after "Esc [ M": three bytes, the button and the position. In
// its UTF-8 form a position beyond 95 takes two bytes.
void readMouseReport(const KeyCall& call) {
    for (int i = 0; i < 3; ++i) {
        int byte = following(call);
        if (byte < 0) return;
        if (byte >= 0xc2 && byte <= 0xdf) {
            int next = following(call);
            if (next >= 0 && (next < 0x80 || next > 0xbf)) heldByte = next;
        }
    }
}

// An OSC, DCS, APC, PM or SOS string up to its terminator, BEL or ST (Esc \).
void readControlString(const KeyCall& call) {
    for (;;) {
        int byte = following(call);
        if (byte < 0 || byte == 0x07) return;
        if (byte == 0x1b) {
            following(call);  // the backslash of ST, or whatever ended the string
            return;
        }
    }
}

bool answers(int code) { return code == 'y' || code == 'Y' || code == 'n' || code == 'N'; }

// After Esc and its next byte: the rest of what the terminal sent, as the second code of one
// extended key. SS3 ("O") takes one more byte; any other byte is an Alt combination.
int readSequence(const KeyCall& call, int second) {
    int code = second;
    switch (second) {
    case '[': {
        int byte = following(call);
        if (byte == 'M') {
            // "Esc [ M" with nothing between is a mouse report, never a key's sequence.
            readMouseReport(call);
            code = byte;
        } else {
            code = readControlSequence(call, byte);
        }
        break;
    }
    case 'O': {
        int byte = following(call);
        if (byte >= 0) code = byte;
        break;
    }
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
        readControlString(call);
        break;
    default:
        break;
    }
    return answers(code) ? OtherSecondCode : code;
}

// Reads one key press into pendingCodes: one code, or 0 and a second code for an extended key
// (an escape sequence, a terminal's report or string, Ctrl+@). False at the end of the
// terminal's input.
bool readKey(const KeyCall& call, int waitMs) {
    int code = nextByte(call, waitMs);
    if (code < 0) return false;
    int second = -1;
    if (code == 0) {
        second = CtrlAtSecondCode;
    } else if (code == 0x1b) {
        int next = following(call);
        if (next >= 0) {
            code = 0;
            second = readSequence(call, next);
        }
    }
    pendingCodes[pendingCount++] = code;
    if (second >= 0) pendingCodes[pendingCount++] = second;
    return true;
}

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
    pendingCount = 0;
    heldByte = NoByteYet;
    pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
}

int readConsoleKey() {
    if (pendingCount > 0) return takePending();
    if (window.fd < 0) return NoConsoleKey;
    KeyCall call;
    beginKeyCall(&call);
    bool got = readKey(call, -1);
    endKeyCall(call);
    return got ? takePending() : NoConsoleKey;
}

bool consoleKeyWaiting() {
    if (pendingCount > 0) return true;
    if (window.fd < 0) return false;
    // Out of canonical mode, a line still being typed is readable too. The key is read here,
    // so that the end of the terminal's input counts as no key, and the read that follows
    // never waits.
    KeyCall call;
    beginKeyCall(&call);
    readKey(call, 0);
    endKeyCall(call);
    return pendingCount > 0;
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
