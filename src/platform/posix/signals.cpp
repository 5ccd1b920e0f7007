// What every signal does at every stage of a run:
//
//   signal                    start-up  prompt and drain (raw)        split                   exit
//   SIGINT, SIGQUIT, SIGHUP,  as found  terminal put back, then as    console event, and the  as found
//   SIGTERM                             found (the program ends)      output timer starts
//   SIGTSTP                   as found  terminal put back, then stop  as found                as found
//   SIGCONT                   as found  terminal made raw again       as found                as found
//   SIGALRM                   as any other signal below until the first stop request, and from
//                             then to the exit the output timer
//   SIGPIPE, SIGXFSZ          ignored for the whole run
//   any other signal that     as found  terminal put back, then as    as found                as found
//   ends the program                    found (the program ends)
//
// "As found" is the disposition in force when the stage began, and it is put back when the
// stage ends. A signal found ignored (nohup, a background job without job control) stays
// ignored at every stage. The prompt and the drain are the only times the terminal is raw.
//
// Handlers run as signal handlers: they call only async-signal-safe functions and keep errno.
#include "platform/posix/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/platform.h"

namespace {

// Once a stop is requested, a write to standard output that waits (a pipe nobody reads, a
// terminal paused with Ctrl+S) is interrupted at least this often, and its text is lost.
constexpr unsigned OutputTimerSeconds = 1;

void onStopSignal(int signal);
void onStopWhileRaw(int signal);
void onSuspendWhileRaw(int signal);
void onContinueWhileRaw(int signal);

struct HandledSignal {
    int signal;
    unsigned long event;       // the console event it stands for during the split
    void (*duringSplit)(int);  // nullptr: as found
    void (*whileRaw)(int);     // nullptr: as found
};

constexpr HandledSignal handledSignals[] = {
    {SIGINT, CTRL_C_EVENT, onStopSignal, onStopWhileRaw},
    {SIGQUIT, CTRL_BREAK_EVENT, onStopSignal, onStopWhileRaw},
    {SIGHUP, CTRL_CLOSE_EVENT, onStopSignal, onStopWhileRaw},
    {SIGTERM, CTRL_SHUTDOWN_EVENT, onStopSignal, onStopWhileRaw},
    {SIGTSTP, 0, nullptr, onSuspendWhileRaw},
    {SIGCONT, 0, nullptr, onContinueWhileRaw},
};

const HandledSignal* entryOf(int signal) {
    for (const HandledSignal& entry : handledSignals)
        if (entry.signal == signal) return &entry;
    return nullptr;
}

// What a stage found in force and replaced, to be put back when the stage ends; by signal
// number.
struct SavedDispositions {
    struct sigaction found[NSIG];
    bool replaced[NSIG];
};

SavedDispositions savedForSplit;
SavedDispositions savedForRawTerminal;

std::atomic<ConsoleEventHandler> eventHandler{nullptr};
volatile sig_atomic_t stopSignalTaken = 0;
static_assert(std::atomic<ConsoleEventHandler>::is_always_lock_free);

volatile sig_atomic_t rawTerminal = -1;
struct termios cookedSettings;
struct termios rawSettings;

bool install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in a write or a key read returns, so the stop or the continue is
    // seen at once. File reads and writes continue after EINTR themselves.
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0;
}

void putBackDefault(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void putBackCookedTerminal() {
    if (rawTerminal >= 0) tcsetattr(rawTerminal, TCSANOW, &cookedSettings);
}

void onOutputTimer(int) {
    int kept = errno;
    alarm(OutputTimerSeconds);
    errno = kept;
}

void onStopSignal(int signal) {
    int kept = errno;
    ConsoleEventHandler handler = eventHandler.load();
    // Installed only for the signals of the table, each of which stands for a console event.
    if (handler != nullptr) handler(entryOf(signal)->event);
    stopSignalTaken = 1;
    install(SIGALRM, onOutputTimer);
    alarm(OutputTimerSeconds);
    errno = kept;
}

// The guard replaces only default dispositions, so what ends the program here is the default.
void onStopWhileRaw(int signal) {
    int kept = errno;
    putBackCookedTerminal();
    putBackDefault(signal);
    raise(signal);  // delivered when this handler returns
    errno = kept;
}

void makeTerminalRawAgain() {
    if (rawTerminal >= 0) tcsetattr(rawTerminal, TCSANOW, &rawSettings);
}

// Stops with the terminal as the shell expects it, and makes it raw again after the stop. The
// stop is the default action of SIGTSTP, taken here and now: in a process group that no shell
// controls (orphaned), the system drops it, and the program goes on at once.
void onSuspendWhileRaw(int signal) {
    int kept = errno;
    putBackCookedTerminal();
    putBackDefault(signal);
    raise(signal);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, signal);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);  // the program stops here
    install(signal, onSuspendWhileRaw);
    makeTerminalRawAgain();
    errno = kept;
}

// A stop that the program did not see coming (SIGSTOP) ends here too.
void onContinueWhileRaw(int) {
    int kept = errno;
    makeTerminalRawAgain();
    errno = kept;
}

using Handler = void (*)(int);

Handler duringSplit(int signal) {
    const HandledSignal* entry = entryOf(signal);
    return entry != nullptr ? entry->duringSplit : nullptr;
}

// While the terminal is raw, every signal whose default ends the program is taken first, so
// that the terminal is put back before it ends.
Handler whileRaw(int signal) {
    if (const HandledSignal* entry = entryOf(signal)) return entry->whileRaw;
    switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGTTIN:
    case SIGTTOU:
        return nullptr;  // cannot be taken, or does not end the program
    default:
        return onStopWhileRaw;
    }
}

// Replaces the disposition of each signal that has a handler for the stage and is found as
// accepted, saving what it found. The numbers that the C library keeps for itself cannot be
// looked up, and are left alone.
bool replace(SavedDispositions* saved, Handler (*stageHandler)(int), bool (*accepted)(Handler)) {
    bool ok = true;
    for (int signal = 1; signal < NSIG; ++signal) {
        saved->replaced[signal] = false;
        Handler handler = stageHandler(signal);
        if (handler == nullptr) continue;
        if (sigaction(signal, nullptr, &saved->found[signal]) != 0 || !accepted(saved->found[signal].sa_handler))
            continue;
        if (install(signal, handler))
            saved->replaced[signal] = true;
        else
            ok = false;
    }
    return ok;
}

void putBack(SavedDispositions* saved) {
    for (int signal = 1; signal < NSIG; ++signal)
        if (saved->replaced[signal]) sigaction(signal, &saved->found[signal], nullptr);
    for (bool& replaced : saved->replaced) replaced = false;
}

bool notIgnored(Handler found) { return found != SIG_IGN; }
bool atDefault(Handler found) { return found == SIG_DFL; }

}  // namespace

bool stopRequested() { return stopSignalTaken != 0; }

void ignoreWriteSignals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool setConsoleEventHandler(ConsoleEventHandler handler, bool add) {
    if (!add) {
        putBack(&savedForSplit);
        eventHandler.store(nullptr);
        return true;
    }
    eventHandler.store(handler);
    return replace(&savedForSplit, duringSplit, notIgnored);
}

void guardRawTerminal(int fd, const struct termios& cooked, const struct termios& raw) {
    cookedSettings = cooked;
    rawSettings = raw;
    rawTerminal = fd;
    replace(&savedForRawTerminal, whileRaw, atDefault);
}

void unguardRawTerminal() {
    putBack(&savedForRawTerminal);
    rawTerminal = -1;
}
