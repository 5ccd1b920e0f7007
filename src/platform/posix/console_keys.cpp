// The console keyboard is the controlling terminal, and this file is its one owner on POSIX: the
// prompt's key window opens it, makes it raw and puts it back, records the signals that come
// meanwhile and acts on them in ordinary code; the drain and the question only throw away what
// was typed, with no window at all.
//
// What every signal does at every stage of a run, the one table of it (the split's column is
// split_signals.cpp's doing):
//
//   signal                 start-up  prompt (raw)                           split                           exit
//   SIGINT, SIGQUIT,       as found  recorded; the key read puts the        a handler that only records     as found
//   SIGHUP, SIGTERM                  terminal back, then as found (the      them, run on the signal thread
//                                    program ends); SIGINT's or SIGQUIT's   alone, inside its wait; the
//                                    key typed after the answer is that     thread then calls the console
//                                    console event, taken as the split      event handler, and at the
//                                    starts; a hang-up seen in the wait     first stop request starts the
//                                    is SIGHUP come                         output timer and the grace
//                                                                           time, whose end throws away
//                                                                           what was typed (in the
//                                                                           foreground) and exits with -1
//   SIGTSTP                as found  recorded; terminal put back, the       as found                        as found
//                                    program suspended, made raw again on
//                                    continue; its key typed after the
//                                    answer suspends it as the window ends
//   SIGCONT                as found  recorded; terminal made raw again      as found                        as found
//                                    when it no longer is
//   SIGCHLD, SIGURG,       as found: their default is to go on, and they never touch the terminal
//   SIGWINCH
//   SIGTTIN, SIGTTOU       as found: the terminal sends them for the program's own calls from the background,
//                          which must suspend it there; before its guard the prompt sends its process group
//                          SIGTTOU itself, as the terminal would, to wait for the foreground
//   SIGALRM                as any other signal below until the first stop request, and from then to the exit
//                          the output timer, unblocked on the working thread during the split whatever was found
//   SIGPIPE, SIGXFSZ       ignored for the whole run
//   SIGSEGV, SIGBUS,       as found  never blocked; the handler puts the    as found                        as found
//   SIGILL, SIGFPE                   terminal back, and the fault (or the
//                                    same signal sent again) then ends
//                                    the program
//   any other signal       as found  recorded; terminal put back, then      as found                        as found
//                                    its default: the program ends or is
//                                    suspended
//
// A "stop request" is always the console event that cancels the split; the stop of job control
// is called a suspension here. "As found" is the disposition in force when the stage began, and
// it is put back when the stage ends. A signal found ignored (nohup, a background job without
// job control) stays ignored at every stage, and so does one found with a handler; a signal
// found blocked stays blocked (pending, if it was) for the whole run, SIGALRM's output timer
// alone excepted, and its key typed after the answer is nothing. A signal key typed after the
// answer counts only where the settings found make it a signal (ISIG). The prompt is the only
// time the terminal is raw, and "put back" means the settings found, only while the terminal
// has exactly the settings it had once the window made it raw: a program that changed anything
// meanwhile (another copy of this one, a pager) keeps its own; a window that found the terminal
// with exactly its raw settings already (another copy's) writes none.
//
// Handlers run as signal handlers: they call only async-signal-safe functions and keep errno.
#include "platform/posix/console_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/system_facilities.h"
#if !KAVREN_HAVE_PPOLL
#include <sys/select.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/handlers.h"
#include "platform/posix/key_decoder.h"

namespace {

// Raw: no line editing, echo, signal keys, literal-next or flow control, so that Ctrl+C is code
// 3, Ctrl+V is a key of its own and Ctrl+S does not stop the output.
constexpr tcflag_t RawLocalOff = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t RawInputOff = IXON | IXOFF | ICRNL | INLCR | IGNCR;

int openTerminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

#if KAVREN_HAVE_PPOLL
// Whether the key window can wait for input on fd: ppoll takes any descriptor.
bool canWaitFor(int) { return true; }

// Waits until fd has input or its end, for at most wait (nullptr: for ever), with the signal
// mask `during` for the wait alone: a signal that comes as it is let in ends the wait, none is
// missed in between. *hungUp tells whether the end is the terminal's hang-up.
int waitForInput(int fd, const struct timespec* wait, const sigset_t* during, bool* hungUp) {
    struct pollfd wanted = {fd, POLLIN, 0};
    int ready = ppoll(&wanted, 1, wait, during);
    *hungUp = ready > 0 && (wanted.revents & POLLHUP) != 0;
    return ready;
}
#else
// pselect takes only descriptors below FD_SETSIZE: a terminal opened above that (every lower one
// taken) gets no key window, as a terminal that cannot be opened gets none.
bool canWaitFor(int fd) { return fd < FD_SETSIZE; }

// The same wait by pselect, which sets the mask and waits in one step too, but tells input from
// a hang-up no more than a read does; a poll that does not wait, once pselect has found the
// terminal ready, tells them apart (where poll reports no hang-up for a terminal, the hang-up is
// the end of its input).
int waitForInput(int fd, const struct timespec* wait, const sigset_t* during, bool* hungUp) {
    fd_set wanted;
    FD_ZERO(&wanted);
    FD_SET(fd, &wanted);
    int ready = pselect(fd + 1, &wanted, nullptr, nullptr, wait, during);
    struct pollfd looked = {fd, POLLIN, 0};
    *hungUp = ready > 0 && poll(&looked, 1, 0) > 0 && (looked.revents & POLLHUP) != 0;
    return ready;
}
#endif

bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Whether SIGTTOU would suspend the program: the terminal sends it for a change of its settings
// from the background only when it is neither ignored nor blocked, and lets the change be made
// otherwise.
bool suspendedBySigttou() {
    struct sigaction found;
    sigset_t blocked;
    if (sigaction(SIGTTOU, nullptr, &found) != 0 || pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) return false;
    return (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL && sigismember(&blocked, SIGTTOU) != 1;
}

// Waits for the terminal's foreground as a change of its settings would, without making one:
// from the background the process group is sent SIGTTOU, as the terminal sends it, which
// suspends it until the shell continues it, in the foreground or not; then the program looks
// once more. The look is made once: where SIGTTOU suspends nothing (found ignored or blocked, or
// an orphaned process group, where the kernel drops it), a loop would never end. A terminal
// without a foreground group sends nothing either. False when the program is still not in the
// foreground.
bool waitUntilInForeground(int fd) {
    pid_t front = tcgetpgrp(fd);
    if (front == getpgrp()) return true;
    if (front > 0 && suspendedBySigttou()) kill(0, SIGTTOU);
    return inForeground(fd);
}

// The prompt's key window. The fault handler reads it too.
struct KeyWindow {
    volatile sig_atomic_t fd = -1;
    struct termios found;  // put back at the end
    struct termios raw;    // what the window set
    // SIGINT and SIGQUIT, in the order their keys were typed after the answer; 0 after the last.
    int typedSignals[2] = {0, 0};
};

KeyWindow window;

// The signals recorded in the window, each with the disposition it was found with.
volatile sig_atomic_t recorded[NSIG];
struct sigaction foundDisposition[NSIG];
sigset_t windowSignals;

struct termios rawFrom(const struct termios& found) {
    struct termios raw = found;
    raw.c_lflag &= static_cast<tcflag_t>(~RawLocalOff);
    raw.c_iflag &= static_cast<tcflag_t>(~RawInputOff);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Whether two records of the terminal's settings are the same: every flag word, every control
// character and both speeds (field by field: memcmp would compare padding too).
bool sameSettings(const struct termios& a, const struct termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag ||
        cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
        return false;
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return true;
}

// Whether the terminal has exactly the settings it had once the window made it raw. Only the
// fields the window changes would not do: a pager started with the prompt sets its mode from the
// window's raw one, and that mode equals it in those fields (less turns ECHOE, ECHOK and ECHONL
// off as well). A program that sets exactly the window's settings cannot be told apart from the
// window, and has the settings found put back under it.
bool stillRaw(const struct termios& now) { return sameSettings(now, window.raw); }

// Puts back the settings found, unless someone else has changed the terminal since the window
// made it raw. SIGTTOU is blocked for it: from the background (a job stopped at the prompt and
// moved there) it would suspend the program again on its way out. It is blocked before the look,
// so that nothing but the comparison comes between the look and the change, and each attempt
// that a signal interrupts looks again. Called by a handler too.
void putBack() {
    // A window that found the terminal raw already (another prompt's settings) changed nothing:
    // its write could change the terminal only where another program changed it since the look,
    // and would undo that change.
    if (sameSettings(window.found, window.raw)) return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    struct termios now;
    while (tcgetattr(window.fd, &now) == 0 && stillRaw(now) && tcsetattr(window.fd, TCSANOW, &window.found) != 0 &&
           errno == EINTR) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The recorded signals, which a key call blocks, and the mask that the call found, which lets
// them in; key calls are never nested.
sigset_t recordedSignals;
sigset_t letIn;

bool anyRecorded();

// A call that the terminal may answer from the background by suspending the program (SIGTTOU for
// a change of its settings, SIGTTIN for a read), made with the recorded signals let in: a kill
// sent to the suspended job (with the continue that a shell adds) then interrupts it with EINTR,
// where, blocked, it would be made again on the continue and the job suspended again. Not made,
// and failing with EINTR, when a signal came as they were let in.
template <typename Call>
auto withSignalsLetIn(Call call) -> decltype(call()) {
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, &letIn, &blocked);
    decltype(call()) result = -1;
    errno = EINTR;
    if (!anyRecorded()) result = call();
    int kept = errno;
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    errno = kept;
    return result;
}

// Makes the terminal raw unless it still is; the settings someone else gave it meanwhile (the
// shell, while the program was suspended) are the ones to put back then. From the background the
// change suspends the program (SIGTTOU) until it is in the foreground, and fails with EINTR when
// a signal was recorded meanwhile. False when the terminal is not raw.
bool makeRaw() {
    struct termios now;
    if (tcgetattr(window.fd, &now) != 0) return false;
    if (stillRaw(now)) return true;
    window.found = now;
    window.raw = rawFrom(now);
    // Raw already, with another copy's settings: a write could only undo a change made since.
    if (sameSettings(window.raw, now)) return true;
    if (withSignalsLetIn([] { return tcsetattr(window.fd, TCSANOW, &window.raw); }) != 0) return false;
    // What the terminal took, which a driver may have adjusted, is what "still raw" compares with.
    struct termios taken;
    if (tcgetattr(window.fd, &taken) == 0) window.raw = taken;
    return true;
}

bool isFault(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

// The fault signals are never blocked in the window: a fault while its signal is blocked would
// end the program at once, with the terminal raw. A fault of the program's own comes back as soon
// as this returns, and cannot wait; the same signal sent by kill is sent again, to be taken once
// this returns. Either way the terminal is put back first.
void onSignalInWindow(int signal, siginfo_t* info, void*) {
    int kept = errno;
    if (isFault(signal)) {
        if (window.fd >= 0) putBack();
        sigaction(signal, &foundDisposition[signal], nullptr);
        if (info->si_code <= 0) raise(signal);
    } else {
        recorded[signal] = 1;
    }
    errno = kept;
}

bool recordIn(int signal) { return installHandler(signal, onSignalInWindow); }

// Every signal found at its default is recorded in the window, but those that must still suspend
// a background job, and those whose default is to go on: a resize or a child's end changes
// nothing at the prompt. What cannot be looked up (the numbers that the C library keeps for
// itself) or caught (SIGKILL, SIGSTOP) is left alone.
bool leftAsFound(int signal) {
    return signal == SIGTTIN || signal == SIGTTOU || signal == SIGCHLD || signal == SIGURG || signal == SIGWINCH;
}

void guard() {
    sigemptyset(&windowSignals);
    sigemptyset(&recordedSignals);
    for (int signal = 1; signal < NSIG; ++signal) {
        recorded[signal] = 0;
        if (leftAsFound(signal)) continue;
        struct sigaction& found = foundDisposition[signal];
        if (sigaction(signal, nullptr, &found) != 0 || (found.sa_flags & SA_SIGINFO) != 0 ||
            found.sa_handler != SIG_DFL)
            continue;
        if (!recordIn(signal)) continue;
        sigaddset(&windowSignals, signal);
        if (!isFault(signal)) sigaddset(&recordedSignals, signal);
    }
}

// Puts back the dispositions found, and sends again, blocked, every signal recorded but not yet
// acted on: they take effect when the caller unblocks them.
void unguard() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&windowSignals, signal) != 1) continue;
        sigaction(signal, &foundDisposition[signal], nullptr);
        if (recorded[signal] != 0) raise(signal);
        recorded[signal] = 0;
    }
    sigemptyset(&windowSignals);
}

bool anyRecorded() {
    for (int signal = 1; signal < NSIG; ++signal)
        if (recorded[signal] != 0 && sigismember(&windowSignals, signal) == 1) return true;
    return false;
}

// A signal recorded and not yet acted on, which it forgets; 0 when there is none.
int takeRecordedSignal() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (recorded[signal] == 0 || sigismember(&windowSignals, signal) != 1) continue;
        recorded[signal] = 0;
        return signal;
    }
    return 0;
}

// Takes the disposition found of a recorded signal, blocked by the caller: the program ends, or
// is suspended and returns here once continued. The signal is recorded again afterwards.
void takeDefaultAction(int signal) {
    sigaction(signal, &foundDisposition[signal], nullptr);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // the default action is taken here
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    recordIn(signal);
}

// What the signals recorded since the last look mean, done with the window's signals blocked: a
// continue makes the terminal raw again (the shell puts its own settings back while a job is
// suspended); any other signal puts the terminal back and takes its default action. A change of
// the settings that a signal interrupts is made again once that signal is acted on. False when
// the terminal cannot be made raw.
bool actOnRecordedSignals(bool rawWanted) {
    for (;;) {
        while (int signal = takeRecordedSignal()) {
            rawWanted = true;
            if (signal == SIGCONT) continue;
            putBack();
            takeDefaultAction(signal);
        }
        if (!rawWanted) return true;
        if (makeRaw()) {
            rawWanted = false;
            if (!anyRecorded()) return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// What the key decoder keeps from one key call to the next.
KeyDecoder keys;

// A key call blocks the recorded signals, except while it waits for a byte and while it makes a
// call that the terminal may suspend it for; what it finds is what lets them in.
void blockRecordedSignals() { pthread_sigmask(SIG_BLOCK, &recordedSignals, &letIn); }

// Blocks the recorded signals, and acts on those recorded since the last call.
void beginKeyCall() {
    blockRecordedSignals();
    actOnRecordedSignals(false);
}

void endKeyCall() { pthread_sigmask(SIG_SETMASK, &letIn, nullptr); }

// The terminal has hung up (its window closed, its line dropped), which SIGHUP says too; but the
// kernel sends that to the session's leader alone (a shell, which sends it on to its jobs when
// it likes), and the end of the input comes first. So the program ends as SIGHUP would, by the
// disposition found, as if it had come: recorded where it was found at its default and not
// blocked; otherwise (ignored, or blocked, when it would stay pending) the hang-up is only the
// end of the input, and nobody can answer.
void actOnHangUp() {
    if (sigismember(&windowSignals, SIGHUP) != 1 || sigismember(&letIn, SIGHUP) == 1) return;
    recorded[SIGHUP] = 1;
    actOnRecordedSignals(false);
}

// Waits for the terminal to have input, or its end, for at most waitMs (-1: for ever). The
// recorded signals are let in here; each is acted on, and the wait goes on. The end of the input
// is told from a hang-up by the wait alone: a read of nothing or EIO, which a background job of an
// orphaned process group gets too, is no hang-up.
bool inputArrives(int waitMs) {
    for (;;) {
        struct timespec wait = {waitMs / 1000, (waitMs % 1000) * 1000000L};
        bool hungUp = false;
        int ready = waitForInput(window.fd, waitMs < 0 ? nullptr : &wait, &letIn, &hungUp);
        if (ready < 0 && errno == EINTR) {
            actOnRecordedSignals(false);
            continue;
        }
        if (hungUp) actOnHangUp();
        return ready > 0;
    }
}

// The next byte: within waitMs, else NoByteYet; EndOfInput when the terminal's input has ended.
int nextByte(int waitMs) {
    for (;;) {
        if (!inputArrives(waitMs)) return NoByteYet;
        unsigned char byte;
        ssize_t got = withSignalsLetIn([&byte] { return read(window.fd, &byte, 1); });
        int error = errno;
        actOnRecordedSignals(false);
        if (got == 1) return byte;
        // Another reader of the terminal took the byte first, or a signal came.
        if (got < 0 && (error == EAGAIN || error == EINTR)) continue;
        return EndOfInput;
    }
}

// The terminal as the key decoder's byte source, within a key call.
int terminalByte(void*, int waitMs) { return nextByte(waitMs); }

// Whether byte is the signal key of control character `key` in the settings found: one that the
// terminal would have turned into its signal once the window had put them back.
bool isSignalKey(unsigned char byte, int key) {
    const struct termios& found = window.found;
    return (found.c_lflag & ISIG) != 0 && found.c_cc[key] != _POSIX_VDISABLE && byte == found.c_cc[key];
}

// What was typed after the answer, and so during the split rather than at the prompt, is read
// without waiting before the terminal is put back (a terminal cannot be peeked). Its interrupt
// or quit key there is that console event, taken once the split's handler exists; its suspend
// key is recorded as SIGTSTP, which suspends the program as the window ends, as the key would
// have a moment later; the rest is thrown away, as the drain would.
void takeKeysTypedAfterTheAnswer() {
    int* signals = window.typedSignals;
    signals[0] = signals[1] = 0;
    unsigned char typed[64];
    ssize_t got;
    while ((got = withSignalsLetIn([&typed] { return read(window.fd, typed, sizeof typed); })) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (isSignalKey(typed[i], VSUSP)) recorded[SIGTSTP] = 1;
            int signal = 0;
            if (isSignalKey(typed[i], VINTR)) signal = SIGINT;
            if (isSignalKey(typed[i], VQUIT)) signal = SIGQUIT;
            if (signal == 0 || signal == signals[0] || signals[1] != 0) continue;
            if (signals[0] == 0)
                signals[0] = signal;
            else
                signals[1] = signal;
        }
    }
}

}  // namespace

void beginPromptKeys() {
    if (window.fd >= 0) return;
    int fd = openTerminal();
    if (fd < 0) return;
    if (!canWaitFor(fd)) {
        close(fd);
        return;
    }
    // A job in the background waits here, suspended by SIGTTOU, until the shell brings it to the
    // foreground, before any signal is guarded: a kill sent meanwhile (with the continue that a
    // shell's kill adds) ends it, as it would any program. The wait writes no settings: settings
    // read before it and written after it would undo what the shell or another program set
    // meanwhile. Still in the background after it, the program has no key window.
    struct termios found;
    if (!waitUntilInForeground(fd) || tcgetattr(fd, &found) != 0) {
        close(fd);
        return;
    }
    window.found = found;
    window.raw = rawFrom(found);
    window.fd = fd;
    // Guarded before raw: a signal that came between the raw settings and the guard would end the
    // program with the terminal raw. One that comes later is acted on at once.
    guard();
    blockRecordedSignals();
    if (actOnRecordedSignals(true)) {
        // Reads never wait: a byte that another reader takes first must not hold the key read
        // with its signals blocked.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        unguard();
        close(fd);
        window.fd = -1;
    }
    endKeyCall();
}

// The drain reads no key: discardConsoleInput has thrown them all away.
void beginDrainKeys() {}

void endConsoleKeys() {
    if (window.fd < 0) return;
    blockRecordedSignals();
    takeKeysTypedAfterTheAnswer();
    putBack();
    // Whatever came and was not acted on yet takes effect now, with the terminal put back.
    unguard();
    close(window.fd);
    window.fd = -1;
    keys = KeyDecoder();
    endKeyCall();
}

int readConsoleKey() {
    if (keys.pendingCount > 0) return takeKeyCode(&keys);
    if (window.fd < 0) return NoConsoleKey;
    beginKeyCall();
    bool got = decodeKey(&keys, {terminalByte, nullptr}, -1);
    endKeyCall();
    return got ? takeKeyCode(&keys) : NoConsoleKey;
}

bool consoleKeyWaiting() {
    if (keys.pendingCount > 0) return true;
    if (window.fd < 0) return false;
    // Out of canonical mode, a line still being typed is readable too. The key is read here,
    // so that the end of the terminal's input counts as no key, and the read that follows
    // never waits.
    beginKeyCall();
    bool got = decodeKey(&keys, {terminalByte, nullptr}, 0);
    endKeyCall();
    return got;
}

int takeSignalTypedAfterTheAnswer(const sigset_t& wanted) {
    int taken = 0;
    for (int& signal : window.typedSignals) {
        if (taken == 0 && signal != 0 && sigismember(&wanted, signal) == 1) taken = signal;
        signal = 0;
    }
    return taken;
}

// The one discard of typed keys: before the question, at the drain, and at the end of the
// split's grace time, where the signal thread calls it before _exit, so it makes only
// async-signal-safe calls. The terminal is opened without waiting (a serial line would wait for
// its carrier in the open); one that has hung up is no longer the controlling terminal and is not
// opened at all.
void discardConsoleInput() {
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (inForeground(fd)) tcflush(fd, TCIFLUSH);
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
