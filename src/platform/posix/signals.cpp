// What every signal does at every stage of a run:
//
//   signal                 start-up  prompt and drain (raw)              split                      exit
//   SIGINT, SIGQUIT,       as found  recorded; the key read puts the     taken by the signal        as found
//   SIGHUP, SIGTERM                  terminal back, then as found (the   thread: the console event,
//                                    program ends)                       the output timer and the
//                                                                        grace time start
//   SIGTSTP                as found  recorded; terminal put back, the    as found                   as found
//                                    program suspended, made raw again
//                                    on continue
//   SIGCONT                as found  recorded; terminal made raw again   as found                   as found
//   SIGTTIN, SIGTTOU       as found: the terminal sends them for the program's own calls from the background,
//                          which must suspend it there
//   SIGALRM                as any other signal below until the first stop request, and from then to the exit
//                          the output timer
//   SIGPIPE, SIGXFSZ       ignored for the whole run
//   any other signal       as found  recorded; terminal put back, then   as found                   as found
//                                    its default: the program ends,
//                                    is suspended, or goes on raw again
//
// A "stop request" is always the console event that cancels the split; the stop of job control
// is called a suspension here. "As found" is the disposition in force when the stage began, and
// it is put back when the stage ends. A signal found ignored (nohup, a background job without
// job control) stays ignored at every stage, and so does one found with a handler. The prompt
// and the drain are the only times the terminal is raw; what a signal does there is done by the
// key read, in ordinary code on the only thread there is, never by a handler. The one exception
// is a fault of the program's own (SIGSEGV, SIGBUS, SIGILL, SIGFPE from the processor), which
// comes back as soon as its handler returns: that handler puts the terminal back itself.
//
// During the split the event signals are blocked on the working thread and taken by a thread of
// their own, which calls the console event handler: a read or write that the kernel holds runs
// no handler and does not return, so the stop cannot depend on the working thread. When the
// program has not ended StopGraceSeconds after the first stop request, that thread ends the
// process with -1; the terminal is as it was found during the split, and the parts stay.
//
// Handlers run as signal handlers: they call only async-signal-safe functions and keep errno.
#include "platform/posix/signals.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"

namespace {

// Once a stop is requested, a write to standard output that waits (a pipe nobody reads, a
// terminal paused with Ctrl+S) is interrupted at least this often, and its text is lost.
constexpr unsigned OutputTimerSeconds = 1;

struct EventSignal {
    int signal;
    unsigned long event;  // the console event it stands for during the split
};

constexpr EventSignal eventSignals[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGQUIT, CTRL_BREAK_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};

unsigned long eventOf(int signal) {
    for (const EventSignal& entry : eventSignals)
        if (entry.signal == signal) return entry.event;
    return CTRL_SHUTDOWN_EVENT;
}

// No SA_RESTART: a wait in a write or a key read returns, so that what the signal means is seen
// at once. File reads and writes continue after EINTR themselves until a stop is requested.
bool install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0;
}

// The split.

std::atomic<ConsoleEventHandler> eventHandler{nullptr};
static_assert(std::atomic<ConsoleEventHandler>::is_always_lock_free);
std::atomic<bool> stopTaken{false};
std::atomic<bool> threadEnding{false};

sigset_t takenSignals;     // the event signals that the signal thread takes
sigset_t maskBeforeSplit;  // the working thread's, put back when the split ends
pthread_t workingThread;
pthread_t signalThread;
bool threadRunning = false;

void onOutputTimer(int) {
    int kept = errno;
    alarm(OutputTimerSeconds);
    errno = kept;
}

// From the first stop request on, the output timer interrupts the working thread: at once, and
// then once a second.
void startOutputTimer() {
    install(SIGALRM, onOutputTimer);
    alarm(OutputTimerSeconds);
    pthread_kill(workingThread, SIGALRM);
}

// The exit status -1, without a core dump and without writing what standard output still
// holds: its writes could wait too.
[[noreturn]] void endAfterGrace() { _exit(255); }

struct timespec timeLeft(const struct timespec& deadline) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    struct timespec left {
        deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec
    };
    if (left.tv_nsec < 0) {
        left.tv_nsec += 1000000000L;
        --left.tv_sec;
    }
    return left;
}

void* takeSignals(void*) {
    bool counting = false;
    struct timespec deadline {};
    for (;;) {
        int taken;
        if (!counting) {
            taken = sigwaitinfo(&takenSignals, nullptr);
        } else {
            struct timespec left = timeLeft(deadline);
            if (left.tv_sec < 0) endAfterGrace();
            taken = sigtimedwait(&takenSignals, nullptr, &left);
            if (taken < 0 && errno == EAGAIN) endAfterGrace();
        }
        if (taken < 0) continue;
        if (threadEnding.load()) return nullptr;
        ConsoleEventHandler handler = eventHandler.load();
        if (handler != nullptr) handler(eventOf(taken));
        if (!counting) {
            // After the handler: whoever sees the stop requested sees the cancel request too.
            stopTaken.store(true);
            counting = true;
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += StopGraceSeconds;
            startOutputTimer();
        }
    }
}

bool startSignalThread() {
    sigemptyset(&takenSignals);
    bool any = false;
    for (const EventSignal& entry : eventSignals) {
        struct sigaction found {};
        if (sigaction(entry.signal, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 &&
            found.sa_handler == SIG_IGN)
            continue;
        sigaddset(&takenSignals, entry.signal);
        any = true;
    }
    if (!any) return true;
    workingThread = pthread_self();
    pthread_sigmask(SIG_BLOCK, &takenSignals, &maskBeforeSplit);
    // The thread starts with every signal blocked, so that none but those it waits for reaches it.
    sigset_t all, working;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &working);
    threadEnding.store(false);
    threadRunning = pthread_create(&signalThread, nullptr, takeSignals, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &working, nullptr);
    if (!threadRunning) pthread_sigmask(SIG_SETMASK, &maskBeforeSplit, nullptr);
    return threadRunning;
}

// The thread is woken with one of its own signals, sent to it alone, and ends; the event
// signals then reach the working thread as they found it.
void endSignalThread() {
    if (!threadRunning) return;
    threadEnding.store(true);
    for (const EventSignal& entry : eventSignals) {
        if (sigismember(&takenSignals, entry.signal) != 1) continue;
        pthread_kill(signalThread, entry.signal);
        break;
    }
    pthread_join(signalThread, nullptr);
    threadRunning = false;
    pthread_sigmask(SIG_SETMASK, &maskBeforeSplit, nullptr);
}

// The key window.

volatile sig_atomic_t recorded[NSIG];
struct sigaction foundInWindow[NSIG];
sigset_t windowSignals;
volatile sig_atomic_t windowTerminal = -1;
struct termios windowCooked;

bool isFault(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

void onSignalInWindow(int signal, siginfo_t* info, void*) {
    if (isFault(signal) && info->si_code > 0) {
        int kept = errno;
        if (windowTerminal >= 0) tcsetattr(windowTerminal, TCSANOW, &windowCooked);
        sigaction(signal, &foundInWindow[signal], nullptr);  // the fault comes back and ends the program
        errno = kept;
        return;
    }
    recorded[signal] = 1;
}

bool recordIn(int signal) {
    struct sigaction action {};
    action.sa_sigaction = onSignalInWindow;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

void ignoreWriteSignals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested() { return stopTaken.load(); }

bool setConsoleEventHandler(ConsoleEventHandler handler, bool add) {
    if (!add) {
        endSignalThread();
        eventHandler.store(nullptr);
        return true;
    }
    eventHandler.store(handler);
    return startSignalThread();
}

void guardKeyWindow(int fd, const struct termios& cooked) {
    windowCooked = cooked;
    windowTerminal = fd;
    sigemptyset(&windowSignals);
    for (int signal = 1; signal < NSIG; ++signal) {
        recorded[signal] = 0;
        if (signal == SIGTTIN || signal == SIGTTOU) continue;
        // What cannot be looked up (the numbers that the C library keeps for itself) or caught
        // (SIGKILL, SIGSTOP) is left alone.
        struct sigaction& found = foundInWindow[signal];
        if (sigaction(signal, nullptr, &found) != 0 || (found.sa_flags & SA_SIGINFO) != 0 ||
            found.sa_handler != SIG_DFL)
            continue;
        if (recordIn(signal)) sigaddset(&windowSignals, signal);
    }
}

void unguardKeyWindow() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&windowSignals, signal) != 1) continue;
        sigaction(signal, &foundInWindow[signal], nullptr);
        if (recorded[signal] != 0) raise(signal);
        recorded[signal] = 0;
    }
    sigemptyset(&windowSignals);
    windowTerminal = -1;
}

const sigset_t& keyWindowSignals() { return windowSignals; }

int takeRecordedSignal() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (recorded[signal] == 0 || sigismember(&windowSignals, signal) != 1) continue;
        recorded[signal] = 0;
        return signal;
    }
    return 0;
}

void takeDefaultAction(int signal) {
    sigaction(signal, &foundInWindow[signal], nullptr);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // the default action is taken here
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    recordIn(signal);
}
