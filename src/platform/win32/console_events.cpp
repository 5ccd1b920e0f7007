// Console events come from the console on a thread of the system's.
#include "platform/win32/console_events.h"

#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace {

std::atomic<ConsoleEventHandler> installedHandler{nullptr};
std::atomic<bool> ctrlCKept{false};

BOOL WINAPI onControl(DWORD event) {
    ConsoleEventHandler handler = installedHandler.load();
    // FALSE passes the event on to the next handler, in the end the system's default, which ends
    // the process.
    return handler != nullptr && handler(event) ? TRUE : FALSE;
}

}  // namespace

void keepCtrlCForHandler() { ctrlCKept.store(true); }

bool setConsoleEventHandler(ConsoleEventHandler handler, bool add) {
    if (!add) {
        bool removed = SetConsoleCtrlHandler(onControl, FALSE) != 0;
        installedHandler.store(nullptr);
        ctrlCKept.store(false);
        return removed;
    }
    // Stored before onControl is registered, so that an event arriving at once already finds its
    // handler.
    installedHandler.store(handler);
    if (SetConsoleCtrlHandler(onControl, TRUE) == 0) return false;
    // The exchange clears the flag, so a kept Ctrl+C is delivered once, here on the caller's
    // thread; a failed registration leaves it kept.
    if (ctrlCKept.exchange(false)) handler(CTRL_C_EVENT);
    return true;
}
