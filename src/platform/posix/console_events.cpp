// Console events are signals: SIGINT is Ctrl+C, SIGQUIT Ctrl+Break (Ctrl+\), SIGHUP the
// closing of the terminal, SIGTERM a shutdown.
#include <atomic>
#include <csignal>

#include "platform/platform.h"

namespace {

struct EventSignal {
    int signal;
    unsigned long event;
};

constexpr EventSignal eventSignals[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGQUIT, CTRL_BREAK_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};
constexpr size_t EventSignalCount = sizeof eventSignals / sizeof eventSignals[0];

std::atomic<ConsoleEventHandler> installedHandler{nullptr};
struct sigaction previousActions[EventSignalCount];
// True only where onSignal was installed, so that removal leaves a signal found ignored alone.
bool replaced[EventSignalCount];

// A signal handler may load an atomic only if it takes no lock: the interrupted thread could be
// holding it.
static_assert(std::atomic<ConsoleEventHandler>::is_always_lock_free);

// Loads the pointer once, so that the null test and the call see the same handler; SIGQUIT, for
// instance, calls it with 1.
void onSignal(int signal) {
    ConsoleEventHandler handler = installedHandler.load();
    for (const EventSignal& entry : eventSignals)
        if (entry.signal == signal && handler != nullptr) handler(entry.event);
}

}  // namespace

bool setConsoleEventHandler(ConsoleEventHandler handler, bool add) {
    if (!add) {
        // Dispositions go back before the pointer is cleared: in the other order a signal in
        // between would reach onSignal and be lost.
        for (size_t i = 0; i < EventSignalCount; ++i)
            if (replaced[i]) sigaction(eventSignals[i].signal, &previousActions[i], nullptr);
        installedHandler.store(nullptr);
        return true;
    }
    // Stored before the first sigaction, so that a signal arriving at once finds its handler.
    installedHandler.store(handler);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < EventSignalCount; ++i) {
        replaced[i] = false;
        // With no new action this only looks up the present one.
        if (sigaction(eventSignals[i].signal, nullptr, &previousActions[i]) != 0) return false;
        // A signal the program was started to ignore (nohup, a background job) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        if (sigaction(eventSignals[i].signal, &action, nullptr) != 0) return false;
        replaced[i] = true;
    }
    return true;
}
