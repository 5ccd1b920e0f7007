// During the split the event signals are blocked on the working thread and taken by a thread of
// their own, which calls the console event handler: a read or write that the kernel holds runs
// no handler and does not return, so the stop cannot depend on the working thread. When the
// program has not ended StopGraceSeconds after the first stop request, that thread ends the
// process with -1; the terminal keeps the settings it had during the split, what was typed
// meanwhile is thrown away, and the parts stay.
//
// What each signal does during the split is the split's column of the one stage table, in the
// header of console_keys.cpp. The event signals found neither ignored nor blocked are taken; the
// dispositions and the mask found are put back at the end of the split.
//
// The thread waits with pselect and the signals' own handlers rather than with sigwaitinfo, and
// it is woken at the end by a signal sent to it alone. A system that refuses one of these calls
// (a seccomp filter) must not make the program spin or hang: a thread that cannot wait gives up,
// and the stop requests then wait for the end of the split, which the dispositions found decide;
// a wake-up that cannot be sent leaves the thread detached, harmless once the dispositions are put
// back, since whatever wakes it later finds the split ended.
#include "platform/posix/split_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/select.h>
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
constexpr int EventSignalCount = sizeof eventSignals / sizeof eventSignals[0];

std::atomic<ConsoleEventHandler> eventHandler{nullptr};
static_assert(std::atomic<ConsoleEventHandler>::is_always_lock_free);
std::atomic<bool> stopTaken{false};
std::atomic<bool> threadEnding{false};

// Set by the handler, which runs only on the signal thread, inside its wait.
volatile sig_atomic_t arrived[EventSignalCount];

bool taken[EventSignalCount];                    // not found ignored: taken during the split
struct sigaction foundBefore[EventSignalCount];  // put back when the split ends
sigset_t maskBeforeSplit;                        // the working thread's, put back too
pthread_t workingThread;
pthread_t signalThread;
bool threadRunning = false;

void onEventSignal(int signal, siginfo_t*, void*) {
    for (int i = 0; i < EventSignalCount; ++i)
        if (eventSignals[i].signal == signal) arrived[i] = 1;
}

void onOutputTimer(int, siginfo_t*, void*) {
    int kept = errno;
    alarm(OutputTimerSeconds);
    errno = kept;
}

// From the first stop request on, the output timer interrupts the working thread: at once, and
// then once a second. Where a signal cannot be sent to one thread, the process gets it: the
// working thread is the only one that takes SIGALRM.
void startOutputTimer() {
    installHandler(SIGALRM, onOutputTimer);
    alarm(OutputTimerSeconds);
    if (pthread_kill(workingThread, SIGALRM) != 0) kill(getpid(), SIGALRM);
}

// The exit status -1, without a core dump and without writing what standard output still
// holds: its writes could wait too. The keys typed during the split must not reach the shell:
// they are thrown away as the drain would, only in the terminal's foreground (from the
// background, with SIGTTOU blocked here, the foreground job's keys would go).
[[noreturn]] void endAfterGrace() {
    discardConsoleInput();
    _exit(255);
}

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

// The end of the grace time, once a stop is taken. Written by whoever takes the first stop: the
// signal thread, or the working thread before that thread is created, whose creation then hands
// it over; never by both.
struct timespec graceDeadline;

// Takes a stop request for the console event: the handler's cancel, and at the first request
// the stop's own state, the grace time and the output timer. The signal thread takes every stop
// but the one whose key was typed after the answer, which the working thread takes before the
// thread starts.
void takeStop(unsigned long event) {
    ConsoleEventHandler handler = eventHandler.load();
    if (handler != nullptr) handler(event);
    if (stopTaken.load()) return;
    clock_gettime(CLOCK_MONOTONIC, &graceDeadline);
    graceDeadline.tv_sec += StopGraceSeconds;
    // After the handler: whoever sees the stop requested sees the cancel request too.
    stopTaken.store(true);
    startOutputTimer();
}

// The taken signals reach this thread only inside pselect, which lets them in and waits in one
// step: one that comes while the thread acts on the last is held until the next wait. A stop
// taken before the thread started is counted from its start.
void* takeSignals(void*) {
    sigset_t waiting;
    sigfillset(&waiting);
    for (int i = 0; i < EventSignalCount; ++i)
        if (taken[i]) sigdelset(&waiting, eventSignals[i].signal);
    for (;;) {
        bool counting = stopTaken.load();
        struct timespec left {};
        if (counting) {
            left = timeLeft(graceDeadline);
            if (left.tv_sec < 0) endAfterGrace();
        }
        int waited = pselect(0, nullptr, nullptr, nullptr, counting ? &left : nullptr, &waiting);
        if (threadEnding.load()) return nullptr;
        if (waited == 0) endAfterGrace();
        if (errno != EINTR) return nullptr;  // no wait here: the thread gives up rather than spin
        for (int i = 0; i < EventSignalCount; ++i) {
            if (arrived[i] == 0) continue;
            arrived[i] = 0;
            takeStop(eventSignals[i].event);
        }
    }
}

void putBackDispositions() {
    for (int i = 0; i < EventSignalCount; ++i)
        if (taken[i]) sigaction(eventSignals[i].signal, &foundBefore[i], nullptr);
}

// The console event of a taken signal.
unsigned long eventOf(int signal) {
    for (const EventSignal& each : eventSignals)
        if (each.signal == signal) return each.event;
    return CTRL_C_EVENT;
}

// An event signal is taken during the split unless it was found ignored or blocked: whoever
// started the program with it blocked meant it to stay pending, as cat or sleep keep it.
bool startSignalThread() {
    sigset_t foundBlocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &foundBlocked);
    sigset_t takenSignals;
    sigemptyset(&takenSignals);
    bool any = false;
    for (int i = 0; i < EventSignalCount; ++i) {
        struct sigaction& found = foundBefore[i];
        taken[i] = sigismember(&foundBlocked, eventSignals[i].signal) != 1 &&
                   sigaction(eventSignals[i].signal, nullptr, &found) == 0 &&
                   ((found.sa_flags & SA_SIGINFO) != 0 || found.sa_handler != SIG_IGN);
        arrived[i] = 0;
        if (!taken[i]) continue;
        sigaddset(&takenSignals, eventSignals[i].signal);
        any = true;
    }
    // The interrupt or quit key typed right after the answer stops the split as if it had been
    // typed during it. One whose signal is not taken is dropped, as the key would have done
    // nothing during the split, but the other key typed with it still counts.
    int typed = takeSignalTypedAfterTheAnswer(takenSignals);
    if (!any) return true;
    workingThread = pthread_self();
    // Blocked before the handlers exist: one that comes now waits for the thread. The output timer
    // must reach this thread whatever the start found, or a stop during a held write would always
    // wait the whole grace time.
    pthread_sigmask(SIG_BLOCK, &takenSignals, &maskBeforeSplit);
    sigset_t outputTimer;
    sigemptyset(&outputTimer);
    sigaddset(&outputTimer, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &outputTimer, nullptr);
    bool installed = true;
    for (int i = 0; i < EventSignalCount; ++i)
        if (taken[i] && !installHandler(eventSignals[i].signal, onEventSignal)) installed = false;
    // Taken here, in one step, before the copy loop starts: the split cannot end before the stop
    // is seen, and the thread counts the grace time from its start.
    if (installed && typed != 0) takeStop(eventOf(typed));
    // The thread starts with every signal blocked, so that none but those it waits for reaches it.
    sigset_t all, working;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &working);
    threadEnding.store(false);
    threadRunning = installed && pthread_create(&signalThread, nullptr, takeSignals, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &working, nullptr);
    if (threadRunning) return true;
    putBackDispositions();
    pthread_sigmask(SIG_SETMASK, &maskBeforeSplit, nullptr);
    return false;
}

// The thread is woken with one of its own signals, sent to it alone, and ends; the event
// signals then reach the working thread with the dispositions found.
void endSignalThread() {
    if (!threadRunning) return;
    threadEnding.store(true);
    int wake = 0;
    for (int i = 0; i < EventSignalCount && wake == 0; ++i)
        if (taken[i]) wake = eventSignals[i].signal;
    // A signal sent to the whole process instead could find the thread gone and stay pending,
    // to reach the working thread after the split; a thread left waiting cannot.
    if (pthread_kill(signalThread, wake) == 0)
        pthread_join(signalThread, nullptr);
    else
        pthread_detach(signalThread);
    threadRunning = false;
    putBackDispositions();
    pthread_sigmask(SIG_SETMASK, &maskBeforeSplit, nullptr);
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
