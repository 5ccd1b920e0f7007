// During the split the event signals are blocked on the working thread and taken by a thread of
// their own, which calls the console event handler: a read or write that the kernel holds runs
// no handler and does not return, so the stop cannot depend on the working thread. When the
// program has not ended StopGraceSeconds after the first stop request, that thread ends the
// process with -1; the terminal is as it was found during the split, and the parts stay.
//
// What each signal does at each stage of a run is tabulated in signals.cpp.
#include "platform/posix/split_signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/console_keys.h"
#include "platform/posix/handlers.h"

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

std::atomic<ConsoleEventHandler> eventHandler{nullptr};
static_assert(std::atomic<ConsoleEventHandler>::is_always_lock_free);
std::atomic<bool> stopTaken{false};
std::atomic<bool> threadEnding{false};

sigset_t takenSignals;     // the event signals that the signal thread takes
sigset_t maskBeforeSplit;  // the working thread's, put back when the split ends
pthread_t workingThread;
pthread_t signalThread;
bool threadRunning = false;

void onOutputTimer(int, siginfo_t*, void*) {
    int kept = errno;
    alarm(OutputTimerSeconds);
    errno = kept;
}

// From the first stop request on, the output timer interrupts the working thread: at once, and
// then once a second.
void startOutputTimer() {
    installHandler(SIGALRM, onOutputTimer);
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

// The interrupt or quit key typed right after the answer stops the split as if it had been typed
// during it: the split starts once the thread has taken its signal. One found ignored is not
// taken, as the key would have done nothing.
void sendSignalTypedAtThePrompt() {
    int typed = takeSignalTypedAtThePrompt();
    if (typed == 0 || !threadRunning || sigismember(&takenSignals, typed) != 1) return;
    kill(getpid(), typed);
    struct timespec tick = {0, 1000000L};
    for (int waited = 0; !stopTaken.load() && waited < StopGraceSeconds * 1000; ++waited) nanosleep(&tick, nullptr);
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
    if (!startSignalThread()) return false;
    sendSignalTypedAtThePrompt();
    return true;
}
