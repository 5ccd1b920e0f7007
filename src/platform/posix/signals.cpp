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
// The split's signal thread, its output timer and its grace time live in split_signals.cpp.
//
// Handlers run as signal handlers: they call only async-signal-safe functions and keep errno.
#include "platform/posix/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/handlers.h"

namespace {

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

bool recordIn(int signal) { return installHandler(signal, onSignalInWindow); }

}  // namespace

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
